// Part trees: a binary tree of world-space boxes over a large mesh's patches, walked each frame
// against the view and its occluders so that only the patches something may see are queued.
#include <algorithm>
#include <cstring>

#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GOccluderVolume.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

namespace {

constexpr uint16_t kLeafLink = 0x8000;

float Area(const Box3& b)
{
    const float dx = b.maximum.x - b.minimum.x;
    const float dy = b.maximum.y - b.minimum.y;
    const float dz = b.maximum.z - b.minimum.z;
    return 2.0f * (dx * dy + dy * dz + dz * dx);
}

float Volume(const Box3& b)
{
    return (b.maximum.x - b.minimum.x) * (b.maximum.y - b.minimum.y) * (b.maximum.z - b.minimum.z);
}

Box3 Union(const Box3& a, const Box3& b)
{
    Box3 u = a;
    u.Extend(b.minimum.x, b.minimum.y, b.minimum.z);
    u.Extend(b.maximum.x, b.maximum.y, b.maximum.z);
    return u;
}

// A part node: centre, half size, link (26 bytes, packed).
void WritePartNode(uint8_t* rec, const Box3& box, uint16_t link)
{
    Box3 ch;
    ch.ToCenterHalf(box);
    const float f[6] = {ch.minimum.x, ch.minimum.y, ch.minimum.z, ch.maximum.x, ch.maximum.y, ch.maximum.z};
    std::memcpy(rec, f, sizeof f);
    std::memcpy(rec + 24, &link, sizeof link);
}

uint16_t PartLink(const uint8_t* rec)
{
    uint16_t link;
    std::memcpy(&link, rec + 24, sizeof link);
    return link;
}

void SetLink(uint8_t* rec, uint16_t link) { std::memcpy(rec + 24, &link, sizeof link); }

// Writes the subtree of item `root` in pre-order from node `counter` on: a node's first child is
// the next node, its link names the second child. Pending second children wait on a list (no
// recursion, however lopsided the tree). Answers the number of nodes written.
int FlattenPartNodes(uint8_t* nodes, const std::vector<GMeshScratch::PartItem>& items, int root,
                     std::vector<uint32_t>& pending)
{
    int counter = 0;
    pending.clear();
    // Each entry: the item in the low 16 bits, the node whose link it fills above (0xFFFF none).
    pending.push_back(static_cast<uint32_t>(root) | 0xFFFF0000u);
    while (!pending.empty()) {
        const uint32_t entry = pending.back();
        pending.pop_back();
        const auto& item = items[entry & 0xFFFF];
        const int index = counter++;
        const uint32_t parent = entry >> 16;
        if (parent != 0xFFFF) SetLink(nodes + parent * GPartTree::kPartNodeSize, static_cast<uint16_t>(index));
        uint8_t* rec = nodes + static_cast<size_t>(index) * GPartTree::kPartNodeSize;
        if (item.leaf) {
            WritePartNode(rec, item.box, static_cast<uint16_t>(~item.first));
            continue;
        }
        WritePartNode(rec, item.box, 0);
        pending.push_back(item.second | (static_cast<uint32_t>(index) << 16));
        pending.push_back(item.first | 0xFFFF0000u);
    }
    return counter;
}

} // namespace

GPartTree* GMesh::BuildPartTree(GNode* node)
{
    if (!node || patchCount <= 0 || patchCount > kMaxPartPatches) return nullptr;
    GetRenderData(node);
    GMeshScratch& s = Scratch();
    auto& items = s.partItems;
    const int total = 2 * patchCount - 1;
    items.clear();
    items.reserve(total);

    for (int p = 0; p < patchCount; ++p) {
        const uint16_t* w = Patch(p);
        GMeshScratch::PartItem item{};
        item.box.SetEmpty();
        for (int v = w[3]; v < w[3] + w[2] && v < vertexCount; ++v) {
            const GVector q = TransformPoint(node->world, positions[v]);
            item.box.Extend(q.x, q.y, q.z);
        }
        item.first = static_cast<uint16_t>(p);
        item.leaf = 1;
        item.active = 1;
        item.cost = Area(item.box);
        items.push_back(item);
    }

    // Greedy bottom-up: merge the active pair whose union has the smallest surface, passing
    // over every item whose cost (a patch's surface, a merged item's volume) is above the best
    // union found so far.
    std::vector<uint32_t>& active = s.offsets;
    active.clear();
    for (int i = 0; i < patchCount; ++i) active.push_back(static_cast<uint32_t>(i));
    while (active.size() > 1) {
        float best = 1e31f;
        size_t bi = 0, bj = 1;
        for (size_t a = 0; a < active.size(); ++a) {
            const auto& first = items[active[a]];
            if (first.cost > best) continue;
            for (size_t b = a + 1; b < active.size(); ++b) {
                const auto& second = items[active[b]];
                if (second.cost > best) continue;
                const float c = Area(Union(first.box, second.box));
                if (c < best) {
                    best = c;
                    bi = a;
                    bj = b;
                }
            }
        }
        GMeshScratch::PartItem merged{};
        merged.box = Union(items[active[bi]].box, items[active[bj]].box);
        merged.first = static_cast<uint16_t>(active[bi]);
        merged.second = static_cast<uint16_t>(active[bj]);
        merged.leaf = 0;
        merged.active = 1;
        // A merged item weighs its volume, not its surface: flat merged items are never
        // passed over by the later searches, bulky ones soon are.
        merged.cost = Volume(merged.box);
        items[active[bi]].active = 0;
        items[active[bj]].active = 0;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(bj));
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(bi));
        active.push_back(static_cast<uint32_t>(items.size()));
        items.push_back(merged);
    }

    auto* parts = new GPartTree;
    parts->bitCount = patchCount;
    parts->patchMask = std::make_unique<uint32_t[]>((static_cast<size_t>(patchCount) + 31) / 32);
    parts->nodeCount = static_cast<int>(items.size());
    parts->nodes = std::make_unique<uint8_t[]>(items.size() * GPartTree::kPartNodeSize);
    parts->builtWorld = node->world;
    FlattenPartNodes(parts->nodes.get(), items, static_cast<int>(active.front()), s.masks);
    node->AddData(parts);
    return parts;
}

