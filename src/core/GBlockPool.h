// Pool of fixed-size nodes carved from blocks, for maps and cell lists that
// allocate and release many small nodes.
#pragma once

#include <cstddef>

// Node size and nodes per block are fixed per use (1024 nodes per block in
// most maps and grids, 32 in the small configuration maps). Released nodes
// go on a free list and are handed out again before any fresh node; fresh
// nodes are taken from the blocks in order. Nodes are aligned for pointers
// and machine words.
class GBlockPool {
public:
    GBlockPool(std::size_t nodeSize, int nodesPerBlock);
    ~GBlockPool();
    GBlockPool(const GBlockPool&) = delete;
    GBlockPool& operator=(const GBlockPool&) = delete;

    // A node: the most recently released one if any, else the next fresh one
    // (adding a block when all are handed out). Its contents are unset.
    void* Alloc();
    // Gives a node of this pool back for reuse.
    void Release(void* node);

    // Deletes every block and returns how many there were. The free list is
    // emptied too, since its nodes lived in those blocks. The block pointer
    // array is kept for the next blocks.
    int FreeBlocks();
    // Deletes every block and zeroes every count; the pointer array stays.
    void Reset();

    std::size_t NodeSize() const { return m_nodeSize; }
    int NodesPerBlock() const { return m_nodesPerBlock; }
    int BlockCount() const { return m_blockCount; }
    int UsedCount() const { return m_usedCount; }
    int Capacity() const { return m_capacity; }
    int FreeCount() const { return m_freeCount; }

private:
    struct FreeNode {
        FreeNode* next;
    };

    std::size_t m_nodeSize;
    int m_nodesPerBlock;
    unsigned char** m_blocks = nullptr;
    int m_blockArrayLength = 0;  // slots in m_blocks, kept across FreeBlocks
    int m_blockCount = 0;
    int m_usedCount = 0;  // fresh nodes handed out; only a reset lowers it
    int m_capacity = 0;
    FreeNode* m_freeHead = nullptr;
    int m_freeCount = 0;
};
