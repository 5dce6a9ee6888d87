// The root screen over a race: what each form opens, the world held still and the pointer shown
// while it lives, and what each message of the in-race screens does to the race and the program.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneInGame.h"
#include "menu/RaceScreenFixture.h"
#include "world/GWorld.h"

namespace {

class InGameTest : public RaceScreenTest {
protected:
    CPlaneInGame* Open(int form, std::string* posted = nullptr)
    {
        const int ids[] = {PLANE_MM_IG, PLANE_MM_IG_END, PLANE_MM_IG_SCOREBOARD};
        return dynamic_cast<CPlaneInGame*>(OpenScreen(ids[form], posted));
    }
    GWorld& World() { return app->World(); }
};

TEST_F(InGameTest, EachFormStartsItsOwnScreenOverAStillWorld)
{
    struct Case {
        int form;
        int id;
        const char* posted;
    };
    const Case cases[] = {{0, 24, "3420"}, {1, 26, "3419"}, {2, 28, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        World().SetActive(1);
        mode->pointer.Hide();
        std::string posted;
        CPlaneInGame* root = Open(c.form, &posted);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->typeId, c.id);
        EXPECT_EQ(root->GetForm(), c.form);
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(World().IsActive(), 0);
        EXPECT_TRUE(mode->pointer.IsVisible());
        EXPECT_STREQ(root->StepTitle()->GetText(), "");
        // Closing gives the race its hidden pointer back.
        CloseScreen();
        EXPECT_FALSE(mode->pointer.IsVisible());
    }
    // A pointer that was shown stays shown.
    mode->pointer.Show();
    Open(0);
    CloseScreen();
    EXPECT_TRUE(mode->pointer.IsVisible());
}

// A screen that takes another's place over a race is made before the one it replaces goes: the
// pointer stays shown through the change, whichever screen showed it first, and is hidden once the
// last screen over the race has closed. The race is the mode, as in a network race that runs on
// under its screens.
TEST_F(InGameTest, AScreenReplacedOverTheRaceKeepsThePointerUntilTheLastScreenCloses)
{
    app->currentMode = level.get();
    GMousePointer& pointer = level->pointer;
    auto deliver = [&](int id, intptr_t arg1 = 0, intptr_t arg2 = 0) {
        GMessage m;
        m.id = id;
        m.arg1 = arg1;
        m.arg2 = arg2;
        if (!level->HandleInput(m)) level->OnMessage(m);
        Queued();   // what the screens post on their making (their children) is not the case's
    };
    constexpr int kEscape = 3032, kResults = 3270;
    struct Case {
        const char* name;
        std::function<void()> first;     // opens the screen over the race
        std::function<void()> replace;   // puts another in its place
        int closing;                     // the screen type whose 3177 closes the last screen
    };
    const Case cases[] = {
        {"the results open over the in-race menu", [&] { deliver(kEscape); }, [&] { deliver(kResults); },
         PLANE_MM_IG_END},
        {"the results open over the host's question",
         [&] { level->ShowNetworkBox(kBoxButtonsYesNo, "Finish game?", 0, 0); }, [&] { deliver(kResults); },
         PLANE_MM_IG_END},
        {"a question replaces itself by the in-race menu",
         [&] { level->ShowNetworkBox(kBoxButtonsOk, "Server closed down!", 0, 0); },
         [&] {
             deliver(CPlane::kMsgReplace, reinterpret_cast<intptr_t>(level->currentScreen),
                     (intptr_t{1} << 16) | PLANE_MM_IG);
         },
         PLANE_MM_IG},
        {"a question under the loading screen is replaced by another",
         [&] {
             level->currentScreen = CMode::CreatePlane(app, PLANE_MM_LOADING);
             ShowMessageBox(app, level->currentScreen, 1, kBoxButtonsOkCancel, "Title", "Exit?");
         },
         [&] {
             deliver(CPlane::kMsgReplace, reinterpret_cast<intptr_t>(level->currentScreen->firstChild),
                     (intptr_t{1} << 16) | PLANE_MM_MESSAGEBOX_SMALL);
         },
         PLANE_MM_MESSAGEBOX_SMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointer.Hide();   // the race drives without a pointer
        c.first();
        ASSERT_NE(level->currentScreen, nullptr);
        EXPECT_TRUE(pointer.IsVisible());
        c.replace();
        ASSERT_NE(level->currentScreen, nullptr);
        EXPECT_TRUE(pointer.IsVisible()) << "the screen in the other's place has no pointer";
        deliver(CPlane::kMsgDetach, c.closing);
        EXPECT_FALSE(pointer.IsVisible()) << "the pointer stays over the race";
        delete level->currentScreen;   // the loading screen the last case left
        level->currentScreen = nullptr;
    }
    app->currentMode = mode;
}

TEST_F(InGameTest, TheScreensAreScaledFromTheCanvasToTheDisplay)
{
    app->game.screenRect = {0, 0, 1024, 768};
    CPlaneInGame* root = Open(0);
    ASSERT_NE(root, nullptr);
    EXPECT_FLOAT_EQ(root->scaleX, 1024.0f / 800.0f);
    EXPECT_FLOAT_EQ(root->scaleY, 768.0f / 600.0f);
    app->game.screenRect = {0, 0, 640, 480};
    root = Open(1);
    EXPECT_FLOAT_EQ(root->scaleX, 0.8f);
    EXPECT_FLOAT_EQ(root->scaleY, 0.8f);
}

TEST_F(InGameTest, MessagesOpenTheirScreensUnderTheirTitles)
{
    struct Case {
        int message;
        int child;   // the screen opened (the in-race list exists; the others may not yet)
        const char* title;
    };
    const Case cases[] = {
        {3420, 25, "In-game menu"},
        {3419, 27, "Race Results"},
        {3299, 11, "Scoreboard"},
        {3301, 18, "Configure Options"},
        {3413, 18, "Configure Options"},
        {3351, 18, "Options - Graphics"},
        {3353, 20, "Options - Controls Setup"},
    };
    CPlaneInGame* root = Open(0);
    ASSERT_NE(root, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Post(c.message);
        EXPECT_STREQ(root->StepTitle()->GetText(), c.title);
        // One child at most, of that screen: the previous one was closed.
        if (root->firstChild) {
            EXPECT_EQ(root->firstChild->typeId, c.child);
            EXPECT_EQ(root->firstChild->nextSibling, nullptr);
        } else {
            EXPECT_NE(c.child, 25);
        }
        EXPECT_EQ(World().IsActive(), 0);
        EXPECT_EQ(level->quit, 0);
    }
    // Without a sound device the sound options give the error box instead.
    Post(3420);
    Post(3352);
    CPlaneMessageBox* box = BoxUnder(root);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "Error");
    EXPECT_EQ(box->text, "There are no sound device in the system!");
    EXPECT_STREQ(root->StepTitle()->GetText(), "In-game menu");
}

TEST_F(InGameTest, BackRestartLeaveAndQuitActOnTheRace)
{
    struct Case {
        int message;
        int splashEndCount;
        const char* posted;   // what the root posts
        int worldActive;
        int raceQuit;
        int quitGame;
        int pendingRoot;
    };
    const Case cases[] = {
        {3418, 1, "3177", 1, 0, 0, 0},
        {3414, 1, "3177 3200", 1, 0, 0, 0},
        {3415, 1, "107", 0, 1, 0, 0},
        {3251, 1, "107", 0, 1, 0, 0},
        {3417, 1, "109", 0, 0, 0, PLANE_MM_EXIT},
        {3417, 0, "107", 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.message) + " splashEndCount " + std::to_string(c.splashEndCount));
        gc->config.SetInt("menu", "splashEndCount", c.splashEndCount);
        level->quit = 0;
        level->pendingScreen = 0;
        app->quitGame = 0;
        app->appState.Set(kAppStateLocalRace);
        CPlaneInGame* root = Open(0);
        ASSERT_NE(root, nullptr);
        GMessage m;
        m.id = c.message;
        EXPECT_EQ(root->Dispatch(m), 1);
        std::string posted = Queued();
        if (c.message == 3418 || c.message == 3414) {
            // The close names this screen.
            EXPECT_EQ(posted.rfind("3177", 0), 0u);
        }
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(World().IsActive(), c.worldActive);
        EXPECT_EQ(level->quit, c.raceQuit);
        EXPECT_EQ(app->quitGame, c.quitGame);
        EXPECT_EQ(level->pendingScreen, c.pendingRoot);
        if (c.raceQuit) {
            EXPECT_EQ(app->appState.Get(), kAppStateMenu);
        }
    }
    // The close removes the root from the mode.
    CPlaneInGame* root = Open(0);
    Post(3418);
    EXPECT_EQ(mode->currentScreen, nullptr) << static_cast<void*>(root);
}

TEST_F(InGameTest, TryAgainAsksWithYesForRestartAndNoForLeave)
{
    CPlaneInGame* root = Open(1);
    ASSERT_NE(root, nullptr);
    Post(3419);
    Post(3421);
    CPlaneMessageBox* box = BoxUnder(root);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, "Play Again");
    EXPECT_EQ(box->text, "Would you like to try again?");
    EXPECT_EQ(box->buttonSet, kBoxButtonsYesNo);
    EXPECT_EQ(box->answers[0].id, 3414);
    EXPECT_EQ(box->answers[1].id, 3415);
    // The results were closed: the box is the only child.
    EXPECT_EQ(root->firstChild, box);
    EXPECT_EQ(box->nextSibling, nullptr);
    // Esc answers No: the race is left.
    Post(101);
    EXPECT_EQ(level->quit, 1);
}

TEST_F(InGameTest, OtherMessagesAreNotAnswered)
{
    CPlaneInGame* root = Open(0);
    ASSERT_NE(root, nullptr);
    for (int id : {101, 102, 3200, 3189, 3308}) {
        SCOPED_TRACE(id);
        GMessage m;
        m.id = id;
        EXPECT_EQ(root->OnMessage(m), 0);
    }
}

} // namespace
