// The race mode on the demo track, frame by frame on the harness's clock: the fixed-step loop
// with its cap, pauses and screens, the countdown and the start per game mode, the race's
// messages, and whole races to their results.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDevSwitches.h"
#include "core/GFile.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KRaceData.h"
#include "gfx2d/CPlane.h"
#include "net/GNetClient.h"
#include "net/GNetPlayerInfo.h"
#include "net/GNetSession.h"
#include "net/NetSessionRig.h"
#include "menu/CPlaneFactory.h"
#include "race/CRecordBuffer.h"
#include "race/CCamera.h"
#include "race/CDriverDatabase.h"
#include "sim/GameParams.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "support/AnyScreens.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "world/GNode.h"
#include "world/GView.h"

namespace {

using testsupport::RaceHarness;

class RaceMode : public testsupport::WarningLogTest {
protected:
    // A harness on a fresh folder; Start not yet run.
    RaceHarness& Make(const RaceHarness::Options& options = {})
    {
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
        EXPECT_TRUE(harness->ready);
        return *harness;
    }
    // Made and loaded.
    RaceHarness& Started(const RaceHarness::Options& options = {})
    {
        RaceHarness& h = Make(options);
        EXPECT_EQ(h.Start(), 1) << Warnings();
        return h;
    }
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    CCar* Player() { return harness->level->playerCar; }
    // The session's choice and players of a network race: this computer's one (7) and another's (9).
    static GNetSession& TwoComputers(RaceHarness& h)
    {
        GNetSession& session = h.app->net;
        session.levelKey = "DEMO";
        session.variantKey = "day";
        session.sessionId = 7;
        for (int owner : {7, 9}) {
            auto player = std::make_unique<GNetPlayerInfo>();
            player->ownerSessionId = owner;
            player->driverName = owner == 7 ? "Here" : "There";
            player->truckKey = "demo";
            session.players.push_back(std::move(player));
        }
        session.TakeEntrants();   // as the race's start takes them
        return session;
    }

    std::unique_ptr<RaceHarness> harness;
    RaceHarness::ControlsScript recorded;
};

TEST_F(RaceMode, ALateFrameRunsTwentySixStepsAndMovesTheStartOn)
{
    RaceHarness& h = Started();
    ASSERT_TRUE(h.level);
    h.Frame(40);
    const uint32_t tick = h.level->currentTick;
    EXPECT_EQ(tick, 8u);
    const uint64_t start = h.level->raceStartMs;
    // A second late: 200 ticks due, 26 run, the other 174 dropped (870 ms).
    h.Frame(1000);
    EXPECT_EQ(h.level->currentTick, tick + 26);
    EXPECT_EQ(h.level->raceStartMs, start + 870);
    // The next frame runs at the normal pace again.
    h.Frame(40);
    EXPECT_EQ(h.level->currentTick, tick + 26 + 8);
}

TEST_F(RaceMode, APauseOrAnOpenScreenBuildsNoBacklog)
{
    RaceHarness& h = Started();
    h.Frame(40);
    // Paused for ten seconds: no steps, and none to catch up after.
    ASSERT_EQ(h.level->SetPaused(1), 1);
    const uint32_t before = h.level->currentTick;
    h.Run(10.0f, 100);
    EXPECT_EQ(h.level->currentTick, before);
    EXPECT_EQ(h.level->SetPaused(0), 1);
    h.Frame(40);
    EXPECT_EQ(h.level->currentTick, before + 8);

    // Esc resumes a paused local race too.
    ASSERT_EQ(h.level->SetPaused(1), 1);
    h.Run(2.0f, 100);
    h.app->queue.Post(101);
    h.Frame(40);
    EXPECT_EQ(h.level->paused, 0);
    h.Frame(40);
    EXPECT_EQ(h.level->currentTick, before + 16);
}

TEST_F(RaceMode, PausingNeedsALocalRaceWithNoScreenOpen)
{
    RaceHarness& h = Started();
    h.Frame(40);   // the loading screen takes the loaded level and gives way to the race
    ASSERT_EQ(h.level->currentScreen, nullptr);
    h.level->runMode = 1;
    EXPECT_EQ(h.level->SetPaused(1), 0);
    h.level->runMode = 2;
    EXPECT_EQ(h.level->SetPaused(1), 1);
    EXPECT_EQ(h.level->SetPaused(1), 0);   // already paused
}

TEST_F(RaceMode, TheCountdownShowsItsDigitsFromTheStartDelayAndStartsAtSevenAndAHalfSeconds)
{
    RaceHarness& h = Started();
    CCar* car = Player();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->raceState, CCar::kWaiting);
    struct Step {
        uint64_t atMs;
        int shown;       // the countdown message handled last
        int state;       // the player's race state
    };
    const Step steps[] = {
        {2960, 0, CCar::kWaiting},      {3000, 3264, CCar::kWaiting}, {4480, 3264, CCar::kWaiting},
        {4520, 3265, CCar::kWaiting},   {6000, 3266, CCar::kWaiting}, {7480, 3266, CCar::kWaiting},
        {7520, 3267, CCar::kRacing},
    };
    const uint64_t loaded = h.now;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        while (h.now < loaded + s.atMs) h.Frame(40);
        EXPECT_EQ(h.level->lastCountdown, s.shown);
        EXPECT_EQ(car->raceState, s.state);
    }
    EXPECT_EQ(h.level->Rules()->GameState(), 3);
}

TEST_F(RaceMode, FreeRunAndTheEditSwitchStartAtOnce)
{
    {
        RaceHarness::Options free;
        free.gameMode = kFreeRun;
        RaceHarness& h = Started(free);
        h.Frame(40);
        EXPECT_EQ(Player()->raceState, CCar::kRacing);
        EXPECT_EQ(h.level->lastCountdown, 0);   // no digits
        harness.reset();
    }
    RaceHarness& h = Make();
    h.app->switches[kSwitchEdit] = 1.0f;
    ASSERT_EQ(h.Start(), 1) << Warnings();
    // Racing straight from the load, before any frame.
    EXPECT_EQ(Player()->raceState, CCar::kRacing);
    EXPECT_EQ(h.level->Rules()->GameState(), 3);
    h.Run(8.0f);
    EXPECT_EQ(h.level->lastCountdown, 0);
}

