// A network race of two computers in one test: a server and a client, each its own application
// with its race mode on the race harness, joined through their sessions on the in-memory network.
// The server's race is the race: the client draws every truck from the server's states, pulls
// them smoothly towards where the server has them, shows the server's places and results, and
// keeps the server's race clock, under a screen too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GLabel.h"
#include "net/GNetCatalogue.h"
#include "net/GNetClient.h"
#include "net/GNetMemoryTransport.h"
#include "net/GNetMessage.h"
#include "net/GNetRaceState.h"
#include "net/GNetSession.h"
#include "race/CCamera.h"
#include "race/CDriverDatabase.h"
#include "race/CNetRace.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "support/AnyScreens.h"
#include "support/EngineTest.h"
#include "support/NetRacePair.h"
#include "support/RaceHarness.h"

namespace {

using testsupport::RaceHarness;

constexpr int kSessionPort = 9696;
constexpr uint8_t kUp = 0xC8, kLeft = 0xCB;

// The server's side of the in-memory network: it loses a share of the race states (seeded, so a
// run repeats), holds them back for an uneven delay when asked to, and keeps a copy of every
// common game state it sends, to be sent again late.
class StateLosingTransport : public GNetMemoryTransport {
public:
    StateLosingTransport(GNetMemoryNetwork& network, uint32_t own, double loss, uint32_t seed)
        : GNetMemoryTransport(network, own), m_loss(loss), m_seed(seed)
    {
    }
    struct Sent {
        int socket;
        sys::SockAddr to;
        std::vector<uint8_t> bytes;
        uint64_t dueMs = 0;
        int State() const { return bytes[9] | bytes[10] << 8 | bytes[11] << 16 | bytes[12] << 24; }
    };
    int Write(int socket, const void* data, int length, const sys::SockAddr& to) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (drop && length > 4 && drop(socket, bytes[4])) return length;
        if (length > 12 && bytes[4] == P_I_PROPAGATE_STATE)
            statesSent.push_back({socket, to, std::vector<uint8_t>(bytes, bytes + length)});
        if (length > 4 && bytes[4] == P_A_SERVER_POSITION && forge) {
            // Sent as the forger changed it, through the rest of the way as any state.
            GNetMessage m;
            std::memcpy(m.Data(), data, static_cast<size_t>(length));
            int id = 0, sender = 0;
            GNetRaceState state;
            if (m.Accept(length) && GNetReadHeader(m, &id, &sender) && GNetParse(m, state)) {
                forge(state);
                GNetBuild(m, sender, state);
                auto forger = std::move(forge);
                const int sent = Write(socket, m.Data(), m.WriteLength(), to);
                forge = std::move(forger);
                return sent == m.WriteLength() ? length : sent;
            }
        }
        if (length > 4 && bytes[4] == P_A_SERVER_POSITION) {
            ++states;
            if (NextRandom(&m_seed) < m_loss * 32768.0) {
                ++lost;
                return length;
            }
            if (clock && (mostDelayMs > 0 || delayMs > 0)) {
                const uint64_t delay = mostDelayMs > 0 ? NextRandom(&m_seed) % (mostDelayMs + 1) : delayMs;
                held.push_back({socket, to, std::vector<uint8_t>(bytes, bytes + length), clock() + delay});
                return length;
            }
        }
        return GNetMemoryTransport::Write(socket, data, length, to);
    }
    // The held states whose delay has passed go out.
    void Deliver()
    {
        for (size_t i = 0; i < held.size();) {
            if (held[i].dueMs > clock()) {
                ++i;
                continue;
            }
            Resend(held[i]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    void Resend(const Sent& sent)
    {
        GNetMemoryTransport::Write(sent.socket, sent.bytes.data(), static_cast<int>(sent.bytes.size()), sent.to);
    }
    int states = 0;
    int lost = 0;
    std::function<uint64_t()> clock;   // with mostDelayMs: states are held 0..mostDelayMs
    uint64_t mostDelayMs = 0;
    std::vector<Sent> held;
    uint64_t delayMs = 0;              // with clock: every state is held this long
    std::function<void(GNetRaceState&)> forge;   // changes every race state sent
    std::vector<Sent> statesSent;      // every common game state sent
    // Whether a packet of that message id, sent from that socket, is lost.
    std::function<bool(int socket, int id)> drop;

private:
    double m_loss;
    uint32_t m_seed;
};

class NetworkRace : public testsupport::WarningLogTest {
protected:
    // Both computers made, joined and loaded; the server's states lost with `loss`.
    void Make(double loss = 0.0, int lapsOption = 0)
    {
        Join(loss, false, lapsOption);
        Load();
    }
    // The computers made and joined (a third one too, when asked: a player "Third"), and the race
    // started: every computer is to load.
    void Join(double loss, bool withThird, int lapsOption = 0)
    {
        ASSERT_NO_FATAL_FAILURE(Connect(loss, withThird, lapsOption));
        ASSERT_NO_FATAL_FAILURE(StartTheRace());
    }
    // The computers made and joined, every computer listing every player; nothing started.
    void Connect(double loss, bool withThird, int lapsOption = 0)
    {
        RaceHarness::Options options;
        options.startDelay = 0.0f;
        options.lapsOption = lapsOption;
        options.gameMode = gameMode;
        const auto folder = testsupport::FreshDir("netrace");
        server = std::make_unique<RaceHarness>(folder / "server", options);
        client = std::make_unique<RaceHarness>(folder / "client", options);
        ASSERT_TRUE(server->ready && client->ready);
        server->app->drivers.GetPlayerDriver(0)->name = "Host";
        client->app->drivers.GetPlayerDriver(0)->name = joinerName;
        if (withThird) {
            third = std::make_unique<RaceHarness>(folder / "third", options);
            ASSERT_TRUE(third->ready);
            third->app->drivers.GetPlayerDriver(0)->name = thirdName;
        }
        auto serverTransport = std::make_unique<StateLosingTransport>(network, 0x7F000002u, loss, 77);
        losing = serverTransport.get();
        Prepare(*server, std::move(serverTransport), "HOSTA");
        Prepare(*client, std::make_unique<GNetMemoryTransport>(network, 0x7F000003u), "HOSTB");
        if (third) Prepare(*third, std::make_unique<GNetMemoryTransport>(network, 0x7F000004u), "HOSTC");
        GNetSession& s = server->app->net;
        s.gameMode = gameMode;
        s.levelKey = "demo";
        s.variantKey = "day";
        s.ResetPlayers();
        s.SetLocalPlayerValue(1);
        const size_t computers = third ? 3 : 2;
        for (RaceHarness* h : {client.get(), third.get()}) {
            if (!h) continue;
            GNetSession& c = h->app->net;
            c.levelKey = "demo";
            c.variantKey = "day";
            ASSERT_TRUE(Poll([&] { return !c.foundServers.empty(); }));
            c.selectedServer = 0;
            c.BeginConnect();
            ASSERT_TRUE(Poll([&] { return c.connected && !c.IsConnecting(); }));
        }
        ASSERT_TRUE(Poll([&] {
            bool all = s.players.size() == computers;
            for (RaceHarness* h : {client.get(), third.get()})
                if (h) all = all && h->app->net.players.size() == computers;
            return all;
        }));
    }
    // The server starts the race; every computer still joined loads. (The wait for each other
    // while loading is the session's: here the others have loaded, as far as the server knows,
    // when the server loads, and the client then finds the server loaded.)
    void StartTheRace()
    {
        GNetSession& s = server->app->net;
        s.ForceState(1);
        ASSERT_TRUE(Poll([&] {
            return client->app->net.commonState == 1 && (!third || !third->app->net.joined || third->app->net.commonState == 1);
        }));
        for (auto& c : s.clients) c->gameState = 2;
    }
    // The server's socket to a joined computer.
    int SocketTo(RaceHarness& h)
    {
        for (auto& c : server->app->net.clients)
            if (c->sessionId == h.app->net.sessionId) return c->endpoint.socket;
        return -1;
    }
    void Load()
    {
        ASSERT_EQ(server->Start(0), 1) << Warnings();
        client->now = server->now;
        ASSERT_EQ(client->Start(1), 1) << Warnings();
        ASSERT_NE(server->level->NetRace(), nullptr);
        ASSERT_NE(client->level->NetRace(), nullptr);
    }
    void Prepare(RaceHarness& h, std::unique_ptr<GNetTransport> transport, const char* name)
    {
        transport->sessionPort = kSessionPort;
        GNetSession& session = h.app->net;
        session.SetTransport(std::move(transport));
        session.fixedHostName = name;
        session.SetClock([&h] { return h.now; });
        ASSERT_EQ(session.Start(), 1);
    }
    // The sessions alone, as the menus poll them, 100 ms at a time.
    template <class Done> bool Poll(Done done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            server->now += 100;
            client->now = server->now;
            if (third) third->now = server->now;
            for (RaceHarness* h : {server.get(), client.get(), third.get()}) {
                if (!h) continue;
                GNetSession& session = h->app->net;
                if (session.IsConnecting()) session.PollConnect();
                else session.Poll();
                if (session.mode != GNetSession::kModeServer) session.BrowseServers();
            }
        }
        return done();
    }
    // One frame of each, the server's first, on one clock; the client's runs `clientLag` ms
    // behind it, and has no frame while `clientStalled`.
    void Frames(uint64_t ms = 20)
    {
        server->Frame(ms);
        client->now = server->now - clientLag;
        if (!clientStalled) client->level->Frame();
        if (third && third->level) {
            third->now = server->now;
            third->level->Frame();
        }
    }
    bool RunUntil(const std::function<bool()>& done, float seconds, uint64_t ms = 20)
    {
        for (float t = 0.0f; t < seconds; t += static_cast<float>(ms) / 1000.0f) {
            if (done()) return true;
            Frames(ms);
        }
        return done();
    }
    void Run(float seconds, uint64_t ms = 20)
    {
        RunUntil([] { return false; }, seconds, ms);
    }
    // Both computers race ("GO!" on each).
    bool Racing()
    {
        return RunUntil(
            [&] {
                return server->app->net.commonState == 3 && client->app->net.commonState == 3 &&
                       client->level->lastCountdown == 3267;
            },
            15.0f);
    }
    // A truck on a computer, by its driver.
    static CCar* Truck(RaceHarness& h, const char* driver)
    {
        for (CControl* c : h.app->rigidBodies.Cars())
            if (static_cast<CCar*>(c)->driverName == driver) return static_cast<CCar*>(c);
        return nullptr;
    }
    // Every truck of the server through its laps, checkpoint by checkpoint, in that order.
    void DriveThroughTheLap(std::initializer_list<CCar*> trucks)
    {
        const int checkpoints = static_cast<int>(server->app->checkpoints.active[GCheckpointGroups::kCheckpoints].size());
        const int laps = server->app->drivers.Laps();
        for (CCar* car : trucks) {
            for (int i = 0; i < laps * checkpoints && car->raceState == CCar::kRacing; ++i) {
                server->JumpToNextCheckpoint(*car);
                Run(0.3f);
            }
            ASSERT_EQ(car->raceState, CCar::kFinished) << car->driverName;
        }
    }
    // Both race, both trucks are driven home on the server (the joiner's first), and both
    // computers show the results.
    void BothToResults()
    {
        ASSERT_TRUE(Racing());
        CCar* host = Truck(*server, "Host");
        CCar* joiner = Truck(*server, "Joiner");
        ASSERT_TRUE(host && joiner);
        DriveThroughTheLap({joiner, host});
        ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 15.0f));
    }
    static bool ShowsResults(RaceHarness& h)
    {
        return h.level->currentScreen != nullptr && h.level->currentScreen->typeId == 26;
    }
    // The server's results rows, of that many trucks, once the client's have been held against
    // them: the same drivers, states, wrecks and times, to the bit.
    std::vector<RaceCarResult> ResultsOnBoth(size_t trucks)
    {
        const std::vector<RaceCarResult> here = server->level->ResultRows();
        const std::vector<RaceCarResult> there = client->level->ResultRows();
        EXPECT_EQ(here.size(), trucks);
        EXPECT_EQ(there.size(), here.size());
        for (size_t i = 0; i < here.size() && i < there.size(); ++i) {
            SCOPED_TRACE(here[i].driverName);
            EXPECT_EQ(there[i].driverName, here[i].driverName);
            EXPECT_EQ(there[i].raceState, here[i].raceState);
            EXPECT_EQ(there[i].wrecksTaken, here[i].wrecksTaken);
            EXPECT_EQ(there[i].raceTime, here[i].raceTime);
        }
        return here;
    }
    // The joiner's truck is driven with its accelerator held, then its computer goes: it leaves
    // (killed: it falls silent). The server takes the truck out of the race: the truck stops,
    // has no place, and the host's view counts its own truck alone.
    void JoinerGoes(bool killed)
    {
        client->keys = [](int, uint8_t* keys) { keys[kUp] = 0x80; };
        ASSERT_TRUE(Racing());
        Run(1.5f);
        CCar* joinerHere = Truck(*server, "Joiner");
        ASSERT_NE(joinerHere, nullptr);
        ASSERT_EQ(joinerHere->controls.button[kCtlAccelerate], 1);
        if (!killed) client->app->net.LeaveServer();
        clientStalled = true;   // a killed program sends nothing more, pings neither
        const uint64_t gone = server->now;
        ASSERT_TRUE(RunUntil([&] { return joinerHere->raceState == CCar::kLeft; }, 15.0f));
        if (killed) {
            EXPECT_GE(server->now - gone, GNetSession::kSilenceLimit) << "dropped while it could still be alive";
        }
        Run(4.0f);
        EXPECT_LT(joinerHere->Speed(), 0.5f) << "nobody drives it, yet it moves";
        EXPECT_EQ(joinerHere->controls.button[kCtlAccelerate], 0);
        EXPECT_EQ(server->level->Rules()->GetRacePosition(*joinerHere), -1);
        EXPECT_EQ(Place(*server), "1/1");
        EXPECT_EQ(server->app->net.commonState, 3) << "the host still races";
    }
    // The drivers of a computer's trucks, in the order of its trucks.
    static std::vector<std::string> Drivers(RaceHarness& h)
    {
        std::vector<std::string> names;
        for (CControl* c : h.app->rigidBodies.Cars()) names.push_back(static_cast<CCar*>(c)->driverName);
        return names;
    }
    // Both computers race the server's three trucks, the third computer's out of the race.
    void ExpectTheServersTrucksWithTheThirdLeft()
    {
        EXPECT_EQ(Drivers(*server).size(), 3u);
        EXPECT_EQ(Drivers(*client), Drivers(*server));
        for (RaceHarness* h : {server.get(), client.get()}) {
            SCOPED_TRACE(h == server.get() ? "server" : "client");
            CCar* gone = Truck(*h, "Third");
            ASSERT_NE(gone, nullptr);
            EXPECT_EQ(gone->raceState, CCar::kLeft);
            EXPECT_EQ(Truck(*h, "Joiner")->raceState, CCar::kRacing);
        }
    }
    // The times of a driver's rows on a computer's Circuit Race table of the demo level.
    static std::vector<float> TableTimes(RaceHarness& h, const char* driver)
    {
        std::vector<float> times;
        const ResultEntry* table = h.app->drivers.FindLevelResults()->tables[kCircuitRace];
        for (int r = 0; r < 20; ++r)
            if (table[r].name == driver) times.push_back(table[r].time);
        return times;
    }
    static std::string Place(RaceHarness& h)
    {
        const CCamera* camera = h.level->playerViews.at(0).camera;
        return camera && camera->positionLabel ? camera->positionLabel->GetText() : "";
    }
    void TearDown() override
    {
        // A test's hooks may hold its body's locals, gone by now; the servers still send as they stop.
        if (losing) {
            losing->drop = nullptr;
            losing->forge = nullptr;
        }
        third.reset();
        client.reset();
        server.reset();
        testsupport::WarningLogTest::TearDown();
    }

