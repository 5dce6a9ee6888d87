// The main window and its pump: input injected through the platform (SDL events on Linux, system
// input and posted messages on Windows) must come out as the same application messages.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GAccelerators.h"
#include "gfx2d/CMode.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "race/CLevel.h"
#include "sys/SysClock.h"
#include "sys/SysInject.h"
#include "sys/SysInput.h"
#include "sys/SysKeyTable.h"
#include "sys/SysWindow.h"

namespace {

struct Msg {
    int id;
    intptr_t a1;
    intptr_t a2;
    bool operator==(const Msg& o) const { return id == o.id && a1 == o.a1 && a2 == o.a2; }
};

std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << "{" << m.id << ", " << m.a1 << ", " << m.a2 << "}";
}

// One window serves the whole suite (taking a window down is slow on some window systems); each
// test gets a fresh application object as the window's user data.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        // The window is created for an application, as the renderer creates it.
        GClass engine;
        CGameApp host;
        s_window = sys::CreateMainWindow(nullptr, "Kestrundo", "Kestrundo", true, sys::Rect{60, 60, 380, 300}, &host);
        if (s_window) sys::SetWindowUserData(s_window, nullptr);
        gc = nullptr;
    }
    static void TearDownTestSuite()
    {
        sys::DestroyMainWindow(s_window);
        s_window = nullptr;
    }
    void SetUp() override
    {
        LogCloseFiles();
        engine = new GClass;
        app = new CGameApp;
        ASSERT_NE(s_window, nullptr);
        sys::SetWindowUserData(s_window, app);
        app->window = s_window;
        app->game.windowed = 1;
        app->game.Init();
        Settle();
    }
    void TearDown() override
    {
        if (app) {
            app->input.Stop();
            app->window = nullptr;   // the suite's window outlives the test
            app->game.Destroy();
            sys::SetWindowUserData(s_window, nullptr);
        }
        delete app;
        LogCloseFiles();
        gc = nullptr;
        delete engine;
    }

    // Lets the window system finish showing the window, then forgets what that produced.
    void Settle()
    {
        for (int i = 0; i < 10; ++i) {
            Pump();
            sys::SleepMs(10);
        }
        app->queue.Clear();
    }

    // Delivers what is waiting, as the pump does, but never sleeps in the inactive wait. Without a
    // window manager (Xvfb) the window system gives and takes keyboard focus as the pointer comes
    // and goes, and a focus loss would leave the pump waiting for an activation nobody sends.
    // These tests look at how input is translated, so the application stays active; the inactive
    // wait has its own test, which injects both activations itself.
    void Pump()
    {
        sys::DispatchWindowMessages(app->window, app->accelerators, &app->exitCode);
        app->active = 1;
    }

    // Pumps until `count` messages of interest arrived (system input may take a moment, long on a
    // loaded machine), then a little longer so that surplus messages would show too.
    std::vector<Msg> Collect(size_t count)
    {
        std::vector<Msg> got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int extraRounds = 5;
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            GMessage m;
            while (app->queue.Get(m)) {
                if (m.id == 113) continue;   // window moved: the window system's own doing
                got.push_back(Msg{m.id, m.arg1, m.arg2});
            }
            if (got.size() >= count && --extraRounds <= 0) break;
            sys::SleepMs(10);
        }
        return got;
    }

    void Key(int usage, bool down) { sys::InjectKey(app->window, usage, down); }
    void Tap(int usage)
    {
        Key(usage, true);
        Key(usage, false);
    }

    static inline void* s_window = nullptr;
    GClass* engine = nullptr;
    CGameApp* app = nullptr;
};

constexpr int kUsageF1 = sys::kUsageF1, kUsageA = sys::kUsageA;

