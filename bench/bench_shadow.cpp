// Projected shadows of one view: 10 casters of the demo's tree model standing on a patched
// terrain in front of the camera, projected onto it (target: 1 ms or less), and the same casters
// standing still so that every one keeps last frame's triangles (target: 0.1 ms or less).
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchMeshes.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KShadowWriter.h"
#include "kdata/KTextureFolder.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GNodeData.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {


// Holds everything one shadow frame needs. The constructor writes the shadow strip to disk, wires
// the context, then builds light, view, terrain and casters; Frame() runs a whole shadow pass over
// them. ok stays false unless the terrain loaded and the first shadow model has textures, so check
// it before timing anything.
struct ShadowScene {
    static constexpr int kCasters = 10;
    // One-metre cells, as the demo's ground has.
    static constexpr int kCells = 64;
    static constexpr float kCellSize = 1.0f;

    ShadowScene()
    {
        const char* tmp = std::getenv("TMPDIR");
        owner.folder = std::string(tmp ? tmp : "/tmp") + "/kestrundo-bench-shadow";
        // One description serves both the strip drawn here and the model payload built further
        // down, so the two agree. The strip has to be on disk before the folder scan below.
        const kdata::KShadowModelDesc tree = kdata::DemoShadowModels()[1];
        const kdata::KShadowStrip strip = kdata::DrawShadowStrip(tree);
        kdata::WriteShadowStrip(owner.folder, tree.name, strip);
        textures.ScanTextureFolders();
        world.context.rend = &rend;
        world.context.shadow = &shadow;
        world.context.mesh.textures = &textures;
        shadow.app = &world.context;
        shadow.InitTables();
        world.CreateGlobalLight();
        Matrix34 sun = IdentityMatrix34();
        sun.R.m[6] = -0.3f, sun.R.m[7] = -0.2f, sun.R.m[8] = 0.93f;
        world.globalLight->SetLocalMatrix(sun);

        view = world.AddView(nullptr);
        Matrix34 pose;
        pose.R.m[0] = 1, pose.R.m[1] = 0, pose.R.m[2] = 0;
        pose.R.m[3] = 0, pose.R.m[4] = 0, pose.R.m[5] = 1;
        pose.R.m[6] = 0, pose.R.m[7] = -1, pose.R.m[8] = 0;
        pose.t = {0.0f, -30.0f, 6.0f};
        view->SetPose(pose);
        view->SetFov(90.0f);
        view->SetViewport(0, 0, 640, 480);
        view->Update(0.0f, 900.0f);

        // 64 cells a side in patches of 8 give 8 x 8 = 64 patches. Heights stay within half a unit
        // of zero, so casters placed at z = 0.5 start no lower than the highest crest.
        const kdata::KMeshDesc desc = kdata::PatchedTerrain(kCells, kCellSize, 8, [](float x, float y) {
            return 0.5f * std::sin(0.35f * x) * std::cos(0.27f * y);
        });
        int loaded = 0;
        GMesh* mesh = LoadBenchMesh(&world.context, kdata::MeshPayload(desc), "shadow-terrain", loaded);
        PlaceTerrainSquare(world, mesh, kCells * kCellSize);
        mesh->Release();

        const std::vector<uint8_t> payload = kdata::ShadowModelPayload(tree, strip);
        for (int i = 0; i < kCasters; ++i) {
            auto* node = new GNode(&world.context);
            node->SetObject(new GObject(&world.context));
            place[i] = IdentityMatrix34();
            // Two rows of five: x runs from -16 to 16 in steps of 8, y is 0 or 12. Caster 7, for
            // example, gets x = (2 - 2) * 8 = 0 and y = 1 * 12 = 12.
            place[i].t = {(i % 5 - 2) * 8.0f, (i / 5) * 12.0f, 0.5f};
            node->SetLocalMatrix(place[i]);
            auto* caster = new GShadowCaster(&world.context);
            caster->Setup(payload.data(), payload.data() + 48);
            node->AddData(caster);
            world.AddRoot(node);
            casters[i] = node;
        }
        shadow.LoadTextures();
        ok = loaded != 0 && shadow.Model(0) && !shadow.Model(0)->textures.empty();
    }
    // Clears the world while the renderer, textures and shadow object its context points to still
    // exist.
    ~ShadowScene() { world.Clear(); }

    void Frame()
    {
        world.CullNodes(view);
        shadow.BeginFrame();
        // The cast relies on the constructor having attached a GShadowCaster to every node in the
        // array.
        for (GNode* n : casters)
            shadow.QueueCaster(view, n, static_cast<GShadowCaster*>(n->FindData(GNodeData::kShadowCaster)));
        shadow.Calc(view);
    }

    // Declared before textures, which is constructed with its address.
    kdata::KFolderTextures owner;
    TextManager textures{&owner};
    kdata::KHandleRend rend;
    GShadow shadow;
    GWorld world;
    GView* view = nullptr;
    GNode* casters[kCasters] = {};
    // Resting poses, kept unchanged so that moved poses can be derived from them.
    Matrix34 place[kCasters];
    bool ok = false;
};

// arg 1: every caster moves half a unit each frame and is projected; arg 0: all stand still.
void BM_ShadowCalc(benchmark::State& state)
{
    ShadowScene scene;
    if (!scene.ok) {
        state.SkipWithError("the terrain or the shadow strip did not load");
        return;
    }
    const bool moving = state.range(0) != 0;
    // An untimed first frame, so that standing casters already have triangles to reuse in the
    // first timed pass.
    scene.Frame();
    int frame = 0;
    for (auto _ : state) {
        // Moving, culling and queueing stay off the clock; only Calc is measured.
        state.PauseTiming();
        if (moving) {
            ++frame;
            for (int i = 0; i < ShadowScene::kCasters; ++i) {
                Matrix34 m = scene.place[i];
                // Offsets start from the resting pose and never add up: odd frames stand at +0.5,
                // even frames at 0, so each pose differs from the one before.
                m.t.x += frame & 1 ? 0.5f : 0.0f;
                scene.casters[i]->SetLocalMatrix(m);
            }
        }
        scene.world.CullNodes(scene.view);
        scene.shadow.BeginFrame();
        for (GNode* n : scene.casters)
            scene.shadow.QueueCaster(scene.view, n, static_cast<GShadowCaster*>(n->FindData(GNodeData::kShadowCaster)));
        state.ResumeTiming();
        scene.shadow.Calc(scene.view);
    }
    state.counters["vertices"] = scene.shadow.lists.vertexCount;
    state.counters["batches"] = scene.shadow.BatchLength() / 2;
    state.SetLabel(moving ? "all projected" : "all reused");
}
BENCHMARK(BM_ShadowCalc)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