    GNetMemoryNetwork network;   // first: the computers close their sockets on it
    std::unique_ptr<RaceHarness> server, client, third;
    StateLosingTransport* losing = nullptr;
    uint64_t clientLag = 0;
    bool clientStalled = false;
    std::string joinerName = "Joiner", thirdName = "Third";   // the drivers, as they join
    int gameMode = kCircuitRace;                                // the race's, on every computer
};


// A third of the server's states lost: every truck on the client still moves without a jump,
// frame after frame, and stays where the server has it.
TEST_F(NetworkRace, LostStatesNeverTeleportATruck)
{
    Make(0.3);
    // Both players drive: the host along the grid's lane and into a left turn, the joiner straight.
    server->keys = [](int tick, uint8_t* keys) {
        keys[kUp] = 0x80;
        if (tick % 600 > 300) keys[kLeft] = 0x80;
    };
    client->keys = [](int, uint8_t* keys) { keys[kUp] = 0x80; };
    ASSERT_TRUE(Racing());
    CCar* hostThere = Truck(*client, "Host");
    CCar* joinerThere = Truck(*client, "Joiner");
    CCar* hostHere = Truck(*server, "Host");
    CCar* joinerHere = Truck(*server, "Joiner");
    ASSERT_TRUE(hostThere && joinerThere && hostHere && joinerHere);
    struct Seen {
        GVector position;
        GVector velocity;
        uint32_t tick;
    };
    // How far a truck moved in a frame beyond what its velocity explains.
    auto jump = [](const Seen& a, const Seen& b) {
        const float dt = static_cast<float>(b.tick - a.tick) * CRigidBodyWorld::kStep;
        const float dx = b.position.x - a.position.x - 0.5f * (a.velocity.x + b.velocity.x) * dt;
        const float dy = b.position.y - a.position.y - 0.5f * (a.velocity.y + b.velocity.y) * dt;
        const float dz = b.position.z - a.position.z - 0.5f * (a.velocity.z + b.velocity.z) * dt;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    auto seen = [&](const CCar& car) {
        return Seen{car.dynamic.position, car.dynamic.velocity, client->level->currentTick};
    };
    Seen host = seen(*hostThere), joiner = seen(*joinerThere);
    float worstJump = 0.0f, worstOff = 0.0f;
    const int takenBefore = client->level->NetRace()->StatesTaken();
    for (int frame = 0; frame < 300; ++frame) {
        Frames(20);
        const Seen h = seen(*hostThere), j = seen(*joinerThere);
        worstJump = std::max({worstJump, jump(host, h), jump(joiner, j)});
        host = h;
        joiner = j;
        // Where the server has each truck, carried to the client's tick by its velocity.
        for (auto [there, here] : {std::pair{hostThere, hostHere}, std::pair{joinerThere, joinerHere}}) {
            const float dt = (static_cast<float>(client->level->currentTick) - static_cast<float>(server->level->currentTick)) *
                             CRigidBodyWorld::kStep;
            const float dx = there->dynamic.position.x - (here->dynamic.position.x + here->dynamic.velocity.x * dt);
            const float dy = there->dynamic.position.y - (here->dynamic.position.y + here->dynamic.velocity.y * dt);
            worstOff = std::max(worstOff, std::sqrt(dx * dx + dy * dy));
        }
    }
    const int taken = client->level->NetRace()->StatesTaken() - takenBefore;
    // Six seconds of states at 20 a second, about a third of them lost.
    EXPECT_GT(losing->lost, losing->states / 5);
    EXPECT_LT(losing->lost, losing->states / 2);
    EXPECT_GT(taken, 70);
    EXPECT_LT(taken, 100);
    // The trucks drove, and fast.
    EXPECT_GT(hostHere->Speed(), 8.0f);
    EXPECT_GT(joinerHere->Speed(), 8.0f);
    // Taking each state as it comes would jump about 0.23 m in the worst frame of this race; the
    // trucks pulled towards the states move by less than half that beyond their own motion.
    EXPECT_LT(worstJump, 0.15f) << "a truck jumped on the client";
    EXPECT_LT(worstOff, 0.75f) << "a truck on the client is not where the server has it";
}

// A client whose clock runs behind and that stalls for a second still shows the server's places
// and keeps the server's race clock; a screen over its race holds no clock, and its player's
// controls are let go meanwhile.
TEST_F(NetworkRace, ALateClientShowsTheServersPlacesAndClock)
{
    Make();
    clientLag = 3000;
    server->keys = [](int, uint8_t* keys) { keys[kUp] = 0x80; };
    ASSERT_TRUE(Racing());
    Run(2.0f);
    // The host drove off; the joiner stands on the grid.
    CCar* joinerHere = Truck(*server, "Joiner");
    ASSERT_NE(joinerHere, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Place(*client) == "2/2" && Place(*server) == "1/2"; }, 1.0f));
    const auto clocksAgree = [&] {
        const int64_t apart = static_cast<int64_t>(client->level->currentTick) - static_cast<int64_t>(server->level->currentTick);
        return std::abs(apart) <= 10;
    };
    EXPECT_TRUE(clocksAgree()) << client->level->currentTick << " against " << server->level->currentTick;

    // A stall of a second on the client; meanwhile the joiner's truck passes two checkpoints on
    // the server (as if it had driven there), which puts it ahead of the host.
    clientStalled = true;
    server->JumpToNextCheckpoint(*joinerHere);
    Run(0.5f);
    server->JumpToNextCheckpoint(*joinerHere);
    Run(0.5f);
    clientStalled = false;
    EXPECT_EQ(joinerHere->nextCheckpoint, 2);
    EXPECT_EQ(Place(*server), "2/2");   // the host's own view: its truck, now behind
    ASSERT_TRUE(RunUntil([&] { return Place(*client) == "1/2"; }, 1.0f)) << Place(*client);
    EXPECT_EQ(server->level->Rules()->GetRacePosition(*joinerHere), 0);
    EXPECT_EQ(Truck(*client, "Joiner")->nextCheckpoint, 2);
    EXPECT_TRUE(clocksAgree()) << client->level->currentTick << " against " << server->level->currentTick;
    EXPECT_NEAR(Truck(*client, "Host")->raceTime, Truck(*server, "Host")->raceTime, 0.1f);

    // Ten seconds under a screen on the client: its race goes on with the server's, and the
    // joiner's truck, whose player holds the accelerator, is let go on the server too.
    testsupport::ScreensOfAnyId screens;
    client->keys = [](int, uint8_t* keys) { keys[kUp] = 0x80; };
    Run(1.0f);
    EXPECT_EQ(joinerHere->controls.button[kCtlAccelerate], 1);
    client->app->queue.Post(3032);
    Run(10.0f);
    ASSERT_NE(client->level->currentScreen, nullptr);
    EXPECT_EQ(client->level->currentScreen->typeId, 24);
    EXPECT_TRUE(clocksAgree()) << client->level->currentTick << " against " << server->level->currentTick;
    EXPECT_EQ(joinerHere->controls.button[kCtlAccelerate], 0);
    EXPECT_NEAR(Truck(*client, "Host")->raceTime, Truck(*server, "Host")->raceTime, 0.1f);
}