TEST_F(WindowTest, KeysAndCharactersBecomeApplicationMessagesInOrder)
{
    Tap(kUsageF1);
    Tap(sys::kUsageEscape);
    Tap(sys::kUsageReturn);
    Tap(sys::kUsageBackspace);
    Tap(kUsageA);
    Key(sys::kUsageLeftShift, true);
    Tap(kUsageA);
    Key(sys::kUsageLeftShift, false);
    std::vector<Msg> expected = {
        {105, 0x70, 0}, {144, 0x70, 0},               // F1: key down, key up
        {101, 0, 0}, {106, 27, 0}, {144, 27, 0},      // Escape: back, its character, key up
        {102, 0, 0}, {106, 13, 0}, {144, 13, 0},      // Enter
        {105, 8, 0}, {106, 8, 0}, {144, 8, 0},        // Backspace
        {105, 'A', 0}, {106, 'a', 0}, {144, 'A', 0},  // a
        {105, 16, 2}, {105, 'A', 2}, {106, 'A', 2}, {144, 'A', 2}, {144, 16, 0},   // Shift+A
    };
    EXPECT_EQ(Collect(expected.size()), expected);
}

// A mode that takes the shared accelerator commands, as both real modes do.
class CommandMode : public CMode {
public:
    using CMode::CMode;
    int OnCommand(int command) override { return TranslateCommand(command); }
};

TEST_F(WindowTest, AcceleratorKeysPostTheirCommandInsteadOfAKeyDown)
{
    CommandMode mode(app);
    app->accelerators = LoadAcceleratorTable(kAcceleratorsMenu);
    Tap(sys::kUsageEscape);
    Tap(sys::kUsageTab);
    Key(sys::kUsageLeftShift, true);
    Tap(sys::kUsageTab);
    Key(sys::kUsageLeftShift, false);
    Key(sys::kUsageLeftAlt, true);
    Tap(sys::kUsageA + ('Q' - 'A'));
    Key(sys::kUsageLeftAlt, false);
    Tap(kUsageF1);   // no shortcut in the menu
    std::vector<Msg> menu = {
        {101, 0, 0}, {144, 27, 0},                                     // Escape: back, no character
        {103, 0, 0}, {144, 9, 0},                                      // Tab: next widget
        {105, 16, 2}, {104, 0, 0}, {144, 9, 2}, {144, 16, 0},          // Shift+Tab: previous widget
        {100, 0, 0}, {144, 18, 0},                                     // Alt+Q: quit
        {105, 0x70, 0}, {144, 0x70, 0},
    };
    EXPECT_EQ(Collect(menu.size()), menu);

    app->accelerators = LoadAcceleratorTable(kAcceleratorsRace);
    Key(sys::kUsageLeftCtrl, true);
    Tap(kUsageF1);   // Ctrl+F1: a race command without a handler, consumed all the same
    Key(sys::kUsageLeftCtrl, false);
    Tap(kUsageF1 + 2);   // F3: screenshot
    std::vector<Msg> race = {
        {105, 17, 1}, {144, 0x70, 1}, {144, 17, 0},
        {123, 0, 0}, {144, 0x72, 0},
    };
    EXPECT_EQ(Collect(race.size()), race);
    app->accelerators = nullptr;
}

TEST_F(WindowTest, TypedTextArrivesAsCharactersOfTheWindowsCodePage)
{
    // z, e acute, euro sign, a CJK sign, capital A with ring, !
    sys::InjectText(app->window, "z\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80\xC3\x85!");
    std::vector<Msg> expected = {{106, 'z', 0}, {106, 0xE9, 0}, {106, 0x80, 0}, {106, 0xC5, 0}, {106, '!', 0}};
    EXPECT_EQ(Collect(expected.size()), expected);
}

