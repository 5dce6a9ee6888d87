// The track and ready-to-go steps on a real display, reached through the main menu's flow on the
// demo pictures: the track's preview in its black frame, the notice over a track of the wrong
// kind, the weather row, and the ready-to-go screen's watermark and race table.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GRichText.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KMessageBoxPicture.h"
#include "kdata/KRaceData.h"
#include "kdata/KTrackPreviews.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneTrack.h"
#include "race/CDriverDatabase.h"
#include "support/ImageCompare.h"
#include "sys/SysGL.h"
#include "menu/MenuFrameFixture.h"
#include "support/TestSupport.h"

namespace {

using menutest::Frame;
using menutest::MenuRun;

// Where the panel of the screen under test stands on the frame. The panel is centred with its
// buttons, whose height follows the font (outline glyphs or boxes), so each run reads it from the
// screen it opened.
int gPanelX = 0;
int gPanelY = 0;
int PreviewX() { return gPanelX + 326; }
int PreviewY() { return gPanelY + 62; }

uint8_t Channel(uint32_t c, int shift) { return static_cast<uint8_t>((c >> shift) & 0xFF); }

// a over b with a's alpha times `alpha`.
uint32_t Over(uint32_t a, uint32_t b, float alpha)
{
    const float t = alpha * static_cast<float>(a >> 24) / 255.0f;
    uint32_t out = 0;
    for (int s = 0; s <= 16; s += 8)
        out |= static_cast<uint32_t>(Channel(b, s) + t * (Channel(a, s) - Channel(b, s)) + 0.5f) << s;
    return out;
}

// What the screen shows at (x, y) where nothing but the background and the panel lie.
uint32_t PanelOnBackground(int x, int y)
{
    return Over(menutest::PictureAt(1124, gPanelX, gPanelY, x, y), menutest::PictureAt(1120, 0, 0, x, y) | 0xFF000000u,
                1.0f);
}

// Pixels inside the rectangle that differ plainly from what lies beneath.
int DrawnPixels(const Frame& f, const GRect& r, const std::function<uint32_t(int, int)>& beneath)
{
    int count = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (menutest::ChannelDistance(f.Rgb(x, y), beneath(x, y)) > 60) ++count;
    return count;
}

GRect OnPanel(int x0, int y0, int x1, int y1) { return {gPanelX + x0, gPanelY + y0, gPanelX + x1, gPanelY + y1}; }

struct SetupCase {
    const char* name;
    int gameMode;
    const char* levelKey;
    std::function<void(MenuRun&)> drive;
    std::function<void(const Frame&)> check;
    GRect watermark;   // on the panel: the box of the scaled watermark
};

// The watermarks' boxes: the track's ring at (40, 150) one and a half times its 100 pixels, the
// ready-to-go circle twice its size centred on the 600 x 352 panel.
constexpr int kPanelWidth = 600, kPanelHeight = 352;
constexpr GRect kTrackWatermark = {40, 150, 190, 300};
constexpr GRect kReadyWatermark = {200, 76, 400, 276};

// The set-up as far as the track step: the demo track and a one-weather arena in the catalogue,
// one driver, then the track step opened by its message.
void OpenTrack(MenuRun& r, int gameMode, const char* levelKey)
{
    GConfig& config = gc->config;
    kdata::WriteLevel(config, kdata::DemoTrackLevel());
    kdata::LevelDesc arena;
    arena.key = "arena";
    arena.name = "Stone Bowl";
    arena.desc = "Walls all round";
    arena.crashDash = 1;
    arena.variants.push_back({"noon", "Noon", "demo", 1, {}, {}});
    kdata::WriteLevel(config, arena);
    kdata::TruckDesc truck;
    truck.key = "demo";
    truck.name = "Hauler";
    kdata::WriteTruck(config, truck);
    r.app->levels.Build(config, r.app);
    r.app->cars.Build(config, r.app);
    CDriverDatabase& db = r.app->drivers;
    db.ReadFile();
    db.AddDriver("Ann");
    db.SetPlayerCount(1);
    db.gameMode = gameMode;
    db.playType = kSinglePlayer;
    db.levelKey = levelKey;
    db.variantKey = "day";
    r.Post(kMsgTrackStep);
    r.Step(3);
}
void Frames(MenuRun& r, int count)
{
    for (int i = 0; i < count; ++i) r.Step(1, 100);
}

void ExpectPreview(const Frame& f, int pixmap)
{
    const int w = kdata::kTrackPreviewWidth, h = kdata::kTrackPreviewHeight;
    menutest::ExpectPictures(f,
                             {{pixmap, PreviewX(), PreviewY(), PreviewX() + 10, PreviewY() + 10},
                              {pixmap, PreviewX(), PreviewY(), PreviewX() + w / 2, PreviewY() + 40},
                              {pixmap, PreviewX(), PreviewY(), PreviewX() + w - 5, PreviewY() + h - 5}},
                             "preview");
    // The black frame two pixels round it.
    for (const auto& [x, y] : {std::pair{PreviewX() - 1, PreviewY() + h / 2}, {PreviewX() + w, PreviewY() + 5},
                               {PreviewX() + w / 3, PreviewY() - 2}, {PreviewX() + w / 2, PreviewY() + h + 1}})
        EXPECT_EQ(f.Rgb(x, y), 0u) << "frame at (" << x << ", " << y << ")";
}

// The notice's rectangle over the preview and how much of it is text.
int NoticePixels(const Frame& f, int pixmap)
{
    const GRect r = {PreviewX() + 10, PreviewY() + 50, PreviewX() + kdata::kTrackPreviewWidth - 10,
                     PreviewY() + kdata::kTrackPreviewHeight - 50};
    return DrawnPixels(f, r, [&](int x, int y) { return menutest::PictureAt(pixmap, PreviewX(), PreviewY(), x, y); });
}

// The weather row: the third option row of a Circuit Race (laps, direction, weather from y 249).
GRect WeatherRow() { return OnPanel(326, 249 + 2 * 22, 500, 249 + 3 * 22); }

const SetupCase kCases[] = {
    {"track with two weathers", kCircuitRace, "demo", [](MenuRun& r) { Frames(r, 6); },
     [](const Frame& f) {
         ExpectPreview(f, 1138);
         EXPECT_EQ(NoticePixels(f, 1138), 0);
         EXPECT_GE(DrawnPixels(f, WeatherRow(), PanelOnBackground), 30) << "the weather row";
         // The track's name in the large font.
         EXPECT_GE(DrawnPixels(f, OnPanel(37, 30, 303, 80), PanelOnBackground), 100) << "the name";
     },
     kTrackWatermark},
    {"the second weather's preview", kCircuitRace, "demo",
     [](MenuRun& r) {
         auto* track = dynamic_cast<CPlaneTrack*>(r.menu->currentScreen->firstChild);
         ASSERT_NE(track, nullptr);
         track->Options().weather->SetIndex(1);
         r.Post(3332);
         Frames(r, 2);
     },
     [](const Frame& f) {
         ExpectPreview(f, 1139);
         EXPECT_GE(DrawnPixels(f, WeatherRow(), PanelOnBackground), 30) << "the weather row";
     },
     kTrackWatermark},
    {"an arena in a circuit race shows the notice and no weather", kCircuitRace, "demo",
     [](MenuRun& r) {
         r.Post(3328);
         Frames(r, 7);
     },
     [](const Frame& f) {
         ExpectPreview(f, 1139);
         EXPECT_GE(NoticePixels(f, 1139), 200);
         EXPECT_EQ(DrawnPixels(f, WeatherRow(), PanelOnBackground), 0) << "the weather row";
     },
     kTrackWatermark},
    {"ready to go", kCircuitRace, "demo",
     [](MenuRun& r) {
         r.Post(kMsgReadyStep);
         Frames(r, 6);
     },
     [](const Frame& f) {
         // The watermark: a white circle at a tenth of its strength, twice its size, centred.
         const int cx = gPanelX + kPanelWidth / 2, cy = gPanelY + kPanelHeight / 2;
         EXPECT_LE(menutest::ChannelDistance(f.Rgb(cx, cy), Over(0xFFFFFFFFu, PanelOnBackground(cx, cy), 0.1f)),
                   menutest::kTolerance + 1);
         // Outside its circle the panel shows as it is.
         const int ox = gPanelX + 182, oy = gPanelY + 62;
         EXPECT_LE(menutest::ChannelDistance(f.Rgb(ox, oy), PanelOnBackground(ox, oy)), menutest::kTolerance);
         // The race table: the heading and four rows of driver, truck and rank.
         for (int row = 0; row <= 4; ++row) {
             const int y = 200 + 22 * row;
             EXPECT_GE(DrawnPixels(f, OnPanel(70, y, 240, y + 22), PanelOnBackground), 30) << "driver of row " << row;
             EXPECT_GE(DrawnPixels(f, OnPanel(240, y, 420, y + 22), PanelOnBackground), 30) << "truck of row " << row;
         }
         EXPECT_EQ(DrawnPixels(f, OnPanel(70, 200 + 22 * 5, 240, 316), PanelOnBackground), 0) << "a fifth row";
     },
     kReadyWatermark},
};

class SetupScreens : public MenuRun, public ::testing::WithParamInterface<SetupCase> {
protected:
    Frame RunCase(int type, const std::string& frameName)
    {
        const SetupCase& c = GetParam();
        seed.SetInt("display", "type", type);
        Frame f;
        StartRun(1);
        if (HasFatalFailure()) return f;
        EXPECT_EQ(initResult, 1);
        if (initResult != 1) return f;
        Step(2);
        OpenTrack(*this, c.gameMode, c.levelKey);
        c.drive(*this);
        if (HasFatalFailure()) return f;
        Step();
        const CPlane* panel = menu->currentScreen ? menu->currentScreen->firstChild : nullptr;
        if (!panel) {
            ADD_FAILURE() << "no step screen";
            return f;
        }
        gPanelX = static_cast<int>(panel->posX + panel->parent->posX);
        gPanelY = static_cast<int>(panel->posY + panel->parent->posY);
        f = Grab(frameName);
        EXPECT_EQ(f.width, 800);
        if (f.width != 800) return f;
        c.check(f);
        return f;
    }
};

TEST_P(SetupScreens, ShowWhatTheScreensPlace)
{
    RunCase(0, GetParam().name);
}

TEST_P(SetupScreens, Direct3DDrawsWhatOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    const Frame d3d = RunCase(1, std::string(GetParam().name) + " (Direct3D 8)");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    ResetRun();
    const Frame gl = RunCase(0, std::string(GetParam().name) + " (OpenGL)");
    ASSERT_FALSE(HasFailure());
    // The panel but the watermark's box: the back ends sample the edges of a scaled picture half
    // a texel apart, so a faint watermark's rim lands a pixel apart.
    const GRect w = GetParam().watermark;
    for (const GRect& r : {OnPanel(0, 0, kPanelWidth, w.y0), OnPanel(0, w.y1, kPanelWidth, kPanelHeight),
                           OnPanel(0, w.y0, w.x0, w.y1), OnPanel(w.x1, w.y0, kPanelWidth, w.y1)}) {
        const auto unmatched = testsupport::Unmatched(gl.pixels.data(), d3d.pixels.data(), 800, 600, menutest::kTolerance, 1, r);
        EXPECT_TRUE(unmatched.empty()) << unmatched.size() << " pixels differ, first:\n" << testsupport::FirstOf(unmatched);
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, SetupScreens, ::testing::ValuesIn(kCases), testsupport::CaseName());

// Ready-to-go of a Circuit Race on the demo track, slid into place.
class ReadyToGoMouse : public MenuRun {
protected:
    void OpenReadyToGo()
    {
        ASSERT_NO_FATAL_FAILURE(StartRun(1));
        ASSERT_EQ(initResult, 1);
        Step(2);
        OpenTrack(*this, kCircuitRace, "demo");
        Post(kMsgReadyStep);
        Frames(*this, 6);
        ready = dynamic_cast<CPlaneReadyToGo*>(menu->currentScreen ? menu->currentScreen->firstChild : nullptr);
        ASSERT_NE(ready, nullptr);
    }
    CPlaneReadyToGo* ready = nullptr;
};

// The player clicks the ends of ready-to-go's selectors with the mouse: each click lands where the
// mouse stands on the panel that has slid into place, and steps the value on.
TEST_F(ReadyToGoMouse, ClicksOnTheEndsOfTheSelectorsStepThem)
{
    ASSERT_NO_FATAL_FAILURE(OpenReadyToGo());
    ASSERT_NE(ready->Controls(0), nullptr);
    const GPoint panel{static_cast<int>(ready->posX + ready->parent->posX),
                       static_cast<int>(ready->posY + ready->parent->posY)};
    for (GSelector* selector : {ready->Camera(), ready->Controls(0)}) {
        // "< value >" fills the selector's rectangle: its ends are the arrows.
        const GRect drawn = selector->Rect();
        const int y = (drawn.y0 + drawn.y1) / 2;
        for (const int x : {drawn.x0 + 2, drawn.x1 - 3}) {   // on "<", then on ">"
            const int before = selector->GetIndex();
            ASSERT_TRUE(PointAt({panel.x + x, panel.y + y})) << "x " << x;
            ClickLeft();
            EXPECT_EQ(selector->GetIndex(), (before + 1) % selector->Count()) << "x " << x;
        }
    }
}

// A player who is not first on the scoreboard and clicks a race option meets the box that says
// so: in the demo's fonts its sentence and its OK button stand on the box's picture.
TEST_F(ReadyToGoMouse, TheScoreboardRuleBoxHoldsItsTextAndButtonOnItsPicture)
{
    ASSERT_NO_FATAL_FAILURE(OpenReadyToGo());
    ASSERT_EQ(CanChangeRaceOptions(app, ready, 1), 0) << "the fixture's player may change the options";
    CPlaneMessageBox* box = nullptr;
    for (CPlane* p = ready->firstChild; p && !box; p = p->firstChild) box = dynamic_cast<CPlaneMessageBox*>(p);
    ASSERT_NE(box, nullptr);
    GRect body;
    box->body->GetRect(body);
    const GRect buttons = box->buttons->Rect();
    EXPECT_LE(body.y1, buttons.y0) << box->text;
    EXPECT_LE(buttons.y1, kdata::kMessageBoxHeight);
    EXPECT_EQ(box->height, kdata::kMessageBoxHeight);
    Frames(*this, 3);
}

} // namespace
