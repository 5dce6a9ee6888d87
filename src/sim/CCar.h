#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "core/GMath.h"
#include "net/GNetSession.h"
#include "sim/CRigidBody.h"
#include "sim/CarParams.h"

class GCheckpoint;
class GEmitter;
class GFlashLight;
class GNode;
class GObject;
class GWheelEmitter;
class CCar;

// ---------------------------------------------------------------------------------------------
// Controls

// The fourteen on/off controls, in the byte order of the snapshot and of the binding sets.
enum CarControlIndex : int {
    kCtlLeft = 0,
    kCtlRight,
    kCtlAccelerate,
    kCtlBrake,
    kCtlHandBrake,
    kCtlRescueA,
    kCtlRescueB,
    kCtlTurbo,
    kCtlGearUp,
    kCtlGearDown,
    kCtlBackLeft,
    kCtlBackRight,
    kCtlPrevCamera,
    kCtlNextCamera,
    kCarControlCount
};

// One control snapshot: laid out the same in memory, in the record stream and on the wire
// (little-endian floats; the padding byte is always 0).
struct CarControls {
    uint8_t button[kCarControlCount] = {};
    // What the player's keys leave to the truck, decided where the player sits from its bindings
    // as they are at that tick (kGearsByThemselves, kBackWheelsByThemselves). Every computer
    // steps the truck by the snapshot, so the truck shifts alike on all of them; 0 (a sender that
    // says nothing of it) leaves the truck to its player's Gears and 4x4 Steering options.
    uint8_t byItself = 0;
    uint8_t padding = 0;
    float axis[3] = {};   // steering -1..1, throttle pedal 0..1, brake pedal 0..1

    static constexpr int kSize = 28;
    static constexpr uint8_t kGearsByThemselves = 1;       // the keys cannot shift a manual gearbox
    static constexpr uint8_t kBackWheelsByThemselves = 2;  // nor steer manual back wheels
    static constexpr uint8_t kByItselfBits = kGearsByThemselves | kBackWheelsByThemselves;
    // Latched controls stay set after their release until the truck consumes them.
    static bool IsLatched(int control);
    // The 28 bytes, little-endian, padding written as 0 (read as 0 whatever the stream held, as
    // are the bits of byItself that mean nothing).
    void Write(uint8_t* out) const;
    // The bytes may come from another computer or a damaged file: the axes are held to their
    // range (an axis that is no number reads 0), see HoldToRange.
    void Read(const uint8_t* in);
    // Steering within -1..1, the pedals within 0..1; an axis that is no number becomes 0.
    void HoldToRange();
    // The same buttons, axes and byItself (the padding aside).
    bool SameAs(const CarControls& other) const;
    // What a network race's computer samples, and sends, for a truck whose player is away from
    // the wheel (in a menu or a question over the race): the hand brake and the brake pedal fully
    // down and nothing else, which keys never send (they have no pedal axis). The truck then
    // stands as one whose computer left (CCar::StandsHeld), on every computer alike.
    static CarControls Away();
};
static_assert(sizeof(CarControls) == CarControls::kSize);

// Who drives a truck (control type) and through which binding set (controller kind).
enum CarControlType : int { kDriverNone = 0, kDriverLocal = 1, kDriverComputer = 2, kDriverRemote = 3 };
enum CarControllerKind : int {
    kControllerNone = -1,
    kControllerKeys0 = 0,
    kControllerKeys1 = 1,
    kControllerWheel = 2,
    kControllerPad1 = 3,
    kControllerPad2 = 4
};

// What a truck asks of the shell: its key bindings and whether a typed command is being collected.
// The game shell implements it (CGame::IsControlActive); tests script it.
class CCarBindings {
public:
    // 1 when the control (CarControlIndex) of the binding set (-1: nothing pressed) is pressed on
    // the keyboard or on the device (index in GInput, -1 none).
    virtual int IsControlActive(int bindingSet, int device, int control) = 0;
    // The typed-command matcher is collecting a command: trucks sample nothing.
    virtual int IsTypingCommand() { return 0; }
    // The keyboard key of that DirectInput scan code is held (the developer's free camera).
    virtual int IsKeyDown(int code) { return 0; }
    // Reads the bindings from the configuration (a race does so as it creates its players).
    virtual void ReadBindings() {}
    // 1 when the set binds the control to a key, a button or an axis direction (the controls
    // screen can leave a control without one). A scripted set can press every control.
    virtual int IsControlBound(int bindingSet, int control) { return 1; }
    // A player on the set can drive a manual gearbox (Gear UP and Gear Down both bound), or steer
    // manual back wheels (Back Left and Back Right both bound).
    int CanShift(int bindingSet)
    {
        return IsControlBound(bindingSet, kCtlGearUp) && IsControlBound(bindingSet, kCtlGearDown) ? 1 : 0;
    }
    int CanSteerBackWheels(int bindingSet)
    {
        return IsControlBound(bindingSet, kCtlBackLeft) && IsControlBound(bindingSet, kCtlBackRight) ? 1 : 0;
    }
    // The pointer's left and right buttons (nonzero: held) go into the key state as the codes
    // "LMouse" and "RMouse", so that a mouse button can be bound like a key.
    virtual void SetMouseButtons(int left, int right) {}

