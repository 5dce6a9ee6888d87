// The developer overlay on a real display (OpenGL under Xvfb): the demo race with the help page
// typed on shows the keywords where the page puts its rows.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/GDevSwitches.h"
#include "race/CLevel.h"
#include "render/GRend.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "support/ScreenFrame.h"

namespace {

using testsupport::RaceHarness;
using Frame = testsupport::ScreenFrame;

constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kVkF4 = 0x73;

int ChangedPixels(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1)
{
    int changed = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, a.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, a.width); ++x) {
            const uint32_t p = a.Rgb(x, y), q = b.Rgb(x, y);
            for (int shift = 0; shift <= 16; shift += 8)
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 40) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

class DebugFrames : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    std::unique_ptr<RaceHarness> harness;
};

TEST_F(DebugFrames, TheHelpPageDrawsItsRowsOverTheRace)
{
    RaceHarness::Options options;
    options.displayType = 0;
    options.pictures = true;
    options.startDelay = 0.0f;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
    ASSERT_TRUE(harness->ready);
    ASSERT_EQ(harness->Start(2, [](CLevel& level) { level.devVer = 1; }), 1) << Warnings();
    CGameApp& app = *harness->app;
    ASSERT_EQ(app.activeRend, static_cast<GRend*>(&app.rendGL));
    harness->Run(1.0f);
    // The clock holds from here, so the two frames differ only by the page.
    for (int i = 0; i < 2; ++i) harness->Frame(0);
    const Frame race = testsupport::GrabScreen(*app.activeRend, "DebugFrames.Race.png");
    app.queue.Post(kMsgKeyDown, kVkF4, 0);
    for (char c : std::string("HELP\r")) app.queue.Post(kMsgChar, static_cast<unsigned char>(c), 0);
    for (int i = 0; i < 3; ++i) harness->Frame(0);
    ASSERT_EQ(app.switches[kSwitchHelp], 1.0f);
    const Frame help = testsupport::GrabScreen(*app.activeRend, "DebugFrames.Help.png");

    const int top = CLevel::HelpListTop(app.rigidBodies.FrameClock(), app.ScreenRect().y1);
    int rowsOnScreen = 0, rowsShown = 0;
    for (int row = 0; row < 65; ++row) {
        const int y = top + 16 * row;
        if (y < 0 || y + 16 > help.height) continue;
        ++rowsOnScreen;
        // The keyword at x = 10, no wider than the description's column at 160.
        if (ChangedPixels(race, help, 10, y, 150, y + 16) >= 8) ++rowsShown;
        else ADD_FAILURE() << "no keyword drawn in row " << row << " at y " << y;
    }
    EXPECT_GT(rowsOnScreen, 10);
    EXPECT_EQ(rowsShown, rowsOnScreen);
    // Right of the longest description the race stays as it was.
    EXPECT_LT(ChangedPixels(race, help, 740, 150, 800, 400), 10);
}

} // namespace
