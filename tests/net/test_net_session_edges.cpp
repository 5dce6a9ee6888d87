#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "net/LoopbackProbe.h"
#include "net/NetSessionRig.h"
#include "support/TestSupport.h"

using netrig::At;
using netrig::Computer;
using netrig::ConnectRequest;
using netrig::RawPeer;
using netrig::Step;

using NetSessionEdges = netrig::TwoComputers;

namespace {

// A remote player record of computer `owner`.
std::unique_ptr<GNetPlayerInfo> Remote(int owner, int index)
{
    auto p = std::make_unique<GNetPlayerInfo>();
    p->ownerSessionId = owner;
    p->index = index;
    p->driverName = "R" + std::to_string(owner) + "/" + std::to_string(index);
    return p;
}

// A client record without a socket: what it is sent goes nowhere.
std::unique_ptr<GNetClient> QuietClient(int id, int state)
{
    auto c = std::make_unique<GNetClient>();
    c->sessionId = id;
    c->gameState = state;
    return c;
}

} // namespace

TEST(NetSessionText, HostNamesKeepWhatStandsBeforeTheFirstDot)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"garage.local", "garage"}, {"a.b.c", "a"}, {"192.168.1.7", "192.168.1.7"}, {"10.0.0.1x.lan", "10"},
        {"plain", "plain"},         {"", ""},
    };
    for (const Case& c : cases) {
        char name[256];
        std::snprintf(name, sizeof name, "%s", c.in);
        GNetSession::TrimHostName(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
}

TEST(NetSessionText, DisplayNamesAreMadeUniqueAndTheSearchEnds)
{
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        const char* out;
    } cases[] = {
        {"PC", {}, "PC"},
        {"PC", {"PC"}, "PC 0"},
        {"PC", {"PC", "PC 0"}, "PC 1"},
        {"PC", {"PC 0", "PC"}, "PC 1"},
        {"BOX9", {"BOX9"}, "BOX:"},                        // a digit counts on
        {"", {""}, " 0"},                                  // an empty name is never read before its start
        {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJKLMNOP"}, "ABCDEFGHIJKLMNOQ"},   // 15 or more: the last one counts on
    };
    for (const Case& c : cases) EXPECT_EQ(GNetSession::UniqueDisplayName(c.name, c.taken), c.out) << c.name;

    // A name ending in the last printable code among many taken still ends, and differs.
    std::vector<std::string> taken = {"ABCDEFGHIJKLMNO~"};
    for (int i = 0; i < 100; ++i) taken.push_back("ABCDEFGHIJKLMNO~" + std::to_string(i));
    std::string unique = GNetSession::UniqueDisplayName("ABCDEFGHIJKLMNO~", taken);
    EXPECT_EQ(std::find(taken.begin(), taken.end(), unique), taken.end());
}

TEST(NetSessionText, LanguageTextsAreFormatsOnlyWithTheEnglishArguments)
{
    // The built-in text of 31 takes one string.
    EXPECT_EQ(GNetSession::NetText(31, "Client %s exited the game", "PC"), "Client PC exited the game");
    // A text whose conversions differ from the English one is not trusted as a format.
    EXPECT_EQ(GNetSession::NetText(21, "Client %s exited the game", "PC"), "Client PC exited the game");
}

TEST_F(NetSessionEdges, StartStopAndTheStateBeforeStart)
{
    Computer lone("LONE", 2, port);
    GNetSession& s = lone.session;
    s.Stop();   // never started: nothing happens
    EXPECT_FALSE(s.IsStarted());
    s.SetState(2);
    EXPECT_EQ(s.commonState, 2) << "a local race sets the common state at once";
    ASSERT_EQ(s.Start(), 1);
    EXPECT_EQ(s.commonState, 0);
    EXPECT_EQ(s.sessionPort, port);
    EXPECT_STREQ(s.hostName, "LONE");
    EXPECT_EQ(s.serverName, "UNNAMED");
    s.SetState(2);
    EXPECT_EQ(s.commonState, 0) << "once started, mode none waits for a server";
    EXPECT_EQ(s.localState, 2);
    s.Stop();
    EXPECT_EQ(s.localState, 0);
    EXPECT_EQ(s.mode, GNetSession::kModeNone);
}

TEST_F(NetSessionEdges, ReadParamsClampsAndWritesBack)
{
    Computer lone("LONE", 2, port);
    gc->config.SetString("network", "DELAY", "500");
    gc->config.SetString("network", "POS_INTERP", "0");
    lone.session.ReadParams();
    EXPECT_EQ(lone.session.params.values[NET_DELAY], 100.0f);
    EXPECT_FLOAT_EQ(lone.session.params.values[NET_POS_INTERP], 0.01f);
    EXPECT_EQ(lone.session.params.values[NET_MAX_DELAY], 100.0f) << "a missing key takes its default";
    lone.session.DefaultParams();
    EXPECT_EQ(lone.session.params.values[NET_DELAY], 20.0f);
}

TEST_F(NetSessionEdges, SyncLocalPlayersRemovesReaddsAndReusesRecords)
{
    Computer lone("LONE", 2, port);
    GNetSession& s = lone.session;
    ASSERT_EQ(s.Start(), 1);
    s.ResetPlayers();
    ASSERT_EQ(s.players.size(), 1u);
    // This computer's record at index 1 only, and one active player.
    s.players[0]->index = 1;
    GNetPlayerInfo* kept = s.players[0].get();
    s.SyncLocalPlayers();
    ASSERT_EQ(s.players.size(), 1u);
    EXPECT_EQ(s.players[0]->index, 0);
    ASSERT_EQ(s.freePlayers.size(), 1u);
    EXPECT_EQ(s.freePlayers[0].get(), kept);
    // The removed record comes back when a second player does.
    lone.host.locals.push_back({"Two", "t_dune", 0, 0});
    s.SyncLocalPlayers();
    ASSERT_EQ(s.players.size(), 2u);
    EXPECT_EQ(s.FindPlayer(s.sessionId, 1), kept);
    EXPECT_EQ(kept->driverName, "Two");

    // A new set-up stage of this computer's players is news for its own player list too.
    lone.TakeNotices();
    const int before = lone.Count(GNetSession::kNoticePlayers);
    s.SetLocalPlayerValue(3);
    EXPECT_EQ(lone.Count(GNetSession::kNoticePlayers), before + 1);
    EXPECT_EQ(s.FindPlayer(s.sessionId, 0)->stage, 3);
}

TEST_F(NetSessionEdges, VoteStateTable)
{
    struct Case {
        int local;
        std::vector<int> clientStates;
        int common;          // before
        int expectCommon;    // after
        int announcedK;      // -1: no "Started on" announcement
        int announcedN;
    } cases[] = {
        {2, {}, 0, 2, -1, 0},          // a server alone moves on at once
        {2, {1, 1}, 1, 1, 1, 3},       // the server has loaded, two clients still load
        {1, {1, 2}, 1, 1, 1, 3},
        {2, {2, 2}, 1, 2, -1, 0},      // everyone has loaded
        {2, {1}, 3, 3, 1, 2},          // a late report never takes the race back
    };
    for (const Case& c : cases) {
        Computer lone("LONE", 2, port);
        GNetSession& s = lone.session;
        ASSERT_EQ(s.Start(), 1);
        s.ResetPlayers();
        int id = 100;
        for (int st : c.clientStates) s.clients.push_back(QuietClient(id++, st));
        s.commonState = c.common;
        s.SetState(c.local);
        EXPECT_EQ(s.commonState, c.expectCommon) << c.local;
        lone.TakeNotices();
        auto announced = std::find_if(lone.posted.begin(), lone.posted.end(),
                                      [](const GMessage& m) { return m.id == GNetSession::kNoticeStartedOn; });
        if (c.announcedK < 0) {
            EXPECT_EQ(announced, lone.posted.end());
        } else {
            ASSERT_NE(announced, lone.posted.end());
            EXPECT_EQ(announced->arg1, c.announcedK);
            EXPECT_EQ(announced->arg2, c.announcedN);
        }
    }
}

TEST_F(NetSessionEdges, RemovingTheLastLoadingClientLetsTheOthersGoOn)
{
    Computer lone("LONE", 2, port);
    GNetSession& s = lone.session;
    ASSERT_EQ(s.Start(), 1);
    s.ResetPlayers();
    s.clients.push_back(QuietClient(100, 2));
    s.clients.push_back(QuietClient(101, 1));
    s.commonState = 1;
    s.SetState(2);
    EXPECT_EQ(s.commonState, 1);
    EXPECT_EQ(s.RemoveClient(101), 1);
    EXPECT_EQ(s.commonState, 2);
    EXPECT_EQ(s.RemoveClient(101), 0);
    EXPECT_EQ(s.closedClients.size(), 1u);
}

// Connect requests from a raw computer, answered from the listen socket.
TEST_F(NetSessionEdges, ConnectChecksTable)
{
    struct Case {
        const char* what;
        int listed;          // players already in the server's list
        int bringing;
        const char* gameId;
        int commonState;
        bool closedBefore;   // the computer's record is in the closed list
        const char* reject;  // null: accepted; "" : no answer at all
    } cases[] = {
        {"seven and two", 7, 2, "brakkard", 0, false, "Two many players."},
        {"seven and one", 7, 1, "brakkard", 0, false, nullptr},
        {"started, unknown", 1, 1, "brakkard", 3, false, "Game is started by now..."},
        // A departed computer comes back only before the race (NetStrangers has the addresses).
        {"started, known", 1, 1, "brakkard", 4, true, "Game is started by now..."},
        {"capitals", 1, 1, "BRAKKARD", 0, false, ""},
        {"no players", 1, 0, "brakkard", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Computer srv("HOSTA", 2, port);
        GNetSession& s = srv.session;
        ASSERT_EQ(s.Start(), 1);
        s.ResetPlayers();
        for (int i = 1; i < c.listed; ++i) s.players.push_back(Remote(500 + i, 0));
        s.commonState = c.commonState;
        RawPeer raw(5);
        if (c.closedBefore) {
            s.closedClients.push_back(QuietClient(4242, 0));
            // It was this computer, as the server saw it (Wine shows every loopback sender as
            // 127.0.0.1).
            sys::SockAddr seen = raw.address;
            if (!netrig::LoopbackSendersDistinct()) seen.ipv4 = netrig::Loopback(1);
            s.closedClients.back()->endpoint.remoteAddr = seen;
        }
        GNetMessage m;
        GNetBuild(m, 4242, ConnectRequest(c.bringing, c.gameId));
        raw.Send(m, At(2, port));
        srv.clock += 100;
        s.Poll();
        std::vector<int> ids = raw.Read();
        if (!c.reject) {
            EXPECT_NE(std::find(ids.begin(), ids.end(), P_A_ACCEPT), ids.end());
            EXPECT_EQ(s.clients.size(), 1u);
            EXPECT_EQ(static_cast<int>(s.players.size()), c.listed + c.bringing);
        } else if (!*c.reject) {
            EXPECT_TRUE(ids.empty());
            EXPECT_TRUE(s.clients.empty());
        } else {
            ASSERT_EQ(raw.rejects.size(), 1u);
            EXPECT_EQ(raw.rejects[0], c.reject);
            EXPECT_TRUE(s.clients.empty());
            EXPECT_EQ(static_cast<int>(s.players.size()), c.listed);
        }
    }
}

TEST_F(NetSessionEdges, QueryInCapitalsIsAnswered)
{
    Computer srv("HOSTA", 2, port);
    ASSERT_EQ(srv.session.Start(), 1);
    srv.session.ResetPlayers();
    RawPeer raw(5);
    GNetMessage m;
    GNetBuild(m, 77, GNetText{P_Q_SERVER_INFO, "BRAKKARD"});
    raw.Send(m, At(2, port));
    srv.session.Poll();
    EXPECT_EQ(raw.Read(), std::vector<int>{P_A_SERVER_INFO});
    GNetBuild(m, 77, GNetText{P_Q_SERVER_INFO, "another game"});
    raw.Send(m, At(2, port));
    srv.session.Poll();
    EXPECT_TRUE(raw.Read().empty());
}

namespace {

// Raw computers 501 and 502 join the server, one player each.
void JoinTwo(GNetSession& s, RawPeer& a, RawPeer& b, int port)
{
    GNetMessage m;
    for (auto [peer, id] : {std::pair<RawPeer*, int>{&a, 501}, {&b, 502}}) {
        GNetBuild(m, id, ConnectRequest(1));
        peer->Send(m, At(2, port));
        s.Poll();
    }
}

} // namespace

// Two raw clients join; then they leave or fall silent.
TEST_F(NetSessionEdges, ClientsLeavingAndFallingSilent)
{
    Computer srv("HOSTA", 2, port);
    GNetSession& s = srv.session;
    ASSERT_EQ(s.Start(), 1);
    s.ResetPlayers();
    RawPeer a(5), b(6);
    GNetMessage m;
    JoinTwo(s, a, b, port);
    ASSERT_EQ(s.clients.size(), 2u);
    a.Read();
    // A's repeated request: accepted again, and B hears of no new player.
    b.Read();
    GNetBuild(m, 501, ConnectRequest(1));
    a.Send(m, At(2, port));
    s.Poll();
    EXPECT_NE(a.Read(), std::vector<int>{});
    std::vector<int> toB = b.Read();
    ASSERT_FALSE(toB.empty());
    EXPECT_EQ(toB[0], P_I_NEW_PLAYERS_CONNECTED);
    EXPECT_EQ(b.newPlayerCounts, std::vector<int>{0});
    EXPECT_EQ(s.players.size(), 3u);

    // A silent for just over the limit, B heard a moment ago: B gets the drop notice, no ping.
    srv.clock += GNetSession::kSilenceLimit + 1;
    s.clients[1]->lastHeard = static_cast<uint32_t>(srv.clock) - 10;   // B
    s.clients[1]->lastPing = 0;
    srv.TakeNotices();
    EXPECT_EQ(s.ServerKeepAlive(), 1);
    EXPECT_EQ(b.Read(), std::vector<int>{P_I_SERVER_DISCONNECTED});
    EXPECT_EQ(a.Read(), std::vector<int>{P_I_SERVER_DISCONNECTED});
    ASSERT_EQ(s.clients.size(), 1u);
    EXPECT_EQ(s.players.size(), 2u);

    // B, the only one left, exits: 3026.
    srv.TakeNotices();
    int before = srv.Count(GNetSession::kNoticeLastClientExited);
    GNetBuildEmpty(m, P_I_CLIENT_EXIT, 502);
    b.Send(m, s.clients[0]->endpoint.localAddr);
    s.Poll();
    EXPECT_TRUE(s.clients.empty());
    EXPECT_EQ(srv.Count(GNetSession::kNoticeLastClientExited), before + 1);
}

// One round robin handles ten messages, the clients taking turns, and leaves the rest waiting.
TEST_F(NetSessionEdges, RoundRobinSpendsItsBudgetInTurns)
{
    Computer srv("HOSTA", 2, port);
    GNetSession& s = srv.session;
    ASSERT_EQ(s.Start(), 1);
    s.ResetPlayers();
    RawPeer a(5), b(6);
    GNetMessage m;
    JoinTwo(s, a, b, port);
    ASSERT_EQ(s.clients.size(), 2u);
    for (auto [peer, id] : {std::pair<RawPeer*, int>{&a, 501}, {&b, 502}}) {
        GNetClient& record = *s.clients[id == 501 ? 0 : 1];
        GNetBuildEmpty(m, P_I_PING, id);
        for (int i = 0; i < 20; ++i) peer->Send(m, record.endpoint.localAddr);
    }
    int id = -1;
    EXPECT_EQ(s.Receive(&id), 1);
    for (auto& client : s.clients) {
        int waiting = 0;
        sys::SockAddr from;
        while (srv.udp->ReadMessage(client->endpoint.socket, m, from) > 0) ++waiting;
        EXPECT_EQ(waiting, 15) << client->sessionId;
    }
    EXPECT_EQ(s.Receive(&id), 0) << "nothing waits: a whole round handles nothing";
}

// A server that cannot open the socket its answers leave from answers from its listen socket,
// and says so once in the report log, as the other sockets it cannot open; once a socket opens,
// the answers leave from it.
TEST_F(NetSessionEdges, AReplySocketThatCannotBeOpenedIsReportedOnce)
{
    class NoSpareSocket : public GNetMemoryTransport {
    public:
        using GNetMemoryTransport::GNetMemoryTransport;
        int OpenSocket(int port) override { return port == 0 && refuse ? -1 : GNetMemoryTransport::OpenSocket(port); }
        bool refuse = false;
    };
    const std::filesystem::path report = testsupport::FreshDir("log") / "raport.txt";
    std::snprintf(gc->raportPath, sizeof gc->raportPath, "%s", report.string().c_str());
    gc->raportEnabled = 1;
    GNetMemoryNetwork network;
    Computer srv("HOSTA", 2, port, network);
    auto transport = std::make_unique<NoSpareSocket>(network, netrig::Loopback(2));
    NoSpareSocket* udp = transport.get();
    transport->sessionPort = port;
    srv.session.SetTransport(std::move(transport));
    ASSERT_EQ(srv.session.Start(), 1);
    srv.session.ResetPlayers();
    RawPeer raw(5, &network);
    GNetMessage m;
    GNetBuild(m, 77, GNetText{P_Q_SERVER_INFO, "brakkard"});
    udp->refuse = true;
    for (int query = 0; query < 2; ++query) {
        raw.Send(m, At(2, port));
        srv.session.Poll();
        EXPECT_EQ(raw.Read(), std::vector<int>{P_A_SERVER_INFO});
        EXPECT_EQ(raw.from.port, port) << "from the listen socket";
    }
    udp->refuse = false;
    raw.Send(m, At(2, port));
    srv.session.Poll();
    EXPECT_EQ(raw.Read(), std::vector<int>{P_A_SERVER_INFO});
    EXPECT_NE(raw.from.port, port);
    srv.session.Stop();
    LogCloseFiles();
    const std::string lines = testsupport::ReadFile(report);
    size_t count = 0;
    for (size_t at = lines.find("CANNOT OPEN NEW SOCKET"); at != std::string::npos;
         at = lines.find("CANNOT OPEN NEW SOCKET", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << lines;
    gc->raportEnabled = 0;
}
