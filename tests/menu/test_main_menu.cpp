// The main menu driven by application messages: the steps of the set-up, the questions before a
// set-up is thrown away, leaving the game, and the settings the choices write.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GButton.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KRaceData.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneFactory.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/MenuFixture.h"

namespace {

class MainMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        Open();
    }
    // A fresh main menu as the mode's screen, its opening messages not yet delivered.
    void Open()
    {
        delete mode->currentScreen;
        mode->currentScreen = CMode::CreatePlane(app, PLANE_MM_MAIN_MENU);
        menu = dynamic_cast<CPlaneMainMenu*>(mode->currentScreen);
        ASSERT_NE(menu, nullptr);
    }
    int Step() const { return menu->firstChild ? menu->firstChild->typeId : 0; }
    std::string Title() const { return menu->StepTitle()->GetText(); }
    int SelectedItem() const
    {
        for (int i = 0; i < menu->ChoiceRow()->Count(); ++i)
            if (menu->ChoiceRow()->ItemAt(i).selected) return i;
        return -1;
    }
    // Starts a split-screen set-up: its game-mode list is open and the set-up is in progress.
    void StartSplitScreen()
    {
        Post(kMsgMultiplayerEvent);
        Post(kMsgSplitScreen);
        ASSERT_EQ(Step(), PLANE_MM_MULTI_GAME_MODE);
        ASSERT_EQ(app->drivers.setUpInProgress, 1);
    }

    // The demo track and a truck in the catalogues, so that every step of a set-up opens.
    void WriteCatalogues()
    {
        GConfig& config = gc->config;
        kdata::WriteLevel(config, kdata::DemoTrackLevel());
        kdata::TruckDesc truck;
        truck.key = "hauler";
        truck.name = "Hauler";
        kdata::WriteTruck(config, truck);
        app->levels.Build(config, app);
        app->cars.Build(config, app);
        app->drivers.ReadFile();
    }

    CPlaneMainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, OpensOnTheSinglePlayerListWithoutAsking)
{
    EXPECT_EQ(app->mainMenuShown, 1);
    const std::vector<std::pair<std::string, int>> items = {{"Single Player Event", 3295},
        {"Multiplayer Event", 3297}, {"Scoreboard", 3299}, {"Options", 3301}, {"Exit", 3303}};
    ASSERT_EQ(menu->ChoiceRow()->Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(menu->ChoiceRow()->ItemAt(i).text, items[i].first);
        EXPECT_EQ(menu->ChoiceRow()->ItemAt(i).messageId, items[i].second);
    }
    EXPECT_EQ(menu->ChoiceRow()->Rect().x1, 789);   // right-aligned on x 789

    EXPECT_EQ(mode->Pump().substr(0, 4), "3295");
    EXPECT_EQ(Step(), PLANE_MM_SINGLE_GAME_MODE);
    EXPECT_EQ(menu->firstChild->modal, 0);
    EXPECT_EQ(BoxUnder(menu), nullptr);
    EXPECT_EQ(Title(), "Select Mode");
    EXPECT_EQ(SelectedItem(), -1);
    EXPECT_FALSE(menu->ContinueArrow()->IsVisible());

    // The new title fades in over half a second.
    const GKeyframeAnim& fade = menu->TitleFrame()->Animation();
    ASSERT_EQ(fade.KeyCount(), 2);
    EXPECT_FLOAT_EQ(fade.Duration(), 0.5f);
    EXPECT_FLOAT_EQ(menu->TitleFrame()->Evaluate().alpha, 0.0f);
    menu->Update(0.25f);
    EXPECT_NEAR(menu->TitleFrame()->Evaluate().alpha, 0.5f, 1e-4);
    menu->Update(0.25f);
    EXPECT_FLOAT_EQ(menu->TitleFrame()->Evaluate().alpha, 1.0f);
}

