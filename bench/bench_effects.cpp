// Effects of one frame. Tyre tracks: 16 wheels' strips, each full (500 points in segments of up to
// 42 pairs), all in front of the camera within the fade range, classified, faded and queued for
// one view (target: 0.2 ms or less). Weather: 625 particles, half rain and half snow, each drawn
// at up to eight places around the camera, under four shelters (target: 0.3 ms or less).
// Projected shadows of one view: 10 casters of the demo's tree model standing on a patched
// terrain in front of the camera, projected onto it (target: 1 ms or less), and the same casters
// standing still so that every one keeps last frame's triangles (target: 0.1 ms or less).
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchMeshes.h"
#include "BenchView.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KShadowWriter.h"
#include "kdata/KTextureFolder.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GNodeData.h"
#include "world/GShadow.h"
#include "world/GMarkers.h"
#include "world/GMeteo.h"
#include "world/GTrack.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {

class QueueRend : public GRend {
public:
    QueueRend() : GRend(nullptr) {}
};

// The view stands at `at` looking along +y with z up.
struct TrackScene {
    TrackScene()
    {
        app.rend = &rend;
        view = AddBenchView(world);
        track.active = 1;
        track.LoadTextures(GTrack::kDefaultBudget);
        // Wheels side by side, rolling along +x in winding lines 1.5 m a step (each step a new
        // pair), lifting off every 40 pairs: every strip ends up full.
        for (int w = 0; w < 16; ++w) {
            GTrackWheel wheel;
            wheel.strip = track.AddStrip(w & 1, -0.2f, 0.2f);
            wheel.speed = 1.0f;
            wheel.contact.normal = {0.0f, 0.0f, 1.0f};
            wheel.contact.contactIndex = 0;
            const float y = 2.0f * static_cast<float>(w);
            for (int k = 0; k < 300; ++k) {
                const float x = -30.0f + 1.5f * static_cast<float>(k % 40);
                const int end = k % 40 == 39 ? 1 : 0;
                track.AddPoint(wheel, end, {x, y + 0.5f * static_cast<float>((k / 40) % 3), 0.3f}, {0, 1, 0});
            }
        }
    }

    QueueRend rend;
    GWorld world;
    GWorldContext& app = world.context;
    GView* view = nullptr;
    GTrack track{&app};
};

void BM_TrackDraw(benchmark::State& state)
{
    TrackScene scene;
    int points = 0;
    for (int i = 0; i < scene.track.StripCount(); ++i) points += scene.track.Strip(i)->pointCount;
    for (auto _ : state) {
        scene.rend.ResetQueues();
        scene.track.Draw(scene.view);
        benchmark::DoNotOptimize(scene.rend.StripCount());
    }
    state.counters["points"] = points;
    state.counters["queued"] = scene.rend.StripCount();
}
BENCHMARK(BM_TrackDraw)->Unit(benchmark::kMicrosecond);

// Half rain, half snow in a light wind.
class BenchMeteoLevel : public GMeteoLevel {
public:
    float MeteoRain() const override { return 0.5f; }
    float MeteoSnow() const override { return 0.5f; }
    float MeteoChangeSpeed() const override { return 0.3f; }
    void GetWind(float, GVector& out) const override { out = {3.0f, 1.0f, 0.0f}; }
    const std::string& RainTextureName() const override { return name; }
    const std::string& SnowTextureName() const override { return name; }
    std::string name;
};

struct MeteoScene {
    MeteoScene()
    {
        app.rend = &rend;
        app.simClock = &now;
        app.fx.timeSeed = [] { return 777u; };
        view = AddBenchView(world, {3.0f, -30.0f, 3.0f});
        meteo.level = &level;
        meteo.Setup(625, 50);
        // Four shelters in front of the camera, one of them with the camera's copies inside.
        for (int k = 0; k < 4; ++k) {
            shelters[k].size = {6.0f, 6.0f, 4.0f};
            shelters[k].fadeMargin = 1.0f;
            Matrix34 place = IdentityMatrix34();
            place.t = {-12.0f + 6.0f * k, -20.0f + 2.0f * k, -1.0f};
            shelters[k].Place(place);
        }
        now = 10.0f;
        meteo.Update();
        now += 0.02f;
        meteo.Update();
    }

    QueueRend rend;
    GWorld world;
    GWorldContext& app = world.context;
    GView* view = nullptr;
    float now = 0.0f;
    BenchMeteoLevel level;
    GMeteo meteo{&app};
    GBoxVolume shelters[4] = {GBoxVolume(&app), GBoxVolume(&app), GBoxVolume(&app), GBoxVolume(&app)};
};

void BM_MeteoRender(benchmark::State& state)
{
    MeteoScene scene;
    for (auto _ : state) {
        scene.rend.ResetQueues();
        scene.meteo.Render(scene.view);
        benchmark::DoNotOptimize(scene.rend.ParticleCount());
    }
    state.counters["particles"] = scene.meteo.Count();
    state.counters["queued"] = scene.rend.ParticleCount();
}
BENCHMARK(BM_MeteoRender)->Unit(benchmark::kMicrosecond);

struct ShadowScene {
    static constexpr int kCasters = 10;
    // One-metre cells, as the demo's ground has.
    static constexpr int kCells = 64;
    static constexpr float kCellSize = 1.0f;

    ShadowScene()
    {
        const char* tmp = std::getenv("TMPDIR");
        owner.folder = std::string(tmp ? tmp : "/tmp") + "/kestrundo-bench-shadow";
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

        view = AddBenchView(world, {0.0f, -30.0f, 6.0f});
        view->SetFov(90.0f);
        view->SetViewport(0, 0, 640, 480);
        view->Update(0.0f, 900.0f);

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
    ~ShadowScene() { world.Clear(); }

    void Frame()
    {
        world.CullNodes(view);
        shadow.BeginFrame();
        for (GNode* n : casters)
            shadow.QueueCaster(view, n, static_cast<GShadowCaster*>(n->FindData(GNodeData::kShadowCaster)));
        shadow.Calc(view);
    }

    kdata::KFolderTextures owner;
    TextManager textures{&owner};
    kdata::KHandleRend rend;
    GShadow shadow;
    GWorld world;
    GView* view = nullptr;
    GNode* casters[kCasters] = {};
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
    scene.Frame();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (moving) {
            ++frame;
            for (int i = 0; i < ShadowScene::kCasters; ++i) {
                Matrix34 m = scene.place[i];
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
