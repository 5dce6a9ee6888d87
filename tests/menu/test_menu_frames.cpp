// The menu mode and its slideshows on a real display, driven by application messages only: what
// each frame shows (probed against the demo pictures at the places the screens give them), which
// messages move a slideshow on, the exit pictures ending the program, F9, and a menu that cannot
// load its pictures.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/CPlaneIntro.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/GameData.h"
#include "support/RunToQuit.h"
#include "support/ImageCompare.h"
#include "sys/SysClock.h"
#include "sys/SysGL.h"
#include "sys/SysMessageBox.h"
#include "menu/MenuFrameFixture.h"
#include "support/TestSupport.h"

namespace {

using menutest::Frame;
using menutest::MenuRun;
using menutest::PictureProbe;
using menutest::TextProbe;

constexpr GRect kTextLine0 = {50, 443, 750, 473};
constexpr GRect kTextLine1 = {50, 465, 750, 495};
constexpr GRect kVersionLabel = {10, 10, 400, 60};
constexpr GRect kKeyButton = {300, 400, 500, 430};   // around "Press Any Key" at (400, 400), top-aligned

// The title picture's probe points: the band's middle, left and right.
std::vector<PictureProbe> TitleProbes()
{
    return {{1123, 106, 72, 106 + 350, 72 + 25}, {1123, 106, 72, 106 + 40, 72 + 20}, {1123, 106, 72, 106 + 650, 72 + 30}};
}
std::vector<PictureProbe> FullScreen(int pixmap)
{
    return {{pixmap, 0, 0, 30, 300}, {pixmap, 0, 0, 400, 300}, {pixmap, 0, 0, 780, 200}, {pixmap, 0, 0, 600, 580}};
}
std::vector<PictureProbe> Join(std::vector<PictureProbe> a, const std::vector<PictureProbe>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<TextProbe> Join(std::vector<TextProbe> a, const std::vector<TextProbe>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr GRect kStepTitle = {11, 487, 601, 559};

// The rows of an option list of n options over the background 1120: each option's text lies in a
// band from its y, (600 - 60 n) / 2 + 60 i, around the list's x of 400.
std::vector<TextProbe> OptionRows(int n)
{
    std::vector<TextProbe> rows;
    for (int i = 0; i < n; ++i) {
        const int y = (600 - 60 * n) / 2 + 60 * i;
        rows.push_back({{250, y - 10, 750, y + 40}, 1120, true});
    }
    return rows;
}

// One screen as the menu shows it: the settings of the run, the messages that lead there, and
// what must be seen.
struct ScreenCase {
    const char* name;
    std::vector<std::pair<const char*, int>> menuSettings;
    int mainMenuShown;
    int variant;
    int showVersion;
    std::function<void(MenuRun&)> drive;
    std::vector<PictureProbe> pictures;
    std::vector<TextProbe> texts;
    int rootType;   // the screen type at the root afterwards
    // Texts on the panel of a set-up screen: their rectangles on the screen, and whether each
    // holds text over the panel picture (which stands at (100, 80)) or nothing at all.
    std::vector<TextProbe> panelTexts = {};
};

void Nothing(MenuRun&) {}

// The panel picture's place on the screen: 600 x 352, centred on the 800 x 640 layout, 20 pixels
// above its middle.
constexpr int kPanelLeft = 100;
constexpr int kPanelTop = 124;

// Pixels in a text colour (the labels' white and yellow, or the grey of a button at rest) in the
// band of a line whose top is the rectangle's: the small menu font's glyphs lie from 3 to 17
// pixels below it, and a line's lower part reaches into the next line's rectangle. The panel is
// translucent, so the pixels are told by colour, not against the picture.
int PanelTextPixels(const Frame& f, const GRect& r, GColor24 rest)
{
    int count = 0;
    for (int y = r.y0 + 3; y < std::min(r.y1, r.y0 + 17); ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const uint32_t c = f.Rgb(x, y);
            const int red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
            const bool bright = red > 200 && green > 200;
            const bool buttonGrey = std::abs(red - rest.r) <= 8 && std::abs(green - rest.g) <= 8 && std::abs(blue - rest.b) <= 8;
            if (bright || buttonGrey) ++count;
        }
    return count;
}

// A rectangle of the panel's layout on the screen.
GRect OnPanel(int x0, int y0, int x1, int y1)
{
    return {kPanelLeft + x0, kPanelTop + y0, kPanelLeft + x1, kPanelTop + y1};
}

// The demo track known to the catalogue with fourteen Circuit Race results and four of Dizoz
// Erevi; the scoreboard shows `page`.
void DemoResults(MenuRun& r, int mode, int page)
{
    auto* level = new CLevelEntry(r.app, "demo");
    level->name = "Demo Valley";
    r.app->levels.Push(level);
    auto* results = new CLevelResults;
    results->levelKey = "demo";
    for (int k = 0; k < 14; ++k)
        results->tables[kCircuitRace][k] = {"Driver " + std::to_string(k + 1), k, 0, 70.0f + 3.0f * k, 0};
    for (int k = 0; k < 4; ++k)
        results->tables[kDizozErevi][k] = {"Wrecker " + std::to_string(k + 1), k, 0, 200.0f + k, 12 - k};
    r.app->drivers.levelResults.Push(results);
    r.app->drivers.scoreboardLevel = 0;
    r.app->drivers.scoreboardMode = mode;
    r.app->drivers.topTenMissed = page;
}

// A scoreboard row's columns on the screen: position, name, wrecks, time, ranking.
std::vector<TextProbe> ScoreRow(int k, bool position, bool name, bool wrecks, bool time, bool rank)
{
    const int y = 61 + 22 * k;
    return {{OnPanel(36, y, 70, y + 22), 0, position}, {OnPanel(72, y, 206, y + 22), 0, name},
            {OnPanel(210, y, 276, y + 22), 0, wrecks}, {OnPanel(280, y, 426, y + 22), 0, time},
            {OnPanel(430, y, 556, y + 22), 0, rank}};   // the panel's inside ends at 557
}

// Trucks of a race that has ended join the world for the results, in this order: one still out
// (a player's truck that had not finished when the race was ended), a finished one, a wrecked one.
// The world owns them from then on.
void JoinEndedRace(CRigidBodyWorld& world)
{
    auto* out = new CCar(nullptr, "Late", 22);
    out->raceState = CCar::kRacing;
    out->raceTime = 120.0f;
    auto* first = new CCar(nullptr, "Winner", 20);
    first->raceState = CCar::kFinished;
    first->raceTime = 95.25f;
    first->wrecksTaken = 9;
    auto* wrecked = new CCar(nullptr, "Wrecked", 21);
    wrecked->raceState = CCar::kWrecked;
    wrecked->raceTime = 40.0f;
    wrecked->wrecksTaken = 3;
    wrecked->damage.damage = 1.0f;
    for (CCar* car : {out, first, wrecked}) world.AddControl(car);
}

// The results of an ended race of that mode over the panel, opened as the root screen.
std::function<void(MenuRun&)> ResultsOf(int mode)
{
    return [mode](MenuRun& r) {
        DemoResults(r, 0, 0);
        r.app->drivers.levelKey = "demo";
        r.app->drivers.gameMode = mode;
        r.app->drivers.lapsOption = 1;
        r.app->drivers.wrecksOption = 2;
        JoinEndedRace(r.app->Bodies());
        r.menu->pendingScreen = PLANE_IG_MM_RESULTS1;
        r.Post(109);
        r.Step(2);
    };
}

// Results rows on the screen: place, name, wrecks or time.
std::vector<TextProbe> ResultRow(int i, bool value)
{
    const int y = 159 + 22 * (i + 1);
    return {{OnPanel(36, y, 68, y + 22), 0, true}, {OnPanel(70, y, 396, y + 22), 0, true},
            {OnPanel(400, y, 580, y + 22), 0, value}};
}
// Frames over the step title's half-second fade, a tenth of a second apart.
void FadeIn(MenuRun& r)
{
    for (int i = 0; i < 6; ++i) r.Step(1, 100);
}

const ScreenCase kScreens[] = {
    {"intro without pictures opens on the key page",
     {{"splashCount", 0}},
     0, 0, 1, Nothing,
     // The key page covers background, title and version label; the pointer is shown on it.
     Join(FullScreen(2100), {{1134, 100, 100, 105, 110}}),
     {{kTextLine0, 2100, true}, {kTextLine1, 2100, true}, {kVersionLabel, 2100, false}},
     PLANE_MM_INTRO},
    {"intro of six pictures starts on the first",
     {{"splashCount", 6}},
     0, 0, 0, Nothing,
     // No pointer, no lines yet.
     Join(FullScreen(2101), {{2101, 0, 0, 105, 110}}),
     {{kTextLine0, 2101, false}, {kTextLine1, 2101, false}, {kKeyButton, 2101, false}},
     PLANE_MM_INTRO},
    {"intro moves on with its timer",
     {{"splashCount", 6}},
     0, 0, 0, [](MenuRun& r) { r.Step(1, 1000); r.Step(1, 1000); },
     FullScreen(2103),
     {},
     PLANE_MM_INTRO},
    {"a key on the key page opens the main menu",
     {{"splashCount", 0}},
     0, 2, 0, [](MenuRun& r) { r.Post(144, 'A'); r.Step(); r.Post(109); r.Step(); },
     Join(Join(FullScreen(1122), TitleProbes()), {{1134, 100, 100, 105, 110}}),
     {{kVersionLabel, 1122, false}},
     PLANE_MM_MAIN_MENU},
    {"a second menu run opens the main menu with the version",
     {},
     1, 1, 1, Nothing,
     Join(Join({{1121, 0, 0, 50, 300}, {1121, 0, 0, 700, 550}, {1121, 0, 0, 600, 380}}, TitleProbes()),
          {{1134, 100, 100, 105, 110}}),
     {{kVersionLabel, 1121, true}},
     PLANE_MM_MAIN_MENU},
    // The main menu opens on the single-player list: four options from y 180 in steps of 60, the
    // step title faded in after half a second, no description yet.
    {"the main menu opens on the single player list",
     {},
     1, 0, 0, [](MenuRun& r) { r.Step(1, 600); },
     Join(Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}, {1120, 0, 0, 700, 580}}, TitleProbes()),
          {{1134, 100, 100, 105, 110}}),
     Join(OptionRows(4), {{kTextLine0, 1120, false}, {kStepTitle, 1120, true}}),
     PLANE_MM_MAIN_MENU},
    {"multiplayer shows its two options",
     {},
     1, 0, 0, [](MenuRun& r) { r.Post(3297); r.Step(2); FadeIn(r); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     Join(OptionRows(2), {{kStepTitle, 1120, true}}),
     PLANE_MM_MAIN_MENU},
    {"split screen shows its three game modes",
     {},
     1, 0, 0, [](MenuRun& r) { r.Post(3297); r.Step(2); r.Post(3312); r.Step(3); FadeIn(r); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     Join(OptionRows(3), {{kStepTitle, 1120, true}}),
     PLANE_MM_MAIN_MENU},
    // Lists that the flow never opens as a step are shown here as the root screen.
    {"the options list",
     {},
     1, 0, 0, [](MenuRun& r) { r.menu->pendingScreen = 16; r.Post(109); r.Step(2); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     OptionRows(3),
     16},
    {"the in-race list",
     {},
     1, 0, 0, [](MenuRun& r) { r.menu->pendingScreen = 25; r.Post(109); r.Step(2); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {{{250, 150, 750, 330}, 1120, true}},
     25},
    // The scoreboard as the main menu's step: page 0 with its ranks, page 1 without.
    {"the scoreboard's first page",
     {},
     1, 0, 0, [](MenuRun& r) { DemoResults(r, 0, 0); r.Post(3299); r.Step(3); FadeIn(r); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {{kStepTitle, 1120, true}},
     PLANE_MM_MAIN_MENU,
     Join(Join(ScoreRow(0, true, true, false, true, true), ScoreRow(4, true, true, false, true, true)),
          Join(ScoreRow(5, true, true, false, true, false),
               {{OnPanel(36, 294, 200, 320), 0, false}, {OnPanel(420, 294, 566, 320), 0, true}}))},
    {"the scoreboard's second page",
     {},
     1, 0, 0, [](MenuRun& r) { DemoResults(r, 0, 1); r.Post(3299); r.Step(3); FadeIn(r); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {{kStepTitle, 1120, true}},
     PLANE_MM_MAIN_MENU,
     Join(Join(ScoreRow(0, true, true, false, true, false), ScoreRow(3, true, true, false, true, false)),
          Join(ScoreRow(4, true, false, false, false, false),
               {{OnPanel(36, 294, 200, 320), 0, true}, {OnPanel(420, 294, 566, 320), 0, false}}))},
    {"the scoreboard of Dizoz Erevi shows the wrecks",
     {},
     1, 0, 0, [](MenuRun& r) { DemoResults(r, 1, 0); r.Post(3299); r.Step(3); FadeIn(r); },
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {},
     PLANE_MM_MAIN_MENU,
     Join(ScoreRow(0, true, true, true, true, true), ScoreRow(4, true, false, true, false, false))},
    // The results of each game mode: the finished truck first, the one that had not finished and
    // the wrecked one without a time.
    {"the results of a circuit race",
     {},
     1, 0, 0, ResultsOf(kCircuitRace),
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {},
     PLANE_IG_MM_RESULTS1,
     Join(Join(ResultRow(0, true), ResultRow(1, false)), ResultRow(2, false))},
    {"the results of Dizoz Erevi",
     {},
     1, 0, 0, ResultsOf(kDizozErevi),
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {},
     PLANE_IG_MM_RESULTS1,
     // The game time stands first in the second column of facts.
     Join(Join(ResultRow(0, true), ResultRow(1, true)), {{OnPanel(430, 68, 580, 90), 0, true}})},
    {"the results of Rudud Adoz Evov",
     {},
     1, 0, 0, ResultsOf(kRududAdozEvov),
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {},
     PLANE_IG_MM_RESULTS1,
     Join(ResultRow(0, true), ResultRow(2, false))},
    {"the results of a free run",
     {},
     1, 0, 0, ResultsOf(kFreeRun),
     Join({{1120, 0, 0, 30, 300}, {1120, 0, 0, 780, 250}}, TitleProbes()),
     {},
     PLANE_IG_MM_RESULTS1,
     Join(ResultRow(0, true), {{OnPanel(36, 112, 300, 134), 0, false}})},
    {"without showVersion the label is never drawn",
     {},
     1, 0, 0, [](MenuRun& r) { r.Step(3); },
     Join(FullScreen(1120), {}),
     {{kVersionLabel, 1120, false}},
     PLANE_MM_MAIN_MENU},
};

class MenuScreens : public MenuRun, public ::testing::WithParamInterface<ScreenCase> {
protected:
    // Runs the case on the back end of display/type `type` and checks its frame.
    Frame RunCase(int type, const std::string& frameName)
    {
        const ScreenCase& c = GetParam();
        for (const auto& [key, value] : c.menuSettings) Configure(key, value);
        seed.SetInt("display", "type", type);
        seed.SetString2("menu", "intro", "Text0", "FIRST LINE OF THE INTRO WITH ENOUGH WORDS");
        seed.SetString2("menu", "intro", "Text1", "SECOND LINE, LIKEWISE LONG ENOUGH TO SEE");
        variant = c.variant;
        showVersion = c.showVersion;
        Frame f;
        StartRun(c.mainMenuShown);
        if (HasFatalFailure()) return f;
        EXPECT_EQ(initResult, 1);
        if (initResult != 1) return f;
        Step(2);
        c.drive(*this);
        Step();
        if (!menu->currentScreen) {
            ADD_FAILURE() << "no screen";
            return f;
        }
        EXPECT_EQ(menu->currentScreen->typeId, c.rootType);
        f = Grab(frameName);
        EXPECT_EQ(f.width, 800);
        if (f.width != 800) return f;
        ExpectPictures(f, c.pictures, frameName);
        ExpectTexts(f, c.texts, frameName);
        // Short texts ("1.", "---") are probed too: a few pixels of text colour are enough.
        for (const TextProbe& t : c.panelTexts) {
            const int n = PanelTextPixels(f, t.rect, app->colorButtonNormal);
            if (t.text)
                EXPECT_GE(n, 8) << frameName << ": too few text pixels in (" << t.rect.x0 << ", " << t.rect.y0 << ")";
            else
                EXPECT_EQ(n, 0) << frameName << ": something drawn in (" << t.rect.x0 << ", " << t.rect.y0 << ")";
        }
        return f;
    }
};

TEST_P(MenuScreens, ShowWhatTheScreensPlace)
{
    RunCase(0, GetParam().name);
}

// Where Direct3D 8 exists (the Windows build), it draws the same frames as OpenGL, within the
// drawing tests' tolerance. Left out of the comparison: the version label, which names the back
// end, and the blinking "Press Any Key" line.
TEST_P(MenuScreens, Direct3DDrawsWhatOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    const Frame d3d = RunCase(1, std::string(GetParam().name) + " (Direct3D 8)");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    ResetRun();
    const Frame gl = RunCase(0, std::string(GetParam().name) + " (OpenGL)");
    ASSERT_FALSE(HasFailure());
    // The scoreboard's panel carries the half-opaque watermark, scaled twice: the back ends sample
    // its edges half a texel apart, so its box (over the centred 600 x 352 panel) is left out.
    std::vector<GRect> regions = {GRect{400, 0, 800, 60}, GRect{0, 430, 800, 600}};
    if (std::string(GetParam().name).rfind("the scoreboard", 0) == 0) {
        const GRect mark{kPanelLeft + 170, kPanelTop + 50, kPanelLeft + 390, kPanelTop + 280};
        regions.insert(regions.end(), {GRect{0, 60, 800, mark.y0}, GRect{0, mark.y0, mark.x0, 400},
                                       GRect{mark.x1, mark.y0, 800, 400}});
    } else {
        regions.push_back(GRect{0, 60, 800, 400});
    }
    for (const GRect region : regions) {
        const auto unmatched = testsupport::Unmatched(gl.pixels.data(), d3d.pixels.data(), 800, 600,
                                                      menutest::kTolerance, 1, region);
        EXPECT_TRUE(unmatched.empty()) << unmatched.size() << " pixels differ, first:\n" << testsupport::FirstOf(unmatched);
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuScreens, ::testing::ValuesIn(kScreens), testsupport::CaseName());

CPlaneIntro& Intro(MenuRun& r)
{
    return *static_cast<CPlaneIntro*>(r.menu->currentScreen);
}

using MenuSlideshow = MenuRun;

TEST_F(MenuSlideshow, HeldButtonsEscAndEnterNeverAdvanceReleasesDo)
{
    Configure("splashCount", 6);
    ASSERT_NO_FATAL_FAILURE(StartRun());
    ASSERT_EQ(initResult, 1);
    Step();
    ASSERT_EQ(menu->currentScreen->typeId, PLANE_MM_INTRO);
    struct Case {
        int id;
        intptr_t arg1;
        bool advances;
    } cases[] = {
        {101, 0, false}, {102, 0, false}, {103, 0, false}, {104, 0, false},   // Esc, Enter, focus keys
        {111, 0x80, false}, {112, 0x80, false},                              // buttons held down
        {111, 0, true}, {112, 0, true}, {144, 'A', true}, {3293, 0, true},   // releases, the key button
    };
    int expected = 0;
    for (const Case& c : cases) {
        Post(c.id, c.arg1);
        Step(2);
        if (c.advances) ++expected;
        EXPECT_EQ(Intro(*this).current, expected) << "message " << c.id << " " << c.arg1;
    }
    // Each advance restarts the picture's second: the timer of an earlier picture never fires.
    Step(1, 999);
    EXPECT_EQ(Intro(*this).current, expected);
    Step(1, 1);
    EXPECT_EQ(Intro(*this).current, expected + 1);
    ExpectPictures(Grab("fifth picture"), FullScreen(2101 + expected + 1), "after the releases");

    // The last picture gives way to the key page with the pointer, and a release to the main menu.
    Post(144, 'A');
    Step(2);
    ASSERT_EQ(Intro(*this).current, 6);
    EXPECT_TRUE(menu->pointer.IsVisible());
    ExpectPictures(Grab("key page"), FullScreen(2100), "the key page");
    Post(111, 0);
    Step(2);
    Post(109);
    Step();
    EXPECT_EQ(menu->currentScreen->typeId, PLANE_MM_MAIN_MENU);
}

TEST_F(MenuSlideshow, ExitShowsItsPicturesThreeSecondsEachThenEndsTheProgram)
{
    Configure("splashEndCount", 2);
    ASSERT_NO_FATAL_FAILURE(StartRun(1));
    ASSERT_EQ(initResult, 1);
    Step();
    menu->pendingScreen = PLANE_MM_EXIT;   // as the main menu's "Exit" asks for it
    Post(109);
    Step();
    ASSERT_EQ(menu->currentScreen->typeId, PLANE_MM_EXIT);
    EXPECT_FALSE(menu->pointer.IsVisible());
    ExpectPictures(Grab("exit 2107"), FullScreen(2107), "the first exit picture");
    Step(1, 2999);
    ExpectPictures(Grab("exit 2107 later"), FullScreen(2107), "just before three seconds");
    Step(1, 1);
    ExpectPictures(Grab("exit 2108"), FullScreen(2108), "the second exit picture");
    EXPECT_EQ(menu->quit, 0);
    EXPECT_EQ(app->quitGame, 0);
    Step(1, 3000);
    EXPECT_EQ(menu->quit, 1);
    EXPECT_EQ(app->quitGame, 1);
    EXPECT_EQ(app->appState.Get(), kAppStateMenu);
}

TEST_F(MenuSlideshow, ANegativeCountOpensOnTheBlinkingKeyPage)
{
    Configure("splashCount", -3);
    ASSERT_NO_FATAL_FAILURE(StartRun());
    ASSERT_EQ(initResult, 1);
    Step();
    EXPECT_EQ(Intro(*this).count, 0);
    EXPECT_TRUE(menu->pointer.IsVisible());
    ExpectPictures(Grab("negative count"), FullScreen(2100), "a negative count");

    // "Press Any Key" blinks with the frame clock (twice a second by default): frames drawn over a
    // while show it and do not. A loaded machine draws few frames a second, so the while is long.
    bool shown = false, hidden = false;
    const uint64_t until = sys::Milliseconds() + 60000;
    while (!(shown && hidden) && sys::Milliseconds() < until) {
        Step();
        const Frame f = Grab("key page blinking");
        (menutest::TextPixels(f, kKeyButton, 2100) > 30 ? shown : hidden) = true;
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
}

using MenuMode = MenuRun;

TEST_F(MenuMode, F9ReloadsTheConfigurationFromItsStorage)
{
    ASSERT_NO_FATAL_FAILURE(StartRun(1));
    ASSERT_EQ(initResult, 1);
    GConfig other;
    ASSERT_EQ(other.OpenDirectory(configDir.string().c_str(), 0), 1);
    other.SetInt("menu", "splashEndCount", 4);
    ASSERT_EQ(other.Save(), 1);
    other.Close();
    EXPECT_EQ(gc->config.GetInt("menu", "splashEndCount", 1), 1);
    Post(105, 0x77);   // F8 is no reload
    Step();
    EXPECT_EQ(gc->config.GetInt("menu", "splashEndCount", 1), 1);
    Post(105, 0x78);
    Step();
    EXPECT_EQ(gc->config.GetInt("menu", "splashEndCount", 1), 4);
}

// The place kept is where the pointer stands when the run ends: where the player's mouse was
// moved to (the system pointer itself, where that is the mouse), not where the run began.
TEST_F(MenuMode, ShutdownKeepsWhereThePointerWas)
{
    ASSERT_NO_FATAL_FAILURE(StartRun(1));
    ASSERT_EQ(initResult, 1);
    Step();
    const GPoint start = menu->pointer.GetHotspotPosition();
    ASSERT_TRUE(PointAt({start.x + 37, start.y + 21}));
    EndRun();
    EXPECT_EQ(gc->config.GetInt("mouse", "xpos", 0), 137);
    EXPECT_EQ(gc->config.GetInt("mouse", "ypos", 0), 121);
    EXPECT_EQ(app->liveMenu, nullptr);
}

TEST_F(MenuMode, AMissingSetRecordsError34AndTheRunDoesNotStart)
{
    // The demo has intro pictures up to set 2109: nine pictures ask for set 2110.
    Configure("splashCount", 9);
    ASSERT_NO_FATAL_FAILURE(StartRun());
    EXPECT_EQ(initResult, 0);
    EXPECT_EQ(app->errorState.Code(), 34);
    EXPECT_EQ(menu->currentScreen, nullptr);
    EndRun();
    EXPECT_EQ(app->liveMenu, nullptr);

    // Run itself gives 0 without entering its loop.
    ASSERT_EQ(app->game.StartMenu(), 1);
    {
        CMenu second(app);
        EXPECT_EQ(second.Run(), 0);
        EXPECT_EQ(app->liveMenu, &second);
    }
    EXPECT_EQ(app->liveMenu, nullptr);
    app->game.StopMenu();
}

TEST_F(MenuMode, AFailedMenuEndsTheProgramAndItsErrorIsShownOnce)
{
    testsupport::SeedStartUp(seed);
    Configure("splashCount", 9);
    ASSERT_EQ(seed.SaveDirectory(configDir.string().c_str()), 1);
    std::vector<sys::MessageBoxRequest> boxes;
    sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
        boxes.push_back(r);
        return sys::kIdOk;
    });
    {
        testsupport::ScopedCurrentDir cwd(configDir);
        CGameApp whole;
        char line[] = "";
        EXPECT_EQ(testsupport::MainThatQuits(whole, line), 1);
        EXPECT_EQ(whole.errorState.Code(), 34);
        EXPECT_EQ(whole.liveMenu, nullptr);
    }
    sys::SetMessageBoxSink(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    GErrorState error;
    error.Set(34);
    EXPECT_EQ(boxes[0].text, error.Message());
}

} // namespace
