// The whole program on the demo data set, played as a player plays it: keys and the mouse reach
// the game through the platform's input, from the intro through the race set-up into a race on
// the demo track, back to the menu, into a second race that restarts, and out with Alt+Q.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "app/GProgram.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GMousePointer.h"
#include "kdata/KDemoDataSet.h"
#include "menu/CMenuIds.h"
#include "race/CLevel.h"
#include "race/CRaceRules.h"
#include "render/GRend.h"
#include "sim/CCar.h"
#include "support/GLDriverWarmUp.h"
#include "support/TestSupport.h"
#include "sys/SysInject.h"
#include "sys/SysKeyTable.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsageSpace = 44;
constexpr int kUsageQ = 20;

// The first plane of type `type` in the tree under `plane`.
CPlane* FindPlane(CPlane* plane, int type)
{
    for (; plane; plane = plane->nextSibling) {
        if (plane->typeId == type) return plane;
        if (CPlane* found = FindPlane(plane->firstChild, type)) return found;
    }
    return nullptr;
}

// The option button that posts `message` in the tree under `plane`.
GMenuButton* FindButton(CPlane* plane, int message)
{
    for (; plane; plane = plane->nextSibling) {
        for (int i = 0; i < plane->WidgetCount(); ++i)
            if (auto* button = dynamic_cast<GMenuButton*>(plane->WidgetAt(i)); button && button->GetMessageId() == message)
                return button;
        if (GMenuButton* found = FindButton(plane->firstChild, message)) return found;
    }
    return nullptr;
}

// A player at the keys: steps, each waiting for what the screen shows before it acts. The
// application calls Frame once a frame; a step that waits too long fails the run and closes the
// window, so the program ends instead of hanging.
class Player {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;   // what the player waits to see
        std::function<void()> act;     // then does
        double seconds = 60.0;         // the longest wait (the sanitizer build loads slowly)
    };

    explicit Player(CGameApp& application) : app(application) {}

    void Add(const std::string& what, std::function<bool()> ready, std::function<void()> act = {}, double seconds = 60.0)
    {
        steps.push_back({what, std::move(ready), std::move(act), seconds});
    }

    void Frame()
    {
        ++frames;
        if (moving) {
            MoveTowardsTarget();
            return;
        }
        if (failed) return;
        if (next >= steps.size()) {
            // The last step quit the game; a program still running a minute later is a fault.
            if (std::chrono::duration<double>(Clock::now() - stepStart).count() > 60.0) {
                failed = true;
                failure = "the program did not end after the last step";
                sys::InjectClose(app.window);
            }
            return;
        }
        const Step& step = steps[next];
        const double waited = std::chrono::duration<double>(Clock::now() - stepStart).count();
        if (step.ready()) {
            done.push_back(step.what);
            if (step.act) step.act();
            ++next;
            stepStart = Clock::now();
            return;
        }
        if (waited > step.seconds) {
            failed = true;
            failure = "gave up waiting for: " + step.what;
            sys::InjectClose(app.window);
        }
    }

    void Tap(int usage)
    {
        sys::InjectKey(app.window, usage, true);
        sys::InjectKey(app.window, usage, false);
    }

    // Where the pointer of the current mode points, in screen pixels.
    GPoint Pointer()
    {
        if (!app.currentMode) return {};
        GMousePointer& pointer = app.currentMode->pointer;
        GPoint at{};
        pointer.GetPosition(at);
        return {at.x + pointer.GetHotspot().x, at.y + pointer.GetHotspot().y};
    }

    // Moves the pointer by relative motion, a step a frame, until `arrived` says it is there
    // (the player watches the button light up); the steps that follow wait meanwhile.
    void Aim(int x, int y, std::function<bool()> arrived)
    {
        target = {x, y};
        arrive = std::move(arrived);
        moving = true;
    }

    CGameApp& app;
    std::vector<Step> steps;
    std::vector<std::string> done;
    size_t next = 0;
    bool failed = false;
    std::string failure;
    long frames = 0;

