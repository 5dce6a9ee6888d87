#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/GMath.h"
#include "world/mesh/GMaterialDesc.h"

class GView;
struct GWorldContext;

// What the weather reads of the level on every update. The race's level description answers;
// without one the sky stays dry and still.
class GMeteoLevel {
public:
    // METEO_RAIN and METEO_SNOW (0..1 each: the share of the pool that falls as rain and as
    // snow) and METEO_CHANGE_SPEED (the share of the pool that may change per second).
    virtual float MeteoRain() const = 0;
    virtual float MeteoSnow() const = 0;
    virtual float MeteoChangeSpeed() const = 0;
    // The wind at `seconds` of simulation time, m/s.
    virtual void GetWind(float seconds, GVector& out) const = 0;
    // The level's sprite texture names; empty: "rain" and "snow".
    virtual const std::string& RainTextureName() const = 0;
    virtual const std::string& SnowTextureName() const = 0;

protected:
    ~GMeteoLevel() = default;
};

// One raindrop or snowflake, somewhere in the repeating cube.
struct GMeteoParticle {
    static constexpr uint32_t kSnow = 1u << 16;
    static constexpr uint32_t kDrawn = 1u << 17;   // queued by the last render

    // Bits 0..7: alpha byte (snow: also the swirl speed, turns per 256 s); 8..15: phase byte.
    uint32_t word = 0;
    float size = 0.0f;       // metres
    GVector position{0.0f, 0.0f, 0.0f};
    GVector velocity{0.0f, 0.0f, 0.0f};

    bool IsSnow() const { return (word & kSnow) != 0; }
    int AlphaByte() const { return static_cast<int>(word & 255u); }
    int PhaseByte() const { return static_cast<int>((word >> 8) & 255u); }
};

// Rain and snow around every camera: a fixed pool of particles in a cube of space that repeats
// in every direction, moved by their own fall, a per-flake swirl and the level's wind, and drawn
// wherever the repeated field lies within a sphere around the camera: rain as streaks along the
// wind relative to the camera, snow as sprites. The amounts follow the level gradually; placed
// box volumes keep the weather out of their inside and fade it over their margin.
class GMeteo {
public:
    static constexpr int kMaxShelters = 4;
    static constexpr float kMaxRelativeWind = 10.0f;   // m/s, the longest a streak leans
    static constexpr uint32_t kInitialSeed = 9431459u;

    explicit GMeteo(GWorldContext* application = nullptr);
    virtual ~GMeteo() = default;
    GMeteo(const GMeteo&) = delete;
    GMeteo& operator=(const GMeteo&) = delete;

    // meteo/"active" (default 1); 0 keeps the sky dry: nothing is updated or drawn.
    void ReadConfig();
    // At level set-up: a pool of maxCount particles in a cube of cubeSize metres, filled at once
    // to the level's amounts, and the two sprite materials. The clock of the previous race is
    // forgotten, so the first update moves nothing.
    void Setup(int maxCount, int cubeSize);
    // Once per frame: amounts and shares follow the level, particles move and the wind drift
    // grows.
    void Update();
    // Queues the view's rain and snow.
    void Render(GView* view);

    // The snow share of the level's amounts: METEO_SNOW / (METEO_RAIN + METEO_SNOW), 0 when
    // both are 0.
    static float SnowShare(float rain, float snow);

    int Capacity() const { return capacity; }
    int Count() const { return count; }
    int SnowCount() const { return snowCount; }
    const GMeteoParticle& Particle(int i) const { return particles[static_cast<size_t>(i)]; }
    GMeteoParticle& Particle(int i) { return particles[static_cast<size_t>(i)]; }
    float CubeSize() const { return cubeSizeF; }
    int RainMaterial() const { return rainMaterial; }
    int SnowMaterial() const { return snowMaterial; }

    GWorldContext* app;
    const GMeteoLevel* level = nullptr;
    int32_t active = 1;
    // Wind drift offset, each component within -100..100; scrolls the lamp beams' smoke.
    GVector drift{0.0f, 0.0f, 0.0f};
    GVector wind{0.0f, 0.0f, 0.0f};   // of the last update
    float invDt = 0.0f;               // 1 / the last update's step, 0 for a step of 0

private:
    void LoadTextures();
    void InitSnowFlake(GMeteoParticle& p);
    void InitRainDrop(GMeteoParticle& p);
    // A new particle at a random place in the positive octant of the cube.
    void InitParticle(GMeteoParticle& p, bool snow);
    float Fraction();
    int NextPhaseByte();
    void ReseedFromClock();
    void RemoveParticle(int i);
    void Amounts(float& total, float& share) const;

    int32_t rainMaterial = -1;
    int32_t snowMaterial = -1;
    std::vector<GMeteoParticle> particles;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t cubeSize = 10;
    int32_t snowCount = 0;
    float cubeSizeF = 10.0f;
    float halfCube = 5.0f;
    uint32_t phaseSeed = kInitialSeed;
    float lastTime = 0.0f;
    uint32_t seed = kInitialSeed;
    GMaterialDesc rainDesc;
    GMaterialDesc snowDesc;
    float swirlSin[256];
    float swirlCos[256];
};
