// A joiner's program closed as its network race starts ends, and says goodbye: the server takes
// its truck out of the race at once, as for a computer that leaves. A joiner whose server goes as
// the race starts is told so and comes back to the menus. The joiner runs the whole game shell (its
// menu, then its race) on the race harness, joined to a server on the in-memory network; the close
// comes as the window's close request, the server's going as its session's stop (or its silence),
// at each moment from the server's start to the joiner's first race frame. A joiner whose session
// ends under its network set-up (the server's goodbye, failed load or silence) is told so, and the
// box's answer takes it to the list where a network game is chosen, with the session left.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GMessageList.h"
#include "menu/CMenuIds.h"
#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
#include "support/MessageBoxes.h"
#include "support/NetRacePair.h"
#include "support/RaceHarness.h"
#include "support/TestSupport.h"
#include "sys/SysWindow.h"

namespace {

// When the joiner's window is asked to close.
enum class Moment {
    kBeforeTheStart,   // in the menu frame that hears the start, its quit before the start's notice
    kAfterTheStart,    // in that frame, after the notice
    kAsTheMenuEnds,    // once the menu has ended for the race, before the race's first frame
    kLoading,          // at the race's first loading frame
    kFirstRaceFrame,   // at the race's first frame once loaded
};

// Ends the game shell from its frame: the running mode, then the game.
void EndTheGame(CGameApp& app)
{
    app.quitGame = 1;
    if (app.currentMode) app.currentMode->quit = 1;
}

class NetworkClose : public testsupport::WarningLogTest, protected testsupport::NetRacePair {
protected:
    // Both computers made and joined, the joiner in its menu's network set-up; the server has
    // started the race and runs it.
    void StartWithTheJoinerInItsMenu()
    {
        ASSERT_NO_FATAL_FAILURE(JoinWithTheJoinerInItsMenu());
        // The host starts the race and loads it; the joiner, as far as the server knows, has
        // loaded too, so the server's race runs on from here whatever the joiner does.
        GNetSession& s = server->app->net;
        s.ForceState(1);
        s.clients.at(0)->gameState = 2;
        ASSERT_EQ(server->Start(0), 1);
    }
    // Both computers made and joined, the joiner in its menu's network set-up; the host has
    // started the race, has loaded it and waits for the joiner to load. Its session alone runs.
    void StartWithTheHostWaitingForTheJoiner()
    {
        ASSERT_NO_FATAL_FAILURE(JoinWithTheJoinerInItsMenu());
        GNetSession& s = server->app->net;
        s.ForceState(GNetSession::kStateStarting);
        s.SetState(GNetSession::kStateLoaded);
    }
    void JoinWithTheJoinerInItsMenu()
    {
        // The joiner's shell shows its menu first: it needs the game's pictures and fonts.
        ASSERT_TRUE(Join(testsupport::FreshDir("netclose"), false, true));
        // The joiner waits in the network set-up of its main menu.
        client->app->mainMenuShown = 1;
        client->app->drivers.playType = kNetworkPlay;
        client->app->drivers.setUpInProgress = 1;
    }
    void TearDown() override
    {
        client.reset();
        server.reset();
        testsupport::WarningLogTest::TearDown();
    }
    // The server's on-screen message lines, one a line.
    std::string ServerLines()
    {
        std::string all;
        GMessageList& lines = server->app->messageList;
        for (int i = 0; i < lines.Count(); ++i) all += std::string(lines.GetText(i)) + "\n";
        return all;
    }
};

TEST_F(NetworkClose, AJoinerClosedAsTheRaceStartsEndsAndTheServerTakesItsTruckOut)
{
    struct Case {
        const char* name;
        Moment moment;
    };
    const Case cases[] = {
        {"the close before the start's notice, in one frame", Moment::kBeforeTheStart},
        {"the close after the start's notice, in one frame", Moment::kAfterTheStart},
        {"the close as the menu ends for the race", Moment::kAsTheMenuEnds},
        {"the close at the first loading frame", Moment::kLoading},
        {"the close at the race's first frame", Moment::kFirstRaceFrame},
    };
    // Frames the joiner may still run after its close, and frames after which a joiner that runs
    // on is stopped so that the test can tell.
    constexpr int kPromptFrames = 3, kGiveUpFrames = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithTheJoinerInItsMenu());
        CGameApp& app = *client->app;
        CCar* joinerTruck = Truck(*server, "Joiner");
        ASSERT_NE(joinerTruck, nullptr);
        ASSERT_NE(joinerTruck->raceState, CCar::kLeft);

