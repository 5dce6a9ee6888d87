// One computer of a network game in a process of its own, for the tests of two real processes:
// the application object, its queue on the real clock, the base handler's network cases and one
// player, playing a race start through the common game state.
//
//   net_peer host|join [--loss F --seed N] [--speed K] [--leave-after-go] [--die-at S] [--stay]
//                      [--delay-ms T] [--log PATH]
//
// Addresses come from KESTRUNDO_NET_TEST ("port,broadcast,own address"). join browses and connects
// to the server it finds; host forces state 1 once another computer's player is listed; each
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "gfx2d/CMode.h"
#include "net/GNetLossyTransport.h"
#include "net/GNetSession.h"
#include "sys/SysClock.h"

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
        else if (a == "--leave-after-go") o->leaveAfterGo = true;
        else if (a == "--stay") o->stay = true;
        else return false;
    }
    return o->speed > 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: net_peer host|join [--loss F --seed N] [--speed K [--speed-from S]] "
                             "[--leave-after-go] [--die-at S] [--stay] [--delay-ms T] [--log PATH]\n");
        return 2;
    }
    if (!o.log.empty() && !std::freopen(o.log.c_str(), "w", stdout)) return 2;
    if (o.delayMs) sys::SleepMs(o.delayMs);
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
    if (o.host) net.ResetPlayers();
    else app->queue.Post(3029);
    app->queue.Post(3011);

    bool forced1 = false, loaded = false, forced3 = false;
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
        if (!o.host && net.mode == GNetSession::kModeNone && !net.IsConnecting() && !net.foundServers.empty() &&
            !net.connected && goAt == 0) {
            net.selectedServer = 0;
            app->queue.Post(3254);   // the servers screen's choice: the base handler connects
        }
        if (o.host && !forced1) {
            for (auto& p : net.players) {
                if (p->ownerSessionId != net.sessionId) {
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
