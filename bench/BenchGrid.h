#pragma once
// The mesh the world benchmarks draw: a gently curved grid of 10 x 20 vertices (200), whose
// normals differ per vertex so lit colours really vary.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/GStream.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "world/mesh/GMesh.h"

namespace benchgrid {

constexpr int kSide = 10;   // a grid of kSide x 2 kSide vertices

inline kdata::KMeshDesc Grid()
{
    kdata::KMeshDesc d;
    for (int y = 0; y < 2 * kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            d.positions.push_back({fx, fy, 0.05f * (fx * fx + fy)});
            d.normals.push_back({-0.1f * fx, -0.05f, 1.0f});
            d.uv1.push_back({fx / kSide, fy / kSide});
        }
    kdata::KMeshPrimitive list{2, {}};
    for (int y = 0; y + 1 < 2 * kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const auto v = static_cast<uint16_t>(y * kSide + x);
            for (uint16_t i : {v, uint16_t(v + 1), uint16_t(v + kSide), uint16_t(v + 1), uint16_t(v + kSide + 1),
                               uint16_t(v + kSide)})
                list.indices.push_back(i);
        }
    d.patches = {{0, static_cast<uint16_t>(d.positions.size()), 0, {list}}};
    d.materialsPerSet = 1;
    d.materials = {kdata::MeshMaterial("ground")};
    return d;
}

// The grid written by the mesh writer and loaded back; null when loading failed.
inline GMesh* LoadGrid(GWorldContext* app)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/kestrundo-bench-grid.bin";
    kdata::WriteBytes(path, kdata::MeshPayload(Grid()));
    auto* mesh = new GMesh(app);
    mesh->Retain();
    GFileStream stream;
    stream.Open(path.c_str(), 1);
    const int loaded = mesh->Load(stream);
    std::remove(path.c_str());
    if (!loaded) {
        mesh->Release();
        return nullptr;
    }
    return mesh;
}

} // namespace benchgrid