        bool heard = false, closed = false, racedOn = false, reachedRace = false;
        int framesAfter = 0;
        // The window's close request, as the window system (or a signal) gives it.
        auto close = [&] {
            closed = true;
            app.WindowProc(app.window, sys::kWmClose, 0, 0);
        };
        app.frameHook = [&] {
            // The server's race runs beside the joiner, frame for frame.
            server->Frame(20);
            client->now = server->now;
            auto* level = dynamic_cast<CLevel*>(app.liveLevel);
            if (level && !level->loading) reachedRace = true;
            if (closed) {
                if (++framesAfter > kGiveUpFrames && !racedOn) {
                    racedOn = true;
                    EndTheGame(app);
                }
                return;
            }
            if (!heard && app.liveMenu) {
                // The menu's poll hears the server's start: the start's notice is queued.
                if (c.moment == Moment::kBeforeTheStart) close();
                app.net.Poll();
                heard = true;
                if (c.moment == Moment::kAfterTheStart) close();
                return;
            }
            switch (c.moment) {
            case Moment::kAsTheMenuEnds:
                if (app.liveMenu && app.currentMode && app.currentMode->quit) close();
                break;
            case Moment::kLoading:
                if (level && level->loading) close();
                break;
            case Moment::kFirstRaceFrame:
                if (level && !level->loading) close();
                break;
            default:
                break;
            }
        };
        EXPECT_EQ(app.game.Run(), 1);
        app.frameHook = nullptr;
        ASSERT_TRUE(closed) << "the moment never came";
        EXPECT_FALSE(racedOn) << "the joiner ran on after its close";
        EXPECT_LE(framesAfter, kPromptFrames) << "the joiner ran " << framesAfter << " frames after its close";
        EXPECT_EQ(app.game.done, 1);
        if (c.moment < Moment::kFirstRaceFrame) {
            EXPECT_FALSE(reachedRace) << "the joiner's race ran";
        }
        EXPECT_FALSE(app.net.joined) << "the joiner is still in the session";

        // The server hears it go (not its silence): the truck leaves the race at once.
        const uint64_t closedAt = server->now;
        EXPECT_TRUE(server->RunUntil([&] { return joinerTruck->raceState == CCar::kLeft; }, 2.0f, 20));
        EXPECT_LT(server->now - closedAt, GNetSession::kSilenceLimit);
        EXPECT_NE(ServerLines().find("Client HOSTB exited the game"), std::string::npos)
            << "the server heard no goodbye; its lines:\n" << ServerLines();
    }
}

// When the joiner's server goes.
enum class Going {
    kWithTheStart,    // right behind its start: the joiner's menu hears both in one poll
    kAsTheMenuEnds,   // once the joiner's menu has ended for the race, before its race's first frame
    kInTheMenusLastPoll,   // then, heard by the menu's last poll
    kLoading,         // at the joiner's first loading frame
    kFirstRaceFrame,  // at the joiner's race's first frame once loaded
};

// The message boxes open over the mode's screens.
std::vector<CPlaneMessageBox*> OpenBoxes(CMode* mode)
{
    return mode ? testsupport::BoxesIn(mode->currentScreen) : std::vector<CPlaneMessageBox*>{};
}

