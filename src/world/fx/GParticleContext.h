#pragma once
#include <cstdint>
#include <functional>

class GParticlePool;
struct GParticleParams;
struct GCollisionQuery;

// The ground materials' particle blocks as the wheel emitters take them. The simulation owns the
// materials and implements this; the world only reads and draws the blocks.
class GGroundParticles {
public:
    static constexpr int kMaterialCount = 25;
    enum Block { kSmoke = 0, kStone = 1, kSpark = 2 };
    // The block of a material 0..24; never null for those.
    virtual GParticleParams* ParticleBlock(int material, int block) = 0;

protected:
    ~GGroundParticles() = default;
};

// What particle emitters reach of the program besides the renderer and the switches: the pool,
// the simulation clock (frozen while the race is paused), the network role, the world's
// collision query for bouncing stones and the ground materials. Gravity is the rigid-body
// world's (GWorldContext::GravityZ). Unset members mean: no pool, no
// particles; no clock, time stands at 0; no query, stones fall through everything.
struct GParticleContext {
    GParticlePool* pool = nullptr;
    std::function<float()> simClock;                       // seconds
    int networkClient = 0;                                 // a live race runs as network client
    std::function<void(GCollisionQuery& query)> collideQuery;
    GGroundParticles* ground = nullptr;
    // Where re-seeded emitters take their seed; unset, the processor's time-stamp counter.
    // Tests fix it so that runs repeat.
    std::function<uint32_t()> timeSeed;

    float Now() const { return simClock ? simClock() : 0.0f; }
    uint32_t TimeSeed() const;
};
