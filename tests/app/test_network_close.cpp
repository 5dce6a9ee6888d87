// A joiner's program closed as its network race starts ends, and says goodbye: the server takes
// its truck out of the race at once, as for a computer that leaves. The joiner runs the whole game
// shell (its menu, then its race) on the race harness, joined to a server on the in-memory network;
// the close comes as the window's close request, at each moment from the server's start to the
// joiner's first race frame.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "gfx2d/CMode.h"
#include "gfx2d/GMessageList.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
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

class NetworkClose : public testsupport::WarningLogTest, protected testsupport::NetRacePair {
protected:
    // Both computers made and joined, the joiner in its menu's network set-up; the server has
    // started the race and runs it.
    void StartWithTheJoinerInItsMenu()
    {
        // The joiner's shell shows its menu first: it needs the game's pictures and fonts.
        ASSERT_TRUE(Join(testsupport::FreshDir("netclose"), false, true));
        // The joiner waits in the network set-up of its main menu.
        client->app->mainMenuShown = 1;
        client->app->drivers.playType = kNetworkPlay;
        client->app->drivers.setUpInProgress = 1;
        // The host starts the race and loads it; the joiner, as far as the server knows, has
        // loaded too, so the server's race runs on from here whatever the joiner does.
        GNetSession& s = server->app->net;
        s.ForceState(1);
        s.clients.at(0)->gameState = 2;
        ASSERT_EQ(server->Start(0), 1);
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
                    app.quitGame = 1;
                    if (app.currentMode) app.currentMode->quit = 1;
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

} // namespace
