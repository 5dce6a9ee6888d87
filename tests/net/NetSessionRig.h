#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/GClass.h"
#include "gfx2d/GApp.h"
#include "net/GNetHost.h"
#include "net/GNetSession.h"
#include "net/GNetTransportUDP.h"
#include "sys/SysSocket.h"

// Computers of a network game inside one test: each has an application object (its queue holds
// the session's notices), its players, a session on a test clock and a UDP transport on its own
// loopback address, all on one session port of the test's own.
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
        host.locals.push_back({std::string("Driver of ") + name, "t_hauler", 0, 1});
        session.SetClock([this] { return clock; });
        if (!transport) transport = std::make_unique<GNetTransportUDP>();
        transport->sessionPort = port;
        transport->broadcastIpv4 = kLoopbackBroadcast;
        transport->fixedOwnAddress = Loopback(lastByte);
        udp = transport.get();
        session.SetTransport(std::move(transport));
        session.fixedHostName = name;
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
    GNetTransportUDP* udp = nullptr;
    std::map<int, int> notices;
    std::vector<GMessage> posted;
};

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

} // namespace netrig