TEST_F(RaceMode, TheRaceStreamComesFromTheRaceSeed)
{
    RaceHarness& h = Started();
    ASSERT_NE(h.level->Rules(), nullptr);
    EXPECT_EQ(h.app->rigidBodies.race, h.level->Rules());
    // The start slots are a shuffle of the eight start positions, then -3, -5 ...
    std::vector<int> seen(8, 0);
    for (int j = 0; j < 8; ++j) {
        ASSERT_GE(h.level->startSlots[j], 0);
        ASSERT_LT(h.level->startSlots[j], 8);
        ++seen[h.level->startSlots[j]];
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(seen[k], 1) << k;
    EXPECT_EQ(h.level->startSlots[8], -3);
    EXPECT_EQ(h.level->startSlots[9], -5);
    EXPECT_EQ(Player()->startSlot, h.level->startSlots[0]);
    const std::vector<int32_t> first(h.level->startSlots, h.level->startSlots + 32);
    harness.reset();
    RaceHarness& again = Started();
    EXPECT_EQ(std::vector<int32_t>(again.level->startSlots, again.level->startSlots + 32), first);
}

// The player's truck goes round the lap checkpoint by checkpoint, a checkpoint every frame, until
// it is no longer racing; the clock when it stopped.
uint64_t DriveUntilDone(RaceHarness& h, CCar& car, float seconds)
{
    const uint64_t until = h.now + static_cast<uint64_t>(seconds * 1000.0f);
    while (car.raceState == CCar::kRacing && h.now < until) {
        h.JumpToNextCheckpoint(car);
        h.Frame(40);
    }
    return h.now;
}

// The player's row in the level's table of the game mode, or null.
const ResultEntry* PlayerRow(CDriverDatabase& drivers, int gameMode, int driverId)
{
    CLevelResults* results = drivers.FindLevelResults();
    if (!results) return nullptr;
    for (const ResultEntry& e : results->tables[gameMode])
        if (e.driverId == driverId && e.date != 0) return &e;
    return nullptr;
}

TEST_F(RaceMode, ATwoLapCircuitRaceFinishesAndItsResultIsRecordedAfterTheEndDelays)
{
    RaceHarness::Options options;
    options.lapsOption = 1;   // two laps
    options.startDelay = 0.0f;
    RaceHarness& h = Started(options);
    CCar* car = Player();
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(h.app->checkpoints.active[GCheckpointGroups::kCheckpoints].size(), 8u);
    ASSERT_TRUE(h.RunUntil([&] { return car->raceState == CCar::kRacing; }, 5.0f));
    const int driverId = car->driverId;
    ASSERT_GE(driverId, 20);

    bool lapTwoSeen = false;
    const uint64_t until = h.now + 20000;
    while (car->raceState == CCar::kRacing && h.now < until) {
        lapTwoSeen = lapTwoSeen || car->lap == 2;
        h.JumpToNextCheckpoint(*car);
        h.Frame(40);
    }
    ASSERT_EQ(car->raceState, CCar::kFinished);
    EXPECT_TRUE(lapTwoSeen);
    EXPECT_EQ(car->lap, 2);
    // The finish is on the simulation clock: the tick the rules ran in.
    EXPECT_LE(car->finishTime, static_cast<float>(h.level->currentTick) / 200.0f);
    EXPECT_GT(car->finishTime, static_cast<float>(h.level->currentTick - 9) / 200.0f);
    EXPECT_EQ(h.level->Rules()->GameState(), 4);
    const uint64_t finished = h.now;

    // END_DELAY (7 s) to 3269, then 1.5 s to 3270, which enters the result.
    const float endDelay = h.app->gameParams[GP_END_DELAY];
    const uint64_t due = finished + static_cast<uint64_t>(endDelay * 1000.0f) + 1500;
    while (h.now + 40 < due) h.Frame(40);
    EXPECT_EQ(PlayerRow(h.app->drivers, kCircuitRace, driverId), nullptr);
    h.Frame(40);
    h.Frame(40);
    const ResultEntry* row = PlayerRow(h.app->drivers, kCircuitRace, driverId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->date, static_cast<int32_t>(h.now / 1000));
    EXPECT_NEAR(row->time, car->raceTime, 1e-4f);

    // With the race over Esc never opens the in-race menu (the results may stand there).
    h.app->queue.Post(101);
    h.Frame(40);
    EXPECT_TRUE(!h.level->currentScreen || h.level->currentScreen->typeId != 24);
}

// The messages a restart drops, waiting or delayed: the race's own, those the menus and the
// developer keys post, and the lap, finish and last-wreck messages of the race before.
constexpr int kDroppedByRestart[] = {154,  3032, 101,  3278, 3197, 3198, 3199, 3200, 3251, 3264, 3265,
                                     3266, 3267, 3268, 3269, 3270, 3271, 3272, 3273, 3037};

TEST_F(RaceMode, ARestartAfterALapGivesTheLoadedStateBackAndDropsEveryRaceMessage)
{
    RaceHarness& h = Make();
    // The truck drives for a while (its engine, gears and wheels move on) before and between the
    // checkpoints.
    h.keys = [](int tick, uint8_t* keys) {
        if (tick > 1500) keys[200] = 0x80;
        if (tick > 1600 && tick < 1650) keys[203] = 0x80;
    };
    ASSERT_EQ(h.Start(), 1) << Warnings();
    CCar* car = Player();
    ASSERT_NE(car, nullptr);
    // What the world holds once loaded and counted down: the loaded snapshot with the race fields
    // of a waiting car.
    const std::vector<uint8_t> loaded = h.app->rigidBodies.Snapshot();
    const std::vector<uint8_t> started = h.StateBytes();
    ASSERT_GT(started.size(), 1000u);
    std::vector<float> references;
    for (CControl* c : h.app->rigidBodies.Cars()) references.push_back(static_cast<CCar*>(c)->raceTimeReference);

    ASSERT_TRUE(h.RunUntil([&] { return car->raceState == CCar::kRacing; }, 8.0f));
    h.Run(2.0f);
    DriveUntilDone(h, *car, 10.0f);
    ASSERT_EQ(car->raceState, CCar::kFinished);   // one lap
    car->AddDamage(0.5f);
    ASSERT_NE(h.StateBytes(), started);
    // 3269 waits already; every listed message waits too, and each is due again later.
    h.app->queue.Post(3200);
    for (int id : kDroppedByRestart) {
        h.app->queue.Post(id);
        h.app->queue.PostDelayed(id, 500);
        h.app->queue.PostDelayed(id, 9000);
    }
    const size_t before = h.level->handled.size();
    const float now = h.app->rigidBodies.SimClock();
    // The state as the restart leaves it: before the frame's first step after it.
    std::vector<uint8_t> restarted;
    h.beforeTick = [&](int) {
        if (!restarted.empty()) return;
        const std::vector<CControl*>& cars = h.app->rigidBodies.Cars();
        ASSERT_EQ(cars.size(), references.size());
        for (size_t i = 0; i < cars.size(); ++i) {
            auto* c = static_cast<CCar*>(cars[i]);
            EXPECT_FLOAT_EQ(c->raceTimeReference, now) << i;
            c->raceTimeReference = references[i];
        }
        restarted = h.StateBytes();
        for (CControl* c : cars) static_cast<CCar*>(c)->raceTimeReference = now;
        EXPECT_EQ(car->raceState, CCar::kWaiting);
        EXPECT_EQ(car->lap, 1);
        EXPECT_EQ(h.level->Rules()->GameState(), 2);
    };
    h.Frame(40);
    ASSERT_GT(h.level->handled.size(), before);
    EXPECT_EQ(h.level->handled[before].first, 3200);

    // Back to the loaded state: every byte the world's snapshot holds, the race fields those of
    // the first countdown, the race clock's reference taken now.
    EXPECT_EQ(h.app->rigidBodies.Snapshot(), loaded);
    ASSERT_EQ(restarted.size(), started.size());
    size_t firstDifference = 0;
    while (firstDifference < started.size() && restarted[firstDifference] == started[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, started.size()) << "the first byte that differs";

    // Nothing of the old race comes through: only the new countdown, and the race starts again.
    h.level->lastCountdown = 0;
    h.Run(10.0f);
    std::vector<int> after;
    for (size_t i = before + 1; i < h.level->handled.size(); ++i) after.push_back(h.level->handled[i].first);
    EXPECT_EQ(after, (std::vector<int>{3264, 3265, 3266, 3267}));
    EXPECT_EQ(h.level->quit, 0);
    EXPECT_EQ(h.app->queue.PendingDelayed(), 0);
    EXPECT_EQ(car->raceState, CCar::kRacing);
    EXPECT_EQ(h.level->lastCountdown, 3267);
}

using testsupport::ScreensOfAnyId;

TEST_F(RaceMode, EscOpensTheInRaceMenuWhichHoldsTheRaceAndClosesIt)
{
    RaceHarness& h = Started();
    ScreensOfAnyId screens;
    h.Frame(40);
    h.app->queue.Post(3032);
    h.Frame(40);
    ASSERT_NE(h.level->currentScreen, nullptr);
    EXPECT_EQ(h.level->currentScreen->typeId, 24);
    // Ten seconds under the menu: no step.
    const uint32_t tick = h.level->currentTick;
    h.Run(10.0f, 100);
    EXPECT_EQ(h.level->currentTick, tick);
    // Esc again asks the screen to close (3177), which the same frame's messages do; the frame
    // then runs 26 steps and drops the rest of the backlog.
    h.app->queue.Post(101);
    h.Frame(40);
    EXPECT_EQ(h.level->currentScreen, nullptr);
    EXPECT_EQ(h.level->currentTick, tick + 26);
    h.Frame(40);
    EXPECT_EQ(h.level->currentTick, tick + 26 + 8);

    // In a network race Esc does not end a pause.
    h.level->runMode = 1;
    h.level->paused = 1;
    h.app->queue.Post(101);
    h.Frame(40);
    EXPECT_EQ(h.level->paused, 1);
    EXPECT_EQ(h.level->currentScreen, nullptr);
}

TEST_F(RaceMode, ANetworkRaceRunsTheLocalFrameAfterLoading)
{
    for (int runMode : {0, 1}) {
        SCOPED_TRACE(runMode);
        RaceHarness& h = Make();
        GNetSession& session = TwoComputers(h);
        ASSERT_EQ(h.Start(runMode), 1) << Warnings();
        EXPECT_EQ(h.level->choice.levelKey, "demo");
        ASSERT_EQ(h.app->rigidBodies.Cars().size(), 2u);
        EXPECT_EQ(session.players[0]->car->GetControlType(), kDriverLocal);
        EXPECT_EQ(session.players[1]->car->GetControlType(), kDriverRemote);
        EXPECT_EQ(h.level->playerViews.size(), 1u);
        h.Run(1.0f);
        EXPECT_GE(h.level->currentTick, 190u);
        harness.reset();
    }
}

// On the server, a computer that leaves (or drops out) while its truck is the last one racing
// ends the race: the server's own truck had finished and waited for it.
TEST_F(RaceMode, OnTheServerTheLastComputerStillRacingLeavingEndsTheRace)
{
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    RaceHarness& h = Make(options);
    ScreensOfAnyId screens;
    GNetSession& session = TwoComputers(h);
    session.clients.push_back(std::make_unique<GNetClient>());
    session.clients.back()->sessionId = 9;
    ASSERT_EQ(h.Start(0), 1) << Warnings();
    CCar* own = session.players[0]->car;
    CCar* joined = session.players[1]->car;
    ASSERT_NE(own, nullptr);
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return own->raceState == CCar::kRacing; }, 5.0f));
    // The server's truck is past the finish; the joined one races on and holds the race up.
    own->raceState = CCar::kFinished;
    h.level->Rules()->CheckRaceEnd(*own);
    h.Run(2.0f);
    EXPECT_EQ(h.level->Rules()->GameState(), 3);   // the joined truck still races

    // The other computer goes, as the session removes it, and says so to the race.
    session.RemoveClient(9);
    h.app->queue.Post(GNetSession::kNoticePlayers);
    h.Frame(40);
    EXPECT_EQ(h.level->Rules()->GameState(), 4);
    EXPECT_EQ(joined->raceState, CCar::kLeft) << "the departed computer's truck is out of the race";
    // The results follow after the end delays.
    ASSERT_TRUE(h.RunUntil([&] { return h.level->currentScreen && h.level->currentScreen->typeId == 26; }, 15.0f));
}

