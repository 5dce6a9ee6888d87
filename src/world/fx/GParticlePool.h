#pragma once
#include <memory>
#include <vector>

#include "world/fx/GParticle.h"

// Every particle record of the program, in blocks of 1024 that are never freed before the pool
// itself; records go back on a free list and are handed out again last freed first, so particles
// never go through the heap one by one. A particle's index is block x 1024 + slot.
class GParticlePool {
public:
    static constexpr int kBlockSize = 1024;

    GParticlePool() = default;
    GParticlePool(const GParticlePool&) = delete;
    GParticlePool& operator=(const GParticlePool&) = delete;

    // A record's index; records are not cleared.
    int Alloc();
    // Null for an index never handed out.
    GParticle* Get(int index);
    // Pushes the record on the free list (null is ignored).
    void Free(GParticle* record);

    int BlockCount() const { return static_cast<int>(blocks.size()); }
    int Used() const { return used; }
    int Capacity() const { return BlockCount() * kBlockSize; }
    int FreeCount() const { return freeCount; }

private:
    std::vector<std::unique_ptr<GParticle[]>> blocks;
    int used = 0;
    GParticle* freeHead = nullptr;
    int freeCount = 0;
};