TEST_F(MainMenuTest, AMainChoiceDuringASetUpAsksFirst)
{
    struct Case {
        int item;
        int answer;
        int step;   // 0: a screen still to come, only its title shows
        const char* title;
        int selected;
    };
    const Case cases[] = {
        {kMsgSinglePlayerEvent, 3296, PLANE_MM_SINGLE_GAME_MODE, "Select Mode", -1},
        {kMsgMultiplayerEvent, 3298, PLANE_MM_MULTI_MODE, "Select Multiplayer Mode", -1},
        {kMsgScoreboardItem, 3300, PLANE_MM_SCOREBOARD, "Scoreboard", 2},
        {kMsgOptionsItem, 3351, PLANE_MM_GRAPHICS, "Options - Graphics", 3},
    };
    mode->Pump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        StartSplitScreen();
        CPlane* list = menu->firstChild;

        Post(c.item);
        CPlaneMessageBox* box = BoxUnder(menu);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parent, list);
        EXPECT_EQ(box->typeId, PLANE_MM_MESSAGEBOX_BIG);
        EXPECT_EQ(box->buttonSet, kBoxButtonsYesNo);
        EXPECT_EQ(box->title, "Warning");
        EXPECT_EQ(box->text, "All current settings will be lost, do you want to continue?");
        EXPECT_EQ(box->answers[0].id, c.answer);
        EXPECT_EQ(box->answers[1].id, 0);

        // No only closes the box: the set-up and its screen stay.
        Post(3177, PLANE_MM_MESSAGEBOX_BIG);
        EXPECT_EQ(BoxUnder(menu), nullptr);
        EXPECT_EQ(menu->firstChild, list);
        EXPECT_EQ(Title(), "Select Splitscreen Mode");
        EXPECT_EQ(app->drivers.setUpInProgress, 1);
        EXPECT_EQ(app->drivers.playType, kSplitScreen);
        EXPECT_EQ(app->drivers.GetPlayerCount(), 2);

        // Yes resets the set-up and opens the chosen step.
        Post(c.item);
        ASSERT_NE(BoxUnder(menu), nullptr);
        Post(BoxUnder(menu)->answers[0].id);
        EXPECT_EQ(app->drivers.setUpInProgress, 0);
        EXPECT_EQ(app->drivers.GetPlayerCount(), 1);
        EXPECT_EQ(BoxUnder(menu), nullptr);
        EXPECT_EQ(Step(), c.step);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(SelectedItem(), c.selected);
        EXPECT_FALSE(menu->ContinueArrow()->IsVisible());
    }
}