// F6 hands the trucks this computer drives to the computer driver, never the truck of a player on
// another computer (that one goes by the keys its computer sends, and none came); a restart is a
// new race, in which the players drive again.
TEST_F(RaceMode, F6DrivesOnlyThisComputersTrucksUntilTheRaceStartsAgain)
{
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    RaceHarness& h = Make(options);
    GNetSession& session = TwoComputers(h);
    session.serverSessionId = 7;
    session.mode = GNetSession::kModeServer;
    ASSERT_EQ(h.Start(CLevel::kRunServer), 1) << Warnings();
    h.level->devVer = 1;
    CCar* own = session.players[0]->car;
    CCar* joined = session.players[1]->car;
    ASSERT_NE(own, nullptr);
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return own->raceState == CCar::kRacing; }, 10.0f));
    constexpr int kKeyDown = 105, kVkF6 = 0x75, kRestart = 3200;
    h.app->queue.Post(kKeyDown, kVkF6);
    h.Frame();
    ASSERT_EQ(h.level->useAI, 1);
    EXPECT_EQ(own->RunsComputerDriver(), 1);
    EXPECT_EQ(joined->RunsComputerDriver(), 0);
    const GVector from = own->dynamic.position;
    float joinedThrottle = 0.0f;
    for (int frame = 0; frame < 75; ++frame) {
        h.Frame();
        joinedThrottle = std::max(joinedThrottle, joined->controls.axis[1]);
    }
    const float dx = own->dynamic.position.x - from.x, dy = own->dynamic.position.y - from.y;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy), 3.0f) << "the computer drives the server's own truck";
    EXPECT_EQ(joinedThrottle, 0.0f);

    h.app->queue.Post(kRestart);
    h.Frame();
    EXPECT_EQ(h.level->useAI, 0);
    EXPECT_EQ(own->RunsComputerDriver(), 0);
}

