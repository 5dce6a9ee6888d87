#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "gfx2d/CMode.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GWidget.h"
#include "menu/CPlaneInGame.h"
#include "menu/CPlaneCar.h"
#include "menu/CPlaneDriver.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneLoading.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneNet.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "menu/CPlaneOptionList.h"
#include "menu/CPlaneServers.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneTrack.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneSound.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "ReportLogTest.h"
#include "TestMode.h"
#include "render/CaptureRend.h"
#include "render/image/ImageFile.h"
#include "support/TestSupport.h"
#include "sys/SysCursor.h"

namespace {

// A text field that records what reaches it.
class FakeEdit : public GWidget {
public:
    FakeEdit(CGameApp* app, int type) : GWidget(app) { SetType(type); }
    int OnKey(int key, intptr_t modifiers) override
    {
        log += "key" + std::to_string(key) + "/" + std::to_string(modifiers) + " ";
        return 1;
    }
    int OnChar(int c) override
    {
        log += "char" + std::to_string(c) + " ";
        return 1;
    }
    void Draw() override {}
    std::string log;
};

// A screen that takes one message id.
class TakingPlane : public CPlane {
public:
    TakingPlane(CGameApp* app, int takes) : CPlane(app), takes(takes) {}
    int OnMessage(const GMessage& m) override { return m.id == takes; }
    int takes;
};

class ModeTest : public ReportLogTest {
protected:
    void SetUp() override
    {
        ReportLogTest::SetUp();
        app = new CGameApp;
        app->queue.SetClock([this] { return now; });
        mode = new TestMode(app);
    }
    void TearDown() override
    {
        delete mode;
        delete app;
        // Placing the pointer places the system cursor too; it must not stay over the windows
        // that later tests open.
        sys::SetCursorPosition(1010, 760);
        ReportLogTest::TearDown();
    }
    // The queued messages deliverable now, as "id" or "id:arg1" words.
    std::string Queued()
    {
        std::string out;
        GMessage m;
        while (app->queue.Get(m)) {
            if (!out.empty()) out += ' ';
            out += std::to_string(m.id);
            if (m.arg1) out += ':' + std::to_string(m.arg1);
        }
        return out;
    }
    CGameApp* app = nullptr;
    TestMode* mode = nullptr;
    uint64_t now = 1000;
};

TEST_F(ModeTest, RegistersItselfAsTheCurrentModeWhileItExists)
{
    EXPECT_EQ(app->currentMode, mode);
    EXPECT_EQ(mode->appState, &app->appState);
    delete mode;
    mode = nullptr;
    EXPECT_EQ(app->currentMode, nullptr);
}

TEST_F(ModeTest, QuitAndBackEndTheProgramThroughLeavingTheMode)
{
    for (int id : {100, 101}) {
        SCOPED_TRACE(id);
        app->appState.Set(kAppStateMenu);
        mode->quit = 0;
        mode->Handle(id);
        EXPECT_EQ(app->appState.Get(), kAppStateQuit);
        EXPECT_EQ(mode->quit, 0);
        EXPECT_EQ(Queued(), "107");
        mode->Handle(107);
        EXPECT_EQ(mode->quit, 1);
    }
}

TEST_F(ModeTest, ARedrawRequestDropsTheOtherQueuedOnes)
{
    app->queue.Post(109);
    app->queue.Post(5);
    app->queue.Post(109);
    mode->Handle(109);
    EXPECT_EQ(Queued(), "5");

    mode->Handle(113);
    EXPECT_EQ(mode->draws, 1);
}

TEST_F(ModeTest, AcceleratorCommandsBecomeMessages)
{
    const std::vector<std::pair<int, const char*>> table = {
        {40002, "100"}, {40005, "123"}, {40006, "103"}, {40007, "104"}, {40101, "101"}, {40044, ""}, {1, ""},
    };
    for (const auto& [command, posted] : table) {
        EXPECT_EQ(mode->OnCommand(command), *posted ? 1 : 0) << command;
        EXPECT_EQ(Queued(), posted) << command;
    }
}

TEST_F(ModeTest, APendingScreenReplacesTheCurrentOneBeforeQueuedKeysReachIt)
{
    mode->currentScreen = CMode::CreatePlane(app, 7);
    app->queue.Post(102);
    app->queue.Post(7);
    app->queue.Post(101);
    mode->pendingScreen = 5;
    mode->Handle(8);
    ASSERT_NE(mode->currentScreen, nullptr);
    EXPECT_EQ(mode->currentScreen->typeId, 5);
    auto* list = dynamic_cast<CPlaneOptionList*>(mode->currentScreen);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ListId(), 5);
    EXPECT_EQ(mode->pendingScreen, 0);
    EXPECT_EQ(Queued(), "7 109");
}

