#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/GStream.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "world/GWorld.h"
#include "world/mesh/GMesh.h"

// A mesh read from a writer's payload through a file stream, as the game reads library chunks;
// the caller holds one reference. `loaded` is what Load answered.
inline GMesh* LoadBenchMesh(GWorldContext* app, const std::vector<uint8_t>& payload, const char* name, int& loaded)
{
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kestrundo-bench-" + name + ".bin";
    kdata::WriteBytes(path, payload);
    auto* mesh = new GMesh(app);
    mesh->Retain();
    GFileStream stream;
    stream.Open(path.c_str(), 1);
    loaded = mesh->Load(stream);
    std::remove(path.c_str());
    return mesh;
}

// Four roots of the mesh in a 2 x 2 square of `side` around the origin; the vertices they hold.
inline int PlaceTerrainSquare(GWorld& world, GMesh* mesh, float side, const char* name = nullptr)
{
    int vertices = 0;
    for (int m = 0; m < 4; ++m) {
        auto* node = new GNode(&world.context);
        if (name) node->SetName(name);
        Matrix34 at = IdentityMatrix34();
        at.t = {(m % 2 - 0.5f) * side, (m / 2 - 0.5f) * side, 0.0f};
        node->SetLocalMatrix(at);
        node->SetObject(mesh);
        node->UpdateWorldBox();
        world.AddRoot(node);
        vertices += mesh->vertexCount;
    }
    return vertices;
}

// The demo terrain as the level puts it: one collidable root at the origin, so that the world's
// collision query meets it. The world owns the node and the node the mesh; `loaded` is what Load
// answered.
inline GNode* PlaceDemoTerrain(GWorld& world, int& loaded)
{
    GMesh* mesh = LoadBenchMesh(&world.context, kdata::MeshPayload(kdata::DemoTerrainMesh()), "demo-terrain", loaded);
    auto* node = new GNode(&world.context);
    node->SetName("terrain");
    node->SetObject(mesh);
    mesh->Release();
    node->flags |= kNodeCollidable;
    node->UpdateWorldBox();
    world.AddRoot(node);
    return node;
}
