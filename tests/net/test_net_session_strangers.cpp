#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "net/NetPacketSamples.h"
#include "net/NetSessionRig.h"

// A computer on the network that is not the chosen server, or claims ids that are not its own,
// takes nothing over: neither a connecting client nor a running server's lists.

using netrig::At;
using netrig::ConnectRequest;
using netrig::RawPeer;
using netrig::Step;

using NetStrangers = netrig::TwoComputers;

namespace {

// A raw computer's connect request under its own id; it reads what came back.
std::vector<int> Knock(RawPeer& peer, netrig::Computer& server, int port, int id, int players)
{
    GNetMessage m;
    GNetBuild(m, id, ConnectRequest(players));
    peer.Send(m, At(2, port));
    server.session.Poll();
    return peer.Read();
}

// The socket the server keeps for the computer of that id.
sys::SockAddr ClientSocket(GNetSession& server, int id)
{
    for (auto& c : server.clients)
        if (c->sessionId == id) return c->endpoint.localAddr;
    ADD_FAILURE() << "no client " << id;
    return {};
}

// The raw computer says goodbye on the socket the server gave it.
void Leave(RawPeer& peer, netrig::Computer& server, int id)
{
    GNetMessage m;
    GNetBuildEmpty(m, P_I_CLIENT_EXIT, id);
    peer.Send(m, ClientSocket(server.session, id));
    server.session.Poll();
}

// Has the session take the server's exit packet as its listen socket would have read it from
// `from`; 1 when the session took it as its server's.
int ReadExit(GNetSession& session, int serverId, const sys::SockAddr& from)
{
    GNetBuild(session.message, serverId, GNetText{P_I_SERVER_EXIT, "gone"});
    session.message.Accept(session.message.WriteLength());
    int id = 0, sender = 0;
    GNetReadHeader(session.message, &id, &sender);
    int changed = 0;
    return session.HandleServerBroadcast(id, sender, from, &changed);
}

} // namespace

// A stranger answers the client's browse first, under the server's id and with the server's
// address text, and while the client waits for its server's accept it sends an accept, a refusal
// and the server's exit in the server's name. Each line is listed under the host its answers
// came from: the real server has a line of its own, with its own data, and the client joins it.
TEST_F(NetStrangers, TheFirstAnswerDoesNotDecideWhoTheServerIs)
{
    MakeComputersInMemory();
    GNetSession& c = client->session;
    const int serverId = server->session.sessionId;
    RawPeer stranger(5, memory.get());
    sys::SockAddr controlAddr;
    client->udp->GetLocalAddr(client->udp->controlSocket, controlAddr);
    GNetMessage m;
    GNetServerAnswer lie;
    lie.addressText = "127.0.0.2:" + std::to_string(port);
    lie.hostName = "HOSTA";
    lie.setup.serverName = "Liar";
    GNetBuild(m, serverId, lie);
    stranger.Send(m, controlAddr);
    c.BrowseServers();
    ASSERT_EQ(c.foundServers.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return c.foundServers.size() == 2; }));
    const GNetServerInfo* strangers = c.foundServers[0].get();
    const GNetServerInfo* servers = c.foundServers[1].get();
    EXPECT_EQ(strangers->answeredFrom.ipv4, netrig::Loopback(5));
    EXPECT_EQ(strangers->addressText, "127.0.0.5:" + std::to_string(port));
    EXPECT_EQ(servers->answeredFrom.ipv4, netrig::Loopback(2));
    EXPECT_EQ(servers->addressText, "127.0.0.2:" + std::to_string(port));
    EXPECT_EQ(servers->sessionId, serverId);
    EXPECT_NE(servers->setup.serverName, "Liar");
    EXPECT_EQ(servers->displayName, "HOSTA 0");

    c.selectedServer = 1;
    c.BeginConnect();
    sys::SockAddr connectAddr;
    client->udp->GetLocalAddr(c.connectSocket, connectAddr);
    GNetAccept accept;
    accept.port = 1;
    accept.players.push_back(netsamples::Player(serverId, 0, "Impostor", "t", 1));
    GNetBuild(m, serverId, accept);
    stranger.Send(m, connectAddr);
    GNetBuild(m, serverId, GNetText{P_A_REJECT, "Go away"});
    stranger.Send(m, connectAddr);
    // The server's exit in the stranger's words, as a listen socket reads it: it closes the
    // stranger's own line only.
    ReadExit(c, serverId, stranger.address);
    ASSERT_EQ(c.foundServers.size(), 1u);
    EXPECT_EQ(c.foundServers[0].get(), servers);
    EXPECT_TRUE(c.IsConnecting());
    client->clock += 200;
    c.PollConnect();
    EXPECT_TRUE(c.IsConnecting());
    EXPECT_FALSE(c.connected);
    EXPECT_EQ(client->Count(GNetSession::kNoticeConnectFailed), 0);

    server->session.Poll();
    client->clock += 200;
    c.PollConnect();
    ASSERT_TRUE(c.connected);
    EXPECT_EQ(c.serverSessionId, serverId);
    EXPECT_EQ(c.serverConnection.remoteAddr.ipv4, netrig::Loopback(2));
    ASSERT_NE(c.FindPlayer(serverId, 0), nullptr);
    EXPECT_EQ(c.FindPlayer(serverId, 0)->driverName, "Driver of HOSTA");

    // Later answers in its name make the stranger a line again and leave the server's as it is.
    GNetBuild(m, serverId, lie);
    stranger.Send(m, controlAddr);
    Step(*client);
    ASSERT_EQ(c.foundServers.size(), 2u);
    EXPECT_EQ(c.foundServers[0].get(), servers);
    EXPECT_NE(servers->setup.serverName, "Liar");

    // The server's own exit ends its line only.
    EXPECT_EQ(ReadExit(c, serverId, servers->address), 1);
    ASSERT_EQ(c.foundServers.size(), 1u);
    EXPECT_EQ(c.foundServers[0]->answeredFrom.ipv4, netrig::Loopback(5));
}

