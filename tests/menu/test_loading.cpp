// The loading screen: its registration with the race, the bar and the text the race's progress
// sets, and the question that holds or gives up loading.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneLoading.h"
#include "menu/RaceScreenFixture.h"
#include "race/CLevelList.h"
#include "world/GWorld.h"

namespace {

// Each test opens the screen through the fixture's mode, then drives it either directly with
// SetProgress or with messages sent by Post and Dispatch. The outcome is read from state that
// outlives the screen: the race's loadingScreen, holdLoading and quitRequested, the mode's pointer
// and the world's active flag.
class LoadingTest : public RaceScreenTest {
protected:
    CPlaneLoading* Open() { return dynamic_cast<CPlaneLoading*>(OpenScreen(PLANE_MM_LOADING)); }
    // The clip edge of the first keyframe, cut to whole pixels so that it compares exactly; an
    // empty bar gives 0 and a full one 700.
    static int BarEnd(CPlaneLoading* s) { return static_cast<int>(s->Bar()->Keyframe(0).clipX1); }
};

TEST_F(LoadingTest, TheScreenIsTheRacesLoadingScreenWhileItLives)
{
    // The screen's level name comes from this entry: levelKey "hills" finds it, and its name "Red
    // Hills" is shown instead of the key.
    auto* entry = new CLevelEntry(app, "hills");
    entry->name = "Red Hills";
    app->levels.Push(entry);
    app->drivers.levelKey = "hills";
    app->randomVariant = 2;

    CPlaneLoading* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->typeId, PLANE_MM_LOADING);
    EXPECT_EQ(level->loadingScreen, screen);
    EXPECT_EQ(screen->Background()->GetPixmap(), 1137);
    EXPECT_STREQ(screen->Heading()->GetText(), "Loading");
    EXPECT_STREQ(screen->LevelName()->GetText(), "Red Hills");
    EXPECT_FALSE(screen->Status(0)->IsVisible());
    EXPECT_FALSE(screen->Status(1)->IsVisible());
    EXPECT_EQ(BarEnd(screen), 0);

    CloseScreen();
    EXPECT_EQ(level->loadingScreen, nullptr);

    // A key the catalogue does not hold names nothing.
    app->drivers.levelKey = "gone";
    screen = Open();
    EXPECT_STREQ(screen->LevelName()->GetText(), "");
    // A race that ends first is not written to when the screen goes after it.
    level.reset();
    CloseScreen();
}

TEST_F(LoadingTest, ProgressMovesTheBarAndSetsTheHiddenLine)
{
    struct Case {
        const char* text;
        float fraction;
        int barEnd;   // the bar's width after the call, from 350 before it
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bar end is the fraction of 700, so 0.25 gives 175. Above 1, infinity included, it stops
    // at 700; a negative fraction or NaN changes only the text and leaves the bar at 350.
    const Case cases[] = {
        {"Textures", 0.25f, 175},
        {"Objects", 0.75f, 525},
        {"Done", 1.0f, 700},
        {"Over", 1.5f, 700},
        {"Started on 1 of 2 computers", -1.0f, 350},
        {"Broken", nan, 350},
        {"Broken", std::numeric_limits<float>::infinity(), 700},
        {"Start", 0.0f, 0},
    };
    CPlaneLoading* screen = Open();
    ASSERT_NE(screen, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.fraction));
        // Half way is a start that differs from both ends, so a bar left alone (350) can't be
        // mistaken for one emptied or filled.
        screen->SetProgress("", 0.5f);
        screen->SetProgress(c.text, c.fraction);
        EXPECT_EQ(BarEnd(screen), c.barEnd);
        // The rectangle's width must follow the clip edge, so both are checked.
        EXPECT_EQ(screen->Bar()->Rect().x1 - screen->Bar()->Rect().x0, c.barEnd);
        EXPECT_STREQ(screen->Status(0)->GetText(), c.text);
        EXPECT_STREQ(screen->Status(1)->GetText(), "");
        EXPECT_FALSE(screen->Status(0)->IsVisible());
    }
    // The race reaches the screen through its own interface.
    CLoadingScreen* registered = level->loadingScreen;
    ASSERT_EQ(registered, screen);
    registered->SetProgress("Sounds", 0.5f);
    EXPECT_EQ(BarEnd(screen), 350);
}

TEST_F(LoadingTest, EscapeHoldsLoadingUntilTheQuestionIsAnswered)
{
    struct Case {
        const char* name;
        int answer;   // a key for the box: 102 Enter (OK), 101 Esc (Cancel)
        int quitRequested;
    };
    const Case cases[] = {{"OK gives up", 102, 1}, {"Cancel goes on", 101, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The race outlives each case, and the OK case leaves quitRequested at 1, which would
        // spoil the Cancel case.
        level->holdLoading = 0;
        level->quitRequested = 0;
        mode->pointer.Hide();
        CPlaneLoading* screen = Open();
        ASSERT_NE(screen, nullptr);

        // With no box open Esc reaches the loading screen and raises the question; the same key
        // posted again below is answered by the box as Cancel.
        Post(101);
        EXPECT_EQ(level->holdLoading, 1);
        CPlaneMessageBox* box = BoxUnder(screen);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title, "Title");
        EXPECT_EQ(box->text, "Do you want to exit?");
        EXPECT_EQ(box->buttonSet, kBoxButtonsOkCancel);
        EXPECT_EQ(box->answers[0].id, 3256);
        EXPECT_EQ(box->answers[1].id, 3257);
        EXPECT_TRUE(mode->pointer.IsVisible());

        Post(c.answer);
        EXPECT_EQ(BoxUnder(screen), nullptr);
        // Both answers release the hold; only quitRequested tells giving up from going on.
        EXPECT_EQ(level->holdLoading, 0);
        EXPECT_EQ(level->quitRequested, c.quitRequested);
        EXPECT_FALSE(mode->pointer.IsVisible());
        EXPECT_EQ(mode->currentScreen, screen);   // the screen stays until the race ends it
    }
}

TEST_F(LoadingTest, TheLoadedLevelRemovesTheScreenAndShowsTheWorld)
{
    // World and pointer start opposite to what the message must leave, so an ignored message fails
    // the test.
    app->World().SetActive(0);
    mode->pointer.Show();
    CPlaneLoading* screen = Open();
    ASSERT_NE(screen, nullptr);
    GMessage m;
    m.id = 3189;
    EXPECT_EQ(screen->Dispatch(m), 1);
    EXPECT_EQ(app->World().IsActive(), 1);
    EXPECT_FALSE(mode->pointer.IsVisible());
    // The world and the pointer change during Dispatch, but the screen's removal is only queued,
    // so it is gone only after this Pump delivers 3177.
    EXPECT_EQ(mode->Pump(), "3177");
    EXPECT_EQ(mode->currentScreen, nullptr);
    EXPECT_EQ(level->loadingScreen, nullptr);
}

} // namespace