TEST_F(ModeTest, TheScreenTakesMessagesFirstAndCanBeDetachedByType)
{
    mode->currentScreen = new TakingPlane(app, 42);
    mode->currentScreen->typeId = 3;
    mode->currentScreen->modal = 0;
    EXPECT_EQ(mode->HandleInput(GMessage{42, 0, 0, 0, 0}), 1);
    EXPECT_EQ(mode->HandleInput(GMessage{43, 0, 0, 0, 0}), 0);

    FakeEdit edit(app, 50);
    mode->focusedEdit = &edit;
    mode->Handle(3177, 5);   // not the current screen's type: only the focus goes
    EXPECT_NE(mode->currentScreen, nullptr);
    EXPECT_EQ(mode->focusedEdit, nullptr);
    mode->Handle(3177, 3);
    EXPECT_EQ(mode->currentScreen, nullptr);
    EXPECT_NE(Log().find("Detach 0 3\r\n"), std::string::npos);
}

TEST_F(ModeTest, EnterCommitsTheFocusedFieldAndTheCommitNeverOutlivesIt)
{
    auto* edit = new FakeEdit(app, 50);
    edit->SetFocused(1);
    mode->focusedEdit = edit;
    EXPECT_EQ(mode->HandleInput(GMessage{102, 0, 0, 0, 0}), 1);
    EXPECT_EQ(edit->log, "char13 ");
    EXPECT_EQ(edit->IsFocused(), 0);
    EXPECT_EQ(mode->focusedEdit, nullptr);

    GMessage m;
    ASSERT_TRUE(app->queue.Peek(m));
    EXPECT_EQ(m.id, 109);
    // The field goes away before anyone takes the 151 that names it: the message goes with it.
    delete edit;
    EXPECT_EQ(Queued(), "109");
}

TEST_F(ModeTest, KeysAndCharactersReachOnlyATextField)
{
    FakeEdit field(app, 50), richText(app, 60), label(app, 40);
    for (FakeEdit* widget : {&field, &richText, &label}) {
        mode->focusedEdit = widget;
        mode->Handle(105, 65, 2);
        mode->Handle(106, 97, 0);
    }
    EXPECT_EQ(field.log, "key65/2 char97 ");
    EXPECT_EQ(richText.log, "key65/2 char97 ");
    EXPECT_EQ(label.log, "");
    mode->focusedEdit = nullptr;
    mode->Handle(106, 97, 0);   // no field: nothing to reach
}

TEST_F(ModeTest, PointerStartsFromTheConfigurationKeptOnTheScreen)
{
    app->game.screenRect = {0, 0, 800, 600};
    mode->InitPointer();
    EXPECT_EQ(mode->pointer.GetPixmap(), 1134);
    EXPECT_EQ(mode->pointer.Rect().x0, 100);
    EXPECT_EQ(mode->pointer.Rect().y0, 100);
    EXPECT_EQ(gc->config.GetInt("mouse", "xpos", -1), 100);   // written back with its default

    gc->config.SetInt("mouse", "xpos", 5000);
    gc->config.SetInt("mouse", "ypos", -40);
    mode->InitPointer();
    EXPECT_EQ(mode->pointer.Rect().x0, 800);
    EXPECT_EQ(mode->pointer.Rect().y0, 0);
    EXPECT_EQ(mode->pointer.Bounds().x1, 800);
}

// Every mode, a race as well as a menu, hands its pointer's place to the next one: a menu opened
// after a race has the pointer where the player left the race, not where it stood before it.
TEST_F(ModeTest, TheNextModesPointerStartsWhereThisOneWasLeft)
{
    app->game.screenRect = {0, 0, 800, 600};
    mode->InitPointer();
    mode->pointer.MoveBy(37, 121);
    mode->Shutdown();
    EXPECT_EQ(gc->config.GetInt("mouse", "xpos", -1), 137);
    EXPECT_EQ(gc->config.GetInt("mouse", "ypos", -1), 221);
    mode->InitPointer();
    EXPECT_EQ(mode->pointer.Rect().x0, 137);
    EXPECT_EQ(mode->pointer.Rect().y0, 221);
}