// A full server refuses every copy of a client's request, including the copy still on its way
// when the client read the first refusal. A player leaves; the client's next attempt reads only
// answers to itself and joins.
TEST_F(NetStrangers, ARefusalFromTheLastAttemptDoesNotFailTheNext)
{
    MakeComputersInMemory();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    RawPeer a(5, memory.get()), b(6, memory.get());
    Knock(a, *server, port, 601, 4);
    Knock(b, *server, port, 602, 3);
    ASSERT_EQ(s.players.size(), 8u);
    ASSERT_TRUE(RunUntil([&] { return !c.foundServers.empty(); }));
    c.selectedServer = 0;
    c.BeginConnect();
    ASSERT_TRUE(RunUntil([&] { return !c.IsConnecting(); }));
    EXPECT_FALSE(c.connected);
    EXPECT_EQ(client->Count(GNetSession::kNoticeConnectFailed), 1);
    s.Poll();   // the copy on its way is refused too

    Leave(b, *server, 602);
    ASSERT_EQ(s.players.size(), 5u);
    c.BeginConnect();
    ASSERT_TRUE(RunUntil([&] { return !c.IsConnecting(); }));
    EXPECT_TRUE(c.connected);
    EXPECT_EQ(client->Count(GNetSession::kNoticeConnectFailed), 1);
    EXPECT_TRUE(RunUntil([&] { return s.players.size() == 6u && c.players.size() == 6u; }));
}

// Computers that join and leave under ever new ids leave at most a bounded number of records;
// the server keeps serving.
TEST_F(NetStrangers, ClosedClientRecordsAreCappedOldestFirst)
{
    MakeComputers();
    RawPeer peer(5);
    GNetSession& s = server->session;
    for (int round = 0; round < 60; ++round) {
        const int id = 5000 + round;
        std::vector<int> answers = Knock(peer, *server, port, id, 1);
        ASSERT_NE(std::find(answers.begin(), answers.end(), P_A_ACCEPT), answers.end()) << round;
        Leave(peer, *server, id);
    }
    EXPECT_TRUE(s.clients.empty());
    EXPECT_EQ(s.closedClients.size(), static_cast<size_t>(GNetSession::kMaxClosedClients));
    EXPECT_EQ(s.closedClients.back()->sessionId, 5059);
    EXPECT_EQ(s.closedClients.front()->sessionId, 5060 - GNetSession::kMaxClosedClients);
    EXPECT_EQ(s.players.size(), 1u);
}

