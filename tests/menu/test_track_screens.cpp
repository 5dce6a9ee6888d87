// The track and ready-to-go steps of a race set-up, driven by the messages their widgets post:
// which level and weather they open on, the options a driver may or may not change, the
// champion and player lines, the race table, continuing and the controller checks.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GRichText.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KRaceData.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneTrack.h"
#include "menu/MenuFixture.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "sim/GameParams.h"

namespace {

// The catalogue, sorted by key: two arenas, a track of one weather, the demo track of two, and a
// level without weathers that no screen lists.
class TrackScreenTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        GConfig& config = gc->config;
        auto level = [&](const char* key, int arena, std::vector<const char*> variants) {
            kdata::LevelDesc d;
            d.key = key;
            d.name = std::string("Name of ") + key;
            d.desc = std::string("About ") + key;
            d.crashDash = arena;
            int pix = 2;
            for (const char* v : variants) d.variants.push_back({v, std::string("Weather ") + v, key, pix++, {}, {}});
            kdata::WriteLevel(config, d);
        };
        level("arena", 1, {"dusk"});
        level("bowl", 1, {"noon"});
        level("canyon", 0, {"clear"});
        kdata::WriteLevel(config, kdata::DemoTrackLevel());
        level("zz_bare", 0, {});
        for (const char* key : {"hauler", "pickup"}) {
            kdata::TruckDesc truck;
            truck.key = key;
            truck.name = std::string("Truck ") + key;
            kdata::WriteTruck(config, truck);
        }
        app->levels.Build(config, app);
        app->cars.Build(config, app);
        app->drivers.ReadFile();   // no file: the built-in computer drivers and empty tables
        app->drivers.AddDriver("Ann");
        app->drivers.AddDriver("Bob");
        app->drivers.SetPlayerCount(1);
        app->drivers.gameMode = kCircuitRace;
        app->drivers.playType = kSinglePlayer;
        app->drivers.levelKey = "demo";
        app->drivers.variantKey = "day";
        app->gameParams[GP_CAN_CHANGE_PARAMS] = 0.0f;
    }
    CDriverDatabase& Db() { return app->drivers; }

    template <class T>
    T* Open(int type)
    {
        delete mode->currentScreen;
        mode->currentScreen = CMode::CreatePlane(app, type);
        return dynamic_cast<T*>(mode->currentScreen);
    }
    CPlaneTrack* OpenTrack() { return Open<CPlaneTrack>(PLANE_MM_TRACK); }
    CPlaneReadyToGo* OpenReady() { return Open<CPlaneReadyToGo>(PLANE_MM_READY_TO_GO); }
    std::string BoxText()
    {
        CPlaneMessageBox* box = BoxUnder(mode->currentScreen);
        return box ? box->text : "";
    }
    static GMessage Msg(int id)
    {
        GMessage m;
        m.id = id;
        return m;
    }
    // Delivers the message to the screen and gives what it posted, without delivering that.
    std::string Answer(int id)
    {
        Queued();
        mode->currentScreen->Dispatch(Msg(id));
        return Queued();
    }
    // The current level's table of the game mode.
    ResultEntry* Row(int row) { return &Db().FindLevelResults()->tables[Db().gameMode][row]; }
    int AnnId() { return Db().GetDriver(0)->id; }
};

