// The server's poll with a full house: seven computers joined on loopback (eight players), every
// client socket holding messages. One poll reads at most its budget of ten messages, answers the
// listen socket and runs the keep-alive; the target is 0.2 ms a poll on one core.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/GClass.h"
#include "net/GNetCatalogue.h"
#include "net/GNetHost.h"
#include "net/GNetSession.h"
#include "net/GNetTransportUDP.h"
#include "sys/SysSocket.h"

namespace {

class OnePlayer : public GNetHost {
public:
    explicit OnePlayer(std::string name) : m_name(std::move(name)) {}
    int NetLocalPlayerCount() override { return 1; }
    GNetLocalPlayer NetLocalPlayer(int) override { return {m_name, "t_hauler", 0, 0}; }
    const char* NetGameId() override { return "brakkard"; }
    void NetLoadingLabel(const char*) override {}

private:
    std::string m_name;
};

struct Computer {
    Computer(const std::string& name, int lastByte, int port) : host(name), session(nullptr, &host)
    {
        auto udp = std::make_unique<GNetTransportUDP>();
        udp->sessionPort = port;
        udp->broadcastIpv4 = 0x7FFFFFFFu;
        udp->fixedOwnAddress = 0x7F000000u | static_cast<uint32_t>(lastByte);
        session.SetTransport(std::move(udp));
        session.fixedHostName = name;
        session.SetClock([this] { return clock; });
    }
    OnePlayer host;
    uint64_t clock = 1000000;
    GNetSession session;
};

int FreePort()
{
    int s = sys::SocketOpenUdp();
    sys::SocketBind(s, sys::SockAddr{});
    sys::SockAddr bound;
    sys::SocketGetName(s, &bound);
    sys::SocketClose(s);
    return bound.port;
}

void BM_ServerPoll(benchmark::State& state)
{
    GClass engine;
    sys::SocketStartup();
    const int port = FreePort();
    Computer server("SERVER", 2, port);
    server.session.Start();
    server.session.ResetPlayers();
    std::vector<std::unique_ptr<Computer>> clients;
    for (int i = 0; i < 7; ++i) {
        clients.push_back(std::make_unique<Computer>("C" + std::to_string(i), 3 + i, port));
        GNetSession& c = clients.back()->session;
        c.Start();
        for (int step = 0; step < 50 && c.foundServers.empty(); ++step) {
            clients.back()->clock += 1100;
            c.BrowseServers();
            server.session.Poll();
        }
        c.selectedServer = 0;
        c.BeginConnect();
        for (int step = 0; step < 20 && c.IsConnecting(); ++step) {
            clients.back()->clock += 200;
            c.PollConnect();
            server.session.Poll();
        }
    }
    if (server.session.players.size() != 8) {
        state.SkipWithError("the seven computers did not join");
        return;
    }
    // What each client sends between two polls: pings and a player record.
    GNetMessage ping, added;
    GNetBuildEmpty(ping, P_I_PING, 0);
    int64_t handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& c : clients) {
            GNetSession& s = c->session;
            GNetBuildEmpty(ping, P_I_PING, s.sessionId);
            s.serverConnection.Send(ping);
            GNetBuild(added, s.sessionId, GNetPlayerAdded{*s.FindPlayer(s.sessionId, 0), std::nullopt});
            s.serverConnection.Send(added);
        }
        server.clock += 100;
        state.ResumeTiming();
        server.session.Poll();
        // The sockets fill faster than a poll reads, so every poll spends its whole budget.
        handled += GNetSession::kRoundRobinBudget;
    }
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    for (auto& c : clients) c->session.Stop();
    server.session.Stop();
    sys::SocketCleanup();
}
BENCHMARK(BM_ServerPoll)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
