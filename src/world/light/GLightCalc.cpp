/*
 * Holds the registered lights, the mesh nodes each one reaches, and the intensity buffers hung on
 * those meshes. A light enters by registration, a gathering walk fills its mesh list, and a
 * rebuild of the links then renews the baked-colour record of the nodes found. Mesh entries and
 * buffer descriptors live in pages that do not move and go back to free lists, so pointers to them
 * outlast growth. Lights are known by their vector index, which the node links and the changed
 * list share, so a removal must renumber both.
 */
#include "world/light/GLightCalc.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/GFile.h"
#include "core/GLog.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/light/GLightParams.h"
#include "world/mesh/GMesh.h"

GLightCalc::~GLightCalc()
{
    for (GLightEntry& e : lights)
        if (e.link) e.link->index = -1;
}

// ---- the light list ----

GLightLink* GLightCalc::Register(GLightFilter* source, GNode* node)
{
    if (!node) return nullptr;
    // The calculator serves the world its lights live in.
    if (!app) app = node->app;
    // A node that already has a link keeps its first registration; the source passed now is not
    // stored.
    if (auto* link = static_cast<GLightLink*>(node->FindData(GNodeData::kLightLink))) return link;
    auto* link = new GLightLink;
    link->node = node;
    link->index = LightCount();
    // Growing by a fixed step (capacity 10 becomes 20) moves the entries, so a GLightEntry
    // reference must not be held across a registration.
    if (lights.size() == lights.capacity()) lights.reserve(lights.capacity() + kGrowStep);
    GLightEntry entry;
    entry.source = source;
    entry.node = node;
    entry.link = link;
    lights.push_back(entry);
    node->AddData(link);
    return link;
}

void GLightCalc::RemoveLight(int index)
{
    if (index < 0 || index >= LightCount()) return;
    GLightEntry& gone = lights[index];
    for (GLitMesh* lit = gone.meshes; lit;) {
        // next is read first because releasing the entry reuses that field for the free list.
        GLitMesh* next = lit->next;
        ReleaseLitMesh(lit);
        lit = next;
    }
    // The changed list is kept by index: unlink the entry and renumber the later ones.
    int* at = &changedHead;
    // Example: with the list 3, 1, 2 and index 1 removed, the field that held 1 takes over 2,
    // leaving 3, 2; the renumbering below then makes it 2, 1, matching the positions after the
    // erase.
    while (*at != -1) {
        if (*at == index) *at = lights[index].nextChanged;
        else at = &lights[*at].nextChanged;
    }
    for (GLightEntry& e : lights)
        if (e.nextChanged > index) --e.nextChanged;
    if (changedHead > index) --changedHead;
    // Detach the link before the erase: afterwards gone would refer to whichever entry moved into
    // this place.
    if (gone.link) gone.link->index = -1;
    lights.erase(lights.begin() + index);
    for (int i = index; i < LightCount(); ++i)
        if (lights[i].link) lights[i].link->index = i;
}

void GLightCalc::NoteLevel(int index, float level)
{
    if (index < 0 || index >= LightCount()) return;
    GLightEntry& e = lights[index];
    if (e.level == level) return;
    // Only the first change since the list was emptied saves the old level. Going 1.0, 0.5, 0.8
    // leaves prevLevel at 1.0 and level at 0.8, the two values a later difference needs.
    if (!e.onChanged) {
        e.prevLevel = e.level;
        e.nextChanged = changedHead;
        e.onChanged = 1;
        changedHead = index;
    }
    e.level = level;
}

void GLightCalc::ClearChanged()
{
    while (changedHead != -1) {
        GLightEntry& e = lights[changedHead];
        changedHead = e.nextChanged;
        e.nextChanged = -1;
        e.onChanged = 0;
    }
}

// ---- gathering ----

GLitMesh* GLightCalc::NewLitMesh()
{
    GLitMesh* e = litFree;
    if (e) {
        litFree = e->next;
        --litFreeCount;
    } else {
        // poolUsed counts within the newest page only; 0 means that no page exists yet, kPoolPage
        // that the newest one is full.
        if (poolUsed == 0 || poolUsed == kPoolPage) {
            litPool.push_back(std::make_unique<GLitMesh[]>(kPoolPage));
            poolUsed = 0;
        }
        e = &litPool.back()[poolUsed++];
    }
    *e = GLitMesh{};
    return e;
}

void GLightCalc::ReleaseLitMesh(GLitMesh* lit)
{
    if (lit->buffer) FreeBuffer(lit->buffer);
    lit->buffer = nullptr;
    lit->node = nullptr;
    lit->next = litFree;
    litFree = lit;
    ++litFreeCount;
}