// The developer's F6 on the client: the computer drives its player's truck there, and the server,
// which hears that driver's controls, drives the truck along (axes and all) instead of holding it
// back on the grid.
TEST_F(NetworkRace, ATruckTheClientsComputerDrivesDrivesOnTheServer)
{
    Make();
    ASSERT_TRUE(Racing());
    client->level->useAI = 1;
    CCar* joinerHere = Truck(*server, "Joiner");
    ASSERT_NE(joinerHere, nullptr);
    const GVector start = joinerHere->dynamic.position;
    Run(5.0f);
    const float dx = joinerHere->dynamic.position.x - start.x, dy = joinerHere->dynamic.position.y - start.y;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy), 20.0f);
    EXPECT_NE(joinerHere->controls.axis[1], 0.0f);   // the throttle of the computer driver
    // Where the client has it, the server has it too.
    const CCar* joinerThere = Truck(*client, "Joiner");
    const float ox = joinerThere->dynamic.position.x - joinerHere->dynamic.position.x;
    const float oy = joinerThere->dynamic.position.y - joinerHere->dynamic.position.y;
    EXPECT_LT(std::sqrt(ox * ox + oy * oy), 2.0f);
}

// An object of the level knocked about on the server (one of the demo's boxes and hens, thrown up
// and sideways) moves on the client too and comes to rest where the server's did; the others stay.
TEST_F(NetworkRace, TheObjectsFollowTheServer)
{
    Make();
    ASSERT_TRUE(Racing());
    auto bodies = [](RaceHarness& h) {
        std::vector<CRigidBody*> out;
        for (CControl* c : h.app->rigidBodies.Controls())
            if (c->IsKindOf(CControl::kRigidBody) && !c->IsKindOf(CControl::kCar)) out.push_back(static_cast<CRigidBody*>(c));
        return out;
    };
    const std::vector<CRigidBody*> here = bodies(*server), there = bodies(*client);
    ASSERT_GE(here.size(), 2u);
    ASSERT_EQ(here.size(), there.size());
    const GVector restingThere = there[1]->dynamic.position;
    here[0]->dynamic.velocity = {4.0f, 2.0f, 6.0f};
    server->app->rigidBodies.Wake(*here[0]);
    const GVector from = here[0]->dynamic.position;
    ASSERT_TRUE(RunUntil([&] { return (here[0]->flags & CControl::kAsleep) != 0; }, 20.0f)) << "the box never came to rest";
    Run(2.0f);
    const GVector to = here[0]->dynamic.position;
    EXPECT_GT(std::hypot(to.x - from.x, to.y - from.y), 1.0f) << "the box did not fly";
    const GVector& seen = there[0]->dynamic.position;
    EXPECT_NEAR(seen.x, to.x, 0.05f);
    EXPECT_NEAR(seen.y, to.y, 0.05f);
    EXPECT_NEAR(seen.z, to.z, 0.05f);
    EXPECT_EQ(there[1]->dynamic.position.x, restingThere.x);
    EXPECT_EQ(there[1]->dynamic.position.y, restingThere.y);
}

