// The display start of the game shell, its retry questions, and the menu run between starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CGameApp.h"
#include "menu/CMenu.h"
#include "kdata/KGameArchives.h"
#include "support/EngineTest.h"
#include "support/GLDriverWarmUp.h"
#include "support/TestSupport.h"
#include "sys/SysGL.h"
#include "sys/SysMessageBox.h"
#include "sys/SysWindow.h"

namespace {

// The tests compare these texts whole with the recorded boxes, so they must match the shell's
// wording character for character. The question is also the configuration key under which its
// translation is stored.
const char* const kAskFullScreen =
    "You have tried to start in windowed mode. Do you want to try to start in fullscreen mode";
const char* const kAsk32 = "You have tried to start in 32 bit mode. Do you want to try to start in 16 bit mode";
const char* const kAsk24 = "You have tried to start in 24 bit mode. Do you want to try to start in 16 bit mode";
const char* const kGiveUp = "Neither cannot start DirectX nor OpenGL in any mode. Please undate your video card drivers!";

// Each test gets its own application with the game initialised but no display started, so it can
// set the configuration first and then choose the start it wants.
class DisplayStartTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        app = new CGameApp;
        app->game.Init();
    }
    void TearDown() override
    {
        // The sink's lambda holds a pointer to this fixture, so it is taken out before the fixture
        // goes away. After that the input, the display and the game are shut down while the
        // application that holds them still exists.
        sys::SetMessageBoxSink({});
        app->input.Stop();
        app->StopDisplay();
        app->game.Destroy();
        delete app;
        WarningLogTest::TearDown();
    }

    // Answers the boxes in turn (Yes / No for questions, OK for notices) and records their texts.
    void Answer(std::vector<int> answers)
    {
        // The answers are captured by value and the lambda is mutable, so each installed sink eats
        // up its own copy. Calling Answer again starts a new list but does not clear the recorded
        // boxes.
        sys::SetMessageBoxSink([this, answers](const sys::MessageBoxRequest& r) mutable {
            boxes.push_back(r.text);
            titles.push_back(r.title);
            // A notice takes nothing from the list. Two answers therefore cover the two questions
            // of a windowed 32 bit start, and the closing notice still gets its OK.
            if ((r.type & sys::kMbButtonMask) == sys::kMbOk) return sys::kIdOk;
            // Once the list is used up every further question is answered No, so an unexpected
            // question shows up in boxes and cannot block the test.
            int answer = answers.empty() ? sys::kIdNo : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return answer;
        });
    }

    // A driver library that cannot be loaded: every start fails.
    void BreakTheDriver()
    {
        gc->config.SetString2("rendGL", "Broken", "dll", "no-such-driver.so");
    }

    CGameApp* app = nullptr;
    std::vector<std::string> boxes;
    std::vector<std::string> titles;
};

} // namespace

TEST_F(DisplayStartTest, FailingStartAsksItsQuestionsInOrderAndGivesUp)
{
    struct Case {
        int windowed;
        int bits;
        std::vector<int> answers;
        std::vector<std::string> expected;
    };
    // Yes and No lead to the same boxes here because a retry fails as well: after either answer
    // the next question follows, then the notice. A full-screen start (windowed 0) has no window
    // question to ask.
    const Case cases[] = {
        {1, 32, {sys::kIdYes, sys::kIdYes}, {kAskFullScreen, kAsk32, kGiveUp}},
        {1, 32, {sys::kIdNo, sys::kIdNo}, {kAskFullScreen, kAsk32, kGiveUp}},
        {1, 24, {sys::kIdNo, sys::kIdYes}, {kAskFullScreen, kAsk24, kGiveUp}},
        {0, 32, {sys::kIdYes}, {kAsk32, kGiveUp}},
        {1, 16, {sys::kIdYes}, {kAskFullScreen, kGiveUp}},
        {1, 8, {sys::kIdNo}, {kAskFullScreen, kGiveUp}},   // 8 bits start as 16: no depth question
    };
    BreakTheDriver();
    for (const Case& c : cases) {
        // The records are shared by the cases, so they are emptied here for each one.
        boxes.clear();
        titles.clear();
        gc->config.SetInt("display", "inWindow", c.windowed);
        gc->config.SetInt("display", "BPP", c.bits);
        Answer(c.answers);
        EXPECT_EQ(app->StartDisplay(1), 0);
        EXPECT_EQ(boxes, c.expected) << c.windowed << " " << c.bits;
        for (const std::string& title : titles) EXPECT_EQ(title, "Error");
        // Given up cleanly: no renderer active or started, no window, no library.
        EXPECT_EQ(app->activeRend, nullptr);
        EXPECT_EQ(app->rendGL.IsStarted(), 0);
        EXPECT_EQ(app->rendGL.Window(), nullptr);
        EXPECT_EQ(app->window, nullptr);
    }
    // A translation of a question is asked in its place.
    gc->config.SetString2("menu", "rend", kAskFullScreen, "Vollbild?");
    // Windowed at 16 bits leaves a single question, so the first box must be the translated one.
    gc->config.SetInt("display", "inWindow", 1);
    gc->config.SetInt("display", "BPP", 16);
    boxes.clear();
    Answer({sys::kIdNo});
    app->StartDisplay(1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], "Vollbild?");
}

