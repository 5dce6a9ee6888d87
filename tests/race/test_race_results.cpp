// A race's own results: a two-lap Circuit Race with the standard settings ends on the harness,
// the results rank its trucks by their race times, the scoreboard shows the track and mode with
// those drivers, and the try-again question restarts the race or leaves it; a wreck hunt's tie
// reads one time and one order on both screens, and a truck wrecked in the tick the hunt's last
// wreck is taken is out on both.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/CPlane.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"

namespace {

using testsupport::RaceHarness;

// A race mode of a table of cases, on the arena or on the track.
struct ModeCase {
    const char* what;
    int mode;
    bool arena;
};

class RaceOwnResults : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    // The screen of that type in the race's screen tree (first children), or null.
    template <class T = CPlane>
    T* Screen(int typeId) const
    {
        for (CPlane* p = harness->level->currentScreen; p; p = p->firstChild)
            if (p->typeId == typeId) return dynamic_cast<T*>(p);
        return nullptr;
    }
    CPlaneMessageBox* Box() const
    {
        for (CPlane* p = harness->level->currentScreen; p; p = p->firstChild)
            if (auto* box = dynamic_cast<CPlaneMessageBox*>(p)) return box;
        return nullptr;
    }
    void Send(int id)
    {
        harness->app->queue.Post(id);
        harness->Frame(40);
        harness->Frame(40);
    }
    // Takes the truck through its checkpoints until it has finished.
    void DriveHome(CCar& car)
    {
        RaceHarness& h = *harness;
        const uint64_t until = h.now + 20000;
        while (car.raceState == CCar::kRacing && h.now < until) {
            h.JumpToNextCheckpoint(car);
            h.Frame(40);
        }
        ASSERT_EQ(car.raceState, CCar::kFinished);
    }
    // A new harness of a race of that mode with the standard settings (every result enters the
    // scoreboard), on the arena when asked, not started yet.
    RaceHarness& StandardRace(const char* folder, int mode, bool arena)
    {
        harness.reset();
        RaceHarness::Options options;
        options.gameMode = mode;
        options.arena = arena;
        options.lapsOption = 1;
        options.startDelay = 0.0f;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir(folder), options);
        return *harness;
    }
    // A race of that case's mode with the standard settings (a wreck hunt's 15 wrecks too) and
    // computer drivers picked to fill the grid, started; a second player is "Rival".
    void StartWithOpponents(const char* folder, const ModeCase& c, int players)
    {
        RaceHarness& h = StandardRace(folder, c.mode, c.arena);
        ASSERT_TRUE(h.ready);
        CDriverDatabase& db = h.app->drivers;
        db.wrecksOption = 2;
        if (players > 1) {
            db.AddDriver("Rival");
            db.SetPlayerCount(players);
        }
        uint32_t pick = 4242;
        db.PickOpponents(&pick);
        ASSERT_EQ(h.Start(), 1) << Warnings();
    }
    // A new harness of a standard wreck hunt (15 wrecks: its results enter the scoreboard), not
    // started yet; a second player is "Rival".
    RaceHarness& StandardHunt(const char* folder, int players)
    {
        harness.reset();
        RaceHarness::Options options;
        options.gameMode = kDizozErevi;
        options.startDelay = 0.0f;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir(folder), options);
        if (!harness->ready) return *harness;
        harness->app->drivers.wrecksOption = 2;
        if (players > 1) harness->app->drivers.AddDriver("Rival");
        harness->app->drivers.SetPlayerCount(players);
        return *harness;
    }
    // Races both trucks home, the second player's first, and waits for the results.
    void RaceToResults(CCar*& first, CCar*& second)
    {
        RaceHarness& h = *harness;
        ASSERT_EQ(h.level->playerViews.size(), 2u);
        first = h.level->playerViews[0].car;
        second = h.level->playerViews[1].car;
        ASSERT_TRUE(h.RunUntil([&] { return first->raceState == CCar::kRacing; }, 5.0f));
        ASSERT_NO_FATAL_FAILURE(DriveHome(*second));
        h.Run(1.0f);
        ASSERT_NO_FATAL_FAILURE(DriveHome(*first));
        ASSERT_TRUE(h.RunUntil([&] { return Screen(PLANE_IG_MM_RESULTS1) != nullptr; }, 15.0f));
    }

    std::unique_ptr<RaceHarness> harness;
};

