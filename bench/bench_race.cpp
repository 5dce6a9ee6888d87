// A race on the demo track through OpenGL at 800 x 600 (needs a display; make bench runs it under
// Xvfb), on the race harness's data and clock with the game's own window and renderer:
//  - BM_RaceFrame: one race frame after "GO!" (the steps of 16 ms, the world, the 2D pass and
//    the present), against BM_RaceClearAndPresent, a frame that only clears and presents, on
//    the same window in the same run. Target: at most 8 times the empty frame.
//  - BM_RaceFrameHudInTurns: race frames with the HUD and with the NO_HUD switch on, in turns; the HUD's
//    cost per frame is the difference between the two halves (one iteration is one frame of each).
//  - BM_LevelLoad: from the files to the first drawn race frame (display start, the race's
//    pictures, the level, the trucks, the textures from the cache the first load wrote).
//    Target: at most 1 s.
//  - BM_ArenaLoad: the same on the quarry arena, the duel's level. Target: at most 1 s.
// The ratio and where a race frame's time goes (the game's profiler sections) are written to
// stderr, so that --benchmark_format=json stays valid on stdout.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include "core/CProfileScope.h"
#include "core/GClass.h"
#include "core/GDevSwitches.h"
#include "support/RaceHarness.h"
#include "sys/SysWindow.h"

namespace {

constexpr uint64_t kFrameMs = 16;

struct RaceBench {
    std::unique_ptr<GClass> engine;
    std::unique_ptr<testsupport::RaceHarness> harness;
    std::string why;

    // The race on the valley, or (`onArena`) on the quarry arena.
    bool Start(bool onArena = false)
    {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / (onArena ? "kestrundo-bench-arena" : "kestrundo-bench-race");
        std::error_code ec;
        fs::remove_all(dir, ec);
        engine = std::make_unique<GClass>();
        testsupport::RaceHarness::Options options;
        options.startDelay = 0.0f;   // "GO!" 4.5 s after loading
        options.arena = onArena;
        if (onArena) options.gameMode = kRududAdozEvov;
        harness = std::make_unique<testsupport::RaceHarness>(dir, options);
        if (!harness->ready) {
            why = "the demo data could not be written";
            return false;
        }
        // The game's own display in a window, not the harness's null renderer.
        harness->app->displayOverride = nullptr;
        gc->config.SetInt("display", "inWindow", 1);
        gc->config.SetInt("display", "type", 0);
        if (!sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc)) {
            why = "no window class";
            return false;
        }
        if (harness->Start() != 1) {
            why = "the race did not load";
            return false;
        }
        // On to "GO!" and a little further, the truck driving.
        harness->keys = [](int, uint8_t* keys) { keys[0xC8] = 0x80; };
        const bool started = harness->RunUntil([this] { return harness->level->lastCountdown == 3267; }, 10.0f, kFrameMs);
        harness->Run(0.5f, kFrameMs);
        if (!started) {
            why = "the race did not start";
            return false;
        }
        return true;
    }
    void Stop()
    {
        harness.reset();
        gc = nullptr;
        engine.reset();
    }
};

RaceBench* g_bench = nullptr;

// Processor ticks per profiler section over the race frames.
uint64_t g_sectionTicks[kProfileSections] = {};
uint64_t g_frameTicks = 0;