    // What the controls screen edits the bindings with: the name a code is stored under ("" for
    // none), the code of an exact name (0 for none), the default code of a set's control, the
    // names of the sets and controls the configuration keys them by, the first held key of the
    // shell's key state that has a name (0 for none) and clearing that state.
    virtual const char* NameOfKey(int code) { return ""; }
    virtual int CodeOfKey(const char* name) { return 0; }
    virtual int DefaultKey(int bindingSet, int control) { return 0; }
    virtual const char* BindingSetName(int bindingSet) { return ""; }
    virtual const char* ControlName(int control) { return ""; }
    virtual int FirstHeldKey() { return 0; }
    virtual void ClearHeldKeys() {}

protected:
    ~CCarBindings() = default;
};

// What a truck asks of the race it runs in. The race mode implements it; without one (a bare
// world, the test fixture) no race is running, nothing is shown and rescues take no time.
class CCarRace {
public:
    // A live race mode exists (rescue penalties apply).
    virtual int IsRaceRunning() { return 0; }
    // The network session's local common game state; local play keeps it too.
    virtual int GameState() { return GNetSession::kStateRacing; }
    virtual int IsNetworkClient() { return 0; }
    // The race is a network race (this computer serves or joined it).
    virtual int IsNetworkRace() { return 0; }
    // The record stream replays: the truck's two hooks are skipped.
    virtual int IsReplaying() { return 0; }
    // The developer switch that drives every truck by computer (F6).
    virtual int AllDrivenByComputer() { return 0; }
    // Step 7 of the truck's update: the race progress, then (after the trigger zones) the damage.
    virtual void UpdateRaceProgress(CCar& car) {}
    virtual void CheckDamage(CCar& car) {}
    // After every body's step: the truck's velocity change since the last tick shakes its camera.
    virtual void FeedCameraShake(CCar& car) {}
    // Once every truck has had its step of the tick: what their steps decided together (the end
    // of the race) is settled, so that it does not depend on which truck stepped first.
    virtual void AfterTrucksStepped() {}
    // The truck has a player's follow camera, which can show a message.
    virtual int HasCamera(CCar& car) { return 0; }
    // The truck's follow camera is the world's current camera (with EMODE only that truck samples).
    virtual int IsCurrentCamera(CCar& car) { return 0; }
    virtual void ShowMessage(CCar& car, int style, int colour, const char* title, const char* subtitle,
                             float scale) {}
    // Next (operation 2) or previous (operation 3) player camera of the truck's follow camera.
    virtual void ChangeCamera(CCar& car, int operation) {}
    // The optimiser runs; FindRescuePoint lets it take its next step instead of rescuing. The
    // world's own graph optimiser is asked first; these serve a race that stands in for it.
    virtual int IsOptimizing() { return 0; }
    virtual void OptimizerRescueStep(CCar& car) {}
    // The level's rescue points (checkpoint group 2): a world position and an orientation whose
    // rows are the point's axes (the second row its forward direction). None by default.
    virtual int RescuePointCount() { return 0; }
    virtual void RescuePoint(int index, GVector& position, Matrix33& orientation) {}

    // ---- what the navigation graph reads of the race and the level ----
    // The driver database's game mode (-1 free run, 0 circuit race, 1 Dizoz Erevi, 2 Rudud Adoz
    // Evov); -1 without a race.
    virtual int GraphGameMode() { return -1; }
    // The placed markers of a checkpoint group (0..8) in the group list's order: how many, and
    // one marker's world matrix (0 when the index is out of range).
    virtual int GraphMarkerCount(int group) { return 0; }
    virtual int GraphMarker(int group, int index, Matrix34& matrix) { return 0; }
    // ---- end of the navigation graph's block ----

