#pragma once
#include <cstdint>
#include <vector>

#include "world/GAnimObject.h"
#include "world/GPlaceable.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightParams.h"

class GLightLink;
class GLamp;
class GBeamLight;

// The names a light source is restricted to (include list) or kept away from (exclude list),
// hashed into one or two buckets. Names compare byte for byte.
struct GLightNames {
    struct Entry {
        uint32_t offset;
        int32_t next;
    };
    uint32_t mode = 0;        // bit 0: include list
    uint32_t count = 0;
    uint32_t blockSize = 0;
    std::vector<char> block;  // the names, each ending in a zero inside the block
    std::vector<Entry> entries;
    std::vector<int32_t> heads;
    uint32_t bucketCount = 0;  // 0: no list

    // Reads mode, count, block size, the offsets and the block; 0 (logged) when the stream ends
    // early or an offset does not name a zero-ended string of the block.
    int Read(GStream& stream);
    // Hashes the names into their buckets (the last inserted name of a bucket is met first).
    void Index();
    bool Contains(const char* name) const;
};

// Common base of the two faces a light source shows to the world: the placement walk asks a
// GPlaceable for its colour data, the animation walk a GAnimObject; both mean the light link.
class GLightSourceBase : public GAnimObject {
public:
    using GAnimObject::GAnimObject;
    float* GetColourData(GNode* node) final;
    virtual GLightLink* Link(GNode* node) = 0;
};
class GLightPlacement : public GPlaceable {
public:
    void GetColourData(GNode* node) final { Link(node); }
    virtual GLightLink* Link(GNode* node) = 0;
};

// A light of the static lighting (object type 37): point, directional, spot, tube or window,
// with a colour, a signed intensity, a range with falloff, an optional name list and a shadow
// flag. It draws nothing; its level may pulse, and a changed level reaches the lit vertex
// colours through the light calculator's changed list. With the LIGHTS0 / LIGHTS1 switches on
// it draws a gizmo of its shape.
class GLightSource : public GLightSourceBase, public GLightPlacement, public GLightFilter {
public:
    explicit GLightSource(GWorldContext* application);

    int GetType() const override { return kObjLightSource; }
    int IsKindOf(int type) const override { return type == kObjLightSource || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The 68 parameter bytes, then the name list when flags ask for one; 0 at the first failed
    // read or a list that does not hold together.
    int Load(GStream& stream) override;
    int Draw(GView*, GNode*) override { return 0; }
    void DrawHelper(GView* view, GNode* node) override;
    void Animate(GView* view, GNode* node) override;
    int TestSegment(GNode*, const GSegment&) override { return 1; }

    // The node's light link, made and registered with the light calculator when missing.
    GLightLink* Link(GNode* node) override;

    int IncludesName(const char* name) const override;
    int ExcludesName(const char* name) const override;
    int Reaches(const GNode* node, const GVector& lightPos) const override;
    const GLightParams* Params() const override { return &params; }
    int Animated() const override { return anim.kind != kAnimConstant; }

    void CopyFrom(const GLightSource& other);
    // Derived words and the object box by shape.
    void Prepare();

    // The light a lamp (flag 0x200) or a beam light (its record's flag 0x8) gives its node; null
    // for any other object.
    static GLightSource* FromLamp(const GLamp& lamp);
    static GLightSource* FromBeam(const GBeamLight& beam);
    static GObject* FromEmitter(GObject& emitter);

    GLightParams params;
    GLightNames names;
};
