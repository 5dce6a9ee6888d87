// Culling a level-sized scene against one view: 2,000 roots of five nodes each (10,000 nodes),
// half of the roots behind the camera. Target: 1 ms or less per cull in the release build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "world/GNode.h"
#include "world/GObject.h"
#include "world/GView.h"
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

} // namespace

BENCHMARK_MAIN();