TEST_F(NetworkClose, AJoinerWhoseServerGoesAsTheRaceStartsIsToldAndComesBackToTheMenus)
{
    struct Case {
        const char* name;
        Going going;
        bool goodbyeLost;   // the server falls silent: its goodbye never came
    };
    const Case cases[] = {
        {"the goodbye with the start", Going::kWithTheStart, false},
        {"the goodbye as the menu ends, heard as the race's pictures load", Going::kAsTheMenuEnds, false},
        {"the goodbye as the menu ends, heard by its last poll", Going::kInTheMenusLastPoll, false},
        {"the goodbye at the first loading frame", Going::kLoading, false},
        {"the goodbye at the race's first frame", Going::kFirstRaceFrame, false},
        {"silence from the start", Going::kWithTheStart, true},
        {"silence from the menu's end", Going::kAsTheMenuEnds, true},
        {"silence from the first loading frame", Going::kLoading, true},
        {"silence from the race's first frame", Going::kFirstRaceFrame, true},
    };
    constexpr const char* kClosedDown = "Server closed down!";
    constexpr const char* kSilent = "Player cannot connect to server. Do you want to reconnect?";
    // The joiner's frames once its server has gone, long enough on the joiner's clock for the
    // silence rule and a little more; a joiner still racing or waiting then is stopped so that the
    // test can tell.
    constexpr uint64_t kFrameMs = 50;
    constexpr int kGiveUpFrames = static_cast<int>(GNetSession::kSilenceLimit / kFrameMs) + 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithTheHostWaitingForTheJoiner());
        CGameApp& app = *client->app;

        bool heard = false, gone = false, raced = false, backInTheMenus = false, stuck = false;
        int framesAfter = 0;
        uint64_t goneAt = 0, toldAt = 0;
        std::string told;
        // A box is known by its address and its text: a box that closes may leave its memory to
        // the next one, as the Windows heap does.
        struct Seen {
            const CPlaneMessageBox* box = nullptr;
            std::string text;
            bool Is(const CPlaneMessageBox* b) const { return b && b == box && b->text == text; }
        };
        auto seen = [](const CPlaneMessageBox* b) { return Seen{b, b->text}; };
        Seen answered;
        // A box the menu showed before (its question on opening over a set-up) is not the news;
        // the news waits for its answer, which the player gives once the server has gone.
        std::vector<Seen> before;
        Seen answeredBefore;
        auto go = [&] {
            gone = true;
            for (const CPlaneMessageBox* b : OpenBoxes(app.currentMode)) before.push_back(seen(b));
            goneAt = client->now;
            // A host closed says goodbye as its session stops; one whose goodbye is lost is only
            // never heard again.
            if (!c.goodbyeLost) server->app->net.Stop();
        };
        app.frameHook = [&] {
            if (gone) {
                client->now += kFrameMs;
            } else {
                // The host's session runs beside the joiner, frame for frame.
                server->now += 20;
                client->now = server->now;
                server->app->net.Poll();
            }
            auto* level = dynamic_cast<CLevel*>(app.liveLevel);
            if (level) raced = true;
            if (gone) {
                if (!answered.box && ++framesAfter > kGiveUpFrames) {
                    stuck = true;
                    EndTheGame(app);
                    return;
                }
                // The boxes that tell the player something since the server went.
                std::vector<CPlaneMessageBox*> boxes = OpenBoxes(app.currentMode);
                std::erase_if(boxes, [&](CPlaneMessageBox* b) {
                    return std::any_of(before.begin(), before.end(), [b](const Seen& s) { return s.Is(b); });
                });
                if (answered.box && app.liveMenu && !app.liveLevel && boxes.empty()) {
                    // Back in the menus, the box answered: the test has seen what it came for.
                    backInTheMenus = true;
                    EndTheGame(app);
                    return;
                }
                // The player answers a box as it shows (its button clicked): OK, or No to
                // reconnecting.
                if (boxes.empty()) {
                    std::vector<CPlaneMessageBox*> standing = OpenBoxes(app.currentMode);
                    if (!standing.empty() && !answeredBefore.Is(standing.front())) {
                        // No to the question: the player keeps what it asked about.
                        answeredBefore = seen(standing.front());
                        const int button = standing.front()->buttonSet == kBoxButtonsOk ? 0 : 1;
                        app.queue.Post(CPlaneMessageBox::kMsgButton0 + button);
                        return;
                    }
                }
                CPlaneMessageBox* box = boxes.empty() ? nullptr : boxes.front();
                if (box && !answered.Is(box)) {
                    if (told.empty()) toldAt = client->now;
                    told += box->text + "\n";
                    answered = seen(box);
                    const int button = box->buttonSet == kBoxButtonsOk ? 0 : 1;
                    app.queue.Post(CPlaneMessageBox::kMsgButton0 + button);
                }
                return;
            }
            if (!heard && app.liveMenu) {
                if (c.going == Going::kWithTheStart) go();
                app.net.Poll();
                heard = true;
                return;
            }
            switch (c.going) {
            case Going::kAsTheMenuEnds:
                if (app.liveMenu && app.currentMode && app.currentMode->quit) go();
                break;
            case Going::kInTheMenusLastPoll:
                if (app.liveMenu && app.currentMode && app.currentMode->quit) {
                    go();
                    app.net.Poll();
                }
                break;
            case Going::kLoading:
                if (level && level->loading) go();
                break;
            case Going::kFirstRaceFrame:
                if (level && !level->loading) go();
                break;
            default:
                break;
            }
        };
        EXPECT_EQ(app.game.Run(), 1);
        app.frameHook = nullptr;
        ASSERT_TRUE(gone) << "the moment never came";
        EXPECT_FALSE(stuck) << "the joiner was told nothing for " << kGiveUpFrames << " frames after its server went"
                            << (raced ? " (it had entered its race)" : "");
        EXPECT_TRUE(backInTheMenus) << "the joiner was told: " << told;
        EXPECT_EQ(told, std::string(c.goodbyeLost ? kSilent : kClosedDown) + "\n");
        // A goodbye tells at once; only silence waits for its rule.
        if (!c.goodbyeLost && !told.empty()) {
            EXPECT_LT(toldAt - goneAt, GNetSession::kSilenceLimit);
        }
        EXPECT_FALSE(app.net.joined);
    }
}

