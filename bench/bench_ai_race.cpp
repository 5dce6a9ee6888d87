// Computer drivers on the demo track through the race mode, stepped back to back on one core:
// - BM_EightComputerTrucks: a two-lap Circuit Race of eight computer-driven trucks (the player's
//   handed to the computer as well), from "GO!" until every truck is in: target at least 50 times
//   real time. Counters: `realtime`, the simulated time over the time taken, and `finished`, the
//   trucks that finished.
// - BM_OptimiserPass: one optimiser pass over the demo graph: target 30 s or less. Counters:
//   `links` driven and `succeeded`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/GClass.h"
#include "sim/CAIGraph.h"
#include "sim/GameParams.h"
#include "support/RaceHarness.h"
#include "sys/SysMessageBox.h"

namespace {

constexpr int kTrucks = 8;
constexpr int kTicksPerSecond = CRigidBodyWorld::kTicksPerSecond;
constexpr int kMostTicks = 20 * 60 * kTicksPerSecond;   // a race that never ends stops here

// The demo race loaded and counted down to "GO!", every truck computer-driven.
std::unique_ptr<testsupport::RaceHarness> StartRace(const std::filesystem::path& dir, int trucks, int laps)
{
    testsupport::RaceHarness::Options options;
    options.startDelay = 0.0f;
    options.lapsOption = laps - 1;
    auto h = std::make_unique<testsupport::RaceHarness>(dir, options);
    if (!h->ready) return nullptr;
    h->app->gameParams[GP_END_DELAY] = 3600.0f;
    h->app->gameParams[GP_PLAYER_END_DELAY] = 3600.0f;
    if (h->Start(2, [](CLevel& level) { level.useAI = 1; }) != 1) return nullptr;
    if (!h->FieldOfComputers(trucks)) return nullptr;
    return h;
}

// Counts the race down again from the saved start; false when the trucks never got going.
bool Restart(testsupport::RaceHarness& h)
{
    h.level->ResetRace();
    return h.RunUntil([&] { return h.level->playerCar->raceState == CCar::kRacing; }, 20.0f);
}

// One step of the race as its loop takes it, without waiting for the clock.
void Step(testsupport::RaceHarness& h)
{
    CLevel& level = *h.level;
    ++level.currentTick;
    h.app->UpdateClock();
    h.app->rigidBodies.Simulate(static_cast<int>(level.currentTick), 1, 1, 0);
}

int Finished(testsupport::RaceHarness& h)
{
    int n = 0;
    for (CControl* c : h.app->rigidBodies.Cars()) n += static_cast<CCar*>(c)->raceState == CCar::kFinished;
    return n;
}

void BM_EightComputerTrucks(benchmark::State& state)
{
    GClass engine;
    auto h = StartRace(std::filesystem::temp_directory_path() / "kestrundo-bench-ai-race", kTrucks, 2);
    if (!h) {
        state.SkipWithError("the demo race did not start");
        return;
    }
    double seconds = 0.0, simulated = 0.0;
    int finished = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!Restart(*h)) {
            state.SkipWithError("the race did not start");
            return;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        int ticks = 0;
        while (Finished(*h) < kTrucks && ticks < kMostTicks) {
            Step(*h);
            ++ticks;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated += static_cast<double>(ticks) / kTicksPerSecond;
        finished = Finished(*h);
    }
    state.counters["realtime"] = seconds > 0.0 ? simulated / seconds : 0.0;
    state.counters["finished"] = finished;
}
BENCHMARK(BM_EightComputerTrucks)->Unit(benchmark::kSecond)->Iterations(1);

void BM_OptimiserPass(benchmark::State& state)
{
    GClass engine;
    auto h = StartRace(std::filesystem::temp_directory_path() / "kestrundo-bench-ai-optimiser", 1, 1);
    if (!h || !Restart(*h)) {
        state.SkipWithError("the demo race did not start");
        return;
    }
    CAIGraph& graph = h->app->rigidBodies.aiGraph;
    // The box at the pass's end is answered at once.
    sys::SetMessageBoxSink([](const sys::MessageBoxRequest&) { return sys::kIdOk; });
    int succeeded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int l = 0; l < graph.LinkCount(); ++l) graph.Link(l).successes = graph.Link(l).attempts = 0;
        state.ResumeTiming();
        graph.StartOptimize(0);
        for (int ticks = 0; graph.IsOptimizing() && ticks < kMostTicks * 10; ++ticks) Step(*h);
        if (graph.IsOptimizing()) graph.FinishOptimize(1);
    }
    for (int l = 0; l < graph.LinkCount(); ++l) succeeded += graph.Link(l).successes;
    sys::SetMessageBoxSink(nullptr);
    state.counters["links"] = graph.LinkCount();
    state.counters["succeeded"] = succeeded;
}
BENCHMARK(BM_OptimiserPass)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