TEST_F(RaceOwnResults, AStandardRaceLeadsFromItsResultsToItsScoreboardAndTheQuestion)
{
    RaceHarness::Options options;
    options.lapsOption = 1;   // two laps: the standard Circuit Race
    options.startDelay = 0.0f;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
    RaceHarness& h = *harness;
    ASSERT_TRUE(h.ready);
    h.app->drivers.AddDriver("Rival");
    h.app->drivers.SetPlayerCount(2);
    ASSERT_EQ(h.Start(), 1) << Warnings();

    CCar *first = nullptr, *second = nullptr;
    ASSERT_NO_FATAL_FAILURE(RaceToResults(first, second));
    ASSERT_LT(second->raceTime, first->raceTime);
    auto* results = Screen<CPlaneResults>(PLANE_IG_MM_RESULTS1);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->Rows().size(), 2u);
    EXPECT_EQ(results->Rows()[0].name->GetText(), second->driverName);
    EXPECT_FLOAT_EQ(results->Rows()[0].time->GetTime(), second->raceTime);
    EXPECT_EQ(results->Rows()[1].name->GetText(), first->driverName);
    EXPECT_FLOAT_EQ(results->Rows()[1].time->GetTime(), first->raceTime);
    ASSERT_NE(results->ScoreboardButton(), nullptr);
    EXPECT_STREQ(results->ScoreboardButton()->GetText(), "Scoreboard >>>");

    // A key goes on to the scoreboard of this track and mode, holding both drivers' times.
    Send(105);
    auto* board = Screen<CPlaneScoreboard>(PLANE_MM_SCOREBOARD);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(Screen(PLANE_IG_MM_RESULTS1), nullptr);
    EXPECT_EQ(h.app->drivers.scoreboardMode, kCircuitRace);
    EXPECT_EQ(h.app->drivers.GetLevelResults(h.app->drivers.scoreboardLevel)->levelKey, "demo");
    int seen = 0;
    for (int k = 0; k < CPlaneScoreboard::kRows; ++k) {
        const CPlaneScoreboard::Row& row = board->RowAt(k);
        for (CCar* car : {first, second})
            if (row.name->GetText() == car->driverName) {
                ++seen;
                EXPECT_TRUE(row.time->IsVisible());
                EXPECT_NEAR(row.time->GetTime(), car->raceTime, 1e-4f) << car->driverName;
            }
    }
    EXPECT_EQ(seen, 2);

    // Enter asks to try again; Yes (Enter) restarts the race with the screens closed.
    Send(kMsgMenuEnter);
    CPlaneMessageBox* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "Would you like to try again?");
    Send(kMsgMenuEnter);
    EXPECT_EQ(h.level->currentScreen, nullptr);
    EXPECT_EQ(h.level->quit, 0);
    EXPECT_NE(first->raceState, CCar::kFinished);
    EXPECT_EQ(first->lap, 1);

    // The same again to the question; No (Esc) leaves the race for the menu.
    ASSERT_NO_FATAL_FAILURE(RaceToResults(first, second));
    Send(105);
    Send(kMsgMenuBack);
    ASSERT_NE(Box(), nullptr);
    Send(kMsgMenuBack);
    EXPECT_EQ(h.level->quit, 1);
    EXPECT_EQ(h.app->appState.Get(), kAppStateMenu);
}

