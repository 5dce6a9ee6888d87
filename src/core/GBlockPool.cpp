/*
 * Carves equal-sized nodes out of larger blocks; released nodes form a linked list kept inside the
 * nodes themselves, which Alloc empties before m_usedCount moves on through the blocks.
 */
#include "core/GBlockPool.h"

#include <new>

GBlockPool::GBlockPool(std::size_t nodeSize, int nodesPerBlock)
    : m_nodesPerBlock(nodesPerBlock < 1 ? 1 : nodesPerBlock) {
    // Every node must be able to hold the free-list link and keep the next
    // node aligned.
    const std::size_t word = sizeof(void*);
    if (nodeSize < word) nodeSize = word;
    // Rounds up to whole words: with 8-byte words, 20 gives 27 / 8 * 8 = 24.
    m_nodeSize = (nodeSize + word - 1) / word * word;
}

GBlockPool::~GBlockPool() {
    FreeBlocks();
    delete[] m_blocks;
}

void* GBlockPool::Alloc() {
    if (m_freeHead) {
        FreeNode* node = m_freeHead;
        m_freeHead = node->next;
        --m_freeCount;
        return node;
    }
    if (m_usedCount == m_capacity) {
        // Slots kept by FreeBlocks are refilled first, so the array grows only when every slot is
        // taken.
        if (m_blockCount == m_blockArrayLength) {
            unsigned char** grown = new unsigned char*[m_blockArrayLength + 1];
            for (int i = 0; i < m_blockCount; ++i) grown[i] = m_blocks[i];
            delete[] m_blocks;
            m_blocks = grown;
            ++m_blockArrayLength;
        }
        m_blocks[m_blockCount++] =
            static_cast<unsigned char*>(::operator new(m_nodeSize * m_nodesPerBlock));
        m_capacity += m_nodesPerBlock;
    }
    // With 32 nodes per block, fresh node 70 is slot 6 of block 2.
    unsigned char* block = m_blocks[m_usedCount / m_nodesPerBlock];
    void* node = block + static_cast<std::size_t>(m_usedCount % m_nodesPerBlock) * m_nodeSize;
    ++m_usedCount;
    return node;
}

void GBlockPool::Release(void* node) {
    if (!node) return;
    // The link overwrites the node's first bytes; releasing a node twice in a row would link it to
    // itself.
    m_freeHead = new (node) FreeNode{m_freeHead};
    ++m_freeCount;
}

int GBlockPool::FreeBlocks() {
    const int former = m_blockCount;
    for (int i = 0; i < m_blockCount; ++i) {
        ::operator delete(m_blocks[i]);
        m_blocks[i] = nullptr;
    }
    m_blockCount = 0;
    m_usedCount = 0;
    m_capacity = 0;
    m_freeHead = nullptr;
    m_freeCount = 0;
    return former;
}

void GBlockPool::Reset() { FreeBlocks(); }
