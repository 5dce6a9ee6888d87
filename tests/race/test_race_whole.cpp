// Whole races on the demo track through the race mode, frame by frame on the harness's clock,
// from "GO!" to the results: the player's truck (and the computer trucks, which stand still
// until their driver comes) is moved through the checkpoints and onto the wrecks by setting its
// pose each frame, as if driven there; damage is dealt by the test.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "sim/GameParams.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"

namespace {

using testsupport::RaceHarness;

// The player's row in the level's table of the game mode, or null.
const ResultEntry* PlayerRow(CDriverDatabase& drivers, int gameMode, int driverId)
{
    CLevelResults* results = drivers.FindLevelResults();
    if (!results || gameMode < 0) return nullptr;
    for (const ResultEntry& e : results->tables[gameMode])
        if (e.driverId == driverId && e.date != 0) return &e;
    return nullptr;
}

class WholeRace : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    std::unique_ptr<RaceHarness> harness;
};

// What a case does in every frame of the race (`frame` counts from "GO!"), with the cars in the
// world's order, the player's first.
using Drive = std::function<void(RaceHarness& h, std::vector<CCar*>& cars, int frame)>;

struct Case {
    const char* name;
    int mode;
    int lapsOption;
    float wreckGlobal;
    int cars;          // the player's and computer trucks beside it
    Drive drive;
    bool ends;
    // The player's race state, laps and wrecks at the end (or after 30 s when the race never
    // ends), and each computer truck's wrecks (-1: not checked).
    int playerState, playerLap, playerWrecks, computerWrecks;
    // The player's result enters the level's table (a wrecked truck's does not).
    bool recorded = true;
};

// Each frame the player's truck stands at the next checkpoint of its lap.
void Lap(RaceHarness& h, std::vector<CCar*>& cars, int)
{
    if (cars[0]->raceState == CCar::kRacing) h.JumpToNextCheckpoint(*cars[0]);
}

const std::vector<GCheckpoint*>& Wrecks(RaceHarness& h) { return h.app->checkpoints.active[GCheckpointGroups::kWrecks]; }

// Every helper of the group the level placed, on the race's lists or not.
std::vector<GCheckpoint*> Placed(RaceHarness& h, int group)
{
    std::vector<GCheckpoint*> out;
    for (GCheckpoint* c = h.app->world.context.checkpointLists[group]; c; c = c->next) out.push_back(c);
    return out;
}