// The player's finish (or wreck) ends the race with the computer drivers still out: the recording
// gives each of them a finish or a wreck, and the results show just that, as the scoreboard entered
// it, not the clock that stopped when the race ended.
TEST_F(RaceOwnResults, TheResultsShowWhatTheRaceRecordedForTheTrucksStillRacing)
{
    const ModeCase cases[] = {
        {"Circuit Race", kCircuitRace, false},
        {"Rudud Adoz Evov", kRududAdozEvov, true},
        {"Dizoz Erevi", kDizozErevi, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartWithOpponents("recorded", c, 1));
        RaceHarness& h = *harness;
        CDriverDatabase& db = h.app->drivers;
        CCar* player = h.level->playerCar;
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(h.RunUntil([&] { return player->raceState == CCar::kRacing; }, 5.0f));
        h.Run(1.0f);
        if (c.mode == kDizozErevi) player->damage.damage = 1.0f;   // wrecked: the hunt is over
        else ASSERT_NO_FATAL_FAILURE(DriveHome(*player));
        ASSERT_TRUE(h.RunUntil([&] { return Screen(PLANE_IG_MM_RESULTS1) != nullptr; }, 15.0f));
        auto* results = Screen<CPlaneResults>(PLANE_IG_MM_RESULTS1);
        ASSERT_NE(results, nullptr);
        ASSERT_EQ(results->Rows().size(), 4u);

        const ResultEntry* table = db.FindLevelResults()->tables[c.mode];
        const int32_t now = static_cast<int32_t>(h.now / 1000);
        auto recorded = [&](int32_t id) -> const ResultEntry* {
            for (int r = 0; r < kResultRows; ++r)
                if (table[r].driverId == id && table[r].date == now) return &table[r];
            return nullptr;
        };
        int computers = 0;
        for (size_t i = 0; i < results->Rows().size(); ++i) {
            const CCar& car = *results->Ranking()[i];
            const CPlaneResults::Row& row = results->Rows()[i];
            SCOPED_TRACE(car.driverName);
            EXPECT_STREQ(row.name->GetText(), car.driverName.c_str());
            if (&car == player) continue;
            ++computers;
            ASSERT_TRUE(car.raceState == CCar::kFinished || car.raceState == CCar::kWrecked) << car.raceState;
            const ResultEntry* entered = recorded(car.driverId);
            if (c.mode == kDizozErevi) {
                if (car.raceState == CCar::kWrecked) {
                    EXPECT_STREQ(row.score->GetText(), "-");
                    EXPECT_EQ(entered, nullptr);
                } else {
                    EXPECT_STREQ(row.score->GetText(), std::to_string(car.wrecksTaken).c_str());
                    if (car.wrecksTaken > 0) {
                        ASSERT_NE(entered, nullptr);
                        EXPECT_EQ(entered->score, car.wrecksTaken);
                    }
                }
            } else if (car.raceState == CCar::kWrecked) {
                EXPECT_FALSE(row.time->IsVisible());
                EXPECT_EQ(entered, nullptr);
            } else {
                ASSERT_NE(entered, nullptr);
                EXPECT_TRUE(row.time->IsVisible());
                EXPECT_FLOAT_EQ(row.time->GetTime(), entered->time);
                EXPECT_GT(row.time->GetTime(), player->raceTime) << "an estimate beyond the last finish";
            }
        }
        EXPECT_EQ(computers, 3);
    }
}

