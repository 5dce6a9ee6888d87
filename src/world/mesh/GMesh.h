#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/GMath.h"
#include "world/GObject.h"
#include "world/mesh/GMaterialDesc.h"
#include "world/mesh/GMeshScratch.h"

class GMeshRenderData;
class GPartTree;
struct GMeshTarget;
struct GShadowLists;

// Bits of GMesh::meshFlags.
enum GMeshFlag : uint16_t {
    kMeshNormals = 0x1,
    kMeshColours = 0x4,
    kMeshUV1 = 0x8,
    kMeshGeneratedUV2 = 0x10,   // the loader made the second coordinate set
    kMeshUV2 = 0x20,            // the record holds the second coordinate set
    kMeshPartTree = 0x40,       // patches may be culled through a part tree
    kMeshObsoleteTree = 0x80,   // an old format the game no longer reads
    kMeshCollision = 0x100,
};

// The textured, lit triangle geometry of terrain, buildings and trucks (object type 4). One mesh
// is shared by every node that shows it; what differs per node (material set, vertex colours,
// generated coordinates, the render buffers) lives in the node's kind-1 data record. Patches
// are runs of primitives under one material; materials come in sets so that nodes can show
// variants (truck paint), and an optional collision block carries the triangle soup and box
// tree of the collision queries.
class GMesh : public GObject {
public:
    static constexpr int kHeaderSize = 22;
    static constexpr int kCollisionHeadSize = 2080;
    static constexpr int kMaxVertices = 65536;   // indices are 16-bit
    static constexpr int kMaxSets = 100;
    static constexpr int kMaxTreeDepth = 64;

    explicit GMesh(GWorldContext* application);
    ~GMesh() override;

    int GetType() const override { return kObjMesh; }
    int IsKindOf(int type) const override { return type == kObjMesh || GObject::IsKindOf(type); }
    // A new, empty mesh of the same application: nothing of the source is copied.
    GObject* Clone() const override { return new GMesh(app); }
    // Reads the mesh record from a library chunk stream; 1 on success. Counts, offsets and
    // indices are checked before they are used: a record that does not hold together is refused
    // with a warning, a collision block that does not is dropped with one.
    int Load(GStream& stream) override;
    int Draw(GView* view, GNode* node) override;
    void DrawHelper(GView* view, GNode* node) override;
    void CalcLights(GView* view, GNode* node) override;
    void ApplyAmbient(GNode* node) override;
    int BindResources(GNode* node) override;
    void RefreshRenderSettings(GNode* node) override;
    // Gives back the mesh's geometry buffer and, with a node, that node's colour buffer; the next
    // lighting pass makes them again.
    void ReleaseDeviceResources(GNode* node) override;
    // 1 when the world-space segment passes the node's mesh, 0 when a collision triangle that
    // blocks segments faces it and is crossed by it. Meshes without normals or collision data
    // block nothing.
    int TestSegment(GNode* node, const GSegment& segment) override;
    // The nearest front-facing collision triangle a segment query crosses, or the deepest
    // penetration of a wheel query; the query keeps its answer unless this mesh has a better one.
    void Collide(GNode* node, GCollisionQuery& query) override;
    // Clips the collision triangles inside the shadow volume into the shadow lists; 0 once the
    // lists are full (the caller stops offering the volume), else 1.
    int ReceiveShadow(const GShadowVolume& volume, const GVector* corners, GNode* node) override;
    // Marks in the node's part tree the patches the view and its occluders leave visible (the
    // tree is built on the first call). 0 after marking or with HI off; HI's value when the mesh
    // has no part tree flag.
    int CullParts(GView* view, uint32_t planeMask, GNode* node) override;

    // ---- collision queries in mesh space ----
    // The triangles whose leaves a box (centre, half size) reaches, in the scratch's triangle list;
    // with includeAll 0 those with flag 0x40 are left out. Answers how many.
    int CollectTriangles(const GVector& centre, const GVector& half, int includeAll);
    const std::vector<uint32_t>& CollectedTriangles() { return Scratch().triangles; }
    // 1 when the segment passes unblocked, 0 when a triangle blocks it.
    int SegmentBlocked(const GSegment& segment);
    // 1 when the segment touches the box given by its minimum and maximum.
    static int SegmentOverlapsBox(const GVector& minimum, const GVector& maximum, const GSegment& segment);
    // Whether the mesh-space segment from a to b surely misses every collision triangle: its x-y
    // bounds lie on the height grid and every cell they cover stays below both ends. False means
    // "walk the tree" (no grid, outside it, or low enough to reach the ground).
    bool SegmentClearsGround(const GVector& a, const GVector& b) const;
    // (Re)builds the height grid from the collision triangles; none below kMinGridTriangles.
    void BuildHeightGrid();
    static constexpr int kMinGridTriangles = 256;
    static constexpr int kMaxGridCells = 128;   // per axis
    // Vertex v of collision triangle t.
    const GVector& TriangleVertex(uint32_t t, int v) const { return positions[triangleVertices[3 * t + v]]; }