// Both trucks finish on the server: the client shows each finish as the server's rules told it,
// ends the race when the server does and lists the same results, to the hundredth.
TEST_F(NetworkRace, TheClientShowsTheServersFinishAndResults)
{
    Make();
    ASSERT_TRUE(Racing());
    CCar* host = Truck(*server, "Host");
    CCar* joiner = Truck(*server, "Joiner");
    ASSERT_TRUE(host && joiner);
    const int checkpoints = static_cast<int>(server->app->checkpoints.active[GCheckpointGroups::kCheckpoints].size());
    ASSERT_GT(checkpoints, 1);
    // Through the lap, checkpoint by checkpoint: the joiner ahead, then the host.
    for (CCar* car : {joiner, host}) {
        for (int i = 0; i < checkpoints && car->raceState == CCar::kRacing; ++i) {
            server->JumpToNextCheckpoint(*car);
            Run(0.3f);
        }
        ASSERT_EQ(car->raceState, CCar::kFinished) << car->driverName;
        Run(1.0f);
    }
    ASSERT_TRUE(RunUntil([&] { return client->level->currentScreen != nullptr && server->level->currentScreen != nullptr; },
                         15.0f));
    // The joiner's player was told of the finish and the place, by the server's rules.
    const std::vector<uint64_t> finishes = client->level->HandledAt(3272);
    EXPECT_EQ(finishes.size(), 1u);
    EXPECT_EQ(server->level->HandledAt(3272).size(), 1u);
    const std::vector<RaceCarResult> here = server->level->ResultRows();
    const std::vector<RaceCarResult> there = client->level->ResultRows();
    ASSERT_EQ(here.size(), 2u);
    ASSERT_EQ(there.size(), 2u);
    for (size_t i = 0; i < here.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(there[i].driverName, here[i].driverName);
        EXPECT_EQ(there[i].raceState, CCar::kFinished);
        EXPECT_EQ(there[i].raceTime, here[i].raceTime);
    }
    EXPECT_LT(Truck(*client, "Joiner")->finishTime, Truck(*client, "Host")->finishTime);
    EXPECT_EQ(client->level->Rules()->GetRacePosition(*Truck(*client, "Joiner")), 0);
    EXPECT_EQ(client->level->Rules()->GetRacePosition(*Truck(*client, "Host")), 1);
}

} // namespace

namespace {

const RaceCarResult* Row(const std::vector<RaceCarResult>& rows, const char* driver)
{
    for (const RaceCarResult& row : rows)
        if (row.driverName == driver) return &row;
    return nullptr;
}

// A killed joiner is dropped after ten seconds of silence; the host finishes, and its race ends
// with results in which the joiner's truck has left and finished nothing.
TEST_F(NetworkRace, AKilledJoinersTruckLeavesTheRaceAndTheHostGetsItsResults)
{
    Make();
    JoinerGoes(true);
    CCar* host = Truck(*server, "Host");
    DriveThroughTheLap({host});
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server); }, 15.0f));
    EXPECT_EQ(server->level->Rules()->GetRacePosition(*host), 0);
    const std::vector<RaceCarResult> rows = server->level->ResultRows();
    ASSERT_TRUE(Row(rows, "Host") && Row(rows, "Joiner"));
    EXPECT_EQ(Row(rows, "Host")->raceState, kRaceFinished);
    EXPECT_EQ(Row(rows, "Joiner")->raceState, CCar::kLeft);
}

// The joiner leaves by its menu; the host, asked whether to finish the game, says Yes: the race
// ends at once with the results as they stand (not the main menu), the joiner's truck left and
// the host's, which had not finished, still out, with no time.
TEST_F(NetworkRace, FinishingAfterTheJoinerLeftGivesTheResultsSoFar)
{
    Make();
    JoinerGoes(false);
    server->app->queue.Post(kMsgEndRaceNow);
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server); }, 15.0f));
    EXPECT_EQ(server->app->net.commonState, 4);
    EXPECT_EQ(server->level->quit, 0);
    const std::vector<RaceCarResult> rows = server->level->ResultRows();
    ASSERT_TRUE(Row(rows, "Host") && Row(rows, "Joiner"));
    EXPECT_EQ(Row(rows, "Host")->raceState, kRaceRacing) << "given a finish or a wreck it never drove";
    EXPECT_EQ(Row(rows, "Joiner")->raceState, CCar::kLeft);
}

// The host ends the race while both trucks are still out: neither finished, and both computers'
// results show the server's record of it, with no time for either and none on either scoreboard.
// (The race once gave each player's truck the estimate of a computer driver's, a time nobody
// drove; the client then waited for the server's states to carry it.)
TEST_F(NetworkRace, ARaceTheHostEndsShowsTheServersRecordedResultsOnBoth)
{
    Make(0.0, 1);   // two laps: the standard Circuit Race, whose results enter the scoreboard
    ASSERT_TRUE(Racing());
    Run(2.0f);
    server->app->queue.Post(kMsgEndRaceNow);
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 20.0f));
    for (const RaceCarResult& row : ResultsOnBoth(2)) {
        SCOPED_TRACE(row.driverName);
        EXPECT_EQ(row.raceState, kRaceRacing) << "given a finish or a wreck it never drove";
    }
    for (RaceHarness* h : {server.get(), client.get()}) {
        const CLevelResults* results = h->app->drivers.FindLevelResults();
        ASSERT_NE(results, nullptr);
        for (const ResultEntry& e : results->tables[kCircuitRace])
            for (const RaceCarResult& row : h->level->ResultRows())
                EXPECT_NE(e.driverId, row.driverId) << row.driverName << " entered with " << e.time;
    }
}

// Both players finish a race of the standard settings: each computer's scoreboard holds each time
// under its driver's own name: its own player's as its own driver, the other computer's under an
// id no local or computer driver holds. No computer driver's row changes.
TEST_F(NetworkRace, BothScoreboardsEnterEachPlayerUnderItsOwnName)
{
    Make(0.0, 1);   // two laps: the standard Circuit Race
    struct Row {
        std::string name;
        int32_t date;
        float time;
    };
    auto computerRows = [](RaceHarness& h) {
        std::map<int32_t, Row> rows;
        const ResultEntry* table = h.app->drivers.FindLevelResults()->tables[kCircuitRace];
        for (int r = 0; r < 20; ++r)
            if (table[r].driverId < kComputerDriverCount) rows[table[r].driverId] = {table[r].name, table[r].date, table[r].time};
        return rows;
    };
    const auto serverBefore = computerRows(*server), clientBefore = computerRows(*client);
    ASSERT_NO_FATAL_FAILURE(BothToResults());
    for (RaceHarness* h : {server.get(), client.get()}) {
        const bool hosting = h == server.get();
        SCOPED_TRACE(hosting ? "host's scoreboard" : "joiner's scoreboard");
        const ResultEntry* table = h->app->drivers.FindLevelResults()->tables[kCircuitRace];
        const int32_t own = h->app->drivers.GetPlayerDriver(0)->id;
        for (const char* driver : {"Host", "Joiner"}) {
            SCOPED_TRACE(driver);
            const ResultEntry* row = nullptr;
            for (int r = 0; r < 20; ++r)
                if (table[r].name == driver) {
                    EXPECT_EQ(row, nullptr) << "twice on the table";
                    row = &table[r];
                }
            ASSERT_NE(row, nullptr);
            EXPECT_FLOAT_EQ(row->time, Truck(*server, driver)->raceTime);
            if ((driver == std::string("Host")) == hosting) {
                EXPECT_EQ(row->driverId, own);
            } else {
                EXPECT_GE(row->driverId, kFirstNetworkDriverId);
                EXPECT_NE(row->driverId, own);
            }
        }
        const auto before = hosting ? serverBefore : clientBefore;
        // The two players' rows came in above the untimed rows: the last two went off the table.
        const auto after = computerRows(*h);
        EXPECT_EQ(after.size() + 2, before.size());
        for (const auto& [id, row] : after) {
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(before.count(id));
            EXPECT_EQ(before.at(id).name, row.name);
            EXPECT_EQ(before.at(id).date, row.date);
            EXPECT_EQ(before.at(id).time, row.time);
        }
    }
}

