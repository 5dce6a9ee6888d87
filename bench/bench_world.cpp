// Culling a level-sized scene against one view: 2,000 roots of five nodes each (10,000 nodes),
// half of the roots behind the camera. Target: 1 ms or less per cull in the release build.
//
// Drawing a level's view through the world: 500 mesh roots of 200 vertices each (100,000 in
// all), every one in view, lit by the level's global light, culled, lit and queued by
// GWorld::DrawView. The renderer is the shared base, which queues patches but draws nothing, so
// the figures are the world's and the mesh code's alone. Targets: 2 ms or less per view with the
// light unchanged (nothing recomputed), 4 ms with every root's colours recomputed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchGrid.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GObject.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"

namespace {

constexpr int kRoots = 2000;
constexpr int kChildrenPerRoot = 4;

Matrix34 At(float x, float y, float z)
{
    Matrix34 m = IdentityMatrix34();
    m.t = {x, y, z};
    return m;
}

struct Scene {
    Scene() : view(&app)
    {
        view.SetPose(IdentityMatrix34());   // looking along -z from the origin
        view.SetFov(90.0f);
        view.SetViewport(0, 0, 800, 600);
        view.Update(0.2f, 900.0f);
        shape = new GObject(&app);
        shape->box = {{-1, -1, -1}, {1, 1, 1}};
        shape->Retain();
        for (int i = 0; i < kRoots; ++i) {
            // Rows of roots spread across the view, every other one behind the camera.
            const float x = static_cast<float>((i / 2) % 20) * 10.0f - 95.0f;
            const float depth = 120.0f + static_cast<float>((i / 2) / 20) * 10.0f;
            auto root = std::make_unique<GNode>(&app);
            root->SetLocalMatrix(At(x, 0.0f, i % 2 ? depth : -depth));
            for (int c = 0; c < kChildrenPerRoot; ++c) {
                GNode* child = new GNode(&app);
                child->SetLocalMatrix(At(static_cast<float>(c) * 3.0f - 4.5f, 0.0f, 0.0f));
                child->SetObject(shape);
                root->AttachChild(child, 0);
            }
            root->UpdateBoundsTree();
            roots.push_back(std::move(root));
        }
    }
    ~Scene()
    {
        roots.clear();
        shape->Release();
    }

    GWorldContext app;
    GView view;
    GObject* shape;
    std::vector<std::unique_ptr<GNode>> roots;
};

void BM_CullTree(benchmark::State& state)
{
    Scene scene;
    std::vector<GNode*> visible(kRoots);
    int count = 0;
    for (auto _ : state) {
        count = 0;
        for (auto& root : scene.roots) root->AddIfVisible(&scene.view, visible.data(), count, kRoots);
        benchmark::DoNotOptimize(count);
    }
    state.counters["visibleRoots"] = count;
    state.counters["nodes"] = kRoots * (1 + kChildrenPerRoot);
}
BENCHMARK(BM_CullTree)->Unit(benchmark::kMicrosecond);

constexpr int kMeshRoots = 500;

struct Level {
    Level() : rend(nullptr)
    {
        world.context.rend = &rend;
        world.lightDirection[2] = -1.0f;
        world.CreateGlobalLight();
        view = world.AddView(nullptr);
        view->SetPose(IdentityMatrix34());
        view->SetFov(90.0f);
        view->SetViewport(0, 0, 800, 600);
        mesh = benchgrid::LoadGrid(&world.context);
        if (!mesh) return;
        for (int i = 0; i < kMeshRoots; ++i) {
            // 25 x 20 grids side by side, all inside the view 400 units ahead.
            auto* n = new GNode(&world.context);
            n->SetLocalMatrix(At(static_cast<float>(i % 25) * 12.0f - 150.0f,
                                 static_cast<float>(i / 25) * 22.0f - 220.0f, -400.0f));
            n->SetObject(mesh);
            n->BindResources();
            n->UpdateBoundsTree();
            world.AddRoot(n);
            roots.push_back(n);
        }
    }
    ~Level()
    {
        world.Clear();
        if (mesh) mesh->Release();
    }

    GRend rend;
    GWorld world;
    GView* view = nullptr;
    GMesh* mesh = nullptr;
    std::vector<GNode*> roots;
};

void DrawLevel(benchmark::State& state, bool recompute)
{
    Level level;
    if (!level.mesh) {
        state.SkipWithError("the mesh did not load");
        return;
    }
    level.world.DrawView(level.view);   // the first view makes every root's colours
    for (auto _ : state) {
        if (recompute)
            for (GNode* n : level.roots) n->flags |= kNodeWorldChanged;
        level.world.DrawView(level.view);
    }
    state.counters["visibleRoots"] = level.world.VisibleCount();
    state.counters["patches"] = level.rend.PatchCount();
}

void BM_DrawLevel(benchmark::State& state) { DrawLevel(state, false); }
BENCHMARK(BM_DrawLevel)->Unit(benchmark::kMillisecond);

void BM_DrawLevelRecomputed(benchmark::State& state) { DrawLevel(state, true); }
BENCHMARK(BM_DrawLevelRecomputed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
