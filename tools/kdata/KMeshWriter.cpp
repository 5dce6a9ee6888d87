/*
 * Builds mesh payloads with their collision blocks, and makes two ready descriptions: a ground
 * with a box, and a patched terrain. MeshPayload flattens the patches' primitives into one stream
 * of 16-bit words, then writes header, patch records, stream, vertex arrays, materials and, if
 * asked for, the result of MeshCollisionBlock. That block ends in a binary box tree, either the
 * caller's or one from WriteTree. In the two ready meshes primitive indices count from their
 * patch's first vertex, while collision triangles index the whole position list.
 */
#include "KMeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "KSetArchiveWriter.h"

namespace kdata {
namespace {

using Vec = std::array<float, 3>;

// Appends the subtree over tris[first, last) and answers nothing; leaves hold one triangle each,
// inner nodes split at the median along the longest axis of the triangle centres.
void WriteTree(std::vector<uint8_t>& out, const std::vector<Vec>& positions,
               const std::vector<std::array<uint16_t, 3>>& triangles, std::vector<int>& tris, size_t first,
               size_t last)
{
    // The top bit marks a leaf and the rest is the triangle's index: triangle 5 becomes
    // 0x80000005. The range must not be empty, or the recursion would not end; MeshCollisionBlock
    // checks n > 0, and two or more triangles split into two filled halves.
    if (last - first == 1) {
        PutU32(out, 0x80000000u | static_cast<uint32_t>(tris[first]));
        return;
    }
    Vec lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    Vec clo = lo, chi = hi;
    auto centre = [&](int t) {
        Vec c{0, 0, 0};
        for (uint16_t v : triangles[t])
            for (int a = 0; a < 3; ++a) c[a] += positions[v][a] / 3.0f;
        return c;
    };
    // Two boxes grow here: lo and hi over the vertices, stored in the node so that it encloses
    // whole triangles, and clo and chi over the centres, used to pick the split axis.
    for (size_t i = first; i < last; ++i) {
        for (uint16_t v : triangles[tris[i]])
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], positions[v][a]);
                hi[a] = std::max(hi[a], positions[v][a]);
            }
        const Vec c = centre(tris[i]);
        for (int a = 0; a < 3; ++a) {
            clo[a] = std::min(clo[a], c[a]);
            chi[a] = std::max(chi[a], c[a]);
        }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (chi[a] - clo[a] > chi[axis] - clo[axis]) axis = a;
    const size_t mid = first + (last - first) / 2;
    // A partial order is enough, as just the two halves matter. The split is by count, so
    // triangles sharing one centre still part: three give one and two.
    std::nth_element(tris.begin() + static_cast<std::ptrdiff_t>(first), tris.begin() + static_cast<std::ptrdiff_t>(mid),
                     tris.begin() + static_cast<std::ptrdiff_t>(last),
                     [&](int a, int b) { return centre(a)[axis] < centre(b)[axis]; });

    const size_t word = out.size();
    PutU32(out, 0);
    for (int a = 0; a < 3; ++a) PutF32(out, (lo[a] + hi[a]) * 0.5f);
    for (int a = 0; a < 3; ++a) PutF32(out, (hi[a] - lo[a]) * 0.5f);
    const size_t firstChild = out.size();
    WriteTree(out, positions, triangles, tris, first, mid);
    // The second child starts this many bytes after the end of the box.
    const auto skip = static_cast<uint32_t>(out.size() - firstChild);
    // Fills in the word reserved above, now that the first child's size is known. With two
    // triangles that child is a 4-byte leaf, so skip is 4 and the whole node takes 28 + 4 + 4 = 36
    // bytes.
    for (int i = 0; i < 4; ++i) out[word + i] = static_cast<uint8_t>(skip >> (8 * i));
    WriteTree(out, positions, triangles, tris, mid, last);
}

