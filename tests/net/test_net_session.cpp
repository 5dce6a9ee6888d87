#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

namespace {

using Waiting = std::deque<GNetMemoryNetwork::Datagram>;

// Takes the datagrams of that message waiting at a socket out of its queue; they are returned.
std::vector<GNetMemoryNetwork::Datagram> TakeWaiting(Waiting& waiting, int id)
{
    std::vector<GNetMemoryNetwork::Datagram> taken;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->bytes.size() > 4 && it->bytes[4] == id) {
            taken.push_back(std::move(*it));
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

} // namespace

// The server and the joiner on the in-memory network, and a third computer (HOSTC) that has
// joined too: every list holds three players.
class NetSessionThreeComputers : public NetSessionTest {
protected:
    // afterAnEarlierServer: the joiner first follows a server program whose count of states has
    // run far; that program ends, and the one the joiner then joins on the same computer counts
    // its states from the start again.
    void MakeThreeInMemory(bool afterAnEarlierServer = false)
    {
        third.reset();
        MakeComputersInMemory();
        if (afterAnEarlierServer) {
            server->session.stateSequence = 0x7FFFFFF0u;
            Connect();
            RunUntil([] { return false; }, 3000);
            server.reset();
            for (int t = 0; t < 30000 && client->session.mode != GNetSession::kModeNone; t += 100) Step(*client);
            ASSERT_EQ(client->session.mode, GNetSession::kModeNone) << "the joiner did not hear its server go";
            server = std::make_unique<Computer>("HOSTA", 2, port, *memory);
            StartComputers();
        }
        Connect();
        third = std::make_unique<Computer>("HOSTC", 4, port, *memory);
        ASSERT_EQ(third->session.Start(), 1);
        const auto stepAll = [&] {
            Step(*server);
            Step(*client);
            Step(*third);
        };
        for (int t = 0; t < 30000 && third->session.foundServers.empty(); t += 100) stepAll();
        ASSERT_FALSE(third->session.foundServers.empty());
        third->session.selectedServer = 0;
        third->session.BeginConnect();
        for (int t = 0; t < 30000 && !(client->session.players.size() == 3 && third->session.players.size() == 3);
             t += 100)
            stepAll();
        ASSERT_EQ(server->session.players.size(), 3u);
        ASSERT_EQ(client->session.players.size(), 3u);
    }
    void TearDown() override
    {
        third.reset();
        NetSessionTest::TearDown();
    }

