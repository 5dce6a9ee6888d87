#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "core/GMath.h"
#include "net/GNetRaceState.h"
#include "sim/CCar.h"

class CDriverDatabase;
class CRaceServices;
class CRecordBuffer;
class CRigidBodyWorld;
class GCheckpoint;
class GConfigBase;
class GMessageQueue;
class GNetSession;
class GWorld;
struct GCheckpointGroups;

// Race messages the rules post.
enum RaceRuleMessage : int {
    kMsgRaceOver = 3269,       // the application's queue: the race is over (after END_DELAY)
    kMsgLapsLeft = 3271,       // a player camera: laps left (argument)
    kMsgFinishPlace = 3272,    // a player camera: the car's place when it finished
    kMsgWreckPlace = 3273,     // a player camera: the car's place when the last wreck was taken
    kMsgRespawnItem = 3278,    // the application's queue: put an item of the group (argument) back
    kMsgEndRaceNow = 3282,     // to the race: end it now with the results as they stand (the
                               // server's "finish game" when no other computer is left)
};

// What a car's human player sees: the follow camera with its message line, its direction arrow
// and its shake. The cameras implement it; until they exist the race has none, and every car
// then has no player view and shows nothing.
class CRaceDisplay {
public:
    virtual int HasCamera(CCar& car) = 0;
    // style 0..2, colour 0 white, 1 red.
    virtual void ShowMessage(CCar& car, int style, int colour, const char* title, const char* subtitle,
                             float scale) = 0;
    // A message for the car's player camera, due after delayMs.
    virtual void PostToCamera(CCar& car, int message, uint32_t delayMs, int arg) = 0;
    virtual void HideArrow(CCar& car) = 0;
    // The camera's shake input: the change of the car's velocity since the last world step.
    virtual void ShakeCamera(CCar& car, const GVector& change) = 0;
    // The car's camera is the world's current camera.
    virtual int IsCurrentCamera(CCar& car) { return 0; }
    // Next (2) or previous (3) player camera.
    virtual void ChangeCamera(CCar& car, int operation) {}

protected:
    ~CRaceDisplay() = default;
};

// The rules of a running race: checkpoints and laps, wrecks, damage, places and the race end,
// decided tick by tick inside every truck's update. The race mode owns one for the race and hands
// it to the simulation world as the trucks' race; it reaches the rest of the race through the
// links below. Times are on the simulation clock (200 ticks a second), so the rules give the same
// result however the ticks fall into drawn frames, and every draw comes from the race's own
// random stream, so a race repeats from its seed.
//
// A network race is decided once, on the server: there the rules run for every truck, and what
// they tell the player of a truck driven from another computer waits as numbered notices for the
// state packets that take it there. A client's rules decide nothing: its trucks' progress, places
// and notices come from the server's states (CNetRace).
class CRaceRules : public CCarRace {
public:
    struct Links {
        CRigidBodyWorld* world = nullptr;     // the cars in race order, the clock, the parameters, the switches
        CDriverDatabase* drivers = nullptr;   // game mode, laps, the race-wide wreck table
        GCheckpointGroups* groups = nullptr;  // the active checkpoints, items and wrecks
        GMessageQueue* queue = nullptr;       // 3269, 3278; null: not posted
        GNetSession* session = nullptr;       // game states; null: the rules keep their own
        GConfigBase* config = nullptr;        // the shown texts ("menu"/"hud"); null: English
        CRaceDisplay* display = nullptr;      // null: no car has a player view
        CRecordBuffer* record = nullptr;      // its playing flag: the race is replayed
        // The computer drivers' and the graph optimiser's links.
        const int* allByComputer = nullptr;   // the race's F6 switch; null: off
        CRaceServices* services = nullptr;    // the render settings' reload; null: none
        float* switches = nullptr;            // the developer switches the optimiser sets
    };

    explicit CRaceRules(const Links& links);
    virtual ~CRaceRules() = default;
    CRaceRules(const CRaceRules&) = delete;
    CRaceRules& operator=(const CRaceRules&) = delete;

