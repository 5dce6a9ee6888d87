#pragma once
#include <cstdint>

#include "core/GMath.h"

struct GLightParams;

// Where a light stands while its intensity bytes are computed: its position, its axis (the third
// row of its rotation) and the transform from world space into its own space.
struct GLightFrame {
    GVector position{0, 0, 0};
    GVector axis{0, 0, 1};
    // World to light space; all zero when the light's rotation is singular, so tube and window
    // lights then see every point at their origin.
    Matrix34 inverse{};

    static GLightFrame Of(const Matrix34& lightWorld);
    GVector ToLight(const GVector& p) const;
    GVector ToLightDirection(const GVector& v) const;
};

// How strongly the light's shape reaches a point with a normal (both in world space), before
// clamping to 0..1: point, directional, spot, tube and window lights with wrap, range and
// falloff; any other shape gives 0.
float LightShapeTerm(const GLightParams& params, const GLightFrame& frame, const GVector& point,
                     const GVector& normal);

// The intensity byte of a shape term: clamped to 0..1 and scaled to 0..255, truncated.
uint8_t IntensityByte(float c);

// The largest level byte whose light comes out black: no colour channel of the light's colour
// times its intensity, level and byte/255 rounds to a nonzero byte. Buffers holding no byte above
// it add nothing and are dropped.
int BlackThreshold(const GLightParams& params, float level);