    std::unique_ptr<Computer> third;
};

// Three computers in the menus; the third leaves, and the server's word of it to the joiner is
// lost on the way. The joiner's list follows the server's with the server's next ping all the
// same: the third's player leaves it (and the gather-players screen hears of it) within the ping
// period, where it stood until the race started.
// So too where the joiner had followed an earlier program of the server, whose states it had
// numbered far beyond those of the program it joined.
TEST_F(NetSessionThreeComputers, ADepartureLostInTheMenusLeavesTheJoinersListWithinAPing)
{
    for (bool afterAnEarlierServer : {false, true}) {
        SCOPED_TRACE(afterAnEarlierServer ? "after an earlier server" : "the first server");
        ASSERT_NO_FATAL_FAILURE(MakeThreeInMemory(afterAnEarlierServer));
        GNetSession& s = server->session;
        GNetSession& c = client->session;

        third->session.LeaveServer();
        Step(*server);
        ASSERT_EQ(s.players.size(), 2u);
        // The server's word to the joiner, waiting at the joiner's socket, is lost.
        ASSERT_FALSE(TakeWaiting(memory->Find(c.serverConnection.socket)->queue, P_I_CLIENT_EXIT).empty())
            << "the server told the joiner nothing";

        const int noticesBefore = client->Count(GNetSession::kNoticePlayers);
        const uint64_t lost = client->clock;
        ASSERT_TRUE(RunUntil([&] { return c.players.size() == 2; }, 5000))
            << "the third's player stays on the joiner's list";
        EXPECT_LE(client->clock - lost, GNetSession::kPingPeriod + 200);
        EXPECT_EQ(Drivers(c), Drivers(s));
        EXPECT_GT(client->Count(GNetSession::kNoticePlayers), noticesBefore);
        // The list stays the server's.
        RunUntil([] { return false; }, 5000);
        EXPECT_EQ(Drivers(c), Drivers(s));
    }
}

// A state of the server's sent while the third computer was still in the game reaches the joiner
// after it heard the third leave, and twice: it lists the third's player, but it is older than
// what the joiner knows, so the joiner's list stays the server's and its gather screen is told
// nothing. The joiner hears the departure from the server's word, or (the word lost) from the
// server's next state; the old state had reached it at its time, or is heard only now.
TEST_F(NetSessionThreeComputers, ALateOrRepeatedStateBringsNoDepartedPlayerBack)
{
    struct Case {
        const char* what;
        bool takenAtItsTime;
        bool wordLost;
    };
    for (const Case& k : {Case{"repeated, the word heard", true, false},
                          Case{"late, the word heard", false, false},
                          Case{"late, the word lost and the next state heard", false, true}}) {
        SCOPED_TRACE(k.what);
        ASSERT_NO_FATAL_FAILURE(MakeThreeInMemory());
        GNetSession& s = server->session;
        GNetSession& c = client->session;
        Waiting& waiting = memory->Find(c.serverConnection.socket)->queue;

        // The joiner takes what waits; then a state of the server's, listing three, is caught
        // on its way.
        Step(*client);
        std::vector<GNetMemoryNetwork::Datagram> old;
        for (int t = 0; t < 5000 && old.empty(); t += 100) {
            Step(*server);
            Step(*third);
            old = TakeWaiting(waiting, P_I_PROPAGATE_STATE);
        }
        ASSERT_FALSE(old.empty()) << "the server sent no state";
        if (k.takenAtItsTime) {
            waiting.push_back(old.back());
            Step(*client);
        }
        ASSERT_EQ(c.players.size(), 3u);

        third->session.LeaveServer();
        Step(*server);
        ASSERT_EQ(s.players.size(), 2u);
        if (k.wordLost) {
            ASSERT_FALSE(TakeWaiting(waiting, P_I_CLIENT_EXIT).empty());
        }
        ASSERT_TRUE(RunUntil([&] { return c.players.size() == 2; }, 5000));
        ASSERT_EQ(Drivers(c), Drivers(s));

        // Nothing newer waits: the old state, delivered twice, is all the joiner reads.
        Step(*client);
        waiting.clear();
        const int noticesBefore = client->Count(GNetSession::kNoticePlayers);
        waiting.push_back(old.back());
        waiting.push_back(old.back());
        Step(*client);
        EXPECT_TRUE(waiting.empty());
        EXPECT_EQ(Drivers(c), Drivers(s)) << "the departed player is back on the joiner's list";
        EXPECT_EQ(client->Count(GNetSession::kNoticePlayers), noticesBefore);
        // Newer states are still taken, and the lists stay alike.
        RunUntil([] { return false; }, 3000);
        EXPECT_EQ(Drivers(c), Drivers(s));
    }
}

namespace {

// The joiner's link holds back every common state of the server's for a while (a link that
// delays or reorders datagrams): each reaches the joiner that long after the words sent with it.
struct LateStates {
    LateStates(Waiting& waiting, const uint64_t& clock, uint64_t delayMs) : waiting(waiting), clock(clock), delay(delayMs) {}

