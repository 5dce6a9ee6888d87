#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "net/NetPacketSamples.h"
#include "net/NetSessionRig.h"

using netrig::At;
using netrig::Computer;
using netrig::ConnectRequest;
using netrig::RawPeer;
using netrig::Step;

using NetSessionFaults = netrig::TwoComputers;

namespace {

// The packet with its length field set to its byte count, so it passes the header check and
// only its payload is short.
void SetLength(std::vector<uint8_t>& bytes)
{
    bytes[2] = static_cast<uint8_t>(bytes.size() & 0xFF);
    bytes[3] = static_cast<uint8_t>(bytes.size() >> 8);
}

void SetSender(std::vector<uint8_t>& bytes, int sender)
{
    for (int i = 0; i < 4; ++i) bytes[5 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(sender) >> (8 * i));
}

// Every sample, then each cut short at every payload length, then with each payload byte
// turned to 0xFF (counts and lengths that lie), all from `sender`.
// One group of datagrams per sample.
using Datagrams = std::vector<std::vector<uint8_t>>;
std::vector<Datagrams> Mutations(int sender, bool soundToo, const std::set<int>& skipIds)
{
    std::vector<Datagrams> groups;
    for (const netsamples::Sample& sample : netsamples::All()) {
        if (skipIds.count(sample.id)) continue;
        Datagrams& out = groups.emplace_back();
        std::vector<uint8_t> bytes = sample.bytes;
        SetSender(bytes, sender);
        if (soundToo) out.push_back(bytes);
        for (size_t cut = GNetMessage::kMinPacketSize; cut < bytes.size(); ++cut) {
            std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            SetLength(shorter);
            out.push_back(shorter);
        }
        if (!soundToo) continue;
        for (size_t at = GNetMessage::kMinPacketSize; at < bytes.size(); ++at) {
            std::vector<uint8_t> flipped = bytes;
            flipped[at] = 0xFF;
            out.push_back(flipped);
        }
    }
    return groups;
}

void SendRaw(GNetTransport& t, int socket, const std::vector<uint8_t>& bytes, const sys::SockAddr& to)
{
    t.Write(socket, bytes.data(), static_cast<int>(bytes.size()), to);
}

} // namespace

// Packets of every kind, cut short, with lying counts, from strangers and from the peers
// themselves, at every socket of a running server and client: none disturbs the game.
TEST_F(NetSessionFaults, HostileDatagramsAreDroppedWhole)
{
    MakeComputers();
    Connect();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    const int serverId = s.sessionId;
    const int clientId = c.sessionId;
    const std::vector<std::string> agreed = Drivers(s);
    GNetClient& record = *s.clients[0];

    sys::SockAddr clientControl;
    client->udp->GetLocalAddr(client->udp->controlSocket, clientControl);
    const sys::SockAddr targets[] = {
        At(2, port),                      // the server's listen socket
        record.endpoint.localAddr,        // the server's socket for the client
        c.serverConnection.localAddr,     // the client's connection
        clientControl,                    // the client's browsing socket
    };
    RawPeer stranger(5);
    // Steps both until every socket is read empty (the sockets' buffers hold only so much).
    auto drain = [&] {
        for (int i = 0; i < 5000; ++i) {
            bool waiting = server->udp->IsDataWaiting(server->udp->listenSocket) ||
                           server->udp->IsDataWaiting(record.endpoint.socket) ||
                           client->udp->IsDataWaiting(c.serverConnection.socket) ||
                           client->udp->IsDataWaiting(client->udp->controlSocket);
            if (!waiting) return;
            Step(*server);
            Step(*client);
        }
    };
    // A stranger may knock with anything, a sound connect request aside (that would be a new
    // computer joining, not an attack), claiming its own id or the peers'.
    for (int claimed : {4242, serverId, clientId}) {
        for (const Datagrams& group : Mutations(claimed, true, {P_Q_CONNECT})) {
            for (const sys::SockAddr& to : targets) {
                for (const auto& bytes : group)
                    sys::SocketSendTo(stranger.socket, bytes.data(), static_cast<int>(bytes.size()), to);
                drain();
            }
        }
    }
    // The peers themselves send damaged packets (a leave request is sound whatever follows it).
    for (const Datagrams& group : Mutations(clientId, false, {P_I_CLIENT_EXIT, P_I_CLIENT_DISCONNECTED, P_I_INITIALIZATION_ERROR})) {
        for (const auto& bytes : group) SendRaw(*client->udp, c.serverConnection.socket, bytes, c.serverConnection.remoteAddr);
        drain();
    }
    for (const Datagrams& group : Mutations(serverId, false, {})) {
        for (const auto& bytes : group) SendRaw(*server->udp, record.endpoint.socket, bytes, record.endpoint.remoteAddr);
        drain();
    }
    // Out of place though well formed: a client speaking for the server's players, states
    // outside 0..4 or below the common one, posts of anything but the countdown.
    GNetMessage m;
    auto fromClient = [&] { c.serverConnection.Send(m); };
    auto fromServer = [&] { record.endpoint.Send(m); };
    GNetPlayerInfo fake = *s.FindPlayer(serverId, 0);
    fake.driverName = "Impostor";
    GNetBuild(m, clientId, GNetPlayerAdded{fake, std::nullopt});
    fromClient();
    GNetBuild(m, clientId, GNetPlayerRemoved{serverId, 0, std::nullopt});
    fromClient();
    for (GNetCommonState bad : {GNetCommonState{-1, 0}, GNetCommonState{5, 0}, GNetCommonState{1000, 0}, GNetCommonState{3, -1}}) {
        GNetBuild(m, clientId, bad);
        fromClient();
        GNetBuild(m, serverId, bad);
        fromServer();
    }
    for (int id : {107, 3304, 3012, 3263, 3267, 3280}) {
        GNetBuild(m, serverId, GNetPostMessage{id, 0, 0});
        fromServer();
    }
    GNetBuild(m, serverId, GNetPlayerRemoved{clientId, 0, std::nullopt});
    fromServer();
    client->TakeNotices();
    client->posted.clear();
    for (int i = 0; i < 20; ++i) {
        Step(*server);
        Step(*client);
    }
    EXPECT_EQ(Drivers(s), agreed);
    EXPECT_EQ(Drivers(c), agreed);
    EXPECT_EQ(c.commonState, 0);
    EXPECT_EQ(s.clients.size(), 1u);
    EXPECT_TRUE(c.connected && c.joined);
    client->TakeNotices();
    for (const GMessage& posted : client->posted)
        EXPECT_NE(posted.id, 107) << "a peer's post of a quit is never taken";
    EXPECT_EQ(std::count_if(client->posted.begin(), client->posted.end(), [](const GMessage& p) { return p.id >= 3260 && p.id < 3300; }), 0);

    // Both still reach racing.
    s.ForceState(1);
    ASSERT_TRUE(RunUntil([&] { return c.commonState == 1; }));
    s.SetState(2);
    c.SetState(2);
    ASSERT_TRUE(RunUntil([&] { return s.commonState == 2; }));
    s.ForceState(3);
    ASSERT_TRUE(RunUntil([&] { return c.commonState == 3; }));
}

