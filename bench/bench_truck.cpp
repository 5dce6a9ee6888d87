// Eight demo trucks on the demo level drive a controls script for 60 s of simulation (12,000
// ticks): target 0.3 s or less (200 times real time on one core). Counters: `realtime`, the
// simulated time over the time taken, and `bytes_per_truck`, what one truck holds of its own (the
// object, its nodes, its emitters and its tyre-track strips): target 256 KB or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>

#include "core/GClass.h"
#include "support/DemoTruckWorld.h"
#include "world/fx/GPlacedEmitter.h"
#include "world/fx/GWheelEmitter.h"

namespace {

constexpr int kTrucks = 8;
constexpr int kTicks = 12000;

// Each truck drives on, steers now and then, sometimes brakes, and all of them start in a ring
// round the stack of boxes.
void Script(int tick, int truck, CarControls& c)
{
    const uint32_t h = (static_cast<uint32_t>(tick / 200) * 2654435761u) ^ (static_cast<uint32_t>(truck) * 40503u);
    c.button[kCtlAccelerate] = tick < 400 || (h % 6) != 0;
    c.button[kCtlBrake] = tick >= 400 && (h % 6) == 0;
    c.button[kCtlLeft] = (h >> 4) % 4 == 0;
    c.button[kCtlRight] = (h >> 4) % 4 == 1;
}

size_t NodeBytes(const GNode* node)
{
    size_t bytes = sizeof(GNode);
    for (GNode* c = node->FirstChild(); c; c = node->NextChild(c)) bytes += NodeBytes(c);
    return bytes;
}

// What one truck holds of its own: the shapes and textures are the library's, shared by all.
size_t TruckBytes(const CCar& car)
{
    size_t bytes = sizeof(CCar) + (car.node ? NodeBytes(car.node) : 0);
    for (const GWheelEmitter* e : car.wheelEmitters)
        if (e) bytes += sizeof(GWheelEmitter);
    if (car.engineEmitter) bytes += sizeof(GPlacedEmitter);
    for (const CarWheel& w : car.wheels)
        if (w.trackStrip >= 0) bytes += sizeof(GTrackStrip);
    return bytes;
}

void BM_EightDemoTrucks(benchmark::State& state)
{
    GClass engine;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrundo-bench-truck";
    testsupport::DemoTruckWorld scene(dir);
    if (!scene.loaded) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    for (int i = 0; i < kTrucks; ++i) {
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
        const Matrix34 place =
            testsupport::DemoTruckWorld::Place(-10.0f + 14.0f * std::sin(a), -30.0f + 14.0f * std::cos(a), 0.0f,
                                               a + std::numbers::pi_v<float>);
        if (!scene.AddTruck(place)) {
            state.SkipWithError("a demo truck could not be made");
            return;
        }
    }
    // The start state every run goes back to, as a race restart does.
    scene.bodies.SaveStates();
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.bodies.LoadStates();
        scene.tick = 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        scene.Run(kTicks, Script);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double simulated = static_cast<double>(kTicks) / CRigidBodyWorld::kTicksPerSecond * state.iterations();
    state.counters["realtime"] = seconds > 0.0 ? simulated / seconds : 0.0;
    state.counters["bytes_per_truck"] = static_cast<double>(TruckBytes(*scene.trucks[0]));
}
BENCHMARK(BM_EightDemoTrucks)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