// While the race's pictures load no frame runs. A joined computer that loads them for longer than
// a peer may stay silent is still heard all the while: its loading loop runs the keep-alive.
TEST_F(RaceMode, AClientLoadingItsPicturesStaysHeardByItsServer)
{
    RaceHarness& h = Make();
    constexpr int kPort = 19696;
    GNetMemoryNetwork network;
    netrig::Computer server("HOSTA", 2, kPort, network);
    GNetSession& c = h.app->net;
    uint64_t clock = server.clock;
    c.SetClock([&clock] { return clock; });
    // Its sockets are the network's, and its clock this test's: both go before they do.
    struct StopAtEnd {
        GNetSession& session;
        ~StopAtEnd()
        {
            session.Stop();
            session.SetClock(nullptr);
        }
    } stopAtEnd{c};
    auto transport = std::make_unique<GNetMemoryTransport>(network, netrig::Loopback(3));
    transport->sessionPort = kPort;
    c.SetTransport(std::move(transport));
    c.fixedHostName = "HOSTB";
    ASSERT_EQ(server.session.Start(), 1);
    server.session.ResetPlayers();
    ASSERT_EQ(c.Start(), 1);
    auto step = [&](int ms) {
        clock += static_cast<uint64_t>(ms);
        server.clock += static_cast<uint64_t>(ms);
        server.session.Poll();
    };
    for (int t = 0; t < 3000 && c.foundServers.empty(); t += 100) {
        step(100);
        c.BrowseServers();
    }
    ASSERT_FALSE(c.foundServers.empty());
    c.selectedServer = 0;
    c.BeginConnect();
    for (int t = 0; t < 3000 && !c.connected; t += 200) {
        c.PollConnect();
        step(200);
    }
    ASSERT_TRUE(c.connected);
    ASSERT_EQ(server.session.clients.size(), 1u);
    {
        testsupport::LoggedLevel level(h.app.get());
        CLevel::CSetLoadProgress progress(level);
        for (int t = 0; t < 30000; t += 250) {
            step(250);
            progress.OnProgress(static_cast<uint64_t>(t), 30000);
        }
        EXPECT_EQ(server.session.clients.size(), 1u);
        EXPECT_TRUE(c.connected && c.joined);
        EXPECT_FALSE(c.warningShown);
    }
}

