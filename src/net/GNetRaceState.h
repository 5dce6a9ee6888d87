#pragma once
#include <cstdint>
#include <string>
#include <vector>

class GNetMessage;

// The server's race as its clients draw it: P_A_SERVER_POSITION carries every truck as the
// server's simulation left it at one tick (motion, drive train, wheels, controls, damage, race
// progress and what the rules told its player), P_A_SERVER_NODE_POSITION the moving world objects
// (boxes, hens, fences) that are awake or have just come to rest. The server sends both about 20
// times a second; a lost one is simply replaced by the next.
//
// Both carry the race they were taken in (the session's race number), so that a state of an
// ended race which comes late moves nothing of the next.
//
// Both payloads start with a version byte and are checked whole: a packet of another version,
// one that ends early or carries bytes past its payload, a count over its limit or a value that
// is no number or lies outside what a race can hold is dropped, with one warning line.
constexpr int kNetRaceStateVersion = 2;
constexpr int kNetMaxTrucks = 32;          // the race's start slots
constexpr int kNetMaxWrecks = 100;         // Dizoz Erevi's wreck table
constexpr int kNetMaxNotices = 4;          // of one truck in one packet
constexpr int kNetNoticeTextMax = 127;     // characters of a notice's title or subtitle
constexpr int kNetNoticeDelayMax = 60000;  // ms a camera message of a notice may wait
constexpr int kNetMaxBodies = 4096;        // moving objects a level may hold

// A value of a race state held to low..high, a number that is no number read as `otherwise`: the
// server writes each value so held, and a client holds what it takes to what its race can use.
inline float GNetHeld(float v, float low, float high, float otherwise = 0.0f)
{
    return v != v ? otherwise : v < low ? low : v > high ? high : v;
}
constexpr int kNetMaxBodiesPerPacket = 120;
constexpr int kNetWheels = 4;
constexpr int kNetControlButtons = 14;

// What the rules told a truck's player, forwarded to the computer the player sits at: a centre
// message, a race message for the player's camera (laps left, the finishing place), or the
// direction arrow hidden. Each truck numbers its notices; a client shows those it has not seen.
struct GNetNotice {
    enum Kind : int { kShow = 0, kCameraMessage = 1, kHideArrow = 2 };
    int sequence = 0;        // 0..255, counting on per truck
    int kind = kShow;
    // kShow: style 0..2, colour 0 white or 1 red, the size and the texts as the server showed them.
    int style = 0;
    int colour = 0;
    float scale = 1.0f;
    std::string title;
    std::string subtitle;
    // kCameraMessage: the message id, its delay and argument.
    int message = 0;
    int delayMs = 0;
    int arg = 0;
};

struct GNetWheelState {
    float displacement = 0.0f;   // along the suspension axis
    float spinRate = 0.0f;       // revolutions per second
    int skid = 0;                // 0..255 for 0..1
    int material = 0;            // 0..24
    int contactState = 0;        // 0..2
};

// One truck, named by its player: the computer it is driven from and the player's slot there.
struct GNetTruckState {
    int owner = 0;
    int index = 0;               // 0..3
    // Motion: world position, rotation (unit quaternion x, y, z, w of the body-to-world
    // rotation), velocity and angular momentum.
    float position[3] = {};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float velocity[3] = {};
    float angularMomentum[3] = {};
    // Drive train and steering.
    float frontAngle = 0.0f, backAngle = 0.0f;
    int gear = 0, prevGear = 0, targetGear = 0;   // -128..127
    int forward = 1;
    float engineSpeed = 0.0f, engineTorque = 0.0f, clutch = 0.0f, shiftStart = 0.0f;
    float driveTorque = 0.0f, driveWheelSpeed = 0.0f, throttle = 0.0f;
    float frontBrake = 0.0f, backBrake = 0.0f, handBrake = 0.0f;
    GNetWheelState wheels[kNetWheels];
    // The controls it drives by: the fourteen buttons and the three axes.
    uint8_t buttons[kNetControlButtons] = {};
    float axes[3] = {};
    float damage = 0.0f;         // 0..1
    // Race progress as the server's rules decided it.
    int raceState = 1;           // 1 waiting, 2 racing, 3 finished, 4 wrecked, 5 left (its computer)
    int place = 0;               // 0-based; -1 wrecked
    int lap = 1;                 // 0..255
    int nextCheckpoint = 0;      // 0..65535
    int wrecksTaken = 0;         // 0..255
    float finishTime = 0.0f, raceTime = 0.0f;
    int turboActive = 0;
    float turboCharges = 0.0f, turboStart = 0.0f;
    std::vector<uint8_t> wrecks;   // taken by this truck: one flag per wreck of the race
    // A rescue under way: the path and its times.
    int rescuing = 0;
    float rescueStart[3] = {}, rescueTarget[3] = {};
    float rescueStartTime = 0.0f, rescueDuration = 0.0f;
    std::vector<GNetNotice> notices;   // at most kNetMaxNotices, oldest first
};

// P_A_SERVER_POSITION.
struct GNetRaceState {
    int tick = 0;                        // the server's race tick the state stood at
    int race = 0;                        // the session's race number
    std::vector<uint8_t> wrecksTaken;    // race-wide: one flag per wreck (at most 100)
    int wrecksTakenByAll = 0;            // 0..255
    std::vector<GNetTruckState> trucks;  // at most kNetMaxTrucks
};

// One moving world object: its index among the level's bodies and its motion.
struct GNetBodyState {
    int index = 0;
    int awake = 0;
    float position[3] = {};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float velocity[3] = {};
    float angularMomentum[3] = {};
};

// P_A_SERVER_NODE_POSITION.
struct GNetBodyStates {
    int tick = 0;
    int race = 0;                        // the session's race number
    int bodyCount = 0;                   // the level's bodies on the server, so a client can tell
                                         // whether it numbers them alike
    std::vector<GNetBodyState> bodies;   // at most kNetMaxBodiesPerPacket
};

void GNetBuild(GNetMessage& message, int sender, const GNetRaceState& payload);
void GNetBuild(GNetMessage& message, int sender, const GNetBodyStates& payload);
bool GNetParse(GNetMessage& message, GNetRaceState& payload);
bool GNetParse(GNetMessage& message, GNetBodyStates& payload);
