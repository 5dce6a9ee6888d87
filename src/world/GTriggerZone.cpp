/*
 * Starts animation entries when a tracked point enters, leaves or stays inside a box or sphere.
 * Load reads the shape and its entries, and Place then links the zone into the world's list and
 * stores the inverse placement that Inside uses to test points in the zone's own space. Update
 * compares the previous and current positions and hands the entries due to the physics by address.
 * Those addresses lie in the entries vector, so it must not be resized while the physics holds
 * one, and the destructor withdraws them first.
 */
#include "world/GTriggerZone.h"

#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "render/GRend.h"
#include "world/CControl.h"
#include "world/GChunkStream.h"
#include "world/GGizmo.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"

namespace {

// A name may fill its whole field with no terminating zero, so the scan stops at the field's size.
std::string Bounded(const char (&name)[GTriggerEntry::kNameSize])
{
    size_t n = 0;
    while (n < sizeof name && name[n]) ++n;
    return std::string(name, n);
}

} // namespace

std::string GTriggerEntry::AnimationPattern() const
{
    std::string s = Bounded(animation);
    return s.empty() ? "*" : s;
}

std::string GTriggerEntry::TrackPattern() const { return Bounded(track); }

float GTriggerEntry::Jittered(float seconds) const
{
    const int r = Random() & 0xFF;
    return seconds * (1.0f + (0.5f - static_cast<float>(r) / 255.0f) * jitter);
}

GTriggerZone::~GTriggerZone()
{
    if (app && app->physics)
        for (GTriggerEntry& e : entries) app->physics->RemoveAnimation(&e);
    Unlink();
}

// The copy is not linked into the world's list; Place does that. Its entries are copies at
// addresses of their own, so starting them does not involve the original's.
GObject* GTriggerZone::Clone() const
{
    auto* copy = new GTriggerZone(app);
    copy->box = box;
    copy->zoneFlags = zoneFlags;
    copy->radius = radius;
    copy->halfSize = halfSize;
    copy->entries = entries;
    copy->world = world;
    copy->inverseWorld = inverseWorld;
    copy->invertible = invertible;
    return copy;
}

int GTriggerZone::Load(GStream& stream)
{
    GObjectRecord record(kRecordSize + 4);
    if (!record.Read(stream, "Trigger zone")) return 0;
    zoneFlags = record.U32(0);
    radius = record.F32(4);
    halfSize = {record.F32(8), record.F32(12), record.F32(16)};
    const int32_t count = record.I32(20);
    // The entries must be in the chunk: a count that is negative or larger than what is left is
    // refused before anything is allocated for it.
    int64_t room = INT64_MAX;
    // Counts whole entries left in the chunk. For another kind of stream the size is not known, so
    // only a negative count is refused here and a short stream is caught by the entry reads.
    if (auto* chunk = dynamic_cast<GChunkStream*>(&stream))
        room = (static_cast<int64_t>(chunk->Size()) - chunk->Tell()) / GTriggerEntry::kSize;
    if (count < 0 || count > room) {
        LogWarning("Trigger zone: %d entries do not fit in the library chunk", count);
        return 0;
    }
    entries.clear();
    for (int32_t i = 0; i < count; ++i) {
        GObjectRecord in(GTriggerEntry::kSize);
        if (!in.Read(stream, "Trigger zone entry")) {
            // A partly read list is dropped, so a failed load leaves no entries behind.
            entries.clear();
            return 0;
        }
        GTriggerEntry e;
        // Each entry starts out armed, whatever its stored flags say.
        e.triggerFlags = in.U32(0) | GTriggerEntry::kArmed;
        e.delay = in.F32(4);
        e.values[0] = in.F32(8);
        e.values[1] = in.F32(12);
        // 0 means not yet scheduled to Update. The record's four bytes at offset 16 are not read.
        e.nextTime = 0.0f;
        e.jitter = in.F32(20);
        std::memcpy(e.animation, in.At(24), GTriggerEntry::kNameSize);
        std::memcpy(e.track, in.At(56), GTriggerEntry::kNameSize);
        entries.push_back(e);
    }
    if (zoneFlags & kBox) {
        box.minimum = {-halfSize.x, -halfSize.y, -halfSize.z};
        box.maximum = halfSize;
    } else {
        box.minimum = {-radius, -radius, -radius};
        box.maximum = {radius, radius, radius};
    }
    zoneFlags |= kLoaded;
    return 1;
}

