// The renderer's adapter, driver and display-mode lists, the choice of a mode and the window.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "core/ReportLogTest.h"
#include "render/GRend.h"
#include "support/TestSupport.h"
#include "sys/SysDisplay.h"
#include "sys/SysWindow.h"

namespace {

// Checks the base renderer's choice of adapter, driver and mode, and the window it makes, without
// a graphics device: a back end derived from it takes its lists from plain test data. A test sets
// the counts and modes, then calls Select, which reads the lists through the overridden
// enumerations, picks an entry and goes on to Start. The result is seen in the returned value, the
// start counter, the report log and the real window's client rectangle. The fixture registers the
// window class before any window is made, and stops and deletes the renderer before the
// application it points to.
struct Mode {
    int w, h, bits, refresh, windowed;
};

// A back end whose lists are what the test says; starting it makes the window.
class ListRend : public GRend {
public:
    explicit ListRend(GApp* app) : GRend(app) {}

    int adapterCount = 1;
    int driverCount = 1;
    // The position of an entry here is the index FindNearestDisplayMode returns, as the list is
    // copied in this order.
    std::vector<Mode> modes;
    // Counts the calls of Start, so a test can tell a Select that was refused early from one that
    // reached the back end.
    int starts = 0;
    bool makeWindow = true;

    // The old entries go first, since Select may run several times on one renderer and the indexes
    // must start at 0 again. An empty list is reported as 0.
    int EnumAdapters() override
    {
        adapters.DeleteAll();
        for (int i = 0; i < adapterCount; ++i) adapters.Push(new GRendAdapter(("adapter " + std::to_string(i)).c_str()));
        return adapterCount > 0;
    }
    int EnumDrivers() override
    {
        drivers.DeleteAll();
        for (int i = 0; i < driverCount; ++i) drivers.Push(new GRendDriver("HAL"));
        return driverCount > 0;
    }
    // Unlike the other two lists this one reports success even when empty, so a missing mode shows
    // up in the search for the nearest one and not here. Both arguments are ignored.
    int EnumDisplayModes(int, int) override
    {
        displayModes.DeleteAll();
        for (const Mode& m : modes) displayModes.Push(new GRendDisplayMode(m.w, m.h, m.bits, m.refresh, m.windowed));
        return 1;
    }
    // With makeWindow off a start succeeds without touching the screen, which lets the clamping
    // test run many Selects with no window.
    int Start(void* parent) override
    {
        ++starts;
        return makeWindow ? CreateAppWindow(parent) : 1;
    }
    void Fill()
    {
        EnumDisplayModes(1, 0);
    }
};

class RendDisplayTest : public ReportLogTest {
protected:
    void SetUp() override
    {
        ReportLogTest::SetUp();
        app = new CGameApp;
        rend = new ListRend(app);
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
    }
    void TearDown() override
    {
        // Stopping comes before deleting so that a window the renderer made is gone while the
        // application it reports to still exists.
        rend->Stop(1);
        delete rend;
        delete app;
        ReportLogTest::TearDown();
    }
    std::string Raport()
    {
        // The log files are closed first, so that the file read back holds what was written up to
        // now.
        LogCloseFiles();
        return Log();
    }
    // Refills the list from modes on every call, so a test may change modes between two calls. The
    // answer is an index, or -1 when nothing fits.
    int Nearest(int w, int h, int bits, int refresh, int windowed, int exactOnly = 0)
    {
        rend->Fill();
        return rend->FindNearestDisplayMode(w, h, bits, refresh, windowed, exactOnly);
    }

