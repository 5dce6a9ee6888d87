#pragma once

// The particle pool.
class GParticlePool {
public:
    GParticlePool() = default;
    ~GParticlePool() = default;
    GParticlePool(const GParticlePool&) = delete;
    GParticlePool& operator=(const GParticlePool&) = delete;
};