// "Try again" in a network race is the server's: the joiner's Yes waits (and says so), the host's
// starts the race again on both computers at once, from whatever screen the joiner had open; once
// the server has gone, the joiner's Yes goes back to the menus.
TEST_F(NetworkRace, AnotherRaceIsTheServersToStart)
{
    Make();
    ASSERT_NO_FATAL_FAILURE(BothToResults());
    CCar* host = Truck(*server, "Host");
    CCar* joiner = Truck(*server, "Joiner");
    const size_t goesHere = server->level->HandledAt(3267).size(), goesThere = client->level->HandledAt(3267).size();

    client->app->queue.Post(3200);
    Run(3.0f);
    EXPECT_EQ(client->level->waitingForServer, 1);
    // The wait is said where the finish place stood, in the race's own message style.
    const CCamera* joinerCamera = client->level->playerViews.at(0).camera;
    ASSERT_TRUE(joinerCamera && joinerCamera->messageTitleLabel);
    EXPECT_STREQ(joinerCamera->messageTitleLabel->GetText(), CLevel::kWaitingForServerText);
    EXPECT_EQ(client->app->net.commonState, 4);
    EXPECT_EQ(Truck(*client, "Joiner")->raceState, CCar::kFinished) << "the joiner raced on its own";
    EXPECT_EQ(client->level->HandledAt(3267).size(), goesThere);

    // The host's results are still open when the joiner's wait began; its Yes restarts both.
    server->app->queue.Post(3200);
    ASSERT_TRUE(RunUntil(
        [&] { return server->level->HandledAt(3267).size() > goesHere && client->level->HandledAt(3267).size() > goesThere; },
        15.0f));
    EXPECT_LE(std::abs(static_cast<int64_t>(client->level->HandledAt(3267).back()) -
                       static_cast<int64_t>(server->level->HandledAt(3267).back())),
              100)
        << "the two computers started apart";
    EXPECT_EQ(client->level->waitingForServer, 0);
    EXPECT_EQ(client->level->currentScreen, nullptr);
    for (RaceHarness* h : {server.get(), client.get()})
        for (const char* driver : {"Host", "Joiner"}) {
            SCOPED_TRACE(driver);
            EXPECT_EQ(Truck(*h, driver)->raceState, CCar::kRacing);
            EXPECT_EQ(Truck(*h, driver)->lap, 1);
            EXPECT_EQ(Truck(*h, driver)->nextCheckpoint, 0);
        }
    // The second race ends with its results on both.
    DriveThroughTheLap({host, joiner});
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 15.0f));
    EXPECT_LT(Truck(*client, "Host")->finishTime, Truck(*client, "Joiner")->finishTime);

    // The host goes; the joiner's Yes has no server left to wait for.
    server->app->net.StopServer();
    Run(1.0f);
    ASSERT_NE(client->app->net.mode, GNetSession::kModeClient);
    client->app->queue.Post(3200);
    Run(0.5f);
    EXPECT_EQ(client->level->quit, 1);
    EXPECT_EQ(client->level->waitingForServer, 0);
}

} // namespace

namespace {

// A common game state of the race just ended, come late or twice (the server's "level loaded"
// or "racing" of that race) restarts nothing on the client: its results stay. The server's next
// race still starts it again.
TEST_F(NetworkRace, ALateStateOfAnEndedRaceRestartsNothing)
{
    Make();
    ASSERT_NO_FATAL_FAILURE(BothToResults());
    const size_t againBefore = client->level->HandledAt(GNetSession::kNoticeRaceAgain).size();
    const size_t goesThere = client->level->HandledAt(3267).size();
    for (int late : {static_cast<int>(GNetSession::kStateLoaded), static_cast<int>(GNetSession::kStateRacing)}) {
        SCOPED_TRACE(late);
        const auto& sent = losing->statesSent;
        const auto found = std::find_if(sent.rbegin(), sent.rend(), [&](const auto& s) { return s.State() == late; });
        ASSERT_NE(found, sent.rend());
        const StateLosingTransport::Sent copy = *found;
        losing->Resend(copy);
        losing->Resend(copy);
        Run(1.0f);
        EXPECT_TRUE(ShowsResults(*client)) << "the client closed its results";
        EXPECT_EQ(client->app->net.commonState, GNetSession::kStateOver);
        EXPECT_EQ(client->level->HandledAt(GNetSession::kNoticeRaceAgain).size(), againBefore);
        EXPECT_EQ(Truck(*client, "Joiner")->raceState, CCar::kFinished) << "the client raced on its own";
    }
    server->app->queue.Post(3200);
    ASSERT_TRUE(RunUntil([&] { return client->level->HandledAt(3267).size() > goesThere; }, 15.0f));
    EXPECT_EQ(Truck(*client, "Joiner")->raceState, CCar::kRacing);
}

// Three computers; the third leaves after the server has made its trucks but before the joiner
// loads. Both race the same three trucks in the same order, the third's out of the race on both.
TEST_F(NetworkRace, AComputerThatLeavesWhileTheRaceLoadsIsLeftOnEveryComputer)
{
    Join(0.0, true);
    ASSERT_EQ(server->Start(0), 1) << Warnings();
    third->app->net.LeaveServer();
    ASSERT_TRUE(Poll([&] { return server->app->net.players.size() == 2 && client->app->net.players.size() == 2; }));
    client->now = server->now;
    ASSERT_EQ(client->Start(1), 1) << Warnings();
    ASSERT_TRUE(Racing());
    Run(1.0f);
    ASSERT_NO_FATAL_FAILURE(ExpectTheServersTrucksWithTheThirdLeft());
    for (RaceHarness* h : {server.get(), client.get()}) {
        SCOPED_TRACE(h == server.get() ? "server" : "client");
        EXPECT_EQ(Truck(*h, "Host")->raceState, CCar::kRacing);
        // Where the server has the trucks, the client has them.
        for (const char* driver : {"Host", "Joiner", "Third"}) {
            const GVector& a = Truck(*h, driver)->dynamic.position;
            const GVector& b = Truck(*server, driver)->dynamic.position;
            EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y), 1.0f) << driver;
        }
    }
    // Which of the two standing trucks leads is a matter of float rounding (it differs between
    // builds): the client shows the server's place for its truck, out of the two still racing.
    const auto serverPlace = [&] {
        return std::to_string(server->level->Rules()->GetRacePosition(*Truck(*server, "Joiner")) + 1) + "/2";
    };
    EXPECT_TRUE(RunUntil([&] { return Place(*client) == serverPlace(); }, 2.0f))
        << Place(*client) << ", the server's " << serverPlace();
}

// The start to the joiner is lost, and the third computer leaves before the next ping brings the
// state again: the joiner still races the server's three trucks, the third's out of the race.
TEST_F(NetworkRace, AJoinerThatMissedTheStartRacesTheServersTrucks)
{
    ASSERT_NO_FATAL_FAILURE(Connect(0.0, true));
    const int toJoiner = SocketTo(*client);
    int lost = 0;
    losing->drop = [&](int socket, int id) { return socket == toJoiner && id == P_I_PROPAGATE_STATE && ++lost > 0; };
    server->app->net.ForceState(1);
    losing->drop = nullptr;
    ASSERT_GE(lost, 1);
    // The server hears the third go and tells the joiner at once; its next ping brings the state.
    third->app->net.LeaveServer();
    ASSERT_TRUE(Poll([&] { return client->app->net.commonState == 1; }));
    EXPECT_EQ(client->app->net.players.size(), 2u) << "the departure did not reach the joiner";
    for (auto& c : server->app->net.clients) c->gameState = 2;
    ASSERT_NO_FATAL_FAILURE(Load());
    ASSERT_TRUE(Racing());
    Run(1.0f);
    ExpectTheServersTrucksWithTheThirdLeft();
}

// The server's word of the third computer's departure in the menus is lost on its way to the
// joiner. The joiner's gather list loses the third's name with the server's next ping, and the
// next race is the server's two trucks on both computers: no ghost of the third on the joiner's
// grid, in its player list or on either scoreboard.
TEST_F(NetworkRace, ADepartureLostInTheMenusLeavesNoGhost)
{
    ASSERT_NO_FATAL_FAILURE(Connect(0.0, true, 1));   // two laps: the standard Circuit Race
    const int toJoiner = SocketTo(*client);
    int lost = 0;
    losing->drop = [&](int socket, int id) { return socket == toJoiner && id == P_I_CLIENT_EXIT && ++lost > 0; };
    const uint64_t left = server->now;
    third->app->net.LeaveServer();
    ASSERT_TRUE(Poll([&] { return server->app->net.players.size() == 2; }));
    ASSERT_GE(lost, 1);
    // The third's departure reaches the server with the next poll, and the server pings every
    // period (a poll late at most): the joiner's list follows the server's within that.
    const auto joinerLists = [&](const char* driver) {
        for (const auto& p : client->app->net.players)
            if (p->driverName == driver) return true;
        return false;
    };
    EXPECT_TRUE(Poll([&] { return !joinerLists("Third"); })) << "the third's name stays on the joiner's list";
    EXPECT_LE(client->now - left, GNetSession::kPingPeriod + 200) << "the joiner's list followed the server's late";
    EXPECT_EQ(client->app->net.players.size(), 2u);
    EXPECT_TRUE(joinerLists("Host") && joinerLists("Joiner"));
    Poll([] { return false; });   // the menus' repeats for a while: the list stays the server's
    EXPECT_EQ(client->app->net.players.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(StartTheRace());
    EXPECT_EQ(client->app->net.players.size(), 2u) << "the ghost stays in the joiner's list";
    ASSERT_NO_FATAL_FAILURE(Load());
    EXPECT_EQ(Drivers(*client), Drivers(*server));
    EXPECT_EQ(Truck(*client, "Third"), nullptr) << "a ghost truck on the joiner's grid";
    ASSERT_NO_FATAL_FAILURE(BothToResults());
    for (RaceHarness* h : {server.get(), client.get()}) {
        SCOPED_TRACE(h == server.get() ? "server" : "client");
        EXPECT_EQ(h->level->ResultRows().size(), 2u);
        EXPECT_TRUE(TableTimes(*h, "Third").empty()) << "the ghost stands on the scoreboard";
        EXPECT_EQ(TableTimes(*h, "Joiner"), std::vector<float>{Truck(*server, "Joiner")->raceTime});
    }
}

// Two joiners of one name (a fresh install's first driver on both) both finish: each stands on
// every computer's table with its own time.
TEST_F(NetworkRace, TwoJoinersOfOneNameStandTwiceOnEveryTable)
{
    joinerName = thirdName = "Player 1";
    ASSERT_NO_FATAL_FAILURE(Join(0.0, true, 1));   // two laps: the standard Circuit Race
    ASSERT_NO_FATAL_FAILURE(Load());
    third->now = server->now;
    ASSERT_EQ(third->Start(1), 1) << Warnings();
    ASSERT_TRUE(Racing());
    std::vector<CCar*> namesakes;
    for (CControl* c : server->app->rigidBodies.Cars())
        if (static_cast<CCar*>(c)->driverName == "Player 1") namesakes.push_back(static_cast<CCar*>(c));
    ASSERT_EQ(namesakes.size(), 2u);
    DriveThroughTheLap({namesakes[1], namesakes[0], Truck(*server, "Host")});
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client) && ShowsResults(*third); }, 20.0f));
    std::vector<float> expected = {namesakes[0]->raceTime, namesakes[1]->raceTime};
    std::sort(expected.begin(), expected.end());
    ASSERT_LT(expected[0], expected[1]);
    for (RaceHarness* h : {server.get(), client.get(), third.get()}) {
        SCOPED_TRACE(h == server.get() ? "server" : h == client.get() ? "client" : "third");
        EXPECT_EQ(TableTimes(*h, "Player 1"), expected);
        EXPECT_EQ(TableTimes(*h, "Host"), std::vector<float>{Truck(*server, "Host")->raceTime});
    }
}

