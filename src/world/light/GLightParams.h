#pragma once
#include <cstdint>

// Shapes of a light source (the low three bits of GLightParams::flags).
enum GLightShape : uint32_t {
    kLightPoint = 0,
    kLightDirectional = 1,
    kLightSpot = 2,
    kLightTube = 3,
    kLightWindow = 4,
};

// The parameters of a light source: 17 little-endian words. The same bytes open the library
// payload of a light source, a beam light's light record and every light record of the light
// cache, so the layout is a file format; it is read and written field by field.
struct GLightParams {
    static constexpr int kSize = 68;
    enum : uint32_t {
        kShapeMask = 0x7,
        kFromEmitter = 0x8,   // made from a lamp; in a beam light's record: give the node a light
        kShadows = 0x10,
        kNameList = 0x20,
    };

    uint32_t flags = 0;
    float near = 0.0f;       // no attenuation up to here
    float far = 0.0f;        // nothing beyond
    float invRange = 0.0f;   // derived: 1 / (far - near)
    float inner = 0.0f;      // spot: angle, then 1 - cos; window: half width at the light
    float outer = 0.0f;      // spot: angle, then 1 - cos; tube: length; window: added half width
    float invCone = 0.0f;
    float innerY = 0.0f;
    float outerY = 0.0f;
    float invConeY = 0.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};   // c0 is red on every colour path
    float intensity = 0.0f;                 // negative: subtracts light
    uint32_t falloff = 0;                   // 0 linear, 1 square, 2 cube
    float wrap = 0.0f;
    uint32_t reserved = 0;

    uint32_t Shape() const { return flags & kShapeMask; }
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
    // The derived words from the stored ones; spot angles become 1 - cos.
    void Prepare();
};
