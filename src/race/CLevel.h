#pragma once
#include <cstdint>
#include <string>

#include "gfx2d/CMode.h"
#include "race/CDebugLog.h"
#include "world/GWorld.h"

class CCar;
class CDriverDatabase;
class CLevelDesc;
class CLevelList;
class CRaceServices;
class GLightCalc;
class GView;
class GWorldServices;

// The level and weather a race is run on, and the world file that holds it.
struct CLevelChoice {
    std::string levelKey;
    std::string variantKey;
    std::string file;   // the hierarchy file's name without ".hi"
};

// The race mode. For now it loads the chosen level into the world, looks at it from the first
// start position and draws it every frame until it is told to quit; trucks, the race rules and
// the HUD come later.
class CLevel : public CMode {
public:
    explicit CLevel(GApp* app);
    ~CLevel() override;

    int OnCommand(int command) override;
    // Developer keys, characters and typed commands (when misc/devVer is nonzero), then the
    // mode base's handling.
    int OnMessage(const GMessage& message) override;
    // Lets go of the tyre marks, then of what the mode base holds.
    int Shutdown() override;
    // Run modes: 0 network server, 1 network client, 2 local. 0 when the display did not start,
    // the level could not be read or the program was asked to end, else 1.
    int Run(int mode);
    using CMode::Run;

    // The display and the level; 1 when frames can follow. On a failure everything that was
    // started is stopped again.
    int Start(int mode);
    // One frame: window and application messages, then the world and the 2D pass. 0 when the
    // window was closed.
    int Frame();
    // The fixed-step loop: the ticks due since the race start are simulated, at most 26 in one
    // frame; a longer backlog is dropped by moving the race start later, so a stall is never
    // caught up. A race start in the future restarts the clock. Ends by drawing; gives the
    // number of steps taken.
    int Simulate();
    int Draw() override;
    // Empties the world and stops the display.
    void Stop();

    // Loads the chosen level: its description (parameters, sky and environment textures), the
    // global light, the hierarchy and objects through the world with this mode as progress
    // receiver, then the view at the first start position and the first lighting of every
    // object. A hierarchy that cannot be read shows "Cannot read hierarchy file ...\nExiting..."
    // and answers 0.
    int LoadLevel();
    // What the race sets up on a loaded level before it is drawn: the tyre tracks, the weather,
    // and the baked light from the level's light cache.
    void SetupLevel();

    // Runs the typed command of that id (as the typed-command table gives it); 0, with a
    // warning, for an id the race has no command for.
    int RunTypedCommand(int id);
    // The developer overlay at (x, y): the on-screen messages, then the debug log while it is
    // shown.
    void DrawDebugText(int x, int y);

    // The level the race loads: the driver database's choice when the catalogue has it, else
    // the catalogue's selected level (the first when none is); the weather likewise, falling
    // back on the level's first. The file is the weather's, or the level key when it names none.
    // False when the catalogue has no level.
    static bool ChooseLevel(const CLevelList& levels, const CDriverDatabase& drivers, CLevelChoice& out);
    // The camera of a start position: a few units above and behind the place, looking along the
    // place's y axis made level. A place whose y axis stands upright looks along world +y.
    static Matrix34 StartCamera(const Matrix34& place);

    // Builds a truck of the catalogue entry whose key is `truckName` (without regard to case;
    // the first entry when none is) for the driver, joins it to the simulation world at the
    // start slot (k >= 0: the k-th start position; -n: dropped onto the ground at (10, 10 n))
    // and leaves it computer-driven. Null, with the reasons in the warning log, when the entry's
    // object cannot be placed or is no truck.
    CCar* AddCar(const char* driverName, int driverId, const char* truckName, int slot);
    // Samples the controls of every truck a player on this computer drives (once a tick).
    void SampleLocalInputs();

    // The race's current simulation tick.
    uint32_t CurrentTick() const { return currentTick; }

    // Steps one frame may take before the rest of the backlog is dropped (one more is taken).
    static constexpr int kStepCap = 25;

    uint32_t currentTick = 0;
    uint64_t raceStartMs = 0;   // by the world's clock; the tick counts from here
    int devVer = 0;             // misc/devVer: developer keys and typed commands work
    CDebugLog debugLog;
    int debugLogShown = 0;      // set while a light calculation runs
    int runMode = 2;
    CLevelChoice choice;
    GView* view = nullptr;   // owned by the world
    CCar* playerCar = nullptr;   // player 1's truck, owned by the simulation world

private:
    // Shows the loading texts in the report log and keeps the window answering; 0 once the
    // program is asked to end, which stops the load.
    class LoadProgress : public GLevelProgress {
    public:
        explicit LoadProgress(CLevel& level) : m_level(level) {}
        int Progress(const char* text, float fraction) override;

    private:
        CLevel& m_level;
    };

    // The level's values the world draws with, and the renderer's clear colour, fog and view
    // distance.
    void ApplyLevelValues();
    // The placement of the first start position: the one of group 1 with the lowest id.
    bool FirstStartPosition(Matrix34& place) const;
    // The race's typed commands go into the application's matcher, and the light calculation
    // shows its progress through the race and moves the race clock on when it ends; both are
    // taken off again when the race goes.
    void InstallDeveloperHooks();
    void RemoveDeveloperHooks();
    void ResetTracks();
    // Player 1's truck at start slot 0, on keyboard set 0 and racing; 0 when it cannot be made.
    // Without a truck catalogue (only a race mode set up apart from the program's start-up) no
    // truck is added.
    int CreatePlayers();
    // Until the follow camera lands the view stands behind player 1's truck.
    void FollowPlayer();

    GWorldServices* m_worldServices = nullptr;
    CRaceServices* m_race = nullptr;
    GLightCalc* m_hookedCalc = nullptr;
    LoadProgress m_progress{*this};
    bool m_displayStarted = false;
    bool m_inited = false;
    bool m_levelLoaded = false;
};
