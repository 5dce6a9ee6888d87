// One frame of particles: 32 stone emitters holding about 300 stones each (9,600 in all), thrown
// up and bouncing on the slope of the demo terrain, are updated once and
// queued for one view (target: 1 ms or less per frame). The stones meet the terrain through the
// world's own collision query, as in a race. A second case does the same with smoke (no collision
// queries).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchMeshes.h"
#include "BenchView.h"
#include "kdata/KDemoMeshes.h"
#include "render/GRend.h"
#include "world/GWorld.h"
#include "world/fx/GParticlePool.h"
#include "world/fx/GPlacedEmitter.h"

namespace {

constexpr int kEmitters = 32;
constexpr float kFrame = 1.0f / 60.0f;
// The emitters stand in four rows 8 apart from y = 200 up the slope, within the 50 units of the
// camera inside which emitters keep their full rate.
constexpr float kFirstRow = 200.0f;
constexpr float kCameraBack = 20.0f;

class DrawingRend : public GRend {
public:
    DrawingRend() : GRend(nullptr) { settings.particlesActive = 1; }
};

struct Scene {
    explicit Scene(int kind)
    {
        app.rend = &rend;
        app.fx.pool = &pool;
        app.fx.simClock = [this] { return now; };
        app.fx.timeSeed = [] { return 4242u; };
        // The stones keep the query the world wired up: every collidable root, here the terrain.
        PlaceDemoTerrain(world, loaded);
        const float cameraY = kFirstRow - kCameraBack;
        view = AddBenchView(world, {0.0f, cameraY, kdata::DemoValleyHeight(0.0f, cameraY) + 3.0f});
        GMaterialDesc sprite;
        const int material = rend.RegisterMaterial(&sprite);

        // 300 particles each in the steady state: 100 a second living 3 seconds.
        for (int i = 0; i < kEmitters; ++i) {
            auto e = std::make_unique<GPlacedEmitter>(&app);
            e->params.kind = kind;
            e->params.spread = 3.0f;
            e->params.baseVelocity = {0.0f, 0.0f, 3.0f};
            e->block.material = material;
            e->block[GParticleParams::INTENSITY] = 100.0f;
            e->block[GParticleParams::TIME] = 2.5f;
            e->block[GParticleParams::TIME2] = 0.5f;
            e->block[GParticleParams::OPAC] = 1.0f;
            e->block[GParticleParams::OPAC_CHANGE] = 0.95f / 3.0f;
            Matrix34 m = IdentityMatrix34();
            // A unit above the ground.
            const float x = static_cast<float>(i % 8) * 6.0f - 21.0f;
            const float y = kFirstRow + static_cast<float>(i / 8) * 8.0f;
            m.t = {x, y, kdata::DemoValleyHeight(x, y) + 1.0f};
            e->SetMatrix(m);
            e->SetMatrix(m);
            e->Place();
            emitters.push_back(std::move(e));
        }
        for (int i = 0; i < 240; ++i) Frame();   // four seconds to the steady state
    }

    void Frame()
    {
        now += kFrame;
        rend.ResetQueues();
        for (GEmitter* e = app.liveEmitters; e; e = e->nextLive) e->Update();
        for (GEmitter* e = app.liveEmitters; e; e = e->nextLive) e->DrawParticles(view);
        rend.CollectParticles();
    }

    int Particles() const
    {
        int n = 0;
        for (const auto& e : emitters) n += e->ParticleCount();
        return n;
    }
    int Resting() const
    {
        int n = 0;
        for (const auto& e : emitters)
            for (const GParticle* p = e->firstParticle; p; p = p->next) n += p->resting;
        return n;
    }

    float now = 0.0f;
    int loaded = 0;
    DrawingRend rend;
    GParticlePool pool;
    GWorld world;
    GWorldContext& app = world.context;
    GView* view = nullptr;
    std::vector<std::unique_ptr<GPlacedEmitter>> emitters;
};

void BM_StoneFrame(benchmark::State& state)
{
    Scene scene(kEmitStone);
    if (!scene.loaded) state.SkipWithError("the demo terrain did not load");
    for (auto _ : state) scene.Frame();
    state.counters["particles"] = scene.Particles();
    state.counters["resting"] = scene.Resting();
    state.counters["queued"] = scene.rend.ParticleCount();
}
BENCHMARK(BM_StoneFrame)->Unit(benchmark::kMillisecond);

void BM_SmokeFrame(benchmark::State& state)
{
    Scene scene(kEmitSmoke);
    for (auto _ : state) scene.Frame();
    state.counters["particles"] = scene.Particles();
    state.counters["queued"] = scene.rend.ParticleCount();
}
BENCHMARK(BM_SmokeFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
