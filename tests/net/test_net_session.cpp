#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "net/GNetCatalogue.h"
#include "net/GNetLossyTransport.h"
#include "net/GNetSession.h"
#include "net/LoopbackProbe.h"
#include "net/NetSessionRig.h"

using netrig::Computer;
using netrig::Step;

using NetSessionTest = netrig::TwoComputers;

TEST_F(NetSessionTest, ClientListsTheServerAndConnects)
{
    MakeComputers();
    EXPECT_GT(server->udp->listenSocket, 0);
    EXPECT_LE(client->udp->listenSocket, 0) << "the second computer on one machine cannot listen";

    ASSERT_TRUE(RunUntil([&] { return !client->session.foundServers.empty(); }));
    const GNetServerInfo& found = *client->session.foundServers[0];
    EXPECT_EQ(found.displayName, "HOSTA");
    EXPECT_EQ(found.driverName, "Driver of HOSTA");
    EXPECT_EQ(found.setup.gameMode, 1);
    EXPECT_EQ(found.setup.stage, 1);
    EXPECT_EQ(found.sessionId, server->session.sessionId);
    // Listed under the host its answer came from (Wine sends every loopback socket's datagrams
    // from 127.0.0.1), on the session port.
    const char* host = netrig::LoopbackSendersDistinct() ? "127.0.0.2:" : "127.0.0.1:";
    EXPECT_EQ(found.addressText, host + std::to_string(port));
    // Further answers that say the same are no change.
    for (int i = 0; i < 3; ++i) {
        client->clock += 1100;
        server->session.Poll();
        EXPECT_EQ(client->session.BrowseServers(), 0);
    }
    EXPECT_EQ(client->session.foundServers.size(), 1u);
    server->clock += 1100;
    server->session.BrowseServers();
    server->session.Poll();
    server->session.BrowseServers();
    EXPECT_TRUE(server->session.foundServers.empty()) << "a server answering the computer itself is not listed";

    Connect();
    EXPECT_EQ(Drivers(server->session), Drivers(client->session));
    EXPECT_GE(server->Count(GNetSession::kNoticePlayers), 1);
    EXPECT_GE(client->Count(GNetSession::kNoticePlayers), 1);

    // A repeated request is answered with an accept again, and adds no one.
    GNetSession& c = client->session;
    GNetConnect again{"brakkard", {}, "HOSTB"};
    GNetPlayerInfo me;
    c.FillLocalPlayer(me, 0);
    again.players.push_back(me);
    GNetMessage m;
    sys::SockAddr from;
    while (c.serverConnection.transport->ReadMessage(c.serverConnection.socket, m, from) > 0) {
    }
    GNetBuild(m, c.sessionId, again);
    c.serverConnection.transport->WriteMessage(c.serverConnection.socket, m, c.foundServers[0]->address);
    server->clock += 100;
    server->session.Poll();
    std::vector<int> answers;
    GNetMessage answer;
    for (int length; (length = c.serverConnection.transport->ReadMessage(c.serverConnection.socket, answer, from)) > 0;) {
        int id = -1, sender = 0;
        if (answer.Accept(length) && GNetReadHeader(answer, &id, &sender)) answers.push_back(id);
    }
    EXPECT_NE(std::find(answers.begin(), answers.end(), P_A_ACCEPT), answers.end());
    EXPECT_EQ(server->session.players.size(), 2u);
    EXPECT_EQ(server->session.clients.size(), 1u);

    // A change of a player travels to the other computer.
    client->host.locals[0].driverName = "Renamed";
    client->session.SyncLocalPlayers();
    ASSERT_TRUE(RunUntil([&] { return server->session.FindPlayer(c.sessionId, 0)->driverName == "Renamed"; }));
    server->host.locals.push_back({"Second", "t_dune", 1, 0});
    server->session.SyncLocalPlayers();
    ASSERT_TRUE(RunUntil([&] { return c.players.size() == 3; }));
    EXPECT_EQ(Drivers(server->session), Drivers(c));
}

TEST_F(NetSessionTest, RaceStartMovesBothComputersThroughTheStates)
{
    MakeComputers();
    Connect();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    server->TakeNotices();
    client->TakeNotices();

    s.ForceState(1);
    ASSERT_TRUE(RunUntil([&] { return c.commonState == 1; }));
    s.SetState(2);   // the server has loaded; the client still loads
    EXPECT_EQ(s.commonState, 1);
    server->TakeNotices();
    ASSERT_FALSE(server->posted.empty());
    EXPECT_EQ(server->posted.back().id, GNetSession::kNoticeStartedOn);
    EXPECT_EQ(server->posted.back().arg1, 1);
    EXPECT_EQ(server->posted.back().arg2, 2);
    ASSERT_TRUE(RunUntil([&] { return client->Count(GNetSession::kNoticeStartedOn) > 0; }));

    c.SetState(2);
    ASSERT_TRUE(RunUntil([&] { return s.commonState == 2 && c.commonState == 2; }));
    s.ForceState(3);
    ASSERT_TRUE(RunUntil([&] { return c.commonState == 3; }));
    s.ForceState(4);
    ASSERT_TRUE(RunUntil([&] { return c.commonState == 4; }));
    // Run on: the repeats of each state with the pings change nothing.
    RunUntil([] { return false; }, 5000);
    EXPECT_EQ(client->Count(GNetSession::kNoticeRaceStarting), 1);
    EXPECT_EQ(client->Count(GNetSession::kNoticeGo), 1);
    EXPECT_EQ(c.localState, 4);
}

