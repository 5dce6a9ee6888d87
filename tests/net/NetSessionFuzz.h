#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/GNetCatalogue.h"
#include "net/GNetHost.h"
#include "net/GNetMemoryTransport.h"
#include "net/GNetMessage.h"
#include "net/GNetSession.h"

// A server and a client joined on an in-memory network, then fed a sequence of datagrams at their
// sockets; what must hold after each is checked. Shared by the session's fuzz target and the
// seeded run of it in the tests.
//
// Input: records of [op][length][length bytes]. op bits 0-1: the socket (server's listen socket,
// server's socket for the client, the client's connection, the client's browsing socket); bit 2:
// the sender's id in the packet becomes the real peer's; bit 3: sent from the real peer's address
// (else a stranger's); bit 4: the length field is set to the datagram's length; bit 5: the clock
// jumps by length x 20 s before the polls.
namespace netfuzz {

class Players : public GNetHost {
public:
    explicit Players(const char* name) : m_name(name) {}
    int NetLocalPlayerCount() override { return 1; }
    GNetLocalPlayer NetLocalPlayer(int) override { return {m_name, "t_hauler", 0, 0}; }
    const char* NetGameId() override { return "brakkard"; }
    void NetLoadingLabel(const char*) override {}

private:
    const char* m_name;
};

struct Pair {
    static constexpr uint32_t kServerIp = 0x0A000002u;
    static constexpr uint32_t kClientIp = 0x0A000003u;
    static constexpr uint32_t kStrangerIp = 0x0A000009u;
    static constexpr int kPort = 9696;

    Pair()
    {
        for (GNetSession* s : {&server, &client}) {
            s->SetClock([this] { return clock; });
            s->fixedHostName = s == &server ? "SRV" : "CLI";
        }
        server.SetTransport(std::make_unique<GNetMemoryTransport>(net, kServerIp));
        client.SetTransport(std::make_unique<GNetMemoryTransport>(net, kClientIp));
        server.sessionId = 1001;
        client.sessionId = 2002;
        server.Start();
        client.Start();
        server.ResetPlayers();
        for (int i = 0; i < 30 && client.foundServers.empty(); ++i) Step();
        if (client.foundServers.empty()) return;
        client.selectedServer = 0;
        client.BeginConnect();
        for (int i = 0; i < 30 && !client.connected; ++i) Step();
        for (int i = 0; i < 30; ++i) Step();
        joined = client.connected && server.clients.size() == 1;
    }

    void Step()
    {
        clock += 100;
        server.Poll();
        if (client.IsConnecting()) client.PollConnect();
        else client.Poll();
        client.BrowseServers();
    }

    // The problem with the sessions' state, or "" when everything holds.
    std::string Check(int serverCommonBefore, int clientCommonBefore, int clientRaceBefore) const
    {
        for (const GNetSession* s : {&server, &client}) {
            if (s->players.size() > static_cast<size_t>(kNetMaxPlayers)) return "more than eight players";
            std::set<std::pair<int, int>> seen;
            for (auto& p : s->players)
                if (!seen.insert({p->ownerSessionId, p->index}).second) return "a player listed twice";
            if (s->localState < 0 || s->localState > 4 || s->commonState < 0 || s->commonState > 4)
                return "a state outside 0..4";
            if (s->foundServers.size() > static_cast<size_t>(GNetSession::kMaxFoundServers)) return "too many servers";
            if (s->clients.size() > static_cast<size_t>(kNetMaxPlayers)) return "too many clients";
        }
        // Whatever list its server sends, a client's own player is its own to list.
        if (client.joined && std::none_of(client.players.begin(), client.players.end(), [&](const auto& p) {
                return p->ownerSessionId == client.sessionId && p->index == 0;
            }))
            return "the client lost its own player";
        if (server.commonState < serverCommonBefore) return "the server's common state fell";
        // A client's state falls only when its server starts the next race (its race again).
        if (client.joined && client.commonState < clientCommonBefore && client.raceNumber != clientRaceBefore + 1)
            return "the client's common state fell";
        if (client.joined && client.raceNumber != clientRaceBefore && client.raceNumber != clientRaceBefore + 1)
            return "the client took a race its server could not start next";
        return "";
    }

