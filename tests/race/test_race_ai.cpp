// Computer drivers racing on the demo track through the race mode: the graph optimiser's pass
// over the demo graph, a lap of eight computer-driven trucks that every truck finishes, that
// repeats tick for tick from the same seed, and whose first seconds a restart repeats, the wreck
// hunt's every wreck taken, and starts where no computer truck pushes the standing player.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kdata/KDemoTrack.h"
#include "race/CLevel.h"
#include "sim/CAIGraph.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "sys/SysMessageBox.h"

namespace {

using testsupport::RaceHarness;

constexpr int kTrucks = 8;
constexpr int kTicksPerSecond = CRigidBodyWorld::kTicksPerSecond;

class RaceAI : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        sys::SetMessageBoxSink(nullptr);
        harness.reset();
        WarningLogTest::TearDown();
    }
    // A one-lap Circuit Race of eight computer-driven trucks, started and counted down.
    RaceHarness& StartEight(int gameMode = kCircuitRace, int lapsOption = 0)
    {
        RaceHarness::Options options;
        options.startDelay = 0.0f;
        options.gameMode = gameMode;
        options.lapsOption = lapsOption;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race_ai"), options);
        EXPECT_TRUE(harness->ready);
        RaceHarness& h = *harness;
        EXPECT_EQ(h.Start(2, [](CLevel& level) { level.useAI = 1; }), 1) << Warnings();
        EXPECT_TRUE(h.FieldOfComputers(kTrucks));
        h.level->ResetRace();
        return h;
    }
    std::vector<CCar*> Trucks()
    {
        std::vector<CCar*> out;
        for (CControl* c : harness->app->rigidBodies.Cars()) out.push_back(static_cast<CCar*>(c));
        return out;
    }
    // What moves in a tick, of every truck: its body, its drive train, its controls and its lap.
    // Times on the simulation clock are left out, so that a restart, which does not turn the
    // clock back, can be compared with the start.
    std::vector<uint8_t> Motion()
    {
        std::vector<uint8_t> bytes;
        auto put = [&](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            bytes.insert(bytes.end(), b, b + n);
        };
        for (CCar* car : Trucks()) {
            put(&car->dynamic.position, sizeof car->dynamic.position);
            put(&car->dynamic.velocity, sizeof car->dynamic.velocity);
            put(car->dynamic.R.m, sizeof car->dynamic.R.m);
            put(&car->dynamic.angularMomentum, sizeof car->dynamic.angularMomentum);
            put(car->controls.axis, sizeof car->controls.axis);
            put(&car->engineSpeed, sizeof car->engineSpeed);
            put(&car->gear, sizeof car->gear);
            put(&car->aiState, sizeof car->aiState);
            put(&car->nextCheckpoint, sizeof car->nextCheckpoint);
            put(&car->lap, sizeof car->lap);
            put(&car->raceState, sizeof car->raceState);
        }
        return bytes;
    }
    // Records the motion after every tick until every truck finished or `seconds` of race
    // clock passed. No truck reads keys, so the frames are one tick long and the motion is taken
    // after each.
    std::vector<std::vector<uint8_t>> Record(float seconds, const std::function<bool()>& done)
    {
        std::vector<std::vector<uint8_t>> ticks;
        const uint64_t tickMs = 1000 / kTicksPerSecond;
        harness->RunUntil(
            [&] {
                ticks.push_back(Motion());
                return done();
            },
            seconds, tickMs);
        return ticks;
    }
    bool AllFinished()
    {
        for (CCar* car : Trucks())
            if (car->raceState != CCar::kFinished) return false;
        return true;
    }

    std::unique_ptr<RaceHarness> harness;
};

TEST_F(RaceAI, OneOptimiserPassOverTheDemoGraphDrivesEveryLinkSuccessfully)
{
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race_ai"), options);
    ASSERT_TRUE(harness->ready);
    RaceHarness& h = *harness;
    std::vector<std::string> boxes;
    sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return sys::kIdOk;
    });
    ASSERT_EQ(h.Start(), 1) << Warnings();
    CAIGraph& graph = h.app->rigidBodies.aiGraph;
    ASSERT_GT(graph.LinkCount(), 0);
    ASSERT_TRUE(h.RunUntil([&] { return h.level->playerCar->raceState == CCar::kRacing; }, 10.0f));
    for (int l = 0; l < graph.LinkCount(); ++l) graph.Link(l).successes = graph.Link(l).attempts = 0;
    // The drive puts the truck down 1.5 m below the node: every node of the demo graph stands
    // higher than that above whatever lies under it (but the player's truck on its start).
    for (int n = 0; n < graph.NodeCount(); ++n) {
        GVector ground = graph.Node(n).matrix.t;
        ground.z -= 100.0f;
        h.app->rigidBodies.DropToGround(h.level->playerCar->node, ground);
        EXPECT_GT(graph.Node(n).matrix.t.z - ground.z, 2.0f) << n;
    }

    graph.StartOptimize(0);
    ASSERT_EQ(graph.IsOptimizing(), 1);
    // Many steps a frame: the whole pass takes a few seconds of the harness's clock.
    ASSERT_TRUE(h.RunUntil([&] { return graph.IsOptimizing() == 0; }, 600.0f));
    EXPECT_EQ(boxes, std::vector<std::string>{"AI OPTimizing finished"});
    std::vector<int> failed;
    for (int l = 0; l < graph.LinkCount(); ++l) {
        EXPECT_EQ(graph.Link(l).attempts, 1) << "link " << l;
        if (graph.Link(l).successes != 1) failed.push_back(l);
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " of " << graph.LinkCount() << " links failed, the first "
                                << failed.front();
}