TEST_F(WindowTest, KeyStateFollowsPressAndReleaseWithModifierBits)
{
    Key(sys::kUsageRightAlt, true);
    Collect(0);
    EXPECT_EQ(app->game.keyState[184], 0x80);
    EXPECT_EQ(app->keyModifiers & 4, 4);
    Key(sys::kUsageRightAlt, false);
    Collect(0);
    EXPECT_EQ(app->game.keyState[184], 0);
    EXPECT_EQ(app->keyModifiers & 4, 0);

    Key(kUsageA, true);
    Collect(1);
    EXPECT_EQ(app->game.TakeKeyPress(30), 1);
    EXPECT_EQ(app->game.TakeKeyPress(30), 0);   // once per press
    Key(kUsageA, false);
    Collect(1);

    // Coming back to the window forgets keys whose release happened elsewhere.
    Key(kUsageA, true);
    Collect(1);
    ASSERT_EQ(app->game.keyState[30], 0x80);
    sys::InjectActivation(app->window, true);
    Collect(0);
    EXPECT_EQ(app->game.keyState[30], 0);
    Key(kUsageA, false);
    Collect(1);
}

TEST_F(WindowTest, InputWakesTheIdleApplication)
{
    app->idle = 1;
    uint64_t before = sys::Milliseconds();
    Tap(kUsageF1);
    Collect(2);
    EXPECT_EQ(app->idle, 0);
    EXPECT_GE(app->lastInputTime, before);
    app->CheckIdle();   // input a moment ago: no reason to idle
    EXPECT_EQ(app->idle, 0);
}

TEST_F(WindowTest, WindowMessageMouseGivesMovesButtonsAndDoubleClicks)
{
    ASSERT_EQ(app->input.Start(INPUT_WIN), 1);
    sys::InjectMouseMove(app->window, 100, 100);
    sys::InjectMouseMove(app->window, 103, 98);
    sys::InjectMouseButton(app->window, 0, true, 1, 103, 98);
    sys::InjectMouseButton(app->window, 0, false, 1, 103, 98);
    sys::InjectMouseButton(app->window, 1, true, 1, 103, 98);
    sys::InjectMouseButton(app->window, 1, false, 1, 103, 98);
    sys::InjectMouseButton(app->window, 0, true, 2, 103, 98);
    std::vector<Msg> expected = {
        {110, 0, 0}, {110, 3, -2},                     // the first move only sets the position
        {111, 1, 0}, {111, 0, 0}, {112, 1, 0}, {112, 0, 0},
        {125, 0, 0},
    };
    EXPECT_EQ(Collect(expected.size()), expected);
}

TEST_F(WindowTest, BufferedMousePostsItsButtonsThenTheSummedMove)
{
#ifdef _WIN32
    GTEST_SKIP() << "DirectInput reads the hardware, which posted window messages do not reach";
#endif
    ASSERT_EQ(app->input.Start(INPUT_DIRECTX8), 1);
    EXPECT_EQ(app->input.mouseCapture, 1);
    sys::InjectMouseMove(app->window, 10, 10);
    Collect(0);
    app->input.ReadMouse();
    app->queue.Clear();

    sys::InjectMouseButton(app->window, 0, true, 1, 10, 10);
    sys::InjectMouseMove(app->window, 15, 10);
    sys::InjectMouseMove(app->window, 22, 10);
    EXPECT_EQ(Collect(0), std::vector<Msg>{});   // window mouse messages are the buffer's now
    app->input.ReadMouse();
    EXPECT_EQ(Collect(2), (std::vector<Msg>{{111, 0x80, 0}, {110, 12, 0}}));

    // Discarding drops queued moves and the buffer alike.
    sys::InjectMouseMove(app->window, 30, 12);
    Collect(0);
    app->queue.Post(110, 1, 1);
    app->input.FlushMouse();
    app->input.ReadMouse();
    EXPECT_EQ(Collect(0), std::vector<Msg>{});
}

