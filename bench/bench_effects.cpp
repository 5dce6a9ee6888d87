// Effects of one frame. Tyre tracks: 16 wheels' strips, each full (500 points in segments of up to
// 42 pairs), all in front of the camera within the fade range, classified, faded and queued for
// one view (target: 0.2 ms or less). Weather: 625 particles, half rain and half snow, each drawn
// at up to eight places around the camera, under four shelters (target: 0.3 ms or less).
#include <benchmark/benchmark.h>

#include "BenchView.h"
#include "render/GRend.h"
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

} // namespace

BENCHMARK_MAIN();
