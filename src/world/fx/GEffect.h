#pragma once
#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

#include "core/GMath.h"
#include "world/GAnimObject.h"
#include "world/mesh/GMaterialDesc.h"

class GNode;
class GObjectRecord;

// Type ids of the strip effects.
enum GEffectType {
    kObjShockRing = 23,
    kObjTrail = 43,
    kObjRibbon = 45,
    kObjFlag = 46,
};

// The strip geometry of an effect: one patch of one triangle strip under one material. Strip
// vertices are addressed by 16-bit indices, which bounds how many an effect may have.
struct GEffectStrip {
    static constexpr int kMaxVertices = 65535;

    // Arrays for `vertices` vertices (indices 0..vertices-1, positions at the origin, texture
    // coordinates zero) and the patch and strip record that draw `vertices` of them.
    void Build(int vertices);
    // The strip draws the first `vertices` indices.
    void SetDrawnVertices(int vertices);
    // Registers the texture (`fallback` when the record names none) and the material.
    void Register(GWorldContext* app, const char* fallback, int textureKind, int materialKind);
    int VertexCount() const { return static_cast<int>(positions.size()); }

    GMaterialDesc desc;
    int material = -1;
    uint8_t patch[12] = {};
    uint8_t group[12] = {};
    std::vector<uint16_t> indices;
    std::vector<GVector> positions;
    std::vector<float> uv;
};

// Reads a record's texture name: at most 32 bytes, whether or not the record ends it.
void ReadEffectName(const GObjectRecord& record, size_t offset, char (&name)[GMaterialDesc::kNameSize]);

// The base of the scene objects that draw textured strips in world space. An effect keeps
// per-node state, so every node gets its own copy. Once bound to the node that carries it, it is
// linked into the context's liveEffects list, which the world updates once per frame whether or
// not the node is seen (a trail must keep following its node off screen); destruction unlinks it.
class GEffect : public GAnimObject {
public:
    explicit GEffect(GWorldContext* application) : GAnimObject(application) {}
    ~GEffect() override;

    int GetType() const override { return kObjEffect; }
    int IsKindOf(int type) const override { return type == kObjEffect || GAnimObject::IsKindOf(type); }
    // The animation record; the copy is bound to no node and is not in the list.
    GObject* Clone() const override;
    int Load(GStream&) override { return 1; }
    int Draw(GView*, GNode*) override { return 0; }
    int BindResources(GNode*) override { return 1; }

    // One frame of the effect's own state.
    virtual void Update() {}

    // The object's box into effectNode's box, marked valid.
    void UpdateNodeBox();
    // Remembers the carrying node (only the first one counts) and links the effect into
    // liveEffects.
    void BindNode(GNode* node);
    bool IsLive() const;

    GNode* effectNode = nullptr;
    GEffect* nextLive = nullptr;

protected:
    GEffect(const GEffect& other) : GAnimObject(other) { CopyAnimFrom(other); }

private:
    void Unlink();
};

// A ribbon: its record is loaded and cloned unchanged but draws no geometry yet.
class GRibbon : public GEffect {
public:
    static constexpr int kRecordSize = 44;

    explicit GRibbon(GWorldContext* application);

    int GetType() const override { return kObjRibbon; }
    int IsKindOf(int type) const override { return type == kObjRibbon || GEffect::IsKindOf(type); }
    GObject* Clone() const override { return new GRibbon(*this); }
    int Load(GStream& stream) override;
    // Takes the node as its carrier; nothing is queued.
    int Draw(GView* view, GNode* node) override;

    uint8_t record[kRecordSize];

private:
    GRibbon(const GRibbon& other);
};

// A flag: its record is loaded and cloned unchanged but draws no geometry yet.
class GFlag : public GEffect {
public:
    static constexpr int kRecordSize = 68;

    explicit GFlag(GWorldContext* application);

    int GetType() const override { return kObjFlag; }
    int IsKindOf(int type) const override { return type == kObjFlag || GEffect::IsKindOf(type); }
    GObject* Clone() const override { return new GFlag(*this); }
    int Load(GStream& stream) override;
    int Draw(GView*, GNode*) override { return 1; }

    uint8_t record[kRecordSize];

private:
    GFlag(const GFlag& other);
};