    // ---- what the computer driver and the graph optimiser ask of the race ----
    // The values of GraphGameMode; without a race the trucks roam as in Free Run.
    enum RaceMode { kModeFreeRun = -1, kModeCircuitRace = 0, kModeDizozErevi = 1, kModeRududAdozEvov = 2 };
    // The active objects of a checkpoint group in race order (0 the race checkpoints, 8 the
    // wrecks); an entry may be null (a checkpoint without its object).
    virtual int ActiveCount(int group) { return 0; }
    virtual const GCheckpoint* ActiveObject(int group, int index) { return nullptr; }
    // The race-wide taken flag of the index-th active wreck (set whatever WRECK_GLOBAL says).
    virtual int WreckTakenByAll(int index) { return 0; }
    // The display settings read again from the configuration: an optimiser pass switched the
    // display's clutter off.
    virtual void ReadRenderSettings() {}
    // Sets a developer switch by its DevSwitch number (the optimiser hides the HUD).
    virtual void SetSwitch(int which, float value) {}
    // ---- end of the computer driver's part ----

protected:
    ~CCarRace() = default;
};

// ---------------------------------------------------------------------------------------------
// Wheels

enum { kWheelLF = 0, kWheelRF = 1, kWheelLB = 2, kWheelRB = 3, kWheelCount = 4 };

// Fixed geometry of one wheel in body space, set by Attach and moved by the re-centring.
struct CarWheelGeometry {
    GVector restPosition{0, 0, 0};
    GVector restGround{0, 0, 0};    // rest position with z lowered by the radius
    Matrix34 transform;             // the wheel node's local rotation (third row: suspension axis)
                                    // and position
    float radius = 0.0f;
};

// The changing state of one wheel. Snapshot: 164 bytes each (CarWheel::kStateSize).
struct CarWheel {
    static constexpr int kStateSize = 164;

    float displacement = 0.0f;      // along the suspension axis, up positive
    float prevDisplacement = 0.0f;
    int32_t contactState = 0;       // 0 none, 1 pushed onto the upper stop, 2 in contact
    float spinAngle = 0.0f;         // radians
    float spinRate = 0.0f;          // revolutions per second
    Matrix34 visual;                // body-space transform as last drawn
    int32_t trackStrip = -1;        // GTrack strip, -1 none
    GVector plane{0, 0, 0};         // contact normal (world) ...
    float planeDistance = 0.0f;     // ... and plane offset of the last contact
    uint8_t contact = 0;            // touched the ground this tick
    uint8_t material = 0;           // 0..24
    float skid = 0.0f;              // 0..1
    float soundLoad = 0.0f;
    // Kept for the car-information display: normal force, tyre force and slip velocity (truck axes).
    float normalForce = 0.0f;
    GVector tyreForce{0, 0, 0};
    GVector slipVelocity{0, 0, 0};
    float soundLevel[2] = {};       // smoothed sound levels nothing reads
};

// ---------------------------------------------------------------------------------------------
// The truck

// One racing truck: a rigid body on four suspended wheels with its drive train, steering, control
// snapshot, race progress, rescue and voices. The rigid-body world owns it and steps it.
class CCar : public CRigidBody {
public:
    // kLeft: the computer the truck was driven from left a network race; the truck stands on its
    // brakes and is out of the race (no place, no finish) for the rest of the session's races.
    enum RaceState { kWaiting = 1, kRacing = 2, kFinished = 3, kWrecked = 4, kLeft = 5 };

    explicit CCar(CRigidBodyWorld* world = nullptr, const char* driverName = "", int driverId = 0);
    ~CCar() override;

    // ---- control and rigid-body operations ----
    int Attach(GNode* target) override;
    int IsKindOf(int type) const override { return type == kCar || type == kRigidBody; }
    int GetType() const override { return kCar; }
    void Simulate(int tick, int first, int last, int unused) override;
    int IsValid() const override;
    int GetStateSize() const override;
    void SaveState(uint8_t** cursor) const override;
    void LoadState(const uint8_t** cursor) override;
    void BeginRescueMotion() override;
    void Reset() override;
    void PreSimulate(int tick, int first, int last, int unused) override;
    void UpdateVisual() override;
    void ShadowPlacement(GVector& offset, float& clipMin, float& clipMax) const override;

