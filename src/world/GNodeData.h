#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GMath.h"
#include "world/CControl.h"

class GNode;
struct GWorldContext;

// A node's per-instance state that must not live in its shared object, kept as a chain of
// small typed records: renderer buffers of a mesh instance, the shadow-caster entry, colours of
// lamps and lights, baked vertex colours, part visibility, body parameters. The node owns the
// chain and deletes it with itself.
class GNodeData {
public:
    enum Kind {
        kAny = 0,
        kMeshRender = 1,
        kShadowCaster = 2,
        kLightColour = 3,
        kColour = 4,
        kLightLink = 5,
        kBakedColours = 6,
        kPartTree = 7,
        kBodyParams = 8,
    };

    virtual ~GNodeData() = default;
    // Kinds 2, 7 and 8 copy themselves (the copy has no successor); the others answer the clone
    // of their successor, null at the end of the chain.
    virtual GNodeData* Clone() const;
    // Frees what the record holds outside itself, before it is deleted by ClearData.
    virtual void Release(GWorldContext* app) {}
    // True for the record's kind and for 0.
    virtual int IsKind(int kind) const { return kind == kAny || kind == GetKind(); }
    virtual int GetKind() const { return kAny; }

    GNodeData* next = nullptr;
};

// Kind 1: the renderer buffers of one mesh instance.
class GMeshRenderData : public GNodeData {
public:
    int GetKind() const override { return kMeshRender; }
    // Gives the colour buffer back to the renderer (a vertex array of its pool).
    void Release(GWorldContext* app) override;

    uint32_t flags = 6;
    int colourBuffer = -1;   // renderer vertex-array handle, -1 none
    int vertexCount = 0;
    int buffersFailed = 0;   // making the colour buffer failed; not tried again until released
    std::unique_ptr<float[]> generatedCoords;
    std::unique_ptr<uint8_t[]> colours;
};

// Kind 2: a node's entry in the shadow system. The entries chain the directions of the model's
// level, most recently chosen first, so that the search for the light's direction usually ends
// at the head.
class GShadowCaster : public GNodeData {
public:
    struct Entry {
        int32_t slot;       // direction index
        int32_t nextFree;   // next entry of the chain, -1 at the end
    };

    explicit GShadowCaster(GWorldContext* application);
    ~GShadowCaster() override;
    int GetKind() const override { return kShadowCaster; }
    GNodeData* Clone() const override;
    // key: the 48-byte shadow-model key, whose tenth 32-bit word (little-endian) is the
    // subdivision level n; the entry count is 10 (n + 1)^2 + 2. A level outside 0..9 is logged
    // and the record stays without a model. 1 when set up.
    int Setup(const uint8_t* key, const void* entries);

    int modelId = -1;
    std::vector<Entry> entries;
    int entryCount = 0;
    int freeHead = 0;   // head of the direction chain
    GNode* queuedNode = nullptr;
    // What the last projection was made from: the light direction in the node's frame and the
    // node's world position.
    float lastDirection[3] = {1e11f, 1e11f, 1e11f};
    float lastPosition[3] = {1e11f, 1e11f, 1e11f};
    int32_t lastFrame = -10;   // the shadow system's projection that last handled the caster
    // Where its batch entries and vertices lie in the shadow lists.
    int32_t firstBatch = 0;
    int32_t batchCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t reused = 0;
    float lastFade = -1.0f;
    GWorldContext* app;

private:
    void ResetProjection();
};

// Kind 3: a lamp's light colour; also found as kind 4.
class GLightColour : public GNodeData {
public:
    int GetKind() const override { return kLightColour; }
    int IsKind(int kind) const override { return kind == kAny || kind == kLightColour || kind == kColour; }

    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int lightIndex = -1;
};

// Kind 4: a colour of an animated object.
class GColourData : public GNodeData {
public:
    int GetKind() const override { return kColour; }

    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Kind 5: the link of a light to the static light calculation.
class GLightLink : public GNodeData {
public:
    int GetKind() const override { return kLightLink; }
    // Removes the calculator's entry.
    void Release(GWorldContext* app) override;

    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // values[0]: the light's level
    GNode* node = nullptr;
    int index = -1;   // the light calculator's entry, -1 when not registered
};

// Kind 6: baked vertex colours of the static lights.
class GBakedColours : public GNodeData {
public:
    explicit GBakedColours(GNode* owner) : node(owner) {}
    int GetKind() const override { return kBakedColours; }

    GNode* node;
    int lightCount = 0;
    int pairCount = 0;
    std::unique_ptr<uint8_t[]> pairs;
    GBakedColours* listLink = nullptr;
    std::unique_ptr<uint8_t[]> packed;
    int packedCount = 0;
};

// Kind 7: the part tree of a mesh instance (26-byte part nodes and a patch mask).
class GPartTree : public GNodeData {
public:
    static constexpr int kPartNodeSize = 26;

    int GetKind() const override { return kPartTree; }
    // The copy takes the nodes, without patch mask and with bit count 0.
    GNodeData* Clone() const override;

    int nodeCount = 0;
    std::unique_ptr<uint8_t[]> nodes;
    std::unique_ptr<uint32_t[]> patchMask;
    int bitCount = 0;
    // The node's world matrix the boxes were built from: a node that has moved since shows every
    // patch rather than culling by boxes that no longer lie where its patches are.
    Matrix34 builtWorld{};
};


// Kind 8: the body parameters of a library object.
class GBodyParams : public GNodeData {
public:
    int GetKind() const override { return kBodyParams; }
    GNodeData* Clone() const override;

    GRBodyState state;
};
