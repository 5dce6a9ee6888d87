// Lighting and queueing mesh nodes for one view: 500 nodes of one shared mesh of 200 vertices
// (100,000 vertices in all), lit by one light. With the light unchanged nothing is recomputed and
// the nodes are only queued (target: 2 ms or less per view); with every node's colours recomputed
// (its matrix changed), 4 ms or less. Both on the immediate-patch path with byte colours.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchGrid.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

namespace {

constexpr int kNodes = 500;

struct Scene {
    Scene() : rend(nullptr), view(&app), light(&app)
    {
        app.rend = &rend;
        app.mesh.SetFadeDistance(1.0f, 900.0f);
        app.mesh.pickLights = [this](GNode*, GPickedLight* out, int) {
            out[0] = {&light, {0.3f, 0.2f, 0.9f}, 1.0f};
            return 1;
        };
        mesh = benchgrid::LoadGrid(&app);
        loaded = mesh != nullptr;
        if (!mesh) return;
        for (int i = 0; i < kNodes; ++i) {
            auto n = std::make_unique<GNode>(&app);
            Matrix34 m = IdentityMatrix34();
            m.t = {static_cast<float>(i % 25) * 12.0f, static_cast<float>(i / 25) * 22.0f, -50.0f};
            n->SetLocalMatrix(m);
            n->SetObject(mesh);
            mesh->BindResources(n.get());
            nodes.push_back(std::move(n));
        }
    }
    ~Scene()
    {
        nodes.clear();
        if (mesh) mesh->Release();
    }
    // One view: each node's matrix stored, its lighting run and its patches queued.
    void View(bool recompute)
    {
        rend.ResetQueues();
        for (auto& n : nodes) {
            if (recompute) n->flags |= kNodeWorldChanged;
            rend.PushMatrix(n->world, 0);
            n->matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
            rend.PopMatrix();
            mesh->CalcLights(&view, n.get());
            mesh->Draw(&view, n.get());
        }
    }

    GWorldContext app;
    GRend rend;
    GView view;
    GNode light;
    GMesh* mesh = nullptr;
    int loaded = 0;
    std::vector<std::unique_ptr<GNode>> nodes;
};

void BM_MeshNodesSteadyLight(benchmark::State& state)
{
    Scene scene;
    if (!scene.loaded) state.SkipWithError("the mesh did not load");
    scene.View(false);   // the first view makes every node's colours
    for (auto _ : state) scene.View(false);
    state.counters["patches"] = scene.rend.PatchCount();
}
BENCHMARK(BM_MeshNodesSteadyLight)->Unit(benchmark::kMillisecond);

void BM_MeshNodesRecomputed(benchmark::State& state)
{
    Scene scene;
    if (!scene.loaded) state.SkipWithError("the mesh did not load");
    for (auto _ : state) scene.View(true);
    state.counters["patches"] = scene.rend.PatchCount();
}
BENCHMARK(BM_MeshNodesRecomputed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