TEST_F(TrackScreenTest, OpensOnTheStoredLevelWhenItSuitsTheModeElseOnTheFirstThatDoes)
{
    struct Case {
        int gameMode;
        const char* levelKey;
        const char* variantKey;
        const char* level;
        const char* variant;
    } cases[] = {
        {kCircuitRace, "DEMO", "storm", "demo", "storm"},     // key without regard to case, weather kept
        {kCircuitRace, "demo", "fog", "demo", "day"},         // an unknown weather: the first
        {kRududAdozEvov, "demo", "day", "arena", "dusk"},     // a track in the arena mode: the first arena
        {kRududAdozEvov, "bowl", "", "bowl", "noon"},
        {kDizozErevi, "bowl", "noon", "canyon", "clear"},     // an arena outside its mode: the first track
        {kCircuitRace, "zz_bare", "", "canyon", "clear"},     // a level without weathers is never chosen
        {kFreeRun, "", "", "canyon", "clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.levelKey) + " in mode " + std::to_string(c.gameMode));
        Db().gameMode = c.gameMode;
        Db().levelKey = c.levelKey;
        Db().variantKey = c.variantKey;
        CPlaneTrack* track = OpenTrack();
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(Db().levelKey, c.level);
        EXPECT_EQ(Db().variantKey, c.variant);
        EXPECT_EQ(std::string(track->TrackName()->GetText()),
                  std::string(c.level) == "demo" ? "Demo Valley" : std::string("Name of ") + c.level);
        // The selector lists the four levels with weathers and stands on the chosen one.
        EXPECT_EQ(track->TrackSelector()->Count(), 4);
        EXPECT_EQ(app->levels.Get(track->CurrentLevel())->key, c.level);
        // The notice stays hidden over a level that suits the mode.
        EXPECT_EQ(track->Notice()->Animation().KeyCount(), 1);
        EXPECT_EQ(track->Notice()->Animation().State().alpha, 0.0f);
        EXPECT_EQ(track->ChampionName() == nullptr, c.gameMode == kFreeRun);
    }
}

TEST_F(TrackScreenTest, ArrowsStepOverLevelsWithoutWeathersAndStopAtTheEnds)
{
    Db().levelKey = "canyon";
    CPlaneTrack* track = OpenTrack();
    ASSERT_NE(track, nullptr);
    const std::vector<std::pair<int, const char*>> steps = {
        {3328, "bowl"}, {3328, "arena"}, {3328, "arena"}, {3329, "bowl"}, {3329, "canyon"}, {3329, "demo"}, {3329, "demo"}};
    for (const auto& [message, key] : steps) {
        Post(message);
        EXPECT_EQ(Db().levelKey, key) << "after " << message;
        EXPECT_EQ(track->TrackSelector()->GetIndex(), app->levels.Find(key)) << key;
    }
    // An arena in Circuit Race: the notice fades in over half a second; Enter is refused.
    Post(3328);
    Post(3328);
    ASSERT_EQ(Db().levelKey, "bowl");
    const GKeyframeAnim& notice = track->Notice()->Animation();
    ASSERT_EQ(notice.KeyCount(), 2);
    EXPECT_FLOAT_EQ(notice.Duration(), 0.5f);
    EXPECT_EQ(Post(kMsgMenuEnter).find("3338"), std::string::npos);
    EXPECT_EQ(BoxText(), "This track is not\nvalid for the game mode\nyou have selected!");
}

TEST_F(TrackScreenTest, TheWeatherRowShowsOnlyForALevelOfTwoWeathersOnBothScreens)
{
    struct Case {
        const char* level;
        bool shown;
    } cases[] = {{"demo", true}, {"canyon", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Db().levelKey = c.level;
        CPlaneTrack* track = OpenTrack();
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->Options().weather->IsVisible() != 0, c.shown);
        EXPECT_EQ(track->Options().weatherLabel->IsVisible() != 0, c.shown);
        CPlaneReadyToGo* ready = OpenReady();
        ASSERT_NE(ready, nullptr);
        EXPECT_EQ(ready->Options().weather->IsVisible() != 0, c.shown);
    }

    // The demo's second weather: its own preview set and picture, and the stored key.
    Db().levelKey = "demo";
    Db().variantKey = "day";
    CPlaneTrack* track = OpenTrack();
    EXPECT_EQ(track->Preview()->GetPixmap(), 1138);
    track->Options().weather->SetIndex(1);
    Post(3332);
    EXPECT_EQ(Db().variantKey, "storm");
    EXPECT_EQ(track->Preview()->GetPixmap(), 1139);
    // An index past the weathers is clamped to the last.
    track->Options().weather->SetIndex(7);
    Post(3332);
    EXPECT_EQ(Db().variantKey, "storm");
}

TEST_F(TrackScreenTest, OptionsSnapBackUnlessTheDriverMayChangeThem)
{
    struct Case {
        const char* name;
        float canChange;
        bool annOnTop;
        int gameMode;
        bool stored;
    } cases[] = {
        {"empty scoreboard", 0.0f, false, kCircuitRace, false},
        {"the game parameter allows it", 1.0f, false, kCircuitRace, true},
        {"the player leads the table", 0.0f, true, kCircuitRace, true},
        {"free run", 0.0f, false, kFreeRun, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->gameParams[GP_CAN_CHANGE_PARAMS] = c.canChange;
        Db().gameMode = c.gameMode;
        Db().levelKey = "demo";
        Db().lapsOption = 1;
        if (c.gameMode != kFreeRun) *Row(0) = c.annOnTop ? ResultEntry{"Ann", AnnId(), 0, 75.5f, 0} : ResultEntry{};
        CPlaneTrack* track = OpenTrack();
        ASSERT_NE(track, nullptr);
        if (c.gameMode == kFreeRun) {
            EXPECT_EQ(track->Options().laps, nullptr);
            EXPECT_EQ(track->CanChangeOptions(0), 1);
            continue;
        }
        track->Options().laps->SetIndex(2);
        Post(3330);
        EXPECT_EQ(Db().lapsOption, c.stored ? 2 : 1);
        EXPECT_EQ(track->Options().laps->GetIndex(), c.stored ? 2 : 1);
        EXPECT_EQ(BoxText(), c.stored ? "" : "You have to be the first on scoreboard to change that parameter");
    }

    // Moving to another track with options nobody may change resets them to their defaults.
    app->gameParams[GP_CAN_CHANGE_PARAMS] = 0.0f;
    Db().gameMode = kCircuitRace;
    Db().levelKey = "demo";
    CPlaneTrack* track = OpenTrack();
    Db().lapsOption = 2;
    Db().reverse = 1;
    Post(3328);
    EXPECT_EQ(Db().levelKey, "canyon");
    EXPECT_EQ(Db().lapsOption, 1);
    EXPECT_EQ(Db().reverse, 0);
    EXPECT_EQ(track->Options().laps->GetIndex(), 1);
    EXPECT_EQ(track->Options().direction->GetIndex(), 0);
}

TEST_F(TrackScreenTest, ChampionAndPlayerLinesAndTheRaceTableRanks)
{
    Db().levelKey = "demo";
    CPlaneTrack* track = OpenTrack();
    ASSERT_NE(track, nullptr);
    // Nobody has raced the track: no champion, the player's line without a rank or a time.
    EXPECT_STREQ(track->ChampionName()->GetText(), "---");
    EXPECT_LT(track->ChampionTime()->GetTime(), 0.0f);
    EXPECT_STREQ(track->PlayerRank()->GetText(), "--. Ann");
    EXPECT_LT(track->PlayerTime()->GetTime(), 0.0f);
    CPlaneReadyToGo* ready = OpenReady();
    ASSERT_NE(ready, nullptr);
    ASSERT_GE(ready->RowCount(), 1);
    EXPECT_STREQ(ready->Cell(0, 0)->GetText(), "Ann");
    EXPECT_STREQ(ready->Cell(0, 2)->GetText(), "--.");
    EXPECT_FALSE(ready->TimeToBeat()->IsVisible());

    // Ann third, a computer driver first.
    *Row(0) = {"Zed", 3, 0, 70.25f, 0};
    *Row(2) = {"Ann", AnnId(), 0, 81.0f, 0};
    track = OpenTrack();
    EXPECT_STREQ(track->ChampionName()->GetText(), "Zed");
    EXPECT_FLOAT_EQ(track->ChampionTime()->GetTime(), 70.25f);
    EXPECT_STREQ(track->PlayerRank()->GetText(), "03. Ann");
    EXPECT_FLOAT_EQ(track->PlayerTime()->GetTime(), 81.0f);
    ready = OpenReady();
    EXPECT_STREQ(ready->Cell(0, 2)->GetText(), "3.");
    EXPECT_TRUE(ready->TimeToBeat()->IsVisible());
    EXPECT_FLOAT_EQ(ready->TimeToBeat()->GetTime(), 70.25f);
}

TEST_F(TrackScreenTest, OpponentsComeFromTheSharedStreamAndFillTheRaceTable)
{
    const uint32_t before = app->sharedRandom;
    ASSERT_NE(OpenTrack(), nullptr);
    EXPECT_NE(app->sharedRandom, before);
    ASSERT_EQ(Db().opponentCount, 3);
    CPlaneReadyToGo* ready = OpenReady();
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(ready->RowCount(), 4);
    for (int i = 0; i < 3; ++i) {
        const ComputerDriver* c = Db().FindComputerDriver(Db().opponentDrivers[i]);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(ready->Cell(i + 1, 0)->GetText(), c->name);
        EXPECT_EQ(ready->Cell(i + 1, 1)->GetText(), app->cars.Get(Db().opponentCars[i])->name);
    }
    // Split screen: two players, two opponents, both control selectors.
    Db().SetPlayerCount(2);
    Db().playType = kSplitScreen;
    ASSERT_NE(OpenTrack(), nullptr);
    EXPECT_EQ(Db().opponentCount, 2);
    ready = OpenReady();
    EXPECT_EQ(ready->RowCount(), 4);
    EXPECT_NE(ready->Controls(1), nullptr);
    EXPECT_NE(ready->Orientation(), nullptr);
}

// The opponents are drawn again only when what they depend on changed since the set-up drew them.
TEST_F(TrackScreenTest, TheTrackScreenDrawsOpponentsAgainOnlyWhenTheirSetUpChanged)
{
    ASSERT_NE(OpenTrack(), nullptr);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool draws;
    };
    const std::vector<Case> cases = {
        {"the track screen again", [&] { OpenTrack(); }, false},
        {"the arrow at the last track", [&] { Post(3329); }, false},
        {"another truck", [&] { Db().GetPlayerDriver(0)->carKey = "pickup"; OpenTrack(); }, true},
        {"another track", [&] { Post(3328); }, true},
        {"back to the track", [&] { Post(3329); }, true},
        {"a new set-up", [&] { Db().ForgetOpponents(); OpenTrack(); }, true},
        {"a second player", [&] { Db().SetPlayerCount(2); OpenTrack(); }, true},
    };
    for (const Case& c : cases) {
        const uint32_t before = app->sharedRandom;
        c.change();
        EXPECT_EQ(app->sharedRandom != before, c.draws) << c.what;
    }
    EXPECT_EQ(Db().opponentCount, 2);
}

// A network race has the session's players and no computer drivers: the other computers'
// players follow this one's in the race table.
TEST_F(TrackScreenTest, TheNetworkRaceTableListsTheSessionsPlayers)
{
    ASSERT_NE(OpenTrack(), nullptr);
    ASSERT_GT(Db().opponentCount, 0);
    Db().playType = kNetworkPlay;
    app->net.mode = GNetSession::kModeServer;
    auto add = [&](int owner, const char* driver, const char* truck) {
        auto p = std::make_unique<GNetPlayerInfo>();
        p->ownerSessionId = owner;
        p->driverName = driver;
        p->truckKey = truck;
        app->net.players.push_back(std::move(p));
    };
    add(app->net.sessionId, "Ann", "hauler");
    add(app->net.sessionId + 1, "Joiner", "PICKUP");
    add(app->net.sessionId + 2, "Stranger truck", "none");
    CPlaneReadyToGo* ready = OpenReady();
    ASSERT_NE(ready, nullptr);
    ASSERT_EQ(ready->RowCount(), 3);
    EXPECT_STREQ(ready->Cell(0, 0)->GetText(), "Ann");
    EXPECT_STREQ(ready->Cell(1, 0)->GetText(), "Joiner");
    EXPECT_STREQ(ready->Cell(1, 1)->GetText(), "Truck pickup");
    EXPECT_STREQ(ready->Cell(1, 2)->GetText(), "--.");
    EXPECT_STREQ(ready->Cell(2, 0)->GetText(), "Stranger truck");
    EXPECT_STREQ(ready->Cell(2, 1)->GetText(), "Unknown");
    app->net.players.clear();
    app->net.mode = GNetSession::kModeNone;
}

TEST_F(TrackScreenTest, ContinueAndBackBySessionKind)
{
    struct Case {
        const char* name;
        int playType;
        int netMode;
        const char* enter;   // what Enter posts
        const char* back;
    } cases[] = {
        {"single player", kSinglePlayer, GNetSession::kModeNone, "3338", "3321"},
        {"split screen", kSplitScreen, GNetSession::kModeNone, "3338", "3321"},
        {"network server", kNetworkPlay, GNetSession::kModeServer, "3338", ""},
        {"network client", kNetworkPlay, GNetSession::kModeClient, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().playType = c.playType;
        app->net.mode = c.netMode;
        // A screen goes on once: each way on is tried on a screen of its own.
        for (int id : {kMsgMenuEnter, kMsgContinueArrow}) {
            ASSERT_NE(OpenTrack(), nullptr);
            EXPECT_EQ(Answer(id), c.enter) << id;
        }
        for (int id : {kMsgMenuBack, kMsgNavBack}) EXPECT_EQ(Answer(id), c.back) << id;
    }
    app->net.mode = GNetSession::kModeNone;
}

TEST_F(TrackScreenTest, WithoutLevelsTheScreenSaysSoAndSendsThePlayerBack)
{
    struct Case {
        const char* name;
        bool keepBare;   // the catalogue holds only a level without weathers
        const char* text;
    } cases[] = {
        {"no level at all", false, "There are none tracks available!"},
        {"no level with a weather", true,
         "There are none track varinats (weathers) available! See WARNING file!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GConfig only;
        if (c.keepBare) {
            kdata::LevelDesc bare;
            bare.key = "bare";
            kdata::WriteLevel(only, bare);
        }
        app->levels.Build(only, app);
        CPlaneTrack* track = OpenTrack();
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->CurrentLevel(), -1);
        EXPECT_EQ(track->TrackSelector()->Count(), 1);   // "NONE"
        mode->Pump();
        EXPECT_EQ(BoxText(), c.text);
        // Continue reads no level: it says again that there is none.
        CPlaneMessageBox* first = BoxUnder(track);
        ASSERT_NE(first, nullptr);
        // OK on the box takes the player back to the truck step.
        EXPECT_NE(Post(3178).find("3321"), std::string::npos);
        EXPECT_EQ(Answer(kMsgMenuEnter), "");
        EXPECT_EQ(BoxText(), "There are none tracks available!");
    }
}

// A ready-to-go screen whose controller list the test sets.
class ReadyWithControllers : public CPlaneReadyToGo {
public:
    using CPlaneReadyToGo::CPlaneReadyToGo;
    struct Device {
        uint32_t deviceType;
        bool attached;
    };
    std::vector<Device> devices;

protected:
    void EnumerateControllers() override
    {
        app->input.FreeControllers();
        for (const Device& d : devices) {
            auto* c = new GGameController(app);
            c->info.deviceType = d.deviceType;
            c->info.flags = d.attached ? 1u : 0u;
            app->input.controllers.Push(c);
        }
    }
};

TEST_F(TrackScreenTest, ControllerChecksBeforeTheRaceStarts)
{
    // Outside DirectInput 8 a wheel has subtype 2 and a gamepad subtype 4.
    constexpr uint32_t kWheel = 2 << 8, kPad = 4 << 8;
    struct Case {
        const char* name;
        std::vector<int> sets;   // per player
        std::vector<ReadyWithControllers::Device> devices;
        const char* warning;     // empty: the race may start
    } cases[] = {
        {"keyboards", {0}, {}, ""},
        {"no wheel", {2}, {{kPad, true}}, "There are no wheel device installed on that computer!"},
        {"a detached wheel", {2}, {{kWheel, false}}, "Installed wheel devices are not attached to system"},
        {"an attached wheel", {2}, {{kWheel, true}}, ""},
        {"no pad", {3}, {{kWheel, true}}, "There are no gamepad device installed on that computer!"},
        {"a detached pad", {4}, {{kPad, false}}, "Installed gamepad devices are not attached to system"},
        {"both on keyboard 1", {0, 0}, {}, "Both player cannot use the same controls!"},
        {"two keyboards", {0, 1}, {}, ""},
        {"both on the same pad", {3, 3}, {{kPad, true}}, "Both player cannot use the same controls!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().SetPlayerCount(static_cast<int>(c.sets.size()));
        Db().playType = c.sets.size() > 1 ? kSplitScreen : kSinglePlayer;
        delete mode->currentScreen;
        auto* ready = new ReadyWithControllers(app);
        mode->currentScreen = ready;
        // The players choose their sets on the screen.
        for (size_t slot = 0; slot < c.sets.size(); ++slot) {
            ready->Controls(static_cast<int>(slot))->SetIndex(c.sets[slot]);
            ready->OnMessage(Msg(static_cast<int>(3336 + slot)));
        }
        ready->devices = c.devices;
        app->appState.Set(kAppStateMenu);
        mode->quit = 0;
        EXPECT_EQ(ready->CheckControls(), c.warning[0] ? 0 : 1);
        EXPECT_EQ(BoxText(), c.warning);
        ready->OnMessage(Msg(kMsgContinueArrow));
        EXPECT_EQ(app->appState.Get(), c.warning[0] ? kAppStateMenu : kAppStateLocalRace);
        EXPECT_EQ(mode->quit, c.warning[0] ? 0 : 1);
    }
}

TEST_F(TrackScreenTest, ReadyToGoStartsByTheSessionKindAndStoresItsChoices)
{
    struct Case {
        const char* name;
        int playType;
        int netMode;
        int state;
        int quit;
        int commonState;
        int setUpInProgress;   // after the start: a set-up that became a race is no longer in progress
    } cases[] = {
        {"local", kSinglePlayer, GNetSession::kModeNone, kAppStateLocalRace, 1, 0, 0},
        {"network server", kNetworkPlay, GNetSession::kModeServer, kAppStateServerRace, 1, 1, 0},
        {"network client", kNetworkPlay, GNetSession::kModeClient, kAppStateClientRace, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().playType = c.playType;
        app->net.mode = c.netMode;
        app->net.commonState = 0;
        app->appState.Set(kAppStateMenu);
        mode->quit = 0;
        Db().setUpInProgress = 1;
        ASSERT_NE(OpenReady(), nullptr);
        Post(kMsgMenuEnter);
        EXPECT_EQ(app->appState.Get(), c.state);
        EXPECT_EQ(mode->quit, c.quit);
        EXPECT_EQ(Db().setUpInProgress, c.setUpInProgress);
        EXPECT_EQ(app->net.commonState, c.commonState);
    }
    app->net.mode = GNetSession::kModeNone;

    // The selectors write the settings; values read from the file out of range are clamped.
    Db().playType = kSplitScreen;
    Db().SetPlayerCount(2);
    Db().GetPlayerDriver(0)->camera = 9;
    Db().GetPlayerDriver(0)->controllerKind = 1;
    Db().GetPlayerDriver(1)->controllerKind = -4;
    CPlaneReadyToGo* ready = OpenReady();
    EXPECT_EQ(ready->Camera()->GetIndex(), 3);
    EXPECT_EQ(ready->Controls(1)->GetIndex(), 0);
    ready->Camera()->SetIndex(1);
    Post(3334);
    EXPECT_EQ(Db().GetPlayerDriver(0)->camera, 1);
    ready->Orientation()->SetIndex(0);
    Post(3335);
    EXPECT_EQ(Db().splitArrangement, 0);
    ready->Controls(1)->SetIndex(4);
    Post(3337);
    EXPECT_EQ(Db().GetPlayerDriver(1)->controllerKind, 4);
    EXPECT_EQ(Answer(kMsgNavBack), "3327");
}

TEST_F(TrackScreenTest, ChangesInANetworkSessionArePublishedOnceHalfASecondAfterTheLast)
{
    Db().playType = kNetworkPlay;
    app->gameParams[GP_CAN_CHANGE_PARAMS] = 1.0f;
    CPlaneTrack* track = OpenTrack();
    ASSERT_NE(track, nullptr);
    Queued();
    for (int i = 0; i < 3; ++i) {
        track->Options().laps->SetIndex(i);
        Post(3330);
        now += 200;
    }
    now += 299;
    EXPECT_EQ(Queued().find("3247"), std::string::npos);
    now += 1;
    EXPECT_EQ(Queued(), "3247");
}

} // namespace