TEST_F(MainMenuTest, ExitAsksThenShowsTheExitSlideshowOrEndsTheProgram)
{
    struct Case {
        int key;                // Esc that no screen takes, or the item
        const char* endCount;   // menu/splashEndCount; null: not configured
        bool slideshow;
    };
    const Case cases[] = {
        {kMsgMenuBack, nullptr, true}, {kMsgExitItem, "1", true}, {kMsgExitItem, "3", true},
        {kMsgMenuBack, "0", false}, {kMsgExitItem, "-2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.endCount ? c.endCount : "none") + " " + std::to_string(c.key));
        gc->config.Clear();
        if (c.endCount) gc->config.SetString("menu", "splashEndCount", c.endCount);
        app->quitGame = 0;
        mode->quit = 0;
        app->appState.Set(kAppStateLocalRace);
        Open();
        mode->Pump();
        // A set-up in progress, its game-mode list open: the list leaves Esc to the menu.
        app->drivers.setUpInProgress = 1;
        ASSERT_EQ(Step(), PLANE_MM_SINGLE_GAME_MODE);

        Post(c.key);
        CPlaneMessageBox* box = BoxUnder(menu);
        ASSERT_NE(box, nullptr);
#ifdef _WIN32
        EXPECT_EQ(box->text, "Do you really want to leave the game and return to Windows?");
#else
        EXPECT_EQ(box->text, "Do you really want to leave the game and return to the desktop?");
#endif
        EXPECT_EQ(box->answers[0].id, kMsgExitConfirmed);
        EXPECT_EQ(mode->quit, 0);

        // "Yes" clicked as a player clicks it; what follows must come from the queue alone; a
        // switch that waits for some later message leaves the menu frozen until the player moves.
        for (int i = 0; i < 100 && (box->posX != box->targetX || box->posY != box->targetY); ++i)
            menu->Update(0.05f);   // the box slides in before it can be clicked
        ASSERT_EQ(box->posX, box->targetX);
        mode->Pump();
        const GRect yes = box->buttons->ItemAt(0).box;
        float x = static_cast<float>(yes.x0 + yes.x1) / 2.0f, y = static_cast<float>(yes.y0 + yes.y1) / 2.0f;
        for (CPlane* p = box; p; p = p->parent) {   // screens sit relative to their parent
            x += p->posX;
            y += p->posY;
        }
        PointTo(static_cast<int>(x), static_cast<int>(y));
        mode->Handle(111, 1);
        mode->Handle(111, 0);
        const std::string delivered = mode->Pump();
        EXPECT_NE(delivered.find(std::to_string(kMsgExitConfirmed)), std::string::npos) << delivered;
        EXPECT_EQ(app->drivers.setUpInProgress, 0);
        EXPECT_EQ(Queued(), "");
        if (c.slideshow) {
            EXPECT_EQ(mode->pendingScreen, 0);
            EXPECT_EQ(app->quitGame, 0);
            EXPECT_EQ(mode->quit, 0);
            auto* exit = dynamic_cast<CPlaneIntro*>(mode->currentScreen);
            ASSERT_NE(exit, nullptr);
            EXPECT_EQ(exit->typeId, PLANE_MM_EXIT);
        } else {
            EXPECT_EQ(menu->firstChild, nullptr);
            EXPECT_EQ(SelectedItem(), 4);
            EXPECT_EQ(mode->pendingScreen, 0);
            EXPECT_EQ(mode->quit, 1);        // the live menu's flag
            EXPECT_EQ(app->quitGame, 1);     // the game shell's
            EXPECT_EQ(app->appState.Get(), kAppStateMenu);
            EXPECT_NE(delivered.find("107"), std::string::npos) << delivered;
            EXPECT_EQ(mode->currentScreen, menu);
        }
    }
}

// The exit question asked and answered while the mouse was away over another window, the system
// pointer standing in for the menu's: once the mouse is back the menu shows its pointer, whether
// the answer came by a key or by the pointer. The box used to take the hand-over's hiding for the
// screens' wish and hide the pointer when it closed, so the menu went on without one.
TEST_F(MainMenuTest, AQuestionAnsweredWhileTheMouseWasAwayLeavesTheMenuItsPointer)
{
    app->game.windowed = 1;
    app->game.clientRect = {100, 50, 900, 650};
    GMousePointer& pointer = mode->pointer;
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "answered by a key" : "answered by the pointer");
        Open();
        mode->Pump();
        pointer.Show();   // as the menu asks for it when it starts
        PointTo(400, 300);
        mode->Handle(110, -1000, 0);   // out of the window over another one
        ASSERT_EQ(pointer.IsUsingSystemCursor(), 1);

        Post(kMsgMenuBack);
        CPlaneMessageBox* box = BoxUnder(menu);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->buttonSet, kBoxButtonsYesNo);
        if (byKey) {
            Post(kMsgMenuBack);   // Esc answers No
            ASSERT_EQ(BoxUnder(menu), nullptr);
            pointer.UseSystemCursor(0);   // the mouse comes back over the window
        } else {
            pointer.UseSystemCursor(0);
            EXPECT_TRUE(pointer.IsVisible());
            for (int i = 0; i < 100 && (box->posX != box->targetX || box->posY != box->targetY); ++i) menu->Update(0.05f);
            ASSERT_EQ(box->posX, box->targetX);
            const GRect no = box->buttons->ItemAt(1).box;
            float x = static_cast<float>(no.x0 + no.x1) / 2.0f, y = static_cast<float>(no.y0 + no.y1) / 2.0f;
            for (CPlane* p = box; p; p = p->parent) {
                x += p->posX;
                y += p->posY;
            }
            PointTo(static_cast<int>(x), static_cast<int>(y));
            mode->Handle(111, 1);
            mode->Handle(111, 0);
            mode->Pump();
            ASSERT_EQ(BoxUnder(menu), nullptr);
        }
        EXPECT_EQ(mode->quit, 0);
        EXPECT_EQ(pointer.IsUsingSystemCursor(), 0);
        EXPECT_TRUE(pointer.IsVisible());
    }
}

