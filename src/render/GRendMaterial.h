#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/GMath.h"

// Records of the renderer's per-frame queues. The world queues its visible geometry into them
// while it walks a view; the back ends' material passes draw them afterwards. Records refer to
// node transforms by matrix item and to materials by index, and live in blocks that are kept
// from frame to frame so that a steady frame allocates nothing.

// A growable array of fixed-size blocks: records never move once appended, so their addresses
// stay valid while the array grows. Reset only forgets the records; Free gives the blocks back.
template <typename T, int BlockSize>
class GRendBlockArray {
public:
    int Count() const { return count; }
    int Capacity() const { return capacity; }
    int BlockCount() const { return static_cast<int>(blocks.size()); }

    T& operator[](int index) { return blocks[index / BlockSize][index % BlockSize]; }
    const T& operator[](int index) const { return blocks[index / BlockSize][index % BlockSize]; }

    // Makes room for one more record and returns its index; its contents are the caller's to set.
    int Append()
    {
        if (count == capacity) {
            blocks.push_back(std::make_unique<T[]>(BlockSize));
            capacity += BlockSize;
        }
        return count++;
    }
    void Reset() { count = 0; }
    void Free()
    {
        blocks.clear();
        count = 0;
        capacity = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks;
    int count = 0;
    int capacity = 0;
};

constexpr int kRendQueueBlock = 512;
constexpr int kRendMaterialBlock = 8;
constexpr int kRendMatrixBlock = 16;
constexpr int kRendMaterialKinds = 33;
constexpr int kRendParticleKeys = 100;
// Depth-list codes at or above this value name vertex-buffer patches (code - base); below it
// immediate-mode patches; negative codes are the complement of a particle index.
constexpr int32_t kRendVBPatchCode = 0xFFFFF;

// The world's material description: 152 bytes copied whole. The renderer reads four 32-bit
// fields of it, at the places where the world's record keeps them.
constexpr int kRendMaterialDescSize = 152;
constexpr int kRendMaterialTextureOffset = 112;   // managed texture id (first texture)
constexpr int kRendMaterialSubKeyOffset = 116;    // second texture id
constexpr int kRendMaterialIdOffset = 140;        // material flags
constexpr int kRendMaterialKindOffset = 148;      // GRendMaterialKind

struct GRendMaterial {
    uint8_t description[kRendMaterialDescSize];
    int patchHead;     // newest queued GRendPatch, -1 for none
    int vbPatchHead;   // newest queued GRendVBPatch, -1 for none

    int Texture() const { return Field(kRendMaterialTextureOffset); }
    int SubKey() const { return Field(kRendMaterialSubKeyOffset); }
    int Id() const { return Field(kRendMaterialIdOffset); }
    int Kind() const { return Field(kRendMaterialKindOffset); }

    static int32_t FieldOf(const void* description, int offset)
    {
        int32_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(description) + offset, sizeof value);
        return value;
    }

private:
    int Field(int offset) const { return FieldOf(description, offset); }
};

// Kinds that are told apart (and sorted) by their second texture as well.
bool MaterialKindSortsBySubKey(int kind);
// The depth list a kind is drawn from in the blended pass, back to front: 0 or 1; -1 for kinds
// drawn in the main pass. Kinds outside 0..32 are plain main-pass kinds.
int MaterialKindDepthList(int kind);

// The mesh's 12-byte patch descriptor, read field by field.
struct GRendPatchDesc {
    static constexpr int kSize = 12;
    static int U16(const uint8_t* desc, int offset)
    {
        return desc[offset] | (desc[offset + 1] << 8);
    }
    static int FirstIndex(const uint8_t* desc) { return U16(desc, 0); }
    static int GroupCount(const uint8_t* desc) { return U16(desc, 2); }
    // The run of vertices the patch's indices reach: from FirstVertex, VertexCount of them.
    static int VertexCount(const uint8_t* desc) { return U16(desc, 4); }
    static int FirstVertex(const uint8_t* desc) { return U16(desc, 6); }
    static int FirstGroup(const uint8_t* desc) { return U16(desc, 8); }
    static int MaterialSlot(const uint8_t* desc) { return U16(desc, 10); }
};

// A mesh's 12-byte primitive record, read field by field: its type (0 points, 1 lines,
// 2 triangle list, 3 triangle strip, 4 triangle fan), index count, lowest vertex index and the
// number of vertices from there that its indices reach.
struct GRendPrimitiveGroup {
    static constexpr int kSize = 12;
    static const uint8_t* At(const void* groups, int index)
    {
        return static_cast<const uint8_t*>(groups) + kSize * static_cast<size_t>(index);
    }
    static int Type(const uint8_t* group) { return GRendPatchDesc::U16(group, 0); }
    static int IndexCount(const uint8_t* group) { return GRendPatchDesc::U16(group, 2); }
    static int MinIndex(const uint8_t* group) { return GRendPatchDesc::U16(group, 4); }
    static int VertexCount(const uint8_t* group) { return GRendPatchDesc::U16(group, 6); }
};

// What a node hands to the renderer when it queues geometry.
struct GRendNode {
    int matrixItem;      // the node's per-frame matrix item
    uint32_t flags;      // the node's flag word
    uint32_t value;      // the node's fade word
};

// The per-node render buffers of a mesh: its vertex-array handle and two per-vertex arrays
// (generated coordinates, and colours of 4 bytes each or 4 floats each; either may be null).
struct GRendNodeBuffers {
    int vertexArray;
    const void* generated;
    const void* colours;
    uint32_t flags = 0;   // bit 0: the node's materials need the extra (generated) coordinates
};

// A patch drawn through immediate mode.
struct GRendPatch {
    int matrixItem;
    const uint8_t* patch;        // the mesh's descriptor of this patch
    const void* groups;          // the mesh's primitive-group table
    const uint16_t* indices;
    const GVector* positions;
    const float* uv;
    const float* uv2;
    const void* nodeGenerated;   // per-node array, or null
    const void* nodeColours;     // per-vertex colours, or null (the patch colour is used)
    int next;                    // previously queued patch of the material, -1 at the end
    int material;
    uint8_t colour[4];           // blue, green, red, alpha
    uint32_t nodeFlags;
    uint32_t nodeValue;
};

// A patch whose geometry lives in device buffers.
struct GRendVBPatch {
    int matrixItem;
    const uint8_t* patch;
    const void* groups;
    int indexArray;              // the mesh's
    int vertexArray;             // the node's
    int next;
    int material;
    uint8_t colour[4];
    uint32_t nodeFlags;
    uint32_t nodeValue;
};

// Particle styles: 0 square additive, 1 streak alpha blended, 2 lit square alpha blended,
// 4 normalised streak additive (drawn by GRend::DrawParticles); 3, 5 and 6 are drawn depth
// sorted by the back end's blended pass.
constexpr int kRendParticleStyles = 7;

struct GRendParticle {
    int key;
    float colour[4];   // red, green, blue, alpha
    GVector position;
    GVector end;
    float size;
    float phase;       // texture animation, handed to the texture manager
    float rate;
    int next;          // previously queued particle of the same key, -1 at the end
};

struct GRendParticleKey {
    int material;
    int style;
    int head;
};

// A tyre-track strip; its arrays stay the caller's and must live until the strips are drawn.
struct GRendStrip {
    int pass;                    // 0 or 1
    int count;
    const GVector* positions;
    const float* uv;
    const uint8_t* colours;      // 4 bytes per vertex
    int value;
};

struct GRendDepthEntry {
    int32_t code;
    float depth;
};
