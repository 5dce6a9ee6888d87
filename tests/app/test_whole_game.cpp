// The whole program on the demo data set, played as a player plays it: keys and the mouse reach
// the game through the platform's input, from the intro through the race set-up (once back from
// ready-to-go and on again) into a race on the demo track, back to the menu, into a second race
// that restarts, and out with Alt+Q; and out of a race through the in-race menu's "Quit" and the
// exit pictures.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "app/GProgram.h"
#include "app/MenuSteps.h"
#include "app/PlayerScript.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "kdata/KDemoDataSet.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneMainMenu.h"
#include "core/GDevSwitches.h"
#include "gfx2d/GKeyframeImage.h"
#include "race/CCamera.h"
#include "menu/CPlaneReadyToGo.h"
#include "race/CLevel.h"
#include "race/CRaceRules.h"
#include "render/GRend.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/TestSupport.h"
#include "sys/SysInput.h"
#include "sys/SysProcess.h"

namespace fs = std::filesystem;

namespace {

using apptest::PlayerScript;

using namespace apptest;

// The computer drivers the ready-to-go screen lists, in its order.
std::vector<std::string> ListedOpponents(CGameApp& app)
{
    std::vector<std::string> names;
    CMode* menu = Menu(app);
    auto* ready = menu ? dynamic_cast<CPlaneReadyToGo*>(FindPlane(menu->currentScreen, PLANE_MM_READY_TO_GO)) : nullptr;
    for (int row = app.drivers.GetPlayerCount(); ready && row < ready->RowCount(); ++row)
        names.push_back(ready->Cell(row, 0)->GetText());
    return names;
}

// The computer drivers racing, in the order they joined the race.
std::vector<std::string> RacingOpponents(CGameApp& app)
{
    std::vector<std::string> names;
    for (CControl* control : app.Bodies().Cars())
        if (auto* car = dynamic_cast<CCar*>(control); car && car->GetControlType() == kDriverComputer) names.push_back(car->driverName);
    return names;
}

class WholeGame : public DemoDataGame {};

TEST_F(WholeGame, SetUpRaceLeaveRestartAndQuitAsAPlayerDoes)
{
    testsupport::ScopedCurrentDir here(dir);
    std::unique_ptr<PlayerScript> script;
    bool sawLoading = false, sawSplashAgain = false;
    bool pointerShownInMenu = false, sawResetQuestion = false;
    float clockBeforeRestart = 0.0f, clockAfterRestart = 1e9f;
    GPoint lastPointer{};
    std::pair<GPoint, GPoint> pointerAfterRace{};   // the game's pointer and the mouse, back in the menu
    int taps = 0;
    std::vector<std::string> listed, listedAgain, racing;

    const int status = Play(script, [&](CGameApp& app, PlayerScript& p) {
        AddTheSinglePlayerList(app, p, taps);
        // The first time through, the player steps back from ready-to-go to the track screen
        // and comes on again before starting.
        p.Add("Enter on the game mode list", When([] { return true; }, [&p] { p.Tap(sys::kUsageReturn); }));
        for (int type : {PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK})
            p.Add("step screen " + std::to_string(type),
                  When([&app, type] { return StepOpen(app, type); }, [&p] { p.Tap(sys::kUsageReturn); }));
        p.Add("ready to go, then back", When([&app] { return StepOpen(app, PLANE_MM_READY_TO_GO); }, [&] {
            listed = ListedOpponents(app);
            p.Tap(sys::kUsageEscape);
        }));
        p.Add("the track screen again",
              When([&app] { return StepOpen(app, PLANE_MM_TRACK); }, [&p] { p.Tap(sys::kUsageReturn); }));
        p.Add("ready to go again", When([&app] { return StepOpen(app, PLANE_MM_READY_TO_GO); }, [&] {
            listedAgain = ListedOpponents(app);
            p.Tap(sys::kUsageReturn);
        }));
        p.Add("the loading screen, then the race", [&app, &sawLoading] {
            CLevel* level = Race(app);
            const bool loadingShown = level && FindPlane(level->currentScreen, PLANE_MM_LOADING);
            sawLoading = sawLoading || loadingShown;
            return level && sawLoading && !loadingShown;
        });
        p.Add("the race clock running", When([&app] { return RaceClockRuns(app, 1.0f); }, [&] {
            racing = RacingOpponents(app);
            p.Tap(sys::kUsageEscape);
        }));
        // Esc opens the in-race menu; the player points at "Leave" and clicks.
        p.Add("\"Leave\" in the in-race menu", PointAndClick(app, p, kMsgInGameLeave));
        p.Add("the main menu again", [&app, &p, &sawSplashAgain, &pointerShownInMenu, &pointerAfterRace] {
            CMode* menu = Menu(app);
            if (menu && menu->currentScreen && menu->currentScreen->typeId == PLANE_MM_INTRO) sawSplashAgain = true;
            if (!MainMenuOpen(app)) return false;
            pointerShownInMenu = app.currentMode->pointer.IsVisible() != 0;
            pointerAfterRace = {p.Pointer(), p.MousePosition()};
            return true;
        });
        // A second race, restarted from the in-race menu. The set-up became the race that was
        // left: the main menu opens the single-player list again without asking anything (should
        // it ask, the player notes it and says yes).
        p.Add("the single-player list again", [&app, &p, &sawResetQuestion, &taps] {
            if (StepOpen(app, PLANE_MM_SINGLE_GAME_MODE)) return true;
            CMode* menu = Menu(app);
            if (menu && (FindPlane(menu->currentScreen, PLANE_MM_MESSAGEBOX_SMALL) ||
                         FindPlane(menu->currentScreen, PLANE_MM_MESSAGEBOX_BIG))) {
                sawResetQuestion = true;
                if (++taps % 20 == 0) p.Tap(sys::kUsageReturn);
            }
            return false;
        });
        AddEnterThroughTheSetUp(app, p, " again");
        p.Add("the second race's clock running",
              When([&app] { return RaceClockRuns(app, 2.0f); }, [&p] { p.Tap(sys::kUsageEscape); }));
        p.Add("\"Restart\" in the in-race menu", [&app, &clockBeforeRestart, click = PointAndClick(app, p, kMsgInGameRestart)] {
            if (Race(app) && !app.RaceCars().empty()) clockBeforeRestart = std::max(clockBeforeRestart, app.RaceCars()[0]->raceTime);
            return click();
        });
        p.Add("the race started over", [&app, &clockAfterRestart] {
            CLevel* level = Race(app);
            if (!level || level->currentScreen || app.RaceCars().empty()) return false;
            clockAfterRestart = app.RaceCars()[0]->raceTime;
            return level->Rules() && level->Rules()->CommonState() < 3;
        });
        // Back to the menu, then Alt+Q there; the pointer's place is what the menu saves.
        p.Add("the restarted race running",
              When([&app] { return RaceClockRuns(app, 0.5f); }, [&p] { p.Tap(sys::kUsageEscape); }));
        p.Add("\"Leave\" in the in-race menu again", PointAndClick(app, p, kMsgInGameLeave));
        p.Add("the main menu before quitting", [&app] { return MainMenuOpen(app); });
        // The player leaves the pointer somewhere of its own before quitting.
        p.Add("the pointer put down", [&app, &p, &lastPointer] {
            const GPoint at = p.Pointer();
            if (at.x != 321 || at.y != 253) {
                p.MovePointer(321 - at.x, 253 - at.y);
                return false;
            }
            app.currentMode->pointer.GetPosition(lastPointer);
            p.PressQuit();
            return true;
        });
    });
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Failure(), "");
    EXPECT_TRUE(script->Finished()) << "the run ended at: " << script->Pending();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sawLoading);
    // The computer drivers are those the ready-to-go screen listed, the first time and the second.
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(listedAgain, listed);
    EXPECT_EQ(racing, listed);
    EXPECT_FALSE(sawSplashAgain) << "the intro came again after leaving the race";
    EXPECT_TRUE(pointerShownInMenu);
    if (sys::kMouseReportsPosition) {
        // Back from the race the pointer stands where the mouse was left, not where the menu kept it.
        EXPECT_EQ(pointerAfterRace.first.x, pointerAfterRace.second.x);
        EXPECT_EQ(pointerAfterRace.first.y, pointerAfterRace.second.y);
    }
    EXPECT_FALSE(sawResetQuestion) << "the main menu asked after \"Leave\"";
    EXPECT_GT(clockBeforeRestart, 2.0f);
    EXPECT_LT(clockAfterRestart, 1.0f);
