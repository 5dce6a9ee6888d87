/*
 * Implements marker objects that are read from fixed-size library records and, for two of them,
 * drawn as gizmos in the helper pass. A box volume is loaded first and placed afterwards, because
 * Place derives its centre from the loaded size; placing also links it into the context's
 * boxVolumes list, which it must leave before it dies. The types without a readable record share
 * one failing answer.
 */
#include "world/GMarkers.h"

#include <cstring>

#include "core/GLog.h"
#include "render/GRend.h"
#include "world/GGizmo.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"

namespace {

// The answer of the types a library cannot hold.
int Unreadable(int type)
{
    LogWarning("Objects of type %d cannot be read from a library", type);
    return 0;
}

} // namespace

// ---- GBoxVolume ----

GBoxVolume::~GBoxVolume() { Unlink(); }

// nextVolume is not copied, so the clone stays out of the list until it is placed itself.
GObject* GBoxVolume::Clone() const
{
    auto* copy = new GBoxVolume(app);
    copy->box = box;
    copy->size = size;
    copy->fadeMargin = fadeMargin;
    copy->inverseMargin = inverseMargin;
    copy->worldCentre = worldCentre;
    copy->inversePlacement = inversePlacement;
    return copy;
}

int GBoxVolume::Load(GStream& stream)
{
    GObjectRecord record(kRecordSize);
    // A failed read returns before any field is touched.
    if (!record.Read(stream, "Box volume")) return 0;
    size = {record.F32(0), record.F32(4), record.F32(8)};
    fadeMargin = record.F32(12);
    box.minimum = {0.0f, 0.0f, 0.0f};
    box.maximum = size;
    // A margin of 4 gives 0.25; a margin of 0 gives 1 and avoids the division.
    inverseMargin = fadeMargin != 0.0f ? 1.0f / fadeMargin : 1.0f;
    return 1;
}

void GBoxVolume::Place(const Matrix34& placement)
{
    // The box runs from 0 to size, so half the size is its local centre: a size of (4, 2, 6)
    // transforms the point (2, 1, 3).
    worldCentre = TransformPoint(placement, {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f});
    // Invert leaves all twelve values zero when the rotation is degenerate.
    inversePlacement.Invert(placement);
    if (!app) return;
    // Linking a volume that is already at the head would make nextVolume point to itself, and list
    // walks could then loop forever.
    Unlink();
    nextVolume = app->boxVolumes;
    app->boxVolumes = this;
}

bool GBoxVolume::IsLinked() const
{
    // The list has to be walked, because a null nextVolume fits both an unlinked volume and the
    // last one in the list.
    for (const GBoxVolume* v = app ? app->boxVolumes : nullptr; v; v = v->nextVolume)
        if (v == this) return true;
    return false;
}

void GBoxVolume::Unlink()
{
    if (!app) return;
    // Holding the address of the link lets the head and later entries be removed the same way. A
    // volume that is not in the list leaves it unchanged.
    for (GBoxVolume** link = &app->boxVolumes; *link; link = &(*link)->nextVolume)
        if (*link == this) {
            *link = nextVolume;
            break;
        }
    nextVolume = nullptr;
}

void GBoxVolume::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kMagenta);
    gizmo::BoxEdges(*rend, {0.0f, 0.0f, 0.0f}, size);
    gizmo::End(*rend);
}

// ---- GSoundMarker ----

GObject* GSoundMarker::Clone() const
{
    auto* copy = new GSoundMarker(app);
    copy->CopyAnimFrom(*this);
    copy->box = box;
    copy->word0 = word0;
    copy->word1 = word1;
    copy->innerRadius = innerRadius;
    copy->outerRadius = outerRadius;
    std::memcpy(copy->tail, tail, sizeof tail);
    return copy;
}

int GSoundMarker::Load(GStream& stream)
{
    GObjectRecord record(kRecordSize);
    if (!record.Read(stream, "Sound marker")) return 0;
    word0 = record.I32(0);
    word1 = record.U32(4);
    innerRadius = record.F32(8);
    outerRadius = record.F32(12);
    // The last word starts at 16 + 4 * 10 = 56 and so ends exactly at the 60 bytes of the record.
    for (int i = 0; i < 11; ++i) tail[i] = record.U32(16 + 4 * i);
    return 1;
}

void GSoundMarker::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    // A non-null rend implies a non-null app, so the switch can be read without another check.
    if (!rend || !app->Switch(kSwitchSounds)) return;
    static const gizmo::Plane kPlanes[3] = {gizmo::kPlaneYZ, gizmo::kPlaneXZ, gizmo::kPlaneXY};
    // Points on axis a at distance d: (d, 0, 0), (0, d, 0), (0, 0, d).
    auto axisPoint = [rend](int a, float d) { rend->Vertex3f(a == 0 ? d : 0.0f, a == 1 ? d : 0.0f, a == 2 ? d : 0.0f); };
    gizmo::Begin(*rend);

    // The outer sphere, with the span between the radii marked on each axis both ways.
    rend->SetColour(gizmo::kMagenta);
    for (gizmo::Plane p : kPlanes) gizmo::Circle(*rend, outerRadius, p);
    // Three axes, two directions and two ends make 12 vertices. Radii of 5 and 20 draw 5..20 and
    // -5..-20 on each axis.
    rend->Begin(kPrimLines, 12);
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f}) {
            axisPoint(a, sign * innerRadius);
            axisPoint(a, sign * outerRadius);
        }
    rend->End();

    // The inner sphere and its axes.
    rend->SetColour(gizmo::kYellow);
    for (gizmo::Plane p : kPlanes) gizmo::Circle(*rend, innerRadius, p);
    rend->Begin(kPrimLines, 6);
    for (int a = 0; a < 3; ++a) {
        axisPoint(a, -innerRadius);
        axisPoint(a, innerRadius);
    }
    rend->End();
    gizmo::End(*rend);
}

// ---- GDataMarker ----

GObject* GDataMarker::Clone() const
{
    auto* copy = new GDataMarker(app);
    copy->box = box;
    std::memcpy(copy->record, record, sizeof record);
    return copy;
}

int GDataMarker::Load(GStream& stream)
{
    GObjectRecord in(kRecordSize);
    if (!in.Read(stream, "Data marker")) return 0;
    std::memcpy(record, in.At(0), sizeof record);
    // The box is fixed and does not depend on the record's bytes.
    box.minimum = {-10.0f, -10.0f, -10.0f};
    box.maximum = {10.0f, 10.0f, 10.0f};
    return 1;
}

// ---- the types a library cannot hold ----

int GFireObject::Load(GStream&) { return Unreadable(GetType()); }
int GSpareObject24::Load(GStream&) { return Unreadable(GetType()); }
int GSpareObject26::Load(GStream&) { return Unreadable(GetType()); }