// A client on a busy machine: its frames take 50 to 300 ms, unevenly, and the server's states
// reach it after 0 to 250 ms, unevenly. The race time it shows never goes back, never moves on by
// more than its frame and a little more, and keeps with the server's.
TEST_F(NetworkRace, TheClientsRaceClockFollowsTheServersSmoothly)
{
    Make();
    losing->clock = [this] { return server->now; };
    losing->mostDelayMs = 250;
    ASSERT_TRUE(Racing());
    const CCar* shown = Truck(*client, "Joiner");
    ASSERT_NE(shown, nullptr);
    uint32_t seed = 4242;
    float last = shown->raceTime, worstBack = 0.0f, worstAhead = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        const uint64_t length = 50 + NextRandom(&seed) % 251;
        // The server's own frames, long too, meanwhile.
        for (uint64_t t = 0; t < length; t += 40) {
            server->Frame(std::min<uint64_t>(40, length - t));
            losing->Deliver();
        }
        client->now = server->now;
        client->level->Frame();
        const float now = shown->raceTime;
        worstBack = std::max(worstBack, last - now);
        worstAhead = std::max(worstAhead, now - last - static_cast<float>(length) / 1000.0f);
        last = now;
    }
    EXPECT_LE(worstBack, 0.0f) << "the race clock ran back";
    EXPECT_LT(worstAhead, 0.06f) << "the race clock jumped";
    EXPECT_NEAR(shown->raceTime, Truck(*server, "Joiner")->raceTime, 0.4f);
}

// A server whose race runs at half of real time (its program starved of the processor) for two
// minutes, its states reaching the client after 0 to 250 ms, unevenly, while the client's frames
// take 50 to 300 ms: the race time the client shows never goes back, never stands more than 0.3 s
// ahead of the newest state it took, and is where the server's is at the end.
TEST_F(NetworkRace, TheClientsRaceClockFollowsASlowServer)
{
    Make();
    ASSERT_TRUE(Racing());
    losing->clock = [this] { return client->now; };   // the states are late by real time
    losing->mostDelayMs = 250;
    const CCar* shown = Truck(*client, "Joiner");
    const CCar* truth = Truck(*server, "Joiner");
    ASSERT_TRUE(shown && truth);
    const CNetRace& net = *client->level->NetRace();
    // The race time of the server's truck at each of its frames' last tick: a state sent in the
    // frame carries it.
    std::map<int, float> timeAtTick;
    const uint64_t realStart = client->now, serverStart = server->now;
    uint32_t seed = 2424;
    float last = shown->raceTime, worstBack = 0.0f, worstLead = 0.0f;
    while (client->now < realStart + 120000) {
        const uint64_t length = 50 + NextRandom(&seed) % 251;
        for (uint64_t t = 0; t < length; t += 40) {
            client->now += std::min<uint64_t>(40, length - t);
            server->Frame(serverStart + (client->now - realStart) / 2 - server->now);
            timeAtTick[static_cast<int>(server->level->CurrentTick())] = truth->raceTime;
            losing->Deliver();
        }
        client->level->Frame();
        const auto newest = timeAtTick.find(net.NewestTick());
        ASSERT_NE(newest, timeAtTick.end()) << "a state of a tick no frame of the server ended on";
        worstBack = std::max(worstBack, last - shown->raceTime);
        worstLead = std::max(worstLead, shown->raceTime - newest->second);
        last = shown->raceTime;
    }
    EXPECT_GT(truth->raceTime, 55.0f) << "the server's race did not run at half pace";
    EXPECT_LE(worstBack, 0.0f) << "the race clock ran back";
    EXPECT_LT(worstLead, 0.3f) << "the race clock ran ahead of the server's";
    EXPECT_NEAR(shown->raceTime, truth->raceTime, 0.4f);
}

// The server goes in the middle of the race (its player left it): the client's race clock goes
// on from where it stood, by each frame's length, neither leaping nor running back.
TEST_F(NetworkRace, TheClientsRaceClockGoesOnFromWhereItStoodWhenTheServerGoes)
{
    Make();
    ASSERT_TRUE(Racing());
    Run(20.0f);
    const CCar* shown = Truck(*client, "Joiner");
    ASSERT_NE(shown, nullptr);
    server->app->net.StopServer();
    const float before = shown->raceTime;
    float last = before, worstStep = 0.0f;
    for (int frame = 0; frame < 100; ++frame) {
        client->now += 40;
        client->level->Frame();
        worstStep = std::max(worstStep, std::abs(shown->raceTime - last - 0.04f));
        last = shown->raceTime;
    }
    EXPECT_FALSE(client->app->net.IsClient()) << "the client did not notice its server go";
    EXPECT_LT(worstStep, 0.02f) << "the race clock leapt or stood: from " << before << " s to " << last << " s";
    EXPECT_NEAR(last - before, 4.0f, 0.1f);
}

// The in-race menu opened over a network race: the truck of its player comes to a stand within
// five seconds and stays there (on the server, which runs the race), whether it stood or drove,
// the host's as the joiner's.
TEST_F(NetworkRace, ATruckStandsWhileItsPlayerIsInTheMenu)
{
    Make();
    testsupport::ScreensOfAnyId screens;
    ASSERT_TRUE(Racing());
    CCar* host = Truck(*server, "Host");
    CCar* joiner = Truck(*server, "Joiner");
    ASSERT_TRUE(host && joiner);
    auto drive = [](int, uint8_t* keys) { keys[kUp] = 0x80; };
    // First the joiner drives and the host stands, then the other way round.
    for (bool joinerDrives : {true, false}) {
        SCOPED_TRACE(joinerDrives ? "joiner driving, host standing" : "host driving, joiner standing");
        (joinerDrives ? client : server)->keys = drive;
        (joinerDrives ? server : client)->keys = nullptr;
        Run(3.0f);
        EXPECT_GT((joinerDrives ? joiner : host)->Speed(), 5.0f) << "the truck did not drive";
        for (RaceHarness* h : {server.get(), client.get()}) h->app->queue.Post(3032);
        Run(5.0f);
        ASSERT_NE(server->level->currentScreen, nullptr);
        ASSERT_NE(client->level->currentScreen, nullptr);
        const GVector hostAt = host->dynamic.position, joinerAt = joiner->dynamic.position;
        EXPECT_LT(host->Speed(), 0.5f);
        EXPECT_LT(joiner->Speed(), 0.5f);
        Run(25.0f);
        for (auto [car, at] : {std::pair{host, hostAt}, std::pair{joiner, joinerAt}}) {
            const GVector& p = car->dynamic.position;
            EXPECT_LT(std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z)), 0.5f)
                << car->driverName << " crept on";
        }
        // The menus close; the race goes on.
        for (RaceHarness* h : {server.get(), client.get()}) h->app->queue.Post(3032);
        ASSERT_TRUE(RunUntil([&] { return !server->level->currentScreen && !client->level->currentScreen; }, 2.0f));
    }
}

} // namespace