#if !defined(_WIN32)
    // The run has ended the threads it started (the music stream's, the sound device's), and the
    // platform's end takes the GL driver's workers: the program's leak check then runs in a
    // process of one thread, once the last of them has left. (Wine keeps threads of its own in
    // every process.)
    sys::EndPlatform();
    EXPECT_TRUE(sys::AwaitSingleThread(5000)) << sys::ThreadCount() << " threads are left";
#endif

    GClass engine;
    ASSERT_TRUE(engine.config.OpenDirectory(dir.string().c_str(), 0));
    EXPECT_EQ(engine.config.GetInt("mouse", "xpos", -1), lastPointer.x);
    EXPECT_EQ(engine.config.GetInt("mouse", "ypos", -1), lastPointer.y);
    engine.config.Close();
}

// A race to its end, then the screens after the finish with the keys: the results, the scoreboard
// (the demo race counts for it), "No" to trying again and back to the main menu, which opens its
// single-player list without asking; "Options" there opens at once too.
TEST_F(WholeGame, AfterTheFinishTryAgainNoLeadsBackToTheMainMenuWithoutAQuestion)
{
    testsupport::ScopedCurrentDir here(dir);
    std::unique_ptr<PlayerScript> script;
    bool sawQuestion = false;
    int taps = 0;
    auto inRace = [](CGameApp& app, int type) {
        CLevel* level = Race(app);
        return level && level->currentScreen && FindPlane(level->currentScreen, type) &&
               TreeSettled(level->currentScreen);
    };
    // A question box under the main menu.
    auto menuAsks = [](CGameApp& app) {
        CMode* menu = Menu(app);
        return menu && (FindPlane(menu->currentScreen, PLANE_MM_MESSAGEBOX_SMALL) ||
                        FindPlane(menu->currentScreen, PLANE_MM_MESSAGEBOX_BIG));
    };

    const int status = Play(script, [&](CGameApp& app, PlayerScript& p) {
        AddTheSinglePlayerList(app, p, taps);
        AddEnterThroughTheSetUp(app, p);
        // The race runs; its rules end it as they do once the last truck is in.
        p.Add("the race clock running", When([&app] { return RaceClockRuns(app, 0.5f); },
                                             [&app] { app.queue.Post(kMsgRaceOver); }));
        p.Add("the results", When([&app, inRace] { return inRace(app, PLANE_IG_MM_RESULTS1); },
                                  [&p] { p.Tap(sys::kUsageReturn); }));
        p.Add("the scoreboard", When([&app, inRace] { return inRace(app, PLANE_MM_SCOREBOARD); },
                                     [&p] { p.Tap(sys::kUsageReturn); }));
        p.Add("\"Would you like to try again?\"", When([&app, inRace] { return inRace(app, PLANE_MM_MESSAGEBOX_BIG); },
                                                        [&p] { p.Tap(sys::kUsageEscape); }));
        p.Add("the single-player list after the race", [&app, &p, &sawQuestion, &taps, menuAsks] {
            if (menuAsks(app)) {
                sawQuestion = true;
                if (++taps % 20 == 0) p.Tap(sys::kUsageReturn);
                return false;
            }
            return StepOpen(app, PLANE_MM_SINGLE_GAME_MODE);
        });
        p.Add("\"Options\"", When([] { return true; }, [&app] { app.queue.Post(kMsgOptionsItem); }));
        p.Add("the graphics options", [&app, &p, &sawQuestion, menuAsks] {
            if (menuAsks(app)) sawQuestion = true;
            if (!StepOpen(app, PLANE_MM_GRAPHICS) && !sawQuestion) return false;
            p.PressQuit();
            return true;
        });
    });
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Failure(), "");
    EXPECT_TRUE(script->Finished());
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(sawQuestion) << "the main menu asked after the race";
}