    // Before the joiner reads: the states come in are held, those held long enough are let
    // through behind whatever waits; the numbers of those let through are returned.
    std::vector<uint32_t> Pass()
    {
        for (GNetMemoryNetwork::Datagram& d : TakeWaiting(waiting, P_I_PROPAGATE_STATE))
            held.push_back({clock + delay, std::move(d)});
        std::vector<uint32_t> numbers;
        for (auto it = held.begin(); it != held.end();) {
            if (it->first > clock) {
                ++it;
                continue;
            }
            GNetMessage m;
            std::copy(it->second.bytes.begin(), it->second.bytes.end(), m.Data());
            int id = 0, sender = 0;
            GNetCommonState state;
            if (m.Accept(static_cast<int>(it->second.bytes.size())) && GNetReadHeader(m, &id, &sender) &&
                GNetParse(m, state) && state.sequence)
                numbers.push_back(*state.sequence);
            waiting.push_back(std::move(it->second));
            it = held.erase(it);
        }
        return numbers;
    }

    Waiting& waiting;
    const uint64_t& clock;
    uint64_t delay;
    std::vector<std::pair<uint64_t, GNetMemoryNetwork::Datagram>> held;
};

} // namespace

// Three or four computers whose joiner hears the server's common states late.
class NetSessionLateStates : public NetSessionThreeComputers {
protected:
    static constexpr uint64_t kLate = 1500;

    void TearDown() override
    {
        fourth.reset();
        NetSessionThreeComputers::TearDown();
    }
    // Every computer steps; the joiner last, through its late link. `onServer` runs after the
    // server's step.
    template <class OnServer> void StepAll(LateStates& link, OnServer onServer, std::vector<uint32_t>* passed)
    {
        Step(*server);
        onServer();
        Step(*third);
        if (fourth) Step(*fourth);
        std::vector<uint32_t> numbers = link.Pass();
        if (passed) passed->insert(passed->end(), numbers.begin(), numbers.end());
        Step(*client);
    }
    void Settle(LateStates& link, int ms)
    {
        for (int t = 0; t < ms; t += 100) StepAll(link, [] {}, nullptr);
    }
    void AddPlayer(Computer& c, const char* driver)
    {
        c.host.locals.push_back({driver, "t_dune", 0, 0});
        c.session.SyncLocalPlayers();
    }
    void RemoveLastPlayer(Computer& c)
    {
        c.host.locals.pop_back();
        c.session.SyncLocalPlayers();
    }