// The race is ended where it stands (the server's player finished a game nobody else was left in)
// while one player's truck, still racing, had not moved: it did not finish, and the results show
// it without a time, not wrecked, and no table takes it; the other player's finish before the end
// keeps its time, and the computer drivers still out are given their finish or wreck as ever. (The
// truck still racing was once given a computer driver's estimate: a time nobody drove, first on
// the scoreboard.)
TEST_F(RaceOwnResults, ARaceEndedWhereItStandsRecordsNoTimeForAPlayerStillRacing)
{
    const ModeCase cases[] = {
        {"Circuit Race", kCircuitRace, false},
        {"Rudud Adoz Evov", kRududAdozEvov, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartWithOpponents("ended-now", c, 2));
        RaceHarness& h = *harness;
        CDriverDatabase& db = h.app->drivers;
        ASSERT_EQ(h.level->playerViews.size(), 2u);
        CCar& still = *h.level->playerViews[0].car;
        CCar& rival = *h.level->playerViews[1].car;
        ASSERT_TRUE(h.RunUntil([&] { return still.raceState == CCar::kRacing; }, 5.0f));
        ASSERT_NO_FATAL_FAILURE(DriveHome(rival));
        const float rivalTime = rival.raceTime;
        h.Run(1.0f);
        ASSERT_EQ(still.raceState, CCar::kRacing) << "the race ended by itself";

        h.app->queue.Post(kMsgEndRaceNow);
        ASSERT_TRUE(h.RunUntil([&] { return Screen(PLANE_IG_MM_RESULTS1) != nullptr; }, 15.0f));
        auto* results = Screen<CPlaneResults>(PLANE_IG_MM_RESULTS1);
        ASSERT_NE(results, nullptr);
        ASSERT_NE(results->ScoreboardButton(), nullptr);

        const ResultEntry* table = db.FindLevelResults()->tables[c.mode];
        auto rowOf = [&](int32_t id) -> const ResultEntry* {
            for (int r = 0; r < kResultRows; ++r)
                if (table[r].driverId == id) return &table[r];
            return nullptr;
        };
        EXPECT_EQ(still.raceState, CCar::kRacing) << "neither finished nor wrecked";
        EXPECT_EQ(rowOf(still.driverId), nullptr) << "a table took a time nobody drove";
        EXPECT_EQ(rival.raceState, CCar::kFinished);
        EXPECT_EQ(rival.raceTime, rivalTime);
        ASSERT_NE(rowOf(rival.driverId), nullptr);
        EXPECT_EQ(rowOf(rival.driverId)->time, rivalTime);
        for (const RaceCarResult& row : h.level->ResultRows()) {
            SCOPED_TRACE(row.driverName);
            if (row.driverName == still.driverName) {
                EXPECT_EQ(row.raceState, kRaceRacing);
            } else if (row.driverName != rival.driverName) {
                EXPECT_TRUE(row.raceState == kRaceFinished || row.raceState == kRaceWrecked) << row.raceState;
            }
        }
        ASSERT_EQ(results->Rows().size(), results->Ranking().size());
        ASSERT_GT(results->Rows().size(), 2u) << "no computer drivers";
        EXPECT_EQ(results->Ranking().front(), &rival);
        for (size_t i = 0; i < results->Rows().size(); ++i) {
            const CCar& car = *results->Ranking()[i];
            SCOPED_TRACE(car.driverName);
            const CPlaneResults::Row& row = results->Rows()[i];
            ASSERT_NE(row.time, nullptr);
            EXPECT_EQ(row.time->IsVisible(), car.raceState == CCar::kFinished);
            if (car.raceState == CCar::kFinished) {
                ASSERT_NE(rowOf(car.driverId), nullptr);
                EXPECT_FLOAT_EQ(row.time->GetTime(), rowOf(car.driverId)->time);
            }
        }

        Send(105);
        auto* board = Screen<CPlaneScoreboard>(PLANE_MM_SCOREBOARD);
        ASSERT_NE(board, nullptr);
        bool rivalListed = false;
        for (int k = 0; k < CPlaneScoreboard::kRows; ++k) {
            const CPlaneScoreboard::Row& row = board->RowAt(k);
            EXPECT_NE(row.name->GetText(), still.driverName) << "on the scoreboard, row " << k + 1;
            rivalListed = rivalListed || (row.name->GetText() == rival.driverName && row.time->GetTime() == rivalTime);
        }
        EXPECT_TRUE(rivalListed);
    }
}