// Uses WriteTree's node format but takes boxes, order and triangle numbers as given, without
// checking them against the mesh. A negative triangle marks an inner node. Children past the
// second are not written, and a node with none gets a skip of 0.
void WriteGivenTree(std::vector<uint8_t>& out, const KMeshTreeNode& node)
{
    if (node.triangle >= 0) {
        PutU32(out, 0x80000000u | static_cast<uint32_t>(node.triangle));
        return;
    }
    const size_t word = out.size();
    PutU32(out, 0);
    for (float f : node.centre) PutF32(out, f);
    for (float f : node.half) PutF32(out, f);
    const size_t firstChild = out.size();
    if (!node.children.empty()) WriteGivenTree(out, node.children[0]);
    const auto skip = static_cast<uint32_t>(out.size() - firstChild);
    for (int i = 0; i < 4; ++i) out[word + i] = static_cast<uint8_t>(skip >> (8 * i));
    if (node.children.size() > 1) WriteGivenTree(out, node.children[1]);
}

}  // namespace

// Layout: tree size, triangle count, zeros up to byte 2080, then flags (1 byte a triangle),
// normals (12), indices (6) and the tree. Two triangles with a built tree make 2080 + 38 + 36 =
// 2154 bytes. Triangle indices must lie inside positions.
std::vector<uint8_t> MeshCollisionBlock(const std::vector<Vec>& positions, const KMeshCollision& collision)
{
    const auto n = static_cast<uint32_t>(collision.triangles.size());
    std::vector<uint8_t> tree;
    if (!collision.tree.empty()) {
        WriteGivenTree(tree, collision.tree.front());
    } else if (n > 0) {
        std::vector<int> tris(n);
        std::iota(tris.begin(), tris.end(), 0);
        WriteTree(tree, positions, collision.triangles, tris, 0, n);
    }
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(tree.size()));
    PutU32(out, n);
    out.resize(2080, 0);
    // Missing flags become 0 and surplus ones are dropped, so the normals start at 2080 + n
    // whatever the caller gave.
    for (uint32_t t = 0; t < n; ++t) out.push_back(t < collision.flags.size() ? collision.flags[t] : 0);
    for (const auto& tri : collision.triangles) {
        const Vec& a = positions[tri[0]];
        const Vec& b = positions[tri[1]];
        const Vec& c = positions[tri[2]];
        const Vec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Vec e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Vec nrm{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        // The normal follows the winding: (0,0,0), (1,0,0), (0,1,0) gives +z. A triangle without
        // area gets a zero normal instead of a division by zero.
        for (float f : nrm) PutF32(out, len > 0.0f ? f / len : 0.0f);
    }
    for (const auto& tri : collision.triangles)
        for (uint16_t v : tri) PutU16(out, v);
    out.insert(out.end(), tree.begin(), tree.end());
    return out;
}