// A main menu that opens under a pointer standing on one of its items lights that item at once,
// not at the pointer's next move.
TEST_F(MainMenuTest, TheItemUnderAStillPointerIsLitAsTheMenuOpens)
{
    mode->Pump();
    const GRect item = menu->ChoiceRow()->ItemAt(1).box;
    PointTo(static_cast<int>(menu->posX) + (item.x0 + item.x1) / 2, static_cast<int>(menu->posY) + (item.y0 + item.y1) / 2);
    ASSERT_EQ(menu->ChoiceRow()->ItemAt(1).state, 1);

    Open();
    mode->Pump();
    ASSERT_EQ(menu->ChoiceRow()->ItemAt(1).box.x0, item.x0);
    mode->RefreshHover();
    for (int i = 0; i < menu->ChoiceRow()->Count(); ++i)
        EXPECT_EQ(menu->ChoiceRow()->ItemAt(i).state, i == 1 ? 1 : 0) << i;
}

TEST_F(MainMenuTest, GameModeChoicesWriteTheMenuSettings)
{
    struct Case {
        int setUpMessage;   // 0: single player
        int choice;
        int gameMode;
        int playType;
        int players;
        const char* title;
    };
    const Case cases[] = {
        {0, 3307, kFreeRun, kSinglePlayer, 1, "Select Driver"},
        {0, 3308, kCircuitRace, kSinglePlayer, 1, "Select Driver"},
        {0, 3309, kDizozErevi, kSinglePlayer, 1, "Select Driver"},
        {0, 3310, kRududAdozEvov, kSinglePlayer, 1, "Select Driver"},
        {kMsgSplitScreen, 3316, kCircuitRace, kSplitScreen, 2, "Select 1st Driver"},
        {kMsgSplitScreen, 3317, kDizozErevi, kSplitScreen, 2, "Select 1st Driver"},
        {kMsgSplitScreen, 3318, kRududAdozEvov, kSplitScreen, 2, "Select 1st Driver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Open();
        mode->Pump();
        app->drivers.gameMode = 99;
        if (c.setUpMessage) StartSplitScreen();
        const int warned = CountInWarnings("screen 13 ");
        Post(c.choice);
        EXPECT_EQ(app->drivers.gameMode, c.gameMode);
        EXPECT_EQ(app->drivers.playType, c.playType);
        EXPECT_EQ(app->drivers.GetPlayerCount(), c.players);
        EXPECT_EQ(app->drivers.setUpInProgress, 1);
        EXPECT_EQ(Step(), PLANE_MM_DRIVER);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(CountInWarnings("screen 13 "), warned);
        EXPECT_TRUE(menu->ContinueArrow()->IsVisible());
        EXPECT_EQ(menu->ContinueArrow()->GetPixmap(), 1132);
    }
}

TEST_F(MainMenuTest, SplitScreenStepsNameThePlayerWhoseTurnItIs)
{
    mode->Pump();
    StartSplitScreen();
    Post(3316);
    EXPECT_EQ(Title(), "Select 1st Driver");
    Post(kMsgCarStep);
    EXPECT_EQ(Title(), "Select Car for Player 1");
    app->drivers.currentPlayerSlot = 1;
    Post(kMsgPlayerDriverStep);
    EXPECT_EQ(Title(), "Select 2nd Driver");
    Post(kMsgCarStep);
    EXPECT_EQ(Title(), "Select Car for Player 2");

    // A translation is used as a format only when it takes what the English text takes.
    gc->config.SetString2("menu", "drivers plane", "Select Car for %s", "Truck of %s");
    Post(kMsgCarStep);
    EXPECT_EQ(Title(), "Truck of Player 2");
    gc->config.SetString2("menu", "drivers plane", "Select Car for %s", "Truck %d of %s%n");
    Post(kMsgCarStep);
    EXPECT_EQ(Title(), "Select Car for Player 2");
    EXPECT_EQ(CountInWarnings("Truck %d of %s%n"), 1);

    EXPECT_EQ(Step(), PLANE_MM_CAR);
    EXPECT_EQ(CountInWarnings("screen 12 "), 0);
    Post(kMsgTrackStep);
    EXPECT_EQ(Title(), "Select Track");
    Post(kMsgReadyStep);
    EXPECT_EQ(Title(), "Ready To GO!!");
    EXPECT_TRUE(menu->ContinueArrow()->IsVisible());
    EXPECT_EQ(menu->ContinueArrow()->GetPixmap(), 1133);
    EXPECT_EQ(app->drivers.setUpInProgress, 1);
}

// Two players who change nothing: Enter on every step takes them from the game mode to the race,
// on two drivers and two keyboard sets, with no box in the way.
TEST_F(MainMenuTest, ASplitScreenSetUpFromTheDefaultsReachesTheRace)
{
    WriteCatalogues();
    mode->Pump();
    StartSplitScreen();
    Post(3316);   // Circuit Race
    const std::vector<int> expected = {PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK,
                                       PLANE_MM_READY_TO_GO};
    std::vector<int> steps;
    for (int i = 0; i < 8 && app->appState.Get() != kAppStateLocalRace; ++i) {
        ASSERT_EQ(BoxUnder(menu), nullptr) << "a box on step " << Step() << ": " << BoxUnder(menu)->text;
        steps.push_back(Step());
        Post(kMsgMenuEnter);
    }
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(app->appState.Get(), kAppStateLocalRace);
    EXPECT_EQ(BoxUnder(menu), nullptr);
    const CDriverRecord* first = app->drivers.GetPlayerDriver(0);
    const CDriverRecord* second = app->drivers.GetPlayerDriver(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->controllerKind, 0);    // Keyboard 1
    EXPECT_EQ(second->controllerKind, 1);   // Keyboard 2
}

// The screens the menus open while it lives, in order.
class OpenedScreens {
public:
    OpenedScreens()
    {
        s_opened.clear();
        CMode::SetPlaneFactory([](GApp* app, int id, const char** name) -> CPlane* {
            s_opened.push_back(id);
            return CreateMenuPlane(app, id, name);
        });
    }
    ~OpenedScreens() { CMode::SetPlaneFactory(&CreateMenuPlane); }
    static std::vector<int> Take() { return std::exchange(s_opened, {}); }

private:
    static inline std::vector<int> s_opened;
};

// Enter pressed twice before the screen it leads to has opened (a busy machine hands a screen the
// keys a player pressed while it was loading, all at once) takes one step: each screen of the
// set-up opens once, and in a split screen the second Enter on the first player's truck does not
// skip the second player's driver and truck. Before, every Enter the screen took asked for its
// step again: the driver screen opened twice in a row, and `make run` ended on "ready to go".
TEST_F(MainMenuTest, EnterTwiceBeforeTheNextScreenOpensTakesOneStep)
{
    WriteCatalogues();
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split screen" : "single player");
        Open();
        mode->Pump();
        if (split) {
            StartSplitScreen();
            Post(3316);   // Circuit Race
        }
        const std::vector<int> steps =
            split ? std::vector<int>{PLANE_MM_CAR, PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK, PLANE_MM_READY_TO_GO}
                  : std::vector<int>{PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK, PLANE_MM_READY_TO_GO};
        OpenedScreens opened;
        for (int step : steps) {
            SCOPED_TRACE(step);
            app->queue.Post(kMsgMenuEnter);
            app->queue.Post(kMsgMenuEnter);
            mode->Pump();
            EXPECT_EQ(OpenedScreens::Take(), std::vector<int>{step});
            ASSERT_EQ(Step(), step);
        }
        if (split) {
            EXPECT_EQ(app->drivers.currentPlayerSlot, 1);
        }
        // On "ready to go" the first Enter starts the race.
        app->queue.Post(kMsgMenuEnter);
        app->queue.Post(kMsgMenuEnter);
        mode->Pump();
        EXPECT_EQ(app->appState.Get(), kAppStateLocalRace);
        app->appState.Set(kAppStateMenu);
        mode->quit = 0;
    }
}