TEST_F(ModeTest, PointerMessagesMoveThePointerAndReachTheScreen)
{
    app->game.screenRect = {0, 0, 800, 600};
    mode->InitPointer();

    // Without a screen the pointer hides and nothing asks for a redraw.
    mode->Handle(110, 5, 5);
    EXPECT_FALSE(mode->pointer.IsVisible());
    EXPECT_EQ(Queued(), "");

    mode->pointer.Show();
    mode->currentScreen = new CPlane(app);   // modal: takes every pointer message
    EXPECT_EQ(mode->HandleInput(GMessage{110, 0, 0, 10, -20}), 1);
    EXPECT_EQ(mode->pointer.Rect().x0, 115);
    EXPECT_EQ(mode->pointer.Rect().y0, 85);
    EXPECT_EQ(Queued(), "109");

    EXPECT_EQ(mode->HandleInput(GMessage{111, 0, 0, 1, 0}), 0);
    EXPECT_EQ(mode->pointer.GetPrimaryButton(), 1);
    EXPECT_EQ(Queued(), "109");
    // The pointer's frames need its pixmap loaded: the widget tests show them.
    mode->HandleInput(GMessage{111, 0, 0, 0, 0});
    EXPECT_EQ(mode->pointer.GetPrimaryButton(), 0);
    mode->HandleInput(GMessage{112, 0, 0, 1, 0});
    EXPECT_EQ(mode->pointer.GetSecondaryButton(), 1);
}

TEST_F(ModeTest, NetworkPollsRepostThemselves)
{
    struct PollCase {
        int id;
        int sessionMode;
        const char* atOnce;
        uint64_t wait;
        const char* later;
    };
    const std::vector<PollCase> cases = {
        {3011, 2, "", 100, "3011"},
        {3029, 2, "", 100, "3029"},   // the browse found no change: no 3030
        {3037, 2, "", 300, "3037"},
        {3037, 1, "", 1000, ""},      // a client resends once and stops
        {3024, 2, "", 1000, ""},      // not connecting: no poll
        {3254, 2, "3024", 1000, ""},  // reconnect: the old delayed poll is cancelled
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.id);
        app->queue.Clear();
        app->net.mode = c.sessionMode;
        // A connection poll already waiting: only a reconnect may drop it.
        if (c.id == 3254) app->queue.PostDelayed(3024, 200);
        mode->Handle(c.id);
        EXPECT_EQ(Queued(), c.atOnce);
        now += c.wait - 1;
        EXPECT_EQ(Queued(), "");
        now += 1;
        EXPECT_EQ(Queued(), c.later);
    }
}

// Each pass through the network steps of the menus starts the poll and the browse again; one
// loop of each runs all the same.
TEST_F(ModeTest, NetworkPollsRunOneLoopEachHoweverOftenStarted)
{
    app->net.mode = 2;
    for (int id : {3011, 3029}) {
        SCOPED_TRACE(id);
        app->queue.Clear();
        for (int pass = 0; pass < 3; ++pass) mode->Handle(id);
        for (int period = 0; period < 3; ++period) {
            now += 100;
            EXPECT_EQ(Queued(), std::to_string(id));
            mode->Handle(id);
        }
    }
}