// A joined computer that repeats its request with more players than there is room for is
// refused and stays joined as it was: no listed player of it is left without its computer.
TEST_F(NetStrangers, ARefusedRepeatRequestLeavesTheJoinedComputerAsItWas)
{
    MakeComputers();
    GNetSession& s = server->session;
    RawPeer a(5), b(6), c(7);
    Knock(a, *server, port, 601, 1);   // 2 players
    Knock(b, *server, port, 602, 4);   // 6
    Knock(c, *server, port, 603, 2);   // 8
    ASSERT_EQ(s.players.size(), 8u);
    ASSERT_EQ(s.clients.size(), 3u);
    const GNetClient* joined = s.clients[0].get();

    a.rejects.clear();
    Knock(a, *server, port, 601, 4);   // three more: eleven
    ASSERT_EQ(a.rejects.size(), 1u);
    EXPECT_EQ(a.rejects[0], "Two many players.");
    EXPECT_EQ(s.clients.size(), 3u);
    EXPECT_EQ(s.clients[0].get(), joined);
    EXPECT_GT(joined->endpoint.socket, 0);
    EXPECT_TRUE(s.closedClients.empty());
    EXPECT_EQ(s.players.size(), 8u);
    for (auto& p : s.players) EXPECT_TRUE(p->ownerSessionId == s.sessionId || s.HasComputer(p->ownerSessionId));
    EXPECT_EQ(s.FindPlayer(601, 1), nullptr);

    // It is still heard on its socket.
    GNetMessage m;
    GNetBuild(m, 601, GNetValue{P_I_PROPAGATE_STATE, 2});
    a.Send(m, ClientSocket(s, 601));
    s.Poll();
    EXPECT_EQ(s.clients[0]->gameState, 2);
}

// A request under an id the server holds, of a joined computer or a departed one, is taken only
// from that computer's address: another computer is refused and changes nothing, and the
// departed computer's record comes back to it before the race.
TEST_F(NetStrangers, AnIdTheServerHoldsIsTakenOnlyFromItsComputer)
{
    struct ClaimCase {
        bool departed;   // the computer under that id has left
        int from;        // last byte of the claiming request's address
        int state;       // the common game state then
        const char* refusal;   // nullptr: accepted
    };
    const ClaimCase cases[] = {
        {true, 5, 0, nullptr},                        // the computer itself, before the race
        {true, 6, 0, "Connection Error."},            // another address claiming its id
        {true, 5, 3, "Game is started by now..."},    // the race has started: nobody new
        {true, 6, 3, "Connection Error."},
        {false, 5, 0, nullptr},                       // a joined computer repeats its request
        {false, 6, 0, "Connection Error."},           // another address claims a joined one's id
    };
    for (const ClaimCase& cc : cases) {
        SCOPED_TRACE(std::string(cc.departed ? "departed" : "joined") + ", from " + std::to_string(cc.from) +
                     " at state " + std::to_string(cc.state));
        MakeComputersInMemory();
        GNetSession& s = server->session;
        RawPeer owner(5, memory.get());
        Knock(owner, *server, port, 701, 1);
        if (cc.departed) Leave(owner, *server, 701);
        const GNetClient* record = cc.departed ? s.closedClients.at(0).get() : s.clients.at(0).get();
        const size_t playersBefore = s.players.size();
        s.commonState = cc.state;

        RawPeer claiming(cc.from, memory.get());
        std::vector<int> answers = Knock(claiming, *server, port, 701, 2);
        const bool accepted = std::find(answers.begin(), answers.end(), P_A_ACCEPT) != answers.end();
        EXPECT_EQ(accepted, cc.refusal == nullptr);
        if (cc.refusal) {
            ASSERT_EQ(claiming.rejects.size(), 1u);
            EXPECT_EQ(claiming.rejects[0], cc.refusal);
            EXPECT_EQ(s.players.size(), playersBefore);
            EXPECT_EQ(s.clients.size(), cc.departed ? 0u : 1u);
            EXPECT_EQ(cc.departed ? s.closedClients.at(0).get() : s.clients.at(0).get(), record);
        } else {
            // The same record, answering at the socket the request came from.
            ASSERT_EQ(s.clients.size(), 1u);
            EXPECT_EQ(s.clients[0].get(), record);
            EXPECT_EQ(s.clients[0]->endpoint.remoteAddr.port, claiming.address.port);
            EXPECT_EQ(s.players.size(), 3u);
        }
    }
}