// Call it after Load, as the radius of a box zone comes from the loaded half size. It may be
// called again to move the zone.
void GTriggerZone::Place(const Matrix34& placement)
{
    if (app) {
        // Without this, placing a zone already at the head of the list would link it to itself and
        // walks of the list would not end.
        Unlink();
        nextZone = app->triggerZones;
        app->triggerZones = this;
    }
    world = placement;
    invertible = inverseWorld.Invert(placement) != 0.0f;
    if (!invertible) LogWarning("Trigger zone: its placement cannot be inverted; nothing will be inside it");
    // For a box the radius becomes that of the sphere around it, so half sizes 3, 4 and 12 give
    // 13.
    if (zoneFlags & kBox) radius = std::sqrt(halfSize.x * halfSize.x + halfSize.y * halfSize.y + halfSize.z * halfSize.z);
}

bool GTriggerZone::IsLinked() const
{
    for (const GTriggerZone* z = app ? app->triggerZones : nullptr; z; z = z->nextZone)
        if (z == this) return true;
    return false;
}

void GTriggerZone::Unlink()
{
    if (!app) return;
    // Walks the links rather than the zones, so the head of the list needs no case of its own. A
    // zone that is not in the list changes nothing there.
    for (GTriggerZone** link = &app->triggerZones; *link; link = &(*link)->nextZone)
        if (*link == this) {
            *link = nextZone;
            break;
        }
    nextZone = nullptr;
}

// The tolerance widens the zone and is measured in the zone's own space: a half size of 2 with a
// tolerance of 0.5 takes in points up to 2.5 from the centre on that axis.
bool GTriggerZone::Inside(const GVector& p, float t) const
{
    // A singular placement would map every point to the zone's centre.
    if (!invertible) return false;
    const GVector q = TransformPoint(inverseWorld, p);
    if (zoneFlags & kBox) {
        const float local[3] = {q.x, q.y, q.z};
        const float half[3] = {halfSize.x, halfSize.y, halfSize.z};
        for (int a = 0; a < 3; ++a)
            if (local[a] - t > half[a] || local[a] + t < -half[a]) return false;
        return true;
    }
    return t + radius > std::sqrt(q.LengthSq());
}

void GTriggerZone::Start(GTriggerEntry& entry)
{
    if (app && app->physics) app->physics->AddAnimation(&entry);
}

float GTriggerZone::NextRepeat(const GTriggerEntry& e) const
{
    // A delay of 0 counts as a period of one second.
    const float period = e.delay == 0.0f ? 1.0f : e.delay;
    float interval = e.Jittered(period);
    // A large jitter or a tiny period must not make the entry start on every frame.
    if (!(interval >= kMinRepeatInterval)) interval = kMinRepeatInterval;
    const float clock = app ? app->frameClock : 0.0f;
    return clock + interval;
}

// Looks only at the two end positions, so a point that crosses the whole zone between two updates
// starts nothing.
void GTriggerZone::Update(const GVector& previous, const GVector& current, float tolerance)
{
    const bool wasIn = Inside(previous, tolerance);
    const bool isIn = Inside(current, tolerance);
    if (wasIn && !isIn) {
        for (GTriggerEntry& e : entries)
            if (e.Armed() && e.Mode() == GTriggerEntry::kOnLeave) Start(e);
    } else if (isIn && !wasIn) {
        for (GTriggerEntry& e : entries) {
            if (e.Armed() && e.Mode() == GTriggerEntry::kOnEnter) Start(e);
            // Clears the schedule of an earlier visit. The next update inside sets a new one, so a
            // repeat first starts after a full interval and not on entry.
            if (e.Mode() == GTriggerEntry::kRepeat) e.nextTime = 0.0f;
        }
    } else if (isIn && wasIn) {
        // Staying inside: an unscheduled repeat is scheduled; one whose time has come starts and
        // is scheduled again.
        const float clock = app ? app->frameClock : 0.0f;
        for (GTriggerEntry& e : entries) {
            if (!e.Armed() || e.Mode() != GTriggerEntry::kRepeat) continue;
            if (e.nextTime == 0.0f) {
                e.nextTime = NextRepeat(e);
            } else if (clock >= e.nextTime) {
                Start(e);
                // Counted from the present clock, so after a long frame the entry starts once and
                // missed periods do not pile up.
                e.nextTime = NextRepeat(e);
            }
        }
    }
}

void GTriggerZone::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kGreen);
    if (zoneFlags & kBox) {
        gizmo::BoxEdges(*rend, {-halfSize.x, -halfSize.y, -halfSize.z}, halfSize);
    } else {
        const GVector points[6] = {{radius, 0, 0}, {-radius, 0, 0}, {0, radius, 0},
                                   {0, -radius, 0}, {0, 0, radius}, {0, 0, -radius}};
        // The six points give 15 pairs of two vertices, hence 30: the twelve edges of an
        // octahedron and its three axes.
        rend->Begin(kPrimLines, 30);
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j) {
                rend->Vertex3f(points[i].x, points[i].y, points[i].z);
                rend->Vertex3f(points[j].x, points[j].y, points[j].z);
            }
        rend->End();
    }
    gizmo::End(*rend);
}
