/*
 * Keeps the scene's root trees and the lists that index them, along with the views and the mesh
 * scratch arrays. Adding a tree links it as a root, as a collidable root where that applies, and
 * registers its lights; deleting one undoes these steps before the nodes are freed. The roots,
 * collidables and lights share one pool of list nodes, so one tree may hold several. Clear empties
 * everything in a fixed order and releases the pool last, when no list points into it.
 */
#include "world/GWorld.h"

#include <algorithm>

#include "world/GBitSet.h"
#include "world/GCheckpoint.h"
#include "world/GMarkers.h"

GWorld::GWorld()
{
    // The context and the callbacks below hold this world's address, so the object must stay where
    // it was built.
    context.world = this;
    context.mesh.pickLights = [this](GNode* node, GPickedLight* lights, int capacity) {
        return PickLights(node, lights, capacity);
    };
    // Stones and other particles bounce off the same collidable roots a wheel meets.
    context.fx.collideQuery = [this](GCollisionQuery& query) { CollideQuery(query); };
}

GWorld::~GWorld()
{
    // Placed objects unlink themselves from lists in the context: every tree goes while the
    // context still stands.
    Clear();
    CloseLibraries();
}

// ---- pooled list nodes ----

GWorld::GListNode* GWorld::NewListNode(GNode* node)
{
    // Returned nodes are reused first; otherwise the next unused slot is taken.
    GListNode* l = freeNodes;
    if (l) {
        freeNodes = l->next;
    } else {
        // True when the blocks are full, including at the start with none. At poolUsed = 1024 with
        // one block a second is added, and the node is slot 0 of block 1. Adding a block does not
        // move the nodes of earlier ones, so list pointers stay valid.
        if (poolUsed == static_cast<int>(poolBlocks.size()) * kPoolBlock)
            poolBlocks.push_back(std::make_unique<GListNode[]>(kPoolBlock));
        l = &poolBlocks[poolUsed / kPoolBlock][poolUsed % kPoolBlock];
        ++poolUsed;
    }
    l->node = node;
    l->next = nullptr;
    return l;
}

// The node must already be out of its list, because its next pointer is reused for the free chain.
void GWorld::FreeListNode(GListNode* l)
{
    l->node = nullptr;
    l->next = freeNodes;
    freeNodes = l;
}

GWorld::GListNode* GWorld::Unlink(GListNode*& list, const GNode* node)
{
    // Walking the pointers that lead to the nodes makes removing the head no special case. Only
    // the first match is taken out, and the caller returns it to the pool.
    for (GListNode** link = &list; *link; link = &(*link)->next)
        if ((*link)->node == node) {
            GListNode* l = *link;
            *link = l->next;
            return l;
        }
    return nullptr;
}

bool GWorld::InList(const GListNode* list, const GNode* node)
{
    for (; list; list = list->next)
        if (list->node == node) return true;
    return false;
}

// Every list node becomes invalid here, so the list heads must have been reset before.
void GWorld::FreePool()
{
    poolBlocks.clear();
    poolUsed = 0;
    freeNodes = nullptr;
}

void GWorld::PushRoot(GNode* node)
{
    GListNode* l = NewListNode(node);
    l->next = rootList;
    rootList = l;
    // A second list node is needed because one node can sit in only one list.
    if (node->UpdateCollidable()) {
        GListNode* c = NewListNode(node);
        c->next = collidableList;
        collidableList = c;
    }
}

// ---- roots ----

int GWorld::AddObject(GNode* tree, int detached)
{
    if (!tree) return 0;
    // Done before the tree is linked, so the lists and the registry see it with its own objects.
    tree->UnshareStatefulObjects();
    if (!detached) {
        PushRoot(tree);
        if (context.registry) context.registry->Add(tree);
    }
    // The result says whether a new light was listed, not whether the tree was added. Lights of a
    // detached tree are registered too.
    return RegisterLights(tree);
}

void GWorld::AddRoot(GNode* node)
{
    if (node) PushRoot(node);
}

void GWorld::RemoveRoot(GNode* node)
{
    if (GListNode* l = Unlink(rootList, node)) FreeListNode(l);
    // The flag decides whether the collidable list is searched, so it must not be cleared while
    // the root is still linked there.
    if (node && (node->flags & kNodeSubtreeCollidable))
        if (GListNode* l = Unlink(collidableList, node)) FreeListNode(l);
}

void GWorld::DeleteObject(GNode* root)
{
    if (!root) return;
    // The light walk and the removal both read the nodes, so they come before the delete.
    UnregisterLights(root);
    RemoveRoot(root);
    if (context.registry) context.registry->Remove(root);
    if (root == globalLight) globalLight = nullptr;
    if (root == levelRoot) levelRoot = nullptr;
    delete root;
}