// A computer leaves before the race; strangers join and leave under ever new ids, more often
// than the server keeps one host's departed records: from one host, or each from a host of its
// own. Then one asks to join under the departed computer's id and is refused; the computer asks
// again and joins, and nobody lists the stranger's player.
TEST_F(NetStrangers, AStrangerCannotLockADepartedComputerOut)
{
    struct StrangersCase {
        const char* what;
        int hosts;   // strangers' hosts, each a last address byte of its own from 5 on
        int rounds;  // comings and goings, spread over the hosts in turn
    };
    const StrangersCase cases[] = {
        {"one host", 1, GNetSession::kMaxClosedClients + 4},
        {"a host each", 18, 18},
    };
    for (const StrangersCase& sc : cases) {
        SCOPED_TRACE(sc.what);
        MakeComputersInMemory();
        Connect();
        GNetSession& s = server->session;
        GNetSession& c = client->session;
        const int id = c.sessionId;
        c.LeaveServer();
        ASSERT_TRUE(RunUntil([&] { return s.clients.empty() && s.players.size() == 1u; }));

        std::vector<std::unique_ptr<RawPeer>> strangers;
        for (int h = 0; h < sc.hosts; ++h) strangers.push_back(std::make_unique<RawPeer>(5 + h, memory.get()));
        for (int round = 0; round < sc.rounds; ++round) {
            RawPeer& stranger = *strangers[static_cast<size_t>(round % sc.hosts)];
            std::vector<int> answers = Knock(stranger, *server, port, 6000 + round, 1);
            ASSERT_NE(std::find(answers.begin(), answers.end(), P_A_ACCEPT), answers.end()) << round;
            Leave(stranger, *server, 6000 + round);
        }
        // The departed computer's record is still there, whoever came and went.
        EXPECT_NE(std::find_if(s.closedClients.begin(), s.closedClients.end(),
                               [&](const std::unique_ptr<GNetClient>& r) { return r->sessionId == id; }),
                  s.closedClients.end());
        EXPECT_LE(s.closedClients.size(), static_cast<size_t>(GNetSession::kMaxClosedClients + sc.hosts));
        for (auto& stranger : strangers) {
            Knock(*stranger, *server, port, id, 1);
            ASSERT_EQ(stranger->rejects.size(), 1u);
            EXPECT_EQ(stranger->rejects[0], "Connection Error.");
        }
        EXPECT_TRUE(s.clients.empty());

        ASSERT_TRUE(RunUntil([&] { return !c.foundServers.empty(); }));
        c.selectedServer = 0;
        c.BeginConnect();
        ASSERT_TRUE(RunUntil([&] { return c.connected && s.players.size() == 2u && c.players.size() == 2u; }));
        EXPECT_EQ(Drivers(c), Drivers(s));
        ASSERT_NE(s.FindPlayer(id, 0), nullptr);
        EXPECT_EQ(s.FindPlayer(id, 0)->driverName, "Driver of HOSTB");
        EXPECT_EQ(client->Count(GNetSession::kNoticeConnectFailed), 0);
    }
}