// Two new players look alike: both "Player 1" on a computer named "vm". A client's key message
// steers the car of the player it names by the sending computer and the player's index, never
// the server's own lookalike; the server's id in a packet from the client's socket steers nothing.
TEST_F(NetSessionTest, KeysOfLookalikePlayersSteerOnlyTheSendersCar)
{
    MakeComputers();
    for (Computer* computer : {server.get(), client.get()}) {
        std::snprintf(computer->session.hostName, sizeof computer->session.hostName, "%s", "vm");
        computer->host.locals[0].driverName = "Player 1";
    }
    server->session.SyncLocalPlayers();
    Connect();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    ASSERT_EQ(s.players.size(), 2u);
    int cars[2] = {};   // stand-ins: only told apart
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s.players[i]->driverName, "Player 1");
        EXPECT_EQ(s.players[i]->hostName, "vm");
        s.players[i]->car = reinterpret_cast<CCar*>(&cars[i]);
    }
    std::vector<CCar*> steered;
    s.SetKeySink([&](GNetPlayerInfo& p, int, const uint8_t*) { steered.push_back(p.car); });
    GNetClientKeys keys;
    keys.tick = 10;
    keys.snapshots.resize(1);
    keys.snapshots[0].playerIndex = 0;
    keys.snapshots[0].controls[2] = 1;   // accelerate
    GNetBuild(c.message, c.sessionId, keys);
    c.SendBuffer(nullptr);
    s.Poll();
    ASSERT_EQ(steered.size(), 1u);
    EXPECT_EQ(steered[0], s.FindPlayer(c.sessionId, 0)->car);
    EXPECT_NE(steered[0], s.FindPlayer(s.sessionId, 0)->car);

    GNetBuild(c.message, s.sessionId, keys);
    c.SendBuffer(nullptr);
    s.Poll();
    EXPECT_EQ(steered.size(), 1u);
}

TEST_F(NetSessionTest, LossyNetworkStillAgreesAndReachesRacing)
{
    for (uint32_t seed : {11u, 2027u, 90001u}) {
        SCOPED_TRACE(seed);
        auto lossyA = std::make_unique<GNetLossyTransport>(0.2, 0.2, seed);
        auto lossyB = std::make_unique<GNetLossyTransport>(0.2, 0.2, seed * 7 + 1);
        GNetLossyTransport* a = lossyA.get();
        GNetLossyTransport* b = lossyB.get();
        MakeComputers(std::move(lossyA), std::move(lossyB));
        Connect();
        GNetSession& s = server->session;
        GNetSession& c = client->session;
        ASSERT_TRUE(RunUntil([&] { return Drivers(s) == Drivers(c); }));
        uint64_t start = server->clock;
        s.ForceState(1);
        bool clientLoaded = false, serverLoaded = false, forced3 = false;
        ASSERT_TRUE(RunUntil([&] {
            if (c.commonState >= 1 && !clientLoaded) {
                clientLoaded = true;
                c.SetState(2);
            }
            if (!serverLoaded) {
                serverLoaded = true;
                s.SetState(2);
            }
            if (s.commonState == 2 && !forced3) {
                forced3 = true;
                s.ForceState(3);
            }
            return s.commonState == 3 && c.commonState == 3;
        }));
        EXPECT_LE(server->clock - start, 30000u);
        EXPECT_EQ(client->Count(GNetSession::kNoticeRaceStarting), 1);
        EXPECT_EQ(client->Count(GNetSession::kNoticeGo), 1);
        EXPECT_GT(a->dropped + b->dropped, 0);
        server.reset();
        client.reset();
    }
}

// Three computers in the menus; the third leaves, and the server's word of it to the joiner is
// lost on the way. The joiner's list follows the server's with the server's next ping all the
// same: the third's player leaves it (and the gather-players screen hears of it) within the ping
// period, where it stood until the race started.
TEST_F(NetSessionTest, ADepartureLostInTheMenusLeavesTheJoinersListWithinAPing)
{
    MakeComputersInMemory();
    Connect();
    Computer third("HOSTC", 4, port, *memory);
    ASSERT_EQ(third.session.Start(), 1);
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    const auto stepAll = [&](Computer* also) {
        Step(*server);
        Step(*client);
        if (also) Step(*also);
    };
    for (int t = 0; t < 30000 && third.session.foundServers.empty(); t += 100) stepAll(&third);
    ASSERT_FALSE(third.session.foundServers.empty());
    third.session.selectedServer = 0;
    third.session.BeginConnect();
    for (int t = 0; t < 30000 && !(c.players.size() == 3 && third.session.players.size() == 3); t += 100)
        stepAll(&third);
    ASSERT_EQ(s.players.size(), 3u);
    ASSERT_EQ(c.players.size(), 3u);

    third.session.LeaveServer();
    Step(*server);
    ASSERT_EQ(s.players.size(), 2u);
    // The server's word to the joiner, waiting at the joiner's socket, is lost.
    auto& waiting = memory->Find(c.serverConnection.socket)->queue;
    const size_t before = waiting.size();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [](const GNetMemoryNetwork::Datagram& d) { return d.bytes[4] == P_I_CLIENT_EXIT; }),
                  waiting.end());
    ASSERT_LT(waiting.size(), before) << "the server told the joiner nothing";

    const int noticesBefore = client->Count(GNetSession::kNoticePlayers);
    const uint64_t lost = client->clock;
    ASSERT_TRUE(RunUntil([&] { return c.players.size() == 2; }, 5000)) << "the third's player stays on the joiner's list";
    EXPECT_LE(client->clock - lost, GNetSession::kPingPeriod + 200);
    EXPECT_EQ(Drivers(c), Drivers(s));
    EXPECT_GT(client->Count(GNetSession::kNoticePlayers), noticesBefore);
    // The list stays the server's.
    RunUntil([] { return false; }, 5000);
    EXPECT_EQ(Drivers(c), Drivers(s));
}