TEST_F(NetSessionFaults, NinthPlayerIsDroppedWhole)
{
    MakeComputers();
    Connect();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    // Six more players of other computers fill the server's list to eight.
    for (int i = 0; i < 6; ++i) {
        auto p = std::make_unique<GNetPlayerInfo>();
        p->ownerSessionId = 900 + i;
        s.players.push_back(std::move(p));
    }
    ASSERT_EQ(s.players.size(), 8u);
    // The client's second player would be the ninth: dropped at the server.
    client->host.locals.push_back({"Ninth", "t_dune", 0, 0});
    c.SyncLocalPlayers();
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(s.players.size(), 8u);
    EXPECT_EQ(s.FindPlayer(c.sessionId, 1), nullptr);

    // A server's announcement that would make a ninth at the client is dropped too.
    while (c.players.size() < 8) {
        auto p = std::make_unique<GNetPlayerInfo>();
        p->ownerSessionId = 800 + static_cast<int>(c.players.size());
        c.players.push_back(std::move(p));
    }
    GNetMessage m;
    GNetBuild(m, s.sessionId, GNetPlayerAdded{netsamples::Player(777, 0, "Nine", "t", 1), std::nullopt});
    s.clients[0]->endpoint.Send(m);
    GNetBuild(m, s.sessionId, netsamples::NewPlayers());
    s.clients[0]->endpoint.Send(m);
    Step(*client);
    EXPECT_EQ(c.players.size(), 8u);
    EXPECT_EQ(c.FindPlayer(777, 0), nullptr);
    EXPECT_EQ(c.FindPlayer(12, 0), nullptr);
}

TEST_F(NetSessionFaults, ConnectOutlivesChatAndPingsOvertakingALostAccept)
{
    MakeComputers();
    ASSERT_TRUE(RunUntil([&] { return !client->session.foundServers.empty(); }));
    GNetSession& c = client->session;
    c.selectedServer = 0;
    c.BeginConnect();
    // Before the accept arrives, the server's other packets wait on the connect socket, and a
    // stranger's refusal too.
    RawPeer stranger(5);
    sys::SockAddr connectAddr;
    client->udp->GetLocalAddr(c.connectSocket, connectAddr);
    GNetMessage m;
    GNetBuildEmpty(m, P_I_PING, server->session.sessionId);
    stranger.Send(m, connectAddr);
    GNetBuild(m, server->session.sessionId, GNetChat{});
    stranger.Send(m, connectAddr);
    GNetBuild(m, 4242, GNetText{P_A_REJECT, "Go away"});
    stranger.Send(m, connectAddr);
    client->clock += 200;
    c.PollConnect();   // the request goes out; what waits is skipped
    EXPECT_TRUE(c.IsConnecting());
    EXPECT_EQ(client->Count(GNetSession::kNoticeConnectFailed), 0);
    server->session.Poll();
    client->clock += 200;
    c.PollConnect();
    EXPECT_FALSE(c.IsConnecting());
    EXPECT_TRUE(c.connected);
}