private:
    using Clock = std::chrono::steady_clock;

    void MoveTowardsTarget()
    {
        if (arrive && arrive()) {
            moving = false;
            return;
        }
        const GPoint at = Pointer();
        int dx = target.x - at.x, dy = target.y - at.y;
        if (dx == 0 && dy == 0) {
            // On the target without the button lighting up: the player moves down a little (the
            // in-race buttons are aimed at from above), never off the screen, where a windowed
            // game hands the pointer back to the system.
            if (target.y + 4 >= ScreenHeight()) {
                moveFrames = kMaxMoveFrames;
            } else {
                dy = 4;
                target.y += 4;
            }
        }
        auto limit = [](int d) { return d > 40 ? 40 : d < -40 ? -40 : d; };
        mouseX += limit(dx);
        mouseY += limit(dy);
        sys::InjectMouseMove(app.window, mouseX, mouseY);
        if (++moveFrames > kMaxMoveFrames) {
            moving = false;
            failed = true;
            const GPoint at = Pointer();
            failure = "the pointer at (" + std::to_string(at.x) + ", " + std::to_string(at.y) +
                      ") never lit its target about (" + std::to_string(target.x) + ", " + std::to_string(target.y) + ")";
            sys::InjectClose(app.window);
        }
    }

    static constexpr int kMaxMoveFrames = 2000;
    int ScreenHeight() const
    {
        return app.activeRend ? app.activeRend->Viewport().y1 - app.activeRend->Viewport().y0 : 600;
    }

    Clock::time_point stepStart = Clock::now();
    bool moving = false;
    GPoint target{};
    std::function<bool()> arrive;
    int mouseX = 0, mouseY = 0, moveFrames = 0;
};

// The Windows build reads the mouse through DirectInput, which sees the system's own mouse input
// only: the pointer's steps (Leave, Restart, the place saved) are played where the platform's
// injected motion reaches the game's mouse device; keys reach both.
#if defined(_WIN32)
constexpr bool kPointerReachesTheGame = false;
#else
constexpr bool kPointerReachesTheGame = true;
#endif

class WholeGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::FreshDir("game");
        GClass engine;
        GConfig& config = engine.config;
        if (!config.OpenDirectory(dir.string().c_str(), 0)) config.SetStorage(3, dir.string().c_str());
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoDataSet(config, dir.string().c_str(), &error)) << error;
        // A window on the test display rather than the whole screen.
        config.SetInt("display", "inWindow", 1);
        ASSERT_EQ(config.Save(), 1);
        config.Close();
    }

    fs::path dir;
};

CMode* Menu(CGameApp& app) { return app.currentMode && app.currentMode == app.liveMenu ? app.currentMode : nullptr; }
CLevel* Race(CGameApp& app)
{
    return app.currentMode && app.currentMode == app.liveLevel ? dynamic_cast<CLevel*>(app.currentMode) : nullptr;
}

// The step screen open under the main menu.
bool StepOpen(CGameApp& app, int type)
{
    CMode* menu = Menu(app);
    return menu && menu->currentScreen && menu->currentScreen->typeId == PLANE_MM_MAIN_MENU &&
           FindPlane(menu->currentScreen->firstChild, type);
}

// The race on the demo track under way: "GO!" said and the first car's clock running.
bool RaceClockRuns(CGameApp& app, float seconds)
{
    CLevel* level = Race(app);
    if (!level || !level->Rules() || level->Rules()->CommonState() != 3) return false;
    std::vector<CCar*>& cars = app.RaceCars();
    return !cars.empty() && cars[0] && cars[0]->raceTime > seconds;
}