// A wreck hunt ends for every truck at one moment: the tick the last wreck is taken. Here the
// player and a computer driver each take five wrecks and the computer driver takes the last one,
// in its own step of the tick, after the player's truck has had its step. Both stand at one time,
// and by the rule for a tie the player comes first, on the results and on the scoreboard alike.
// (The trucks whose step came after the last wreck once kept the time of the tick before: the
// computer driver stood a hundredth quicker and above the player.)
TEST_F(RaceOwnResults, AHuntThatEndsInATieShowsOneTimeAndThePlayerFirst)
{
    RaceHarness& h = StandardHunt("hunt", 1);
    ASSERT_TRUE(h.ready);
    CDriverDatabase& db = h.app->drivers;
    ASSERT_EQ(h.Start(), 1) << Warnings();
    CCar* player = h.level->playerCar;
    ASSERT_NE(player, nullptr);
    // Computer drivers under their own names and ids, so that their rows are theirs.
    std::vector<CCar*> computers;
    for (int k = 1; k <= 3; ++k) {
        computers.push_back(h.AddCar(db.computerDrivers[k].name.c_str(), db.computerDrivers[k].id, h.level->startSlots[k]));
        ASSERT_NE(computers.back(), nullptr);
    }
    CCar& rival = *computers[0];
    const std::vector<GCheckpoint*>& wrecks = h.app->checkpoints.active[GCheckpointGroups::kWrecks];
    ASSERT_EQ(wrecks.size(), 15u);
    ASSERT_TRUE(h.RunUntil([&] { return player->raceState == CCar::kRacing; }, 5.0f));

    // Frame by frame, who stands on which wreck: the player on 0..4, the rival on 5..8, the other
    // two on 9..12 and 13, and the rival last on 14.
    struct Take {
        CCar* car;
        size_t wreck;
    };
    std::vector<Take> takes;
    for (size_t i = 0; i < 5; ++i) takes.push_back({player, i});
    for (size_t i = 5; i < 9; ++i) takes.push_back({&rival, i});
    for (size_t i = 9; i < 13; ++i) takes.push_back({computers[1], i});
    takes.push_back({computers[2], 13});
    takes.push_back({&rival, 14});
    for (const Take& t : takes) {
        ASSERT_EQ(h.level->Rules()->GameState(), 3) << "the hunt ended before wreck " << t.wreck;
        RaceHarness::JumpTo(*t.car, *wrecks[t.wreck]);
        ASSERT_TRUE(h.RunUntil([&] { return db.sharedWreckFlags[t.wreck] != 0; }, 2.0f)) << "wreck " << t.wreck;
    }
    ASSERT_EQ(h.level->Rules()->GameState(), 4);
    ASSERT_EQ(rival.wreckTaken[14], 1) << "the rival took the last wreck";
    ASSERT_EQ(h.app->rigidBodies.Cars().front(), player) << "the player's truck has its step first";
    ASSERT_EQ(player->wrecksTaken, 5);
    ASSERT_EQ(rival.wrecksTaken, 5);
    for (CCar* car : {player, &rival, computers[1], computers[2]}) EXPECT_EQ(car->raceState, CCar::kFinished);
    EXPECT_EQ(rival.raceTime, player->raceTime) << "the player " << player->raceTime << " s, " << rival.driverName
                                                << " " << rival.raceTime << " s";
    EXPECT_EQ(computers[1]->raceTime, player->raceTime);
    EXPECT_EQ(computers[2]->raceTime, player->raceTime);

    ASSERT_TRUE(h.RunUntil([&] { return Screen(PLANE_IG_MM_RESULTS1) != nullptr; }, 15.0f));
    auto* results = Screen<CPlaneResults>(PLANE_IG_MM_RESULTS1);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->Rows().size(), 4u);
    std::vector<std::string> ranked;
    for (const CPlaneResults::Row& row : results->Rows())
        ranked.push_back(std::string(row.name->GetText()) + " " + row.score->GetText());
    EXPECT_EQ(ranked, (std::vector<std::string>{player->driverName + " 5", rival.driverName + " 5",
                                                computers[1]->driverName + " 4", computers[2]->driverName + " 1"}));

    Send(105);
    auto* board = Screen<CPlaneScoreboard>(PLANE_MM_SCOREBOARD);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(db.scoreboardMode, kDizozErevi);
    std::vector<std::string> listed;
    std::vector<float> times;
    for (int k = 0; k < CPlaneScoreboard::kRows; ++k) {
        const CPlaneScoreboard::Row& row = board->RowAt(k);
        if (!row.time->IsVisible()) continue;
        listed.push_back(std::string(row.name->GetText()) + " " + row.wrecks->GetText());
        times.push_back(row.time->GetTime());
    }
    EXPECT_EQ(listed, ranked) << "the scoreboard";
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], times[1]) << "the player's time and " << rival.driverName << "'s";
    EXPECT_EQ(times[0], player->raceTime);
}


