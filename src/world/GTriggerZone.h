#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/GMath.h"
#include "world/GObject.h"
#include "world/GPlaceable.h"

// One trigger of a zone: which animations and tracks it starts, after what delay, and when. It
// is also the animation instance the simulation queues, keyed by its address.
struct GTriggerEntry {
    static constexpr int kSize = 88;
    static constexpr int kNameSize = 32;
    enum Mode : uint32_t { kOnEnter = 0, kOnLeave = 1, kRepeat = 2, kNever = 3 };
    static constexpr uint32_t kModeMask = 0x3;
    static constexpr uint32_t kArmed = 0x4;

    uint32_t triggerFlags = 0;
    float delay = 0.0f;          // seconds; also the repeat period (0 counts as 1)
    float values[2] = {};        // read by the simulation's animation instance
    float nextTime = 0.0f;       // frame-clock time of the next repeat; 0: not scheduled
    float jitter = 0.0f;         // random spread of delays and periods
    char animation[kNameSize] = {};   // not necessarily terminated
    char track[kNameSize] = {};

    uint32_t Mode() const { return triggerFlags & kModeMask; }
    bool Armed() const { return (triggerFlags & kArmed) != 0; }
    // The patterns, read no further than their 32 bytes; an empty animation pattern is "*".
    std::string AnimationPattern() const;
    std::string TrackPattern() const;
    // seconds x (1 + (0.5 - r / 255) x jitter), r drawn from the program's generator (0..255):
    // how delays and repeat periods are spread.
    float Jittered(float seconds) const;
};

// An invisible box or sphere in a level. Trucks hand it their previous and current positions
// each frame; entering, leaving or staying inside starts the level animations its entries name
// through the simulation's animation queue.
class GTriggerZone : public GObject, public GPlaceable {
public:
    static constexpr int kRecordSize = 20;
    static constexpr uint32_t kBox = 0x1;
    static constexpr uint32_t kLoaded = 0x2;
    // Repeats are never scheduled closer than this, so an entry cannot start on every frame.
    static constexpr float kMinRepeatInterval = 0.1f;

    explicit GTriggerZone(GWorldContext* application) : GObject(application) {}
    // Drops the entries' queued animations and leaves the placed list.
    ~GTriggerZone() override;

    int GetType() const override { return kObjTriggerZone; }
    int IsKindOf(int type) const override { return type == kObjTriggerZone || GObject::IsKindOf(type); }
    // The record, both matrices and a copy of the entries; not in the list.
    GObject* Clone() const override;
    // The zone record, the entry count and the entries; every entry is armed and unscheduled.
    int Load(GStream& stream) override;
    // Green: a box's twelve edges, or the fifteen lines between a sphere's six axis points.
    void DrawHelper(GView* view, GNode* node) override;

    // Takes the world matrix and its inverse (a box's radius becomes the length of its half size)
    // and links the zone at the head of the context's list, leaving its old place first when it
    // is placed again. A singular matrix leaves the zone unable to hold anything.
    void Place(const Matrix34& placement) override;
    // Whether the world point is inside the zone widened by the tolerance.
    bool Inside(const GVector& point, float tolerance) const;
    // Compares a truck's previous and current positions with the zone and starts what entering,
    // leaving or staying inside asks for.
    void Update(const GVector& previous, const GVector& current, float tolerance);
    bool IsLinked() const;

    uint32_t zoneFlags = 0;
    float radius = 0.0f;
    GVector halfSize{0, 0, 0};
    std::vector<GTriggerEntry> entries;
    GTriggerZone* nextZone = nullptr;
    Matrix34 world{};
    Matrix34 inverseWorld{};
    bool invertible = false;

private:
    void Unlink();
    void Start(GTriggerEntry& entry);
    // The frame-clock time of the entry's next repeat.
    float NextRepeat(const GTriggerEntry& entry) const;
};
