// Questions asked of a tree (segment tests, collision walks, search by name) and the operations
// that build trees from other trees (cloning, merging, light children, placement, unsharing).
#include <cmath>
#include <cstdio>

#include "core/GCommandLine.h"
#include "core/GMathUtil.h"
#include "world/CControl.h"
#include "world/GCheckpoint.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObject.h"
#include "world/GPlaceable.h"
#include "world/GSegment.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"

namespace {

float DistanceSq(const GVector& a, const GVector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Whether the segment reaches the sphere around p.
bool SegmentNearSphere(const GSegment& s, const GVector& p, float radius)
{
    // Both ends inside: so is the whole segment (the common case of a stone over the ground it
    // may hit), without the projection.
    const float r2 = radius * radius;
    if (DistanceSq(s.start, p) <= r2 && DistanceSq(s.end, p) <= r2) return true;
    return DistanceSq(s.Nearest(p), p) <= r2;
}

// Whether a group the level loader made lies wholly farther than `reach` from p. Such a group
// stands still and its box holds all it gathered, while its sphere, centred on the level's
// origin, reaches round the whole level and turns nothing away. The box is checked with a
// centimetre to spare, and more far from the origin, where the coordinates round coarser.
bool GroupOutOfReach(const GNode& group, const GVector& p, float reach)
{
    if ((group.flags & (kNodeGroup | kNodeBoxValid)) != (kNodeGroup | kNodeBoxValid)) return false;
    const float slack = 0.01f + 1e-5f * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    const float* point = &p.x;
    const float* centre = &group.boxCentre.x;
    const float* half = &group.boxHalf.x;
    float outside = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = std::fabs(point[a] - centre[a]) - half[a];
        if (d > 0.0f) outside += d * d;
    }
    const float r = reach + slack;
    return outside > r * r;
}

// Whether the segment enters the box (centre c, half size h) within its length.
bool SegmentEntersBox(const GSegment& s, const GVector& c, const GVector& h)
{
    const float* start = &s.start.x;
    const float* dir = &s.direction.x;
    const float* inv = &s.inverse.x;
    const float* centre = &c.x;
    const float* half = &h.x;
    bool inside = true;
    float t = -1e30f;
    for (int a = 0; a < 3; ++a) {
        const float lo = centre[a] - half[a], hi = centre[a] + half[a];
        if (start[a] >= lo && start[a] <= hi) continue;
        inside = false;
        // Parallel to this axis and outside its slab: the segment can never enter the box.
        if (dir[a] == 0.0f) return false;
        const float face = start[a] < lo ? lo : hi;
        t = MaxOf(t, (face - start[a]) * inv[a]);
    }
    if (inside) return true;
    if (t < 0.0f || t > s.length) return false;
    for (int a = 0; a < 3; ++a) {
        const float p = start[a] + t * dir[a];
        // The entry face's own axis lies on the face up to rounding.
        if (std::fabs(p - centre[a]) > half[a] * 1.00001f + 1e-6f) return false;
    }
    return true;
}

bool SameNameNoCase(const char* a, const char* b)
{
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        const int ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : *a;
        const int cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

} // namespace

// ---- segment tests and collision walks ----

int GNode::TestSegment(GSegment& query)
{
    // The tree a query starts from never hides its own end.
    if (query.skip == this) return 1;
    if ((flags & kNodeHidden) && !DrawAll()) return 1;
    if (flags & kNodeBoxValid) {
        if (!SegmentEntersBox(query, boxCentre, boxHalf)) return 1;
    } else if (!SegmentNearSphere(query, world.t, radius)) {
        return 1;
    }
    GObject* obj = GetObject();
    if (obj && !(flags & kNodeInvisible) && !obj->TestSegment(this, query)) return 0;
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (!c->TestSegment(query)) return 0;
    return 1;
}

void GNode::CollideWithQuery(GCollisionQuery& query)
{
    if (query.kind == GCollisionQuery::kSegment) {
        // Both must hold; the box goes first because a static group's sphere, centred on its
        // origin, reaches round the whole level and turns nothing away.
        if ((flags & kNodeBoxValid) && !SegmentEntersBox(query.segment, boxCentre, boxHalf)) return;
        if (!SegmentNearSphere(query.segment, world.t, radius)) return;
    } else if (query.kind == GCollisionQuery::kWheel) {
        // The wheel's disc lies within sqrt(r^2 + halfWidth^2) of its centre: a subtree whose
        // sphere it cannot reach has nothing to push it out of.
        const float disc = std::sqrt(query.radius * query.radius + query.halfWidth * query.halfWidth);
        const float reach = radius + disc;
        if (DistanceSq(query.point0, world.t) > reach * reach || GroupOutOfReach(*this, query.point0, disc)) return;
    }
    if ((flags & kNodeCollidable) && object) GetObject()->Collide(this, query);
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if ((c->flags & kNodeSubtreeCollidable) && c != query.segment.skip) c->CollideWithQuery(query);
}

void GNode::CollideMesh(GColRigidBody& a, GColRigidBody& b)
{
    if (controller && !b.owner) return;
    if (!a.node) return;
    const float reach = a.node->radius + radius;
    if (reach * reach < DistanceSq(a.node->world.t, world.t) || GroupOutOfReach(*this, a.node->world.t, a.node->radius))
        return;
    if ((flags & kNodeCollidable) && app && app->physics) {
        b.node = this;
        if (b.owner)
            app->physics->CollideBodyMeshes(a, b);
        else
            app->physics->CollideObjectMeshes(a, b);
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (c->flags & kNodeSubtreeCollidable) c->CollideMesh(a, b);
}

void GNode::CollideWithWorld(GColRigidBody& record)
{
    if (!(flags & kNodeSubtreeCollidable)) return;
    if (flags & kNodeCollidable) {
        record.node = this;
        if (app && app->world) app->world->CollideWithObjects(record);
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->CollideWithWorld(record);
}

void GNode::CollideWithNode(GColRigidBody& record, GColRigidBody& arg, GNode* other)
{
    if (!(flags & kNodeSubtreeCollidable)) return;
    if (flags & kNodeCollidable) {
        record.node = this;
        if (other) other->CollideMesh(record, arg);
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->CollideWithNode(record, arg, other);
}

// ---- search by name ----

GNode* GNode::FindByName(const char* wanted)
{
    if (SameNameNoCase(Name(), wanted)) return this;
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (GNode* found = c->FindByName(wanted)) return found;
    return nullptr;
}

void GNode::CollectByName(const char* pattern, GPtrArray<GNode>& found)
{
    if (const char* own = Name()) {
        // A named node answers for its whole subtree.
        if (MatchWildcard(own, pattern)) found.Push(this);
        return;
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->CollectByName(pattern, found);
}

// ---- building trees ----

GNode* GNode::Clone() const
{
    GNode* copy = new GNode(app);
    CloneInto(copy);
    return copy;
}

void GNode::CloneInto(GNode* target) const
{
    target->local = local;
    target->world = world;
    target->inverseWorld = inverseWorld;
    target->worldDeterminant = worldDeterminant;
    target->radius = radius;
    target->materialSet = materialSet;
    target->matrixIndex = matrixIndex;
    target->boxCentre = boxCentre;
    target->boxHalf = boxHalf;
    target->flags = flags;
    target->fade = fade;
    target->opacity = fade;
    target->name = name;
    target->cloneSource = cloneSource ? cloneSource : const_cast<GNode*>(this);
    target->SetObject(object);

    if (flags & kNodeShadowCaster)
        if (const GNodeData* caster = FindData(GNodeData::kShadowCaster)) target->AddData(caster->Clone());

    if (flags & kNodePhysics) {
        const auto* params = static_cast<const GBodyParams*>(FindData(GNodeData::kBodyParams));
        if (params && (params->state.flags & GRBodyState::kPhysicsNode) && app && app->physics) {
            if (CRigidBodyBase* body = app->physics->NewRigidBody()) {
                body->SetBodyState(params->state);
                body->Attach(target);
                app->physics->AddControl(body);
            }
        }
    }

    for (GNode* c = FirstChild(); c; c = NextChild(c)) {
        GNode* childCopy = c->Clone();
        target->LinkChild(childCopy);
        childCopy->UpdateWorldMatrix(&target->world);
        target->UpdateRootFlags();
    }
}

void GNode::MergeFrom(GNode* other)
{
    if (!other) return;
    SetObject(other->GetObject());
    ClearData();
    for (GNode* c = other->FirstChild(); c; c = other->NextChild(c)) {
        GNode* match = nullptr;
        if (c->Name())
            for (GNode* mine = FirstChild(); mine && !match; mine = NextChild(mine))
                if (SameNameNoCase(mine->Name(), c->Name())) match = mine;
        if (match) {
            match->MergeFrom(c);
            continue;
        }
        GNode* copy = c->Clone();
        LinkChild(copy);
        copy->UpdateWorldMatrix(&world);
        UpdateRootFlags();
    }
}

void GNode::CreateLightChildren()
{
    GObject* obj = GetObject();
    if (obj && (obj->IsKindOf(kObjLamp) || obj->IsKindOf(kObjBeamLight)) && app && app->makeLightSource) {
        if (GObject* source = app->makeLightSource(*obj)) {
            GNode* child = new GNode(app);
            LinkChild(child);
            child->world = world;
            child->SetLocalMatrix(IdentityMatrix34());
            // The light sits on the emitting node itself.
            child->UpdateWorldMatrix(&world);
            child->SetObject(source);
            UpdateRootFlags();
            Box3 bounds;
            CalcBounds(bounds);
            char text[256];
            std::snprintf(text, sizeof text, "%s_light", Name() ? Name() : "");
            child->SetName(text);
        }
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->CreateLightChildren();
}

void GNode::PlaceObjects(const Matrix34* parentWorld, GObject* parentOccluder)
{
    const Matrix34 placement = Placement(parentWorld);
    GObject* obj = GetObject();
    if (obj) {
        auto* placeable = dynamic_cast<GPlaceable*>(obj);
        if (obj->IsKindOf(kObjQuadOccluder)) {
            if (placeable) placeable->Place(placement);
            if (auto* owner = dynamic_cast<GPlaceable*>(parentOccluder)) owner->AddHole(placeable);
        } else if (obj->IsKindOf(kObjBoxOccluder) || obj->IsKindOf(kObjBoxVolume) || obj->IsKindOf(kObjTriggerZone) ||
                   obj->IsKindOf(kObjEmitter)) {
            if (placeable) placeable->Place(placement);
        } else if (obj->IsKindOf(kObjCheckpoint)) {
            if (auto* checkpoint = dynamic_cast<GCheckpoint*>(obj)) {
                checkpoint->SetWorldMatrix(placement);
                checkpoint->node = this;
            }
        } else if (obj->IsKindOf(kObjLightSource)) {
            if (placeable) placeable->GetColourData(this);
        }
    }
    GObject* occluder = obj && obj->IsKindOf(kObjQuadOccluder) ? obj : nullptr;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->PlaceObjects(&placement, occluder);
}

void GNode::UnshareStatefulObjects()
{
    static const int kStateful[] = {kObjQuadOccluder, kObjBoxOccluder, kObjBoxVolume, kObjTriggerZone, kObjEmitter,
                                    kObjCheckpoint,   kObjLamp,        kObjBeamLight, kObjEffect};
    GObject* obj = GetObject();
    if (obj && obj->ShareCount() > 1)
        for (int type : kStateful)
            if (obj->IsKindOf(type)) {
                SetObject(obj->Clone());
                break;
            }
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->UnshareStatefulObjects();
}