    std::unique_ptr<Computer> fourth;
};

// With every common state reaching the joiner 1.5 s late, the joiner's list follows each word of
// the server's that changes it, and no state sent before the word, heard after it, takes the
// change back: a fourth computer that joins stays listed, as does the third joining again, a
// second player of the host's that comes, or of the third's (the server relays its word), and the
// host's second player that goes stays gone. The joiner's gather screen showed such a player
// listed, gone for a second, then back.
TEST_F(NetSessionLateStates, AStateSentBeforeAWordOfPlayersTakesNoChangeBack)
{
    enum What { kFourthJoins, kThirdJoinsAgain, kHostPlayerComes, kHostPlayerGoes, kThirdsPlayerComes };
    for (What what : {kFourthJoins, kThirdJoinsAgain, kHostPlayerComes, kHostPlayerGoes, kThirdsPlayerComes}) {
        const char* const names[] = {"a fourth computer joins", "the third joins again",
                                     "a second player of the host's comes", "the host's second player goes",
                                     "a second player of the third's comes"};
        SCOPED_TRACE(names[what]);
        fourth.reset();
        ASSERT_NO_FATAL_FAILURE(MakeThreeInMemory());
        GNetSession& s = server->session;
        GNetSession& c = client->session;
        LateStates link(memory->Find(c.serverConnection.socket)->queue, client->clock, kLate);

        // What stands before the change, the late states already on their way.
        if (what == kFourthJoins) {
            fourth = std::make_unique<Computer>("HOSTD", 5, port, *memory);
            ASSERT_EQ(fourth->session.Start(), 1);
        }
        if (what == kThirdJoinsAgain) third->session.LeaveServer();
        if (what == kHostPlayerGoes) AddPlayer(*server, "Second of HOSTA");
        Settle(link, 3000);
        ASSERT_EQ(Drivers(c), Drivers(s));
        if (fourth) {
            ASSERT_FALSE(fourth->session.foundServers.empty());
        }

        const std::vector<std::string> before = Drivers(s);
        std::optional<uint32_t> wordNumber;   // the server's last state number when its list changed
        const auto serverChanged = [&] {
            if (!wordNumber && Drivers(s) != before) wordNumber = s.stateSequence;
        };
        switch (what) {
        case kFourthJoins:
            fourth->session.selectedServer = 0;
            fourth->session.BeginConnect();
            break;
        case kThirdJoinsAgain:
            third->session.selectedServer = 0;
            third->session.BeginConnect();
            break;
        case kHostPlayerComes: AddPlayer(*server, "Second of HOSTA"); break;
        case kHostPlayerGoes: RemoveLastPlayer(*server); break;
        case kThirdsPlayerComes: AddPlayer(*third, "Second of HOSTC"); break;
        }
        serverChanged();

        bool heard = false, takenBack = false;
        std::vector<uint32_t> passed;
        int olderPassedAfterWord = 0;
        for (int t = 0; t < 6000; t += 100) {
            passed.clear();
            const bool wordSent = wordNumber.has_value();
            StepAll(link, serverChanged, &passed);
            if (wordSent)
                olderPassedAfterWord += static_cast<int>(
                    std::count_if(passed.begin(), passed.end(), [&](uint32_t n) { return n <= *wordNumber; }));
            const bool same = Drivers(c) == Drivers(s) && Drivers(s) != before;
            if (heard && !same) takenBack = true;
            heard |= same;
        }
        ASSERT_TRUE(wordNumber) << "the server's list did not change";
        EXPECT_TRUE(heard) << "the joiner never listed the change";
        EXPECT_FALSE(takenBack) << "a late state took the change back on the joiner's list";
        EXPECT_GT(olderPassedAfterWord, 0) << "no state sent before the word came after it";
        EXPECT_EQ(Drivers(c), Drivers(s));
    }
}

// The server repeats its own players' words with every ping in the menus, each with the number
// of its last state; a repeat that changes nothing must not hold off the state sent with it. With
// every state 1.5 s late and the word that the third left lost, the joiner's list still loses the
// third's player once the first state sent after the departure arrives.
TEST_F(NetSessionLateStates, ARepeatedWordHoldsOffNoLateState)
{
    ASSERT_NO_FATAL_FAILURE(MakeThreeInMemory());
    GNetSession& s = server->session;
    GNetSession& c = client->session;
    Waiting& waiting = memory->Find(c.serverConnection.socket)->queue;
    LateStates link(waiting, client->clock, kLate);
    Settle(link, 3000);
    ASSERT_EQ(c.players.size(), 3u);

    third->session.LeaveServer();
    Step(*server);
    ASSERT_EQ(s.players.size(), 2u);
    ASSERT_FALSE(TakeWaiting(waiting, P_I_CLIENT_EXIT).empty()) << "the server told the joiner nothing";
    const uint64_t left = client->clock;
    for (int t = 0; t < 8000 && c.players.size() != 2; t += 100) Settle(link, 100);
    ASSERT_EQ(c.players.size(), 2u) << "the third's player stays on the joiner's list";
    EXPECT_LE(client->clock - left, GNetSession::kPingPeriod + kLate + 300);
    EXPECT_EQ(Drivers(c), Drivers(s));
}

namespace {

// The owner and index a word of players names (P_I_PLAYER_ADDED, P_I_PLAYER_REMOVED; the new
// computer and its first player for P_I_NEW_PLAYERS_CONNECTED), and the number of a state.
struct WordRead {
    int id = -1;
    int owner = 0;
    int index = 0;
    std::optional<uint32_t> number;
};

WordRead ReadWord(const GNetMemoryNetwork::Datagram& d)
{
    GNetMessage m;
    std::copy(d.bytes.begin(), d.bytes.end(), m.Data());
    WordRead w;
    int sender = 0;
    if (!m.Accept(static_cast<int>(d.bytes.size())) || !GNetReadHeader(m, &w.id, &sender)) return w;
    if (w.id == P_I_PLAYER_ADDED) {
        GNetPlayerAdded added;
        if (GNetParse(m, added)) w = {w.id, added.player.ownerSessionId, added.player.index, added.stateSequence};
    } else if (w.id == P_I_PLAYER_REMOVED) {
        GNetPlayerRemoved removed;
        if (GNetParse(m, removed)) w = {w.id, removed.ownerSessionId, removed.index, removed.stateSequence};
    } else if (w.id == P_I_NEW_PLAYERS_CONNECTED) {
        GNetNewPlayers news;
        if (GNetParse(m, news)) w = {w.id, news.sessionId, 0, news.stateSequence};
    } else if (w.id == P_I_PROPAGATE_STATE) {
        GNetCommonState state;
        if (GNetParse(m, state)) w.number = state.sequence;
    }
    return w;
}

} // namespace

// A word of the server's that changes the joiner's list reaches the joiner after what the server
// sent after it: the states that list what the server's list became, or (the last case) the
// server's next word of the same player. Older than the joiner's list, it changes nothing,
// however often it comes: the joiner's list stays the server's and its gather screen is told
// nothing. The joiner's list showed a computer that had joined and left listed again for a
// second, a player who came and went (the third's, relayed, or the host's own) back, and the
// host's player who went and came back hidden.
TEST_F(NetSessionLateStates, ALateWordOlderThanTheJoinersListChangesNothing)
{
    enum Change { kFourthJoinsAndLeaves, kThirdsPlayerComesAndGoes, kHostPlayerComesAndGoes, kHostPlayerGoesAndComes };
    struct Case {
        const char* what;
        Change change;
        int lateWord;       // the word held back: the first of its id naming the player changed
        bool newerState;    // a state sent after the change reaches the joiner before the word
    };
    const Case cases[] = {
        {"a fourth computer joins and leaves", kFourthJoinsAndLeaves, P_I_NEW_PLAYERS_CONNECTED, true},
        {"the third's second player comes and goes", kThirdsPlayerComesAndGoes, P_I_PLAYER_ADDED, true},
        {"the host's second player comes and goes", kHostPlayerComesAndGoes, P_I_PLAYER_ADDED, true},
        {"the host's second player goes and comes back", kHostPlayerGoesAndComes, P_I_PLAYER_REMOVED, true},
        {"the host's second player goes and comes back, no state between",
         kHostPlayerGoesAndComes, P_I_PLAYER_REMOVED, false},
    };
    for (bool afterAnEarlierServer : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (afterAnEarlierServer ? ", after an earlier server" : ""));
            fourth.reset();
            ASSERT_NO_FATAL_FAILURE(MakeThreeInMemory(afterAnEarlierServer));
            GNetSession& s = server->session;
            GNetSession& c = client->session;
            Waiting& waiting = memory->Find(c.serverConnection.socket)->queue;
            // What the server sent the joiner while it read nothing (its socket's queue is short).
            Waiting held;
            bool holding = false;
            const auto hold = [&] {
                for (; !waiting.empty(); waiting.pop_front()) held.push_back(std::move(waiting.front()));
            };
            const auto stepOthers = [&] {
                Step(*server);
                Step(*third);
                if (fourth) Step(*fourth);
                if (!holding) return;
                // The joiner pings on (its server would drop it), and reads nothing.
                client->clock += 100;
                c.Tick();
                hold();
            };
            // Until the condition holds, every computer but the joiner steps: what the server
            // sends it is held.
            const auto othersUntil = [&](auto done) {
                for (int t = 0; t < 5000 && !done(); t += 100) stepOthers();
                return done();
            };
            const auto allFor = [&](int ms) {
                for (int t = 0; t < ms; t += 100) {
                    stepOthers();
                    Step(*client);
                }
            };

            if (k.change == kFourthJoinsAndLeaves) {
                fourth = std::make_unique<Computer>("HOSTD", 5, port, *memory);
                ASSERT_EQ(fourth->session.Start(), 1);
                ASSERT_TRUE(othersUntil([&] { return !fourth->session.foundServers.empty(); }));
            }
            if (k.change == kHostPlayerGoesAndComes) AddPlayer(*server, "Second of HOSTA");
            allFor(2000);
            ASSERT_EQ(Drivers(c), Drivers(s));
            Step(*client);
            ASSERT_TRUE(waiting.empty());

            holding = true;
            switch (k.change) {
            case kFourthJoinsAndLeaves:
                fourth->session.selectedServer = 0;
                fourth->session.BeginConnect();
                ASSERT_TRUE(othersUntil([&] {
                    return s.players.size() == 4 && fourth->session.connected && !fourth->session.IsConnecting();
                }));
                fourth->session.LeaveServer();
                ASSERT_TRUE(othersUntil([&] { return s.players.size() == 3; }));
                break;
            case kThirdsPlayerComesAndGoes:
                AddPlayer(*third, "Second of HOSTC");
                ASSERT_TRUE(othersUntil([&] { return s.players.size() == 4; }));
                RemoveLastPlayer(*third);
                ASSERT_TRUE(othersUntil([&] { return s.players.size() == 3; }));
                break;
            case kHostPlayerComesAndGoes:
                AddPlayer(*server, "Second of HOSTA");
                RemoveLastPlayer(*server);
                break;
            case kHostPlayerGoesAndComes:
                RemoveLastPlayer(*server);
                AddPlayer(*server, "Second of HOSTA");
                break;
            }
            hold();
            const uint32_t changed = s.stateSequence;
            if (k.newerState) {
                ASSERT_TRUE(othersUntil([&] {
                    return std::any_of(held.begin(), held.end(), [&](const auto& d) {
                        const WordRead w = ReadWord(d);
                        return w.id == P_I_PROPAGATE_STATE && w.number && *w.number > changed;
                    });
                })) << "the server sent no state after the change";
            }

            // The word held back: the first of its id, of the player changed.
            const int owner = k.change == kFourthJoinsAndLeaves       ? fourth->session.sessionId
                              : k.change == kThirdsPlayerComesAndGoes ? third->session.sessionId
                                                                      : s.sessionId;
            const int index = k.change == kFourthJoinsAndLeaves ? 0 : 1;
            const auto late = std::find_if(held.begin(), held.end(), [&](const auto& d) {
                const WordRead w = ReadWord(d);
                return w.id == k.lateWord && w.owner == owner && w.index == index;
            });
            ASSERT_NE(late, held.end()) << "the server sent no such word";
            const GNetMemoryNetwork::Datagram word = *late;
            held.erase(late);
            holding = false;
            // The rest, in the order sent.
            while (!held.empty()) {
                for (int n = 0; n < 32 && !held.empty(); ++n, held.pop_front()) waiting.push_back(std::move(held.front()));
                Step(*client);
                ASSERT_TRUE(waiting.empty());
            }
            ASSERT_EQ(Drivers(c), Drivers(s)) << "the joiner's list is not the server's before the late word";

            const int noticesBefore = client->Count(GNetSession::kNoticePlayers);
            waiting.push_back(word);
            waiting.push_back(word);
            Step(*client);
            EXPECT_TRUE(waiting.empty());
            EXPECT_EQ(Drivers(c), Drivers(s)) << "the late word changed the joiner's list";
            EXPECT_EQ(client->Count(GNetSession::kNoticePlayers), noticesBefore);
            // Newer states and words are still taken, and the lists stay alike.
            allFor(3000);
            EXPECT_EQ(Drivers(c), Drivers(s));
        }
    }
}