// Where the mouse is the system pointer itself, every move says where it stands (x, y: the
// place, -1, -1 for a message without one).
TEST_F(WindowTest, SystemPointerPlacesComeWithEachMoveBeforeTheClickAndOutsideTheWindow)
{
    if (!sys::kMouseReportsPosition) GTEST_SKIP() << "DirectInput reports movement, not places";
    struct Placed {
        int id, x, y;
        bool operator==(const Placed& o) const { return id == o.id && x == o.x && y == o.y; }
    };
    auto read = [this] {
        Collect(0);   // the display's reports reach the device
        app->input.ReadMouse();
        std::vector<Placed> got;
        GMessage m;
        while (app->queue.Get(m)) {
            if (m.id == 110 && !(m.flag & kMsgPointerAt)) ADD_FAILURE() << "a move without its place";
            if (m.id == 110 || m.id == 111)
                got.push_back(m.flag & kMsgPointerAt ? Placed{m.id, PointerAtX(m), PointerAtY(m)} : Placed{m.id, -1, -1});
        }
        return got;
    };
    ASSERT_EQ(app->input.Start(INPUT_DIRECTX8), 1);
    sys::InjectMouseMove(app->window, 40, 50);
    read();

    // Moved on, clicked there and moved again before the game reads: the click stands between
    // the two places, so it acts where it was made.
    sys::InjectMouseMove(app->window, 60, 55);
    sys::InjectMouseButton(app->window, 0, true, 1, 60, 55);
    sys::InjectMouseMove(app->window, 70, 56);
    std::vector<Placed> got = read();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Placed{110, 60, 55}));
    EXPECT_EQ(got[1], (Placed{111, -1, -1}));
    EXPECT_EQ(got[2], (Placed{110, 70, 56}));

    // Out of the window the place is outside it, not the last one inside.
    sys::InjectMouseMove(app->window, -30, 56);
    got = read();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (Placed{110, -30, 56}));
}

TEST_F(WindowTest, ClosingTheWindowAsksToQuitAndDestroysNothing)
{
    sys::InjectClose(app->window);
    EXPECT_EQ(Collect(1), (std::vector<Msg>{{100, 0, 0}}));
    sys::Rect client;
    EXPECT_TRUE(sys::GetWindowRects(app->window, nullptr, &client));
}

// The display replaces its window between the menu and a race: a close given to the old window
// just before it went, not yet delivered, still reaches the application.
TEST_F(WindowTest, AClosePendingForAWindowThatIsDestroyedIsDelivered)
{
    void* old = sys::CreateMainWindow(nullptr, "Kestrundo", "Kestrundo", true, sys::Rect{80, 80, 400, 320}, app);
    ASSERT_NE(old, nullptr);
    Settle();
    sys::InjectClose(old);
    ASSERT_TRUE(sys::DestroyMainWindow(old));
    EXPECT_TRUE(app->closeRequested);
    EXPECT_EQ(Collect(1), (std::vector<Msg>{{100, 0, 0}}));
}

TEST_F(WindowTest, ClientAreaIsExactlyTheRequestedSize)
{
    sys::Rect frame, client;
    ASSERT_TRUE(sys::GetWindowRects(app->window, &frame, &client));
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
    EXPECT_LE(frame.left, client.left);
    EXPECT_LE(frame.top, client.top);
}

TEST_F(WindowTest, InactiveWindowSleepsUntilActiveAndReportsThePause)
{
    sys::InjectActivation(app->window, false);
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sys::InjectActivation(app->window, true);
    });
    uint64_t cpuBefore = sys::ProcessCpuMilliseconds();
    uint64_t paused = 0;
    int result = app->PumpMessages(&paused);
    uint64_t cpuUsed = sys::ProcessCpuMilliseconds() - cpuBefore;
    waker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(app->active, 1);
    EXPECT_GE(paused, 300u);
    EXPECT_LT(paused, 5000u);
    // A pump that spins burns the whole pause on the processor; one that waits almost nothing.
    EXPECT_LT(cpuUsed, 200u);
}

TEST_F(WindowTest, InactiveWindowKeepsPumpingWhileTheNetworkSessionRuns)
{
    // The other computers of a network game wait for this one's answers: its window going to the
    // background must not stop it. Should the pump sleep anyway, the waker ends the wait.
    ASSERT_EQ(app->Net().Start(), 1);
    sys::InjectActivation(app->window, false);
    std::thread waker([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        sys::InjectActivation(app->window, true);
    });
    uint64_t paused = 1;
    const uint64_t start = sys::Milliseconds();
    const int result = app->PumpMessages(&paused);
    const uint64_t took = sys::Milliseconds() - start;
    const int activeAfter = app->active;
    waker.join();
    app->Net().Stop();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(activeAfter, 0);
    EXPECT_EQ(paused, 0u);
    EXPECT_LT(took, 1000u);
}

