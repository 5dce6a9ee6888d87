#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "world/GObject.h"

// A checkpoint, start position or race item placed in the level (object type 27): a sphere or a
// box that cars pass through, in one of nine groups (0 the race checkpoints, 1 start positions,
// 6 damage items, 7 rescue items, 8 wrecks). Placing it links it at the head of its group's list
// in the world's context; destruction unlinks it.
class GCheckpoint : public GObject {
public:
    static constexpr int kRecordSize = 92;
    static constexpr int kTextSize = 32;

    explicit GCheckpoint(GWorldContext* application = nullptr) : GObject(application) {}
    // A checkpoint at a ground position, without a placement or a context.
    GCheckpoint(float px, float py) : GObject(nullptr), x(px), y(py) {}
    // The copy keeps the record and both matrices; it is in no list, has no node and is inactive.
    GCheckpoint(const GCheckpoint& other);
    ~GCheckpoint() override;

    int GetType() const override { return kObjCheckpoint; }
    int IsKindOf(int type) const override { return type == kObjCheckpoint || GObject::IsKindOf(type); }
    GObject* Clone() const override { return new GCheckpoint(*this); }
    // The 92-byte record; the box becomes +-half sizes for a box, +-radius for a sphere.
    int Load(GStream& stream) override;
    // A wire gizmo coloured by group: the box's edges, or a circle of the radius.
    void DrawHelper(GView* view, GNode* node) override;
    // Keeps the node that carries the checkpoint.
    int BindResources(GNode* carrier) override;

    // Stores the matrix and its inverse (and the ground position), gives a box the radius of its
    // half-size vector and links the checkpoint at the head of its group's list, leaving any
    // place it had there first. A group outside 0..8 joins no list (warning).
    void SetWorldMatrix(const Matrix34& m);
    // The passage test: the point, taken into the checkpoint's frame, lies within radius +
    // margin and, for a box, within each half size + margin.
    bool Contains(const GVector& point, float margin) const;
    void SetActive(int flag) { active = flag; }
    int IsActive() const { return active; }
    // Whether the checkpoint is in its group's list.
    bool IsLinked() const;

    int32_t group = 0;
    int32_t boxFlag = 0;             // the passage volume is a box; else a sphere
    char textA[kTextSize] = {};      // kept and copied, not interpreted
    int32_t id = 0;
    float radius = 10.0f;
    GVector half{0.0f, 0.0f, 0.0f};
    char textB[kTextSize] = {};      // kept and copied, not interpreted
    GCheckpoint* next = nullptr;     // the next checkpoint of the group's list
    Matrix34 worldMatrix{};
    Matrix34 inverseWorld{};
    GNode* node = nullptr;
    int32_t active = 0;
    float x = 0.0f, y = 0.0f;        // ground position (world x, y), for the radar

private:
    GCheckpoint** ListHead() const;
    void Unlink();
};
