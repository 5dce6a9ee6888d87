#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "world/GAnimObject.h"
#include "world/GObject.h"
#include "world/GPlaceable.h"

// Type ids of the marker objects that nothing outside them tests for.
enum GMarkerType {
    kObjDataMarker = 11,
    kObjFireObject = 22,
    kObjSpareObject24 = 24,
    kObjSpareObject26 = 26,
    kObjSoundMarker = 42,
};

// An oriented box in world space that the weather keeps rain and snow out of, fading them over
// a margin. Placing it links it into the context's boxVolumes list; destruction unlinks it.
class GBoxVolume : public GObject, public GPlaceable {
public:
    static constexpr int kRecordSize = 16;

    explicit GBoxVolume(GWorldContext* application) : GObject(application) {}
    ~GBoxVolume() override;

    int GetType() const override { return kObjBoxVolume; }
    int IsKindOf(int type) const override { return type == kObjBoxVolume || GObject::IsKindOf(type); }
    // A copy of the record and what was derived from it, not in the list.
    GObject* Clone() const override;
    // The record: size x, y, z and the fade margin (f32 each). The box spans 0..size.
    int Load(GStream& stream) override;
    void DrawHelper(GView* view, GNode* node) override;

    // Takes the world centre and the inverse placement (all zero for a degenerate placement:
    // |determinant| <= 0.00001) and links the volume at the head of the list; a volume placed
    // again leaves its old place in the list first.
    void Place(const Matrix34& placement) override;
    bool IsLinked() const;

    GVector size{0.0f, 0.0f, 0.0f};
    float fadeMargin = 0.0f;
    GVector worldCentre{0.0f, 0.0f, 0.0f};
    Matrix34 inversePlacement{};
    GBoxVolume* nextVolume = nullptr;
    float inverseMargin = 1.0f;   // 1 / fadeMargin, or 1 when the margin is 0

private:
    void Unlink();
};

// An animated object that marks where a sound is heard: inside the inner radius at full
// strength, fading out to the outer one. Its gizmo (nested spheres) shows while the SOUNDS
// switch is on.
class GSoundMarker : public GAnimObject {
public:
    static constexpr int kRecordSize = 60;

    explicit GSoundMarker(GWorldContext* application) : GAnimObject(application) {}

    int GetType() const override { return kObjSoundMarker; }
    int IsKindOf(int type) const override { return type == kObjSoundMarker || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The 60-byte record; the animation record comes in a chunk of its own.
    int Load(GStream& stream) override;
    void DrawHelper(GView* view, GNode* node) override;

    // The record's fifteen words: only the radii mean something to the game.
    int32_t word0 = 0;
    uint32_t word1 = 0;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    uint32_t tail[11] = {};
};

// A data record with a fixed box of -10..10 that nothing in the game reads.
class GDataMarker : public GObject {
public:
    static constexpr int kRecordSize = 56;

    explicit GDataMarker(GWorldContext* application) : GObject(application) {}

    int GetType() const override { return kObjDataMarker; }
    int IsKindOf(int type) const override { return type == kObjDataMarker || GObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream& stream) override;

    uint8_t record[kRecordSize] = {};
};

// Object types a library may name but the game cannot read: their Load fails, so the library
// entry holding one fails to load. The values are their constructors' defaults; nothing reads
// them, and a clone is a fresh object of the type.
class GFireObject : public GObject {
public:
    explicit GFireObject(GWorldContext* application) : GObject(application) {}

    int GetType() const override { return kObjFireObject; }
    int IsKindOf(int type) const override { return type == kObjFireObject || GObject::IsKindOf(type); }
    GObject* Clone() const override { return new GFireObject(app); }
    int Load(GStream& stream) override;

    float value0 = 20.0f;
    char name[32] = "fire";
    int32_t index = -1;
    float values[3] = {5.0f, 4.0f, 100.0f};
};

class GSpareObject24 : public GObject {
public:
    explicit GSpareObject24(GWorldContext* application) : GObject(application) {}

    int GetType() const override { return kObjSpareObject24; }
    int IsKindOf(int type) const override { return type == kObjSpareObject24 || GObject::IsKindOf(type); }
    GObject* Clone() const override { return new GSpareObject24(app); }
    int Load(GStream& stream) override;

    float values[6] = {1.0f, 0.1f, 0.1f, 2.0f, 0.5f, 6.0f};
    int32_t flag = 1;
};

class GSpareObject26 : public GObject {
public:
    explicit GSpareObject26(GWorldContext* application) : GObject(application) {}

    int GetType() const override { return kObjSpareObject26; }
    int IsKindOf(int type) const override { return type == kObjSpareObject26 || GObject::IsKindOf(type); }
    GObject* Clone() const override { return new GSpareObject26(app); }
    int Load(GStream& stream) override;

    float value = 1.0f;
};
