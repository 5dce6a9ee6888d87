#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "world/GObject.h"
#include "world/GOccluderVolume.h"
#include "world/GPlaceable.h"

// The four corner indices of each face of a box occluder. Corners 0-3 go around one face and
// 4-7 around the opposite one (k + 4 across from k), so that every face normal taken as
// (c1 - c0) x (c2 - c1) points into the box. Faces 2k and 2k + 1 are opposite; axis k is the
// normal of face 2k.
extern const int kBoxFaceCorners[6][4];

// An invisible quadrilateral placed over a large opaque shape. Each view it builds the volume it
// hides from the camera: its own plane and four planes through the camera and its edges. A quad
// occluder placed under another one becomes a hole of it (a window): what is seen through the
// hole is not hidden.
class GQuadOccluder : public GObject, public GPlaceable {
public:
    static constexpr int kRecordSize = 116;

    explicit GQuadOccluder(GWorldContext* application) : GObject(application) {}
    // Leaves the placed list, its owner's hole list, and frees its own holes of their owner.
    ~GQuadOccluder() override;

    int GetType() const override { return kObjQuadOccluder; }
    int IsKindOf(int type) const override { return type == kObjQuadOccluder || GObject::IsKindOf(type); }
    // The record, without the volume, the list links or the holes.
    GObject* Clone() const override;
    // The 116-byte record; the object's box is that of the local corners.
    int Load(GStream& stream) override;
    // The local outline in both windings, white.
    void DrawHelper(GView* view, GNode* node) override;

    // World corners and plane from the node's world matrix; links the occluder at the head of
    // the context's list (leaving its old place first when it is placed again).
    void Place(const Matrix34& placement) override;
    void AddHole(GPlaceable* hole) override;
    // Takes `hole` into both hole lists (as occluder and as volume) and sets its owner; a hole
    // already in the list is left as it is.
    void AddHole(GQuadOccluder* hole);
    void RemoveHole(GQuadOccluder* hole);
    // The volume (and those of the holes) for a camera at `eye`; answers 1.
    int BuildVolume(const GVector& eye);
    bool IsLinked() const;

    uint32_t reserved = 0;
    GVector worldCorners[4] = {};
    GVector localCorners[4] = {};
    GVector planeNormal{0, 0, 0};
    float planeDistance = 0.0f;
    GOccluderVolume volume;
    GQuadOccluder* nextQuad = nullptr;
    GQuadOccluder* owner = nullptr;
    GQuadOccluder* firstHoleOccluder = nullptr;
    GQuadOccluder* nextHoleOccluder = nullptr;

private:
    void Unlink();
};

// An invisible oriented box over a large opaque shape (a building). Each view it builds one
// volume from the faces the camera sees (one, two or three) and the silhouette they make.
class GBoxOccluder : public GObject, public GPlaceable {
public:
    static constexpr int kRecordSize = 252;

    explicit GBoxOccluder(GWorldContext* application) : GObject(application) {}
    ~GBoxOccluder() override;

    int GetType() const override { return kObjBoxOccluder; }
    int IsKindOf(int type) const override { return type == kObjBoxOccluder || GObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The 252-byte record; the object's box is that of the local corners.
    int Load(GStream& stream) override;
    // The six faces in the node's space, white; then the built volume's outline in world space.
    void DrawHelper(GView* view, GNode* node) override;

    // World corners, face axes and distances; links the occluder at the head of the context's
    // list (leaving its old place first when it is placed again).
    void Place(const Matrix34& placement) override;
    // The volume for a camera at `eye`: the number built, 0 when the camera is inside the box.
    int BuildVolumes(const GVector& eye);
    bool IsLinked() const;

    GVector worldCorners[8] = {};
    GVector localCorners[8] = {};
    GVector axes[3] = {};
    float faceDistances[6] = {};
    GOccluderVolume volumes[3];   // only the first is built
    int32_t volumeCount = 0;
    uint8_t visibleFaces[6] = {};
    GBoxOccluder* nextBox = nullptr;

private:
    void Unlink();
};
