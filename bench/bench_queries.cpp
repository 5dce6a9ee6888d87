// Mesh queries on terrain: a segment test against a terrain of 32,768 collision triangles (target:
// 5 us or less on average), building the part tree of a 256-patch terrain (50 ms or less), and
// culling the patches of a 1,024-patch terrain against a view and an occluder (20 us or less).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "BenchMeshes.h"
#include "core/GDevSwitches.h"
#include "kdata/KMeshWriter.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GOccluderVolume.h"
#include "world/GSegment.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

namespace {

float Hills(float x, float y) { return 4.0f * std::sin(0.05f * x) * std::cos(0.07f * y) + 0.02f * x; }

// A terrain of cells x cells unit squares in patches of patchCells, loaded as the game would.
struct Terrain {
    Terrain(int cells, int patchCells)
    {
        switches[kSwitchHi] = 1.0f;
        app.switches = switches;
        mesh = LoadBenchMesh(&app, kdata::MeshPayload(kdata::PatchedTerrain(cells, 1.0f, patchCells, Hills)),
                             "queries", loaded);
        node = std::make_unique<GNode>(&app);
        node->SetObject(mesh);
        node->flags |= kNodeBoxValid;
    }
    ~Terrain()
    {
        node.reset();
        mesh->Release();
    }

    float switches[kSwitchCount] = {};
    GWorldContext app;
    GMesh* mesh = nullptr;
    int loaded = 0;
    std::unique_ptr<GNode> node;
};

// Segments of 20 units, slanted, from above the hills to below them at spread-out places: each
// is blocked from below and passes from above, so both answers are timed.
void BM_TerrainSegmentTest(benchmark::State& state)
{
    Terrain t(128, 16);
    if (!t.loaded || t.mesh->triangleCount != 32768) state.SkipWithError("the terrain did not load");
    GSegment segments[64];
    for (int i = 0; i < 64; ++i) {
        const float x = -60.0f + static_cast<float>((i * 37) % 120);
        const float y = -60.0f + static_cast<float>((i * 53) % 120);
        const float h = Hills(x, y);
        if (i & 1)
            segments[i].Set({x, y, h - 10.0f}, {x + 3.0f, y - 2.0f, h + 10.0f});
        else
            segments[i].Set({x, y, h + 10.0f}, {x + 3.0f, y - 2.0f, h - 10.0f});
    }
    int i = 0, blocked = 0;
    for (auto _ : state) {
        blocked += t.mesh->TestSegment(t.node.get(), segments[i]) == 0;
        i = (i + 1) & 63;
    }
    state.counters["blocked"] = benchmark::Counter(blocked, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerrainSegmentTest)->Unit(benchmark::kMicrosecond);

void BM_BuildPartTree256(benchmark::State& state)
{
    Terrain t(128, 8);
    if (!t.loaded || t.mesh->patchCount != 256) state.SkipWithError("the terrain did not load");
    for (auto _ : state) {
        t.node->RemoveDataOfKind(GNodeData::kPartTree);
        benchmark::DoNotOptimize(t.mesh->BuildPartTree(t.node.get()));
    }
}
BENCHMARK(BM_BuildPartTree256)->Unit(benchmark::kMillisecond);

// A view looking along +x from the terrain's middle (about half of it in front) with a wall
// occluder hiding what lies beyond x = 40.
void BM_CullParts1024(benchmark::State& state)
{
    Terrain t(128, 4);
    if (!t.loaded || t.mesh->patchCount != 1024) state.SkipWithError("the terrain did not load");
    GView view(&t.app);
    const GVector normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0.7f, 0.7f, 0}, {0.7f, -0.7f, 0}, {0, 0, 1}, {0, 0, -1}};
    const float distances[6] = {0.5f, -200.0f, -10.0f, -10.0f, -50.0f, -50.0f};
    for (int i = 0; i < 6; ++i) {
        view.planeNormals[i] = normals[i];
        view.planeAbsNormals[i] = {std::fabs(normals[i].x), std::fabs(normals[i].y), std::fabs(normals[i].z)};
        view.planeDistances[i] = distances[i];
    }
    GOccluderVolume wall;
    wall.planeCount = 1;
    wall.active = 1;
    wall.SetPlane(0, {1, 0, 0}, 40.0f);
    t.app.occluderVolumes = {&wall};
    t.app.activeOccluderCount = 1;
    t.mesh->CullParts(&view, 0x3F, t.node.get());   // builds the tree once
    for (auto _ : state) benchmark::DoNotOptimize(t.mesh->CullParts(&view, 0x3F, t.node.get()));
    int shown = 0;
    if (auto* parts = static_cast<GPartTree*>(t.node->FindData(GNodeData::kPartTree)))
        for (int w = 0; w < (parts->bitCount + 31) / 32; ++w) shown += __builtin_popcount(parts->patchMask[w]);
    state.counters["shown"] = shown;
    t.app.occluderVolumes.clear();
}
BENCHMARK(BM_CullParts1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