// A player who steps back from ready-to-go to the track screen (or on to the truck screen), tries
// the track arrow and comes on again races the computer drivers the ready-to-go screen listed the
// first time: they are picked once for the set-up. The next set-up picks its own.
TEST_F(MainMenuTest, BackAndOnAgainTheRaceTakesTheOpponentsReadyToGoListed)
{
    WriteCatalogues();
    mode->Pump();
    Post(kMsgCircuitRace);
    auto enterUntilReady = [&] {
        for (int i = 0; i < 6 && Step() != PLANE_MM_READY_TO_GO; ++i) Post(kMsgMenuEnter);
        return Step() == PLANE_MM_READY_TO_GO;
    };
    auto listed = [&] {
        std::vector<std::string> names;
        const auto* ready = dynamic_cast<CPlaneReadyToGo*>(menu->firstChild);
        for (int row = 1; ready && row < ready->RowCount(); ++row) names.push_back(ready->Cell(row, 0)->GetText());
        return names;
    };
    ASSERT_TRUE(enterUntilReady());
    const std::vector<std::string> first = listed();
    ASSERT_EQ(first.size(), 3u);
    for (int backs : {1, 2, 1}) {
        for (int i = 0; i < backs; ++i) Post(kMsgMenuBack);
        ASSERT_EQ(Step(), backs == 1 ? PLANE_MM_TRACK : PLANE_MM_CAR);
        if (backs == 1) Post(3329);   // the track arrow, at the last track
        ASSERT_TRUE(enterUntilReady());
        EXPECT_EQ(listed(), first) << "after " << backs << " steps back";
    }
    Post(kMsgMenuEnter);
    ASSERT_EQ(app->appState.Get(), kAppStateLocalRace);
    std::vector<std::string> racing;   // whom the race adds, in its order
    for (int i = 0; i < app->drivers.opponentCount; ++i) {
        const ComputerDriver* c = app->drivers.FindComputerDriver(app->drivers.opponentDrivers[i]);
        racing.push_back(c ? c->name : "");
    }
    EXPECT_EQ(racing, first);

    // The same choices in a new set-up draw again.
    app->appState.Set(kAppStateMenu);
    mode->quit = 0;
    Open();
    mode->Pump();
    Post(kMsgCircuitRace);
    const uint32_t before = app->sharedRandom;
    ASSERT_TRUE(enterUntilReady());
    EXPECT_NE(app->sharedRandom, before);
}