int GMesh::CullParts(GView* view, uint32_t planeMask, GNode* node)
{
    if (!app || !app->Switch(kSwitchHi)) return 0;
    if (!(meshFlags & kMeshPartTree)) return static_cast<int>(app->switches[kSwitchHi]);
    if (!node) return 0;
    auto* parts = static_cast<GPartTree*>(node->FindData(GNodeData::kPartTree));
    // A tree copied with a cloned node comes without its mask, from where the source stood: the
    // clone builds its own.
    if (parts && (!parts->patchMask || !parts->nodes || parts->bitCount != patchCount ||
                  parts->nodeCount != 2 * patchCount - 1)) {
        node->RemoveData(parts);
        parts = nullptr;
    }
    if (!parts) parts = BuildPartTree(node);
    if (!parts) return 0;
    const size_t words = (static_cast<size_t>(parts->bitCount) + 31) / 32;
    // Boxes built where the node stood before it moved say nothing about where its patches are.
    if (std::memcmp(&parts->builtWorld, &node->world, sizeof(Matrix34)) != 0) {
        for (size_t i = 0; i < words; ++i) parts->patchMask[i] = ~0u;
        return 0;
    }
    std::memset(parts->patchMask.get(), 0, words * sizeof(uint32_t));

    const int volumeCount = static_cast<int>(app->occluderVolumes.size());
    const int activeVolumes = std::min(app->activeOccluderCount, volumeCount);
    GMeshScratch& s = Scratch();
    s.offsets.clear();
    s.masks.clear();
    s.offsets.push_back(0);
    s.masks.push_back(planeMask);
    const uint8_t* nodes = parts->nodes.get();
    while (!s.offsets.empty()) {
        uint32_t index = s.offsets.back();
        uint32_t mask = s.masks.back();
        s.offsets.pop_back();
        s.masks.pop_back();
        // Going down the first children in place; second children wait on the lists.
        while (index < static_cast<uint32_t>(parts->nodeCount)) {
            const uint8_t* rec = nodes + static_cast<size_t>(index) * GPartTree::kPartNodeSize;
            float f[6];
            std::memcpy(f, rec, sizeof f);
            const GVector centre{f[0], f[1], f[2]};
            const GVector half{f[3], f[4], f[5]};
            bool dropped = false;
            if (view)
                for (int i = 0; i < 6 && !dropped; ++i) {
                    const uint32_t bit = 1u << i;
                    if (!(mask & bit)) continue;
                    const GVector& n = view->planeNormals[i];
                    const GVector& a = view->planeAbsNormals[i];
                    const float sd = n.x * centre.x + n.y * centre.y + n.z * centre.z - view->planeDistances[i];
                    const float r = a.x * half.x + a.y * half.y + a.z * half.z;
                    if (sd + r < 0.0f)
                        dropped = true;
                    else if (sd - r > 0.0f)
                        mask &= ~bit;
                }
            for (int v = 0; v < activeVolumes && !dropped; ++v)
                if (app->occluderVolumes[v]->TestBoxMasked(centre, half, mask) == 2) dropped = true;
            if (dropped) break;
            const uint16_t link = PartLink(rec);
            if (link & kLeafLink) {
                const uint16_t patch = static_cast<uint16_t>(~link);
                if (patch < parts->bitCount) parts->patchMask[patch >> 5] |= 1u << (patch & 31);
                break;
            }
            // Links only point forwards in a pre-order tree; anything else is not followed.
            if (link > index) {
                s.offsets.push_back(link);
                s.masks.push_back(mask);
            }
            ++index;
        }
    }
    return 0;
}
