#pragma once
#include <cstdint>
#include <vector>

#include "core/GMath.h"

class GNode;
class GView;
class GStream;
struct GSegment;
struct GCollisionQuery;
struct GShadowVolume;
struct GWorldContext;

// Object type ids (GObject::GetType, IsKindOf) that the scene graph itself tests for.
enum GObjectType {
    kObjBase = 0,
    kObjMesh = 4,
    kObjLight = 10,
    kObjLamp = 12,
    kObjQuadOccluder = 15,
    kObjEmitter = 19,
    kObjCheckpoint = 27,
    kObjBoxOccluder = 30,
    kObjBoxVolume = 32,
    kObjTriggerZone = 36,
    kObjLightSource = 37,
    kObjBeamLight = 38,
    kObjAnimated = 39,
    kObjEffect = 44,
    kObjPolyline = 47,
    kObjPlacedEmitter = 48,
};

// The base of every typed payload a node carries (meshes, lights, lamps, occluders, emitters,
// checkpoints...). One object may be shared by many nodes: per-instance state lives in the node
// and its data records. Objects are reference counted and copied on write: a node that must
// change an object it shares first takes a private copy (MakeUnique).
class GObject {
public:
    explicit GObject(GWorldContext* application);
    virtual ~GObject();
    GObject& operator=(const GObject&) = delete;

    virtual int GetType() const { return kObjBase; }
    // True for the object's own type and every type it derives from.
    virtual int IsKindOf(int type) const { return type == kObjBase; }
    // A new object of the same class (same application, empty box, no descriptor, count 0);
    // derived classes copy their contents.
    virtual GObject* Clone() const;
    // Reads the object's record from a library chunk stream; the base reads nothing.
    virtual int Load(GStream& stream) { return 1; }
    // Queues geometry for the view; whether something was drawn.
    virtual int Draw(GView* view, GNode* node) { return 0; }
    // Debug drawing: a small red cross at the node.
    virtual void DrawHelper(GView* view, GNode* node);
    virtual void Animate(GView* view, GNode* node) {}
    virtual void CalcLights(GView* view, GNode* node) {}
    virtual void ApplyAmbient(GNode* node) {}
    virtual int BindResources(GNode* node) { return 1; }
    // Whether a segment passes the object unblocked.
    virtual int TestSegment(GNode* node, const GSegment& segment) { return 1; }
    virtual int ReceiveShadow(const GShadowVolume& volume, const GVector* corners, GNode* node) { return 1; }
    virtual void CullParts(GView* view, uint32_t planeMask, GNode* node) {}
    virtual void RefreshRenderSettings(GNode* node) {}
    virtual void ReleaseDeviceResources(GNode* node) {}
    virtual void Collide(GNode* node, GCollisionQuery& query) {}
    // For lights (type 10): 0 for a directional light, else the kind of local light.
    virtual int LightKind() const { return 0; }
    // For lights: the intensity and the constant, linear and quadratic attenuation terms.
    virtual void LightTerms(float& intensity, float attenuation[3]) const
    {
        intensity = 1.0f;
        attenuation[0] = attenuation[1] = attenuation[2] = 1.0f;
    }

    void Retain() { ++shareCount; }
    // Drops one holder; the last one deletes the object (so does releasing an object nobody
    // retained).
    void Release();
    // The object itself when at most one holder has it; otherwise a copy, and this object loses
    // the caller as a holder (the caller holds the copy instead).
    GObject* MakeUnique();
    int ShareCount() const { return shareCount; }

    // Depth classes of the node from its per-frame renderer matrix: beyond 20 units of view
    // depth sets node flag 0x4, beyond 100 also 0x8.
    void UpdateLodFlags(GView* view, GNode* node);
    void SetBoxFromPoints(const GVector* points, int count);
    // planes: three (a, b, c, d). 0 when the object's box, taken to world space by the node,
    // lies wholly below 0 or wholly at 1 or more for one of the planes; else 1.
    int BoxWithinSlabs(const float planes[3][4], const GNode* node) const;
    bool BoxEmpty() const { return !(box.minimum.x <= box.maximum.x); }

    GWorldContext* app;
    void* descriptor = nullptr;
    Box3 box;
    int32_t shareCount = 0;
    void* lightRefs[8] = {};
    int32_t extra = 0;

protected:
    // For the Clone of derived classes: same application, empty box, no descriptor, count 0.
    GObject(const GObject& other);
};

// What a primitive of a decoded mesh records: its type and index count, the smallest index and
// the index range (largest - smallest + 1); two further words are the mesh's own.
struct GStripRecord {
    uint16_t type, count, minimum, range, unused[2];
};

// Unpacks a mesh's packed primitive stream. patches: patchCount records of six 16-bit words
// (word offset of the patch's primitives, primitive count, vertex count, first vertex, first
// primitive record, material); each primitive in words is {type, index count n, n indices}.
// Fills primitives (one record per primitive) and indices (indices plus the patch's first
// vertex), rewrites each patch's words 0 and 4 to its first index and first record, and answers
// the number of index words (wordCount - 2 x primitives). A stream whose primitives run past the
// words, whose indices would not fit, or whose index plus first vertex passes 65535 is refused:
// the answer is -1 (logged) and nothing is changed.
int DecodeStrips(uint16_t* patches, int patchCount, const uint16_t* words, int wordCount,
                 std::vector<GStripRecord>& primitives, std::vector<uint16_t>& indices);

// p taken through a node matrix's rotation and translation (row vectors: p R + t).
GVector TransformPoint(const Matrix34& m, const GVector& p);

// Transforms a box given as centre and half size by a node matrix: the centre as a point, the
// half size as the sum of the absolute rotated half axes.
void TransformBox(const Matrix34& m, const GVector& centre, const GVector& half, GVector& outCentre,
                  GVector& outHalf);
