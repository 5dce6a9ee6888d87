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
#include "net/GNetMemoryTransport.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "support/TestSupport.h"
#include "sys/SysWindow.h"

namespace {

using testsupport::RaceHarness;

constexpr int kSessionPort = 9696;

// When the joiner's window is asked to close.
enum class Moment {
    kBeforeTheStart,   // in the menu frame that hears the start, its quit before the start's notice
    kAfterTheStart,    // in that frame, after the notice
    kAsTheMenuEnds,    // once the menu has ended for the race, before the race's first frame
    kLoading,          // at the race's first loading frame
    kFirstRaceFrame,   // at the race's first frame once loaded
};

class NetworkClose : public testsupport::WarningLogTest {
protected:
    // Both computers made and joined, the joiner in its menu's network set-up; the server has
    // started the race and runs it.
    void Make()
    {
        client.reset();
        server.reset();
        RaceHarness::Options options;
        options.startDelay = 0.0f;
        const auto folder = testsupport::FreshDir("netclose");
        server = std::make_unique<RaceHarness>(folder / "server", options);
        // The joiner's shell shows its menu first: it needs the game's pictures and fonts.
        options.pictures = true;
        client = std::make_unique<RaceHarness>(folder / "client", options);
        ASSERT_TRUE(server->ready && client->ready);
        server->app->drivers.GetPlayerDriver(0)->name = "Host";
        client->app->drivers.GetPlayerDriver(0)->name = "Joiner";
        Prepare(*server, 0x7F000002u, "HOSTA");
        Prepare(*client, 0x7F000003u, "HOSTB");
        GNetSession& s = server->app->net;
        GNetSession& c = client->app->net;
        s.gameMode = kCircuitRace;
        s.levelKey = c.levelKey = "demo";
        s.variantKey = c.variantKey = "day";
        s.ResetPlayers();
        s.SetLocalPlayerValue(1);
        ASSERT_TRUE(Poll([&] { return !c.foundServers.empty(); }));
        c.selectedServer = 0;
        c.BeginConnect();
        ASSERT_TRUE(Poll([&] { return c.connected && !c.IsConnecting() && s.players.size() == 2 && c.players.size() == 2; }));
        // The joiner waits in the network set-up of its main menu.
        client->app->mainMenuShown = 1;
        client->app->drivers.playType = kNetworkPlay;
        client->app->drivers.setUpInProgress = 1;
        // The host starts the race and loads it; the joiner, as far as the server knows, has
        // loaded too, so the server's race runs on from here whatever the joiner does.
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
    void Prepare(RaceHarness& h, uint32_t address, const char* name)
    {
        auto transport = std::make_unique<GNetMemoryTransport>(network, address);
        transport->sessionPort = kSessionPort;
        GNetSession& session = h.app->net;
        session.SetTransport(std::move(transport));
        session.fixedHostName = name;
        session.SetClock([&h] { return h.now; });
        ASSERT_EQ(session.Start(), 1);
    }
    // The sessions alone, as the menus poll them, 100 ms at a time.
    template <class Done> bool Poll(Done done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            server->now += 100;
            client->now = server->now;
            for (RaceHarness* h : {server.get(), client.get()}) {
                GNetSession& session = h->app->net;
                if (session.IsConnecting()) session.PollConnect();
                else session.Poll();
                if (session.mode != GNetSession::kModeServer) session.BrowseServers();
            }
        }
        return done();
    }
    CCar* ServerTruck(const char* driver)
    {
        for (CControl* c : server->app->rigidBodies.Cars())
            if (static_cast<CCar*>(c)->driverName == driver) return static_cast<CCar*>(c);
        return nullptr;
    }
    // The server's on-screen message lines, one a line.
    std::string ServerLines()
    {
        std::string all;
        GMessageList& lines = server->app->messageList;
        for (int i = 0; i < lines.Count(); ++i) all += std::string(lines.GetText(i)) + "\n";
        return all;
    }

    GNetMemoryNetwork network;   // first: the computers close their sockets on it
    std::unique_ptr<RaceHarness> server, client;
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
        ASSERT_NO_FATAL_FAILURE(Make());
        CGameApp& app = *client->app;
        CCar* joinerTruck = ServerTruck("Joiner");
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