// Back from a split-screen race ("No" to trying again, the in-race "Leave") the two players are
// on the split screen's list of modes, set for two players, whatever the step was before the
// race; Esc there stays on it. The first menu of a run opens on the single-player list even when
// the last run, whose settings the driver file keeps, played split screen.
TEST_F(MainMenuTest, BackFromASplitScreenRaceTheSplitScreensModesOpen)
{
    WriteCatalogues();
    mode->Pump();
    StartSplitScreen();
    Post(kMsgMultiDizozErevi);
    for (int i = 0; i < 8 && app->appState.Get() != kAppStateLocalRace; ++i) Post(kMsgMenuEnter);
    ASSERT_EQ(app->appState.Get(), kAppStateLocalRace);
    app->drivers.currentPlayerSlot = 1;   // the second player's truck was the last step

    app->appState.Set(kAppStateMenu);
    mode->quit = 0;
    Open();
    mode->Pump();
    EXPECT_EQ(BoxUnder(menu), nullptr);
    EXPECT_EQ(Step(), PLANE_MM_MULTI_GAME_MODE);
    EXPECT_EQ(Title(), "Select Splitscreen Mode");
    EXPECT_EQ(app->drivers.playType, kSplitScreen);
    EXPECT_EQ(app->drivers.GetPlayerCount(), 2);
    EXPECT_EQ(app->drivers.currentPlayerSlot, 0);
    Post(kMsgMenuBack);
    EXPECT_EQ(Step(), PLANE_MM_MULTI_GAME_MODE);
    Post(kMsgMultiCircuitRace);
    EXPECT_EQ(Title(), "Select 1st Driver");

    // A new run: the intro's main menu, no set-up in progress (that is not kept in the file).
    app->mainMenuShown = 0;
    app->drivers.setUpInProgress = 0;
    Open();
    mode->Pump();
    EXPECT_EQ(Step(), PLANE_MM_SINGLE_GAME_MODE);
    EXPECT_EQ(Title(), "Select Mode");
}

