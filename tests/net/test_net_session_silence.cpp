#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "net/NetSessionRig.h"

// How long a computer may stay silent, and what a running race tells the computers that look for
// a game: a computer whose program died is gone within seconds, and a server whose race runs is
// listed as started and takes nobody new.

using netrig::At;
using netrig::Computer;
using netrig::ConnectRequest;
using netrig::RawPeer;
using netrig::Step;

using NetSilence = netrig::TwoComputers;

namespace {

// Whether the on-screen messages hold that line.
bool Shows(Computer& c, const std::string& text)
{
    for (int i = 0; i < c.app.messageList.Count(); ++i)
        if (text == c.app.messageList.GetText(i)) return true;
    return false;
}

} // namespace

// The joining computer's program dies: the server drops it once it has been unheard for ten
// seconds, not before, and says so on screen. The server's program dies: its client warns after
// five seconds and gives it up after ten, with the notices whose boxes say so.
TEST_F(NetSilence, AComputerUnheardForTenSecondsIsDroppedOnEitherSide)
{
    for (bool serverDies : {false, true}) {
        SCOPED_TRACE(serverDies ? "the server dies" : "the client dies");
        MakeComputersInMemory();
        Connect();
        // Both run a while; then only one, which first reads what the other sent last.
        RunUntil([] { return false; }, 3000);
        Computer& alive = serverDies ? *client : *server;
        Step(alive);
        alive.TakeNotices();
        alive.posted.clear();
        const uint32_t lastHeard =
            serverDies ? client->session.lastHeard : server->session.clients.at(0)->lastHeard;
        uint64_t warnedAt = 0, goneAt = 0;
        for (int t = 0; t < 20000 && !goneAt; t += 100) {
            Step(alive);
            if (alive.session.warningShown && !warnedAt) warnedAt = alive.clock;
            const bool gone = serverDies ? alive.session.mode == GNetSession::kModeNone : alive.session.clients.empty();
            if (gone) goneAt = alive.clock;
        }
        ASSERT_NE(goneAt, 0u);
        const uint64_t silence = goneAt - lastHeard;
        EXPECT_GT(silence, 10000u);
        EXPECT_LE(silence, 10100u);
        alive.TakeNotices();
        std::vector<int> ids;
        for (const GMessage& p : alive.posted) ids.push_back(p.id);
        if (serverDies) {
            EXPECT_GT(warnedAt - lastHeard, 5000u);
            EXPECT_LE(warnedAt - lastHeard, 5100u);
            EXPECT_TRUE(Shows(alive, "Warning. No ping to server."));
            EXPECT_EQ(ids, (std::vector<int>{GNetSession::kNoticeServerSilent, GNetSession::kNoticePlayers,
                                             GNetSession::kNoticeDropped}));
        } else {
            EXPECT_TRUE(Shows(alive, "Client HOSTB disconnected from server"));
            EXPECT_EQ(ids, std::vector<int>{GNetSession::kNoticePlayers});
            EXPECT_EQ(alive.session.players.size(), 1u);
        }
    }
}

// From the moment the server starts its race until it leaves it again, it is listed as started:
// the servers screen refuses to join it, and the server refuses a computer that asks all the same,
// its loading included (the others would wait for good for a computer that never loads).
TEST_F(NetSilence, ARunningRaceIsListedAsStartedAndTakesNobodyNew)
{
    MakeComputersInMemory();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    s.SetLocalPlayerValue(5);
    ASSERT_TRUE(RunUntil([&] { return !c.foundServers.empty() && c.foundServers[0]->setup.stage == 5; }));
    RawPeer stranger(5, memory.get());
    int id = 900;
    for (int state : {1, 2, 3, 4}) {
        SCOPED_TRACE(state);
        s.ForceState(state);
        // Within the browse's period, and it stays so.
        EXPECT_TRUE(RunUntil([&] { return c.foundServers.at(0)->setup.stage == kNetStageStarted; }, 1100));
        RunUntil([] { return false; }, 1500);
        EXPECT_EQ(c.foundServers.at(0)->setup.stage, kNetStageStarted);
        GNetMessage m;
        GNetBuild(m, ++id, ConnectRequest(1));
        stranger.rejects.clear();
        stranger.Send(m, At(2, port));
        s.Poll();
        stranger.Read();
        ASSERT_EQ(stranger.rejects.size(), 1u);
        EXPECT_EQ(stranger.rejects[0], "Game is started by now...");
        EXPECT_TRUE(s.clients.empty());
    }
    // Idle again (a new race is set up): the menu's stage shows again.
    s.ForceState(0);
    EXPECT_TRUE(RunUntil([&] { return c.foundServers.at(0)->setup.stage == 5; }, 1100));
}