namespace {

// The server's states reach the client a quarter of a second late, and the server starts its race
// again: for that quarter second the client still receives states of the ended race, each newer
// than any it took. They move no truck of the new race: every truck on the client stays on the
// grid where the server has it, and the states of the new race are taken as they come.
TEST_F(NetworkRace, AStateOfTheEndedRaceMovesNoTruckOfTheNext)
{
    Make();
    ASSERT_NO_FATAL_FAILURE(BothToResults());
    // The trucks drove on past the finish, halfway round the lap.
    const auto& lap = server->app->checkpoints.active[GCheckpointGroups::kCheckpoints];
    ASSERT_GT(lap.size(), 2u);
    for (const char* driver : {"Host", "Joiner"}) RaceHarness::JumpTo(*Truck(*server, driver), *lap[lap.size() / 2]);
    losing->clock = [this] { return server->now; };
    losing->delayMs = 250;
    auto frame = [&] {
        Frames();
        losing->Deliver();
    };
    for (int i = 0; i < 25; ++i) frame();
    const GVector away = Truck(*server, "Host")->dynamic.position;
    const size_t againBefore = client->level->HandledAt(GNetSession::kNoticeRaceAgain).size();
    server->app->queue.Post(3200);
    for (int i = 0; i < 10 && client->level->HandledAt(GNetSession::kNoticeRaceAgain).size() == againBefore; ++i) frame();
    ASSERT_GT(client->level->HandledAt(GNetSession::kNoticeRaceAgain).size(), againBefore);
    const GVector grid = Truck(*server, "Host")->dynamic.position;
    ASSERT_GT(std::hypot(grid.x - away.x, grid.y - away.y), 10.0f) << "the ended race left its trucks on the grid";
    const int taken = client->level->NetRace()->StatesTaken();
    for (int i = 0; i < 40; ++i) {
        frame();
        for (const char* driver : {"Host", "Joiner"}) {
            const GVector& there = Truck(*client, driver)->dynamic.position;
            const GVector& here = Truck(*server, driver)->dynamic.position;
            EXPECT_LT(std::hypot(there.x - here.x, there.y - here.y, there.z - here.z), 1.0f) << driver << " at frame " << i;
        }
    }
    EXPECT_GE(client->level->NetRace()->StatesTaken() - taken, 10) << "the client stopped taking its server's states";
    // "GO!", and the server's states of the new race say so, a quarter second later.
    for (int i = 0; i < 750 && Truck(*client, "Joiner")->raceState != CCar::kRacing; ++i) frame();
    EXPECT_EQ(client->app->net.commonState, GNetSession::kStateRacing);
    EXPECT_EQ(Truck(*client, "Joiner")->raceState, CCar::kRacing);
}

// The server's states say the joiner's player finished at a time no race can record: below zero
// (the tables' "no time"), no number, past the longest race. The joiner's results and its
// scoreboard hold the time its own clock showed, close to the server's, and a better time it held
// before is not lost to any of them. Race after race, each started again by the host.
TEST_F(NetworkRace, AStatesTimeNoRaceCanHaveReachesNoTable)
{
    struct TimeCase {
        const char* what;
        float sent;
    };
    const TimeCase cases[] = {
        {"below zero", -5.0f},
        {"no number", std::numeric_limits<float>::quiet_NaN()},
        {"past any clock", 1e30f},
        {"past the longest race", kLongestRaceTime + 500.0f},
    };
    Make(0.0, 1);   // two laps: the standard Circuit Race, which enters the scoreboard
    const int joinerId = client->app->net.sessionId;
    CCar* host = Truck(*server, "Host");
    CCar* joiner = Truck(*server, "Joiner");
    ASSERT_TRUE(host && joiner);
    const int32_t own = client->app->drivers.GetPlayerDriver(0)->id;
    auto ownRow = [&]() -> ResultEntry* {
        ResultEntry* table = client->app->drivers.FindLevelResults()->tables[kCircuitRace];
        for (int r = 0; r < kResultRows - 1; ++r)
            if (table[r].driverId == own) return &table[r];
        return nullptr;
    };
    bool first = true;
    for (const TimeCase& tc : cases) {
        SCOPED_TRACE(tc.what);
        losing->forge = [&](GNetRaceState& state) {
            for (GNetTruckState& t : state.trucks)
                if (t.owner == joinerId && t.raceState == CCar::kFinished) t.raceTime = tc.sent;
        };
        if (!first) {
            const size_t goesHere = server->level->HandledAt(3267).size(), goesThere = client->level->HandledAt(3267).size();
            server->app->queue.Post(3200);
            ASSERT_TRUE(RunUntil(
                [&] {
                    return server->level->HandledAt(3267).size() > goesHere && client->level->HandledAt(3267).size() > goesThere;
                },
                15.0f));
        } else {
            ASSERT_TRUE(Racing());
        }
        first = false;
        // The joiner's best so far, on its own table: a time far slower than this race's.
        ResultEntry* row = ownRow();
        if (!row) {
            row = &client->app->drivers.FindLevelResults()->tables[kCircuitRace][kResultRows - 2];
            *row = ResultEntry{"Joiner", own, 1, 100.0f, 0};
        }
        const float best = row->time;
        ASSERT_GT(best, 0.0f);
        DriveThroughTheLap({joiner, host});
        ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 15.0f));
        const std::vector<RaceCarResult> clientRows = client->level->ResultRows(), serverRows = server->level->ResultRows();
        const RaceCarResult* there = Row(clientRows, "Joiner");
        const RaceCarResult* here = Row(serverRows, "Joiner");
        ASSERT_TRUE(there && here);
        EXPECT_EQ(there->raceState, kRaceFinished);
        EXPECT_NEAR(there->raceTime, here->raceTime, 0.5f) << "the results show " << there->raceTime;
        row = ownRow();
        ASSERT_NE(row, nullptr) << "the joiner's best went off its table";
        EXPECT_GT(row->time, 0.0f);
        EXPECT_LE(row->time, best);
        EXPECT_NEAR(row->time, std::min(best, here->raceTime), 0.5f);
    }
}

// A common state from the server's address, under its id, of a race the server cannot start next
// (damaged, or forged on the local network): the client drops it with a warning line and stays in
// its race, which it follows to the server's results.
TEST_F(NetworkRace, ACommonStateOfARaceTheServerCannotStartNextIsDropped)
{
    struct FarCase {
        const char* what;
        int state;
        int race;   // after the race running
    };
    const FarCase cases[] = {
        {"racing, the race after the next", GNetSession::kStateRacing, 2},
        {"loaded, the race after the next", GNetSession::kStateLoaded, 2},
        {"racing, a far race", GNetSession::kStateRacing, 822083585},
        {"starting, a far race", GNetSession::kStateStarting, 822083585},
    };
    Make();
    ASSERT_TRUE(Racing());
    GNetSession& s = server->app->net;
    GNetSession& c = client->app->net;
    const int race = c.raceNumber;
    ASSERT_EQ(race, s.raceNumber);
    const size_t againBefore = client->level->HandledAt(GNetSession::kNoticeRaceAgain).size();
    for (const FarCase& fc : cases) {
        SCOPED_TRACE(fc.what);
        ClearWarnings();
        GNetBuild(s.message, s.sessionId, GNetCommonState{fc.state, race + fc.race});
        s.SendBuffer(nullptr);
        const int taken = client->level->NetRace()->StatesTaken();
        Run(1.0f);
        EXPECT_EQ(c.commonState, GNetSession::kStateRacing);
        EXPECT_EQ(c.raceNumber, race);
        EXPECT_EQ(client->level->HandledAt(GNetSession::kNoticeRaceAgain).size(), againBefore);
        EXPECT_EQ(Truck(*client, "Joiner")->raceState, CCar::kRacing);
        EXPECT_GE(client->level->NetRace()->StatesTaken() - taken, 10) << "the client stopped taking its server's states";
        EXPECT_NE(Warnings().find("race " + std::to_string(race + fc.race)), std::string::npos) << Warnings();
    }
    CCar* host = Truck(*server, "Host");
    CCar* joiner = Truck(*server, "Joiner");
    DriveThroughTheLap({joiner, host});
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 15.0f));
    EXPECT_EQ(c.commonState, GNetSession::kStateOver);
    EXPECT_EQ(Truck(*client, "Joiner")->raceState, CCar::kFinished);
}

