#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/mesh/GMaterialDesc.h"

// Payloads of mesh chunks (object type 4), from descriptions in code. A library writer wraps
// each into its chunk; this gives the bytes after the chunk header.
namespace kdata {

struct KMeshPrimitive {
    uint16_t type = 3;               // 0 points, 1 lines, 2 triangle list, 3 strip, 4 fan
    std::vector<uint16_t> indices;   // relative to the patch's first vertex
};

struct KMeshPatch {
    uint16_t firstVertex = 0;
    uint16_t vertexCount = 0;
    uint16_t material = 0;           // within a set
    std::vector<KMeshPrimitive> primitives;
};

// A box tree node given by hand, for trees whose boxes must be just so: a leaf names a
// triangle, an inner node has its box (centre, half size, mesh space) and two children.
struct KMeshTreeNode {
    int triangle = -1;                       // a leaf when 0 or more
    std::array<float, 3> centre{}, half{};
    std::vector<KMeshTreeNode> children;     // the first, then the second
};

// Collision triangles: vertex numbers and flag bytes (ground material in bits 0..5, 0x40 no
// shadow and no segment blocking, 0x80 no body collision). Normals and the box tree are made
// from the positions, unless a tree is given.
struct KMeshCollision {
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<uint8_t> flags;      // one per triangle; missing ones are 0
    std::vector<KMeshTreeNode> tree; // empty, or the root of the tree to write as it stands
};

struct KMeshDesc {
    std::vector<KMeshPatch> patches;
    std::vector<std::array<float, 3>> positions;
    // Optional arrays: present in the record when not empty (one entry per vertex).
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<uint8_t, 3>> colours;   // bytes as the record stores them
    std::vector<std::array<float, 2>> uv1;
    std::vector<std::array<float, 2>> uv2;
    int32_t materialsPerSet = 0;
    int32_t setCount = 1;
    std::vector<GMaterialDesc> materials;          // materialsPerSet x setCount, set by set
    uint16_t extraFlags = 0;                       // further mesh flag bits (0x40 part tree...)
    bool withCollision = false;
    KMeshCollision collision;
};

// The record's bytes. Header counts come from the description: index words from the patches'
// primitives, flags from the arrays present.
std::vector<uint8_t> MeshPayload(const KMeshDesc& desc);

// The collision block alone: its 2080-byte head (tree size, triangle count, zeros), flags,
// normals, vertex triples and a box tree with one triangle per leaf.
std::vector<uint8_t> MeshCollisionBlock(const std::vector<std::array<float, 3>>& positions,
                                        const KMeshCollision& collision);

// A textured material of the plain kind, or of another kind with a second texture.
GMaterialDesc MeshMaterial(const std::string& texture, int kind = 3, const std::string& second = "");

// A small scene for the demo level and for tests: a ground quad of `half` x `half` about the
// origin (up is +z) with a texture repeated every 8 units, and on it a box of `box` units a
// side, lit through its normals; both with collision triangles (ground material 1 for the
// quad, 2 for the box). Two materials: ground, then box.
KMeshDesc DemoGroundAndBox(float half = 64.0f, float box = 4.0f, const std::string& groundTexture = "ground",
                           const std::string& boxTexture = "crate");

// A height field of cells x cells squares of `cellSize` about the origin (up is +z, heights from
// `height`), split into square patches of patchCells x patchCells cells, each with its own
// vertices and one strip per row of cells, and flagged 0x40 so that the patches are culled
// through part trees. Every cell gives two collision triangles of ground material `material`.
// cells must be a multiple of patchCells; the index stream must stay below 65536 words.
KMeshDesc PatchedTerrain(int cells, float cellSize, int patchCells, const std::function<float(float, float)>& height,
                         uint8_t material = 1, const std::string& texture = "ground");

}  // namespace kdata