// A window in the background that is asked to close while the pump waits (a window manager's
// close, SIGTERM) does not wait to be shown again: the pump returns so the loop can handle the
// quit. Should it wait on, the guard shows the window after a while, which fails the test.
TEST_F(WindowTest, AWindowInTheBackgroundAskedToCloseDoesNotWaitToBeShown)
{
    sys::InjectActivation(app->window, false);
    std::atomic<bool> returned{false};
    std::thread closer([this, &returned] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sys::PostWindowMessage(app->window, sys::kWmClose, 0, 0);
        for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned) sys::InjectActivation(app->window, true);
    });
    const int result = app->PumpMessages(nullptr);
    const int activeAfter = app->active;
    returned = true;
    closer.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(activeAfter, 0) << "the pump waited for the window to be shown again";
    EXPECT_EQ(Collect(1), (std::vector<Msg>{{100, 0, 0}}));
}

TEST_F(WindowTest, QuitRequestEndsThePumpWithItsCode)
{
    sys::PostQuit(7);
    uint64_t paused = 0;
    int result = 1;
    for (int i = 0; i < 50 && result; ++i) {
        result = app->PumpMessages(&paused);
        if (result) sys::SleepMs(10);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(app->exitCode, 7);
}

TEST_F(WindowTest, EachQuitRequestEndsTheDeliveryThatFindsIt)
{
    // The first delivery ends at the first request and leaves the close behind it waiting; the
    // second delivers that close and then finds the request posted in between.
    sys::PostQuit(3);
    ASSERT_TRUE(sys::PostWindowMessage(app->window, sys::kWmClose, 0, 0));
    int code = 0;
    EXPECT_EQ(sys::DispatchWindowMessages(app->window, app->accelerators, &code), 0);
    EXPECT_EQ(code, 3);
    sys::PostQuit(4);
    EXPECT_EQ(sys::DispatchWindowMessages(app->window, app->accelerators, &code), 0);
    EXPECT_EQ(code, 4);
    GMessage m;
    ASSERT_TRUE(app->queue.Get(m));
    EXPECT_EQ(m.id, 100);
    EXPECT_EQ(sys::DispatchWindowMessages(app->window, app->accelerators, &code), 1);
}

TEST_F(WindowTest, MessagesBeforeTheCreationMessageAreAnsweredWithZero)
{
    // A window without the application as its user data: the procedure has nobody to ask.
    sys::SetWindowUserData(app->window, nullptr);
    EXPECT_EQ(CGameApp::StaticWindowProc(app->window, sys::kWmClose, 0, 0), 0);
    GMessage m;
    EXPECT_EQ(app->queue.Get(m), 0);
    sys::SetWindowUserData(app->window, app);
    EXPECT_EQ(CGameApp::StaticWindowProc(app->window, sys::kWmClose, 0, 0), 1);
    EXPECT_EQ(app->queue.Get(m), 1);
    EXPECT_EQ(m.id, 100);
}

TEST(Clock, FrameClockFollowsTheMillisecondClockAndTheSimulationClockTheRace)
{
    GClass engine;
    CGameApp app;
    uint64_t before = sys::Milliseconds();
    uint64_t now = app.UpdateClock();
    EXPECT_GE(now, before);
    EXPECT_LE(now, sys::Milliseconds());
    EXPECT_NEAR(app.frameClock, now * 0.001, 0.002);
    EXPECT_EQ(app.simClock, 0.0f);   // no race

    {
        CLevel race(&app);   // the live race while it exists
        race.currentTick = 301;   // 1505 ms at 200 ticks a second
        app.UpdateClock();
        EXPECT_FLOAT_EQ(app.simClock, 1.505f);
    }
    EXPECT_EQ(app.liveLevel, nullptr);
    gc = nullptr;
}

} // namespace
