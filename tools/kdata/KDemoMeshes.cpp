#include "KDemoMeshes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/GPortableMath.h"

namespace kdata {
namespace {

using Vec = std::array<float, 3>;

Vec Normalised(Vec v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f)
        for (float& f : v) f /= len;
    return v;
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Adds a flat polygon (its corners counter-clockwise seen from outside) as a fan of triangles to
// the list, with the face normal on each of its own vertices.
void AddFace(KMeshDesc& mesh, KMeshPrimitive& list, const std::vector<Vec>& corners,
             const std::vector<std::array<float, 2>>& uv, uint16_t patchFirst, bool collide)
{
    const Vec n = Normalised(Cross(Sub(corners[1], corners[0]), Sub(corners[2], corners[0])));
    const auto base = static_cast<uint16_t>(mesh.positions.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        mesh.positions.push_back(corners[i]);
        mesh.normals.push_back(n);
        mesh.uv1.push_back(uv[i]);
    }
    for (size_t i = 1; i + 1 < corners.size(); ++i) {
        const uint16_t a = base, b = static_cast<uint16_t>(base + i), c = static_cast<uint16_t>(base + i + 1);
        for (uint16_t v : {a, b, c}) list.indices.push_back(static_cast<uint16_t>(v - patchFirst));
        if (collide) mesh.collision.triangles.push_back({a, b, c});
    }
}

}  // namespace

float DemoValleyHeight(float x, float y)
{
    // The hills rise with the distance from the centre up to the square's half width and no
    // further, so its corners are no higher than the middles of its edges.
    const float r = std::min(std::sqrt(x * x + y * y), kDemoTerrainHalf);
    const float rise = std::max(0.0f, r - 150.0f);
    // A gentle swell on the slopes so the hills are not a plain bowl.
    const float swell = 1.0f + 0.3f * PortableSin(x * 0.03f) * PortableCos(y * 0.025f);
    // The valley's rim: the outermost cells of the square climb into a bank far steeper than a
    // truck can drive. A plain ramp, so the mesh, which joins its heights at the cells' corners,
    // is the same surface there.
    const float edge = std::max(std::fabs(x), std::fabs(y));
    const float bank = std::max(0.0f, edge - kDemoRimStart) / (kDemoTerrainHalf - kDemoRimStart);
    return rise * rise * kDemoHillRise * swell + kDemoRimHeight * bank;
}

// 40 x 40 cells of 15 units in 25 patches, so the part tree culls what lies outside the view.
KMeshDesc DemoTerrainMesh() { return PatchedTerrain(40, 15.0f, 8, DemoValleyHeight, 1, "grass"); }

void AddFrustum(KMeshDesc& mesh, int sides, float r0, float r1, float h, float base, uint16_t material,
                bool collide)
{
    KMeshPatch patch;
    patch.firstVertex = static_cast<uint16_t>(mesh.positions.size());
    patch.material = material;
    KMeshPrimitive list{2, {}};
    auto ring = [&](float r, float z, int k) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(sides);
        return Vec{r * PortableCos(a), r * PortableSin(a), z};
    };
    for (int k = 0; k < sides; ++k) {
        const Vec b0 = ring(r0, base, k), b1 = ring(r0, base, k + 1);
        const float u0 = static_cast<float>(k) / sides, u1 = static_cast<float>(k + 1) / sides;
        if (r1 > 0.0f) {
            const Vec t0 = ring(r1, base + h, k), t1 = ring(r1, base + h, k + 1);
            AddFace(mesh, list, {b0, b1, t1, t0}, {{u0, 0.0f}, {u1, 0.0f}, {u1, 1.0f}, {u0, 1.0f}}, patch.firstVertex,
                    collide);
        } else {
            const Vec apex{0.0f, 0.0f, base + h};
            AddFace(mesh, list, {b0, b1, apex}, {{u0, 0.0f}, {u1, 0.0f}, {(u0 + u1) * 0.5f, 1.0f}}, patch.firstVertex,
                    collide);
        }
    }
    // The cap on top (the bottom rests on the ground and is never seen).
    if (r1 > 0.0f) {
        std::vector<Vec> top;
        std::vector<std::array<float, 2>> uv;
        for (int k = 0; k < sides; ++k) {
            top.push_back(ring(r1, base + h, k));
            uv.push_back({0.5f + 0.5f * top.back()[0] / r1, 0.5f + 0.5f * top.back()[1] / r1});
        }
        AddFace(mesh, list, top, uv, patch.firstVertex, collide);
    }
    patch.vertexCount = static_cast<uint16_t>(mesh.positions.size() - patch.firstVertex);
    patch.primitives.push_back(list);
    mesh.patches.push_back(patch);
}