// What a split race shows once its clock runs: each player's view with its HUD items, the
// readouts and the instruments faded in, and none standing outside its view.
struct SplitHud {
    int views = 0;
    std::vector<std::string> missing;   // items not shown, by view
    int hudSwitchedOff = 0;
};

SplitHud LookAtSplitHud(CGameApp& app)
{
    SplitHud seen;
    CLevel* level = Race(app);
    if (!level) return seen;
    seen.hudSwitchedOff = app.switches[kSwitchNoHud] != 0.0f;
    for (const CLevel::PlayerView& pv : level->playerViews) {
        CCamera* c = pv.camera;
        if (!c) continue;
        ++seen.views;
        const std::string view = "view " + std::to_string(seen.views) + ": ";
        const struct {
            const char* name;
            GKeyframeImage* item;
        } items[] = {{"health", c->health.get()},        {"place", c->positionValue.get()},
                     {"lap", c->secondValue.get()},      {"race time", c->raceTime.get()},
                     {"speedometer", c->speedDial.get()}, {"radar", c->radar.get()},
                     {"gear", c->gear.get()}};
        for (const auto& i : items)
            if (!i.item || i.item->Evaluate().alpha < 0.99f)
                seen.missing.push_back(view + i.name + " (alpha " +
                                       std::to_string(i.item ? i.item->Evaluate().alpha : 0.0f) + ")");
    }
    return seen;
}

