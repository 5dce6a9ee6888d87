#pragma once
#include <cstdint>
#include <vector>

#include "core/GMath.h"
#include "sim/CAIGraph.h"
#include "sim/CAnimControl.h"
#include "sim/CRigidBody.h"
#include "sim/GameParams.h"
#include "world/CControl.h"
#include "world/GAnimSet.h"
#include "world/GCellGrid.h"
#include "world/GTriggerZone.h"

class CCarBindings;
class CCarRace;
class GConfigBase;
class GInput;
class GNode;
class GSound;
class GWorld;
class GroundMaterialStore;

// The fixed-step simulation world of a race: it owns every control it is given, files each into
// the lists the step walks (cameras, cars, active and sleeping bodies, other controls), keeps the
// bodies in a cell grid for the collision broad phase, snapshots and restores them, and plays
// the level's keyframe animations, being the level's animation set itself. 200 steps run per
// second of the race clock and each integrates 1/150 s.
class CRigidBodyWorld : public GAnimSet, public GPhysicsWorld {
public:
    static constexpr int kTicksPerSecond = 200;
    static constexpr float kStep = 1.0f / 150.0f;

    CRigidBodyWorld();
    ~CRigidBodyWorld() override;

    // ---- what the world layer calls ----
    CRigidBodyBase* NewRigidBody() override { return new CRigidBody(this); }
    // Takes ownership and files the control by its type.
    void AddControl(CControl* control) override;
    void CollideBodyMeshes(GColRigidBody& a, GColRigidBody& b) override;
    void CollideObjectMeshes(GColRigidBody& a, GColRigidBody& b) override;
    int CameraCount() const override { return static_cast<int>(cameras.size()); }
    GView* CameraView(int camera) const override;
    GNode* CameraFollowedNode(int camera) const override;
    int AddAnimation(GTriggerEntry* entry) override;
    void RemoveAnimation(GTriggerEntry* entry) override;
    void SetGravity(const GVector& g) override { gravity = g.z; }
    GVector Gravity() const override { return {0.0f, 0.0f, gravity}; }

    // Gravity = factor x -9.81, 200 ticks per second, free-camera unit 5.
    void SetGravity(float factor);
    // A control with its activate bit goes into the active bodies (a rigid body, its motion
    // measures seeded) or the other controls; bits 0 and 1 are cleared either way.
    void ActivateControl(CControl* control);
    // Wakes a sleeping body where it stands, without the push a hit gives it (a network client's
    // object or truck that its server moves); it sleeps again by the motion it has now, so set
    // that first. Nothing for a body that is awake, nor during a step.
    void Wake(CRigidBody& body);
    // One step of the race tick `tick`.
    void Simulate(int tick, int first, int last, int unused);
    void UpdateVisuals();
    // Listener and control sounds, once per drawn frame.
    void UpdateSounds(float fade);
    CControl* GetCurrentCamera();
    void SetCurrentCamera(int index);
    // Puts the point on the ground found within 1000 above it; without one it stays.
    void DropToGround(GNode* ignored, GVector& point);
    // Every truck reloads its rescue settings: after a level loads and when the game parameters
    // change.
    void RefreshCars();
    // Empties the world before a level loads, the grid laid out again.
    void Reset();
    // Empties it when the race ends (the grid without cells).
    void ClearWorld();
    // The animation set's clear: the players leave the other controls and forget their key sets
    // before the animations go (the file reader calls it before reading).
    void Clear() override;
    // Snapshot of every control after loading; restore at every race start.
    void SaveStates();
    void LoadStates();

    // ---- animations ----
    void SetScene(GWorld* world) { scene = world; }
    // A level without a motion file has no animations and no warning; a damaged one is reported.
    bool LoadFile(const char* path) override;
    // Plays the part "start" of every animation.
    void StartDefaultAnimation();
    int StartAnimation(GTriggerEntry* entry);
    int BindAnimation(GTriggerEntry* entry, GNode* target, const GAnimTrack* part);

    // ---- what controls read ----
    float Step() const { return step; }
    // What one press of a free-camera key moves, before its scale.
    int FreeCameraUnit() const { return freeCameraUnit; }
    float GravityZ() const { return gravity; }
    int CurrentTick() const { return currentTick; }
    float SimClock() const { return simClock; }
    float FrameClock() const { return frameClock ? *frameClock : 0.0f; }
    GCellGrid& Grid() { return grid; }
    GWorld* Scene() const { return scene; }
    const GameParams& Params() const { return params ? *params : ownParams; }
    uint32_t* SoundRandom() { return &soundRandom; }
    // Draws r (0..255) from the animation stream.
    int AnimationByte();

    // ---- lists, for the race and the tests ----
    const std::vector<CControl*>& Controls() const { return all; }
    const std::vector<CControl*>& Active() const { return active; }
    const std::vector<CControl*>& Sleeping() const { return sleeping; }
    const std::vector<CControl*>& Others() const { return others; }
    const std::vector<CControl*>& Cars() const { return cars; }
    const std::vector<CControl*>& Cameras() const { return cameras; }
    struct Timed {
        GTriggerEntry* instance;
        int due;
    };
    const std::vector<Timed>& TimedAnimations() const { return timed; }
    const std::vector<uint8_t>& Snapshot() const { return packed; }

    GSound* sound = nullptr;                // collision sounds and the listener; null: silent
    const GameParams* params = nullptr;     // null: the table's defaults
    const float* frameClock = nullptr;      // times collision sounds only
    CAIGraph aiGraph{this};

    // ---- what trucks reach through the world; each may be null ----
    CCarRace* race = nullptr;               // null: no race (nothing shown, rescues take no time)
    CCarBindings* bindings = nullptr;       // null: trucks sample nothing pressed
    GInput* input = nullptr;                // game controllers
    GConfigBase* config = nullptr;          // "joy" sections, misc/noAI
    int noAI = 0;                           // misc/noAI, read with RefreshCars: no computer driver acts
    GroundMaterialStore* materials = nullptr;   // null: material 0's built-in values
    const float* switches = nullptr;        // the developer switches by DevSwitch number
    // A developer switch is on when its value truncated to an integer is not 0.
    int Switch(int which) const;

private:
    // Puts a control into the lists by its type.
    void FileControl(CControl* control);
    // Files the controls added during the walk that just ended.
    void FileArrivals();
    void FileBody(CRigidBody* body);
    // Every camera learns its index in the camera list.
    void NumberCameras();
    void SeedMotion(CRigidBody* body);
    void WakeSleepers(int tick, int first, int last);
    void UpdateLists();
    void Reserve();

    float gravity = GPhysicsWorld::kEarthGravityZ;
    float step = kStep;
    int ticksPerSecond = kTicksPerSecond;
    int freeCameraUnit = 5;
    GCellGrid grid;
    std::vector<CControl*> others;
    std::vector<CControl*> active;
    std::vector<CControl*> sleeping;
    std::vector<CControl*> cars;
    std::vector<CControl*> cameras;
    std::vector<CControl*> all;   // owns its controls
    // During a step: added controls (already in `all`) wait here until the current walk is over.
    bool stepping = false;
    std::vector<CControl*> arrivals;
    int currentCamera = 0;
    std::vector<Timed> timed;
    std::vector<uint8_t> packed;
    size_t packedControls = 0;          // controls the snapshot holds
    std::vector<Timed> packedTimed;     // the timed animations when the snapshot was taken
    int currentTick = 0;
    float simClock = 0.0f;
    GWorld* scene = nullptr;
    GameParams ownParams;
    uint32_t animationRandom = 0x2F6B1u;
    uint32_t soundRandom = 0x5EED5u;
};