namespace {

// Visits a parent before its children. The callback must leave the node alive, since its children
// are read afterwards.
template <typename Fn>
void PreOrder(GNode* node, Fn& fn)
{
    fn(node);
    for (GNode* c = node->FirstChild(); c; c = node->NextChild(c)) PreOrder(c, fn);
}

} // namespace

int GWorld::RegisterLights(GNode* tree)
{
    if (!tree) return 0;
    int added = 0;
    auto visit = [this, &added](GNode* n) {
        GObject* obj = n->GetObject();
        if (!obj || obj->GetType() != kObjLight) return;
        n->flags |= kNodeLight;
        if (InList(lightList, n)) return;
        GListNode* l = NewListNode(n);
        // Other kinds go to the tail, so registering kinds 1, 0, 2 in turn gives the order 0, 1,
        // 2.
        if (obj->LightKind() == 0) {
            // Directional lights lead the list.
            l->next = lightList;
            lightList = l;
        } else {
            GListNode** tail = &lightList;
            while (*tail) tail = &(*tail)->next;
            *tail = l;
        }
        added = 1;
    };
    PreOrder(tree, visit);
    return added;
}

int GWorld::UnregisterLights(GNode* tree)
{
    if (!tree) return 0;
    int removed = 0;
    auto visit = [this, &removed](GNode* n) {
        if (!(n->flags & kNodeLight)) return;
        // The loop removes repeated entries as well; nodes without the light flag are skipped
        // without a search.
        while (GListNode* l = Unlink(lightList, n)) {
            FreeListNode(l);
            removed = 1;
        }
    };
    PreOrder(tree, visit);
    return removed;
}

void GWorld::ForgetLight(const GNode* node)
{
    while (GListNode* l = Unlink(lightList, node)) FreeListNode(l);
}

void GWorld::ClearRootData()
{
    ForEach(rootList, [](GNode* n) { n->ClearData(); });
}

void GWorld::RefreshRenderSettings()
{
    ForEach(rootList, [](GNode* n) { n->RefreshRenderSettings(); });
}

void GWorld::ReleaseDeviceResources()
{
    ForEach(rootList, [](GNode* n) { n->ReleaseDeviceResources(); });
    // Prototypes are not in the root list, so their resources are released through the library
    // buckets.
    for (GLibraryEntry* head : buckets)
        for (GLibraryEntry* e = head; e; e = e->next)
            if (e->prototype) e->prototype->ReleaseDeviceResources();
}

void GWorld::Clear()
{
    ClearRootData();
    m_views.clear();
    while (rootList) {
        GListNode* l = rootList;
        // The head moves on before the delete, so the root list no longer names the dying node.
        // The light list is still whole at this point, because a light node being deleted takes
        // itself out of it.
        rootList = l->next;
        if (context.registry) context.registry->Remove(l->node);
        delete l->node;
    }
    collidableList = nullptr;
    // The light list's nodes belonged to the deleted trees; the pool is freed whole below, so
    // the list is forgotten with it (ResetLightList runs before the next level anyway).
    lightList = nullptr;
    globalLight = nullptr;
    levelRoot = nullptr;
    DeletePrototypes();
    FreePool();
}

// The list nodes are not returned one by one; they stay counted as used until FreePool.
void GWorld::ResetLightList()
{
    lightList = nullptr;
    globalLight = nullptr;
}

void GWorld::EnsureMeshScratch(int vertexCount)
{
    if (vertexCount < 0) vertexCount = 0;
    const size_t n = static_cast<size_t>(vertexCount);
    // Growing in steps of 10 keeps the capacities of the original arrays.
    auto grow = [](auto& array, size_t wanted) {
        // From an empty array, 4 vertices ask for 12 ints and reserve 20. A smaller request later
        // lowers the size but keeps the capacity; growth may move the array, so pointers into it
        // must be fetched again.
        size_t capacity = array.capacity();
        while (capacity < wanted) capacity += 10;
        array.reserve(capacity);
        array.resize(wanted);
    };
    grow(meshScratchInts, 3 * n);
    grow(meshScratchBytes, n);
    if (context.vertexBits) context.vertexBits->Resize(vertexCount);
}

// ---- views ----

GView* GWorld::AddView(GView* view)
{
    if (!view) view = new GView(&context);
    // The world owns the view from here on, so the returned pointer is valid until Clear and the
    // caller must not delete it.
    m_views.emplace_back(view);
    SortViews();
    return view;
}

void GWorld::SortViews()
{
    // Stable, so views of equal priority keep their order: priorities 5, 1, 5 become 1 and then
    // the two fives as they stood. Indices passed to View may name another view afterwards.
    std::stable_sort(m_views.begin(), m_views.end(),
                     [](const std::unique_ptr<GView>& a, const std::unique_ptr<GView>& b) {
                         return a->GetPriority() < b->GetPriority();
                     });
}