namespace {

void FinishCollision(KMeshDesc& mesh, uint8_t groundMaterial)
{
    mesh.collision.flags.assign(mesh.collision.triangles.size(), groundMaterial);
    mesh.withCollision = !mesh.collision.triangles.empty();
}

}  // namespace

KMeshDesc DemoRockMesh()
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial("gravel", 3)};
    AddFrustum(d, 6, 2.5f, 1.3f, 2.2f, 0.0f, 0, true);
    FinishCollision(d, 3);
    return d;
}

KMeshDesc DemoTreeFineMesh()
{
    KMeshDesc d;
    d.materialsPerSet = 2;
    d.materials = {MeshMaterial("wood", 3), MeshMaterial("grass", 3)};
    AddFrustum(d, 6, 0.45f, 0.3f, 3.0f, 0.0f, 0, true);
    AddFrustum(d, 8, 3.0f, 0.0f, 7.0f, 2.5f, 1, false);
    FinishCollision(d, 4);
    return d;
}

KMeshDesc DemoTreeCoarseMesh()
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial("grass", 3)};
    AddFrustum(d, 4, 3.0f, 0.0f, 9.5f, 0.0f, 0, false);
    return d;
}

void AddBlock(KMeshDesc& mesh, const std::array<float, 3>& lo, const std::array<float, 3>& hi, uint16_t material,
              bool collide)
{
    KMeshPatch patch;
    patch.firstVertex = static_cast<uint16_t>(mesh.positions.size());
    patch.material = material;
    KMeshPrimitive list{2, {}};
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    // The texture is laid at one repeat per 4 units along each face.
    auto face = [&](const std::vector<Vec>& c, float w, float h) {
        AddFace(mesh, list, c, {{0.0f, 0.0f}, {w / 4.0f, 0.0f}, {w / 4.0f, h / 4.0f}, {0.0f, h / 4.0f}},
                patch.firstVertex, collide);
    };
    face({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, x1 - x0, z1 - z0);   // -y
    face({{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}, x1 - x0, z1 - z0);   // +y
    face({{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}, y1 - y0, z1 - z0);   // -x
    face({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, y1 - y0, z1 - z0);   // +x
    face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, x1 - x0, y1 - y0);   // top
    patch.vertexCount = static_cast<uint16_t>(mesh.positions.size() - patch.firstVertex);
    patch.primitives.push_back(list);
    mesh.patches.push_back(patch);
}

KMeshDesc DemoTowerMesh(float side, float height, const std::string& texture)
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial(texture, 3)};
    // Four sides turned by an eighth so that the faces stand square to the axes.
    const float r = side * std::numbers::sqrt2_v<float> * 0.5f;
    AddFrustum(d, 4, r, r, height, 0.0f, 0, true);
    const float c = PortableCos(std::numbers::pi_v<float> / 4.0f), s = PortableSin(std::numbers::pi_v<float> / 4.0f);
    for (auto& p : d.positions) p = {p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2]};
    for (auto& n : d.normals) n = {n[0] * c - n[1] * s, n[0] * s + n[1] * c, n[2]};
    FinishCollision(d, 2);
    return d;
}

KMeshDesc DemoCrateMesh(const std::array<float, 3>& lo, const std::array<float, 3>& hi, const std::string& texture)
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial(texture, 3)};
    AddBlock(d, lo, hi, 0, true);
    // A body rests on its base, so the base has collision triangles too (facing down).
    KMeshPatch& patch = d.patches.back();
    KMeshPrimitive& list = patch.primitives.back();
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1];
    AddFace(d, list, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
            {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}}, patch.firstVertex, true);
    patch.vertexCount = static_cast<uint16_t>(d.positions.size() - patch.firstVertex);
    FinishCollision(d, 3);
    return d;
}

