#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "gfx2d/GApp.h"
#include "net/GNetCatalogue.h"
#include "net/GNetHost.h"
#include "net/GNetMemoryTransport.h"
#include "net/GNetSession.h"
#include "net/GNetTransportUDP.h"
#include "sys/SysSocket.h"

// Computers of a network game inside one test: each has an application object (its queue holds
// the session's notices), its players, a session on a test clock and a UDP transport on its own
// loopback address, all on one session port of the test's own. On the in-memory network instead,
// every computer has an address of its own on every system (Wine sends every loopback socket's
// datagrams from 127.0.0.1), so what a stranger's address may do is tested on both builds.
namespace netrig {

constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;   // 127.255.255.255

inline uint32_t Loopback(int last)
{
    return 0x7F000000u | static_cast<uint32_t>(last);
}

// A port nobody uses right now, so tests never meet a running game or each other.
inline int FreePort()
{
    int s = sys::SocketOpenUdp();
    sys::SockAddr any;
    sys::SocketBind(s, any);
    sys::SockAddr bound;
    sys::SocketGetName(s, &bound);
    sys::SocketClose(s);
    return bound.port;
}

class Host : public GNetHost {
public:
    int NetLocalPlayerCount() override { return static_cast<int>(locals.size()); }
    GNetLocalPlayer NetLocalPlayer(int i) override { return locals[static_cast<size_t>(i)]; }
    const char* NetGameId() override { return gameId.c_str(); }
    void NetLoadingLabel(const char* text) override { label = text; }

    std::vector<GNetLocalPlayer> locals;
    std::string gameId = "brakkard";
    std::string label;
};

struct Computer {
    Computer(const char* name, int lastByte, int port, std::unique_ptr<GNetTransportUDP> transport = nullptr)
    {
        if (!transport) transport = std::make_unique<GNetTransportUDP>();
        transport->broadcastIpv4 = kLoopbackBroadcast;
        transport->fixedOwnAddress = Loopback(lastByte);
        Prepare(name, port, std::move(transport));
    }
    Computer(const char* name, int lastByte, int port, GNetMemoryNetwork& network)
    {
        Prepare(name, port, std::make_unique<GNetMemoryTransport>(network, Loopback(lastByte)));
    }

    // Takes every notice the session posted; counts them by id.
    std::map<int, int> TakeNotices()
    {
        GMessage m;
        while (app.queue.Get(m)) {
            ++notices[m.id];
            posted.push_back(m);
        }
        return notices;
    }
    int Count(int id)
    {
        TakeNotices();
        return notices[id];
    }

    GApp app;
    Host host;
    uint64_t clock = 1000000;
    GNetSession session{&app, &host};
    GNetTransport* udp = nullptr;   // the session's transport in its UDP slot
    std::map<int, int> notices;
    std::vector<GMessage> posted;

private:
    void Prepare(const char* name, int port, std::unique_ptr<GNetTransport> transport)
    {
        host.locals.push_back({std::string("Driver of ") + name, "t_hauler", 0, 1});
        session.SetClock([this] { return clock; });
        transport->sessionPort = port;
        udp = transport.get();
        session.SetTransport(std::move(transport));
        session.fixedHostName = name;
    }
};

// A computer that speaks raw packets: a UDP socket on its own loopback address (or a socket on the
// in-memory network), sending what a test builds and reading every answer.
struct RawPeer {
    explicit RawPeer(int lastByte, GNetMemoryNetwork* network = nullptr) : memory(network)
    {
        if (memory) {
            socket = memory->Open(Loopback(lastByte), 0, false);
            address.ipv4 = Loopback(lastByte);
            address.port = memory->Find(socket)->port;
            return;
        }
        socket = sys::SocketOpenUdp();
        sys::SockAddr a;
        a.ipv4 = Loopback(lastByte);
        sys::SocketBind(socket, a);
        sys::SocketGetName(socket, &address);
    }
    ~RawPeer()
    {
        if (memory) memory->Close(socket);
        else sys::SocketClose(socket);
    }
    void Send(GNetMessage& m, const sys::SockAddr& to)
    {
        if (memory) memory->Deliver(address, m.Data(), m.WriteLength(), to);
        else sys::SocketSendTo(socket, m.Data(), m.WriteLength(), to);
    }
    // The ids of every packet waiting, in order; the last one stays in `last`.
    std::vector<int> Read()
    {
        std::vector<int> ids;
        for (;;) {
            int length = Receive();
            if (length <= 0) return ids;
            int id = -1, sender = 0;
            if (last.Accept(length) && GNetReadHeader(last, &id, &sender)) {
                ids.push_back(id);
                if (id == P_I_NEW_PLAYERS_CONNECTED) {
                    GNetNewPlayers news;
                    if (GNetParse(last, news)) newPlayerCounts.push_back(static_cast<int>(news.players.size()));
                }
                if (id == P_A_REJECT) {
                    GNetText reason;
                    GNetParse(last, reason);
                    rejects.push_back(reason.text);
                }
            }
        }
    }
    int Receive()
    {
        if (!memory) return sys::SocketRecvFrom(socket, last.Data(), last.Capacity(), &from);
        GNetMemoryNetwork::Socket* s = memory->Find(socket);
        if (!s || s->queue.empty()) return 0;
        GNetMemoryNetwork::Datagram d = std::move(s->queue.front());
        s->queue.pop_front();
        int length = std::min(last.Capacity(), static_cast<int>(d.bytes.size()));
        std::copy(d.bytes.begin(), d.bytes.begin() + length, last.Data());
        from = d.from;
        return length;
    }

