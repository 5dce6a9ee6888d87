#include <algorithm>
#include <cmath>

#include "world/CControl.h"
#include "world/GLodNode.h"
#include "world/GObject.h"
#include "world/GSegment.h"
#include "world/GShadow.h"
#include "world/GWorld.h"
#include "world/mesh/GMeshContext.h"

namespace {

constexpr int kMaxPicked = 64;

// A light's weight for a node as a fraction, intensity over attenuation, so that weights compare
// by cross-multiplication without a division.
struct Weight {
    float intensity;
    float attenuation;
};

Weight LightWeight(const GObject& light, const GNode& lightNode, const GNode& node)
{
    if (light.LightKind() == 0) return {1e11f, 1.0f};
    float intensity = 1.0f;
    float c[3] = {1.0f, 1.0f, 1.0f};
    light.LightTerms(intensity, c);
    const float m = std::fabs(lightNode.world.t.x - node.world.t.x) + std::fabs(lightNode.world.t.y - node.world.t.y) +
                    std::fabs(lightNode.world.t.z - node.world.t.z);
    return {intensity, c[0] + m * (c[1] + c[2] * m)};
}

} // namespace

int GWorld::PickLights(const GNode* node, GNode** out, int capacity) const
{
    if (!node || !out) return 0;
    capacity = std::min(capacity, kMaxPicked);
    Weight chosen[kMaxPicked];
    int count = 0;
    for (const GListNode* l = lightList; l && count < capacity; l = l->next) {
        GNode* lightNode = l->node;
        const GObject* obj = lightNode ? lightNode->GetObject() : nullptr;
        if (!obj || obj->GetType() != kObjLight) continue;
        const Weight w = LightWeight(*obj, *lightNode, *node);
        // Before the first chosen light of smaller weight, after those of equal weight.
        int at = 0;
        while (at < count && !(w.intensity * chosen[at].attenuation > w.attenuation * chosen[at].intensity)) ++at;
        for (int j = count; j > at; --j) {
            chosen[j] = chosen[j - 1];
            out[j] = out[j - 1];
        }
        chosen[at] = w;
        out[at] = lightNode;
        ++count;
    }
    return count;
}

int GWorld::PickLights(const GNode* node, GPickedLight* out, int capacity) const
{
    if (!out) return 0;
    GNode* nodes[kMaxPicked];
    const int count = PickLights(node, nodes, std::min(capacity, kMaxPicked));
    for (int i = 0; i < count; ++i) {
        const float* r = nodes[i]->world.R.m;
        float intensity = 1.0f;
        float attenuation[3];
        nodes[i]->GetObject()->LightTerms(intensity, attenuation);
        out[i] = GPickedLight{nodes[i], GVector{r[6], r[7], r[8]}, intensity};
    }
    return count;
}

int GWorld::IsSegmentClear(const GVector& a, const GVector& b, GNode* skip, int allRoots)
{
    GSegment segment;
    segment.skip = skip;
    segment.allRoots = allRoots;
    // A zero-length segment keeps a zero direction and zero reciprocals: no axis is crossed.
    segment.Set(a, b);
    if (allRoots) {
        for (const GListNode* l = rootList; l; l = l->next)
            if (!l->node->TestSegment(segment)) return 0;
        return 1;
    }
    for (int i = 0; i < visibleCount; ++i) {
        GNode* root = visible[i];
        if (root->flags & kNodeOverlay) continue;
        if (!root->TestSegment(segment)) return 0;
    }
    return 1;
}

int GWorld::CastShadow(const GShadowVolume& volume, const GVector* corners, GNode* skip)
{
    for (int i = 0; i < visibleCount; ++i) {
        GNode* root = visible[i];
        if (root == skip) continue;
        if (!root->ReceiveShadow(volume, corners, 0)) return 0;
    }
    return 1;
}

void GWorld::CollideQuery(GCollisionQuery& query)
{
    for (const GListNode* l = collidableList; l; l = l->next) {
        GNode* root = l->node;
        if (!(root->flags & kNodeSubtreeCollidable) || root == query.segment.skip) continue;
        root->CollideWithQuery(query);
    }
}

int GWorld::QueryRootsNear(const GVector& centre, float radius, const GNode* skip, GNode** out, int capacity) const
{
    // Rounding in the segment's own sphere test must never let it reach a root left out here:
    // a centimetre, and more far from the origin, where the coordinates round coarser.
    const float slack = 0.01f + 1e-5f * (std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z));
    int count = 0;
    for (const GListNode* l = collidableList; l; l = l->next) {
        GNode* root = l->node;
        if (!(root->flags & kNodeSubtreeCollidable) || root == skip) continue;
        // A level-of-detail root asks its finest level whatever its own sphere says. Asked of
        // every root for every truck each step: the node type answers without a cast.
        if (root->GetNodeType() != GLodNode::kNodeType) {
            const float dx = root->world.t.x - centre.x, dy = root->world.t.y - centre.y,
                        dz = root->world.t.z - centre.z;
            const float reach = radius + root->radius + slack;
            if (dx * dx + dy * dy + dz * dz > reach * reach) continue;
        }
        if (count == capacity) return -1;
        out[count++] = root;
    }
    return count;
}

void GWorld::CollideQuery(GCollisionQuery& query, GNode* const* roots, int count)
{
    for (int i = 0; i < count; ++i) roots[i]->CollideWithQuery(query);
}

void GWorld::CollideWithObjects(GColRigidBody& record)
{
    GColRigidBody other;
    for (const GListNode* l = collidableList; l; l = l->next) {
        GNode* root = l->node;
        // The body's own root is the one its control drives.
        const bool own = root == record.node || (record.owner && root->controller == record.owner);
        if (own || (root->flags & kNodePhysics) || !(root->flags & kNodeSubtreeCollidable)) continue;
        root->CollideMesh(record, other);
    }
}