KMeshDesc DemoBlocksMesh(const std::vector<std::array<std::array<float, 3>, 2>>& blocks, const std::string& texture,
                         bool collide)
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial(texture, 3)};
    for (const auto& b : blocks) AddBlock(d, b[0], b[1], 0, collide);
    FinishCollision(d, 2);
    return d;
}

std::vector<KDemoRimWallSection> DemoRimWallSections()
{
    // Each side in blocks of one terrain cell, each sunk a metre below the lowest ground under it
    // and standing kDemoRimWallHeight over the highest, so the wall's face is never lower than
    // that anywhere along it; kDemoRimWallSectionCells blocks make a section. The sides overlap
    // at the corners. A section's corners lie on the half-unit grid, as its middle does, so its
    // blocks stand in the world exactly where the numbers below put them.
    constexpr float kCell = 15.0f;
    constexpr const char* kSides[4] = {"east", "west", "north", "south"};
    const float inner = kDemoRimWallAt, outer = kDemoRimWallAt + kDemoRimWallThickness;
    std::vector<KDemoRimWallSection> sections;
    for (int side = 0; side < 4; ++side) {
        const float sign = side % 2 == 0 ? 1.0f : -1.0f;
        const bool alongY = side < 2;   // the sides at x = +-inner run along y
        const float a0 = std::min(sign * inner, sign * outer), a1 = std::max(sign * inner, sign * outer);
        const float across = 0.5f * (a0 + a1);
        char letter = 'a';
        for (float from = -outer; from < outer; from += kCell * kDemoRimWallSectionCells) {
            const float to = std::min(from + kCell * kDemoRimWallSectionCells, outer);
            const float along = 0.5f * (from + to);
            KDemoRimWallSection section;
            section.name = std::string("rim wall ") + kSides[side] + " " + letter++;
            section.at = alongY ? std::array<float, 3>{across, along, 0.0f} : std::array<float, 3>{along, across, 0.0f};
            std::vector<std::array<std::array<float, 3>, 2>> blocks;
            for (float t = from; t < to; t += kCell) {
                const float t1 = std::min(t + kCell, outer);
                float low = 1e9f, high = -1e9f;
                for (float a : {inner, outer})
                    for (float b : {t, t1}) {
                        const float h = alongY ? DemoValleyHeight(sign * a, b) : DemoValleyHeight(b, sign * a);
                        low = std::min(low, h), high = std::max(high, h);
                    }
                // Corners about the section's middle.
                const float u0 = a0 - across, u1 = a1 - across, v0 = t - along, v1 = t1 - along;
                if (alongY) blocks.push_back({{{u0, v0, low - 1.0f}, {u1, v1, high + kDemoRimWallHeight}}});
                else blocks.push_back({{{v0, u0, low - 1.0f}, {v1, u1, high + kDemoRimWallHeight}}});
            }
            for (const auto& b : blocks)
                for (const auto& corner : b)
                    section.radius = std::max(section.radius, std::hypot(corner[0], corner[1], corner[2]));
            section.mesh = DemoBlocksMesh(blocks, "gravel");
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

KMeshDesc DemoWallMesh()
{
    // Stones round a window 4 wide from 2 to 4 units up, half a unit thick.
    return DemoBlocksMesh({{{{-10.0f, -0.25f, 0.0f}, {-2.0f, 0.25f, 6.0f}}},
                           {{{2.0f, -0.25f, 0.0f}, {10.0f, 0.25f, 6.0f}}},
                           {{{-2.0f, -0.25f, 0.0f}, {2.0f, 0.25f, 2.0f}}},
                           {{{-2.0f, -0.25f, 4.0f}, {2.0f, 0.25f, 6.0f}}}},
                          "gravel");
}

KMeshDesc DemoBuildingMesh() { return DemoBlocksMesh({{{{-6.25f, -6.25f, 0.0f}, {6.25f, 6.25f, 8.25f}}}}, "wood"); }

}  // namespace kdata
