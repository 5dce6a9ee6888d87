#pragma once
#include <functional>
#include <string>

#include "KMeshWriter.h"

// Meshes of the demo world, built in code: the terrain as a height field and the objects placed
// on it. Tests build their own small levels from the same pieces.
namespace kdata {

// A square height field of `cells` x `cells` quads over [-half, half] in x and y, up is +z, with
// normals from the heights, one texture coordinate set (the texture repeats every `tile` units),
// one plain material of kind 3 and collision triangles of ground material 1. Each row of quads
// is one strip; rows are grouped into patches of at most 65,535 vertices.
KMeshDesc HeightFieldMesh(float half, int cells, const std::function<float(float x, float y)>& height,
                          const std::string& texture = "grass", float tile = 8.0f);

// The demo's valley floor: flat within 150 units of the centre, rising to hills of about 45
// units at the edge of a 600-unit square.
float DemoValleyHeight(float x, float y);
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
// A tall plain block of `side` x `side` x `height` units, one material (for far landmarks and
// test fixtures).
KMeshDesc DemoTowerMesh(float side, float height, const std::string& texture);

}  // namespace kdata
