#pragma once
// The steps a player takes through the menus of the whole program on the demo data set, for the
// whole-program tests: finding screens and buttons, waiting for a screen or the race clock,
// clicking where a button lights up, and the fixture that writes the data set and runs the game.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "app/GProgram.h"
#include "app/PlayerScript.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GChoiceWidget.h"
#include "kdata/KDemoDataSet.h"
#include "menu/CMenuIds.h"
#include "race/CLevel.h"
#include "race/CRaceRules.h"
#include "render/GRend.h"
#include "sim/CCar.h"
#include "support/TestSupport.h"
#include "sys/SysInput.h"
#include "sys/SysProcess.h"

namespace apptest {

// The first plane of type `type` in the tree under `plane`.
inline CPlane* FindPlane(CPlane* plane, int type)
{
    for (; plane; plane = plane->nextSibling) {
        if (plane->typeId == type) return plane;
        if (CPlane* found = FindPlane(plane->firstChild, type)) return found;
    }
    return nullptr;
}

// The option button that posts `message` in the tree under `plane`, and (in `on`) the plane it
// lies on.
inline GMenuButton* FindButton(CPlane* plane, int message, CPlane** on = nullptr)
{
    for (; plane; plane = plane->nextSibling) {
        for (int i = 0; i < plane->WidgetCount(); ++i)
            if (auto* button = dynamic_cast<GMenuButton*>(plane->WidgetAt(i)); button && button->GetMessageId() == message) {
                if (on) *on = plane;
                return button;
            }
        if (GMenuButton* found = FindButton(plane->firstChild, message, on)) return found;
    }
    return nullptr;
}

inline CMode* Menu(CGameApp& app) { return app.currentMode && app.currentMode == app.liveMenu ? app.currentMode : nullptr; }
inline CLevel* Race(CGameApp& app)
{
    return app.currentMode && app.currentMode == app.liveLevel ? dynamic_cast<CLevel*>(app.currentMode) : nullptr;
}

// The step screen open under the main menu.
inline bool StepOpen(CGameApp& app, int type)
{
    CMode* menu = Menu(app);
    return menu && menu->currentScreen && menu->currentScreen->typeId == PLANE_MM_MAIN_MENU &&
           FindPlane(menu->currentScreen->firstChild, type);
}

inline bool MainMenuOpen(CGameApp& app)
{
    CMode* menu = Menu(app);
    return menu && menu->currentScreen && menu->currentScreen->typeId == PLANE_MM_MAIN_MENU;
}

// The race on the demo track under way: "GO!" said and the first car's clock running.
inline bool RaceClockRuns(CGameApp& app, float seconds)
{
    CLevel* level = Race(app);
    if (!level || !level->Rules() || level->Rules()->CommonState() != 3) return false;
    std::vector<CCar*>& cars = app.RaceCars();
    return !cars.empty() && cars[0] && cars[0]->raceTime > seconds;
}

// A step that waits until `ready`, then does `act` once.
inline PlayerScript::Step When(std::function<bool()> ready, std::function<void()> act = {})
{
    return [ready = std::move(ready), act = std::move(act)] {
        if (!ready()) return false;
        if (act) act();
        return true;
    };
}

// The in-race screens are scaled to the race's resolution, so the player does not aim at known
// places: the pointer goes to the middle of the screen near its top, then down a few pixels a
// frame until the button lights up; then a click. Done once the button is released.
// Every plane of the tree under `plane` has come to rest.
inline bool TreeSettled(const CPlane* plane)
{
    for (; plane; plane = plane->nextSibling)
        if (!PlayerScript::Settled(*plane) || !TreeSettled(plane->firstChild)) return false;
    return true;
}

inline PlayerScript::Step PointAndClick(CGameApp& app, PlayerScript& p, int message)
{
    struct State {
        bool placed = false, pressed = false;
        GPoint target{};
    };
    auto state = std::make_shared<State>();
    return [&app, &p, message, state] {
        CPlane* screen = app.currentMode ? app.currentMode->currentScreen : nullptr;
        GMenuButton* button = FindButton(screen, message);
        // A player aims at a list that has stopped sliding.
        if (!button || !TreeSettled(screen)) return false;
        if (state->pressed) {
            p.PressLeftButton(false);
            return true;
        }
        if (!state->placed) {
            const GRect view = app.activeRend ? app.activeRend->Viewport() : GRect{0, 0, 800, 600};
            state->target = {(view.x1 - view.x0) / 2, (view.y1 - view.y0) / 6};
            state->placed = true;
        }
        if (button->GetState() == 1) {
            p.PressLeftButton(true);
            state->pressed = true;
            return false;
        }
        const GPoint at = p.Pointer();
        if (at.x == state->target.x && at.y == state->target.y) state->target.y += 4;
        auto limit = [](int d) { return d > 40 ? 40 : d < -40 ? -40 : d; };
        p.MovePointer(limit(state->target.x - at.x), limit(state->target.y - at.y));
        return false;
    };
}

// Key presses pass the intro's pictures and its key page; the main menu opens the single-player
// list by itself.
inline void AddTheSinglePlayerList(CGameApp& app, PlayerScript& p, int& taps)
{
    p.Add("the main menu with its single-player list", [&app, &p, &taps] {
        if (StepOpen(app, PLANE_MM_SINGLE_GAME_MODE)) return true;
        if (++taps % 20 == 0) p.Tap(apptest::kUsageSpace);
        return false;
    });
}

// Enter takes the set-up as it stands: the game mode, the driver, the truck, the track and ready
// to go. `pass` tells the steps of a second pass apart.
inline void AddEnterThroughTheSetUp(CGameApp& app, PlayerScript& p, const std::string& pass = "")
{
    p.Add("Enter on the game mode list" + pass, When([] { return true; }, [&p] { p.Tap(sys::kUsageReturn); }));
    for (int type : {PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK, PLANE_MM_READY_TO_GO})
        p.Add("step screen " + std::to_string(type) + pass,
              When([&app, type] { return StepOpen(app, type); }, [&p] { p.Tap(sys::kUsageReturn); }));
}

// The program on the demo data set written into a fresh folder of the test's, played from there.
class DemoDataGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::FreshDir("game");
        GClass engine;
        GConfig& config = engine.config;
        if (!config.OpenDirectory(dir.string().c_str(), 0)) config.SetStorage(GConfig::kFolder, dir.string().c_str());
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoDataSet(config, dir.string().c_str(), &error)) << error;
        // A window on the test display rather than the whole screen.
        config.SetInt("display", "inWindow", 1);
        Configure(config);
        ASSERT_EQ(config.Save(), 1);
        config.Close();
    }

    // What a test sets in the data set's configuration besides.
    virtual void Configure(GConfig&) {}

    // Runs the program from the test's folder, with `commandLine`, with the player's steps that
    // `prepare` adds to the script; the program's exit status.
    int Play(std::unique_ptr<PlayerScript>& script, const std::function<void(CGameApp&, PlayerScript&)>& prepare,
             std::string commandLine = "")
    {
        int errorCode = 0;
        const int result = RunProgram(nullptr, commandLine.data(), &errorCode, [&](CGameApp& app) {
            script = std::make_unique<PlayerScript>(app);
            prepare(app, *script);
            script->Install();
        });
        return ProcessExitStatus(result, errorCode);
    }

    std::filesystem::path dir;
};

} // namespace apptest