// A rescue on the server of a network race (its own truck: the server steps every truck, the
// joined computer's by the keys it sends) brings the truck to rest on the ground, and the
// player's camera follows it: Z from its side on the valley's rim slope to the nearest rescue
// point, then A where it stands there. The frames drawn during the penalty hand the truck's
// matrix back through its node; the truck keeps its size through them.
TEST_F(RaceMode, TheServersOwnTruckIsRescuedOntoTheGroundAndItsCameraFollows)
{
    RaceHarness& h = Make();
    GNetSession& session = TwoComputers(h);
    session.serverSessionId = 7;
    session.mode = GNetSession::kModeServer;
    int pressFrom = -1, key = 0;
    h.keys = [&](int tick, uint8_t* keys) {
        if (pressFrom >= 0 && tick >= pressFrom && tick < pressFrom + 4) keys[key] = 0x80;
    };
    ASSERT_EQ(h.Start(1), 1) << Warnings();
    CCar* car = session.players[0]->car;
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->GetControlType(), kDriverLocal);
    ASSERT_TRUE(h.RunUntil([&] { return h.app->rigidBodies.race->GameState() == 3; }, 10.0f));
    h.Run(4.0f);   // the countdown
    ASSERT_EQ(car->raceState, CCar::kRacing);
    const CCamera* camera = h.level->playerViews.at(0).camera;

    // On its side on the rim slope, as a truck driven up it ends. Only the player's keys rescue it
    // here: the automatic rescue would lift it in place as it slides back.
    car->autoRescue.active = 0;
    Matrix34 m = IdentityMatrix34();
    // Rows right, forward, up: facing up the slope, its right side up.
    m.R.m[0] = 0, m.R.m[1] = 0, m.R.m[2] = 1;
    m.R.m[3] = 0, m.R.m[4] = 1, m.R.m[5] = 0;
    m.R.m[6] = -1, m.R.m[7] = 0, m.R.m[8] = 0;
    m.t = {20.0f, 270.0f, kdata::DemoValleyHeight(20.0f, 270.0f) + 2.0f};
    car->SetMatrix(m);
    car->dynamic.velocity = GVector{};
    car->dynamic.angularMomentum = GVector{};
    h.Run(1.0f);
    // Z (rescue B), then A: each ends at rest on the ground with the camera by the truck.
    const struct {
        const char* what;
        int key;
    } presses[] = {{"Z from the rim", 44}, {"A where it stands", 30}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        const GVector from = car->dynamic.position;
        float x = from.x, y = from.y;
        if (press.key == 44) {
            double best = -1.0;
            for (const auto& p : kdata::DemoTrackPoints()) {
                const double dx = p.at[0] - from.x, dy = p.at[1] - from.y;
                if (p.group == 2 && (best < 0.0 || dx * dx + dy * dy < best)) best = dx * dx + dy * dy, x = p.at[0], y = p.at[1];
            }
        }
        pressFrom = static_cast<int>(h.level->currentTick) + 2;
        key = press.key;
        ASSERT_TRUE(h.RunUntil([&] { return car->rescueInProgress != 0; }, 2.0f));
        ASSERT_TRUE(h.RunUntil([&] { return car->rescueInProgress == 0; }, 20.0f));
        h.Run(4.0f);
        const GVector& p = car->dynamic.position;
        EXPECT_NEAR(p.x, x, 2.0f);
        EXPECT_NEAR(p.y, y, 2.0f);
        EXPECT_NEAR(p.z + car->massOffset.z, kdata::DemoValleyHeight(p.x, p.y), 1.0f);
        EXPECT_LT(car->Speed(), 0.5f);
        EXPECT_GT(car->Up().z, 0.9f);
        EXPECT_NEAR(car->statics.scale, 1.0f, 1e-4f);
        // The camera: within its hardest distance limit and looking at the truck (the pose's
        // third row points backwards).
        const Matrix34& pose = camera->poses[0];
        const float dx = p.x - pose.t.x, dy = p.y - pose.t.y, dz = p.z - pose.t.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_LT(distance, 40.0f) << "camera at " << pose.t.x << ", " << pose.t.y << ", " << pose.t.z;
        const float facing = -(dx * pose.R.m[6] + dy * pose.R.m[7] + dz * pose.R.m[8]) / distance;
        EXPECT_GT(facing, 0.8f);
    }
}

TEST_F(RaceMode, TheDeveloperCharacters)
{
    RaceHarness& h = Started();
    h.level->devVer = 1;
    h.level->fastStart = 1;
    auto type = [&](char c) {
        h.app->queue.Post(106, c);
        h.Frame(40);
    };
    struct Case {
        char c;
        int stats, info;
    };
    const Case one[] = {{'G', 5, 0}, {'G', 4, 0}, {'g', 5, 0}, {'g', 0, 0}, {'i', 0, 1}, {'I', 0, 0}};
    for (const Case& k : one) {
        SCOPED_TRACE(k.c);
        type(k.c);
        EXPECT_EQ(h.level->statsPage, k.stats);
        EXPECT_EQ(h.level->infoPage, k.info);
    }
    // "o" and "t" are posted and shown; nothing handles them.
    const int before = h.app->messageList.Count();
    type('o');
    type('t');
    EXPECT_EQ(h.app->messageList.Count(), before + 2);
    EXPECT_STREQ(h.app->messageList.GetText(before), "Reload hierarchy");

    // With a second player's camera (split screen) and no EDIT switch the selectors go back to 0.
    type('G');
    CCar* second = h.AddCar("Second", 21, 1);
    ASSERT_NE(second, nullptr);
    second->SetController(kDriverLocal, 1, kControllerKeys1);
    type('G');
    EXPECT_EQ(h.level->statsPage, 0);
    h.app->switches[kSwitchEdit] = 1.0f;
    type('G');
    EXPECT_EQ(h.level->statsPage, 5);
}