    // ---- set-up ----
    // The race stream, seeded at load from the race seed; the start slots and the results draw
    // from it too.
    void Seed(uint32_t seed) { raceRandom = seed; }
    uint32_t* RaceRandom() { return &raceRandom; }
    // The race-wide wreck table cleared (a new race or a restart).
    void ResetRaceWide();
    // Laps of the race: the laps option's, 1 in Rudud Adoz Evov.
    int Laps() const;
    int GameMode() const;

    // ---- the rules ----
    // Checkpoints, laps and wrecks of a racing car, then the damage and rescue items.
    void UpdateRaceProgress(CCar& car) override;
    // Race time, then the damage warning and the wreck.
    void CheckDamage(CCar& car) override;
    // When the last human car finished or was wrecked: the rest of a Dizoz Erevi race is dealt
    // and the race is over. A Dizoz Erevi race decides that once every truck has stepped.
    void CheckRaceEnd(CCar& car);
    // A Dizoz Erevi race ends once every truck's step of the tick is done: on the last wreck,
    // every truck still racing then finishes, and a truck totally wrecked in that tick is out,
    // whichever truck stepped first; else, when a human truck went out, as CheckRaceEnd says.
    void AfterTrucksStepped() override;
    // The same decision without a car that just ended its race: when a computer of a network
    // race has gone, its trucks hold nobody up any more.
    void DecideRaceEnd();
    // The race ends now, with the results as they stand (the server's player chose to finish a
    // race nobody else is left in): a human player's truck still racing stands as not finished,
    // with no time, and a computer's is given its finish or wreck as at any race end. Nothing on
    // a client or once the race is over. Asked in the countdown, the race is left for the menus:
    // before "GO!" nobody has a result to stand (an end at the start would record every truck
    // still racing with a time of 0).
    void EndRaceNow();
    // The 0-based place; -1 for a wrecked car and for one whose computer left.
    int GetRacePosition(const CCar& car) const;
    // The trucks still in the race (all but those whose computer left): the HUD's "of n".
    int TrucksInRace() const;

    // ---- computers that leave a network race ----
    // The server's trucks whose computer has gone from the session (it left, or was dropped when
    // it fell silent) leave the race: each stops and stands, takes no place and finishes nothing;
    // a truck that had already finished or been wrecked keeps that. Then the race end is decided
    // again. Nothing on a client, whose trucks leave by its server's states.
    void TakeDepartures();
    // The truck leaves the race (its race state "left"), for this race and the restarts after it.
    void Depart(CCar& car);
    bool HasLeft(const CCar& car) const { return m_departed.count(&car) != 0; }
    // Whether the car touches an active item of the group (margin 2). A negative delay keeps the
    // item; otherwise it leaves the active list and 3278 asks for one of the group after delayMs.
    bool PickUpItem(CCar& car, int group, int delayMs);
    // The camera's shake input from the velocity change (cars with a player camera).
    void FeedCameraShake(CCar& car) override;

    // ---- what the truck asks of the race ----
    int IsRaceRunning() override { return running; }
    int GameState() override;
    int IsNetworkClient() override;
    int IsNetworkRace() override;
    int IsReplaying() override;
    int HasCamera(CCar& car) override;
    int IsCurrentCamera(CCar& car) override;
    void ChangeCamera(CCar& car, int operation) override;
    void ShowMessage(CCar& car, int style, int colour, const char* title, const char* subtitle,
                     float scale) override;
    // ---- what the navigation graph reads ----
    int GraphGameMode() override { return GameMode(); }
    // Every placed marker of the group (the world's list, newest first), active or not.
    int GraphMarkerCount(int group) override;
    int GraphMarker(int group, int index, Matrix34& matrix) override;
    // The level's rescue points: every placed marker of group 2, in the world's list order.
    int RescuePointCount() override;
    void RescuePoint(int index, GVector& position, Matrix33& orientation) override;