// How a joiner's session ends under its network set-up, and the box that tells it so.
enum class Ending {
    kServerClosed,   // the host closed its game: its goodbye
    kServerCannotLoad,   // the host's load of the level failed
    kServerSilent,   // the host fell silent: nothing heard for the silence rule's time
};

// The step of the main menu that is open (its first child), or 0.
int OpenStep(CGameApp& app)
{
    CPlane* root = app.liveMenu ? app.currentMode->currentScreen : nullptr;
    return root && root->typeId == PLANE_MM_MAIN_MENU && root->firstChild ? root->firstChild->typeId : 0;
}

// A joiner's journey through its menus, the host's session beside it frame for frame: the stages in
// turn, each looking at the joiner's screens once a frame and acting when what it waits for is
// there (it then gives true, and the next stage takes over). The game ends once the last stage is
// done, or when a stage waited longer than a stage may take.
class Journey {
public:
    struct Stage {
        const char* name;
        std::function<bool()> done;
    };
    static constexpr uint64_t kFrameMs = 50;
    // Long enough for the silence rule's time, and a little more.
    static constexpr int kGiveUpFrames = static_cast<int>(GNetSession::kSilenceLimit / kFrameMs) + 200;

    Journey(testsupport::RaceHarness& joiner, testsupport::RaceHarness& host) : m_joiner(joiner), m_host(host) {}

    // Runs the joiner's game shell through the stages; the name of the stage it stood at when its
    // game ended ("" when every stage was done), and in `gaveUp` whether the journey stopped it.
    std::string Run(const std::vector<Stage>& stages, bool* gaveUp)
    {
        CGameApp& app = *m_joiner.app;
        size_t at = 0;
        int frames = 0;
        *gaveUp = false;
        app.frameHook = [&] {
            if (hostPolled) {
                m_host.now += kFrameMs;
                m_host.app->net.Poll();
            }
            m_joiner.now += kFrameMs;
            if (at == stages.size()) return;
            if (++frames > kGiveUpFrames) {
                *gaveUp = true;
                EndTheGame(app);
                return;
            }
            if (!stages[at].done()) return;
            ++at;
            frames = 0;
            if (at == stages.size()) EndTheGame(app);
        };
        EXPECT_EQ(app.game.Run(), 1);
        app.frameHook = nullptr;
        return at == stages.size() ? "" : stages[at].name;
    }