    // ---- the truck's own operations, in slot order ----
    // End of a normal tick: node sync, wheel spin, turbo timers, gauges, hooks, effects, rules.
    virtual void Update();
    // Takes a catalogue entry: its parameter block and wheel type.
    virtual int Init(const CarParams& block, int entryWheelType);
    virtual void SetParams(const CarParams& block);
    virtual void CalculateWheelDistance(int unused);
    virtual void StartRescue();
    virtual void FindRescuePoint();
    virtual void ResetMotion();
    virtual void Hook1() {}
    virtual void Hook2() {}
    virtual void CarPhysics(int lastStep);

    // ---- model (CCar.cpp) ----
    void UseTurbo(int pressed);
    void UpdateEffects();
    // The wheel's world centre and sideways direction, for the tyre tracks.
    void WheelTrackFrame(int wheel, GVector& centre, GVector& side) const;

    // ---- wheel contact (CCarWheels.cpp) ----
    void CalculateWheelDistance2();
    void CalculateWheelDistance3();

    // ---- drive train (CCarDriveTrain.cpp) ----
    void UpdateDriveTrain(int analog, int accelerate, int brake, uint8_t& gearUp, uint8_t& gearDown,
                          float throttleAxis, float brakeAxis);
    void RampPedals(int pressed);
    void ResetDriveTrain();
    // Gears within the truck's gearbox (the table's rows where it names none) of the present
    // direction, the direction 0 or 1.
    void HoldDriveTrainInRange();
    float GearRatio(int gear) const;   // ratio of a gear of the current direction, 0 for 0
    float TorqueCurve(float engineSpeed) const;
    // The gears shift themselves: the player's Gears is Auto, a computer drives, or the controls
    // it drives by say its keys cannot shift (CarControls::byItself).
    int AutomaticGears() const;
    // The back wheels steer themselves: the player's 4x4 Steering is Auto, or the controls it
    // drives by say its keys cannot steer them.
    int BackWheelsSteerThemselves() const;

    // ---- steering (CCarSteering.cpp) ----
    // decrease and increase: the pressed states (0 or 1) of the controls turning the axle left and right.
    float SteerAxle(int axle, float& state, float& rate, int decrease, int increase);
    void Steer(int analog);

    // ---- controls (CCarControls.cpp) ----
    int ReadControls(CarControls& out);
    void MergeControls(const CarControls& snapshot);
    // A remote player's snapshot of the sender's tick: one older than the newest merged is
    // dropped, so a datagram that arrives late never takes back a newer state.
    void MergeControls(const CarControls& snapshot, int tick);
    // gearsAuto: the player's Gears option (1 Auto); steer4x4Auto: the 4x4 option (1 Auto).
    void SetController(int type, int playerIndex, int kind, int gearsAuto = 1, int steer4x4Auto = 1);
    int GetControlType() const { return controlType; }
    void UpdateDriver(int tick);
    void ProcessControls();
    // Analog steering and pedals: a wheel device, a computer driver or a graph run.
    int IsAnalog() const;

    // ---- rescue (CCarRescue.cpp) ----
    void LoadRescueSettings();
    void CheckAutoRescue();
    // One tick of the rescue path; CCar::Simulate runs it instead of the physics while
    // rescueInProgress is set.
    void RescueMotion();

    // ---- what the truck reads of its world ----
    CRigidBodyWorld* World() const { return CRigidBody::World(); }
    const CarParams& Params() const { return params; }
    float P(int index) const { return params[index]; }
    GVector Forward() const;   // body y in world space
    GVector Up() const;        // body z in world space
    // The body's up axis near level or below it: on its side or back (a truck leaning in a hard
    // turn stays well above it).
    bool LiesOnItsSide() const { return Up().z < 0.35f; }
    float Speed() const { return std::sqrt(dynamic.velocity.LengthSq()); }

    // ---- data (field order of the truck) ----
    GFlashLight* flashLight = nullptr;
    GNode* wheelNodes[kWheelCount] = {};
    GNode* axleNodes[2] = {};
    GVector axleRest[2] = {};
    float axleSlope[2] = {1.0f, 1.0f};
    CarWheelGeometry geometry[kWheelCount];
    CarWheel wheels[kWheelCount];
    GWheelEmitter* wheelEmitters[kWheelCount * 3] = {};   // 3 x wheel + (0 smoke, 1 stones, 2 sparks)
    GNode* wheelEmitterNodes[kWheelCount * 3] = {};
    GVector massOffset{0, 0, 0};
    GVector wheelBoxMin[kWheelCount] = {};
    GVector wheelBoxMax[kWheelCount] = {};
    GEmitter* engineEmitter = nullptr;
    GNode* engineNode = nullptr;
    int32_t wheelType = 0;
    GVector wheelCorrection{0, 0, 0};
    GVector tickStartPosition{0, 0, 0};   // before this tick's integration: the trigger zones' previous point
    int32_t startSlot = 0;
    CarParams params;