// Whether every player view's HUD has ended the fade the countdown began. The fade runs on the
// simulation clock: on a loaded machine a frame's steps are capped and the simulation falls behind
// the countdown's real time, so a race clock of a second does not yet mean a HUD faded in.
bool HudFadesOver(CGameApp& app)
{
    CLevel* level = Race(app);
    if (!level) return false;
    for (const CLevel::PlayerView& pv : level->playerViews) {
        if (!pv.camera) return false;
        for (int i = 3; i <= CCamera::kHudItems; ++i)
            if (GKeyframeImage* item = pv.camera->HudItem(i); item && item->Animation().Plays() > 0) return false;
    }
    return true;
}

// A split race set up through the menus as a player does it (Multiplayer, Splitscreen Mode,
// Circuit Race, each driver and truck, the track, ready to go) shows both players' whole HUD from
// its first start: in a fresh program and after a single-player race, in both arrangements.
TEST_F(WholeGame, ASplitRaceFromTheMenusShowsBothHudsFromItsFirstStart)
{
    for (const bool afterSinglePlayer : {false, true})
        for (const int arrangement : {0, 1}) {
            SCOPED_TRACE(std::string(afterSinglePlayer ? "after a single-player race" : "fresh program") +
                         (arrangement ? ", one above the other" : ", side by side"));
            TearDown();
            SetUp();
            testsupport::ScopedCurrentDir here(dir);
            std::unique_ptr<PlayerScript> script;
            SplitHud seen;
            int taps = 0;
            const int status = Play(script, [&](CGameApp& app, PlayerScript& p) {
                AddTheSinglePlayerList(app, p, taps);
                if (afterSinglePlayer) {
                    AddEnterThroughTheSetUp(app, p);
                    p.Add("the single-player race clock running",
                          When([&app] { return RaceClockRuns(app, 3.0f); }, [&p] { p.Tap(sys::kUsageEscape); }));
                    p.Add("\"Leave\" in the in-race menu", PointAndClick(app, p, kMsgInGameLeave));
                    p.Add("the main menu again", [&app] { return MainMenuOpen(app) && app.activeRend; });
                }
                p.Add("click Multiplayer", [&app, &p, &taps] {
                    auto* menu = dynamic_cast<CPlaneMainMenu*>(p.Screen());
                    CMode* mode = Menu(app);
                    if (mode && (FindPlane(mode->currentScreen, PLANE_MM_MESSAGEBOX_SMALL) ||
                                 FindPlane(mode->currentScreen, PLANE_MM_MESSAGEBOX_BIG))) {
                        // Whether the set-up so far may go: yes.
                        if (++taps % 20 == 0) p.Tap(sys::kUsageReturn);
                        return false;
                    }
                    if (StepOpen(app, PLANE_MM_MULTI_MODE)) return true;
                    if (menu && menu->firstChild && PlayerScript::Settled(*menu->firstChild))
                        p.ClickAt(PlayerScript::Centre(*menu, menu->ChoiceRow()->ItemAt(1).box));
                    return false;
                });
                p.Add("the arrangement chosen", [&app, arrangement] {
                    app.drivers.splitArrangement = arrangement;
                    return true;
                });
                p.Add("Enter on Splitscreen Mode", When([] { return true; }, [&p] { p.Tap(sys::kUsageReturn); }));
                p.Add("Enter on Circuit Race", When([&app] { return StepOpen(app, PLANE_MM_MULTI_GAME_MODE); },
                                                    [&p] { p.Tap(sys::kUsageReturn); }));
                // Each driver and truck, the track and "ready to go": Enter on each step as it opens.
                for (int type : {PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK,
                                 PLANE_MM_READY_TO_GO}) {
                    p.Add("split step screen " + std::to_string(type), [&app, &p, type] {
                        if (!StepOpen(app, type)) return false;
                        p.Tap(sys::kUsageReturn);
                        return true;
                    });
                    p.Add("split step screen " + std::to_string(type) + " gone", [&app, type] {
                        return !StepOpen(app, type) || Race(app);
                    });
                }
                p.Add("the split race's clock running and both HUDs faded in", [&app, &p, &seen] {
                    CLevel* level = Race(app);
                    if (!level || !RaceClockRuns(app, 1.0f) || level->playerViews.size() != 2 ||
                        !HudFadesOver(app))
                        return false;
                    seen = LookAtSplitHud(app);
                    p.Tap(sys::kUsageEscape);
                    return true;
                });
                p.Add("\"Leave\" in the in-race menu after the split race", PointAndClick(app, p, kMsgInGameLeave));
                p.Add("the main menu, then quit", [&app, &p] {
                    if (!MainMenuOpen(app)) return false;
                    p.PressQuit();
                    return true;
                });
            });
            ASSERT_NE(script, nullptr);
            EXPECT_EQ(script->Failure(), "");
            EXPECT_TRUE(script->Finished());
            EXPECT_EQ(status, 0);
            EXPECT_EQ(seen.views, 2);
            EXPECT_EQ(seen.hudSwitchedOff, 0);
            std::string missing;
            for (const std::string& m : seen.missing) missing += m + "; ";
            EXPECT_TRUE(seen.missing.empty()) << "not shown: " << missing;
        }
}

