#pragma once
#include <string>
#include <vector>

#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"
#include "net/GNetRaceState.h"

// One sound packet of every message a computer sends, and the dispatch by id that a receiver does,
// shared by the catalogue tests and the packet fuzz target.
namespace netsamples {

inline GNetPlayerInfo Player(int owner, int index, const char* driver, const char* truck, int stage)
{
    GNetPlayerInfo p;
    p.ownerSessionId = owner;
    p.index = index;
    p.hostName = "garage-" + std::to_string(owner);
    p.driverName = driver;
    p.truckKey = truck;
    p.gearsOption = index & 1;
    p.steering4x4Option = (index >> 1) & 1;
    p.stage = stage;
    return p;
}

inline GNetConnect Connect()
{
    return {"brakkard", {Player(0, 0, "Ines", "t_hauler", 2), Player(0, 1, "Odo", "t_dune", 3)}, "garage-0"};
}

inline GNetAccept Accept()
{
    return {7001, {Player(1, 0, "Ines", "t_hauler", 2), Player(5, 0, "Bruno", "t_dune", 5), Player(5, 3, "", "", 1)}};
}

// A server's start of the race the state sample is of, with the race's entrants of two
// computers and the session's players as the server has them now (one of them has gone).
inline GNetCommonState StartedState()
{
    GNetCommonState state{1, 2, {Player(5, 0, "Ines", "t_hauler", 5), Player(12, 0, "Bruno", "t_dune", 5), Player(12, 2, "Eda", "t_hauler", 5)}};
    state.players = {{Player(5, 0, "Ines", "t_hauler", 5), Player(12, 0, "Bruno", "t_dune", 5)}};
    state.sequence = 0xC0DE0041u;
    return state;
}

inline GNetServerAnswer ServerInfo()
{
    GNetServerAnswer s;
    s.addressText = "192.168.1.7:9696";
    s.hostName = "garage-1";
    s.driverName = "Ines";
    s.setup.serverName = "Friday night";
    s.setup.levelKey = "l_quarry";
    s.setup.variantKey = "v_night";
    s.setup.gameMode = 2;
    s.setup.laps = 5;
    s.setup.reverse = 1;
    s.setup.wrecks = 200;   // bytes read back unsigned
    s.setup.stage = -1;     // and the stage signed
    s.playerCount = 3;
    s.maxPlayers = 8;
    return s;
}

inline GNetServerData ServerData()
{
    GNetServerData d;
    d.setup.serverName = "Friday night";
    d.setup.levelKey = "l_quarry";
    d.setup.variantKey = "";
    d.setup.gameMode = 1;
    d.setup.laps = 3;
    d.setup.reverse = 0;
    d.setup.wrecks = 1;
    d.setup.stage = 4;
    d.playerCount = 8;
    return d;
}

inline GNetNewPlayers NewPlayers()
{
    return {12, {Player(12, 0, "Bruno", "t_dune", 1), Player(12, 2, "Eda", "t_hauler", 1)},
            "New player connected to server", std::nullopt};
}

inline GNetClientKeys ClientKeys()
{
    GNetClientKeys k;
    k.tick = 4711;
    for (int p : {0, 3}) {
        GNetClientKeys::Snapshot s;
        s.playerIndex = p;
        for (int i = 0; i < kNetControlsSize; ++i) s.controls[i] = static_cast<uint8_t>(p * 40 + i);
        k.snapshots.push_back(s);
    }
    return k;
}

// A server's race at one tick: two trucks, the second rescued and told what the rules said, in
// a race of ten wrecks.
inline GNetRaceState RaceState()
{
    GNetRaceState r;
    r.tick = 4210;
    r.race = 7;
    r.wrecksTaken = {1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    r.wrecksTakenByAll = 3;
    for (int k = 0; k < 2; ++k) {
        GNetTruckState t;
        t.owner = k == 0 ? 5 : 12;
        t.index = k;
        t.position[0] = 10.5f + k, t.position[1] = -240.25f, t.position[2] = 3.0f;
        t.rotation[0] = 0.0f, t.rotation[1] = 0.6f, t.rotation[2] = 0.0f, t.rotation[3] = 0.8f;
        t.velocity[1] = 21.5f;
        t.angularMomentum[2] = -1500.0f;
        t.frontAngle = 0.1f;
        t.gear = 3, t.prevGear = 2, t.targetGear = -1;
        t.engineSpeed = 410.0f;
        t.throttle = 1.0f;
        for (int w = 0; w < kNetWheels; ++w) t.wheels[w] = {0.05f * w, 12.0f, 40 * w, 3 + w, w % 3};
        t.buttons[2] = 1;   // accelerate
        t.buttons[13] = static_cast<uint8_t>(k);   // next camera
        t.axes[0] = -0.5f;
        t.damage = 0.25f * k;
        t.raceState = 2 + k;
        t.place = k;
        t.lap = 2;
        t.nextCheckpoint = 300 + k;
        t.wrecksTaken = 2 - k;
        t.wrecks = {1, 0, 0, static_cast<uint8_t>(k), 0, 0, 0, 0, 0, 1};
        t.finishTime = 81.5f;
        t.raceTime = 74.25f;
        t.turboCharges = 2.0f;
        if (k == 1) {
            t.rescuing = 1;
            t.rescueTarget[2] = 15.0f;
            t.rescueStartTime = 80.0f;
            t.rescueDuration = 4.0f;
            GNetNotice show;
            show.sequence = 254;
            show.title = "FINISH!";
            show.style = 1;
            GNetNotice place;
            place.sequence = 255;
            place.kind = GNetNotice::kCameraMessage;
            place.message = 3272;
            place.delayMs = 1000;
            place.arg = 1;
            GNetNotice arrow;
            arrow.sequence = 0;
            arrow.kind = GNetNotice::kHideArrow;
            t.notices = {show, place, arrow};
        }
        r.trucks.push_back(t);
    }
    return r;
}

// Two moving objects of a level of forty, one coming to rest.
inline GNetBodyStates BodyStates()
{
    GNetBodyStates b;
    b.tick = 4210;
    b.race = 7;
    b.bodyCount = 40;
    for (int k = 0; k < 2; ++k) {
        GNetBodyState s;
        s.index = 7 + 30 * k;
        s.awake = 1 - k;
        s.position[0] = -30.0f, s.position[1] = 5.0f * k, s.position[2] = 1.5f;
        s.velocity[2] = -2.0f * (1 - k);
        s.angularMomentum[0] = 0.5f;
        b.bodies.push_back(s);
    }
    return b;
}

struct Sample {
    const char* what;
    int id;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> Take(const GNetMessage& m)
{
    return std::vector<uint8_t>(m.Data(), m.Data() + m.WriteLength());
}

// Every message some computer sends, built by its builder, sender session id 5.
inline std::vector<Sample> All()
{
    std::vector<Sample> all;
    GNetMessage m;
    auto add = [&](const char* what, int id) { all.push_back({what, id, Take(m)}); };
    GNetBuild(m, 5, Connect());
    add("connect", P_Q_CONNECT);
    GNetBuild(m, 5, GNetText{P_Q_SERVER_INFO, "BRAKKARD"});
    add("server query", P_Q_SERVER_INFO);
    GNetBuild(m, 5, Accept());
    add("accept", P_A_ACCEPT);
    GNetBuild(m, 5, GNetText{P_A_REJECT, "Server full"});
    add("reject", P_A_REJECT);
    GNetBuild(m, 5, ServerInfo());
    add("server info", P_A_SERVER_INFO);
    GNetBuild(m, 5, ServerData());
    add("server data", P_I_UPDATE_SERVER_DATA);
    GNetBuild(m, 5, NewPlayers());
    add("new players", P_I_NEW_PLAYERS_CONNECTED);
    GNetNewPlayers numberedNews = NewPlayers();
    numberedNews.stateSequence = 0x80000003u;
    GNetBuild(m, 5, numberedNews);
    add("new players, after a numbered state", P_I_NEW_PLAYERS_CONNECTED);
    GNetBuild(m, 5, GNetNewPlayers{12, {}, "ignored", std::nullopt});
    add("new players, none", P_I_NEW_PLAYERS_CONNECTED);
    GNetBuild(m, 5, GNetNewPlayers{12, {}, "ignored", 4});
    add("new players, none, after a numbered state", P_I_NEW_PLAYERS_CONNECTED);
    GNetBuild(m, 5, GNetChat{{{"Ines", "hello"}, {"", ""}}});
    add("chat", P_I_CHAT_MSG);
    GNetBuild(m, 5, ClientKeys());
    add("client keys", P_I_CLIENT_KEY);
    GNetBuild(m, 5, GNetValue{P_Q_CLIENT_GET_POS, 77});
    add("position request", P_Q_CLIENT_GET_POS);
    GNetBuildEmpty(m, P_I_PING, 5);
    add("ping", P_I_PING);
    GNetBuild(m, 5, GNetText{P_I_SERVER_EXIT, "Friday night"});
    add("server exit", P_I_SERVER_EXIT);
    GNetBuild(m, 0, GNetDeparture{P_I_CLIENT_EXIT, 12, "Bruno left the server", std::nullopt});
    add("client exit, relayed", P_I_CLIENT_EXIT);
    GNetBuild(m, 0, GNetDeparture{P_I_CLIENT_EXIT, 12, "Bruno left the server", 0x80000007u});
    add("client exit, relayed after a numbered state", P_I_CLIENT_EXIT);
    GNetBuildEmpty(m, P_I_CLIENT_DISCONNECTED, 5);
    add("client disconnected", P_I_CLIENT_DISCONNECTED);
    GNetBuild(m, 0, GNetDeparture{P_I_SERVER_DISCONNECTED, 12, "Bruno timed out", std::nullopt});
    add("server disconnected", P_I_SERVER_DISCONNECTED);
    GNetBuild(m, 5, GNetCommonState{3, 2});
    add("state", P_I_PROPAGATE_STATE);
    GNetBuild(m, 5, StartedState());
    add("state of a started race", P_I_PROPAGATE_STATE);
    GNetBuild(m, 5, GNetValue{P_I_INITIALIZATION_ERROR, 0});
    add("initialisation error", P_I_INITIALIZATION_ERROR);
    GNetBuild(m, 5, GNetPostMessage{3279, -4, 100000});
    add("post message", P_I_POST_MESSAGE);
    GNetBuild(m, 5, GNetPlayerRemoved{12, 2, std::nullopt});
    add("player removed", P_I_PLAYER_REMOVED);
    GNetBuild(m, 5, GNetPlayerRemoved{12, 2, 9});
    add("player removed, relayed after a numbered state", P_I_PLAYER_REMOVED);
    GNetBuild(m, 5, GNetPlayerAdded{Player(12, 1, "Eda", "t_hauler", 5), std::nullopt});
    add("player added", P_I_PLAYER_ADDED);
    GNetBuild(m, 5, GNetPlayerAdded{Player(12, 1, "Eda", "t_hauler", 5), 10});
    add("player added, relayed after a numbered state", P_I_PLAYER_ADDED);
    GNetBuild(m, 5, RaceState());
    add("race state", P_A_SERVER_POSITION);
    GNetBuild(m, 5, BodyStates());
    add("moving objects", P_A_SERVER_NODE_POSITION);
    return all;
}

// What a receiver does with an accepted packet: read the header, then the payload of its id.
// True when the packet was sound; ids without a payload are sound once their header is. atClient:
// the receiver is a client (the id P_I_CLIENT_EXIT has a payload only from the server).
inline bool Handle(GNetMessage& m, bool atClient = true)
{
    int id = -1, sender = 0;
    if (!GNetReadHeader(m, &id, &sender)) return false;
    switch (id) {
    case P_Q_CONNECT: { GNetConnect p; return GNetParse(m, p); }
    case P_Q_SERVER_INFO: case P_A_REJECT: case P_I_SERVER_EXIT: { GNetText p; return GNetParse(m, p); }
    case P_A_ACCEPT: { GNetAccept p; return GNetParse(m, p); }
    case P_A_SERVER_INFO: { GNetServerAnswer p; return GNetParse(m, p); }
    case P_I_UPDATE_SERVER_DATA: { GNetServerData p; return GNetParse(m, p); }
    case P_I_NEW_PLAYERS_CONNECTED: { GNetNewPlayers p; return GNetParse(m, p); }
    case P_I_CHAT_MSG: { GNetChat p; return GNetParse(m, p); }
    case P_I_CLIENT_KEY: { GNetClientKeys p; return GNetParse(m, p); }
    case P_Q_CLIENT_GET_POS: case P_I_INITIALIZATION_ERROR: { GNetValue p; return GNetParse(m, p); }
    case P_I_PROPAGATE_STATE: { GNetCommonState p; return GNetParse(m, p); }
    // From the server, a client's exit carries who left; from a client it carries nothing.
    case P_I_CLIENT_EXIT: case P_I_SERVER_DISCONNECTED: {
        if (id == P_I_CLIENT_EXIT && !atClient) return true;
        GNetDeparture p;
        return GNetParse(m, p);
    }
    case P_I_POST_MESSAGE: { GNetPostMessage p; return GNetParse(m, p); }
    case P_I_PLAYER_REMOVED: { GNetPlayerRemoved p; return GNetParse(m, p); }
    case P_I_PLAYER_ADDED: { GNetPlayerAdded p; return GNetParse(m, p); }
    case P_A_SERVER_POSITION: { GNetRaceState p; return GNetParse(m, p); }
    case P_A_SERVER_NODE_POSITION: { GNetBodyStates p; return GNetParse(m, p); }
    default: return true;   // no payload, or an id nobody handles: consumed and ignored
    }
}

} // namespace netsamples