TEST_F(RaceMode, TheScriptedKeysAreSampledIntoTheRecordStreamOnTheirTicks)
{
    RaceHarness::Options options;
    options.gameMode = kFreeRun;
    RaceHarness& h = Make(options);
    h.keys = [](int tick, uint8_t* keys) {
        if (tick >= 100 && tick < 200) keys[200] = 0x80;   // Up: accelerate
    };
    ASSERT_EQ(h.Start(), 1) << Warnings();
    h.app->record.recording = 1;
    h.Run(1.5f);
    std::vector<uint32_t> ticks;
    int offset = 0;
    CRecordBuffer::Record r;
    while (h.app->record.Next(&offset, r)) {
        EXPECT_EQ(r.type, CRecordBuffer::kTypeControls);
        ticks.push_back(r.value);
    }
    EXPECT_EQ(ticks, (std::vector<uint32_t>{100, 200}));
    EXPECT_GT(h.level->playerCar->dynamic.velocity.x * h.level->playerCar->dynamic.velocity.x +
                  h.level->playerCar->dynamic.velocity.y * h.level->playerCar->dynamic.velocity.y,
              1.0f);
}

// The pointer's buttons, pressed and released as the mouse reports them, hold and free the
// controls bound to "LMouse" and "RMouse" as keys would.
TEST_F(RaceMode, MouseButtonsBoundToControlsDriveTheTruckAsKeysDo)
{
    RaceHarness::Options options;
    options.gameMode = kFreeRun;
    RaceHarness& h = Make(options);
    gc->config.SetString2("car controls", "Keyboard 1", "Accelerate", "LMouse");
    gc->config.SetString2("car controls", "Keyboard 1", "HandBrake", "RMouse");
    // The truck reads its bindings from the shell's key state, as in a game.
    ASSERT_EQ(h.Start(2, [](CLevel& level) { level.localControls = nullptr; }), 1) << Warnings();
    h.Run(0.2f);
    CCar& car = *Player();
    const struct {
        int message;   // 111 left, 112 right
        int control;
    } cases[] = {{111, kCtlAccelerate}, {112, kCtlHandBrake}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(car.controls.button[c.control], 0);
        h.app->queue.Post(c.message, 0x80, 0);
        h.Run(0.2f);
        EXPECT_NE(car.controls.button[c.control], 0);
        h.app->queue.Post(c.message, 0, 0);
        h.Run(0.2f);
        EXPECT_EQ(car.controls.button[c.control], 0);
    }
}

// What a race leaves behind, tick by tick and at its end.
struct RaceTrace {
    std::vector<uint64_t> ticks;      // a hash of the world's state bytes before every tick
    std::vector<float> cars;          // where the trucks ended and how their engines ran
    std::vector<std::string> results; // the race's result rows, as text
    std::string stream;               // the record stream
    std::string resultsFile;          // "dat.dat"
    uint64_t recordedAt = 0;          // the clock when the results were entered
};