// "Quit" in the in-race menu ends the program once the exit pictures have been shown, as
// "Exit" in the main menu does; the menus do not come back.
TEST_F(WholeGame, QuitInTheInRaceMenuEndsTheProgramAfterTheExitPictures)
{
    {
        // One exit picture, shown briefly: the program ends when its time is up.
        GClass engine;
        ASSERT_TRUE(engine.config.OpenDirectory(dir.string().c_str(), 0));
        engine.config.SetInt("menu", "splashEndCount", 1);
        engine.config.SetFloat("menu", "splashEndDelay", 0.2f);
        ASSERT_EQ(engine.config.Save(), 1);
        engine.config.Close();
    }
    testsupport::ScopedCurrentDir here(dir);
    std::unique_ptr<PlayerScript> script;
    bool sawExitPictures = false, menuCameBack = false;
    int taps = 0;

    const int status = Play(script, [&](CGameApp& app, PlayerScript& p) {
        AddTheSinglePlayerList(app, p, taps);
        AddEnterThroughTheSetUp(app, p);
        p.Add("the race clock running",
              When([&app] { return RaceClockRuns(app, 0.5f); }, [&p] { p.Tap(sys::kUsageEscape); }));
        p.Add("\"Quit\" in the in-race menu", PointAndClick(app, p, kMsgInGameQuit));
        p.Add("the exit pictures", [&app, &sawExitPictures] {
            CLevel* level = Race(app);
            sawExitPictures = level && level->currentScreen && level->currentScreen->typeId == PLANE_MM_EXIT;
            return sawExitPictures;
        });
        // The program ends here. Should a menu come instead, the player notes it and quits.
        p.Add("the end of the program", [&app, &p, &menuCameBack] {
            if (!Menu(app)) return false;
            menuCameBack = true;
            p.PressQuit();
            return true;
        });
    });
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Failure(), "");
    EXPECT_TRUE(sawExitPictures);
    EXPECT_FALSE(menuCameBack) << "the menus came back after the exit pictures";
    EXPECT_EQ(status, 0);
}

} // namespace
