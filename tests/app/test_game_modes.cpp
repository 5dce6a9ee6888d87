// Every game mode of the main menu played on the demo data set, as a player plays it, each race
// back to back in one program run: the mode chosen with the pointer, the set-up taken with Enter
// (the track screen offers the valley, or the quarry arena for Rudud Adoz Evov), the race run to
// its results and the screens after them passed with keys. Free Run is left through the in-race
// menu. The human trucks drive by computer once F6 is pressed (the developer keys are on): in
// Circuit Race and Dizoz Erevi from "GO!", in Rudud Adoz Evov once every computer driver has
// finished the arena's lap, so the results list them all as finished. The player may change the
// race's options (CAN_CHANGE_PARAMS): a lap of one and five wrecks keep the races short, as do a
// countdown that starts at once and results a second after the finish.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MenuSteps.h"
#include "kdata/KDemoArena.h"
#include "gfx2d/GLabel.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneTrack.h"
#include "race/CLevelList.h"

namespace {

using namespace apptest;

constexpr int kUsageF6 = sys::kUsageF1 + 5;
// Frames a step may wait for a race to come to an end: many more than a screen takes to open.
constexpr int kRaceFrames = 200000;

// What the player saw of one race: the track it was on, the results' rows (driver names) and
// facts, and how each truck's race stood when the results came.
struct RaceSeen {
    std::string track;
    std::vector<std::string> rows;
    std::map<std::string, std::string> facts;
    struct Truck {
        std::string driver;
        int controlType = 0;
        int raceState = 0;
        float raceTime = 0.0f;
    };
    std::vector<Truck> trucks;
    int wrecksTaken = 0;
    bool left = false;   // Free Run: left through the in-race menu
};

bool BoxOpen(CGameApp& app)
{
    CMode* mode = app.currentMode;
    return mode && (FindPlane(mode->currentScreen, PLANE_MM_MESSAGEBOX_SMALL) || FindPlane(mode->currentScreen, PLANE_MM_MESSAGEBOX_BIG));
}

// While a box asks something, Enter now and then (yes); true while one is open.
bool AnswerBox(CGameApp& app, PlayerScript& p, int& taps)
{
    if (!BoxOpen(app)) return false;
    if (++taps % 20 == 0) p.Tap(sys::kUsageReturn);
    return true;
}

bool InRace(CGameApp& app, int type)
{
    CLevel* level = Race(app);
    return level && level->currentScreen && FindPlane(level->currentScreen, type) && TreeSettled(level->currentScreen);
}

// Clicks the option button that posts `message` on the settled main menu; done once clicked.
PlayerScript::Step ClickOption(CGameApp& app, PlayerScript& p, int message)
{
    return [&app, &p, message] {
        CMode* menu = Menu(app);
        if (!menu || !menu->currentScreen || !TreeSettled(menu->currentScreen)) return false;
        CPlane* on = nullptr;
        GMenuButton* button = FindButton(menu->currentScreen, message, &on);
        return button && p.ClickAt(PlayerScript::Centre(*on, button->Rect()));
    };
}

// The steps of the set-up from the mode list on: Enter on every step screen as it opens (two
// drivers and trucks in split screen), the race's options given on the track screen (whose
// track is noted), and "ready to go".
void AddSetUp(CGameApp& app, PlayerScript& p, const std::string& what, int players, RaceSeen& seen)
{
    std::vector<int> steps;
    for (int i = 0; i < players; ++i) steps.insert(steps.end(), {PLANE_MM_DRIVER, PLANE_MM_CAR});
    steps.insert(steps.end(), {PLANE_MM_TRACK, PLANE_MM_READY_TO_GO});
    for (size_t k = 0; k < steps.size(); ++k) {
        const int type = steps[k];
        p.Add(what + ": step screen " + std::to_string(type) + " (" + std::to_string(k) + ")", [&app, &p, type, &seen] {
            if (!StepOpen(app, type)) return false;
            if (type == PLANE_MM_TRACK) {
                auto* track = dynamic_cast<CPlaneTrack*>(FindPlane(Menu(app)->currentScreen, PLANE_MM_TRACK));
                seen.track = app.drivers.levelKey;
                if (track && track->CurrentLevel() < 0) seen.track = "none";
                // One lap, five wrecks.
                app.drivers.lapsOption = 0;
                app.drivers.wrecksOption = 0;
            }
            p.Tap(sys::kUsageReturn);
            return true;
        });
        p.Add(what + ": step screen " + std::to_string(type) + " gone (" + std::to_string(k) + ")",
              [&app, type] { return !StepOpen(app, type) || Race(app); });
    }
}

// How the race stands now, as the results show it.
void NoteResults(CGameApp& app, RaceSeen& seen)
{
    CLevel* level = Race(app);
    auto* results = level ? dynamic_cast<CPlaneResults*>(FindPlane(level->currentScreen, PLANE_IG_MM_RESULTS1)) : nullptr;
    if (!results) return;
    for (const CPlaneResults::Row& row : results->Rows()) seen.rows.push_back(row.name->GetText());
    for (const CPlaneResults::Fact& fact : results->Facts())
        seen.facts[fact.label->GetText()] = fact.value ? fact.value->GetText() : "";
    for (CControl* control : app.Bodies().Cars())
        if (auto* car = dynamic_cast<CCar*>(control)) {
            seen.trucks.push_back({car->driverName, car->GetControlType(), car->raceState, car->raceTime});
            seen.wrecksTaken += car->wrecksTaken;
        }
}

// The race from its start to its results, then through the screens after them with keys back to
// the main menu. F6 at "GO!", or (`duel`) once every computer driver has finished; Free Run
// (`leave`) is left through the in-race menu instead.
void AddRaceToResults(CGameApp& app, PlayerScript& p, const std::string& what, RaceSeen& seen, bool duel, bool leave)
{
    if (leave) {
        p.Add(what + ": the race clock running", When([&app] { return RaceClockRuns(app, 1.0f); }, [&p] { p.Tap(sys::kUsageEscape); }));
        p.Add(what + ": \"Leave\" in the in-race menu", PointAndClick(app, p, kMsgInGameLeave));
        p.Add(what + ": the main menu again", [&app, &seen] {
            seen.left = MainMenuOpen(app);
            return seen.left;
        });
        return;
    }
    p.Add(what + ": \"GO!\"", When([&app] { return RaceClockRuns(app, 0.0f); }));
    if (duel)
        p.Add(what + ": every computer driver through the last gate", [&app] {
            CLevel* level = Race(app);
            if (!level) return false;
            for (CControl* control : app.Bodies().Cars())
                if (auto* car = dynamic_cast<CCar*>(control); car && car->GetControlType() == kDriverComputer && car->raceState != CCar::kFinished)
                    return false;
            return true;
        }, kRaceFrames);
    p.Add(what + ": F6", When([&app] { return Race(app) != nullptr; }, [&p] { p.Tap(kUsageF6); }));
    p.Add(what + ": the results", When([&app] { return InRace(app, PLANE_IG_MM_RESULTS1); }, [&app, &p, &seen] {
              NoteResults(app, seen);
              p.Tap(sys::kUsageReturn);
          }), kRaceFrames);
    // The scoreboard, a question whether to try again (no) and any other box: on to the menu.
    p.Add(what + ": back to the main menu", [&app, &p, taps = std::make_shared<int>(0)] {
        if (MainMenuOpen(app) && !BoxOpen(app) && TreeSettled(Menu(app)->currentScreen)) return true;
        if (++*taps % 20 != 0) return false;
        CPlane* screen = app.currentMode ? app.currentMode->currentScreen : nullptr;
        if (!screen || !TreeSettled(screen)) return false;
        // No to trying again; on from the results and the scoreboard; yes to any other question.
        if (Race(app) && BoxOpen(app)) p.Tap(sys::kUsageEscape);
        else p.Tap(sys::kUsageReturn);
        return false;
    });
}

// A game mode as the player picks it: its name, the option that posts `message`, and how its race
// is played (`duel`: F6 once the computer drivers are in; `leave`: left through the in-race menu).
struct ModeChoice {
    const char* name;
    int message;
    bool duel, leave;
};

class GameModes : public DemoDataGame {
protected:
    // Plays the modes one after the other in one program run, with `players` at the keyboard:
    // each time from the main menu to the list of modes (`toModeList`, asked each frame until it
    // says the list is open), the mode picked there, the set-up, the race and its results, then
    // Alt+Q. What the player saw of each race, once the program has ended as it should.
    using ListStep = std::function<bool(CGameApp&, PlayerScript&, int& taps)>;
    std::vector<RaceSeen> PlayModes(const std::vector<ModeChoice>& modes, int players, const ListStep& toModeList)
    {
        testsupport::ScopedCurrentDir here(dir);
        std::unique_ptr<PlayerScript> script;
        int taps = 0;
        std::vector<RaceSeen> seen(modes.size());
        const int status = Play(script, [&](CGameApp& app, PlayerScript& p) {
            AddTheSinglePlayerList(app, p, taps);
            for (size_t m = 0; m < modes.size(); ++m) {
                const std::string what = modes[m].name;
                p.Add(what + ": the list of modes",
                      [&app, &p, &taps, &toModeList] { return !AnswerBox(app, p, taps) && toModeList(app, p, taps); });
                p.Add(what + ": chosen", ClickOption(app, p, modes[m].message));
                AddSetUp(app, p, what, players, seen[m]);
                AddRaceToResults(app, p, what, seen[m], modes[m].duel, modes[m].leave);
            }
            p.Add("quit", When([] { return true; }, [&p] { p.PressQuit(); }));
        });
        EXPECT_NE(script, nullptr);
        if (!script) return {};
        EXPECT_EQ(script->Failure(), "");
        EXPECT_TRUE(script->Finished()) << "the run ended at: " << script->Pending();
        EXPECT_EQ(status, 0);
        return seen;
    }

