#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class GNode;

// The table of live nodes, so that other code can name a node by a small integer: pages of 256
// slots; an index is page x 256 + slot. Freed slots are reused first: a free slot holds the link
// to the next free one instead of a node.
class GNodeRegistry {
public:
    static constexpr int kPageSize = 256;

    GNodeRegistry() { InitPages(); }
    ~GNodeRegistry() { FreePages(); }
    GNodeRegistry(const GNodeRegistry&) = delete;
    GNodeRegistry& operator=(const GNodeRegistry&) = delete;

    void InitPages();
    void FreePages();
    // The node's index (a registered node keeps its own).
    int Add(GNode* node);
    // The node leaves the table (index -1); an unregistered node is ignored.
    void Remove(GNode* node);
    // The new node takes the old one's slot; the caller has given it the old index already.
    void Replace(GNode* oldNode, GNode* newNode);
    // The node at an index, null for a free or unknown slot.
    GNode* Get(int index) const;
    int PageCount() const { return static_cast<int>(pages.size()); }
    int Capacity() const { return PageCount() * kPageSize; }

private:
    // A slot holds a node, or (while free) the index of the next free slot, -1 ending the list.
    struct Slot {
        GNode* node;
        intptr_t nextFree;
        bool free;
    };
    Slot* SlotAt(int index) const;

    std::vector<std::unique_ptr<Slot[]>> pages;
    int handedOut = 0;
    intptr_t freeHead = -1;
};
