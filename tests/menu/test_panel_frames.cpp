// Every panel screen a player meets (set-up, options, scoreboard, results, network) keeps what it
// draws on its panel: a frame of the screen is drawn once whole and once with nothing but the
// panel (its picture and watermark), and every pixel that differs lies inside the panel picture:
// the back and continue buttons too. Both back ends where the build has them.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GPicture.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KRaceData.h"
#include "kdata/KTitleScenes.h"
#include "menu/CMenuIds.h"
#include "menu/CMenu.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneNavBar.h"
#include "race/CDriverDatabase.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sys/SysGL.h"
#include "menu/MenuFrameFixture.h"

namespace {

using menutest::Frame;
using menutest::MenuRun;

constexpr int kPanelPixmap = 1124;

struct PanelScreen {
    const char* name;
    int id;
    int gameMode;
};
const PanelScreen kScreens[] = {
    {"driver", PLANE_MM_DRIVER, kCircuitRace},
    {"truck", PLANE_MM_CAR, kCircuitRace},
    {"track, Circuit Race", PLANE_MM_TRACK, kCircuitRace},
    {"track, Dizoz Erevi", PLANE_MM_TRACK, kDizozErevi},
    {"ready to go", PLANE_MM_READY_TO_GO, kCircuitRace},
    {"graphics", PLANE_MM_GRAPHICS, kCircuitRace},
    {"sound", PLANE_MM_SOUND, kCircuitRace},
    {"controls", PLANE_MM_CONTROLS, kCircuitRace},
    {"scoreboard", PLANE_MM_SCOREBOARD, kCircuitRace},
    {"results", PLANE_IG_MM_RESULTS1, kCircuitRace},
    {"servers", PLANE_MM_MULTI_SERVER, kCircuitRace},
    {"network players", PLANE_MM_MULTI_NET, kCircuitRace},
};

class PanelFrames : public MenuRun, public ::testing::WithParamInterface<int> {
protected:
    // A catalogue of the demo track with two weathers, a truck, a driver of long name and a
    // finished race, so that the screens show their longest values.
    void Prepare(int gameMode)
    {
        GConfig& config = gc->config;
        kdata::WriteLevel(config, kdata::DemoTrackLevel());
        kdata::TruckDesc truck;
        truck.key = "demo";
        truck.name = "Hauler";
        kdata::WriteTruck(config, truck);
        app->levels.Build(config, app);
        app->cars.Build(config, app);
        CDriverDatabase& db = app->drivers;
        db.ReadFile();
        db.AddDriver("Annabelle Longname");
        db.SetPlayerCount(1);
        db.gameMode = gameMode;
        db.playType = kSinglePlayer;
        db.levelKey = "demo";
        db.lapsOption = 1;
        db.wrecksOption = 2;
        auto* car = new CCar(nullptr, "Annabelle Longname", 20);
        car->raceState = CCar::kFinished;
        car->raceTime = 95.25f;
        app->Bodies().AddControl(car);
    }

    // The screen open and at rest.
    CPlane* Open(int id)
    {
        menu->pendingScreen = id;
        Post(109);
        for (int i = 0; i < 40; ++i) {
            Step(1, 50);
            CPlane* p = menu->currentScreen;
            if (p && p->typeId == id && p->posX == p->targetX && p->posY == p->targetY && !p->opening) return p;
        }
        return nullptr;
    }

