// The options screens on a real display, opened from the main menu as a player opens them: every
// row, tab and button each screen shows draws in its own place, and Direct3D 8 draws the same
// frames as OpenGL.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GPicture.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneNavBar.h"
#include "menu/MenuFrameFixture.h"
#include "support/ImageCompare.h"
#include "sys/SysGL.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <SDL.h>
#endif

namespace {

using menutest::Frame;
using menutest::MenuRun;

struct OptionsCase {
    const char* name;
    std::vector<int> messages;   // posted in turn from the main menu
    int type;                    // the screen that must be open
    int rows;                    // label rows of an options tab, -1 for the controls
    bool wheel;                  // a virtual wheel is attached first (where the platform has one)
};

const OptionsCase kCases[] = {
    {"graphics", {kMsgOptionsItem}, PLANE_MM_GRAPHICS, -1, false},
    {"sound", {kMsgSoundTab}, PLANE_MM_SOUND, 4, false},
    {"controls", {kMsgControlsTab}, PLANE_MM_CONTROLS, -1, false},
    {"controls with the wheel rows", {kMsgControlsTab, kMsgDeviceKeyboard1 + 2}, PLANE_MM_CONTROLS, -1, true},
};

// The widgets a screen shows besides its panel pictures.
std::vector<GWidget*> ShownWidgets(CPlane& screen)
{
    std::vector<GWidget*> out;
    for (int i = 0; i < screen.WidgetCount(); ++i) {
        GWidget* w = screen.WidgetAt(i);
        if (dynamic_cast<GPicture*>(w) || dynamic_cast<GKeyframeImage*>(w) || !w->IsVisible()) continue;
        out.push_back(w);
    }
    return out;
}

class OptionsFrames : public MenuRun, public ::testing::WithParamInterface<OptionsCase> {
protected:
    void TearDown() override
    {
#ifndef _WIN32
        if (wheel) SDL_JoystickClose(wheel);
        if (wheelIndex >= 0) SDL_JoystickDetachVirtual(wheelIndex);
#endif
        MenuRun::TearDown();
    }
    // The screen opened as the case says, settled; null (with a failure) when it is not there.
    CPlane* Open(int type)
    {
        const OptionsCase& c = GetParam();
        seed.SetInt("display", "type", type);
        StartRun(1);
        if (HasFatalFailure() || initResult != 1) {
            ADD_FAILURE() << "the menu did not start";
            return nullptr;
        }
#ifndef _WIN32
        if (c.wheel) {
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            wheelIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 8, 0);
            wheel = wheelIndex >= 0 ? SDL_JoystickOpen(wheelIndex) : nullptr;
        }
#endif
        Step(2);
        for (int m : c.messages) {
            Post(m);
            Step(3);
        }
        for (int i = 0; i < 8; ++i) Step(1, 100);
        CPlane* screen = menu->currentScreen ? menu->currentScreen->firstChild : nullptr;
        if (!screen || screen->typeId != c.type) {
            ADD_FAILURE() << "screen " << c.type << " is not open";
            return nullptr;
        }
        return screen;
    }
    bool wheelMissing() const { return GetParam().wheel && !wheel; }

#ifndef _WIN32
    SDL_Joystick* wheel = nullptr;
#else
    void* wheel = nullptr;
#endif
    int wheelIndex = -1;
};

