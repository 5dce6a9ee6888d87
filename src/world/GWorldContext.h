#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/GDevSwitches.h"
#include "world/fx/GParticleContext.h"
#include "world/mesh/GMeshContext.h"

class GRend;
class GNodeRegistry;
class GPhysicsWorld;
class GShadow;
class GLightCalc;
class GWorld;
class GMessageQueue;
class GObject;
class GBoxVolume;
class GCheckpoint;
class GQuadOccluder;
class GBoxOccluder;
class GTriggerZone;
struct GOccluderVolume;
class GSearchVisitor;
class GBitSet;
class GMeteo;
class GTrack;
class GEmitter;
class GEffect;
class GNode;
class GView;

// The light source a lamp or beam light gives its node (see GLightSource::FromEmitter).
GObject* MakeLightSourceOf(GObject& emitter);

// What nodes, objects and views reach of the program: the renderer, the developer switches, the
// node registry, the simulation and the race's view settings. The application fills one in and
// hands it to the world; tests fill in what they exercise. Every pointer may be null: a walk
// without a renderer stores no matrices, a view without a queue posts nothing.
struct GWorldContext {
    GRend* rend = nullptr;                 // the active renderer
    const float* switches = nullptr;       // kSwitchCount developer switches, by DevSwitch number
    GNodeRegistry* registry = nullptr;
    GPhysicsWorld* physics = nullptr;      // rigid bodies, collision tests, follow cameras
    GShadow* shadow = nullptr;
    GLightCalc* lightCalc = nullptr;
    GWorld* world = nullptr;
    GMessageQueue* queue = nullptr;
    GMeteo* meteo = nullptr;
    GTrack* track = nullptr;

    // What the world draws of the level, copied in by the race when a level starts: the world
    // sits below the race and never reads the level description itself. The defaults are the
    // level parameters' own, so a world drawn without a level (the menu's model view) looks
    // like one with default settings. The level's ambient colour is `ambient` below, its light
    // direction the world's `lightDirection`; the reciprocal alpha distance is written into
    // mesh.fadeScale by every GWorld::Draw.
    struct LevelDrawing {
        // ALPHA_DISTANCE: the share of the view distance beyond which objects fade out; at 1.0
        // nothing fades and the sky box is drawn after the opaque patches, else before them.
        float alphaDistance = 1.0f;
        float viewDistance = 900.0f;   // VIEW_DIST: the far plane of every view
        int sun = 1;                   // SUN: the sun's flare is offered to each view
        // The level's sky object (a root that follows the camera), or null for the sky box.
        GNode* skyNode = nullptr;
        // SHADOW_DIR: projected shadows fall along the sun's light at 1, straight down at 0.
        float shadowDir = 1.0f;
        // A race level is running: its shadows may also reach a little above their casters.
        int raceRunning = 0;
    } level;

    // Draws the computer drivers' graph over the scene when the dummies switch is on; the
    // simulation installs it. Unset: nothing is drawn.
    std::function<void(GView* view)> drawAIDebug;
    // Adds one line to the frame's debug text; unset: the line goes nowhere.
    std::function<void(const char* line)> debugLine;

    // The current view's occluder volumes (never owned here) and how many at the front of the
    // list received plane bits this frame.
    std::vector<GOccluderVolume*> occluderVolumes;
    int activeOccluderCount = 0;

    // Lists that placed objects link themselves into and leave when they are destroyed, so the
    // objects must go before the context: the box volumes the weather shelters under, and per
    // checkpoint group (0..8) the checkpoints the level placed, newest first.
    static constexpr int kCheckpointGroups = 9;
    GBoxVolume* boxVolumes = nullptr;
    GCheckpoint* checkpointLists[kCheckpointGroups] = {};
    // The placed occluders (gathered into occluderVolumes for each view) and trigger zones.
    GQuadOccluder* quadOccluders = nullptr;
    GBoxOccluder* boxOccluders = nullptr;
    GTriggerZone* triggerZones = nullptr;
    // The frame clock in seconds, written by the application once per frame.
    float frameClock = 0.0f;

    // The race's settings that place the guidance arrow, and the level's ambient colour.
    int playType = 0;        // 1: split screen
    int secondSplit = 0;     // split screen with the views one above the other
    int gameMode = -1;       // 2 flattens the arrow and tilts it by arrowAngleLapRace
    float arrowAngle = 0.0f;          // radians
    float arrowAngleLapRace = 0.0f;   // radians
    float ambient[3] = {0.5f, 0.5f, 0.5f};
    // Level-of-detail fading: the coarsest level fades out over 100 units beyond its range
    // instead of vanishing at once. Set at start-up.
    int lodFade = 1;

    // What meshes read of the level, the parameters and the world while they bind and light.
    GMeshContext mesh;
    // The live emitters, updated and drawn every frame: placed emitters link themselves in at
    // the head and leave when destroyed. What particles reach besides.
    GEmitter* liveEmitters = nullptr;
    // The strip effects bound to their nodes, updated once per frame beside the emitters; an
    // effect links itself in when bound and leaves when destroyed.
    GEffect* liveEffects = nullptr;
    GParticleContext fx;

    // Milliseconds since program start, 64 bits; tests put their own clock here.
    std::function<uint64_t()> clockMs;
    // The simulation clock in seconds (frozen while a race is paused); null reads as 0.
    const float* simClock = nullptr;

    // What lamp beams read of the level and the weather: LIGHT_BEAMS (0 hides every beam and
    // corona), FOG with FOG_RANGE_0 and FOG_RANGE_1, and the wind drift offset that scrolls the
    // beams' smoke texture.
    struct LampSettings {
        int lightBeams = 1;
        int fog = 0;
        float fogRange0 = 0.0f;
        float fogRange1 = 1.0f;
        GVector windDrift{0.0f, 0.0f, 0.0f};
    } lamps;

    // Builds the light source object (type 37) of a lamp or beam light, or null when the object
    // emits no light.
    std::function<GObject*(GObject& emitter)> makeLightSource = MakeLightSourceOf;

    // Where the world finds its files: every file of the Objects search list (with subfolders),
    // and the first folder of the World list (ending in a separator). Unset: nothing is found.
    std::function<void(GSearchVisitor& visitor)> walkObjectFolders;
    std::function<std::string()> firstWorldFolder;
    // Hands a level's motion file to the rigid-body world; its answer is not needed.
    std::function<void(const char* path)> loadMotionFile;
    // Called by GWorld::LoadLevel once the level's objects are placed and every checkpoint is back
    // in its group's list: the live race sets up its game mode there. Unset: nothing is called.
    std::function<void()> objectsPlaced;
    // The vertex bit set the mesh code marks vertices in; resized with the mesh scratch.
    GBitSet* vertexBits = nullptr;

    // A developer switch is on when its value truncated to an integer is not 0.
    bool Switch(int which) const
    {
        return switches && which >= 0 && which < kSwitchCount && static_cast<int>(switches[which]) != 0;
    }
    uint64_t NowMs() const;
    // The rigid-body world's vertical gravity (m/s^2); without one, the earth's.
    float GravityZ() const;
    float SimSeconds() const { return simClock ? *simClock : 0.0f; }
};