TEST_F(WholeRace, FromGoToTheResults)
{
    const Case cases[] = {
        {"a two-lap Circuit Race", kCircuitRace, 1, 1.0f, 1, Lap, true, CCar::kFinished, 2, 0, 0},
        // 0.8 warns once (a frame later 0.9 does not again), 1.0 wrecks and ends the race.
        {"damage in a Circuit Race", kCircuitRace, 1, 1.0f, 1,
         [](RaceHarness&, std::vector<CCar*>& cars, int frame) {
             CCar& car = *cars[0];
             if (frame == 5) car.AddDamage(0.8f);
             if (frame == 6) { EXPECT_EQ(car.damageWarningShown, 1); }
             if (frame == 7) car.AddDamage(0.1f);
             if (frame == 8) { EXPECT_EQ(car.damageWarningShown, 1); }
             if (frame == 10) car.AddDamage(0.1f);
         },
         true, CCar::kWrecked, 1, 0, 0, false},
        // The player takes every wreck in turn; the last one ends the hunt.
        {"Dizoz Erevi, wrecks taken once by anyone", kDizozErevi, 0, 1.0f, 1,
         [](RaceHarness& h, std::vector<CCar*>& cars, int frame) {
             if (frame < static_cast<int>(Wrecks(h).size())) RaceHarness::JumpTo(*cars[0], *Wrecks(h)[frame]);
         },
         true, CCar::kFinished, 1, kdata::kDemoWrecks, 0},
        // Six trucks: the player takes all but the last, which a computer truck takes; a wreck
        // taken already gives nothing to another truck on it.
        {"Dizoz Erevi with six trucks, wrecks taken once by anyone", kDizozErevi, 0, 1.0f, 6,
         [](RaceHarness& h, std::vector<CCar*>& cars, int frame) {
             const int last = static_cast<int>(Wrecks(h).size()) - 1;
             if (frame < last) {
                 RaceHarness::JumpTo(*cars[0], *Wrecks(h)[frame]);
                 RaceHarness::JumpTo(*cars[2], *Wrecks(h)[0]);
             }
             if (frame == last + 2) RaceHarness::JumpTo(*cars[1], *Wrecks(h)[last]);
         },
         true, CCar::kFinished, 1, kdata::kDemoWrecks - 1, -1},
        // Six trucks on one wreck, one after another: each takes it once (the player's second
        // visit gives nothing); then the player takes the others but one, and as many takings as
        // there are wrecks end the hunt.
        {"Dizoz Erevi with six trucks, each truck's own wrecks", kDizozErevi, 0, 0.0f, 6,
         [](RaceHarness& h, std::vector<CCar*>& cars, int frame) {
             if (frame < 2) RaceHarness::JumpTo(*cars[0], *Wrecks(h)[0]);
             else if (frame < 7) RaceHarness::JumpTo(*cars[static_cast<size_t>(frame - 1)], *Wrecks(h)[0]);
             else if (frame < 7 + kdata::kDemoWrecks - 6) RaceHarness::JumpTo(*cars[0], *Wrecks(h)[static_cast<size_t>(frame - 6)]);
         },
         true, CCar::kFinished, 1, kdata::kDemoWrecks - 5, 1},
        // Free Run, which puts no checkpoint or wreck on the race's lists: round the lap's
        // checkpoints five times, onto every wreck, total damage, and nothing ends.
        {"Free Run", kFreeRun, 1, 1.0f, 1,
         [](RaceHarness& h, std::vector<CCar*>& cars, int frame) {
             const std::vector<GCheckpoint*> lap = Placed(h, GCheckpointGroups::kCheckpoints);
             const std::vector<GCheckpoint*> wrecks = Placed(h, GCheckpointGroups::kWrecks);
             const int laps = 5 * static_cast<int>(lap.size()), all = laps + static_cast<int>(wrecks.size());
             if (frame < laps) RaceHarness::JumpTo(*cars[0], *lap[static_cast<size_t>(frame) % lap.size()]);
             else if (frame < all) RaceHarness::JumpTo(*cars[0], *wrecks[static_cast<size_t>(frame - laps)]);
             else if (frame == all) cars[0]->AddDamage(1.0f);
         },
         false, CCar::kRacing, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceHarness::Options options;
        options.gameMode = c.mode;
        options.lapsOption = c.lapsOption;
        options.startDelay = 0.0f;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
        RaceHarness& h = *harness;
        ASSERT_TRUE(h.ready);
        h.app->gameParams[GP_WRECK_GLOBAL] = c.wreckGlobal;
        ASSERT_EQ(h.Start(), 1) << Warnings();
        std::vector<CCar*> cars{h.level->playerCar};
        ASSERT_NE(cars[0], nullptr);
        for (int k = 1; k < c.cars; ++k) {
            cars.push_back(h.AddCar(("Computer " + std::to_string(k)).c_str(), k, h.level->startSlots[k]));
            ASSERT_NE(cars.back(), nullptr);
        }
        // The lap's checkpoints in the lap modes, the wrecks in the hunt.
        if (c.mode == kDizozErevi) ASSERT_EQ(Wrecks(h).size(), static_cast<size_t>(kdata::kDemoWrecks));
        else if (c.mode == kCircuitRace) ASSERT_EQ(h.app->checkpoints.active[GCheckpointGroups::kCheckpoints].size(), 8u);
        else ASSERT_EQ(Placed(h, GCheckpointGroups::kCheckpoints).size(), 8u);
        ASSERT_TRUE(h.RunUntil([&] { return cars[0]->raceState == CCar::kRacing; }, 6.0f));

        // The race until it is over, or 30 s of it.
        uint64_t over = 0;
        for (int frame = 0; frame < 750 && !over; ++frame) {
            c.drive(h, cars, frame);
            h.Frame(40);
            if (h.level->Rules()->GameState() == 4) over = h.now;
        }
        EXPECT_EQ(over != 0, c.ends);
        EXPECT_EQ(cars[0]->raceState, c.playerState);
        EXPECT_EQ(cars[0]->lap, c.playerLap);
        EXPECT_EQ(cars[0]->wrecksTaken, c.playerWrecks);
        for (size_t k = 1; k < cars.size(); ++k) {
            EXPECT_EQ(cars[k]->raceState, c.ends ? CCar::kFinished : CCar::kRacing) << k;
            if (c.computerWrecks >= 0) { EXPECT_EQ(cars[k]->wrecksTaken, c.computerWrecks) << k; }
        }
        int taken = 0;
        for (CCar* car : cars) taken += car->wrecksTaken;
        if (c.mode == kDizozErevi) { EXPECT_EQ(taken, kdata::kDemoWrecks); }   // dealt out at the end too

        const int driverId = cars[0]->driverId;
        if (!c.ends) {
            EXPECT_FLOAT_EQ(cars[0]->damage.GetDamage(), 1.0f);
            h.Run(10.0f);
            EXPECT_TRUE(h.level->HandledAt(kMsgRaceOver).empty());
            EXPECT_TRUE(h.level->HandledAt(3270).empty());
            EXPECT_EQ(PlayerRow(h.app->drivers, kCircuitRace, driverId), nullptr);
            EXPECT_EQ(h.level->Rules()->GameState(), 3);
            harness.reset();
            continue;
        }
        // END_DELAY to 3269 from the frame the race ended in, then 1500 ms to 3270, which enters
        // the result.
        const uint64_t endDelay = static_cast<uint64_t>(h.app->gameParams[GP_END_DELAY] * 1000.0f);
        ASSERT_TRUE(h.RunUntil([&] { return !h.level->HandledAt(3270).empty(); }, 12.0f));
        ASSERT_EQ(h.level->HandledAt(kMsgRaceOver).size(), 1u);
        const uint64_t raceOver = h.level->HandledAt(kMsgRaceOver)[0];
        EXPECT_GE(raceOver, over + endDelay);
        EXPECT_LT(raceOver, over + endDelay + 40);
        const uint64_t results = h.level->HandledAt(3270)[0];
        EXPECT_GE(results, raceOver + 1500);
        EXPECT_LT(results, raceOver + 1540);
        const ResultEntry* row = PlayerRow(h.app->drivers, c.mode, driverId);
        if (c.recorded) {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->date, static_cast<int32_t>(results / 1000));
            EXPECT_NEAR(row->time, cars[0]->raceTime, 1e-4f);
            if (c.mode == kDizozErevi) { EXPECT_EQ(row->score, cars[0]->wrecksTaken); }
        } else {
            EXPECT_EQ(row, nullptr);
        }
        harness.reset();
    }
}

} // namespace