    GNetMemoryNetwork net;
    uint64_t clock = 5000000;
    Players serverPlayers{"Ann"}, clientPlayers{"Bo"};
    GNetSession server{nullptr, &serverPlayers};
    GNetSession client{nullptr, &clientPlayers};
    bool joined = false;
};

inline void PutInt(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Runs one input; "" when everything held after each datagram.
inline std::string Run(const uint8_t* data, size_t size)
{
    Pair pair;
    if (!pair.joined) return "the two sessions did not join";
    GNetSession& s = pair.server;
    GNetSession& c = pair.client;
    size_t at = 0;
    while (at + 2 <= size) {
        int op = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (at + length > size) length = size - at;
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;

        int target = op & 3;
        bool toServer = target < 2;
        if ((op & 4) && bytes.size() >= 9) PutInt(bytes, 5, static_cast<uint32_t>(toServer ? c.sessionId : s.sessionId));
        if ((op & 16) && bytes.size() >= 4) {
            bytes[2] = static_cast<uint8_t>(bytes.size() & 255);
            bytes[3] = static_cast<uint8_t>(bytes.size() >> 8);
        }
        sys::SockAddr to, from;
        if (target == 0) {
            to.ipv4 = Pair::kServerIp;
            to.port = Pair::kPort;
        } else if (target == 1) {
            if (s.clients.empty()) continue;
            to = s.clients[0]->endpoint.localAddr;
        } else if (target == 2) {
            if (!c.joined) continue;
            to = c.serverConnection.localAddr;
        } else {
            c.Udp().GetLocalAddr(c.Udp().controlSocket, to);
        }
        if (op & 8) {
            if (toServer && !s.clients.empty()) from = s.clients[0]->endpoint.remoteAddr;
            else if (!toServer && c.joined) from = c.serverConnection.remoteAddr;
            else from.ipv4 = toServer ? Pair::kClientIp : Pair::kServerIp;
        } else {
            from.ipv4 = Pair::kStrangerIp;
            from.port = 5000 + (op >> 6);
        }
        if (op & 32) pair.clock += length * 20000;
        int serverBefore = s.commonState, clientBefore = c.commonState, clientRace = c.raceNumber;
        pair.net.Deliver(from, bytes.data(), static_cast<int>(bytes.size()), to);
        pair.Step();
        std::string problem = pair.Check(serverBefore, clientBefore, clientRace);
        if (!problem.empty()) return problem;
    }
    return "";
}

// Inputs on which the target once found a fault, kept as its seeds and run by the tests, so that
// a fault once mended stays mended.
struct Found {
    const char* name;
    std::vector<uint8_t> bytes;
};

// An input record: the packet, at the client's connection, from its server's address under its id.
inline void AddFromServer(std::vector<uint8_t>& input, const GNetMessage& packet)
{
    input.push_back(2 | 4 | 8);
    input.push_back(static_cast<uint8_t>(packet.WriteLength()));
    input.insert(input.end(), packet.Data(), packet.Data() + packet.WriteLength());
}

// The far-race input in the wire form of today: the server's common state "racing" in race 2,
// then in race 822083586, each with the version byte, no entrants and the session's two players,
// as a server sends its state. The reader takes both; the race guard alone keeps the client from
// them (the client is in its server's race 0, before any start).
inline std::vector<uint8_t> FarRaceInput()
{
    std::vector<uint8_t> input;
    GNetMessage packet;
    GNetPlayerInfo ann, bo;
    ann.ownerSessionId = 1001;
    ann.driverName = "Ann";
    bo.ownerSessionId = 2002;
    bo.driverName = "Bo";
    for (int race : {2, 822083586}) {
        GNetCommonState state{GNetSession::kStateRacing, race};
        state.players = {{ann, bo}};
        GNetBuild(packet, 1001, state);
        AddFromServer(input, packet);
    }
    return input;
}

inline std::vector<Found> FoundInputs()
{
    return {
        // A common state from the server's address under its id, "racing" in race 2 and then in
        // race 822083586: the second took the racing client back to "loaded", and it ignored its
        // server for the rest of the session. The states are in the earlier wire form (no
        // version byte, no entrants): today's reader refuses them whole, as it must.
        {"far-race", {
        0x0c, 0x0c, 0x11, 0x80, 0x01, 0x11, 0x00, 0x18, 0x00, 0x0e, 0x11, 0x80, 0x01, 0x11, 0x00, 0x1b,
        0x02, 0x00, 0x00, 0x00, 0x0d, 0x11, 0x80, 0x01, 0x11, 0x00, 0x18, 0x05, 0x00, 0x00, 0x44, 0x9c,
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0e, 0x11, 0x80, 0x01, 0x11,
        0x00, 0x18, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0f, 0x11,
        0x80, 0x01, 0x11, 0x05, 0x00, 0x00, 0x44, 0x9c, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
        0x00, 0x00, 0x00, 0x0e, 0x11, 0x80, 0x01, 0x11, 0x00, 0x18, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00,
        0x00, 0x00, 0x02, 0x00, 0x00, 0x31, 0x80, 0x01, 0x31, 0x00, 0x1c, 0x05, 0x00, 0x00, 0x0f, 0x11,
        0x80, 0x01, 0x11, 0x00, 0x18, 0x05, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x09, 0x00, 0x67, 0x61, 0x72, 0x61, 0x67, 0x65, 0x2d, 0x31, 0x32, 0x00, 0x03, 0x00, 0x45, 0x47,
        0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x28, 0x47, 0x47, 0x47,
        0x47, 0x47, 0x47, 0x47, 0x64, 0x61, 0x00, 0xfa, 0x00, 0x08, 0x00, 0x74, 0x5f, 0x68, 0x61, 0x75,
        0x6c, 0x65, 0x72, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x09, 0x00, 0x67, 0x61, 0x72, 0x61, 0x67
        }},
        {"far-race-today", FarRaceInput()},
    };
}

} // namespace netfuzz