    // Drive train and steering: the snapshot's 64 bytes, in this order.
    float frontAngle = 0.0f, backAngle = 0.0f;   // radians, positive to the right
    int32_t gear = 0, prevGear = 0, targetGear = 0;
    int32_t forward = 1;                         // 1 forward gears, 0 back gears
    float engineSpeed = 0.0f, engineTorque = 0.0f, clutch = 0.0f, shiftStart = 0.0f;
    float driveTorque = 0.0f, driveWheelSpeed = 0.0f;
    float throttle = 0.0f, frontBrake = 0.0f, backBrake = 0.0f, handBrake = 0.0f;

    // Race block (the race rules keep it).
    int32_t raceState = 1;      // 1 waiting, 2 racing, 3 finished, 4 wrecked, 5 left
    float finishTime = 0.0f;    // simulation clock when finished or wrecked
    int32_t turboActive = 0;
    float turboCharges = 0.0f;
    float turboStart = 0.0f;
    int32_t nextCheckpoint = 0;
    int32_t lastCheckpointTouched = -1;
    float lastCheckpointTime = 0.0f;
    static constexpr int kMaxWrecks = 100;
    int32_t wreckTaken[kMaxWrecks] = {};
    int32_t wrecksTaken = 0;
    int32_t lap = 1;
    float raceTime = 0.0f;
    float raceTimeReference = 0.0f;
    int32_t rescueRequest = 0;
    int32_t damageWarningShown = 0;
    // The player's follow camera that follows this truck (it sets and clears this); null: none.
    CControl* camera = nullptr;

    // Control processing: the digital steering positions (degrees) and rates (degrees per tick).
    float steerState[2] = {};
    float steerRate[2] = {};
    int32_t controlSpare = 0;
    CarControls controls;
    CarControls lastSample;
    int32_t remoteTick = -1;    // the sender's tick of the newest remote snapshot merged
    int32_t controlType = kDriverNone;
    int32_t player = 0;
    int32_t controllerKind = kControllerNone;
    int32_t device = -1;
    int32_t gearsAuto = 1;      // the player's Gears option (see AutomaticGears)
    int32_t steer4x4Auto = 1;   // the player's 4x4 Steering option (see BackWheelsSteerThemselves)
    std::string driverName;
    int32_t driverId = 0;
    uint8_t stateByte = 0;

    // Rescue.
    int32_t rescueInProgress = 0;
    GVector rescueStart{0, 0, 0};
    GVector rescueTarget{0, 0, 0};
    float rescueStartTime = 0.0f;
    float rescueDuration = 0.0f;
    float lastAutoRescue = 0.0f;
    // Where the truck last was after a step whose position was a number: a rescue of a truck
    // whose position is not a number starts from here.
    GVector lastGoodPosition{0, 0, 0};
    int32_t hasGoodPosition = 0;
    int32_t rescueSpare[3] = {};
    struct AutoRescue {
        int32_t active = 0;
        float minSpeed = 0.0f, maxSpeed = 0.0f, upsideDownZ = 0.0f;
        float timeUpsideDown = 0.0f, timeTwoWheels = 0.0f, timeNoMove = 0.0f, timeSinceLast = 0.0f;
    } autoRescue;
    float slowSince = 0.0f;
    int32_t requestA = 0, requestB = 0;
    Matrix34 snapshotTransform;