uint64_t Fnv(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

TEST_F(RaceMode, OneSeedOneScriptAndOneClockGiveTheSameRaceTickByTickAndItsReplayGivesItAgain)
{
    // A one-lap race with a computer truck beside the player's: the player drives by keys for
    // six seconds after "GO!" (tick 900), then goes round the lap checkpoint by checkpoint, eight
    // ticks apart, by setting its pose; the results come END_DELAY + 1.5 s after the finish.
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    auto race = [&](RaceTrace& out, const RaceHarness::ControlsScript* replay) {
        RaceHarness& h = Make(options);
        h.keys = [](int tick, uint8_t* keys) {
            if (tick > 950 && tick < 2100) keys[200] = 0x80;                   // Up
            if ((tick > 1100 && tick < 1250) || (tick > 1700 && tick < 1760)) keys[205] = 0x80;   // Right
            if (tick > 1400 && tick < 1480) keys[203] = 0x80;                  // Left
            if (tick > 2100 && tick < 2150) keys[208] = 0x80;                  // Down
        };
        h.beforeTick = [&](int tick) {
            out.ticks.push_back(Fnv(h.StateBytes()));
            if (tick >= 2200 && tick % 8 == 0 && h.level->playerCar->raceState == CCar::kRacing)
                h.JumpToNextCheckpoint(*h.level->playerCar);
        };
        if (replay) h.Replay(*replay);
        ASSERT_EQ(h.Start(), 1) << Warnings();
        ASSERT_NE(h.AddCar("Other", 3, h.level->startSlots[1]), nullptr);
        h.app->record.recording = 1;
        ASSERT_TRUE(h.RunUntil([&] { return !h.level->HandledAt(3270).empty(); }, 30.0f));
        h.Run(1.0f);
        EXPECT_EQ(h.level->playerCar->raceState, CCar::kFinished);
        out.recordedAt = h.level->HandledAt(3270).front();
        for (CControl* c : h.app->rigidBodies.Cars()) {
            const CCar& car = *static_cast<CCar*>(c);
            out.cars.insert(out.cars.end(), {car.dynamic.position.x, car.dynamic.position.y, car.dynamic.position.z,
                                             car.dynamic.velocity.x, car.dynamic.velocity.y, car.engineSpeed});
        }
        for (const RaceCarResult& r : h.level->ResultRows()) {
            char row[160];
            std::snprintf(row, sizeof row, "%s %d %d %d %d %.9g %.9g %d", r.driverName.c_str(), r.driverId, r.raceState,
                          r.lap, r.nextCheckpoint, r.raceTime, r.damage, r.wrecksTaken);
            out.results.push_back(row);
        }
        out.stream.assign(reinterpret_cast<const char*>(h.app->record.Data()), h.app->record.Length());
        EXPECT_TRUE(ReadWholeFile(h.app->drivers.FilePath().c_str(), out.resultsFile));
        if (!replay) recorded = RaceHarness::RecordedControls(h.app->record);
        harness.reset();
    };
    RaceTrace a, b, replayed;
    race(a, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    race(b, nullptr);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(recorded.size(), 5u);
    race(replayed, &recorded);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_GT(a.ticks.size(), 3000u);
    EXPECT_EQ(a.cars.size(), 12u);
    EXPECT_FALSE(a.resultsFile.empty());
    EXPECT_FALSE(a.stream.empty());
    for (const RaceTrace* other : {&b, &replayed}) {
        SCOPED_TRACE(other == &b ? "the second race" : "the replay");
        ASSERT_EQ(other->ticks.size(), a.ticks.size());
        size_t tick = 0;
        while (tick < a.ticks.size() && a.ticks[tick] == other->ticks[tick]) ++tick;
        EXPECT_EQ(tick, a.ticks.size()) << "the first tick whose state differs";
        EXPECT_EQ(other->cars, a.cars);
        EXPECT_EQ(other->results, a.results);
        EXPECT_EQ(other->recordedAt, a.recordedAt);
        EXPECT_TRUE(other->resultsFile == a.resultsFile) << "dat.dat differs";
        // The replay records what it replays: the same stream again.
        EXPECT_TRUE(other->stream == a.stream) << "the record stream differs";
    }
}

TEST_F(RaceMode, AFastStartRacesTheLevelTheCommandLineChoseNotThePreviousRunsOne)
{
    RaceHarness& h = Make();
    // A second level in the catalogue, which an earlier run raced; its world is not here.
    kdata::LevelDesc other;
    other.key = "other";
    kdata::LevelVariantDesc night;
    night.key = "night";
    night.file = "other";
    other.variants.push_back(night);
    kdata::WriteLevel(gc->config, other);
    h.app->levels.Build(gc->config, h.app.get());
    ASSERT_EQ(h.app->levels.Count(), 2);
    gc->config.SetString("fastLoad", "level", "other");
    gc->config.SetString("fastLoad", "levelVariant", "night");
    h.app->fastStart = 1;
    ASSERT_EQ(h.Start(2, [](CLevel& level) {
        level.fast.level = 7;   // past the end: the last entry ...
        level.fast.levelName = "DEMO";   // ... and then the named one
        level.fast.levelVar = 0;
    }), 1) << Warnings();
    EXPECT_EQ(h.level->choice.levelKey, "demo");
    EXPECT_EQ(h.level->choice.variantKey, "day");
    EXPECT_EQ(h.level->fast.level, 1);   // clamped and kept
    // A fast start picks its opponents before the trucks are made: three computer trucks in the
    // next start slots.
    const std::vector<CControl*>& cars = h.app->rigidBodies.Cars();
    ASSERT_EQ(cars.size(), 4u);
    for (size_t i = 0; i < cars.size(); ++i)
        EXPECT_EQ(static_cast<CCar*>(cars[i])->startSlot, h.level->startSlots[i]) << i;
    EXPECT_EQ(static_cast<CCar*>(cars[1])->GetControlType(), kDriverComputer);
}

// A truck that left the valley and falls: either rescue key brings it back, after the penalty, at
// the level's rescue point nearest to it (there is no ground under it for a rescue in place), and
// it stands on the ground there.
TEST_F(RaceMode, ATruckFallingOffTheValleyIsRescuedByEitherKeyOntoTheGround)
{
    for (const uint8_t key : {30, 44}) {   // A (rescue in place), Z (rescue at a rescue point)
        SCOPED_TRACE(testing::Message() << "key " << int{key});
        RaceHarness::Options options;
        options.gameMode = kFreeRun;
        RaceHarness& h = Make(options);
        int pressFrom = 1 << 30;
        h.keys = [&](int tick, uint8_t* keys) {
            if (tick >= pressFrom && tick < pressFrom + 4) keys[key] = 0x80;
        };
        ASSERT_EQ(h.Start(), 1) << Warnings();
        CCar* car = Player();
        ASSERT_NE(car, nullptr);
        ASSERT_TRUE(h.RunUntil([&] { return car->raceState == CCar::kRacing; }, 8.0f));
        ASSERT_EQ(h.app->rigidBodies.race->RescuePointCount(), kdata::kDemoRescuePoints);

        Matrix34 beyond = IdentityMatrix34();
        beyond.t = {40.0f, 380.0f, 5.0f};
        car->SetMatrix(beyond);
        car->dynamic.velocity = GVector{};
        car->dynamic.angularMomentum = GVector{};
        h.Run(1.5f);
        const GVector lost = car->dynamic.position;
        ASSERT_LT(lost.z, -1.0f);
        float x = 0.0f, y = 0.0f, best = 1e30f;
        for (const auto& p : kdata::DemoTrackPoints()) {
            const float dx = p.at[0] - lost.x, dy = p.at[1] - lost.y, d = dx * dx + dy * dy + lost.z * lost.z;
            if (p.group != 2 || d >= best) continue;
            best = d;
            x = p.at[0], y = p.at[1];
        }
        pressFrom = static_cast<int>(h.level->currentTick) + 1;
        ASSERT_TRUE(h.RunUntil([&] { return car->rescueInProgress != 0; }, 1.0f));
        ASSERT_TRUE(h.RunUntil([&] { return car->rescueInProgress == 0; }, 5.0f));
        h.Run(4.0f);
        EXPECT_NEAR(car->dynamic.position.x, x, 0.5f);
        EXPECT_NEAR(car->dynamic.position.y, y, 0.5f);
        // Its model's origin, the ground under its middle, on the valley floor (flat at 0 there).
        EXPECT_NEAR(car->dynamic.position.z + car->massOffset.z, 0.0f, 0.3f);
        EXPECT_GT(car->Up().z, 0.95f);
        for (const CarWheel& w : car->wheels) EXPECT_NE(w.contactState, 0);
        harness.reset();
    }
}

TEST_F(RaceMode, ALevelKeyTheCatalogueDoesNotHoldFailsTheLoadWithAWarning)
{
    RaceHarness& h = Make();
    h.app->net.levelKey = "nowhere";
    EXPECT_EQ(h.Start(1), 0);
    EXPECT_NE(Warnings().find("nowhere"), std::string::npos) << Warnings();
}

// The view's direction arrow, placed for the frame, stands at `anchor` in the view's own axes
// (less the camera's arrow vector, which moves it on).
void ExpectArrowAt(GView& view, const GVector& anchor)
{
    ASSERT_NE(view.overlay, nullptr);
    view.PlaceOverlay();
    const GVector v = view.arrowVector;
    const GVector at = view.overlay->world.t;
    const Matrix34 pose = view.GetPose();
    const GVector d{at.x - v.x - pose.t.x, at.y - v.y - pose.t.y, at.z - 0.1f * v.z - pose.t.z};
    const float* r = pose.R.m;
    // Into the view's axes: the pose's rows are those axes in the world.
    const GVector local{d.x * r[0] + d.y * r[1] + d.z * r[2], d.x * r[3] + d.y * r[4] + d.z * r[5],
                        d.x * r[6] + d.y * r[7] + d.z * r[8]};
    EXPECT_NEAR(local.x, anchor.x, 0.5f);
    EXPECT_NEAR(local.y, anchor.y, 0.5f);
    EXPECT_NEAR(local.z, anchor.z, 0.5f);
}

TEST_F(RaceMode, SplitScreenGivesEachPlayerAViewAndNoAIPlayersLeavesOutTheOpponents)
{
    for (int stacked : {0, 1}) {
        SCOPED_TRACE(stacked);
        RaceHarness& h = Make();
        h.app->drivers.SetPlayerCount(2);
        h.app->drivers.splitArrangement = stacked;
        h.app->fastStart = 1;
        gc->config.SetInt("misc", "noAIPlayers", 1);
        ASSERT_EQ(h.Start(), 1) << Warnings();
        ASSERT_EQ(h.level->playerViews.size(), 2u);
        EXPECT_EQ(h.app->rigidBodies.Cars().size(), 2u);
        const GRect a = h.level->playerViews[0].view->viewport;
        const GRect b = h.level->playerViews[1].view->viewport;
        if (stacked) {
            EXPECT_EQ(h.level->splitSideBySide, 0);
            EXPECT_EQ(a.y1, 300);
            EXPECT_EQ(b.y0, 300);
            EXPECT_EQ(b.x1, 800);
        } else {
            EXPECT_EQ(h.level->splitSideBySide, 1);
            EXPECT_EQ(a.x1, 400);
            EXPECT_EQ(b.x0, 400);
            EXPECT_EQ(b.y1, 600);
        }
        // Each view stands behind its own truck, and both players drive.
        for (size_t i = 0; i < 2; ++i) {
            CCar* car = h.level->playerViews[i].car;
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(car->GetControlType(), kDriverLocal);
            EXPECT_EQ(car->player, static_cast<int>(i));
            EXPECT_EQ(car->startSlot, h.level->startSlots[i]);
        }
        EXPECT_NE(h.level->playerViews[0].car, h.level->playerViews[1].car);
        h.Frame(40);
        for (size_t i = 0; i < 2; ++i) {
            const GVector eye = h.level->playerViews[i].view->GetPose().t;
            const GVector at = h.level->playerViews[i].car->node->world.t;
            const float dx = eye.x - at.x, dy = eye.y - at.y;
            EXPECT_LT(dx * dx + dy * dy, 100.0f) << i;
        }
        // Each view's direction arrow stands where the view's shape shows it: higher up in a tall
        // view beside the other, further off in a wide one above or below it.
        const GVector anchor = stacked ? GVector{0.0f, 80.0f, -1200.0f} : GVector{0.0f, 320.0f, -1000.0f};
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ExpectArrowAt(*h.level->playerViews[i].view, anchor);
        }
        harness.reset();
    }
    // A fast start after that set-up races one player on the whole screen, and the arrow stands
    // where a whole screen shows it.
    RaceHarness& h = Make();
    h.app->drivers.SetPlayerCount(1);
    h.app->drivers.splitArrangement = 1;
    h.app->drivers.playType = kSplitScreen;
    h.app->fastStart = 1;
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_EQ(h.level->playerViews.size(), 1u);
    h.Frame(40);
    ExpectArrowAt(*h.level->playerViews[0].view, GVector{0.0f, 160.0f, -1000.0f});
    // It leans by the race's arrow angle, and in the arena's lap race by that race's own.
    const GWorldContext& context = h.app->world.context;
    EXPECT_EQ(context.gameMode, h.app->drivers.gameMode);
    EXPECT_FLOAT_EQ(context.arrowAngle, h.app->Params()[GP_ARROW_ANGLE]);
    EXPECT_FLOAT_EQ(context.arrowAngleLapRace, h.app->Params()[GP_ARROW_ANGLE_LAP_RACE]);
    EXPECT_GT(context.arrowAngle, 0.0f);
}

TEST_F(RaceMode, WithTwoHumanCarsTheRaceEndsOnlyWhenBothAreDone)
{
    RaceHarness::Options options;
    options.startDelay = 0.0f;
    RaceHarness& h = Make(options);
    h.app->drivers.SetPlayerCount(2);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_EQ(h.level->playerViews.size(), 2u);
    CCar& first = *h.level->playerViews[0].car;
    CCar& second = *h.level->playerViews[1].car;
    ASSERT_TRUE(h.RunUntil([&] { return first.raceState == CCar::kRacing; }, 5.0f));
    DriveUntilDone(h, first, 10.0f);
    ASSERT_EQ(first.raceState, CCar::kFinished);
    h.Run(10.0f);
    EXPECT_EQ(h.level->Rules()->GameState(), 3);   // the second still races
    DriveUntilDone(h, second, 10.0f);
    ASSERT_EQ(second.raceState, CCar::kFinished);
    EXPECT_EQ(h.level->Rules()->GameState(), 4);
    // Finish times are on the simulation clock: the second finished later by the race's ticks.
    EXPECT_GT(second.finishTime - first.finishTime, 10.0f);
}

} // namespace