void BM_RaceFrame(benchmark::State& state)
{
    uint64_t before[kProfileSections];
    std::copy(std::begin(gProfiler.ticks), std::end(gProfiler.ticks), before);
    const uint64_t start = ProfilerTicks();
    for (auto _ : state) g_bench->harness->Frame(kFrameMs);
    g_frameTicks += ProfilerTicks() - start;
    for (int i = 0; i < kProfileSections; ++i) g_sectionTicks[i] += gProfiler.ticks[i] - before[i];
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The HUD's cost: frames with and without it in turns, timed one by one, so that both halves
// see the same stretch of the race (the truck drives on) and the same load on the machine. Two
// benchmarks run one after the other would also measure how both changed in between.
double g_hudFrameSeconds = 0.0, g_bareFrameSeconds = 0.0;
int64_t g_hudPairs = 0;

void BM_RaceFrameHudInTurns(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    float& noHud = g_bench->harness->app->switches[kSwitchNoHud];
    const float was = noHud;
    double with = 0.0, without = 0.0;
    int64_t pairs = 0;
    for (auto _ : state) {
        // Which goes first alternates, so neither half always follows the other.
        for (int half = 0; half < 2; ++half) {
            const bool hud = (half == 0) == (pairs % 2 == 0);
            noHud = hud ? 0.0f : 1.0f;
            const Clock::time_point start = Clock::now();
            g_bench->harness->Frame(kFrameMs);
            (hud ? with : without) += std::chrono::duration<double>(Clock::now() - start).count();
        }
        ++pairs;
    }
    noHud = was;
    g_hudFrameSeconds = with;
    g_bareFrameSeconds = without;
    g_hudPairs = pairs;
    if (pairs > 0) {
        state.counters["hud_us"] = 1e6 * (with - without) / static_cast<double>(pairs);
        state.counters["bare_us"] = 1e6 * without / static_cast<double>(pairs);
    }
}
BENCHMARK(BM_RaceFrameHudInTurns)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_RaceClearAndPresent(benchmark::State& state)
{
    GRend& rend = *g_bench->harness->app->activeRend;
    for (auto _ : state) benchsupport::ClearAndPresent(rend);
}
BENCHMARK(BM_RaceClearAndPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_LevelLoad(benchmark::State& state)
{
    testsupport::RaceHarness& h = *g_bench->harness;
    for (auto _ : state) {
        state.PauseTiming();
        h.level->Shutdown();
        state.ResumeTiming();
        if (h.level->Start(2) != 1) {
            state.SkipWithError("the race did not load");
            break;
        }
        h.Frame(kFrameMs);
    }
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The valley's race makes way for one on the arena before the timed loads (timing starts with
// the loop).
void BM_ArenaLoad(benchmark::State& state)
{
    g_bench->Stop();
    if (!g_bench->Start(true)) {
        state.SkipWithError(g_bench->why.c_str());
        return;
    }
    BM_LevelLoad(state);
}
BENCHMARK(BM_ArenaLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

template <class Base>
void RunAll()
{
    benchsupport::RatioReporter<Base> reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.Time("BM_RaceFrame"), empty = reporter.Time("BM_RaceClearAndPresent");
    if (frame > 0.0 && empty > 0.0)
        std::fprintf(stderr, "race frame %.1f us, clear and present %.1f us: ratio %.2f (target at most 8)\n", frame,
                     empty, frame / empty);
    if (g_hudPairs > 0) {
        const double pairs = static_cast<double>(g_hudPairs);
        std::fprintf(stderr, "race frames in turns: %.1f us with the HUD, %.1f us without: the HUD costs %.1f us a frame\n",
                     1e6 * g_hudFrameSeconds / pairs, 1e6 * g_bareFrameSeconds / pairs,
                     1e6 * (g_hudFrameSeconds - g_bareFrameSeconds) / pairs);
    }
    if (g_frameTicks > 0) {
        // The outer sections of a frame; the inner ones are parts of them.
        std::vector<std::pair<uint64_t, int>> sections;
        for (int i = 0; i < kProfileSections; ++i)
            if (g_sectionTicks[i] > 0) sections.emplace_back(g_sectionTicks[i], i);
        std::sort(sections.rbegin(), sections.rend());
        std::fprintf(stderr, "where a race frame's time goes (share of the frame, sections nest):\n");
        for (const auto& [ticks, i] : sections)
            std::fprintf(stderr, "  %-32s %5.1f%%\n", ProfilerSectionName(i),
                         100.0 * static_cast<double>(ticks) / static_cast<double>(g_frameTicks));
    }
    if (const double load = reporter.Time("BM_LevelLoad"); load > 0.0)
        std::fprintf(stderr, "level load to the first drawn frame %.0f ms (target at most 1000)\n", load);
    if (const double load = reporter.Time("BM_ArenaLoad"); load > 0.0)
        std::fprintf(stderr, "arena load to the first drawn frame %.0f ms (target at most 1000)\n", load);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("ALSOFT_DRIVERS", "null", 0);   // the race's sounds play into nothing
    setenv("KESTRUNDO_MSGBOX_ANSWERS", "", 0);
    bool json = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_format=json") == 0) json = true;
    benchmark::Initialize(&argc, argv);
    RaceBench bench;
    g_bench = &bench;
    if (!bench.Start()) {
        std::fprintf(stderr, "bench_race: %s\n", bench.why.c_str());
        bench.Stop();
        return 1;
    }
    if (json) RunAll<benchmark::JSONReporter>();
    else RunAll<benchmark::ConsoleReporter>();
    bench.Stop();
    benchmark::Shutdown();
    return 0;
}