    // Voices and gauges.
    int32_t voices[6][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    float rattle = 0.0f;
    float speedGauge = 0.0f;
    float engineGauge = 0.0f;

    // ---- computer driver (CCarAI.cpp) ----
    // One tick of the computer driver: chooses a target, follows the graph's path to it and
    // fills the steering, throttle and brake axes and the hand-brake byte.
    void ProcessAI();
    // The target point and the point to steer to this tick; 0 when there is no target.
    int ChooseTarget(GVector& target, GVector& steer);
    // The next point on the graph's path to the target object (re-planned when the truck left
    // the path); the object itself without a path.
    void NextGraphTarget(GVector& out);
    // The approach point of a gate with transform `gate` (rows: its axes) and its inverse: the
    // truck is led to cross within AI_CIRCUIT_ANGLE of the gate's axis.
    void SteerToTarget(GVector& out, const Matrix34& gate, const Matrix34& gateInverse) const;
    // The truck's next objective for its race place: the next checkpoint in the lap modes, the
    // nearest wreck not yet taken in the others. 1 when there is one.
    int FindNearestCheckpoint(GVector& out) const;
    // The driver runs this tick: the every-truck-by-computer switch, the optimiser, or a
    // computer-driven truck while misc/noAI is 0.
    int RunsComputerDriver() const;
    // The every-truck-by-computer switch (F6) is on and this truck is one this computer drives
    // (its player's or a computer driver's): a truck driven from another computer goes by the
    // keys that computer sends, and one without a driver stays without.
    int SwitchedToComputer() const;
    // The truck stands on every brake with its controls let go: its computer left the network
    // race, or its player is away from the wheel (its last controls CarControls::Away()).
    bool StandsHeld() const;
    // Forgets the target, the path (its slot freed) and the manoeuvre (a restore).
    void ResetDriver();

    int32_t aiState = 0;                           // manoeuvre: 0 decide .. 5 leave reverse
    GVector aiTarget{0, 0, 0};                     // the target point of the previous tick
    const GCheckpoint* aiTargetNode = nullptr;     // the checkpoint or wreck aimed at
    int32_t aiPath = -1;                           // path slot of the graph, -1 none
    // ---- end of the computer driver ----

    // Collision sound choice.
    struct CollisionSound {
        int32_t id = -1;
        float volume = 0.0f;
        int32_t weight = 0;     // cumulative, of 8192
        float lastPlay = 0.0f;
    };
    float collisionVolume = 0.0f;
    CollisionSound collisionSounds[4];
    int32_t collisionSoundCount = 0;

    // ==== Truck sounds (CCarSound.cpp) ====
    // The five looping or one-shot voices of voices[]: {sound id or -1, instance key}.
    enum Voice { kVoiceEngine = 0, kVoiceGearChange = 1, kVoiceRattle = 2, kVoiceRolling = 3, kVoiceBraking = 4 };
    // The sound ids the type numbers of the parameters name; -1 for "NONE" and for any number
    // outside the names (a material may hold the number of names itself).
    static int EngineSoundId(float type);      // SOUND_GEAR_*_TYPE, 1..56
    static int GearChangeSoundId(float type);  // SOUND_GEAR_CHANGE_TYPE, 1..3
    static int RattleSoundId(float type);      // SOUND_RATTLE_TYPE, 1..2
    static int CollisionSoundId(float type);   // SOUND_COLLISION_*_TYPE, 1..47
    static int RollingSoundId(float type);     // material SOUND_ROLLING_TYPE, 1..6
    static int BrakingSoundId(float type);     // material SOUND_BRAKING_TYPE, 1..14
    // The value index of the engine slot's _TYPE row for a gear and direction (its four values
    // follow it): gear 0, forward gears 1..7, back gears 1..3.
    static int EngineSlot(int gear, int forward);
    // The engine speed's place between ENGINE_MIN_RPH and ENGINE_MAX_RPH, 0..1.
    static float EngineFraction(const CarParams& p, float engineSpeed);
    // The engine voice's frequency (Hz) and volume (before the fade) in a slot at a speed.
    static int EngineFrequency(const CarParams& p, int slot, float engineSpeed);
    static float EngineVolume(const CarParams& p, int slot, float engineSpeed);
    // The weighted choice of collision sounds of a parameter block; the number of records.
    static int BuildCollisionChoice(const CarParams& p, CollisionSound out[4]);
    // The record a draw of 0..8191 takes: the first whose cumulative weight exceeds it; -1 none.
    static int ChooseCollisionRecord(const CollisionSound* records, int count, int draw);

    // Once per drawn frame: every voice follows the truck (positions and velocities in the
    // listener's space) and takes its pitch and volume, all faded by `fade`.
    void UpdateSound(const Matrix34& listener, float fade) override;
    // The end of SetParams: the rattle voice starts silent and the collision choice is built.
    void SetParamsSounds();
    // An impact of the body: a sound of the truck's collision choice, or louder the one playing.
    void PlayTruckCollisionSound(float volume) override;
    // The gear the last sound update heard: a change since then clunks once.
    int32_t soundGear = 0;
    // ==== end of truck sounds ====

protected:
    int IsComputerDriven() const override { return controlType == kDriverComputer; }
};