TEST_F(WholeGame, SetUpRaceLeaveRestartAndQuitAsAPlayerDoes)
{
    testsupport::ScopedCurrentDir here(dir);
    Player* player = nullptr;
    bool sawLoading = false, sawSplashAgain = false;
    bool pointerShownInMenu = false, sawResetQuestion = false;
    float clockBeforeRestart = 0.0f, clockAfterRestart = 1e9f;
    GPoint lastPointer{};

    auto prepare = [&](CGameApp& app) {
        player = new Player(app);
        Player& p = *player;
        app.frameHook = [&p] {
#if !defined(_WIN32)
            // The OpenGL driver stays loaded to the end, so the leak check can name its blocks.
            if (p.frames == 0) testsupport::KeepGLDriverLoaded();
#endif
            p.Frame();
        };
        // Key presses pass the intro's pictures and its key page.
        p.Add("the intro or the main menu", [&app] { return Menu(app) != nullptr; });
        p.Add("the main menu with its single-player list",
              [&app, &p] {
                  if (StepOpen(app, PLANE_MM_SINGLE_GAME_MODE)) return true;
                  if (p.frames % 20 == 0) p.Tap(kUsageSpace);
                  return false;
              },
              {}, 120.0);
        // Enter takes the set-up as it stands: the game mode, the driver, the truck, the track and
        // ready to go.
        const int steps[] = {PLANE_MM_DRIVER, PLANE_MM_CAR, PLANE_MM_TRACK, PLANE_MM_READY_TO_GO};
        p.Add("Enter on the game mode list", [] { return true; }, [&p] { p.Tap(sys::kUsageReturn); });
        for (int type : steps) {
            p.Add("step screen " + std::to_string(type), [&app, type] { return StepOpen(app, type); },
                  [&p] { p.Tap(sys::kUsageReturn); });
        }
        p.Add("the loading screen or the race", [&app, &sawLoading] {
            if (Race(app) && FindPlane(app.currentMode->currentScreen, PLANE_MM_LOADING)) sawLoading = true;
            return Race(app) && !FindPlane(app.currentMode->currentScreen, PLANE_MM_LOADING) && sawLoading;
        }, {}, 180.0);
        auto altQ = [&p] {
            sys::InjectKey(p.app.window, sys::kUsageLeftAlt, true);
            p.Tap(kUsageQ);
            sys::InjectKey(p.app.window, sys::kUsageLeftAlt, false);
        };
        if (!kPointerReachesTheGame) {
            // Alt+Q is the menu's key; in the race the player closes the window.
            p.Add("the race clock running", [&app] { return RaceClockRuns(app, 1.0f); },
                  [&app] { sys::InjectClose(app.window); }, 120.0);
            return;
        }
        p.Add("the race clock running", [&app] { return RaceClockRuns(app, 1.0f); },
              [&p] { p.Tap(sys::kUsageEscape); }, 120.0);
        // Esc opens the in-race menu; the player points at "Leave" and clicks.
        auto pointAndClick = [&app, &p](int message) {
            GRend* rend = app.activeRend;
            const int w = rend ? rend->Viewport().x1 - rend->Viewport().x0 : 800;
            const int h = rend ? rend->Viewport().y1 - rend->Viewport().y0 : 600;
            // From the top of the screen's middle column downwards until the button lights up.
            p.Aim(w / 2, h / 6, [&app, message] {
                GMenuButton* b = FindButton(app.currentMode ? app.currentMode->currentScreen : nullptr, message);
                return b && b->GetState() == 1;
            });
        };
        auto click = [&p] {
            GPoint at = p.Pointer();
            sys::InjectMouseButton(p.app.window, 0, true, 1, at.x, at.y);
            sys::InjectMouseButton(p.app.window, 0, false, 1, at.x, at.y);
        };
        p.Add("the in-race menu", [&app] {
            CLevel* level = Race(app);
            return level && FindPlane(level->currentScreen, PLANE_MM_MAIN1) &&
                   FindButton(level->currentScreen, kMsgInGameLeave);
        }, [pointAndClick] { pointAndClick(kMsgInGameLeave); });
        p.Add("the pointer on \"Leave\"", [] { return true; }, click);
        p.Add("the main menu again", [&app, &sawSplashAgain, &pointerShownInMenu] {
            CMode* menu = Menu(app);
            if (menu && menu->currentScreen && menu->currentScreen->typeId == PLANE_MM_INTRO) sawSplashAgain = true;
            if (!menu || !menu->currentScreen || menu->currentScreen->typeId != PLANE_MM_MAIN_MENU) return false;
            pointerShownInMenu = menu->pointer.IsVisible() != 0;
            return true;
        }, {}, 60.0);
        // A second race, restarted from the in-race menu. The main menu opens the single-player
        // list again, first asking whether the set-up so far may go: the player says yes.
        p.Add("the single-player list again", [&app, &p, &sawResetQuestion] {
            if (StepOpen(app, PLANE_MM_SINGLE_GAME_MODE)) return true;
            CMode* menu = Menu(app);
            if (menu && (FindPlane(menu->currentScreen, PLANE_MM_MESSAGEBOX_SMALL) ||
                         FindPlane(menu->currentScreen, PLANE_MM_MESSAGEBOX_BIG))) {
                sawResetQuestion = true;
                if (p.frames % 20 == 0) p.Tap(sys::kUsageReturn);
            }
            return false;
        }, [&p] { p.Tap(sys::kUsageReturn); });
        for (int type : steps) {
            p.Add("step screen " + std::to_string(type) + " again", [&app, type] { return StepOpen(app, type); },
                  [&p] { p.Tap(sys::kUsageReturn); });
        }
        p.Add("the second race's clock running", [&app] { return RaceClockRuns(app, 2.0f); },
              [&p] { p.Tap(sys::kUsageEscape); }, 240.0);
        p.Add("the in-race menu again", [&app, &clockBeforeRestart] {
            CLevel* level = Race(app);
            if (!level || !FindButton(level->currentScreen, kMsgInGameRestart)) return false;
            clockBeforeRestart = app.RaceCars()[0]->raceTime;
            return true;
        }, [pointAndClick] { pointAndClick(kMsgInGameRestart); });
        p.Add("the pointer on \"Restart\"", [] { return true; }, click);
        p.Add("the race started over", [&app, &clockAfterRestart] {
            CLevel* level = Race(app);
            if (!level || level->currentScreen || app.RaceCars().empty()) return false;
            clockAfterRestart = app.RaceCars()[0]->raceTime;
            return level->Rules() && level->Rules()->CommonState() < 3;
        });
        // Back to the menu, then Alt+Q there; the pointer's place is what the menu saves.
        p.Add("the restarted race running", [&app] { return RaceClockRuns(app, 0.5f); },
              [&p] { p.Tap(sys::kUsageEscape); }, 120.0);
        p.Add("the in-race menu a third time", [&app] {
            CLevel* level = Race(app);
            return level && FindButton(level->currentScreen, kMsgInGameLeave);
        }, [pointAndClick] { pointAndClick(kMsgInGameLeave); });
        p.Add("the pointer on \"Leave\" again", [] { return true; }, click);
        p.Add("the main menu before quitting", [&app] {
            CMode* menu = Menu(app);
            return menu && menu->currentScreen && menu->currentScreen->typeId == PLANE_MM_MAIN_MENU;
        }, [&p] {
            // The player leaves the pointer somewhere of its own before quitting.
            p.Aim(321, 253, [&p] { return p.Pointer().x == 321 && p.Pointer().y == 253; });
        });
        p.Add("the pointer where the player left it", [] { return true; }, [&p, &lastPointer, altQ] {
            p.app.currentMode->pointer.GetPosition(lastPointer);
            altQ();
        });
    };

    char line[] = "";
    int errorCode = 0;
    const int result = RunProgram(nullptr, line, &errorCode, prepare);
    ASSERT_NE(player, nullptr);
    std::unique_ptr<Player> owned(player);
    std::string path;
    for (const std::string& s : player->done) path += "\n  " + s;
    EXPECT_FALSE(player->failed) << player->failure << "; done:" << path;
    EXPECT_EQ(player->next, player->steps.size()) << "done:" << path;
    EXPECT_EQ(ProcessExitStatus(result, errorCode), 0);
    EXPECT_TRUE(sawLoading);
    if (!kPointerReachesTheGame) return;
    EXPECT_FALSE(sawSplashAgain) << "the intro came again after leaving the race";
    EXPECT_TRUE(pointerShownInMenu);
    EXPECT_TRUE(sawResetQuestion);
    EXPECT_GT(clockBeforeRestart, 2.0f);
    EXPECT_LT(clockAfterRestart, 1.0f);

    GClass engine;
    ASSERT_TRUE(engine.config.OpenDirectory(dir.string().c_str(), 0));
    EXPECT_EQ(engine.config.GetInt("mouse", "xpos", -1), lastPointer.x);
    EXPECT_EQ(engine.config.GetInt("mouse", "ypos", -1), lastPointer.y);
    engine.config.Close();
}

} // namespace
