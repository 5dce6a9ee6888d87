#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GWorldContext;

// One sprite of a flare set: where it sits on the axis from the light (1) through the screen
// centre (0) to beyond it (negative), how large and how bright it is.
struct GFlareElement {
    int32_t texture = 0;   // texture id of the sprite, 0 until bound
    std::string name;
    float colour[3] = {0.0f, 0.0f, 0.0f};   // already multiplied by the intensity
    float position = 0.0f;
    float size = 0.0f;                      // half size factor
    float intensity = 0.0f;
    float maxColour = 0.0f;                 // largest component of the colour as given

    void Init(const char* spriteName, float axisPosition, float halfSize, const float rgb[3], float brightness);
    // Resolves the sprite through the texture manager (clamped in u and v); 0 without one.
    void BindTexture(GWorldContext* app);
};

// The sprites of one kind of flare.
struct GFlareSet {
    std::vector<GFlareElement> elements;
    int32_t count = 0;
    float maxColour = 0.0f;   // largest maxColour of the elements

    // n empty elements in place of the old ones.
    void SetCount(int n);
};

// The number of flare sets the world builds. A flare keeps the low byte of the set it is given;
// one of 8..255 names no set and is dropped unseen.
constexpr int kFlareSets = 8;
// A flare or element whose brightness is at most this is not worth drawing.
constexpr float kFlareMinWeight = 1.0f / 32.0f;
// The largest intensity a flare instance keeps.
constexpr float kFlareMaxIntensity = 1.3f;
// Distance of the screen plane the flares are drawn on, in view space.
constexpr float kFlarePlane = 2.2f;

// Builds the world's flare sets in place (the sprites are not bound).
void BuildFlareSets(GFlareSet (&sets)[kFlareSets]);