// Works as mark and sweep: clear the marks, let the walk set them again, then release what stayed
// unmarked. Without a world there is no walk, so the whole list is released.
void GLightCalc::GatherMeshes(GLightEntry& entry)
{
    for (GLitMesh* lit = entry.meshes; lit; lit = lit->next) lit->used = 0;
    GWorld* world = app ? app->world : nullptr;
    if (world) {
        GRend* rend = app->rend;
        if (rend) rend->ClearMatrixStack();
        GView* view = world->ViewCount() > 0 ? world->View(0) : nullptr;
        GWorld::ForEach(world->Roots(), [&](GNode* root) {
            if (rend) rend->ResetQueues();
            if (view) root->CalcLights(view, 1, 0);
            root->GatherLitMeshes(entry, 0);
        });
    }
    // at points to the field that leads to the current entry, so the head and later entries are
    // unlinked the same way.
    GLitMesh** at = &entry.meshes;
    while (GLitMesh* lit = *at) {
        if (lit->used) {
            at = &lit->next;
            continue;
        }
        *at = lit->next;
        ReleaseLitMesh(lit);
    }
}

// Gathers all lights before counting, so the counts come from finished lists. A node lit by three
// lights is reset at its first appearance and ends with a lightCount of 3.
void GLightCalc::RebuildLinks()
{
    for (GLightEntry& e : lights) GatherMeshes(e);
    std::unordered_set<GBakedColours*> counted;
    for (GLightEntry& e : lights)
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
            auto* baked = static_cast<GBakedColours*>(lit->node->FindData(GNodeData::kBakedColours));
            if (!baked) {
                baked = new GBakedColours(lit->node);
                lit->node->AddData(baked);
            }
            // A record that survives an earlier rebuild counts this rebuild's lights only.
            if (counted.insert(baked).second) baked->lightCount = 0;
            ++baked->lightCount;
            baked->packed.reset();
            baked->packedCount = 0;
            baked->pairs.reset();
            baked->pairCount = 0;
        }
}

// ---- intensity buffers ----

GLightBuffer* GLightCalc::GetBuffer(int n)
{
    if (n < 0) n = 0;
    GLightBuffer** best = nullptr;
    GLightBuffer** empty = nullptr;
    // Best fit by pointer to link: for n = 50 and free sizes 100, 40 and 60, the 60 wins and can
    // be unlinked directly. It keeps its size of 60, so readers must also limit themselves to the
    // mesh's vertex count.
    for (GLightBuffer** at = &bufferFree; *at; at = &(*at)->next) {
        GLightBuffer* b = *at;
        if (b->size == 0) empty = at;
        else if (b->size >= n && (!best || b->size < (*best)->size)) best = at;
    }
    GLightBuffer* b;
    if (best) {
        b = *best;
        *best = b->next;
        b->next = nullptr;
        if (n > 0) std::memset(b->data.get(), 0, static_cast<size_t>(n));
        return b;
    }
    if (empty) {
        b = *empty;
        *empty = b->next;
        b->data.reset();
    } else {
        if (bufferUsed == 0 || bufferUsed == kBufferPage) {
            bufferPool.push_back(std::make_unique<GLightBuffer[]>(kBufferPage));
            bufferUsed = 0;
        }
        b = &bufferPool.back()[bufferUsed++];
    }
    b->size = n;
    // At least one byte is allocated, so data is not null even for n = 0; make_unique also zeroes
    // the bytes.
    b->data = std::make_unique<uint8_t[]>(static_cast<size_t>(n > 0 ? n : 1));
    b->next = nullptr;
    return b;
}

void GLightCalc::FreeBuffer(GLightBuffer* buffer)
{
    if (!buffer) return;
    buffer->next = bufferFree;
    bufferFree = buffer;
}

void GLightCalc::ReleaseFreeBuffers()
{
    for (GLightBuffer* b = bufferFree; b; b = b->next) {
        b->data.reset();
        b->size = 0;
    }
}

int GLightCalc::MeshVertexCount(const GNode* node)
{
    const auto* mesh = node ? dynamic_cast<const GMesh*>(node->GetObject()) : nullptr;
    return mesh ? mesh->vertexCount : 0;
}

// A node lit by several lights is met once per light, hence the search before inserting.
std::vector<GBakedColours*> GLightCalc::CollectPackedMeshes() const
{
    std::vector<GBakedColours*> found;
    for (const GLightEntry& e : lights)
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
            auto* baked = lit->node ? static_cast<GBakedColours*>(lit->node->FindData(GNodeData::kBakedColours)) : nullptr;
            if (!baked || !baked->packed) continue;
            bool known = false;
            for (GBakedColours* f : found) known = known || f == baked;
            if (!known) found.insert(found.begin(), baked);
        }
    return found;
}