    bool hostPolled = true;   // the host's session runs (false: it has fallen silent)

private:
    testsupport::RaceHarness& m_joiner;
    testsupport::RaceHarness& m_host;
};

// The stage that opens a step of the joiner's set-up once its menu shows, with the session poll
// that joining started.
Journey::Stage OpenTheStep(CGameApp& app, int step)
{
    return {"the menu", [&app, step] {
                if (!app.liveMenu) return false;
                app.queue.Post(step);
                app.queue.Post(kMsgNetServerPoll);
                return true;
            }};
}

// The stage that waits for the step's screen to stand alone for a few frames, then acts.
Journey::Stage OnTheStep(CGameApp& app, int screen, std::function<void()> act)
{
    auto frames = std::make_shared<int>(0);
    return {"the set-up step", [&app, screen, act, frames] {
                if (OpenStep(app) != screen || !OpenBoxes(app.currentMode).empty() || ++*frames < 5) return false;
                act();
                return true;
            }};
}

// The stage where the player answers the box that shows (its key, as the player presses it) and
// notes what it said in `told`.
Journey::Stage AnswerTheBox(CGameApp& app, std::string& told, int key, const char* name = "the box")
{
    return {name, [&app, &told, key] {
                std::vector<CPlaneMessageBox*> boxes = OpenBoxes(app.currentMode);
                if (boxes.empty() || boxes.front()->chosen >= 0) return false;
                told += boxes.front()->text + "\n";
                app.queue.Post(key);
                return true;
            }};
}

// The stage that waits for the list where a network game is chosen, no box over it.
Journey::Stage BackAtTheNetworkChoice(CGameApp& app)
{
    return {"the network choice", [&app] {
                return OpenBoxes(app.currentMode).empty() && OpenStep(app) == PLANE_MM_MULTI_MODE;
            }};
}