    CGameApp* app = nullptr;
    ListRend* rend = nullptr;
};

TEST_F(RendDisplayTest, NearestModeMatchesExactlyOrBySmallestRelativeDifference)
{
    rend->modes = {
        {640, 480, 32, 0, 1}, {800, 600, 32, 0, 1},                       // window sizes
        {800, 600, 16, 60, 0}, {1024, 768, 32, 60, 0}, {1024, 768, 32, 75, 0}, {1280, 960, 32, 60, 0},
    };
    // Entry 2 has the same size and even the 16 bits asked for, but it is a full-screen mode. The
    // window entry 1 wins although its depth is 32.
    EXPECT_EQ(Nearest(800, 600, 16, 0, 1), 1);        // a window ignores depth and refresh
    EXPECT_EQ(Nearest(1024, 768, 32, 0, 0), 4);       // any refresh: the highest index
    EXPECT_EQ(Nearest(1024, 768, 32, 60, 0), 3);
    EXPECT_EQ(Nearest(0, 0, 16, 0, 0), 2);            // zeros match anything
    // 1000 x 700: 1024 x 768 scores 0.024 + 0.097; 800 x 600 is far worse. Of the two equal
    // 1024 x 768 entries the one examined first (the higher index) stays.
    EXPECT_EQ(Nearest(1000, 700, 32, 0, 0), 4);
    EXPECT_EQ(Nearest(1000, 700, 32, 0, 0, 1), -1);   // exact only

    rend->modes = {{1024, 768, 16, 60, 0}};
    // Nothing matches here, neither size, depth nor refresh, and the entry is still returned:
    // without exactOnly the difference has no upper limit.
    EXPECT_EQ(Nearest(1600, 1200, 32, 85, 0), 0);     // a single entry can be chosen
    rend->modes.clear();
    EXPECT_EQ(Nearest(800, 600, 16, 0, 0), -1);
}

TEST_F(RendDisplayTest, NearestModeKeepsToTheRequestedKind)
{
    rend->modes = {{640, 480, 32, 0, 1}, {800, 600, 32, 0, 1}, {1000, 700, 32, 60, 0}};
    // The full-screen mode is the exact size, yet a window request gets the nearest window size.
    EXPECT_EQ(Nearest(1000, 700, 32, 0, 1), 1);
    // The same rule the other way round: entry 0 is exactly 640 x 480 but a window size, so the
    // one full-screen mode is taken.
    EXPECT_EQ(Nearest(640, 480, 32, 0, 0), 2);
    rend->modes = {{1000, 700, 32, 60, 0}};
    EXPECT_EQ(Nearest(800, 600, 32, 0, 1), -1);

    // Select reports a request no entry of its kind can serve, and starts nothing.
    EXPECT_EQ(rend->Select(nullptr, 0, 0, 800, 600, 32, 0, 1), 0);
    EXPECT_EQ(rend->starts, 0);
    EXPECT_NE(Raport().find("CANNOT FIND RESOLUTION 800 x 600 x 32 bpp"), std::string::npos);
}

TEST_F(RendDisplayTest, SelectClampsAdapterAndDriverAndNeedsADriver)
{
    rend->adapterCount = 2;
    rend->driverCount = 3;
    rend->modes = {{1024, 768, 32, 60, 0}};
    rend->makeWindow = false;
    // With two adapters and three drivers the valid indexes are 0 to 1 and 0 to 2. Adapter 7
    // becomes 1, driver 9 becomes 2, and negative values become 0.
    struct Case {
        int adapter, driver, expectAdapter, expectDriver;
    } cases[] = {{7, 1, 1, 1}, {-3, -1, 0, 0}, {1, 9, 1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(rend->Select(nullptr, c.adapter, c.driver, 1024, 768, 32, 0, 0), 1);
        EXPECT_EQ(rend->SelectedAdapter(), c.expectAdapter);
        EXPECT_EQ(rend->SelectedDriver(), c.expectDriver);
        EXPECT_EQ(rend->GetCurrentAdapter()->name, "adapter " + std::to_string(c.expectAdapter));
        rend->Stop(0);
    }
    rend->driverCount = 0;
    EXPECT_EQ(rend->Select(nullptr, 0, 0, 1024, 768, 32, 0, 0), 0);
    rend->adapterCount = 0;
    EXPECT_EQ(rend->Select(nullptr, 0, 0, 1024, 768, 32, 0, 0), 0);
    EXPECT_EQ(rend->GetCurrentAdapter(), nullptr);
    std::string raport = Raport();
    EXPECT_NE(raport.find("NO DRIVERS AVAILABLE"), std::string::npos);
}

TEST_F(RendDisplayTest, WindowSizesAreThoseSmallerThanTheDesktopInBothDirections)
{
    // A size equal to the desktop in one direction is left out. That is why a 320 x 200 desktop
    // offers none, and why 1200 lines instead of 1440 cost one entry.
    struct Case {
        int w, h, count;
    } cases[] = {{1920, 1440, 10}, {1920, 1200, 9}, {1024, 768, 6}, {320, 200, 0}};
    for (const Case& c : cases) {
        GRend r(app);
        EXPECT_EQ(r.AddWindowedDisplayModes(c.w, c.h, 24), c.count) << c.w << "x" << c.h;
        ASSERT_EQ(r.DisplayModeCount(), c.count);
        if (c.count) {
            EXPECT_EQ(r.DisplayMode(0)->width, 320);
            EXPECT_EQ(r.DisplayMode(c.count - 1)->bitsPerPixel, 24);
            EXPECT_EQ(r.DisplayMode(c.count - 1)->windowed, 1);
        }
    }
}

TEST_F(RendDisplayTest, SystemModesFollowTheWindowSizesOfTheDesktop)
{
    sys::DisplayMode desktop;
    ASSERT_TRUE(sys::DesktopDisplayMode(&desktop));
    GRend r(app);
    int added = r.AddSystemDisplayModes();
    int windowSizes = 0;
    while (windowSizes < r.DisplayModeCount() && r.DisplayMode(windowSizes)->windowed) ++windowSizes;
    EXPECT_GT(windowSizes, 0);
    EXPECT_LT(r.DisplayMode(windowSizes - 1)->width, desktop.width);
    EXPECT_EQ(r.DisplayMode(windowSizes - 1)->bitsPerPixel, desktop.bitsPerPixel);
    EXPECT_GT(added, windowSizes);   // and at least one full-screen mode
    EXPECT_EQ(added, r.DisplayModeCount());
    bool desktopListed = false;
    // The search begins after the window sizes, so the desktop's own size has to be found among
    // the full-screen modes.
    for (int i = windowSizes; i < added; ++i)
        desktopListed |= r.DisplayMode(i)->width == desktop.width && r.DisplayMode(i)->height == desktop.height;
    EXPECT_TRUE(desktopListed);
}

TEST_F(RendDisplayTest, WindowsAreMadeWithTheirClientAreaCentredAndGoneWhenStopped)
{
    int screenW = 0, screenH = 0;
    sys::ScreenSize(&screenW, &screenH);
    rend->modes = {{640, 480, 32, 0, 1}, {320, 240, 32, 0, 0}};

    ASSERT_EQ(rend->Select(nullptr, 0, 0, 640, 480, 32, 0, 1), 1);
    ASSERT_NE(app->window, nullptr);
    EXPECT_EQ(rend->Window(), app->window);
    EXPECT_EQ(rend->WindowCreated(), 1);
    sys::Rect client;
    ASSERT_TRUE(sys::GetWindowRects(app->window, nullptr, &client));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    // Centring is measured on the client area, not on the outer frame. One pixel of slack allows
    // for an odd remainder when the border is split.
    EXPECT_NEAR(client.left, (screenW - 640) / 2, 1);
    EXPECT_NEAR(client.top, (screenH - 480) / 2, 1);
    EXPECT_EQ(rend->Viewport().x1, 640);
    EXPECT_EQ(app->windowShouldBeTopmost, 0);
    rend->Stop(0);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(rend->Window(), nullptr);

    // Full screen puts the client area at the origin in exactly the mode's size and makes the
    // window topmost, which the windowed start above does not.
    ASSERT_EQ(rend->Select(nullptr, 0, 0, 320, 240, 32, 0, 0), 1);
    ASSERT_TRUE(sys::GetWindowRects(app->window, nullptr, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_EQ(app->windowShouldBeTopmost, 1);
    EXPECT_EQ(app->windowTopmost, 1);
    rend->Stop(0);
}

TEST_F(RendDisplayTest, AWindowTakenOverNearTheRightEdgeIsPushedBackOntoTheScreen)
{
    int screenW = 0, screenH = 0;
    sys::ScreenSize(&screenW, &screenH);
    // The window starts half off the screen, from 100 pixels left of the right edge to 100 beyond
    // it. Resizing it to 320 in place would leave even more outside, so it has to be moved left.
    void* other = sys::CreateMainWindow(nullptr, "Kestrundo", "Other", true,
                                        sys::Rect{screenW - 100, 100, screenW + 100, 250}, app);
    ASSERT_NE(other, nullptr);
    rend->modes = {{320, 240, 32, 0, 1}};
    ASSERT_EQ(rend->Select(other, 0, 0, 320, 240, 32, 0, 1), 1);
    EXPECT_EQ(rend->Window(), other);
    // This 0 is what Stop goes by: a window that was handed in is not destroyed with the renderer,
    // so the test has to destroy it itself.
    EXPECT_EQ(rend->WindowCreated(), 0);
    sys::Rect client;
    ASSERT_TRUE(sys::GetWindowRects(other, nullptr, &client));
    EXPECT_EQ(client.right, screenW);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
    rend->Stop(0);
    // Not ours: the renderer lets go of it but leaves it standing.
    EXPECT_TRUE(sys::GetWindowRects(other, nullptr, &client));
    EXPECT_TRUE(sys::DestroyMainWindow(other));
}

} // namespace