    GNetMemoryNetwork* memory = nullptr;
    int socket = -1;
    sys::SockAddr address;
    sys::SockAddr from;
    GNetMessage last;
    std::vector<std::string> rejects;
    std::vector<int> newPlayerCounts;
};

inline sys::SockAddr At(int lastByte, int port)
{
    sys::SockAddr a;
    a.ipv4 = Loopback(lastByte);
    a.port = port;
    return a;
}

inline GNetConnect ConnectRequest(int players, const char* gameId = "brakkard")
{
    GNetConnect c;
    c.gameId = gameId;
    for (int i = 0; i < players; ++i) {
        GNetPlayerInfo p;
        p.index = i;
        p.hostName = "RAW";
        p.driverName = "Raw " + std::to_string(i);
        c.players.push_back(p);
    }
    c.hostName = "RAW";
    return c;
}

// What the base handler does with the periodic messages: the poll, the browse, and while joining
// the connect step every other poll.
inline void Step(Computer& c, int stepMs = 100)
{
    c.clock += static_cast<uint64_t>(stepMs);
    if (c.session.IsConnecting()) {
        if ((c.clock / 100) % 2 == 0) c.session.PollConnect();
    } else {
        c.session.Poll();
    }
    if (c.session.mode != GNetSession::kModeServer) c.session.BrowseServers();
}

// Two computers on loopback: the server on 127.0.0.2 (it listens on the session port), the
// other on 127.0.0.3 (its listen fails: one session port per machine).
class TwoComputers : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = new GClass;
        ASSERT_EQ(sys::SocketStartup(), 1);
        port = netrig::FreePort();
    }
    void TearDown() override
    {
        server.reset();
        client.reset();
        sys::SocketCleanup();
        gc = nullptr;
        delete engine;
    }

    void MakeComputers(std::unique_ptr<GNetTransportUDP> a = nullptr, std::unique_ptr<GNetTransportUDP> b = nullptr)
    {
        server = std::make_unique<Computer>("HOSTA", 2, port, std::move(a));
        client = std::make_unique<Computer>("HOSTB", 3, port, std::move(b));
        StartComputers();
    }
    // The same two on a fresh in-memory network.
    void MakeComputersInMemory()
    {
        server.reset();
        client.reset();
        memory = std::make_unique<GNetMemoryNetwork>();
        server = std::make_unique<Computer>("HOSTA", 2, port, *memory);
        client = std::make_unique<Computer>("HOSTB", 3, port, *memory);
        StartComputers();
    }
    void StartComputers()
    {
        ASSERT_EQ(server->session.Start(), 1);
        ASSERT_EQ(client->session.Start(), 1);
        server->session.gameMode = 1;
        server->session.ResetPlayers();
        server->session.SetLocalPlayerValue(1);
    }

    // Both step until the condition holds; false after `limitMs` of test clock.
    template <class Done> bool RunUntil(Done done, int limitMs = 30000)
    {
        for (int t = 0; t < limitMs; t += 100) {
            if (done()) return true;
            Step(*server);
            Step(*client);
        }
        return done();
    }

    // Browses until the server is listed, then connects to it (by its session id: a line of an
    // earlier server on the same computer may still stand in the list).
    void Connect()
    {
        const auto& found = client->session.foundServers;
        const auto line = [&] {
            return std::find_if(found.begin(), found.end(),
                                [&](const auto& s) { return s->sessionId == server->session.sessionId; });
        };
        ASSERT_TRUE(RunUntil([&] { return line() != found.end(); }));
        client->session.selectedServer = static_cast<int>(line() - found.begin());
        client->session.BeginConnect();
        ASSERT_TRUE(RunUntil([&] { return client->session.connected && !client->session.IsConnecting(); }));
        ASSERT_TRUE(RunUntil([&] {
            return server->session.players.size() == 2 && client->session.players.size() == 2;
        }));
    }

    std::vector<std::string> Drivers(GNetSession& s)
    {
        std::vector<std::string> names;
        for (auto& p : s.players) names.push_back(std::to_string(p->ownerSessionId) + "/" + p->driverName);
        std::sort(names.begin(), names.end());
        return names;
    }

    GClass* engine = nullptr;
    int port = 0;
    std::unique_ptr<GNetMemoryNetwork> memory;   // declared first: the computers close their sockets on it
    std::unique_ptr<Computer> server, client;
};


} // namespace netrig
