// Effects of one frame. Tyre tracks: 16 wheels' strips, each full (500 points in segments of up to
// 42 pairs), all in front of the camera within the fade range, classified, faded and queued for
// one view (target: 0.2 ms or less). Weather: 625 particles, half rain and half snow, each drawn
// at up to eight places around the camera, under four shelters (target: 0.3 ms or less).
// Projected shadows of one view: 10 casters of the demo's tree model standing on a patched
// terrain in front of the camera, projected onto it (target: 1 ms or less), and the same casters
// standing still so that every one keeps last frame's triangles (target: 0.1 ms or less).
// The tracks and the weather are also drawn through the OpenGL back end (the GL variants).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchMeshes.h"
#include "BenchView.h"
#include "core/GClass.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KShadowWriter.h"
#include "kdata/KTextureFolder.h"
#include "render/GRend.h"
#include "render/gl/GLApi.h"
#include "render/gl/GRendGL.h"
#include "render/image/TextManager.h"
#include "sys/SysWindow.h"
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
    explicit TrackScene(GRend* device = nullptr)
    {
        app.rend = device ? device : &rend;
        view = AddBenchView(world);
        track.active = 1;
        track.LoadTextures(GTrack::kDefaultBudget);
        // Wheels side by side, each rolling back and forth along x in legs of 39 steps of 1.5 m
        // (each step a new pair), the legs winding up to a metre across y, without lifting off:
        // the strip closes a segment every 42 pairs and holds the 250 pairs, 500 points, it can.
        for (int w = 0; w < 16; ++w) {
            GTrackWheel wheel;
            wheel.strip = track.AddStrip(w & 1, -0.2f, 0.2f);
            wheel.speed = 1.0f;
            wheel.contact.normal = {0.0f, 0.0f, 1.0f};
            wheel.contact.contactIndex = 0;
            const float y = 2.0f * static_cast<float>(w);
            for (int k = 0; k < GTrackStrip::kMaxPoints / 2; ++k) {
                const int leg = k / 39, step = k % 39;
                const float x = -30.0f + 1.5f * static_cast<float>(leg % 2 ? 39 - step : step);
                // The axle turns with the wheel, so every leg's mark faces up alike.
                const GVector axle{0.0f, leg % 2 ? -1.0f : 1.0f, 0.0f};
                track.AddPoint(wheel, 0, {x, y + 0.5f * static_cast<float>(leg % 3), 0.3f}, axle);
            }
        }
    }
    int Points()
    {
        int points = 0;
        for (int i = 0; i < track.StripCount(); ++i) points += track.Strip(i)->pointCount;
        return points;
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
    const int points = scene.Points();
    if (points != 16 * GTrackStrip::kMaxPoints) {
        state.SkipWithError("the strips are not full");
        return;
    }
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
    explicit MeteoScene(GRend* device = nullptr)
    {
        app.rend = device ? device : &rend;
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

// The same two frames drawn through the OpenGL back end on a 640 x 480 window (make bench runs
// under Xvfb, where Mesa rasterises in software): queueing, the blended pass that draws the strips
// or the particles, and glFinish, so the time includes the rasterising. Every managed texture
// resolves to one 32 x 32 soft sprite.
class GLBenchScene : public GRendScene {
public:
    int TexturesActive() override { return 1; }
    int FrameTexture(int, float, float) override { return texture; }
    void GetLighting(GVector& ambient, GVector& light) override
    {
        ambient = {0.5f, 0.5f, 0.5f};
        light = {-0.3f, -0.2f, 0.93f};
    }
    int GetSky(GRendSky&) override { return 0; }
    int texture = -1;
};

struct GLDevice {
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    static intptr_t Procedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
    {
        return sys::DefaultWindowProcedure(window, message, wParam, lParam);
    }

    // The device of the whole run, started on first use and kept to the end of the process;
    // null when there is no display.
    static GLDevice* Get()
    {
        static GLDevice* device = [] {
            auto* d = new GLDevice;
            if (!d->Start()) {
                delete d;
                gc = nullptr;
                return static_cast<GLDevice*>(nullptr);
            }
            return d;
        }();
        return device;
    }

    bool Start()
    {
        if (!sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &Procedure)) return false;
        rend.ReadConfig(0);
        if (rend.Select(nullptr, 0, 0, kWidth, kHeight, 32, 0, 1) != 1) return false;
        rend.SetScene(&scene);
        rend.level.backColour[0] = 0.25f;
        rend.level.backColour[1] = 0.5f;
        rend.level.backColour[2] = 0.75f;
        // A round spot, opaque in the middle and clear at the rim, in blue, green, red, alpha;
        // one level, no mipmaps.
        std::vector<uint8_t> pixels(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const float dx = (static_cast<float>(x) - 15.5f) / 16.0f, dy = (static_cast<float>(y) - 15.5f) / 16.0f;
                const float a = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
                uint8_t* p = &pixels[static_cast<size_t>(y * 32 + x) * 4];
                p[0] = p[1] = p[2] = 200;
                p[3] = static_cast<uint8_t>(255.0f * a);
            }
        scene.texture = rend.CreateTexture(pixels.data(), 32, 32, 0, 4);
        return scene.texture >= 0;
    }

    // A fresh frame: cleared, the queues emptied and the view's camera set. The clear is finished
    // here, outside the timing.
    void Begin(GView* view)
    {
        rend.BeginScene();
        rend.Clear(1, 1);
        gl.Finish();
        rend.ResetQueues();
        view->Apply();
        GRendView rv{};
        rv.camera = view->GetPose();
        rend.ComputeLightFactors(rv);
    }

    void Draw()
    {
        rend.SortMaterials();
        rend.CollectBlendedPatches();
        rend.CollectParticles();
        rend.DrawPatchesBlended(nullptr, 0);
        gl.Finish();
    }

    // The pixels of the window, bottom row first, as OpenGL reads them.
    static std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        return frame;
    }

    // Times `queue` and the blended pass over fresh frames of the whole window seen through
    // `view`. Then one more frame counts the pixels the drawing changed from the cleared frame,
    // to show that the variant draws what it claims.
    template <class Queue>
    void Time(benchmark::State& state, GView* view, Queue queue)
    {
        view->SetFov(90.0f);
        view->SetViewport(0, 0, kWidth, kHeight);
        view->Update(0.0f, 900.0f);
        for (auto _ : state) {
            state.PauseTiming();
            Begin(view);
            state.ResumeTiming();
            queue();
            Draw();
        }
        Begin(view);
        const std::vector<uint32_t> cleared = Read();
        queue();
        Draw();
        const std::vector<uint32_t> drawn = Read();
        int covered = 0;
        for (size_t i = 0; i < drawn.size(); ++i)
            covered += (drawn[i] & 0xFFFFFFu) != (cleared[i] & 0xFFFFFFu) ? 1 : 0;
        state.counters["covered"] = covered;
    }

    GClass engine;
    GRendGL rend{nullptr};
    GLBenchScene scene;
};

void BM_TrackDrawGL(benchmark::State& state)
{
    GLDevice* device = GLDevice::Get();
    if (!device) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    TrackScene scene(&device->rend);
    if (scene.Points() != 16 * GTrackStrip::kMaxPoints) {
        state.SkipWithError("the strips are not full");
        return;
    }
    device->Time(state, scene.view, [&] { scene.track.Draw(scene.view); });
    state.counters["queued"] = device->rend.StripCount();
}
BENCHMARK(BM_TrackDrawGL)->Unit(benchmark::kMicrosecond);

void BM_MeteoRenderGL(benchmark::State& state)
{
    GLDevice* device = GLDevice::Get();
    if (!device) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    MeteoScene scene(&device->rend);
    device->Time(state, scene.view, [&] { scene.meteo.Render(scene.view); });
    state.counters["queued"] = device->rend.ParticleCount();
}
BENCHMARK(BM_MeteoRenderGL)->Unit(benchmark::kMicrosecond);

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
