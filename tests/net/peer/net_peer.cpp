// One computer of a network game in a process of its own, for the tests of two real processes:
// the application object, its queue on the real clock, the base handler's network cases and one
// player, playing a race start through the common game state.
//
//   net_peer host|join [--loss F --seed N] [--speed K] [--leave-after-go] [--die-at S] [--stay]
//                      [--delay-ms T] [--log PATH] [--hold PATH]
//   net_peer stranger --hold PATH [--log PATH]
//   net_peer loopback-probe   exits 0 when this system sends from the loopback address a socket
//                             was bound to, 3 when it cannot tell loopback computers apart
//
// Addresses come from KESTRUNDO_NET_TEST ("port,broadcast,own address"). join browses and connects
// to the server it finds; host forces state 1 once the joining computer's player is listed; each
// "loads" (a short wait) and sets 2; the host forces 3 once the common state is 2. A line is
// written per notice. At 3 each polls 2 s more, leaves and exits 0; after 60 s without reaching 3
// it exits 1.
//   --loss F --seed N  the lossy transport: a fraction F of datagrams lost, as many held back
//   --speed K          the session's clock runs K times as fast (silence limits come sooner) ...
//   --speed-from S     ... from the moment the common state reaches S (default 0: from the start),
//                      so a slow machine's late polls cannot look like silence while connecting
//   --leave-after-go   join leaves at once at state 3
//   --die-at S         ends the process without a word when the common state reaches S
//   --stay             at state 3, keep polling until the session falls to mode none
//   --delay-ms T       wait before starting (the host must listen first)
//   --log PATH         the lines go to this file instead of the standard output
//   --listening PATH   host: writes PATH once it listens on the session port; join and stranger:
//                      wait for PATH before they start (one game per machine listens: a joiner
//                      started first would take the port, and the host could not serve)
//   --hold PATH        join: once its browsing socket is open, writes where it is to PATH.browse and
//                      waits for PATH.answered before it browses; it joins the server listed at
//                      127.0.0.2; once its connect socket is open, writes where it is to
//                      PATH.ready and waits for PATH.done before it sends its request. stranger: a
//                      computer on addresses of its own (the own one and the next) that answers
//                      the joiner's browse first in the server's name and with its address,
//                      hammers the host with joins, leaves, a refused repeat request, a claim of a
//                      departed computer's id and garbage, then sends the joiner an accept, a
//                      refusal and an exit in the server's name, and writes PATH.done
// The host writes its record counts when it ends ("records players P clients C closed K").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fstream>
#include <vector>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "gfx2d/CMode.h"
#include "net/GNetCatalogue.h"
#include "net/GNetLossyTransport.h"
#include "net/GNetSession.h"
#include "net/LoopbackProbe.h"
#include "net/NetPacketSamples.h"
#include "sys/SysClock.h"
#include "sys/SysSocket.h"

namespace {

// The notices that open message boxes are written out instead: there is no display.
bool IsBoxNotice(int id)
{
    return id == 3014 || id == 3020 || id == 3021 || id == 3022 || (id >= 3025 && id <= 3027);
}

class PeerMode : public CMode {
public:
    explicit PeerMode(GApp* app) : CMode(app) {}
    int OnCommand(int) override { return 0; }
    int OnMessage(const GMessage& m) override
    {
        bool periodic = m.id == 3011 || m.id == 3024 || m.id == 3029 || m.id == 3037;
        if (((m.id >= 3012 && m.id <= 3045) || m.id == 3267 || m.id == 3279) && !periodic) {
            std::printf("notice %d %d %d\n", m.id, static_cast<int>(m.arg1), static_cast<int>(m.arg2));
            std::fflush(stdout);
        }
        if (IsBoxNotice(m.id)) return 1;
        return CMode::OnMessage(m);
    }
};

struct Options {
    bool host = false;
    bool stranger = false;
    std::string hold;
    std::string listening;   // host: written once it listens; join and stranger: waited for
    double loss = 0.0;
    uint32_t seed = 1;
    uint64_t speed = 1;
    int speedFrom = 0;
    bool leaveAfterGo = false;
    int dieAt = -1;
    bool stay = false;
    unsigned delayMs = 0;
    std::string log;
};

bool Parse(int argc, char** argv, Options* o)
{
    if (argc < 2) return false;
    if (std::strcmp(argv[1], "host") == 0) o->host = true;
    else if (std::strcmp(argv[1], "stranger") == 0) o->stranger = true;
    else if (std::strcmp(argv[1], "join") != 0) return false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--loss" && next) o->loss = std::atof(argv[++i]);
        else if (a == "--seed" && next) o->seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--speed" && next) o->speed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--speed-from" && next) o->speedFrom = std::atoi(argv[++i]);
        else if (a == "--die-at" && next) o->dieAt = std::atoi(argv[++i]);
        else if (a == "--delay-ms" && next) o->delayMs = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (a == "--log" && next) o->log = argv[++i];
        else if (a == "--hold" && next) o->hold = argv[++i];
        else if (a == "--listening" && next) o->listening = argv[++i];
        else if (a == "--leave-after-go") o->leaveAfterGo = true;
        else if (a == "--stay") o->stay = true;
        else return false;
    }
    return o->speed > 0 && (!o->stranger || !o->hold.empty());
}