TEST_F(DisplayStartTest, MenuStartsAt800x600AndWritesBackWhatStarted)
{
    // These values differ from what the menu uses, so the checks below can tell a kept setting
    // from one that was written back: 640x480 must survive, while 8 bits must become the depth
    // that started.
    gc->config.SetInt("display", "width", 640);
    gc->config.SetInt("display", "height", 480);
    gc->config.SetInt("display", "BPP", 8);
    gc->config.SetInt("display", "inWindow", 1);
    Answer({});
    ASSERT_EQ(app->StartDisplay(1), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app->activeRend, &app->rendGL);
    EXPECT_EQ(app->rendGL.IsStarted(), 1);
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(app->game.screenRect.x1, 800);
    EXPECT_EQ(app->game.screenRect.y1, 600);
    EXPECT_EQ(app->game.windowed, 1);
    // The width is taken as a difference, which holds wherever the rectangle begins.
    EXPECT_EQ(app->game.clientRect.x1 - app->game.clientRect.x0, 800);
    // The menu's size is not the configured one and is not written back; the depth is.
    EXPECT_EQ(gc->config.GetInt("display", "width", 0), 640);
    EXPECT_EQ(gc->config.GetInt("display", "height", 0), 480);
    EXPECT_EQ(gc->config.GetInt("display", "BPP", 0), app->game.bitsPerPixel);
    EXPECT_GE(app->game.bitsPerPixel, 15);

    // TearDown calls StopDisplay once more, so stopping a display that is already stopped has to
    // be harmless.
    EXPECT_EQ(app->StopDisplay(), 1);
    EXPECT_EQ(app->activeRend, nullptr);
    EXPECT_EQ(app->rendGL.IsStarted(), 0);
    EXPECT_EQ(app->window, nullptr);
}

TEST_F(DisplayStartTest, TypeOtherThanOneSelectsOpenGL)
{
    // Any number but 1 would do here. It must stay in the configuration as written and not be
    // turned into 0.
    gc->config.SetInt("display", "type", 5);
    ASSERT_EQ(app->StartDisplay(1), 1);
    EXPECT_EQ(app->activeRend, &app->rendGL);
    EXPECT_EQ(gc->config.GetInt("display", "type", 0), 5);
    EXPECT_EQ(Warnings().find("Direct3D"), std::string::npos);
}

TEST_F(DisplayStartTest, WithoutDirect3DTypeOneWarnsAndStartsOpenGL)
{
    // With Direct3D present the warning expected below has no reason to appear.
    if (sys::Direct3DAvailable()) GTEST_SKIP() << "this build has Direct3D";
    gc->config.SetInt("display", "type", 1);
    ASSERT_EQ(app->StartDisplay(1), 1);
    EXPECT_EQ(app->activeRend, &app->rendGL);
    EXPECT_NE(Warnings().find("Direct3D is not available in this build; starting OpenGL"), std::string::npos);
    // The application names the back end that started (its version lines say OPENGL); the
    // configuration keeps the player's request.
    EXPECT_EQ(app->displayType, 0);
    EXPECT_EQ(gc->config.GetInt("display", "type", 0), 1);
}

TEST_F(DisplayStartTest, MenuRunEndsWhenItsWindowIsClosed)
{
    // The menu needs its pictures and fonts to start.
    const auto data = testsupport::FreshDir("data");
    std::string error;
    ASSERT_TRUE(kdata::WriteGameArchives(data.string(), &error)) << error;
    // The folder is stored under the key "dir", and the calls below are given that key and not the
    // path itself. The path ends in a slash.
    gc->config.SetString("Path", "dir", (data.string() + "/").c_str());
    app->dataFiles.SetFolders("dir");
    for (const GArchiveName& a : kPixmapArchiveNames)
        app->dataFiles.AddPixmapArchive(new GDataFile(app, "dir", a.name, a.id15, a.id16, a.id32));
    // The display has to be running before the next steps: the warm-up dereferences the active
    // renderer, and the menu is built on the started application.
    ASSERT_EQ(app->game.StartMenu(), 1);
    testsupport::WarmUpGLDriver(*app->activeRend);
    // Constructing the menu makes it the live one. As a local object it is destroyed before
    // TearDown deletes the application it was given.
    CMenu menu(app);
    EXPECT_EQ(app->liveMenu, &menu);
    // The close message is posted before Run, so it already waits in the queue when the menu loop
    // begins and the loop has a reason to end.
    ASSERT_TRUE(sys::PostWindowMessage(app->window, sys::kWmClose, 0, 0));
    EXPECT_EQ(menu.Run(), 1);
    EXPECT_EQ(app->appState.Get(), kAppStateQuit);
}

TEST_F(DisplayStartTest, ShellEndsWhenTheProgramIsAskedToEnd)
{
    // The request to end is queued first, so Run starts, finds it and returns 1, leaving no
    // renderer, window or menu behind.
    sys::PostQuit(0);
    EXPECT_EQ(app->game.Run(), 1);
    EXPECT_EQ(app->game.done, 1);
    EXPECT_EQ(app->activeRend, nullptr);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->liveMenu, nullptr);
    // The fallback of -1 would show a missing entry, so 0 here means the entry exists.
    EXPECT_EQ(gc->config.GetInt("display", "type", -1), 0);
}

TEST_F(DisplayStartTest, ShellGivesUpWhenNoDisplayStarts)
{
    BreakTheDriver();
    Answer({});
    // Run returns 0 when no display could be started, against 1 for an ordinary end. The questions
    // before the notice are answered No by the empty list.
    EXPECT_EQ(app->game.Run(), 0);
    EXPECT_EQ(boxes.back(), kGiveUp);
    EXPECT_EQ(app->activeRend, nullptr);
}
