/*
 * Gives each registered node a small index into paged slots and takes indices back through a list
 * threaded through the freed slots. A node's own index and the pointer in its slot must agree, so
 * removal and replacement check the slot before changing it. The last index freed is the first
 * reused.
 */
#include "world/GNodeRegistry.h"

#include "world/GNode.h"

void GNodeRegistry::InitPages()
{
    pages.clear();
    handedOut = 0;
    freeHead = -1;
}

void GNodeRegistry::FreePages() { InitPages(); }

GNodeRegistry::Slot* GNodeRegistry::SlotAt(int index) const
{
    if (index < 0 || index >= handedOut) return nullptr;
    return &pages[index / kPageSize][index % kPageSize];
}

int GNodeRegistry::Add(GNode* node)
{
    if (!node) return -1;
    if (node->registryIndex != -1) return node->registryIndex;
    int index;
    if (freeHead != -1) {
        index = static_cast<int>(freeHead);
        Slot* s = SlotAt(index);
        freeHead = s->nextFree;
    } else {
        index = handedOut++;
        // Indices 0 to 255 fit the first page; index 256 meets a capacity of 256, so a second page
        // is added before SlotAt looks there.
        if (index >= Capacity()) pages.push_back(std::make_unique<Slot[]>(kPageSize));
    }
    Slot* s = SlotAt(index);
    s->node = node;
    s->free = false;
    s->nextFree = -1;
    node->registryIndex = index;
    return index;
}

void GNodeRegistry::Remove(GNode* node)
{
    if (!node || node->registryIndex == -1) return;
    Slot* s = SlotAt(node->registryIndex);
    // A slot that holds another node is left alone; only the caller's index is reset.
    if (s && !s->free && s->node == node) {
        s->node = nullptr;
        s->free = true;
        s->nextFree = freeHead;
        freeHead = node->registryIndex;
    }
    node->registryIndex = -1;
}

void GNodeRegistry::Replace(GNode* oldNode, GNode* newNode)
{
    if (!oldNode) return;
    const int index = oldNode->registryIndex;
    oldNode->registryIndex = -1;
    Slot* s = SlotAt(index);
    if (s && !s->free && s->node == oldNode) {
        s->node = newNode;
        if (newNode) newNode->registryIndex = index;
    }
}

GNode* GNodeRegistry::Get(int index) const
{
    const Slot* s = SlotAt(index);
    return s && !s->free ? s->node : nullptr;
}