bool FileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

// The port and own address of KESTRUNDO_NET_TEST ("port,broadcast,own address").
bool TestAddresses(int* port, uint32_t* own)
{
    const char* text = std::getenv("KESTRUNDO_NET_TEST");
    unsigned p = 0, a = 0, b = 0, c = 0, d = 0, w = 0, x = 0, y = 0, z = 0;
    if (!text || std::sscanf(text, "%u,%u.%u.%u.%u,%u.%u.%u.%u", &p, &w, &x, &y, &z, &a, &b, &c, &d) != 9) return false;
    *port = static_cast<int>(p);
    *own = a << 24 | b << 16 | c << 8 | d;
    return true;
}

// Where PATH names it: "a.b.c.d:port" on the file's first line, once the file is there (60 s).
bool WaitForAddress(const std::string& path, sys::SockAddr* at)
{
    const uint64_t end = sys::Milliseconds() + 60000;
    while (!FileExists(path) && sys::Milliseconds() < end) sys::SleepMs(20);
    std::ifstream file(path);
    unsigned a = 0, b = 0, c = 0, d = 0, p = 0;
    std::string line;
    std::getline(file, line);
    if (std::sscanf(line.c_str(), "%u.%u.%u.%u:%u", &a, &b, &c, &d, &p) != 5) return false;
    *at = sys::SockAddr{};
    at->ipv4 = a << 24 | b << 16 | c << 8 | d;
    at->port = static_cast<int>(p);
    return true;
}

