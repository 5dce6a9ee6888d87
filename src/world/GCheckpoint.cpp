/*
 * Loads, places and tests a volume that points can pass through. Load fills the record fields and
 * the local box; SetWorldMatrix then stores the pose with its inverse and puts the object in a
 * list of the context. Contains relies on that inverse, so it means something only after
 * placement. The lists are chained through the objects themselves, so an object must leave its
 * list before it dies, which the destructor sees to.
 */
#include "world/GCheckpoint.h"

#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "render/GRend.h"
#include "world/GGizmo.h"
#include "world/GNode.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"

// The next link, node and active flag are left at their defaults: a copied next would point into a
// list that does not hold the copy.
GCheckpoint::GCheckpoint(const GCheckpoint& other)
    : GObject(other), group(other.group), boxFlag(other.boxFlag), id(other.id), radius(other.radius), half(other.half),
      worldMatrix(other.worldMatrix), inverseWorld(other.inverseWorld), x(other.x), y(other.y)
{
    box = other.box;
    std::memcpy(textA, other.textA, sizeof textA);
    std::memcpy(textB, other.textB, sizeof textB);
}

GCheckpoint::~GCheckpoint() { Unlink(); }

int GCheckpoint::Load(GStream& stream)
{
    GObjectRecord record(kRecordSize);
    if (!record.Read(stream, "Checkpoint")) return 0;
    group = record.I32(0);
    boxFlag = record.I32(4);
    std::memcpy(textA, record.At(8), sizeof textA);
    id = record.I32(40);
    // For a box this value lasts only until SetWorldMatrix, which derives the radius from the half
    // sizes.
    radius = record.F32(44);
    half = {record.F32(48), record.F32(52), record.F32(56)};
    std::memcpy(textB, record.At(60), sizeof textB);
    const GVector extent = boxFlag ? half : GVector{radius, radius, radius};
    box.minimum = {-extent.x, -extent.y, -extent.z};
    box.maximum = extent;
    return 1;
}

void GCheckpoint::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    static const uint32_t kGroupColours[5] = {gizmo::kGreen, gizmo::kRed, gizmo::kBlue, gizmo::kMagenta,
                                              gizmo::kWhite};
    gizmo::Begin(*rend);
    rend->SetColour(group >= 0 && group < 5 ? kGroupColours[group] : gizmo::kBlack);
    if (boxFlag)
        gizmo::BoxEdges(*rend, {-half.x, -half.y, -half.z}, half);
    else
        gizmo::Circle(*rend, radius, gizmo::kPlaneXY);
    gizmo::End(*rend);
}

int GCheckpoint::BindResources(GNode* carrier)
{
    node = carrier;
    return 1;
}

void GCheckpoint::SetWorldMatrix(const Matrix34& m)
{
    worldMatrix = m;
    inverseWorld.Invert(m);
    x = m.t.x;
    y = m.t.y;
    // Half sizes 3, 4, 12 give radius 13, the sphere through the corners, so the distance test in
    // Contains cuts nothing off the box itself.
    if (boxFlag) radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    if (!app) return;
    // Leaving first matters when the object is already at the head: next would otherwise be set to
    // the object itself and a list walk would never end.
    Unlink();
    GCheckpoint** head = ListHead();
    if (!head) {
        LogWarning("Checkpoint %d: group %d is not one of 0..%d; it joins no list", id, group,
                   GWorldContext::kCheckpointGroups - 1);
        return;
    }
    next = *head;
    *head = this;
}

bool GCheckpoint::Contains(const GVector& point, float margin) const
{
    const GVector p = TransformPoint(inverseWorld, point);
    // A distance of exactly radius + margin is outside, while a point exactly on the widened face
    // of a box passes the test below.
    if (radius + margin <= std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z)) return false;
    if (!boxFlag) return true;
    const float local[3] = {p.x, p.y, p.z};
    const float halves[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i)
        if (local[i] - margin > halves[i] || -halves[i] > margin + local[i]) return false;
    return true;
}

GCheckpoint** GCheckpoint::ListHead() const
{
    if (!app || group < 0 || group >= GWorldContext::kCheckpointGroups) return nullptr;
    return &app->checkpointLists[group];
}

bool GCheckpoint::IsLinked() const
{
    GCheckpoint** head = ListHead();
    for (const GCheckpoint* c = head ? *head : nullptr; c; c = c->next)
        if (c == this) return true;
    return false;
}

void GCheckpoint::Unlink()
{
    // Every list is searched: the group may have changed since the checkpoint was placed.
    if (app)
        for (GCheckpoint*& head : app->checkpointLists)
            for (GCheckpoint** link = &head; *link; link = &(*link)->next)
                if (*link == this) {
                    *link = next;
                    // Leaves only this list. Going on would step through *link, which is null when
                    // the removed checkpoint was the last.
                    break;
                }
    next = nullptr;
}
