// The duel (Rudud Adoz Evov) on the demo's quarry arena through the race mode: the race loads
// the arena and sets up its lap of gates (the time the load took is reported), eight computer
// drivers find their way through every gate to the finish, and a player who holds no key at the
// start is left standing where the grid put them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kdata/KDemoArena.h"
#include "kdata/KDemoTruck.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "sys/SysMessageBox.h"

namespace {

using testsupport::RaceHarness;

constexpr int kTrucks = 8;
constexpr uint64_t kTickMs = 1000 / CRigidBodyWorld::kTicksPerSecond;

class RaceArena : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    // A duel on the arena, loaded; the milliseconds the load took.
    double Load(bool allByComputer = false)
    {
        RaceHarness::Options options;
        options.startDelay = 0.0f;
        options.gameMode = kRududAdozEvov;
        options.arena = true;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race_arena"), options);
        EXPECT_TRUE(harness->ready);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(harness->Start(2, [allByComputer](CLevel& level) { level.useAI = allByComputer ? 1 : 0; }), 1)
            << Warnings();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // The player's truck and computer-driven trucks on the next start slots, up to `trucks`,
    // the two demo trucks in turn, from a fresh start.
    void AddComputers(int trucks)
    {
        RaceHarness& h = *harness;
        for (int k = 1; k < trucks; ++k) {
            const char* truck = k % 2 ? kdata::kDemoSecondTruckName : kdata::kDemoTruckName;
            ASSERT_NE(h.AddCar(("Computer " + std::to_string(k)).c_str(), k, h.level->startSlots[k], truck), nullptr);
        }
        // As the race's own set-up does once every truck is in: each takes the automatic rescue
        // of its driver (the computer drivers' rows).
        h.app->rigidBodies.RefreshCars();
        h.app->rigidBodies.SaveStates();
        h.level->ResetRace();
    }
    std::vector<CCar*> Trucks() const
    {
        std::vector<CCar*> out;
        for (CControl* c : harness->app->rigidBodies.Cars()) out.push_back(static_cast<CCar*>(c));
        return out;
    }

    std::unique_ptr<RaceHarness> harness;
};

// The race loads the arena and sets the duel up on it: the ten gates in the order of the
// level's checkpoint text, without markers, and no wreck or item out. The load's time is
// reported (the target, under a second, is measured by bench_race's BM_ArenaLoad).
TEST_F(RaceArena, TheArenaLoadsWithItsLapOfGates)
{
    const double ms = Load();
    ASSERT_FALSE(HasFailure());
    RecordProperty("arena_load_ms", std::to_string(static_cast<int>(ms)));
    std::printf("the arena's race loaded in %.0f ms\n", ms);
    EXPECT_EQ(harness->level->choice.levelKey, kdata::kDemoArenaName);
    const GCheckpointGroups& groups = harness->app->checkpoints;
    ASSERT_EQ(groups.active[0].size(), static_cast<size_t>(kdata::kDemoArenaGates));
    for (size_t i = 0; i < groups.active[0].size(); ++i) {
        EXPECT_EQ(groups.active[0][i]->id, static_cast<int>(i) + 1);
        EXPECT_EQ(groups.active[0][i]->node->FirstChild(), nullptr) << "a marker on gate " << i + 1;
    }
    EXPECT_EQ(groups.currentCheckpoint, 0);
    EXPECT_TRUE(groups.active[8].empty());
}

// Eight trucks, every one driven by the computer, go through all ten gates in order and finish
// within two minutes of race clock.
TEST_F(RaceArena, EightComputerDriversFinishTheLap)
{
    Load(true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(harness->FieldOfComputers(kTrucks));
    harness->level->ResetRace();
    ASSERT_EQ(Trucks().size(), static_cast<size_t>(kTrucks));
    auto allFinished = [this] {
        for (CCar* car : Trucks())
            if (car->raceState != CCar::kFinished) return false;
        return true;
    };
    harness->RunUntil(allFinished, 120.0f, kTickMs);
    float last = 0.0f;
    for (CCar* car : Trucks()) {
        EXPECT_EQ(car->raceState, CCar::kFinished) << car->driverName << " before gate " << car->nextCheckpoint + 1
                                                   << " at (" << car->dynamic.position.x << ", "
                                                   << car->dynamic.position.y << ")";
        last = std::max(last, car->raceTime);
    }
    std::printf("the last of %d computer drivers finished the arena's lap after %.1f s\n", kTrucks, last);
}

// The player holds no key after the start, twenty starts one after another in one program (each
// with a race seed of its own, so the grid's draw differs), with three computer drivers (as the
// menus pick them) or seven: they leave the grid, drive the lap through every gate and come to a
// stand past the finish, and none of them ever moves the player's truck by half a metre, tips onto
// its side or back in the lap, or is left so after it: twenty laps of each field, a hundred in all.
// A start is watched for up to a minute; it ends early once every computer truck has finished and
// every truck has stood still for kStillFor. Then nothing in the quarry moves that could reach the
// player: a finished truck stands on every brake, and the others are the player's own and the
// level's static barriers. kStillFor is far longer than a braking truck rests between the bumps of
// a collision or a bounce on the gravel (a few ticks), so a truck still rolling does not end it.
TEST_F(RaceArena, TwentyStartsWithNoKeyHeldLeaveThePlayerOnTheGridAndNoTruckOnItsBack)
{
    constexpr int kStarts = 20;
    constexpr float kHeld = 60.0f;
    constexpr float kStillFor = 3.0f;
    constexpr float kStill = 0.2f;   // m/s
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    options.gameMode = kRududAdozEvov;
    options.arena = true;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race_arena"), options);
    RaceHarness& h = *harness;
    ASSERT_TRUE(h.ready);
    const auto began = std::chrono::steady_clock::now();
    int laps = 0, expectedLaps = 0;
    float longest = 0.0f, lastFinish = 0.0f;
    for (int s = 0; s < kStarts; ++s) {
        const int trucks = s % 2 ? kTrucks : 4;
        expectedLaps += trucks - 1;
        const uint32_t seed = 1000u + 7919u * static_cast<uint32_t>(s);
        SCOPED_TRACE("start " + std::to_string(s) + ", race seed " + std::to_string(seed));
        h.level.reset();
        ASSERT_EQ(h.Start(2, [seed](CLevel& level) { level.raceSeed = seed; }), 1) << Warnings();
        AddComputers(trucks);
        ASSERT_FALSE(HasFatalFailure());
        CCar& player = *h.level->playerCar;
        ASSERT_TRUE(h.RunUntil([&] { return player.raceState == CCar::kRacing; }, 10.0f));
        const GVector start = player.dynamic.position;
        float moved = 0.0f, stillSince = -1.0f;
        std::string tipped;
        h.RunUntil(
            [&] {
                const GVector& p = player.dynamic.position;
                moved = std::max(moved, std::hypot(p.x - start.x, p.y - start.y));
                bool allInAndStill = true;
                for (CCar* car : Trucks()) {
                    if (car->raceState == CCar::kRacing && car->LiesOnItsSide() && tipped.find(car->driverName) == std::string::npos)
                        tipped += " " + car->driverName + " before gate " + std::to_string(car->nextCheckpoint + 1);
                    allInAndStill = allInAndStill && (car == &player || car->raceState == CCar::kFinished) && car->Speed() < kStill;
                }
                if (!allInAndStill) stillSince = -1.0f;
                else if (stillSince < 0.0f) stillSince = player.raceTime;
                return player.raceTime >= kHeld || (stillSince >= 0.0f && player.raceTime >= stillSince + kStillFor);
            },
            kHeld + 10.0f, kTickMs);
        longest = std::max(longest, player.raceTime);
        EXPECT_LT(moved, 0.5f);
        EXPECT_EQ(tipped, "") << "on its side or back in the lap:" << tipped;
        for (CCar* car : Trucks()) {
            EXPECT_FALSE(car->LiesOnItsSide()) << car->driverName << " left on its side or back at (" << car->dynamic.position.x
                                               << ", " << car->dynamic.position.y << ")";
            if (car == &player) continue;
            EXPECT_EQ(car->raceState, CCar::kFinished) << car->driverName << " before gate " << car->nextCheckpoint + 1;
            if (car->raceState != CCar::kFinished) continue;
            ++laps;
            lastFinish = std::max(lastFinish, car->raceTime);
        }
    }
    EXPECT_EQ(laps, expectedLaps);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%d starts, %d laps of the computer drivers (the last finished at %.1f s), each start watched up to %.1f s, "
                "in %.0f s\n",
                kStarts, laps, lastFinish, longest, seconds);
}

} // namespace