    // ---- what the computer drivers and the graph optimiser ask of the race ----
    int AllDrivenByComputer() override;
    int IsOptimizing() override;
    int ActiveCount(int group) override;
    const GCheckpoint* ActiveObject(int group, int index) override;
    int WreckTakenByAll(int index) override;
    void ReadRenderSettings() override;
    void SetSwitch(int which, float value) override;

    // ---- a network race ----
    // The server keeps what it told the players of other computers' trucks: the latest notices of
    // the car (at most kNetMaxNotices, oldest first, each with the simulation tick it was told at).
    struct Forwarded {
        GNetNotice notice;
        int tick = 0;
    };
    const std::deque<Forwarded>* ForwardedNotices(const CCar& car) const;
    // A client shows a notice of its server on the car's own camera, as the rules would have.
    void ShowNotice(CCar& car, const GNetNotice& notice);
    // A client's places are the server's: the place the last state gave the car (0 until one has).
    void SetDecidedPlace(const CCar& car, int place) { m_decidedPlaces[&car] = place; }
    // Whether the car's player sits at a computer this one tells through the state packets (a
    // server's truck driven from another computer).
    int ForwardsTo(const CCar& car);

    // The session's common game state (what all computers agreed on).
    int CommonState() const;
    // Forces the game state on every computer.
    void ForceState(int state);
    float SimClock() const;

    int running = 1;          // the race is live: the rules run
    uint32_t raceRandom = 1;
    int localState = 3;       // the game state without a session

private:
    // The car's follow camera on this computer.
    int HasLocalCamera(CCar& car) const;
    void Forward(CCar& car, GNetNotice notice);
    // The server's part of TakeDepartures: the trucks of computers gone leave the race.
    void MarkDepartures();
    void CheckpointRules(CCar& car);
    void WreckRules(CCar& car);
    // Every racing car finishes on the last wreck, all at one time; the race is over.
    void EndWreckRace();
    // Whether the car's race clock runs now (it races, this computer's race runs, the clocks are
    // this computer's to keep), and the clock run up to the simulation clock when it does.
    bool RaceClockRuns(const CCar& car);
    void RunRaceClock(CCar& car);
    // The rules' texts: configuration texts of "menu"/"hud" with the English as key and default.
    const char* Text(const char* english) const;
    void Show(CCar& car, int style, int colour, const char* title, const char* subtitle = "");
    void PostToCamera(CCar& car, int message, uint32_t delayMs, int arg);
    void HideArrow(CCar& car);
    void PostRaceOver();
    int Switch(int which) const;
    float Param(int row) const;
    int WreckCount() const;
    const int32_t* TakenFlags(const CCar& car) const;
    // The squared distance to the car's next checkpoint, and the estimated distance to the
    // nearest wreck it has not taken (0 when none is left).
    float CheckpointDistanceSq(const CCar& car) const;
    float WreckDistance(const CCar& car) const;

    Links m_links;
    std::unordered_map<const CCar*, std::deque<Forwarded>> m_forwarded;
    std::unordered_map<const CCar*, int> m_nextNotice;
    std::unordered_map<const CCar*, int> m_decidedPlaces;
    std::unordered_set<const CCar*> m_departed;
    // What a truck's step of this tick did that may end a Dizoz Erevi race, decided after the
    // tick (AfterTrucksStepped).
    enum HuntEnd { kHuntGoesOn, kHumanOut, kLastWreckTaken };
    HuntEnd m_huntEnd = kHuntGoesOn;
};

// Whether a human player drives the truck, on this computer or another. A truck nobody drives
// (no driver given) is not a human's: a race ends for it as for a computer's, and results settle it
// as they settle a computer's truck still racing.
bool IsHumanTruck(const CCar& car);

// Puts the race marker "kz_a_item_normal" on a race checkpoint's node (group 0, a node without
// children yet) and gives the node the marker's radius. 1 when a marker was put on.
int BindMarker(GCheckpoint& checkpoint, GWorld& world);