// Back from a race (its in-race "Leave", "No" to trying again, the results' way back) the menu
// runs again with a new main menu: the set-up became that race and is no longer in progress, so
// nothing is asked, neither on opening nor on the next main choice. A split-screen race is no
// different, though the menu opens on the split screen's list for the two players: opening it
// starts no set-up; picking a mode there does, and then a main choice asks again.
TEST_F(MainMenuTest, BackFromARaceTheMainMenuAsksNothing)
{
    struct Choice {
        int item;
        int step;
    };
    const Choice choices[] = {{kMsgScoreboardItem, PLANE_MM_SCOREBOARD},
                              {kMsgOptionsItem, PLANE_MM_GRAPHICS},
                              {kMsgSinglePlayerEvent, PLANE_MM_SINGLE_GAME_MODE},
                              {kMsgMultiplayerEvent, PLANE_MM_MULTI_MODE}};
    WriteCatalogues();
    mode->Pump();
    // The set-up of one player or of two on a split screen, Enter through its steps into the
    // race, and the menu back after it.
    const auto raceAndBack = [this](bool split, int gameMode) {
        if (split) {
            StartSplitScreen();
        } else {
            Post(kMsgSinglePlayerStart);
        }
        Post(gameMode);
        ASSERT_EQ(app->drivers.setUpInProgress, 1);
        for (int i = 0; i < 8 && app->appState.Get() != kAppStateLocalRace; ++i) Post(kMsgMenuEnter);
        ASSERT_EQ(app->appState.Get(), kAppStateLocalRace);
        EXPECT_EQ(app->drivers.setUpInProgress, 0);
        app->appState.Set(kAppStateMenu);
        mode->quit = 0;
        Open();
        mode->Pump();
        EXPECT_EQ(BoxUnder(menu), nullptr) << BoxUnder(menu)->text;
        EXPECT_EQ(Step(), split ? PLANE_MM_MULTI_GAME_MODE : PLANE_MM_SINGLE_GAME_MODE);
        EXPECT_EQ(app->drivers.setUpInProgress, 0);
    };
    for (const bool split : {false, true})
        for (const Choice& c : choices) {
            SCOPED_TRACE(std::string(split ? "split screen, " : "one player, ") + std::to_string(c.item));
            ASSERT_NO_FATAL_FAILURE(raceAndBack(split, split ? kMsgMultiDizozErevi : kMsgCircuitRace));
            Post(c.item);
            CPlaneMessageBox* box = BoxUnder(menu);
            EXPECT_EQ(box, nullptr) << box->text;
            EXPECT_EQ(Step(), c.step);
        }

    // A set-up the players start on the split screen's list after their race is asked about,
    // and the driver screen's way back leads to that list.
    ASSERT_NO_FATAL_FAILURE(raceAndBack(true, kMsgMultiCircuitRace));
    Post(kMsgMultiCircuitRace);
    EXPECT_EQ(Title(), "Select 1st Driver");
    EXPECT_EQ(app->drivers.setUpInProgress, 1);
    Post(kMsgMenuBack);
    EXPECT_EQ(Step(), PLANE_MM_MULTI_GAME_MODE);
    Post(kMsgMultiCircuitRace);
    Post(kMsgScoreboardItem);
    CPlaneMessageBox* box = BoxUnder(menu);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "All current settings will be lost, do you want to continue?");
}