// Split screen: one player takes a wreck hunt's last wreck in the tick the other player's truck
// is totally wrecked. Whichever of the two trucks has its step of that tick first, the taker
// finishes and the wrecked truck is out: the results list it wrecked, below the taker, and the
// scoreboard leaves it out. (The hunt once ended inside the taker's step: a truck stepped after
// it was never judged wrecked and stood as a finisher with its damage at 1.)
TEST_F(RaceOwnResults, ATruckWreckedInTheTickTheLastWreckIsTakenIsOutWhicheverStepsFirst)
{
    struct Case {
        const char* what;
        size_t taker;   // its place in the trucks' step order
    } cases[] = {
        {"the truck stepped first takes the last wreck", 0},
        {"the truck stepped second takes the last wreck", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceHarness& h = StandardHunt("hunt-wrecked", 2);
        ASSERT_TRUE(h.ready);
        CDriverDatabase& db = h.app->drivers;
        ASSERT_EQ(h.Start(), 1) << Warnings();
        const std::vector<CControl*>& stepped = h.app->rigidBodies.Cars();
        ASSERT_EQ(stepped.size(), 2u);
        CCar& taker = *static_cast<CCar*>(stepped[c.taker]);
        CCar& wrecked = *static_cast<CCar*>(stepped[1 - c.taker]);
        ASSERT_EQ(taker.controlType, kDriverLocal);
        ASSERT_EQ(wrecked.controlType, kDriverLocal);
        ASSERT_TRUE(h.RunUntil([&] { return taker.raceState == CCar::kRacing; }, 5.0f));

        // The truck to be wrecked takes two wrecks, the taker all the others but the last.
        const std::vector<GCheckpoint*>& wrecks = h.app->checkpoints.active[GCheckpointGroups::kWrecks];
        ASSERT_EQ(wrecks.size(), 15u);
        const int32_t* taken = db.sharedWreckFlags;
        for (size_t i = 0; i + 1 < wrecks.size(); ++i) {
            if (taken[i]) continue;   // standing on one wreck, a truck may take another near it too
            RaceHarness::JumpTo(i < 2 ? wrecked : taker, *wrecks[i]);
            ASSERT_TRUE(h.RunUntil([&] { return taken[i] != 0; }, 2.0f)) << "wreck " << i;
        }
        const size_t last = wrecks.size() - 1;
        ASSERT_EQ(taken[last], 0);
        ASSERT_EQ(db.wrecksTakenByAll, 14);
        ASSERT_GT(wrecked.wrecksTaken, 0);

        // The truck to be wrecked comes to rest on a damage item far from the last wreck, with
        // damage one tick of the item short of 1, as the taker lands on the last wreck.
        RaceHarness::JumpTo(wrecked, *wrecks[RaceHarness::FarthestFrom(wrecks, last)]);
        h.Run(1.0f);
        ASSERT_FALSE(wrecks[last]->Contains(wrecked.dynamic.position, 10.0f));
        ASSERT_EQ(wrecked.raceState, CCar::kRacing);
        {
            testsupport::DamageItemUnder harm(h, wrecked);
            wrecked.damage.damage = 0.9999f;
            RaceHarness::JumpTo(taker, *wrecks[last]);
            ASSERT_TRUE(h.RunUntil([&] { return taken[last] != 0 || wrecked.damage.GetDamage() >= 1.0f; }, 2.0f, 5));
        }
        ASSERT_EQ(taken[last], 1) << "the other truck was wrecked before the last wreck was taken";
        ASSERT_EQ(taker.wreckTaken[last], 1);
        EXPECT_EQ(taker.raceState, CCar::kFinished);
        EXPECT_EQ(wrecked.raceState, CCar::kWrecked);
        EXPECT_GE(wrecked.damage.GetDamage(), 1.0f) << "its damage reached 1 in the tick the last wreck was taken";
        EXPECT_EQ(h.level->Rules()->GameState(), 4);

        ASSERT_TRUE(h.RunUntil([&] { return Screen(PLANE_IG_MM_RESULTS1) != nullptr; }, 15.0f));
        for (const RaceCarResult& row : h.level->ResultRows()) {
            SCOPED_TRACE(row.driverName);
            EXPECT_EQ(row.raceState, row.driverName == taker.driverName ? kRaceFinished : kRaceWrecked);
        }
        auto* results = Screen<CPlaneResults>(PLANE_IG_MM_RESULTS1);
        ASSERT_NE(results, nullptr);
        std::vector<std::string> ranked;
        for (const CPlaneResults::Row& row : results->Rows())
            ranked.push_back(std::string(row.name->GetText()) + " " + row.score->GetText());
        EXPECT_EQ(ranked, (std::vector<std::string>{taker.driverName + " " + std::to_string(taker.wrecksTaken),
                                                    wrecked.driverName + " -"}));

        Send(105);
        auto* board = Screen<CPlaneScoreboard>(PLANE_MM_SCOREBOARD);
        ASSERT_NE(board, nullptr);
        std::vector<std::string> listed;
        for (int k = 0; k < CPlaneScoreboard::kRows; ++k) {
            const CPlaneScoreboard::Row& row = board->RowAt(k);
            if (row.time->IsVisible()) listed.push_back(std::string(row.name->GetText()) + " " + row.wrecks->GetText());
        }
        EXPECT_EQ(listed, std::vector<std::string>{ranked.front()}) << "the scoreboard";
    }
}

} // namespace
