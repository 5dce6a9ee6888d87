#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "world/mesh/GMaterialDesc.h"

struct GParticleParams;

// What an emitter throws: smoke, fire and bubbles drift, grow and fade; stones fall and bounce;
// sparks are short streaks. Any other value emits nothing and lets every particle expire.
enum GEmitterKind : int32_t {
    kEmitSmoke = 0,
    kEmitStone = 1,
    kEmitSpark = 2,
    kEmitFire = 3,
    kEmitBubble = 4,
};

// One record of the particle pool; all reals single precision.
struct GParticle {
    GParticle* next;           // next particle of the same emitter, or next free record
    GVector position;          // world
    GVector velocity;          // metres per second, world axes, z up
    float size;                // half size of the sprite, metres
    float colour[4];           // red, green, blue, alpha 0..1; alpha is the life of smoke kinds
    const GParticleParams* params;
    float time;                // stones: birth; sparks: death (simulation clock, seconds)
    float angle;               // stones and bubbles: 0..1, handed to the renderer
    float spin;                // -1..1, quartered at each bounce, 0 at rest
    int32_t resting;           // stones: 1 once at rest
};

// The particle parameter block: three per ground material (smoke, stone, spark) and one inside
// every placed emitter. 224 bytes in files: the 17 values, the sprite's material description and
// the renderer material index (replaced whenever the sprite is bound).
struct GParticleParams {
    static constexpr int kSize = 224;
    static constexpr int kValueCount = 17;
    enum Value : int {
        COLOR_A_R, COLOR_A_G, COLOR_A_B, COLOR_A_A,
        COLOR_B_R, COLOR_B_G, COLOR_B_B, COLOR_B_A,
        INERTIA,       // smoke kinds: quadratic drag
        INTENSITY,     // particles per second (times the emitter's intensity); not for sparks
        MASS,          // smoke kinds: downward acceleration MASS x 10; negative rises
        OPAC,          // smoke kinds: start alpha
        OPAC_CHANGE,   // smoke kinds: alpha lost per second
        SIZE,          // stones: size
        SIZE_CHANGE,   // smoke kinds: size gained per second; also scales the sideways spread
        TIME,          // stones: seconds at full alpha
        TIME2,         // stones: seconds of fading after TIME
    };

    float values[kValueCount];
    GMaterialDesc desc;
    int32_t material = -1;   // -1 until the sprite is bound: nothing is drawn with it

    GParticleParams() { SetDefaults(); }
    // The values' defaults; the description and the material index are left alone.
    void SetDefaults();
    float operator[](Value v) const { return values[v]; }
    float& operator[](Value v) { return values[v]; }
    // Field by field, little-endian. A stored material index means nothing in this run: reading
    // leaves -1 until the sprite is bound.
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// The emitter's record, the first 48 bytes of an emitter payload.
struct GEmitterParams {
    static constexpr int kSize = 48;
    static constexpr uint32_t kFlagEmit = 1;

    uint32_t flags = kFlagEmit;
    int32_t kind = 0;
    float halfWidth = 1.0f;      // emission area along the local x axis
    float halfLength = 1.0f;     // ... and along the local y axis
    uint32_t round = 1;          // smoke kinds: 1 uniform in the ellipse, 0 in the rectangle
    float spread = 0.0f;         // scale of the random sideways start velocity
    float startSize = 0.25f;     // smoke kinds
    float intensity = 1.0f;      // factor on the emission rate
    uint32_t reserved = 0;       // carried, not interpreted
    GVector baseVelocity{0.0f, 0.0f, 0.0f};   // local axes; not used by sparks

    GEmitterParams() { SetDefaults(); }
    // Every default except kind and the reserved word.
    void SetDefaults();
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

// The wheel's ground contact, filled by the truck for wheel emitters; zero for other emitters.
struct GWheelContact {
    GVector normal{0.0f, 0.0f, 0.0f};
    float planeDistance = 0.0f;
    uint8_t inContact = 0;
    uint8_t material = 0;    // ground material 0..24
    int32_t contactIndex = 0;
};