    // Hides everything of the tree but the panel; gives the panel picture's rectangle on the screen.
    GRect HideAllButThePanel(CPlane* plane, float x = 0.0f, float y = 0.0f)
    {
        GRect panel{};
        x += plane->posX;
        y += plane->posY;
        auto* bar = dynamic_cast<CPlaneNavBar*>(plane);
        for (int i = 0; i < plane->WidgetCount(); ++i) {
            GWidget* w = plane->WidgetAt(i);
            auto* picture = dynamic_cast<GPicture*>(w);
            if (picture && picture->GetPixmap() == kPanelPixmap) {
                const GRect& r = w->Rect();
                panel = {r.x0 + static_cast<int>(x), r.y0 + static_cast<int>(y), r.x1 + static_cast<int>(x),
                         r.y1 + static_cast<int>(y)};
                continue;
            }
            if (bar && w == bar->Watermark()) continue;
            w->Hide();
        }
        for (CPlane* child = plane->firstChild; child; child = child->nextSibling) HideAllButThePanel(child, x, y);
        return panel;
    }
};

TEST_P(PanelFrames, WhatEachScreenDrawsStaysOnItsPanel)
{
    const int backEnd = GetParam();
    if (backEnd == 1 && !sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    seed.SetInt("display", "type", backEnd);
    for (const PanelScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(StartRun(1));
        ASSERT_EQ(initResult, 1);
        menu->pointer.Hide();
        Prepare(s.gameMode);
        CPlane* screen = Open(s.id);
        ASSERT_NE(screen, nullptr);
        const Frame whole = Grab(std::string(s.name) + " whole");
        const GRect panel = HideAllButThePanel(screen);
        ASSERT_GT(panel.x1, panel.x0) << "no panel picture";
        Post(109);
        Step(2);
        const Frame bare = Grab(std::string(s.name) + " panel alone");
        ASSERT_EQ(whole.width, bare.width);
        int drawn = 0, outside = 0;
        std::string first;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                if (menutest::ChannelDistance(whole.Rgb(x, y), bare.Rgb(x, y)) <= 24) continue;
                ++drawn;
                if (x >= panel.x0 && x < panel.x1 && y >= panel.y0 && y < panel.y1) continue;
                if (!outside++) first = std::string(1, '(').append(std::to_string(x)).append(", ").append(std::to_string(y)).append(")");
            }
        EXPECT_GT(drawn, 0) << "the screen drew nothing on its panel";
        EXPECT_EQ(outside, 0) << "pixels drawn off the panel (" << panel.x0 << ", " << panel.y0 << ")-(" << panel.x1
                              << ", " << panel.y1 << "), first at " << first;
        ResetRun();
    }
}

// Hides every widget of the tree.
void HideTree(CPlane* plane)
{
    for (int i = 0; i < plane->WidgetCount(); ++i) plane->WidgetAt(i)->Hide();
    for (CPlane* child = plane->firstChild; child; child = child->nextSibling) HideTree(child);
}

double Luminance(uint32_t rgb)
{
    auto linear = [](uint32_t channel) {
        const double c = (channel & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

// The main menu's choice row stands inside a box of its own, closed on every side before the
// window's edge; the game's name stands clear of the panels, and no second name lies under them
// (nothing dark in the sky under the panel's upper part beside the lists' box).
TEST_P(PanelFrames, TheChoiceRowStandsInItsBoxAndTheTitleClearOfThePanels)
{
    const int backEnd = GetParam();
    if (backEnd == 1 && !sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    seed.SetInt("display", "type", backEnd);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        variant = v;
        ASSERT_NO_FATAL_FAILURE(StartRun(1));
        ASSERT_EQ(initResult, 1);
        menu->pointer.Hide();
        Prepare(kCircuitRace);
        Step(3, 100);
        auto* main = dynamic_cast<CPlaneMainMenu*>(menu->currentScreen);
        ASSERT_NE(main, nullptr);
        const Frame whole = Grab("main menu " + std::to_string(v));
        main->ChoiceRow()->Hide();
        Post(109);
        Step(2);
        const Frame bare = Grab("main menu without the row " + std::to_string(v));
        const GRect row = main->ChoiceRow()->Rect();
        const int cx = (row.x0 + row.x1) / 2, cy = (row.y0 + row.y1) / 2;
        const uint32_t field = bare.Rgb(cx, cy);
        // The box's edges: the first pixel off the field from the row's middle in each direction.
        auto edge = [&](int x, int y, int dx, int dy) {
            for (; x >= 0 && y >= 0 && x < bare.width && y < bare.height; x += dx, y += dy)
                if (menutest::ChannelDistance(bare.Rgb(x, y), field) > 40) return dx ? x : y;
            return -1;
        };
        const int left = edge(row.x0, cy, -1, 0), right = edge(row.x1, cy, 1, 0);
        const int top = edge(cx, cy, 0, -1), bottom = edge(cx, cy, 0, 1);
        ASSERT_GE(left, 0) << "the row's box is open to the left";
        ASSERT_GE(right, 0) << "the row's box is open to the right, up to the window's edge";
        ASSERT_GE(top, 0);
        ASSERT_GE(bottom, 0);
        int drawn = 0, outside = 0;
        std::string first;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                if (menutest::ChannelDistance(whole.Rgb(x, y), bare.Rgb(x, y)) <= 24) continue;
                ++drawn;
                if (x > left && x < right && y > top && y < bottom) continue;
                if (!outside++) first = std::string(1, '(').append(std::to_string(x)).append(", ").append(std::to_string(y)).append(")");
            }
        EXPECT_GT(drawn, 200) << "the row drew nothing";
        EXPECT_EQ(outside, 0) << "row pixels off its box (" << left << ", " << top << ")-(" << right << ", " << bottom
                              << "), first at " << first;

        // A panel screen: the name's pixels (what the title frame adds to the background) and
        // the background's own ink under the panel's upper part.
        CPlane* screen = Open(PLANE_MM_TRACK);
        ASSERT_NE(screen, nullptr);
        const GRect panel = HideAllButThePanel(screen);
        ASSERT_GT(panel.x1, panel.x0);
        HideTree(menu->currentScreen);
        Post(109);
        Step(2);
        const Frame titled = Grab("background and title " + std::to_string(v));
        menu->title.Hide();
        Post(109);
        Step(2);
        const Frame background = Grab("background alone " + std::to_string(v));
        int titlePixels = 0, onPanel = 0, ink = 0;
        for (int y = 0; y < titled.height; ++y)
            for (int x = 0; x < titled.width; ++x) {
                const bool inPanel = x >= panel.x0 && x < panel.x1 && y >= panel.y0 && y < panel.y1;
                if (menutest::ChannelDistance(titled.Rgb(x, y), background.Rgb(x, y)) > 24) {
                    ++titlePixels;
                    if (inPanel) ++onPanel;
                }
                const int* list = kdata::kMenuListBox;   // dark by design, under the lists
                const bool inList = x >= list[0] && x < list[2] && y >= list[1] && y < list[3];
                if (inPanel && !inList && y < panel.y0 + 100 && Luminance(background.Rgb(x, y)) < 0.2) ++ink;
            }
        EXPECT_GT(titlePixels, 1000) << "no title drawn";
        EXPECT_EQ(onPanel, 0) << "title pixels under the panel from y " << panel.y0;
        EXPECT_EQ(ink, 0) << "dark ink in the sky under the panel's upper part";
        ResetRun();
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, PanelFrames, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? std::string("Direct3D") : std::string("OpenGL"); });

} // namespace