// A joiner whose session ends while it sets up its network game is told so, whichever step of the
// set-up stands open (its truck screen, the gather-players screen where it waits, the ready-to-go
// screen the same menus show a host), and the box's leaving answer (OK, or No to reconnecting)
// ends the set-up: the menus show the list where a network game is chosen, the session is left
// and stopped, its poll and browse no longer run, and a network game chosen from there joins the
// host's next session.
TEST_F(NetworkClose, AJoinerWhoseSessionEndsOverItsSetUpLeavesItForTheNetworkChoice)
{
    struct Case {
        const char* name;
        int step;   // the message that opens the joiner's set-up step
        int screen;
        Ending ending;
        const char* told;
    };
    constexpr const char* kClosedDown = "Server closed down!";
    constexpr const char* kCannotLoad = "Server cannot initialize level...";
    constexpr const char* kSilent = "Player cannot connect to server. Do you want to reconnect?";
    const Case cases[] = {
        {"goodbye over the gather-players screen", kMsgGatherStep, PLANE_MM_MULTI_NET, Ending::kServerClosed,
         kClosedDown},
        {"goodbye over the ready-to-go screen", kMsgReadyStep, PLANE_MM_READY_TO_GO, Ending::kServerClosed,
         kClosedDown},
        {"goodbye over the truck screen", kMsgCarStep, PLANE_MM_CAR, Ending::kServerClosed, kClosedDown},
        {"failed load over the gather-players screen", kMsgGatherStep, PLANE_MM_MULTI_NET, Ending::kServerCannotLoad,
         kCannotLoad},
        {"silence over the gather-players screen", kMsgGatherStep, PLANE_MM_MULTI_NET, Ending::kServerSilent, kSilent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(JoinWithTheJoinerInItsMenu());
        CGameApp& app = *client->app;
        GNetSession& host = server->app->net;
        Journey journey(*client, *server);
        std::string told, leftPolls;
        // OK, or No (Esc) to reconnecting.
        const int answer = c.ending == Ending::kServerSilent ? CPlaneMessageBox::kMsgEsc : CPlaneMessageBox::kMsgEnter;
        auto settled = std::make_shared<int>(0);
        const std::vector<Journey::Stage> stages = {
            OpenTheStep(app, c.step),
            OnTheStep(app, c.screen,
                      [&] {
                          EXPECT_TRUE(app.net.joined);
                          switch (c.ending) {
                          case Ending::kServerClosed: host.Stop(); break;   // the goodbye goes as it stops
                          case Ending::kServerCannotLoad: host.SendValue(P_I_INITIALIZATION_ERROR, 0); break;
                          case Ending::kServerSilent: journey.hostPolled = false; break;
                          }
                      }),
            AnswerTheBox(app, told, answer),
            BackAtTheNetworkChoice(app),
            {"settled at the network choice",
             [&] {
                 // Longer than either period of the polls.
                 if (++*settled < 10) return false;
                 EXPECT_FALSE(app.net.IsStarted()) << "the session still runs";
                 EXPECT_FALSE(app.net.joined);
                 EXPECT_EQ(app.drivers.setUpInProgress, 0);
                 // Nothing waits to poll or browse a session, now or later.
                 GMessage m;
                 for (int poll : {kMsgNetServerPoll, kMsgNetBrowse})
                     while (app.queue.TakeFirst(m, poll)) leftPolls += std::to_string(m.id) + " ";
                 std::vector<GMessage> delayed;
                 while (app.queue.TakeDue(m)) delayed.push_back(m);
                 for (const GMessage& d : delayed) {
                     if (d.id == kMsgNetServerPoll || d.id == kMsgNetBrowse) leftPolls += std::to_string(d.id) + " ";
                     else app.queue.PostDelayed(d.id, 0, d.arg1, d.arg2);
                 }
                 // The host starts a new session, and the player chooses a network game again:
                 // "Network Game", the driver as it stands, then the server list.
                 host.Stop();
                 host.NewSessionId();
                 EXPECT_EQ(host.Start(), 1) << "the host's new session did not start";
                 host.ResetPlayers();
                 host.SetLocalPlayerValue(1);
                 journey.hostPolled = true;
                 app.queue.Post(kMsgNetworkEntry);
                 return true;
             }},
            {"the driver screen",
             [&] {
                 if (OpenStep(app) != PLANE_MM_DRIVER) return false;
                 app.queue.Post(kMsgMenuEnter);
                 return true;
             }},
            {"the server list",
             [&] {
                 // The server found: "Join Game" joins it.
                 if (OpenStep(app) != PLANE_MM_MULTI_SERVER || app.net.foundServers.size() != 1 || app.net.joined ||
                     app.net.IsConnecting())
                     return false;
                 app.queue.Post(kMsgJoinServer);
                 return true;
             }},
            {"joined again",
             [&] {
                 return app.net.joined && app.net.players.size() == 2 && host.players.size() == 2 &&
                        OpenStep(app) == PLANE_MM_CAR;
             }},
        };
        bool gaveUp = false;
        const std::string stoodAt = journey.Run(stages, &gaveUp);
        EXPECT_EQ(stoodAt, "") << "the joiner stood on screen " << OpenStep(app) << "; it was told: " << told;
        EXPECT_EQ(told, std::string(c.told) + "\n");
        EXPECT_EQ(leftPolls, "") << "polls left running after the session ended";
    }
}

// A joiner's host closes while the player has a question of the menus open over its set-up: the
// player answers the question, and its answer does what the question says (No keeps the screen it
// stood on, Yes goes where the question said, Yes to the Exit ends the program); then "Server
// closed down!" shows, and its OK leads to the list where a network game is chosen. Until the
// answer the question stands alone over the screen: the news came beside it, drawn under it and
// taking the player's keys, which answered the unseen box and closed both.
TEST_F(NetworkClose, TheServerClosingOverAJoinersQuestionIsToldOnceTheQuestionIsAnswered)
{
    constexpr const char* kSettings = "All current settings will be lost, do you want to continue?";
    constexpr const char* kNetworkMode = "Do you want to exit network mode?";
#ifdef _WIN32
    constexpr const char* kExit = "Do you really want to leave the game and return to Windows?";
#else
    constexpr const char* kExit = "Do you really want to leave the game and return to the desktop?";
#endif
    struct Case {
        const char* name;
        int step;   // the set-up step the question is asked over
        int screen;
        int ask;    // what the player chose there
        const char* question;
        int key;    // the answer: Enter Yes, Esc No
        int after;  // the step open once the question is answered; 0: the program ends
    };
    const int yes = CPlaneMessageBox::kMsgEnter, no = CPlaneMessageBox::kMsgEsc;
    const Case cases[] = {
        {"No to losing the settings", kMsgGatherStep, PLANE_MM_MULTI_NET, kMsgSinglePlayerEvent, kSettings, no,
         PLANE_MM_MULTI_NET},
        {"Yes to losing the settings", kMsgGatherStep, PLANE_MM_MULTI_NET, kMsgSinglePlayerEvent, kSettings, yes,
         PLANE_MM_SINGLE_GAME_MODE},
        {"No to leaving network mode", kMsgCarStep, PLANE_MM_CAR, kMsgMenuBack, kNetworkMode, no, PLANE_MM_CAR},
        {"Yes to leaving network mode", kMsgCarStep, PLANE_MM_CAR, kMsgMenuBack, kNetworkMode, yes,
         PLANE_MM_SINGLE_GAME_MODE},
        {"No to the Exit", kMsgGatherStep, PLANE_MM_MULTI_NET, kMsgExitItem, kExit, no, PLANE_MM_MULTI_NET},
        {"Yes to the Exit", kMsgGatherStep, PLANE_MM_MULTI_NET, kMsgExitItem, kExit, yes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(JoinWithTheJoinerInItsMenu());
        CGameApp& app = *client->app;
        Journey journey(*client, *server);
        std::string told, under;
        std::vector<Journey::Stage> stages = {
            OpenTheStep(app, c.step),
            OnTheStep(app, c.screen, [&] { app.queue.Post(c.ask); }),
            {"the question",
             [&] {
                 std::vector<CPlaneMessageBox*> boxes = OpenBoxes(app.currentMode);
                 if (boxes.size() != 1 || boxes.front()->text != c.question) return false;
                 server->app->net.Stop();   // the host closes: its goodbye
                 return true;
             }},
            {"the goodbye heard",
             [&] {
                 if (app.net.joined) return false;
                 // The question stands alone over the screen, as the player left it.
                 EXPECT_EQ(testsupport::BoxTexts(app.currentMode ? app.currentMode->currentScreen : nullptr),
                           std::string(c.question) + "\n")
                     << "the boxes standing once the goodbye came";
                 return true;
             }},
            AnswerTheBox(app, told, c.key, "the answer"),
        };
        if (c.after) {
            stages.push_back({"the news",
                              [&] {
                                  std::vector<CPlaneMessageBox*> boxes = OpenBoxes(app.currentMode);
                                  if (boxes.empty()) return false;
                                  under = std::to_string(OpenStep(app));
                                  return true;
                              }});
            stages.push_back(AnswerTheBox(app, told, yes, "the news answered"));
            stages.push_back(BackAtTheNetworkChoice(app));
        } else {
            // The program ends by itself: this stage is never done.
            stages.push_back({"the program's end", [] { return false; }});
        }
        bool gaveUp = false;
        const std::string stoodAt = journey.Run(stages, &gaveUp);
        EXPECT_FALSE(gaveUp) << "the joiner stood at " << stoodAt << " on screen " << OpenStep(app)
                             << "; it was told: " << told;
        if (c.after) {
            EXPECT_EQ(stoodAt, "");
            EXPECT_EQ(told, std::string(c.question) + "\nServer closed down!\n");
            EXPECT_EQ(under, std::to_string(c.after)) << "the screen the question's answer left under the news";
        } else {
            // Yes to the Exit ended the program (as a quit: the shell's run gives 1, the program 0).
            EXPECT_EQ(stoodAt, "the program's end");
            EXPECT_EQ(app.quitGame, 1);
            EXPECT_EQ(told, std::string(c.question) + "\n");
        }
        EXPECT_FALSE(app.net.joined);
    }
}

} // namespace
