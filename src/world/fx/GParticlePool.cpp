/*
 * Hands out records from the free list first and from never used slots after that, adding a block
 * when those run out. Blocks stay where they are, so pointers to records remain valid as the pool
 * grows.
 */
#include "world/fx/GParticlePool.h"

int GParticlePool::Alloc()
{
    if (!freeHead) {
        const int index = used++;
        // The 1025th fresh record makes used 1025 against a capacity of 1024 and brings the second
        // block.
        if (used > Capacity()) blocks.push_back(std::make_unique<GParticle[]>(kBlockSize));
        return index;
    }
    GParticle* record = freeHead;
    freeHead = record->next;
    --freeCount;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const GParticle* first = blocks[b].get();
        if (record >= first && record < first + kBlockSize)
            return static_cast<int>(b) * kBlockSize + static_cast<int>(record - first);
    }
    return 0;
}

GParticle* GParticlePool::Get(int index)
{
    if (index < 0 || index >= used) return nullptr;
    return &blocks[static_cast<size_t>(index) / kBlockSize][index % kBlockSize];
}

void GParticlePool::Free(GParticle* record)
{
    if (!record) return;
    record->next = freeHead;
    freeHead = record;
    ++freeCount;
}