    // ---- part trees ----
    // Patches above this count would need part links of more than 15 bits: such meshes get no
    // part tree and show every patch.
    static constexpr int kMaxPartPatches = 16384;
    // Builds the node's part tree from its current world matrix and appends it to the node's data;
    // null for a mesh without patches or with more than kMaxPartPatches.
    GPartTree* BuildPartTree(GNode* node);

    // The node's kind-1 record, made when missing.
    GMeshRenderData* GetRenderData(GNode* node);
    // 1 when the record's colour buffer is valid afterwards (made with the geometry when needed).
    int EnsureVertexBuffers(GMeshRenderData* data);
    // The node's set number taken into 0..setCount - 1 (negative numbers count from the top).
    int ChooseSet(const GNode* node) const;
    const GMaterialDesc* SetMaterials(int set) const { return materials.data() + set * materialsPerSet; }
    const int32_t* SetMaterialIds(int set) const { return materialIds.data() + set * materialsPerSet; }
    // The patch's material in the set, or the shared default one when its number lies outside.
    const GMaterialDesc& PatchMaterial(int set, int patch) const;

    // Patch words: first index, primitive count, vertex count, first vertex, first primitive,
    // material number.
    const uint16_t* Patch(int p) const { return patches.data() + 6 * p; }
    const uint8_t* PatchBytes() const { return reinterpret_cast<const uint8_t*>(patches.data()); }
    bool HasCollision() const { return (meshFlags & kMeshCollision) != 0; }

    // Load time: demotes two-texture materials that lack a texture, generates the second
    // coordinate set where asked and turns colours for a byte-colour renderer.
    void PrepareMaterials();

    // ---- the record ----
    std::vector<uint16_t> patches;          // 6 words per patch
    std::vector<GStripRecord> primitives;
    std::vector<uint16_t> indices;
    std::vector<GVector> positions;
    std::vector<uint8_t> colourBytes;       // 3 per vertex (blue, green, red), or empty
    std::vector<float> colourFloats;        // red, green, blue 0..1 per vertex, or empty
    std::vector<float> uv1;                 // 2 per vertex, or empty
    std::vector<float> uv2;
    std::vector<GVector> normals;           // empty: the mesh is never lit
    std::vector<GMaterialDesc> materials;   // set s, material m at s x materialsPerSet + m
    std::vector<int32_t> materialIds;       // renderer material of each, -1 when refused

    int32_t patchCount = 0;
    int32_t indexCount = 0;
    int32_t vertexCount = 0;
    int32_t materialsPerSet = 0;
    uint16_t meshFlags = 0;
    int32_t setCount = 0;
    int32_t needsGeneratedUV = 0;
    int32_t geometryBuffer = -1;   // the renderer's handle of the shared geometry

    // ---- the collision block ----
    std::array<uint8_t, kCollisionHeadSize> collisionHead{};   // tree size, triangle count, rest kept
    int32_t treeSize = 0;
    int32_t triangleCount = 0;
    std::vector<uint8_t> triangleFlags;
    std::vector<GVector> triangleNormals;
    std::vector<uint16_t> triangleVertices;   // 3 per triangle
    std::vector<uint8_t> tree;

    // Over the collision triangles' x-y extent: per cell, a bound above the height of every
    // triangle reaching into it, so that segments flying over the ground skip the tree walk.
    struct HeightGrid {
        std::vector<float> top;   // gx * gy cells, row by row along y; empty: no grid
        int gx = 0, gy = 0;
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        float cellsPerX = 0, cellsPerY = 0;   // cells per unit
    };
    HeightGrid heightGrid;

private:
    GMeshScratch& Scratch();
    template <bool SecondFirst = false, typename Enter, typename Leaf>
    void WalkTree(Enter enter, Leaf leaf);
    // One collision triangle's shadow, appended to the lists; 0 when they are full afterwards.
    int ClipShadowTriangle(GShadowLists& lists, uint32_t triangle, GMeshScratch& scratch, const GNode& node,
                           const GVector& awayFromLight);
    int ReadCollision(GStream& stream);
    bool TreeIsSound() const;
    void DrawPartBoxes(const GPartTree& parts, int index, int depth);
    // The record's own colour (and, when its materials need them, coordinate) arrays.
    void AllocateArrays(GMeshRenderData& data) const;
    // Where the lighting and ambient passes write: the node's colour buffer on the vertex-buffer
    // path (locked), else the record's own arrays.
    bool OpenTarget(GMeshRenderData* data, bool coords, GMeshTarget& target);
    void CloseTarget(GMeshRenderData* data, GMeshTarget& target);

    std::vector<uint32_t> drawMask;   // Draw's patch mask when some patches must stay out
};

// The default material of patches whose material number lies outside their set.
const GMaterialDesc& DefaultMeshMaterial();