std::vector<uint8_t> MeshPayload(const KMeshDesc& d)
{
    // The index stream first: each patch's primitives at its word offset.
    std::vector<uint16_t> words;
    std::vector<uint16_t> offsets;
    for (const KMeshPatch& p : d.patches) {
        // Counted in 16-bit words and stored in 16 bits, so a patch has to start at or below word
        // 65535. A first patch of one four-index strip takes 6 words with type and count, so the
        // second starts at 6.
        offsets.push_back(static_cast<uint16_t>(words.size()));
        for (const KMeshPrimitive& prim : p.primitives) {
            words.push_back(prim.type);
            words.push_back(static_cast<uint16_t>(prim.indices.size()));
            words.insert(words.end(), prim.indices.begin(), prim.indices.end());
        }
    }
    uint16_t flags = d.extraFlags;
    // The optional arrays are written without counts of their own; these bits say which are
    // present, and a filled one needs an entry for each position.
    if (!d.normals.empty()) flags |= 0x1;
    if (!d.colours.empty()) flags |= 0x4;
    if (!d.uv1.empty()) flags |= 0x8;
    if (!d.uv2.empty()) flags |= 0x20;
    if (d.withCollision) flags |= 0x100;

    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(d.patches.size()));
    PutU32(out, static_cast<uint32_t>(words.size()));
    PutU32(out, static_cast<uint32_t>(d.positions.size()));
    PutU32(out, static_cast<uint32_t>(d.materialsPerSet));
    PutU16(out, flags);
    PutU32(out, static_cast<uint32_t>(d.setCount));
    for (size_t i = 0; i < d.patches.size(); ++i) {
        const KMeshPatch& p = d.patches[i];
        PutU16(out, offsets[i]);
        PutU16(out, static_cast<uint16_t>(p.primitives.size()));
        PutU16(out, p.vertexCount);
        PutU16(out, p.firstVertex);
        PutU16(out, 0);
        PutU16(out, p.material);
    }
    for (uint16_t w : words) PutU16(out, w);
    Vec lo{0, 0, 0}, hi{0, 0, 0};
    for (const Vec& p : d.positions)
        for (float f : p) PutF32(out, f);
    if (!d.positions.empty()) {
        // Starting from a vertex keeps the origin out of the box when the mesh lies elsewhere;
        // without positions the box stays zero.
        lo = hi = d.positions[0];
        for (const Vec& p : d.positions)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
    }
    for (float f : lo) PutF32(out, f);
    for (float f : hi) PutF32(out, f);
    for (const Vec& n : d.normals)
        for (float f : n) PutF32(out, f);
    for (const auto& c : d.colours) out.insert(out.end(), c.begin(), c.end());
    for (const auto& uv : d.uv1)
        for (float f : uv) PutF32(out, f);
    for (const auto& uv : d.uv2)
        for (float f : uv) PutF32(out, f);
    if (d.materialsPerSet != 0)
        for (const GMaterialDesc& m : d.materials) {
            uint8_t record[GMaterialDesc::kSize];
            m.Write(record);
            out.insert(out.end(), record, record + sizeof record);
        }
    // 0x80 can come only from extraFlags; it leaves out the block while 0x100 stays set in the
    // header.
    if (d.withCollision && !(flags & 0x80)) {
        const std::vector<uint8_t> block = MeshCollisionBlock(d.positions, d.collision);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

GMaterialDesc MeshMaterial(const std::string& texture, int kind, const std::string& second)
{
    GMaterialDesc m;
    GMaterialDesc::SetName(m.texture1, texture);
    GMaterialDesc::SetName(m.texture2, second);
    m.kind = kind;
    return m;
}

KMeshDesc DemoGroundAndBox(float half, float box, const std::string& groundTexture, const std::string& boxTexture)
{
    KMeshDesc d;
    d.materialsPerSet = 2;
    d.materials = {MeshMaterial(groundTexture), MeshMaterial(boxTexture)};

    // The ground: four corners, one strip.
    const float tile = half / 8.0f;
    for (int c = 0; c < 4; ++c) {
        const float x = (c & 1) ? half : -half;
        const float y = (c & 2) ? half : -half;
        d.positions.push_back({x, y, 0.0f});
        d.normals.push_back({0.0f, 0.0f, 1.0f});
        // Works out as x / 8: with half 40, tile is 5 and the coordinates run from -5 to 5.
        d.uv1.push_back({x / half * tile, y / half * tile});
    }
    d.patches.push_back({0, 4, 0, {{3, {0, 1, 2, 3}}}});
    d.collision.triangles = {{0, 1, 2}, {2, 1, 3}};
    d.collision.flags = {1, 1};

    // The box: four vertices a face so each face has its own normal; standing on the ground.
    const float s = box * 0.5f;
    const Vec faceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    KMeshPatch boxPatch{4, 24, 1, {}};
    KMeshPrimitive list{2, {}};
    for (int f = 0; f < 6; ++f) {
        const Vec& n = faceNormals[f];
        // Two axes across the face, chosen so (u x v) points along the normal.
        const int a = n[0] != 0 ? 0 : (n[1] != 0 ? 1 : 2);
        const int ua = (a + 1) % 3, va = (a + 2) % 3;
        const float sign = n[a];
        const uint16_t base = static_cast<uint16_t>(d.positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            Vec p{0, 0, 0};
            p[a] = sign * s;
            p[ua] = c[0] * s;
            // The cyclic axes give u x v along the positive axis; on a negative face, flipping v
            // reverses the winding so that the triangles still face outward.
            p[va] = c[1] * s * sign;
            p[2] += s;   // on the ground
            d.positions.push_back(p);
            d.normals.push_back(n);
            d.uv1.push_back({(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
        }
        // The ground's four vertices come first, so the faces have bases 4, 8 and on to 24. The
        // patch's indices subtract that 4, while the collision triangles keep base itself.
        const uint16_t r = static_cast<uint16_t>(base - 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) list.indices.push_back(static_cast<uint16_t>(r + i));
        d.collision.triangles.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
        d.collision.triangles.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
        d.collision.flags.push_back(2);
        d.collision.flags.push_back(2);
    }
    boxPatch.primitives.push_back(list);
    d.patches.push_back(boxPatch);
    d.withCollision = true;
    return d;
}

// Lays out a square grid around the origin in patches that own their vertices, border ones
// included. cells should be a multiple of patchCells, as the division drops the rest: 10 cells in
// patches of 4 cover 8. material goes to the collision flags; the drawn patches use material 0.
// The 16-bit word offsets limit the size: at patchCells 8 a patch takes 160 words, so with 20 a
// side the last starts at 63840, and 21 would need 70400.
KMeshDesc PatchedTerrain(int cells, float cellSize, int patchCells, const std::function<float(float, float)>& height,
                         uint8_t material, const std::string& texture)
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial(texture)};
    d.extraFlags = 0x40;
    d.withCollision = true;
    const int patchesPerSide = cells / patchCells;
    const float origin = -0.5f * static_cast<float>(cells) * cellSize;
    const float step = 0.5f * cellSize;
    const int side = patchCells + 1;
    for (int py = 0; py < patchesPerSide; ++py)
        for (int px = 0; px < patchesPerSide; ++px) {
            const auto first = static_cast<uint16_t>(d.positions.size());
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i) {
                    const float x = origin + static_cast<float>(px * patchCells + i) * cellSize;
                    const float y = origin + static_cast<float>(py * patchCells + j) * cellSize;
                    // height is also sampled half a cell to either side, so at the rim it must
                    // accept points beyond the grid. The samples lie one cellSize apart, hence the
                    // divisor: a slope of 0.5 along x gives (-0.5, 0, 1) before scaling.
                    d.positions.push_back({x, y, height(x, y)});
                    // Slopes from the height function itself, so neighbouring patches agree.
                    Vec n{(height(x - step, y) - height(x + step, y)) / cellSize,
                          (height(x, y - step) - height(x, y + step)) / cellSize, 1.0f};
                    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    d.normals.push_back({n[0] / len, n[1] / len, n[2] / len});
                    d.uv1.push_back({x / 8.0f, y / 8.0f});
                }
            KMeshPatch patch{first, static_cast<uint16_t>(side * side), 0, {}};
            for (int j = 0; j < patchCells; ++j) {
                KMeshPrimitive strip{3, {}};
                for (int i = 0; i < side; ++i) {
                    // Taking the row at j + 1 first makes the strip's first triangle
                    // counter-clockwise seen from above, in line with the upward normals.
                    strip.indices.push_back(static_cast<uint16_t>((j + 1) * side + i));
                    strip.indices.push_back(static_cast<uint16_t>(j * side + i));
                }
                patch.primitives.push_back(strip);
                for (int i = 0; i < patchCells; ++i) {
                    const auto a = static_cast<uint16_t>(first + j * side + i);
                    const auto b = static_cast<uint16_t>(a + 1);
                    const auto c = static_cast<uint16_t>(a + side);
                    const auto e = static_cast<uint16_t>(c + 1);
                    d.collision.triangles.push_back({a, b, c});
                    d.collision.triangles.push_back({c, b, e});
                }
            }
            d.patches.push_back(patch);
        }
    // Has to run once the triangle list is complete, since its size sets the number of flags.
    d.collision.flags.assign(d.collision.triangles.size(), material);
    return d;
}

}  // namespace kdata