TEST_F(MainMenuTest, OptionTabsSwitchWithoutAResetAndNeedASoundDevice)
{
    mode->Pump();
    Post(kMsgOptionsItem);   // nothing set up: straight to the graphics options
    EXPECT_EQ(BoxUnder(menu), nullptr);
    EXPECT_EQ(Title(), "Options - Graphics");
    EXPECT_EQ(SelectedItem(), 3);

    Post(kMsgSinglePlayerStart);
    Post(3308);
    Post(kMsgControlsTab);
    EXPECT_EQ(Title(), "Options - Controls Setup");
    EXPECT_EQ(app->drivers.setUpInProgress, 1);
    EXPECT_FALSE(menu->ContinueArrow()->IsVisible());

    // Sound never started in this application: the tab is refused and the step stays.
    Post(kMsgSinglePlayerStart);
    Post(kMsgSoundTab);
    EXPECT_EQ(Step(), PLANE_MM_SINGLE_GAME_MODE);
    EXPECT_EQ(Title(), "Select Mode");
    CPlaneMessageBox* box = BoxUnder(menu);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonSet, kBoxButtonsOk);
    EXPECT_EQ(box->title, "Error");
    EXPECT_EQ(box->text, "There are no sound device in the system!");
}

TEST(MenuText, ATranslationServesAsAFormatOnlyWithTheSameArguments)
{
    struct Case {
        const char* format;
        const char* reference;
        bool same;
    };
    const Case cases[] = {
        {"Truck of %s", "Select Car for %s", true},
        {"%-20.5s!", "%s", true},
        {"100%% %s", "%s", true},
        {"%x and %.3f", "%u or %g", true},
        {"%*d", "%*d", true},
        {"Plain", "Plain", true},
        {"%d", "%s", false},
        {"%s %s", "%s", false},
        {"no conversion", "%s", false},
        {"%s%n", "%s", false},
        {"%n", "%n", false},
        {"%1$s", "%s", false},
        {"%ld", "%d", false},
        {"%*d", "%d", false},
        {"50%", "50", false},
        {"%y", "%y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameFormatArguments(c.format, c.reference), c.same) << c.format << " / " << c.reference;
}

class MenuTextTest : public GfxTest {};

TEST_F(MenuTextTest, TextsAreReadUnderTheScreenAndMissingOnesWrittenBack)
{
    EXPECT_EQ(MenuText("main menu", "Exit"), "Exit");
    EXPECT_STREQ(gc->config.GetText2("menu", "main menu", "Exit", "?"), "Exit");
    gc->config.SetString2("menu", "main menu", "Exit", "Beenden");
    EXPECT_EQ(MenuText("main menu", "Exit"), "Beenden");
    EXPECT_EQ(MenuOptionText("in game menu", 4, "Quit"), "Quit");
    EXPECT_STREQ(gc->config.GetText3("menu", "in game menu", "opt4", "Quit", "?"), "Quit");

    gc->config.SetString2("menu", "net plane", "%d players", "%d Spieler");
    EXPECT_EQ(MenuFormat("net plane", "%d players", 3), "3 Spieler");
    EXPECT_EQ(Warnings().find("net plane"), std::string::npos);
    // A translation that would read a string from an integer falls back, with a warning.
    gc->config.SetString2("menu", "net plane", "%d players", "%s Spieler");
    EXPECT_EQ(MenuFormat("net plane", "%d players", 3), "3 players");
    EXPECT_NE(Warnings().find("menu/net plane/%d players"), std::string::npos);
}

} // namespace