// A wreck hunt ends on the server at one moment for both trucks: the truck the server steps second
// takes the last wreck in its step, after the other truck had its step of that tick. Both stand
// at one time on the server, and the client's results show that time for both, to the bit.
TEST_F(NetworkRace, AHuntEndsAtOneTimeForEveryTruckOnEveryComputer)
{
    gameMode = kDizozErevi;
    Make();
    ASSERT_TRUE(Racing());
    const std::vector<CControl*>& stepped = server->app->rigidBodies.Cars();
    ASSERT_EQ(stepped.size(), 2u);
    CCar* first = static_cast<CCar*>(stepped[0]);
    CCar* second = static_cast<CCar*>(stepped[1]);
    const std::vector<GCheckpoint*>& wrecks = server->app->checkpoints.active[GCheckpointGroups::kWrecks];
    const int32_t* taken = server->app->drivers.sharedWreckFlags;
    ASSERT_GT(wrecks.size(), 2u);
    auto left = [&] {
        std::vector<size_t> out;
        for (size_t i = 0; i < wrecks.size(); ++i)
            if (!taken[i]) out.push_back(i);
        return out;
    };
    // The first truck takes all but one (standing on one wreck, a truck may take another near it
    // too)...
    while (left().size() > 1) {
        const size_t i = left().front();
        RaceHarness::JumpTo(*first, *wrecks[i]);
        ASSERT_TRUE(RunUntil([&] { return taken[i] != 0; }, 2.0f)) << "wreck " << i;
    }
    ASSERT_EQ(left().size(), 1u);
    const size_t last = left().front();
    // ... and waits on the one farthest from the last, which the second truck takes.
    RaceHarness::JumpTo(*first, *wrecks[RaceHarness::FarthestFrom(wrecks, last)]);
    Run(0.2f);
    ASSERT_EQ(taken[last], 0);
    RaceHarness::JumpTo(*second, *wrecks[last]);
    ASSERT_TRUE(RunUntil([&] { return taken[last] != 0; }, 2.0f));
    ASSERT_EQ(second->wreckTaken[last], 1) << "the second truck took the last wreck";
    EXPECT_EQ(server->app->net.commonState, GNetSession::kStateOver);
    EXPECT_EQ(first->raceTime, second->raceTime) << first->driverName << " and " << second->driverName;
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 15.0f));
    for (const RaceCarResult& row : ResultsOnBoth(2)) {
        SCOPED_TRACE(row.driverName);
        EXPECT_EQ(row.raceState, CCar::kFinished);
        EXPECT_EQ(row.raceTime, first->raceTime);
    }
}


// A network hunt whose last wreck one truck takes in the tick the other truck is totally wrecked,
// on the server, with either truck the one the server steps first: the taker finishes, the other
// is out, and the client's results show the server's verdict.
class NetworkHuntEnd : public NetworkRace, public ::testing::WithParamInterface<size_t> {};

TEST_P(NetworkHuntEnd, ATruckWreckedInTheTickTheLastWreckIsTakenIsOutOnEveryComputer)
{
    gameMode = kDizozErevi;
    Make();
    ASSERT_TRUE(Racing());
    const std::vector<CControl*>& stepped = server->app->rigidBodies.Cars();
    ASSERT_EQ(stepped.size(), 2u);
    CCar& taker = *static_cast<CCar*>(stepped[GetParam()]);
    CCar& wrecked = *static_cast<CCar*>(stepped[1 - GetParam()]);
    const std::vector<GCheckpoint*>& wrecks = server->app->checkpoints.active[GCheckpointGroups::kWrecks];
    const int32_t* taken = server->app->drivers.sharedWreckFlags;
    ASSERT_GT(wrecks.size(), 2u);
    const size_t last = wrecks.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        if (taken[i]) continue;   // standing on one wreck, a truck may take another near it too
        RaceHarness::JumpTo(taker, *wrecks[i]);
        ASSERT_TRUE(RunUntil([&] { return taken[i] != 0; }, 2.0f)) << "wreck " << i;
    }
    ASSERT_EQ(taken[last], 0);
    RaceHarness::JumpTo(wrecked, *wrecks[RaceHarness::FarthestFrom(wrecks, last)]);
    Run(1.0f);
    ASSERT_EQ(wrecked.raceState, CCar::kRacing);
    {
        testsupport::DamageItemUnder harm(*server, wrecked);
        wrecked.damage.damage = 0.9999f;
        RaceHarness::JumpTo(taker, *wrecks[last]);
        ASSERT_TRUE(RunUntil([&] { return taken[last] != 0 || wrecked.damage.GetDamage() >= 1.0f; }, 2.0f, 5));
    }
    ASSERT_EQ(taken[last], 1) << "the other truck was wrecked before the last wreck was taken";
    EXPECT_EQ(taker.raceState, CCar::kFinished);
    EXPECT_EQ(wrecked.raceState, CCar::kWrecked);
    EXPECT_GE(wrecked.damage.GetDamage(), 1.0f) << "its damage reached 1 in the tick the last wreck was taken";
    ASSERT_TRUE(RunUntil([&] { return ShowsResults(*server) && ShowsResults(*client); }, 15.0f));
    for (const RaceCarResult& row : ResultsOnBoth(2)) {
        SCOPED_TRACE(row.driverName);
        EXPECT_EQ(row.raceState, row.driverName == taker.driverName ? kRaceFinished : kRaceWrecked);
    }
}

INSTANTIATE_TEST_SUITE_P(TakerStepsFirstOrSecond, NetworkHuntEnd, ::testing::Values(size_t{0}, size_t{1}));

} // namespace

namespace {

class NetworkGears : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        race.client.reset();
        race.server.reset();
        testsupport::WarningLogTest::TearDown();
    }
    // The joiner's Keyboard 1 gear keys as the Controls page leaves them during the race, read at
    // once as the page does as it closes.
    void BindJoinersGears(const char* up, const char* down)
    {
        gc->config.SetString2("car controls", "Keyboard 1", "Gear UP", up);
        gc->config.SetString2("car controls", "Keyboard 1", "Gear Down", down);
        race.client->app->game.ReadBindings();
    }
    testsupport::NetRacePair race;
};

// Both players chose Manual. The joiner holds Up in neutral: its truck stands, on both computers.
// Its Controls page then removes Gear UP and Gear Down: from then on its truck shifts by itself on
// the server, whose race it is, as on the joiner's own computer, and drives away on both (the
// server kept it in neutral, where only the joiner's own computer had it shift). With the keys
// given back it is the joiner's to shift again on both: braking to a stop leaves it in its gear,
// where a gearbox shifting by itself would go down.
TEST_F(NetworkGears, AJoinersTruckShiftsAsItsKeysAllowOnEveryComputerWhenTheyChangeInTheRace)
{
    race.beforeJoin = [](RaceHarness& h) { h.app->drivers.GetPlayerDriver(0)->gears = 1; };
    ASSERT_TRUE(race.Make(testsupport::FreshDir("netgears"))) << Warnings();
    ASSERT_TRUE(race.Racing()) << Warnings();
    CCar* onServer = testsupport::NetRacePair::Truck(*race.server, "Joiner");
    CCar* onJoiner = testsupport::NetRacePair::Truck(*race.client, "Joiner");
    ASSERT_TRUE(onServer && onJoiner);
    const GVector start = onServer->dynamic.position;
    auto driven = [&](const CCar* car) {
        const GVector& p = car->dynamic.position;
        return std::sqrt((p.x - start.x) * (p.x - start.x) + (p.y - start.y) * (p.y - start.y));
    };
    race.client->keys = [](int, uint8_t* keys) { keys[kUp] = 0x80; };
    race.Run(2.0f);
    for (const CCar* car : {onServer, onJoiner}) {
        EXPECT_EQ(car->AutomaticGears(), 0);
        EXPECT_EQ(car->gear, 0);
        EXPECT_LT(driven(car), 0.5f);
    }

    CGame& game = race.client->app->game;
    const std::string up = gc->config.GetText2("car controls", "Keyboard 1", "Gear UP", game.NameOfKey(31));
    const std::string down = gc->config.GetText2("car controls", "Keyboard 1", "Gear Down", game.NameOfKey(45));
    BindJoinersGears("", "");
    race.RunUntil([&] { return driven(onServer) >= 20.0f; }, 10.0f);
    for (const CCar* car : {onServer, onJoiner}) {
        SCOPED_TRACE(car == onServer ? "on the server" : "on the joiner's computer");
        EXPECT_EQ(car->AutomaticGears(), 1);
        EXPECT_GE(driven(car), 15.0f);
    }
    EXPECT_GE(onServer->gear, 1);

    BindJoinersGears(up.c_str(), down.c_str());
    race.client->keys = [](int, uint8_t* keys) { keys[0xD0] = 0x80; };   // Down: the brake
    race.Run(0.2f);
    const int gears[2] = {onServer->gear, onJoiner->gear};
    race.RunUntil([&] { return onServer->Speed() < 0.5f && onJoiner->Speed() < 0.5f; }, 8.0f);
    race.Run(1.0f);
    for (int i = 0; i < 2; ++i) {
        const CCar* car = i == 0 ? onServer : onJoiner;
        SCOPED_TRACE(i == 0 ? "on the server" : "on the joiner's computer");
        EXPECT_EQ(car->AutomaticGears(), 0);
        EXPECT_GE(gears[i], 1);
        EXPECT_EQ(car->gear, gears[i]);
        EXPECT_LT(car->Speed(), 0.5f);
    }
}

} // namespace
