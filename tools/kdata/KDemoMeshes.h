#pragma once
#include <array>
#include <functional>
#include <vector>
#include <string>

#include "KMeshWriter.h"

// Meshes of the demo world, built in code: the terrain as a height field and the objects placed
// on it. Tests build their own small levels from the same pieces.
namespace kdata {

// The demo's valley floor: flat within 150 units of the centre, rising to hills of about 11
// units at the edges of a 600-unit square, and closed by a rim: from kDemoRimStart units out (on
// either axis) the ground climbs another kDemoRimHeight units to the square's edge, more than
// one and a half times as steep as it is wide, and a wall stands at the foot of that bank
// (DemoRimWallSections). Low enough that from the valley floor the sky shows above the skyline in a
// follow camera's view. Its mesh is split into patches flagged 0x40.
constexpr float kDemoTerrainHalf = 300.0f;
constexpr float kDemoHillRise = 0.0005f;   // height per square unit beyond 150 units out
constexpr float kDemoRimStart = 285.0f;
constexpr float kDemoRimHeight = 24.0f;
float DemoValleyHeight(float x, float y);
// The wall along the foot of the rim that holds the trucks: its inner face kDemoRimWallAt units
// out (on either axis), kDemoRimWallThickness thick, at least kDemoRimWallHeight over the ground
// all along: a truck at any speed meets a face it cannot roll up (the bank alone turned a fast
// truck's speed upwards and let it over), and one rescued in place at the wall, 5 units up,
// still comes down inside.
constexpr float kDemoRimWallAt = 282.0f;
constexpr float kDemoRimWallThickness = 3.0f;
constexpr float kDemoRimWallHeight = 12.0f;
// The wall in sections of kDemoRimWallSectionCells terrain cells along each side, each its own
// mesh about its middle (`at`, `radius` round it), named "rim wall SIDE LETTER" (east, west,
// north, south; a, b, ...). They hang below the terrain's node rather than standing among the
// level's objects: those are grouped by where they stand, and a wall round the whole valley among
// them would stretch the bounds of the groups it joins round the whole valley too, so that every
// collision query, wherever it asked, searched them all.
constexpr int kDemoRimWallSectionCells = 38;
struct KDemoRimWallSection {
    std::string name;
    std::array<float, 3> at{};
    float radius = 0.0f;
    KMeshDesc mesh;
};
std::vector<KDemoRimWallSection> DemoRimWallSections();
KMeshDesc DemoTerrainMesh();

// A closed n-sided frustum standing on z = `base`: bottom radius r0, top radius r1 (0: a cone),
// height h; each side face has its own normal, texture u runs round the sides. Appended to the
// mesh as one patch of material `material`.
void AddFrustum(KMeshDesc& mesh, int sides, float r0, float r1, float h, float base, uint16_t material,
                bool collide);

// A low boulder (gravel texture), with collision triangles.
KMeshDesc DemoRockMesh();
// A tree in detail: trunk (wood) and crown (grass) as two patches.
KMeshDesc DemoTreeFineMesh();
// The same tree far away: one four-sided cone.
KMeshDesc DemoTreeCoarseMesh();
// A closed box from corner `lo` to corner `hi` but for its bottom, each face with its own
// normal; appended to the mesh as one patch of material `material`.
void AddBlock(KMeshDesc& mesh, const std::array<float, 3>& lo, const std::array<float, 3>& hi, uint16_t material,
              bool collide);
// A closed box from corner `lo` to corner `hi`, base included, with collision triangles of
// ground material 3: the shape of a body that rests on the ground.
KMeshDesc DemoCrateMesh(const std::array<float, 3>& lo, const std::array<float, 3>& hi, const std::string& texture);
// Boxes (lowest and highest corner) of one material, with collision triangles unless `collide`
// is false.
KMeshDesc DemoBlocksMesh(const std::vector<std::array<std::array<float, 3>, 2>>& blocks, const std::string& texture,
                         bool collide = true);
// A tall plain block of `side` x `side` x `height` units about the origin (for far landmarks
// and test fixtures).
KMeshDesc DemoTowerMesh(float side, float height, const std::string& texture);
// The wall of the demo: 20 wide across x, 6 high, with a window 4 wide between 2 and 4 units up.
KMeshDesc DemoWallMesh();
// A building 12.5 x 12.5 x 8.25 about the origin.
KMeshDesc DemoBuildingMesh();

}  // namespace kdata