// Each notice of the network opens its box; a question about a player who left is no error and
// has the title of the menus' questions.
TEST_F(ModeTest, NetworkNoticesOpenBoxesWithTheirTitlesAndAnswers)
{
    struct BoxCase {
        int id;
        int buttonSet;
        const char* title;
        const char* text;
        int answer1;
        int answer2;
        const char* posted;
    };
    const std::vector<BoxCase> cases = {
        {3014, kBoxButtonsYesNo, "Error", "Cannot connect to server. Do you want to connect again?", 3254, 3251, ""},
        {3020, kBoxButtonsYesNo, "Error", "Player cannot connect to server. Do you want to reconnect?", 3254, 3251,
         "3012"},
        {3021, kBoxButtonsOk, "Error", "Server closed down!", 3251, 0, ""},
        {3022, kBoxButtonsOk, "Error", "Server cannot initialize level...", 3251, 0, ""},
        // Yes finishes the race with its results as they stand (3282); No races on.
        {3025, kBoxButtonsYesNo, "Error", "Client disconnected. No other players - do you want to finish game?", 3282,
         0, ""},
        {3026, kBoxButtonsYesNo, "Warning", "Client exited. No other players - do you want to finish game?", 3282, 0,
         ""},
        {3027, kBoxButtonsYesNo, "Error", "Client cannot start game. No other players - do you want to finish game?",
         3282, 0, ""},
    };
    // The finish questions: the mode is the race, on screen, and its server has lost its last
    // other computer.
    app->liveLevel = mode;
    mode->showsRace = true;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.id);
        mode->Shutdown();
        app->net.leftAloneNotice = c.id;
        mode->Handle(c.id);
        EXPECT_EQ(Queued(), c.posted);
        // Without a screen the box becomes the current screen.
        auto* box = dynamic_cast<CPlaneMessageBox*>(mode->currentScreen);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->typeId, PLANE_MM_MESSAGEBOX_SMALL);
        EXPECT_EQ(box->title, c.title);
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->buttonSet, c.buttonSet);
        EXPECT_EQ(box->answers[0].id, c.answer1);
        EXPECT_EQ(box->answers[1].id, c.answer2);
    }
    // The question is asked once: a second notice of the same departure opens no second box.
    EXPECT_EQ(app->net.leftAloneNotice, 0);
    mode->Shutdown();
    mode->Handle(3026);
    EXPECT_EQ(mode->currentScreen, nullptr);
    // A race that is already over has its results: nothing to finish.
    app->net.leftAloneNotice = 3026;
    app->net.commonState = 4;
    mode->Handle(3026);
    EXPECT_EQ(mode->currentScreen, nullptr);
    app->net.commonState = 0;
    // A race not on screen yet (loading) keeps the question for later; no race: no box.
    for (bool race : {true, false}) {
        app->net.leftAloneNotice = 3026;
        mode->showsRace = false;
        if (!race) app->liveLevel = nullptr;
        mode->Handle(3026);
        EXPECT_EQ(mode->currentScreen, nullptr);
        EXPECT_EQ(app->net.leftAloneNotice, 3026);
    }
    app->net.leftAloneNotice = 0;
}

TEST_F(ModeTest, ANoticeBoxOpensUnderTheDeepestScreen)
{
    mode->currentScreen = new CPlane(app);
    CPlane* child = mode->currentScreen->AttachChild(new CPlane(app), 1);
    mode->Handle(3021);
    ASSERT_NE(child->firstChild, nullptr);
    EXPECT_EQ(child->firstChild->typeId, PLANE_MM_MESSAGEBOX_SMALL);
    // A second notice waits while the first box stands (a box beside it would be drawn under it
    // and take its keys), and opens under the deepest screen once the first one has gone.
    mode->Handle(3022);
    EXPECT_EQ(child->firstChild->nextSibling, nullptr);
    ASSERT_EQ(app->waitingBoxes.size(), 1u);
    mode->ShowWaitingBox();
    EXPECT_EQ(child->firstChild->nextSibling, nullptr);
    child->DeleteChildren();
    mode->ShowWaitingBox();
    ASSERT_NE(child->firstChild, nullptr);
    EXPECT_EQ(child->firstChild->typeId, PLANE_MM_MESSAGEBOX_SMALL);
    EXPECT_TRUE(app->waitingBoxes.empty());
}

TEST_F(ModeTest, InactiveTimeDelaysPendingMessages)
{
    app->queue.PostDelayed(77, 100);
    mode->DelayMessages(0);
    mode->DelayMessages(5000);
    now += 5099;
    EXPECT_EQ(Queued(), "");
    now += 1;
    EXPECT_EQ(Queued(), "77");
}

TEST_F(ModeTest, RunClearsTheQueueAndShutdownDeletesTheScreen)
{
    app->queue.Post(1);
    app->queue.PostDelayed(2, 10);
    EXPECT_EQ(mode->Run(), 1);
    now += 10;
    EXPECT_EQ(Queued(), "");
    mode->currentScreen = CMode::CreatePlane(app, 1);
    EXPECT_EQ(mode->Shutdown(), 1);
    EXPECT_EQ(mode->currentScreen, nullptr);
    EXPECT_EQ(mode->Init(), 1);
    EXPECT_NE(Log().find("Game initialization ...\r\n"), std::string::npos);
}

