// The server's side of a network race with eight trucks on the demo track (computer-driven, so
// they spread out over the lap as a race does), through the race harness:
// - BM_BuildRaceState: the server builds one state packet of the eight trucks (what it does 20
//   times a second). Target: at most 0.1 ms. Counter: `bytes`, the packet's size.
// - BM_StateTrafficToOneClient: a minute of that race, its states and the moving objects' states
//   as the server sends them to one client. Target: at most 64 kB/s. Counters: `kB_per_s` of the
//   game's packets and `wire_kB_per_s` with the 28 bytes of IP and UDP headers of each datagram;
//   `all_objects_awake_kB_per_s`, what the level's objects would add (on the wire) were every one
//   of them moving at once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/GClass.h"
#include "net/GNetMessage.h"
#include "net/GNetPlayerInfo.h"
#include "net/GNetSession.h"
#include "race/CNetRace.h"
#include "sim/GameParams.h"
#include "support/RaceHarness.h"

namespace {

constexpr int kTrucks = 8;
constexpr int kWireHeader = 28;   // IPv4 and UDP

// The demo race past "GO!" with eight computer-driven trucks, each a player of a session (the
// server's truck and seven of joined computers), and the network side of the race on it.
struct NetRaceBench {
    std::unique_ptr<testsupport::RaceHarness> harness;
    std::unique_ptr<CNetRace> net;

    bool Start(const std::filesystem::path& dir)
    {
        testsupport::RaceHarness::Options options;
        options.startDelay = 0.0f;
        harness = std::make_unique<testsupport::RaceHarness>(dir, options);
        if (!harness->ready) return false;
        CGameApp& app = *harness->app;
        app.gameParams[GP_END_DELAY] = 3600.0f;
        if (harness->Start(2, [](CLevel& level) { level.useAI = 1; }) != 1) return false;
        if (!harness->FieldOfComputers(kTrucks)) return false;
        if (!harness->RunUntil([&] { return harness->level->playerCar->raceState == CCar::kRacing; }, 20.0f)) return false;
        GNetSession& session = app.net;
        session.mode = GNetSession::kModeServer;
        session.sessionId = 1;
        const std::vector<CControl*>& cars = app.rigidBodies.Cars();
        for (size_t k = 0; k < cars.size(); ++k) {
            auto player = std::make_unique<GNetPlayerInfo>();
            player->ownerSessionId = static_cast<int>(k) + 1;
            player->driverName = static_cast<CCar*>(cars[k])->driverName;
            player->car = static_cast<CCar*>(cars[k]);
            session.players.push_back(std::move(player));
        }
        CNetRace::Links links;
        links.world = &app.rigidBodies;
        links.rules = harness->level->Rules();
        links.session = &session;
        links.drivers = &app.drivers;
        links.groups = &app.checkpoints;
        net = std::make_unique<CNetRace>(links);
        // Half a minute in, the field has spread out.
        harness->Run(30.0f, 20);
        return net->IsServer();
    }
    ~NetRaceBench()
    {
        net.reset();
        if (harness) harness->app->net.players.clear();
    }
};

void BM_BuildRaceState(benchmark::State& state)
{
    GClass engine;
    NetRaceBench bench;
    if (!bench.Start(std::filesystem::temp_directory_path() / "kestrundo-bench-net-state")) {
        state.SkipWithError("the demo race did not start");
        return;
    }
    GNetMessage message;
    const int tick = static_cast<int>(bench.harness->level->currentTick);
    for (auto _ : state) {
        bench.net->BuildState(tick, message);
        benchmark::DoNotOptimize(message.Data());
    }
    state.counters["bytes"] = message.WriteLength();
}
BENCHMARK(BM_BuildRaceState)->Unit(benchmark::kMicrosecond);

void BM_StateTrafficToOneClient(benchmark::State& state)
{
    GClass engine;
    NetRaceBench bench;
    if (!bench.Start(std::filesystem::temp_directory_path() / "kestrundo-bench-net-traffic")) {
        state.SkipWithError("the demo race did not start");
        return;
    }
    constexpr int kSeconds = 60;
    double bytes = 0.0, datagrams = 0.0;
    for (auto _ : state) {
        testsupport::RaceHarness& h = *bench.harness;
        GNetMessage message;
        for (int tick = 0; tick < kSeconds * CRigidBodyWorld::kTicksPerSecond; ++tick) {
            CLevel& level = *h.level;
            ++level.currentTick;
            h.app->UpdateClock();
            h.app->rigidBodies.Simulate(static_cast<int>(level.currentTick), 1, 1, 0);
            if (level.currentTick % CNetRace::kStateInterval != 0) continue;
            bench.net->BuildState(static_cast<int>(level.currentTick), message);
            bytes += message.WriteLength();
            ++datagrams;
            for (const GNetBodyStates& bodies : bench.net->BodyStates(static_cast<int>(level.currentTick))) {
                GNetBuild(message, 1, bodies);
                bytes += message.WriteLength();
                ++datagrams;
            }
        }
    }
    const double seconds = static_cast<double>(kSeconds) * static_cast<double>(state.iterations());
    state.counters["kB_per_s"] = bytes / 1024.0 / seconds;
    state.counters["wire_kB_per_s"] = (bytes + kWireHeader * datagrams) / 1024.0 / seconds;
    state.counters["datagrams_per_s"] = datagrams / seconds;
    // The worst the level's objects add: every one of them awake at once, a second's states of them.
    CRigidBodyWorld& world = bench.harness->app->rigidBodies;
    std::vector<CRigidBody*> bodies;
    for (CControl* c : world.Controls())
        if (c->IsKindOf(CControl::kRigidBody) && !c->IsKindOf(CControl::kCar)) bodies.push_back(static_cast<CRigidBody*>(c));
    for (CRigidBody* body : bodies) world.Wake(*body);
    double objectBytes = 0.0;
    GNetMessage message;
    const int tick = static_cast<int>(bench.harness->level->currentTick);
    for (int k = 1; k <= CRigidBodyWorld::kTicksPerSecond / CNetRace::kStateInterval; ++k)
        for (const GNetBodyStates& states : bench.net->BodyStates(tick + k * CNetRace::kStateInterval)) {
            GNetBuild(message, 1, states);
            objectBytes += message.WriteLength() + kWireHeader;
        }
    state.counters["objects"] = static_cast<double>(bodies.size());
    state.counters["all_objects_awake_kB_per_s"] = objectBytes / 1024.0;
}
BENCHMARK(BM_StateTrafficToOneClient)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
