#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/GMath.h"
#include "net/GNetRaceState.h"

class CCar;
class CDriverDatabase;
class CRaceRules;
class CRigidBody;
class CRigidBodyWorld;
class GNetMessage;
class GNetSession;
struct GCheckpointGroups;

// A truck's state as the server's simulation holds it, for the state packet: motion, drive train,
// wheels, controls, damage, race progress and a rescue under way. The player, the place and the
// notices are the caller's.
void CaptureTruck(const CCar& car, GNetTruckState& out);
// A body's motion (index and awake flag are the caller's).
void CaptureBody(const CRigidBody& body, GNetBodyState& out);

// Where the server's state says a body is `ticks` after it was taken: moved on by its velocity
// and turned by its angular velocity (as the local body's inertia gives it), one world step of
// 1/150 s per tick.
struct CNetMotion {
    GVector position{0, 0, 0};
    Matrix33 rotation;   // body to world, as the body keeps it
    GVector velocity{0, 0, 0};
    GVector angularMomentum{0, 0, 0};
};
CNetMotion Extrapolate(const CRigidBody& body, const float position[3], const float rotation[4],
                       const float velocity[3], const float angularMomentum[3], int ticks);
// Moves the body the fraction k (0..1) of the way to the motion: position, rotation, velocity and
// angular momentum; its node follows. Farther than `snapDistance`, it is put there at once.
void PullBody(CRigidBody& body, const CNetMotion& to, float k, float snapDistance);

// The network side of a running network race. On the server it sends every client the state of
// the race at a steady rate (kStateInterval ticks apart): every truck, and the moving world
// objects that are awake or have just come to rest. On a client it takes its server's states as
// they come (and only its server's: the session drops anyone else's): every truck and object is
// pulled smoothly towards where the server has it, its own truck too, which meanwhile answers its
// player's keys at once; the race progress, places, rescues and what the rules told the player
// are taken as they are; and the race clock follows the server's. A client also repeats its
// players' controls now and then, so a lost key message holds a truck up only briefly.
class CNetRace {
public:
    static constexpr int kStateInterval = 10;      // ticks between two states: 20 a second
    static constexpr int kKeyRepeatTicks = 20;     // a client repeats its players' controls this often
    static constexpr int kNoticeTicks = 200;       // a notice rides along with the states this long
    static constexpr int kRestTicks = 200;         // an object that came to rest is sent this long
    static constexpr float kSnapDistance = 10.0f;  // farther off than this, a truck is put there

    struct Links {
        CRigidBodyWorld* world = nullptr;
        CRaceRules* rules = nullptr;
        GNetSession* session = nullptr;
        CDriverDatabase* drivers = nullptr;   // the race-wide wreck table
        GCheckpointGroups* groups = nullptr;  // the radar's wreck table
        std::function<uint64_t()> clock;      // milliseconds, the race loop's clock
    };

    // The trucks are the session players' cars; the objects the world's bodies that are not
    // trucks, numbered in the world's order (the level loads alike everywhere). A client becomes
    // the session's taker of race states.
    explicit CNetRace(const Links& links);
    ~CNetRace();
    CNetRace(const CNetRace&) = delete;
    CNetRace& operator=(const CNetRace&) = delete;

    bool IsServer() const { return m_server; }

    // Everything the other computers sent: on the server their keys, on a client the states.
    void Receive();
    // After a frame's steps: the server sends the state when it is due; a client repeats its
    // players' controls when due.
    void AfterSteps(int tick);

    // ---- server ----
    // The state of the race now, as tick `tick`, built into `out` (header and all).
    void BuildState(int tick, GNetMessage& out);
    // The moving objects' states; empty when nothing moves. Each packet holds at most
    // kNetMaxBodiesPerPacket objects.
    std::vector<GNetBodyStates> BodyStates(int tick);

    // ---- client ----
    // A packet of the server, read up to its payload.
    void Take(int id, GNetMessage& packet);
    // Where the server's tick 0 lies on this computer's clock, as the states' arrival shows it;
    // false before the first state.
    bool ServerRaceStart(uint64_t* startMs) const;
    // After every world step: every truck and object a step closer to the server's state, the
    // race clocks running on from the server's.
    void AfterTick(int tick);
    // The race starts again: what the last states said of each truck and object is let go, so
    // nothing pulls them back to where the last race left them before the server's next state.
    void ForgetStates();
    // The server tick of the newest state taken (-1: none yet), and how many were taken.
    int NewestTick() const { return m_newestTick; }
    int StatesTaken() const { return m_statesTaken; }
    // The box a truck or object of a state is held within: the level's ground and objects as the
    // race began, with room around them (kLevelMargin) for a truck that jumps or rolls off.
    const Box3& LevelBox() const { return m_level; }

    static constexpr float kLevelMargin = 100.0f;     // m around the level's ground and objects
    static constexpr float kMaxStateSpeed = 200.0f;   // m/s: no truck drives faster
    static constexpr float kMaxStateSpin = 50.0f;     // rad/s a state may turn a body at
    static constexpr float kMaxRescueSeconds = 60.0f; // the longest rescue a state may carry

private:
    struct Truck {
        int owner = 0;
        int index = 0;
        CCar* car = nullptr;
        bool haveState = false;
        GNetTruckState state;
        int seenNotice = -1;     // the sequence number of the last notice shown
    };
    struct Body {
        CRigidBody* body = nullptr;
        int lastAwakeTick = -1;  // server: the last state tick it was awake
        bool haveTarget = false; // client: a state of the server to move towards
        int targetTick = 0;
        GNetBodyState target;
    };

    // Sends the state of tick `tick`, due at the interval's beat `beat`.
    void SendState(int tick, int beat);
    void TakeState(GNetMessage& packet);
    void TakeBodies(GNetMessage& packet);
    void ApplyTruck(Truck& truck);
    // Every value of a truck's state held to what the game can use: within the level, at a
    // truck's speeds, in its gearbox, in the race's places and checkpoints.
    void HoldTruckState(const CCar& car, GNetTruckState& s) const;
    void HoldMotion(const CRigidBody& body, float position[3], float velocity[3], float angularMomentum[3]) const;
    void MakeLevelBox();
    GVector InLevel(const GVector& p) const;
    void ApplyRaceWide(const GNetRaceState& state);
    // Sends the controls of this computer's trucks: its players' last samples, or (driven) what
    // the computer driver made of them.
    void RepeatKeys(int tick, bool driven);
    float Pull() const;
    int MaxExtrapolation() const;

    Links m_links;
    bool m_server = false;
    std::vector<Truck> m_trucks;
    std::vector<Body> m_bodies;
    int m_lastStateTick = -1;    // server: the tick of the last state sent
    int m_lastKeysTick = -1;     // client: the tick the controls were last repeated at
    int m_newestTick = -1;       // client: the newest state's tick
    int m_newestBodiesTick = -1;
    int m_statesTaken = 0;
    bool m_haveClock = false;
    double m_raceStartMs = 0.0;  // client: the server's tick 0 on this computer's clock
    bool m_bodyCountWarned = false;
    Box3 m_level;
};