TEST_F(ModeTest, ScreenFactoryCreatesTheBuiltScreensById)
{
    struct PlaneCase {
        int id;
        const char* name;
        std::function<bool(CPlane*)> is;
    };
    auto intro = [](int flag) { return [flag](CPlane* p) { auto* s = dynamic_cast<CPlaneIntro*>(p); return s && s->intro == flag; }; };
    auto options = [](int list) { return [list](CPlane* p) { auto* s = dynamic_cast<CPlaneOptionList*>(p); return s && s->ListId() == list; }; };
    auto inGame = [](int form) { return [form](CPlane* p) { auto* s = dynamic_cast<CPlaneInGame*>(p); return s && s->GetForm() == form; }; };
    auto box = [](int big) { return [big](CPlane* p) { auto* s = dynamic_cast<CPlaneMessageBox*>(p); return s && s->big == big; }; };
    const std::vector<PlaneCase> cases = {
        {1, "PLANE_MM_INTRO", intro(1)}, {2, "PLANE_MM_EXIT", intro(0)},
        {3, "PLANE_MM_MAIN_MENU", [](CPlane* p) { return dynamic_cast<CPlaneMainMenu*>(p) != nullptr; }},
        {5, "PLANE_MM_SINGLE_GAME_MODE", options(5)}, {7, "PLANE_MM_MULTI_MODE", options(7)},
        {9, "PLANE_MM_MULTI_GAME_MODE", options(9)}, {16, "PLANE_MM_OPTIONS", options(16)},
        {22, "PLANE_MM_MESSAGEBOX_SMALL", box(0)}, {23, "PLANE_MM_MESSAGEBOX_BIG", box(1)},
        {25, "PLANE_MM_MAIN1", options(25)},
        {8, "PLANE_MM_MULTI_SERVER", [](CPlane* p) { return dynamic_cast<CPlaneServers*>(p) != nullptr; }},
        {10, "PLANE_MM_MULTI_NET", [](CPlane* p) { return dynamic_cast<CPlaneNet*>(p) != nullptr; }},
        {14, "PLANE_MM_TRACK", [](CPlane* p) { return dynamic_cast<CPlaneTrack*>(p) != nullptr; }},
        {15, "PLANE_MM_READY_TO_GO", [](CPlane* p) { return dynamic_cast<CPlaneReadyToGo*>(p) != nullptr; }},
        {21, "PLANE_MM_LOADING", [](CPlane* p) { return dynamic_cast<CPlaneLoading*>(p) != nullptr; }},
        {24, "PLANE_MM_IG", inGame(0)}, {26, "PLANE_MM_IG", inGame(1)}, {28, "PLANE_MM_IG_SCOREBOARD", inGame(2)},
        {12, "PLANE_MM_CAR", [](CPlane* p) { return dynamic_cast<CPlaneCar*>(p) != nullptr; }},
        {13, "PLANE_MM_DRIVER", [](CPlane* p) { return dynamic_cast<CPlaneDriver*>(p) != nullptr; }},
        {18, "PLANE_MM_GRAPHICS", [](CPlane* p) { return dynamic_cast<CPlaneGraphics*>(p) != nullptr; }},
        {19, "PLANE_MM_SOUND", [](CPlane* p) { return dynamic_cast<CPlaneSound*>(p) != nullptr; }},
        {20, "PLANE_MM_CONTROLS", [](CPlane* p) { return dynamic_cast<CPlaneControls*>(p) != nullptr; }},
        {11, "PLANE_MM_SCOREBOARD", [](CPlane* p) { return dynamic_cast<CPlaneScoreboard*>(p) != nullptr; }},
        {27, "PLANE_IG_MM_RESULTS1", [](CPlane* p) { return dynamic_cast<CPlaneResults*>(p) != nullptr; }},
    };
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.id);
        CPlane* plane = CMode::CreatePlane(app, c.id);
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->typeId, c.id);
        EXPECT_TRUE(c.is(plane));
        char line[128];
        std::snprintf(line, sizeof line, "New Plane %s %llx\r\n", c.name,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(plane)));
        EXPECT_NE(Log().find(line), std::string::npos) << line;
        delete plane;
    }
    // Ids that name no screen give no plane and log nothing.
    const std::string before = Log();
    for (int id : {0, 4, 6, 17, 29, -1})
        EXPECT_EQ(CMode::CreatePlane(app, id), nullptr) << id;
    EXPECT_EQ(Log().find("New Plane", before.size()), std::string::npos);
}