// Three computers fill the game to eight; one more local player on a client is not listed there
// either, so the client's and the server's lists stay the same.
TEST_F(NetStrangers, NoPathListsANinthPlayer)
{
    MakeComputers();
    Connect();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    RawPeer third(5);
    Knock(third, *server, port, 801, 4);   // 1 + 1 + 4
    for (int i = 1; i < 3; ++i) server->host.locals.push_back({"Extra " + std::to_string(i), "t_hauler", 0, 0});
    s.SyncLocalPlayers();
    ASSERT_TRUE(RunUntil([&] { return c.players.size() == 8u; }));
    ASSERT_EQ(s.players.size(), 8u);

    client->host.locals.push_back({"Ninth", "t_dune", 0, 0});
    c.SyncLocalPlayers();
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(c.players.size(), 8u);
    EXPECT_EQ(s.players.size(), 8u);
    EXPECT_EQ(Drivers(c), Drivers(s));
}

// The server hands each snapshot of a client's key message to that player's car, with the
// client's tick; a snapshot naming a player the client does not have goes nowhere.
TEST_F(NetStrangers, ClientKeysReachTheirPlayersCarsOnTheServer)
{
    MakeComputers();
    Connect();
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    struct Merged {
        int owner, index, tick;
        uint8_t thirdButton;
    };
    std::vector<Merged> merged;
    s.SetKeySink([&](GNetPlayerInfo& p, int tick, const uint8_t* controls) {
        merged.push_back({p.ownerSessionId, p.index, tick, controls[2]});
    });
    int carStandIn = 0;   // only tested for presence
    for (auto& p : s.players) p->car = reinterpret_cast<CCar*>(&carStandIn);

    GNetClientKeys keys;
    keys.tick = 345;
    keys.snapshots.resize(2);
    keys.snapshots[0].playerIndex = 0;
    keys.snapshots[0].controls[2] = 1;
    keys.snapshots[1].playerIndex = 3;   // no such player of the client
    GNetBuild(c.message, c.sessionId, keys);
    c.SendBuffer(nullptr);
    s.Poll();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].owner, c.sessionId);
    EXPECT_EQ(merged[0].index, 0);
    EXPECT_EQ(merged[0].tick, 345);
    EXPECT_EQ(merged[0].thirdButton, 1);

    // A player without a car (no race yet) takes nothing.
    s.FindPlayer(c.sessionId, 0)->car = nullptr;
    c.SendBuffer(nullptr);
    s.Poll();
    EXPECT_EQ(merged.size(), 1u);
}

// A running race on a client takes its server's states, and only its server's: the same state
// from another computer, whether under the server's id or its own, never reaches the race.
TEST_F(NetStrangers, OnlyTheServersRaceStatesReachTheRace)
{
    MakeComputersInMemory();
    Connect();
    GNetSession& c = client->session;
    std::vector<int> ticks;
    c.SetRaceSink([&](int id, GNetMessage& packet) {
        GNetRaceState state;
        if (id == P_A_SERVER_POSITION && GNetParse(packet, state)) ticks.push_back(state.tick);
    });
    const int serverId = server->session.sessionId;
    const sys::SockAddr clientSocket = At(3, c.serverConnection.localPort);
    GNetRaceState state = netsamples::RaceState();
    RawPeer stranger(5, memory.get());
    GNetMessage m;
    // A stranger under the server's id, and under its own.
    for (int sender : {serverId, 4711}) {
        state.tick = sender == serverId ? 100 : 200;
        GNetBuild(m, sender, state);
        stranger.Send(m, clientSocket);
    }
    // The server itself.
    state.tick = 300;
    GNetBuild(server->session.message, serverId, state);
    server->session.SendBuffer(nullptr);
    Step(*client);
    EXPECT_EQ(ticks, std::vector<int>{300});
    // Once the race is over, its states go back to whoever receives.
    c.SetRaceSink(nullptr);
    GNetBuild(server->session.message, serverId, state);
    server->session.SendBuffer(nullptr);
    int id = 0;
    EXPECT_EQ(c.Receive(&id), 1);
    EXPECT_EQ(id, P_A_SERVER_POSITION);
    EXPECT_EQ(ticks.size(), 1u);
}