TEST_P(OptionsFrames, EveryShownWidgetDrawsInItsPlace)
{
    const OptionsCase& c = GetParam();
    CPlane* screen = Open(0);
    if (!screen) return;
    if (wheelMissing()) GTEST_SKIP() << "no virtual wheel on this platform";
    auto* tab = dynamic_cast<CPlaneOptionsTab*>(screen);
    if (tab && c.type != PLANE_MM_CONTROLS) {
        // The graphics show every row in the menu, the sharpness where the renderer can bias.
        const int rows = c.rows >= 0 ? c.rows : (app->activeRend->Settings().lodBiasSupported ? 10 : 9);
        EXPECT_EQ(tab->RowCount(), rows);
    }
    if (auto* controls = dynamic_cast<CPlaneControls*>(screen)) {
        EXPECT_EQ(controls->ScaleX()->IsVisible(), c.wheel ? 1 : 0);
        EXPECT_EQ(controls->NameRow()->IsVisible(), c.wheel ? 1 : 0);
    }
    const Frame shown = Grab("shown");
    // The same screen with its widgets hidden: each widget's own pixels are what differs.
    const std::vector<GWidget*> widgets = ShownWidgets(*screen);
    ASSERT_GE(widgets.size(), 5u);
    for (GWidget* w : widgets) w->SetVisible(0);
    screen->InvalidateAll();
    Step();
    const Frame bare = Grab("bare");
    const int dx = static_cast<int>(screen->posX + screen->parent->posX);
    const int dy = static_cast<int>(screen->posY + screen->parent->posY);
    int outside = 0;
    std::vector<int> inside(widgets.size(), 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            if (menutest::ChannelDistance(shown.Rgb(x, y), bare.Rgb(x, y)) <= 60) continue;
            bool in = false;
            for (size_t i = 0; i < widgets.size(); ++i) {
                const GRect& r = widgets[i]->Rect();
                if (x >= r.x0 + dx && x < r.x1 + dx && y >= r.y0 + dy && y < r.y1 + dy) {
                    ++inside[i];
                    in = true;
                }
            }
            if (!in) ++outside;
        }
    for (size_t i = 0; i < widgets.size(); ++i) {
        const GRect& r = widgets[i]->Rect();
        EXPECT_GE(inside[i], 8) << "widget " << i << " at (" << r.x0 << ", " << r.y0 << ") draws nothing";
    }
    EXPECT_EQ(outside, 0);
}

TEST_P(OptionsFrames, Direct3DDrawsWhatOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    if (GetParam().wheel) GTEST_SKIP() << "no virtual wheel where Direct3D 8 runs";
    GRect driverValue{};
    // The panel's watermark, a picture scaled up and blended faintly, is left out: its edges
    // are filtered by each back end in its own way, and it is the panel's, not the screen's.
    auto grab = [&](int type, const char* name) {
        CPlane* screen = Open(type);
        if (!screen) return Frame{};
        if (auto* nav = dynamic_cast<CPlaneNavBar*>(screen); nav && nav->Watermark()) nav->Watermark()->SetVisible(0);
        if (auto* tab = dynamic_cast<CPlaneOptionsTab*>(screen); tab && GetParam().type == PLANE_MM_GRAPHICS) {
            const GRect& r = tab->RowSelector(0)->Rect();
            const int dx = static_cast<int>(screen->posX + screen->parent->posX);
            const int dy = static_cast<int>(screen->posY + screen->parent->posY);
            driverValue = {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
        }
        Post(113);   // the whole screen drawn again, without the watermark
        Step(2);
        return Grab(name);
    };
    const Frame d3d = grab(1, "Direct3D 8");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    ResetRun();
    const Frame gl = grab(0, "OpenGL");
    ASSERT_FALSE(HasFailure());
    // The graphics show each back end's own name in their first row, and the list may end at a
    // different row (each back end says whether it can bias texture detail): those are left out.
    std::vector<GRect> regions = {{0, 0, 800, 600}};
    if (GetParam().type == PLANE_MM_GRAPHICS)
        regions = {{0, 0, 800, driverValue.y0}, {0, driverValue.y0, driverValue.x0, driverValue.y1},
                   {0, driverValue.y1, 800, 330}};
    for (const GRect& region : regions) {
        const auto unmatched =
            testsupport::Unmatched(gl.pixels.data(), d3d.pixels.data(), 800, 600, menutest::kTolerance, 1, region);
        EXPECT_TRUE(unmatched.empty()) << unmatched.size() << " pixels differ, first:\n"
                                       << testsupport::FirstOf(unmatched);
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, OptionsFrames, ::testing::ValuesIn(kCases), testsupport::CaseName());

} // namespace