// A computer that is not part of the game: it answers the joiner's browse in the server's name
// before the server does, joins and leaves the host under ever new ids, repeats a request for
// more players than there is room for, claims a departed computer's id from another address,
// sends garbage, and then answers the joiner in the server's name while the joiner waits for its
// server's accept.
int RunStranger(const Options& o)
{
    int port = 0;
    uint32_t own = 0;
    if (!TestAddresses(&port, &own) || sys::SocketStartup() != 1) return 2;
    const int socket = sys::SocketOpenUdp();
    const int otherSocket = sys::SocketOpenUdp();   // a second computer of the stranger's
    sys::SockAddr me, other;
    me.ipv4 = own;
    other.ipv4 = own + 1;
    if (socket < 0 || !sys::SocketBind(socket, me) || otherSocket < 0 || !sys::SocketBind(otherSocket, other))
        return 2;
    sys::SockAddr host;
    host.ipv4 = 0x7F000002u;
    host.port = port;
    GNetMessage out, in;
    auto sendFrom = [&](int from, const sys::SockAddr& to) { sys::SocketSendTo(from, out.Data(), out.WriteLength(), to); };
    auto send = [&](const sys::SockAddr& to) { sendFrom(socket, to); };
    // Reads what waits (for up to `ms`); the ids, with the last packet of `wanted` kept in `in`.
    int lastSender = 0;
    auto readOn = [&](int on, int wanted, unsigned ms, sys::SockAddr* from) {
        std::vector<int> ids;
        const uint64_t end = sys::Milliseconds() + ms;
        do {
            sys::SockAddr source;
            const int n = sys::SocketRecvFrom(on, in.Data(), in.Capacity(), &source);
            int id = 0, sender = 0;
            if (n > 0 && in.Accept(n) && GNetReadHeader(in, &id, &sender)) {
                ids.push_back(id);
                if (id == wanted) {
                    lastSender = sender;
                    if (from) *from = source;
                    return ids;
                }
            } else if (n <= 0) {
                sys::SleepMs(5);
            }
        } while (sys::Milliseconds() < end);
        return ids;
    };
    auto read = [&](int wanted, unsigned ms, sys::SockAddr* from) { return readOn(socket, wanted, ms, from); };
    const char* gameId = "brakkard";
    GClass engine;
    CGameApp app;
    gameId = app.NetGameId();

    // Who the server is: its answer to a query names its id.
    int serverId = 0;
    for (int tries = 0; tries < 200 && !serverId; ++tries) {
        GNetBuild(out, 424242, GNetText{P_Q_SERVER_INFO, gameId});
        send(host);
        for (int id : read(P_A_SERVER_INFO, 100, nullptr))
            if (id == P_A_SERVER_INFO) serverId = lastSender;
    }
    if (!serverId) {
        std::printf("stranger: no server\n");
        return 1;
    }
    std::printf("stranger: server %d\n", serverId);

    // The joiner browses: the stranger answers first, in the server's name and with its address.
    sys::SockAddr browsing;
    if (!WaitForAddress(o.hold + ".browse", &browsing)) {
        std::printf("stranger: the joiner did not say where it browses\n");
        return 1;
    }
    GNetServerAnswer lie;
    lie.addressText = "127.0.0.2:" + std::to_string(port);
    lie.hostName = "PEERHOST";
    lie.driverName = "Hosting driver";
    GNetBuild(out, serverId, lie);
    send(browsing);
    std::ofstream(o.hold + ".answered") << "answered\n";

    // A request from `from`; the address the server accepted it from, else no port. `refused`
    // says whether a refusal came.
    auto connectFrom = [&](int from, int id, int players, bool* refused) {
        GNetConnect request;
        request.gameId = gameId;
        for (int i = 0; i < players; ++i) request.players.push_back(netsamples::Player(id, i, "Stranger", "t", 2));
        request.hostName = "STRANGER";
        GNetBuild(out, id, request);
        sendFrom(from, host);
        sys::SockAddr at;
        bool accepted = false;
        if (refused) *refused = false;
        for (int id2 : readOn(from, P_A_ACCEPT, 2000, &at)) {
            accepted |= id2 == P_A_ACCEPT;
            if (refused && id2 == P_A_REJECT) *refused = true;
        }
        return accepted ? at : sys::SockAddr{};
    };
    auto connect = [&](int id, int players) { return connectFrom(socket, id, players, nullptr); };
    auto leave = [&](int id, const sys::SockAddr& at) {
        GNetBuildEmpty(out, P_I_CLIENT_EXIT, id);
        send(at);
    };
    // Joins and leaves under new ids.
    int joins = 0;
    for (int round = 0; round < 40; ++round) {
        const sys::SockAddr at = connect(90000 + round, 1);
        if (!at.port) continue;
        ++joins;
        leave(90000 + round, at);
    }
    // Two computers fill the game; one of them asks for more, is refused, and both leave.
    const sys::SockAddr first = connect(80001, 4);
    const sys::SockAddr second = connect(80002, 2);
    GNetBuild(out, 80002, [&] {
        GNetConnect more;
        more.gameId = gameId;
        for (int i = 0; i < 4; ++i) more.players.push_back(netsamples::Player(80002, i, "More", "t", 2));
        more.hostName = "STRANGER";
        return more;
    }());
    send(host);
    read(P_A_REJECT, 1000, nullptr);
    if (first.port) leave(80001, first);
    if (second.port) leave(80002, second);
    // A computer leaves before the race; another address asks under its id and is refused; the
    // computer comes back.
    const sys::SockAddr departed = connect(70001, 1);
    if (departed.port) leave(70001, departed);
    bool claimRefused = false;
    const sys::SockAddr claimed = connectFrom(otherSocket, 70001, 1, &claimRefused);
    if (claimed.port) {
        GNetBuildEmpty(out, P_I_CLIENT_EXIT, 70001);
        sendFrom(otherSocket, claimed);
    }
    const sys::SockAddr back = connect(70001, 1);
    if (back.port) leave(70001, back);
    if (departed.port && claimRefused && !claimed.port && back.port)
        std::printf("stranger: a claim of a departed computer's id was refused and the computer came back\n");
    // Garbage: every sample packet cut short and whole, in the server's name and its own.
    for (const netsamples::Sample& sample : netsamples::All()) {
        for (int sender : {serverId, 424242}) {
            std::vector<uint8_t> bytes = sample.bytes;
            for (int i = 0; i < 4; ++i) bytes[5 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(sender) >> (8 * i));
            for (size_t cut = GNetMessage::kMinPacketSize; cut <= bytes.size(); ++cut)
                if (sample.id != P_Q_CONNECT) sys::SocketSendTo(socket, bytes.data(), static_cast<int>(cut), host);
        }
    }
    std::printf("stranger: %d joins and leaves\n", joins);

    // The joiner waits for its server's accept: the stranger answers first.
    sys::SockAddr joiner;
    if (!WaitForAddress(o.hold + ".ready", &joiner)) {
        std::printf("stranger: the joiner did not say where it waits\n");
        return 1;
    }
    GNetAccept accept;
    accept.port = 1;
    accept.players.push_back(netsamples::Player(serverId, 0, "Impostor", "t", 1));
    GNetBuild(out, serverId, accept);
    send(joiner);
    GNetBuild(out, serverId, GNetText{P_A_REJECT, "Go away"});
    send(joiner);
    GNetBuild(out, serverId, GNetText{P_I_SERVER_EXIT, "gone"});
    send(joiner);
    GNetBuild(out, serverId, GNetCommonState{3, 1});
    send(joiner);
    std::ofstream(o.hold + ".done") << "done\n";
    std::printf("stranger: answered the joiner at %u.%u.%u.%u:%d\n", joiner.ipv4 >> 24, joiner.ipv4 >> 16 & 255,
                joiner.ipv4 >> 8 & 255, joiner.ipv4 & 255, joiner.port);
    sys::SocketClose(socket);
    sys::SocketClose(otherSocket);
    sys::SocketCleanup();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "loopback-probe") == 0) {
        if (sys::SocketStartup() != 1) return 2;
        const bool distinct = netrig::LoopbackSendersDistinct();
        std::printf("loopback senders %s\n", distinct ? "distinct" : "all seen as 127.0.0.1");
        return distinct ? 0 : 3;
    }
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: net_peer host|join [--loss F --seed N] [--speed K [--speed-from S]] "
                             "[--leave-after-go] [--die-at S] [--stay] [--delay-ms T] [--log PATH]\n");
        return 2;
    }
    if (!o.log.empty() && !std::freopen(o.log.c_str(), "w", stdout)) return 2;
    if (o.delayMs) sys::SleepMs(o.delayMs);
    if (!o.host && !o.listening.empty()) {
        const uint64_t end = sys::Milliseconds() + 100000;
        while (!FileExists(o.listening) && sys::Milliseconds() < end) sys::SleepMs(20);
        if (!FileExists(o.listening)) {
            std::printf("the host never listened\n");
            return 1;
        }
    }
    if (o.stranger) return RunStranger(o);
    GClass engine;
    auto app = std::make_unique<CGameApp>();
    CDriverDatabase& db = app->drivers;
    int driver = db.AddDriver(o.host ? "Hosting driver" : "Joining driver");
    db.playerDrivers[0] = driver;
    db.SetPlayerCount(1);
    PeerMode mode(app.get());

    GNetSession& net = app->net;
    net.fixedHostName = o.host ? "PEERHOST" : "PEERJOIN";
    if (o.loss > 0) net.SetTransport(std::make_unique<GNetLossyTransport>(o.loss, o.loss, o.seed));
    // The clock runs at real speed until the speed-up begins, then K times as fast from there on.
    struct PeerClock {
        uint64_t fastSince = 0;   // real time the speed-up began, 0 before
        uint64_t fastBase = 0;    // the clock's reading then
        uint64_t speed = 1;
        uint64_t Now() const
        {
            const uint64_t real = sys::Milliseconds();
            return fastSince ? fastBase + (real - fastSince) * speed : real;
        }
        void SpeedUp()
        {
            if (fastSince || speed == 1) return;
            fastBase = Now();
            fastSince = sys::Milliseconds();
        }
    };
    const uint64_t start = sys::Milliseconds();
    auto clock = std::make_shared<PeerClock>();
    clock->speed = o.speed;
    if (o.speedFrom <= 0) clock->SpeedUp();
    net.SetClock([clock] { return clock->Now(); });
    if (!net.Start()) return 1;
    if (o.host && !o.listening.empty()) {
        if (net.Udp().listenSocket <= 0) {
            std::printf("cannot listen on the session port\n");
            return 1;
        }
        std::ofstream(o.listening) << "listening\n";
    }
    if (o.host) {
        net.ResetPlayers();
    } else {
        if (!o.hold.empty()) {
            // The stranger answers this browse before the server can.
            sys::SockAddr at;
            net.Udp().GetLocalAddr(net.Udp().controlSocket, at);
            std::ofstream(o.hold + ".browse") << net.Udp().AddrToString(at) << "\n";
            const uint64_t end = sys::Milliseconds() + 60000;
            while (!FileExists(o.hold + ".answered") && sys::Milliseconds() < end) sys::SleepMs(20);
        }
        app->queue.Post(3029);
    }
    app->queue.Post(3011);

    bool forced1 = false, loaded = false, forced3 = false, held = false;
    uint64_t loadAt = 0, goAt = 0;
    bool warned = false;
    int lastCommon = 0;
    for (;;) {
        GMessage m;
        while (app->queue.Get(m)) mode.OnMessage(m);
        const uint64_t now = sys::Milliseconds();
        if (net.commonState >= o.speedFrom) clock->SpeedUp();
        if (net.commonState != lastCommon) {
            lastCommon = net.commonState;
            std::printf("state %d\n", lastCommon);
            std::fflush(stdout);
        }
        if (o.dieAt >= 0 && net.commonState >= o.dieAt) std::_Exit(0);   // gone without a word
        if (net.warningShown && !warned) {
            warned = true;
            std::printf("warning\n");
            std::fflush(stdout);
        }
        // With a stranger about, the player picks the server listed at the server's address.
        int pick = o.hold.empty() ? 0 : -1;
        for (size_t i = 0; pick < 0 && i < net.foundServers.size(); ++i)
            if (net.foundServers[i]->addressText.rfind("127.0.0.2:", 0) == 0) pick = static_cast<int>(i);
        if (!o.host && net.mode == GNetSession::kModeNone && !net.IsConnecting() && !net.foundServers.empty() &&
            pick >= 0 && !net.connected && goAt == 0) {
            net.selectedServer = pick;
            if (!o.hold.empty() && !held) {
                // The attempt opens its socket; the request waits until the stranger has spoken.
                held = true;
                net.BeginConnect();
                sys::SockAddr at;
                net.Udp().GetLocalAddr(net.connectSocket, at);
                std::ofstream(o.hold + ".ready") << net.Udp().AddrToString(at) << "\n";
                const uint64_t end = sys::Milliseconds() + 60000;
                while (!FileExists(o.hold + ".done") && sys::Milliseconds() < end) sys::SleepMs(20);
                std::printf("held\n");
                app->queue.Post(3024);   // the base handler's connect poll
            } else {
                app->queue.Post(3254);   // the servers screen's choice: the base handler connects
            }
        }
        if (o.host && !forced1) {
            for (auto& p : net.players) {
                // The joining computer's player: a stranger's do not start the race.
                if (p->ownerSessionId != net.sessionId && p->hostName == "PEERJOIN") {
                    forced1 = true;
                    net.ForceState(1);
                    break;
                }
            }
        }
        if (net.commonState >= 1 && !loaded) {
            if (!loadAt) loadAt = now + 300;   // the level loads
            if (now >= loadAt) {
                loaded = true;
                net.SetState(2);
            }
        }
        if (o.host && loaded && net.commonState == 2 && !forced3) {
            forced3 = true;
            net.ForceState(3);
        }
        if (net.commonState >= 3 && !goAt) {
            goAt = now;
            if (o.leaveAfterGo) {
                net.LeaveServer();
                net.Stop();
                return 0;
            }
        }
        if (goAt && o.stay) {
            if (net.mode == GNetSession::kModeNone) {
                std::printf("mode none\n");
                net.Stop();
                return 0;
            }
        } else if (goAt && now - goAt > 2000) {
            if (o.host)
                std::printf("records players %d clients %d closed %d\n", static_cast<int>(net.players.size()),
                            static_cast<int>(net.clients.size()), static_cast<int>(net.closedClients.size()));
            net.LeaveServer();
            net.Stop();
            return 0;
        }
        if (now - start > 60000) {
            std::printf("no race after 60 s\n");
            net.Stop();
            return 1;
        }
        sys::SleepMs(5);
    }
}