// Every truck finishes the lap within five minutes of race clock; the same seed and clock give
// the same world at every tick.
TEST_F(RaceAI, EightComputerTrucksFinishTheLapTheSameWayTwice)
{
    StartEight();
    ASSERT_EQ(Trucks().size(), static_cast<size_t>(kTrucks));
    const std::vector<std::vector<uint8_t>> first = Record(300.0f, [&] { return AllFinished(); });
    for (CCar* car : Trucks())
        EXPECT_EQ(car->raceState, CCar::kFinished)
            << car->driverName << " at checkpoint " << car->nextCheckpoint << ", (" << car->dynamic.position.x
            << ", " << car->dynamic.position.y << ")";

    harness.reset();
    StartEight();
    const std::vector<std::vector<uint8_t>> second = Record(300.0f, [&] { return AllFinished(); });
    ASSERT_EQ(second.size(), first.size());
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
}

// In the wreck hunt with all fifteen wrecks out, the eight drivers between them take every wreck
// within five minutes of simulation clock: every wreck of the valley is within a truck's reach.
TEST_F(RaceAI, EightComputerTrucksTakeEveryWreck)
{
    RaceHarness& h = StartEight(kDizozErevi, 1);
    CCarRace& race = *h.app->rigidBodies.race;
    const int wrecks = race.ActiveCount(8);
    ASSERT_EQ(wrecks, kdata::kDemoWrecks);
    auto allTaken = [&] {
        for (int i = 0; i < wrecks; ++i)
            if (!race.WreckTakenByAll(i)) return false;
        return true;
    };
    const float start = h.app->rigidBodies.SimClock();
    const bool taken = h.RunUntil(allTaken, 300.0f, 1000 / kTicksPerSecond);
    std::string left;
    for (int i = 0; i < wrecks; ++i)
        if (!race.WreckTakenByAll(i)) left += " " + std::to_string(i);
    EXPECT_TRUE(taken) << "not taken:" << left;
    EXPECT_LE(h.app->rigidBodies.SimClock() - start, 300.0f);
}

// Twenty starts, each with other opponents on other start positions, in the lap race and the
// wreck hunt, half of them with the whole grid full: the player holds no key, and in the first
// five seconds after "GO!" no computer truck moves the player's standing truck (by more than a
// truck settling on its wheels may).
TEST_F(RaceAI, NoComputerTruckMovesTheStandingPlayerInTheFirstFiveSeconds)
{
    constexpr int kStarts = 20;
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("starts"), options);
    RaceHarness& h = *harness;
    ASSERT_TRUE(h.ready);
    // One race after another in one program, as a player races them.
    for (int s = 0; s < kStarts; ++s) {
        h.level.reset();
        h.app->drivers.gameMode = s % 2 ? kDizozErevi : kCircuitRace;
        h.app->drivers.wrecksOption = s % 3;
        const uint32_t seed = 1000u + 7919u * static_cast<uint32_t>(s);
        uint32_t pick = seed;
        h.app->drivers.PickOpponents(&pick);
        ASSERT_EQ(h.Start(2, [seed](CLevel& level) { level.raceSeed = seed; }), 1) << Warnings();
        CCar* player = h.level->playerCar;
        ASSERT_NE(player, nullptr);
        if (s % 4 >= 2) {
            for (int k = static_cast<int>(Trucks().size()); k < kTrucks; ++k)
                ASSERT_NE(h.AddCar(("Computer " + std::to_string(k)).c_str(), k, h.level->startSlots[k]), nullptr);
        }
        std::string field;
        for (CCar* car : Trucks()) field += " " + car->driverName + "@" + std::to_string(car->startSlot);
        SCOPED_TRACE("start " + std::to_string(s) + ":" + field);
        ASSERT_GE(Trucks().size(), 4u);
        ASSERT_TRUE(h.RunUntil([&] { return player->raceState == CCar::kRacing; }, 10.0f));
        const GVector at = player->dynamic.position;
        float moved = 0.0f;
        h.RunUntil(
            [&] {
                const GVector& p = player->dynamic.position;
                moved = std::max(moved, std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) +
                                                  (p.z - at.z) * (p.z - at.z)));
                return false;
            },
            5.0f);
        EXPECT_LT(moved, 0.5f);
        // The others did drive off.
        float fastest = 0.0f;
        for (CCar* car : Trucks())
            if (car != player) fastest = std::max(fastest, car->Speed());
        EXPECT_GT(fastest, 3.0f);
    }
}

TEST_F(RaceAI, ARestartAfterTwentySecondsRepeatsThemTickForTick)
{
    RaceHarness& h = StartEight();
    const std::vector<std::vector<uint8_t>> before = Record(20.0f, [] { return false; });
    h.level->ResetRace();
    const std::vector<std::vector<uint8_t>> after = Record(20.0f, [] { return false; });
    ASSERT_GT(before.size(), static_cast<size_t>(19 * kTicksPerSecond));
    ASSERT_EQ(after.size(), before.size());
    for (size_t t = 0; t < before.size(); ++t) ASSERT_EQ(before[t], after[t]) << "tick " << t;
}

} // namespace