TEST_F(ModeTest, ScreenshotNamesFollowTheConfiguredFolderAndNumber)
{
    auto dir = testsupport::FreshDir("shots");
    // The data folder followed by a relative screenshot folder. Naming alone uses no number up.
    gc->config.SetString("Path", "dir", (dir.string() + "/").c_str());
    gc->config.SetString("screenShot", "path", "pics\\");
    gc->config.SetInt("screenShot", "num", 7);
    int number = -1;
    EXPECT_EQ(mode->NextScreenshotName(&number), dir.string() + "/pics/screen0007.bmp");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(mode->NextScreenshotName(&number), dir.string() + "/pics/screen0007.bmp");
    EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 7);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pics"));

    // An absolute folder (a drive letter on Windows) is used as it is, less its trailing separator.
    std::string absolute = (dir / "abs").string() + "\\";
    gc->config.SetString("screenShot", "path", absolute.c_str());
    gc->config.SetInt("screenShot", "num", 0);
    EXPECT_EQ(mode->NextScreenshotName(&number), (dir / "abs").string() + "/screen0000.bmp");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "abs"));

    // A kill loses the number kept in the configuration, not the shots: the next number comes
    // after the highest shot there, so none is replaced. Other names do not count.
    for (const char* taken : {"screen0000.bmp", "SCREEN0004.BMP", "screen0002.bmp", "screen12.bmp", "screenABCD.bmp"})
        testsupport::WriteFile(dir / "abs" / taken, "shot");
    EXPECT_EQ(mode->NextScreenshotName(&number), (dir / "abs").string() + "/screen0005.bmp");
    EXPECT_EQ(number, 5);
    gc->config.SetInt("screenShot", "num", 9);   // a number past every shot stands
    EXPECT_EQ(mode->NextScreenshotName(&number), (dir / "abs").string() + "/screen0009.bmp");
}

TEST_F(ModeTest, ScreenshotWithoutADisplayDoesNothing)
{
    gc->config.SetInt("screenShot", "num", 3);
    mode->Handle(123);
    EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 3);
}

TEST_F(ModeTest, ScreenshotWritesTheNextNumberedPictureOfTheFrame)
{
    auto dir = testsupport::FreshDir("shots");
    CaptureRend rend(0, 0, 6, 4);
    app->activeRend = &rend;
    gc->config.SetString("Path", "dir", (dir.string() + "/").c_str());
    gc->config.SetInt("screenShot", "num", 12);

    mode->Handle(123);
    const auto file = dir / "screens" / "screen0012.bmp";
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, bytesPerPixel = 0;
    ASSERT_TRUE(LoadImageFile(file.string().c_str(), nullptr, &pixels, 0, &w, &h, &bytesPerPixel, 0));
    std::unique_ptr<uint8_t[]> owned(pixels);
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 4);
    ASSERT_EQ(bytesPerPixel, 3);
    int differing = 0;   // blue, green, red of the grab, top row first
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                differing += pixels[(y * w + x) * 3 + k] != uint8_t(rend.Pixel(x, y, 0) >> (8 * k));
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 13);

    // A folder that cannot be made (a file is in the way): nothing is written, the number stays.
    testsupport::WriteFile(dir / "blocked", "a file");
    gc->config.SetString("screenShot", "path", "blocked");
    mode->Handle(123);
    EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 13);
    EXPECT_FALSE(std::filesystem::exists(dir / "blocked" / "screen0013.bmp"));

    // So does a grab that fails (no window to copy).
    gc->config.SetString("screenShot", "path", "screens");
    rend.fromWindow = true;
    mode->Handle(123);
    EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 13);
    EXPECT_FALSE(std::filesystem::exists(dir / "screens" / "screen0013.bmp"));
    app->activeRend = nullptr;
}

} // namespace
