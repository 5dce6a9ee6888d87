// The rigid-body world over the demo level's bodies: all of them thrown down at 5 m/s from half a
// metre above their resting places, 400 steps as they land and settle (target: 40 ms or less,
// 50 times real time), and 400 steps with every body asleep (0.4 ms or less).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "core/GClass.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KSetArchiveWriter.h"
#include "sim/CRigidBodyWorld.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GWorld.h"

namespace {

constexpr int kSteps = 400;

// The demo level loaded as the race loads it, without window or renderer.
class DemoScene {
public:
    DemoScene()
    {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / "kestrundo-bench-sim";
        fs::create_directories(dir / "obj");
        fs::create_directories(dir / "world");
        kdata::WriteBytes((dir / "obj" / "demo.g").string(), kdata::BuildObjectLibrary(kdata::DemoObjectLibrary()));
        kdata::WriteBytes((dir / "world" / "demo.hi").string(), kdata::BuildLevel(kdata::DemoLevel()));
        kdata::WriteAnimFile((dir / "world" / "demo.mv").string(), kdata::DemoMotion());
        world = std::make_unique<GWorld>();
        world->context.registry = &registry;
        kdata::PointWorldAt(world->context, (dir / "obj").string(), (dir / "world").string());
        world->context.physics = &bodies;
        world->context.loadMotionFile = [this](const char* path) { bodies.LoadFile(path); };
        bodies.SetScene(world.get());
        bodies.Reset();
        world->OpenLibraries();
        world->CreateGlobalLight();
        loaded = world->LoadLevel("demo") == 1;
        bodies.SetGravity(1.0f);
        bodies.StartDefaultAnimation();
        bodies.SaveStates();
        bodies.LoadStates();
    }
    ~DemoScene()
    {
        bodies.ClearWorld();
        world->context.physics = nullptr;
    }
    // Back to the loaded state, every body asleep where it rests.
    void Restore()
    {
        bodies.LoadStates();
        tick = 0;
    }
    // Every body woken as a hit wakes it, then put half a metre up, falling at 5 m/s.
    void ThrowAll()
    {
        for (CControl* c : bodies.Sleeping()) static_cast<CRigidBody*>(c)->record.contactCount = 1;
        bodies.Simulate(++tick, 1, 1, 0);
        for (CControl* c : bodies.Active()) {
            auto* body = static_cast<CRigidBody*>(c);
            body->dynamic.position.z += 0.5f;
            body->dynamic.velocity = {0.0f, 0.0f, -5.0f};
            body->smoothedLinear = body->dynamic.velocity;
            body->SyncNode();
        }
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i) bodies.Simulate(++tick, i == 0, i == steps - 1, 0);
    }

    GClass engine;
    GNodeRegistry registry;
    std::unique_ptr<GWorld> world;
    CRigidBodyWorld bodies;
    bool loaded = false;
    int tick = 0;
};

void BM_DemoBodiesFalling(benchmark::State& state)
{
    DemoScene scene;
    if (!scene.loaded) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    int awake = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Restore();
        scene.ThrowAll();
        awake = static_cast<int>(scene.bodies.Active().size());
        state.ResumeTiming();
        scene.Run(kSteps);
    }
    state.counters["bodies"] = awake;
    state.counters["asleepAfter"] = static_cast<double>(scene.bodies.Sleeping().size());
}
BENCHMARK(BM_DemoBodiesFalling)->Unit(benchmark::kMillisecond);

void BM_DemoBodiesAsleep(benchmark::State& state)
{
    DemoScene scene;
    if (!scene.loaded) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    scene.Restore();
    for (auto _ : state) scene.Run(kSteps);
    state.counters["asleep"] = static_cast<double>(scene.bodies.Sleeping().size());
}
BENCHMARK(BM_DemoBodiesAsleep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