TEST_F(NetSessionFaults, RejectEndsTheAttemptInTheStepItIsRead)
{
    MakeComputers();
    ASSERT_TRUE(RunUntil([&] { return !client->session.foundServers.empty(); }));
    server->session.commonState = 3;   // the game has started: strangers are refused
    GNetSession& c = client->session;
    c.selectedServer = 0;
    c.BeginConnect();
    client->clock += 200;
    c.PollConnect();
    server->session.Poll();
    client->clock += 200;
    c.PollConnect();
    EXPECT_FALSE(c.IsConnecting());
    EXPECT_EQ(c.mode, GNetSession::kModeNone);
    EXPECT_EQ(client->Count(GNetSession::kNoticeConnectFailed), 1);
}

TEST_F(NetSessionFaults, SocketDrainsAndFoundServersAreBounded)
{
    MakeComputers();
    RawPeer flood(5);
    sys::SockAddr control;
    client->udp->GetLocalAddr(client->udp->controlSocket, control);
    // A hundred different "servers" answer at once.
    GNetMessage m;
    for (int i = 0; i < 100; ++i) {
        GNetServerAnswer a = netsamples::ServerInfo();
        a.addressText = "127.0.0.5:" + std::to_string(20000 + i);
        a.hostName = "PC";
        GNetBuild(m, 1000 + i, a);
        flood.Send(m, control);
    }
    client->clock += 2000;
    client->session.BrowseServers();
    EXPECT_EQ(client->session.foundServers.size(), 64u) << "one call reads at most 64 datagrams";
    client->clock += 2000;
    client->session.BrowseServers();
    EXPECT_EQ(client->session.foundServers.size(), 64u) << "and the list holds at most 64";
    EXPECT_EQ(client->session.foundServers[1]->displayName, "PC 0");
    EXPECT_EQ(client->session.foundServers[2]->displayName, "PC 1");
}

TEST_F(NetSessionFaults, ServerSilenceWarnsThenGivesUp)
{
    MakeComputers();
    Connect();
    GNetSession& c = client->session;
    c.Poll();   // what the server sent so far
    client->TakeNotices();
    client->posted.clear();
    int lines = client->app.messageList.Count();
    client->clock += GNetSession::kWarningDelay + 1;
    c.Poll();
    EXPECT_EQ(client->app.messageList.Count(), lines + 1);
    EXPECT_TRUE(c.warningShown);
    // The server is heard again: the warning goes.
    server->clock += 2000;
    server->session.Poll();
    c.Poll();
    EXPECT_FALSE(c.warningShown);
    EXPECT_EQ(client->app.messageList.Count(), lines);
    client->clock += GNetSession::kSilenceLimit + 1;
    c.Poll();
    client->TakeNotices();
    std::vector<int> ids;
    for (const GMessage& p : client->posted) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<int>{GNetSession::kNoticeServerSilent, GNetSession::kNoticePlayers,
                                     GNetSession::kNoticeDropped}));
    EXPECT_EQ(c.mode, GNetSession::kModeNone);
}

TEST_F(NetSessionFaults, ClientStaysWhenTheServerDropsAnotherComputer)
{
    MakeComputers();
    Connect();
    GNetMessage m;
    GNetBuild(m, server->session.sessionId, GNetDeparture{P_I_SERVER_DISCONNECTED, 31337, "Client X disconnected", std::nullopt});
    server->session.clients[0]->endpoint.Send(m);
    client->session.Poll();
    EXPECT_TRUE(client->session.joined);
    EXPECT_STREQ(client->session.GetLastText(), "Client X disconnected");
    EXPECT_EQ(client->Count(GNetSession::kNoticeDropped), 1);
}

TEST_F(NetSessionFaults, ServerClosingEndsTheClientAndTheListing)
{
    MakeComputers();
    Connect();
    server->session.Stop();
    client->session.Poll();
    EXPECT_EQ(client->session.mode, GNetSession::kModeNone);
    EXPECT_EQ(client->Count(GNetSession::kNoticeServerClosed), 1);
}

TEST_F(NetSessionFaults, SendBufferDuringAConnectAttemptSendsNothing)
{
    MakeComputers();
    Connect();
    GNetSession& s = server->session;
    GNetServerInfo pending;
    s.joiningServer = &pending;   // as if the server had begun to join another
    GNetBuild(s.message, s.sessionId, GNetCommonState{2, 1});
    s.SendBuffer(s.clients[0].get());
    s.joiningServer = nullptr;
    client->session.Poll();
    EXPECT_EQ(client->session.commonState, 0);
}
