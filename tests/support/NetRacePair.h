#pragma once
// Two computers of a network race in one process: a server and a client, each its own application
// with its race mode on the race harness, joined through their sessions on the in-memory network
// and racing on the demo track. For the tests and the fuzz targets that play a peer's part: what
// a server's states or a client's keys carry, sent as that computer would send them.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "net/GNetCatalogue.h"
#include "net/GNetMemoryTransport.h"
#include "net/GNetMessage.h"
#include "net/GNetRaceState.h"
#include "net/GNetSession.h"
#include "race/CNetRace.h"
#include "sim/CCar.h"
#include "support/RaceHarness.h"

namespace testsupport {

class NetRacePair {
public:
    static constexpr int kSessionPort = 9696;

    // Session ids the computers take when asked to (the fuzz targets' seeds name their trucks by
    // them); otherwise each draws its own.
    static constexpr int kServerId = 5, kClientId = 12;

    // Both computers made below `folder` (anew, where they were made before) and joined in the
    // set-up, the race not started yet; false when any step failed. With `clientPictures` the
    // client's harness has the game's pictures and fonts, as its menu needs them; with
    // `serverPictures` the server's, as its screens (the loading screen, boxes) need them.
    bool Join(const std::filesystem::path& folder, bool fixedIds = false, bool clientPictures = false,
              bool serverPictures = false)
    {
        client.reset();
        server.reset();
        RaceHarness::Options options;
        options.startDelay = 0.0f;
        options.pictures = serverPictures;
        server = std::make_unique<RaceHarness>(folder / "server", options);
        options.pictures = clientPictures;
        client = std::make_unique<RaceHarness>(folder / "client", options);
        if (!server->ready || !client->ready) return false;
        server->app->drivers.GetPlayerDriver(0)->name = "Host";
        client->app->drivers.GetPlayerDriver(0)->name = "Joiner";
        if (beforeJoin)
            for (RaceHarness* h : {server.get(), client.get()}) beforeJoin(*h);
        if (!Prepare(*server, 0x7F000002u, "HOSTA") || !Prepare(*client, 0x7F000003u, "HOSTB")) return false;
        GNetSession& s = server->app->net;
        GNetSession& c = client->app->net;
        if (fixedIds) {
            s.sessionId = kServerId;
            c.sessionId = kClientId;
        }
        s.gameMode = kCircuitRace;
        s.levelKey = c.levelKey = "demo";
        s.variantKey = c.variantKey = "day";
        s.ResetPlayers();
        s.SetLocalPlayerValue(1);
        if (!Poll([&] { return !c.foundServers.empty(); })) return false;
        c.selectedServer = 0;
        c.BeginConnect();
        return Poll([&] { return c.connected && !c.IsConnecting() && s.players.size() == 2 && c.players.size() == 2; });
    }
    // Both computers made below `folder`, joined and loaded; false when any step failed.
    bool Make(const std::filesystem::path& folder, bool fixedIds = false)
    {
        if (!Join(folder, fixedIds)) return false;
        // The server starts the race; the client has loaded, as far as the server knows.
        GNetSession& s = server->app->net;
        s.ForceState(1);
        if (!Poll([&] { return client->app->net.commonState == 1; })) return false;
        s.clients.at(0)->gameState = 2;
        if (server->Start(0) != 1) return false;
        client->now = server->now;
        if (client->Start(1) != 1) return false;
        return server->level->NetRace() != nullptr && client->level->NetRace() != nullptr;
    }
    // The sessions alone, as the menus poll them, 100 ms at a time.
    template <class Done> bool Poll(Done done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            server->now += 100;
            client->now = server->now;
            for (RaceHarness* h : {server.get(), client.get()}) {
                GNetSession& session = h->app->net;
                if (session.IsConnecting()) session.PollConnect();
                else session.Poll();
                if (session.mode != GNetSession::kModeServer) session.BrowseServers();
            }
        }
        return done();
    }
    // One frame of each, the server's first, on one clock.
    void Frames(uint64_t ms = 20)
    {
        server->Frame(ms);
        client->now = server->now;
        client->level->Frame();
    }
    bool RunUntil(const std::function<bool()>& done, float seconds, uint64_t ms = 20)
    {
        for (float t = 0.0f; t < seconds; t += static_cast<float>(ms) / 1000.0f) {
            if (done()) return true;
            Frames(ms);
        }
        return done();
    }
    void Run(float seconds) { RunUntil([] { return false; }, seconds); }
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

    // ---- a peer's part ----
    // The state the server would send now, as its client reads it.
    bool ServerState(GNetRaceState& out)
    {
        GNetMessage m;
        server->level->NetRace()->BuildState(static_cast<int>(server->level->currentTick), m);
        return Parsed(m, out);
    }
    // Reads a built state packet as its receiver does.
    static bool Parsed(GNetMessage& m, GNetRaceState& out)
    {
        if (!m.Accept(m.WriteLength())) return false;
        int id = 0, sender = 0;
        return GNetReadHeader(m, &id, &sender) && id == P_A_SERVER_POSITION && GNetParse(m, out);
    }
    // The server sends the state to its client, as newer than any the client took and, with
    // `ahead`, than the server's own states of the next `ahead` ticks; the tick it went with.
    int SendState(GNetRaceState state, int ahead = 0)
    {
        state.tick = std::max(client->level->NetRace()->NewestTick() + 1,
                              static_cast<int>(server->level->currentTick) + ahead);
        GNetSession& s = server->app->net;
        GNetBuild(s.message, s.sessionId, state);
        s.SendBuffer(nullptr);
        return state.tick;
    }
    // The computer sends the other a packet of that id whose payload is the bytes as they are.
    static void SendRaw(RaceHarness& from, int id, const uint8_t* bytes, size_t size)
    {
        GNetSession& s = from.app->net;
        GNetBeginPacket(s.message, id, s.sessionId);
        for (size_t i = 0; i < size; ++i) s.message.WriteByte(bytes[i]);
        s.message.End();
        s.SendBuffer(nullptr);
    }
    // The client sends its player's controls, as of `tick`.
    void SendKeys(const CarControls& controls, int tick)
    {
        GNetClientKeys keys;
        keys.tick = tick;
        GNetClientKeys::Snapshot snapshot;
        snapshot.playerIndex = 0;
        controls.Write(snapshot.controls);
        keys.snapshots.push_back(snapshot);
        GNetSession& c = client->app->net;
        GNetBuild(c.message, c.sessionId, keys);
        c.SendBuffer(nullptr);
    }

    // What a test gives each computer before it joins (its players' truck-screen choices, which
    // the sessions exchange as they join).
    std::function<void(RaceHarness&)> beforeJoin;
    GNetMemoryNetwork network;   // first: the computers close their sockets on it
    std::unique_ptr<RaceHarness> server, client;

private:
    bool Prepare(RaceHarness& h, uint32_t address, const char* name)
    {
        auto transport = std::make_unique<GNetMemoryTransport>(network, address);
        transport->sessionPort = kSessionPort;
        GNetSession& session = h.app->net;
        session.SetTransport(std::move(transport));
        session.fixedHostName = name;
        session.SetClock([&h] { return h.now; });
        return session.Start() == 1;
    }
};

} // namespace testsupport