    void Configure(GConfig& config) override
    {
        config.SetInt("misc", "devVer", 1);
        config.SetInt("game", "CAN_CHANGE_PARAMS", 1);
        // No wait before the countdown, and the results a second after the finish.
        config.SetFloat("game", "START_DELAY", 0.0f);
        config.SetFloat("game", "END_DELAY", 1.0f);
    }
};

// The track, the results' drivers and how each truck ended. Every truck that raced is listed;
// a race other than Free Run ended with every human truck finished.
void ExpectRaceToItsResults(const RaceSeen& seen, const std::string& track, size_t trucks)
{
    EXPECT_EQ(seen.track, track);
    ASSERT_EQ(seen.trucks.size(), trucks);
    std::vector<std::string> drivers;
    for (const RaceSeen::Truck& t : seen.trucks) {
        drivers.push_back(t.driver);
        if (t.controlType != kDriverComputer) {
            EXPECT_EQ(t.raceState, CCar::kFinished) << t.driver;
        }
    }
    std::vector<std::string> rows = seen.rows;
    std::sort(rows.begin(), rows.end());
    std::sort(drivers.begin(), drivers.end());
    EXPECT_EQ(rows, drivers);
}

// The duel's computer drivers all finished before the player, whose truck drove once they had.
void ExpectDuelFinishedByAll(const RaceSeen& seen)
{
    float lastComputer = 0.0f, firstHuman = 1e9f;
    for (const RaceSeen::Truck& t : seen.trucks) {
        EXPECT_EQ(t.raceState, CCar::kFinished) << t.driver;
        if (t.controlType == kDriverComputer) lastComputer = std::max(lastComputer, t.raceTime);
        else firstHuman = std::min(firstHuman, t.raceTime);
    }
    EXPECT_LT(lastComputer, firstHuman);
}

// The single-player modes in turn: Free Run to "Leave", then Circuit Race, Dizoz Erevi and
// Rudud Adoz Evov each to its results.
TEST_F(GameModes, EachSinglePlayerModeFromTheMainMenuToItsResults)
{
    const std::vector<ModeChoice> modes = {{"Free Run", kMsgFreeRun, false, true},
                                           {"Circuit Race", kMsgCircuitRace, false, false},
                                           {"Dizoz Erevi", kMsgDizozErevi, false, false},
                                           {"Rudud Adoz Evov", kMsgRududAdozEvov, true, false}};
    const std::vector<RaceSeen> seen = PlayModes(modes, 1, [](CGameApp& app, PlayerScript&, int&) {
        return StepOpen(app, PLANE_MM_SINGLE_GAME_MODE);
    });
    ASSERT_EQ(seen.size(), modes.size());
    EXPECT_EQ(seen[0].track, "demo");
    EXPECT_TRUE(seen[0].left);
    for (size_t m = 1; m < 4; ++m) {
        SCOPED_TRACE(modes[m].name);
        ExpectRaceToItsResults(seen[m], m == 3 ? kdata::kDemoArenaName : "demo", 4);
    }
    // The wreck hunt placed the five wrecks it was set to, and they were all taken.
    EXPECT_EQ(seen[2].facts.at("Total wrecks:"), "5");
    EXPECT_EQ(seen[2].wrecksTaken, 5);
    ExpectDuelFinishedByAll(seen[3]);
}

// Split screen: Rudud Adoz Evov on the arena, then Dizoz Erevi in the valley, each to its
// results, both players' trucks driven by computer after F6.
TEST_F(GameModes, SplitScreenDuelAndWreckHuntFromTheMainMenuToTheirResults)
{
    const std::vector<ModeChoice> modes = {{"split Rudud Adoz Evov", kMsgMultiRududAdozEvov, true, false},
                                           {"split Dizoz Erevi", kMsgMultiDizozErevi, false, false}};
    // Multiplayer, then Splitscreen Mode, from wherever the main menu stands. Back from the first
    // race ("No" to trying again) the split screen's list is open already: the players pick
    // Multiplayer once only.
    std::set<size_t> pickedMultiplayer;
    size_t listsOpen = 0;
    const std::vector<RaceSeen> seen = PlayModes(modes, 2, [&](CGameApp& app, PlayerScript& p, int& taps) {
        if (StepOpen(app, PLANE_MM_MULTI_GAME_MODE)) {
            ++listsOpen;
            return true;
        }
        CMode* menu = Menu(app);
        if (!MainMenuOpen(app) || !TreeSettled(menu->currentScreen)) return false;
        if (StepOpen(app, PLANE_MM_MULTI_MODE)) {
            if (++taps % 20 == 0) p.Tap(sys::kUsageReturn);
            return false;
        }
        if (auto* main = dynamic_cast<CPlaneMainMenu*>(menu->currentScreen)) {
            pickedMultiplayer.insert(listsOpen);
            p.ClickAt(PlayerScript::Centre(*main, main->ChoiceRow()->ItemAt(1).box));
        }
        return false;
    });
    EXPECT_EQ(pickedMultiplayer, std::set<size_t>{0}) << "the lists before which Multiplayer was picked";
    ASSERT_EQ(seen.size(), modes.size());
    {
        SCOPED_TRACE("split Rudud Adoz Evov");
        ExpectRaceToItsResults(seen[0], kdata::kDemoArenaName, 4);
        ExpectDuelFinishedByAll(seen[0]);
    }
    {
        SCOPED_TRACE("split Dizoz Erevi");
        ExpectRaceToItsResults(seen[1], "demo", 4);
        EXPECT_EQ(seen[1].facts.at("Total wrecks:"), "5");
        EXPECT_EQ(seen[1].wrecksTaken, 5);
    }
}

} // namespace
