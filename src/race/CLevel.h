#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx2d/CMode.h"
#include "race/CDebugLog.h"
#include "world/GWorld.h"

class CCar;
class CDriverDatabase;
class CLevelDesc;
class CLocalControls;
class CLevelList;
class CRaceRules;
class CRaceServices;
class CRecordBuffer;
struct RaceCarResult;
class GLightCalc;
class GNetSession;
struct GRect;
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
    // Empties the world of the loaded level, its trucks and its rules.
    void UnloadLevel();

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
    // The trucks and views of the players: the driver database's human players (one, or two on
    // a split screen) in start slots 0, 1, then its computer opponents unless misc/noAIPlayers;
    // a network race takes its cars from the session's players. 0 when a truck cannot be made.
    int CreatePlayers();
    int CreateNetworkPlayers(GNetSession& session);
    // A view over `rect` following the car (or, without one, standing at the first start
    // position); in the lap and wreck modes it carries the direction arrow "mm_arrow".
    GView* AddPlayerView(const char* driverName, CCar* car, const GRect& rect, int ownerSessionId);
    // The level and weather of the race: the session's in a network race, fastLoad/* with the
    // command line's choice in a fast start, else the driver database's (saved as fastLoad/*).
    // False when the catalogue has no level.
    bool ChooseRace(CLevelChoice& out);

    // What the command line chose for a fast start (indexes -1 and empty names: none).
    struct FastChoice {
        int car = -1;
        std::string carName;
        int level = -1;
        std::string levelName;
        int levelVar = -1;
        std::string levelVarName;
        int replay = 0;   // "-rep": the start slots in order
    } fast;
    struct PlayerView {
        GView* view = nullptr;   // owned by the world
        CCar* car = nullptr;
        int ownerSessionId = 0;
    };
    std::vector<PlayerView> playerViews;
    // The split screen: the two views side by side (1) or stacked (0); -1 one view.
    int splitSideBySide = -1;

    // Samples the controls of every truck a player on this computer drives (once a tick) into
    // the trucks, the record stream and, on a network client, the server.
    void SampleLocalInputs();

    // ---- the race's flow ----
    // The countdown after loading, a reload and a restart: "3", "2", "1" and "GO!" from
    // START_DELAY seconds on, 1.5 s apart (Free Run starts at once, the EDIT switch starts the
    // race here); every car waits.
    void StartCountdown();
    // "GO!": every car races.
    void StartRace();
    // A local race with no screen open pauses or resumes; resuming moves the race start on by the
    // paused time, so no backlog builds up. 0 when the race cannot be paused now.
    int SetPaused(int on);
    // Back to the state saved after loading: the cars' drive trains and controls, the tyre
    // tracks, the race's waiting messages dropped, and the countdown again.
    void ResetRace();
    void Restart() { ResetRace(); }
    // The start slot of every car: the start positions (at most 32) in an order drawn from the
    // race stream; the slots past them -3, -5, -7 ...
    void ShuffleStartSlots();
    // The race's rows for the results, in the world's car order; the race state of a car still
    // racing becomes finished.
    std::vector<RaceCarResult> ResultRows() const;
    // Enters the results in the driver database, dated by `dateClock`.
    void RecordResults();
    CRaceRules* Rules() { return m_rules.get(); }

    // The race's current simulation tick.
    uint32_t CurrentTick() const { return currentTick; }

    // Steps one frame may take before the rest of the backlog is dropped (one more is taken).
    static constexpr int kStepCap = 25;

    uint32_t currentTick = 0;
    uint64_t raceStartMs = 0;   // by the world's clock; the tick counts from here
    int paused = 0;
    uint64_t pauseStartMs = 0;
    int loading = 0;            // the level loads (frames only dispatch and draw)
    int quitRequested = 0;      // a leave asked for while loading
    int cautionOpen = 0;        // a "Caution!" box waits for its answer
    int lastCountdown = 0;      // the countdown message handled last (3264 .. 3267); 0 none
    std::string savePositionFile;   // "-savePos": F9 appends the view's pose here
    int statsPage = 0;          // the developer overlay's statistics page, 0..5
    int infoPage = 0;           // the developer overlay's info page is shown
    int fastStart = 0;          // started with "-fast": the reload keys work
    int useAI = 0;              // F6: the human cars are driven by the computer
    // While the navigation graph's optimisation runs the loop drives faster than real time.
    static constexpr int kGraphStepCap = 500;
    // Who reads a local car's controls; null: the truck from its player's keys and devices.
    CLocalControls* localControls = nullptr;
    static constexpr int kMaxStartSlots = 32;
    int32_t startSlots[kMaxStartSlots] = {};
    // The race stream's seed, drawn from the program's generator at load unless set before.
    uint32_t raceSeed = 0;
    bool raceSeedSet = false;
    // The last 100 frame rates, and the frame clock of the last drawn frame.
    static constexpr int kFrameRates = 100;
    float frameRates[kFrameRates] = {};
    int frameRateIndex = 0;
    int frameRateCount = 0;
    float lastFrameTime = 0.0f;
    bool haveFrameTime = false;
    // Sounds fade in while no screen is open, out while one is, from fadeStart on.
    bool fadeRising = true;
    bool fadeStarted = false;
    float fadeStart = 0.0f;
    // The results' date (seconds since 1970); unset: the system's.
    std::function<int32_t()> dateClock;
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
    // Until the follow camera lands the view stands behind player 1's truck.
    void FollowPlayer();
    // The sound fade factor at frame clock t.
    float SoundFade(float t);
    // The screen rectangle the race draws into.
    GRect FullScreen() const;

    // The race rules for the loaded level, seeded from the race seed and made the trucks' race.
    void CreateRules();
    void ReleaseRules();
    // A car's race fields back to the start of the race, in that race state.
    void ResetRaceFields(CCar& car, int state);
    // Opens the screen of that id over the race; without the menus' factory nothing opens and the
    // race goes on.
    void OpenScreen(int id);
    // Back and escape.
    void OnEscape();
    int OnRaceMessage(const GMessage& message);
    void OnDeveloperChar(int c);
    void SavePosition();

    std::unique_ptr<CRaceRules> m_rules;
    CRecordBuffer* RecordStream();

    GWorldServices* m_worldServices = nullptr;
    CRaceServices* m_race = nullptr;
    GLightCalc* m_hookedCalc = nullptr;
    LoadProgress m_progress{*this};
    bool m_displayStarted = false;
    bool m_inited = false;
    bool m_levelLoaded = false;
};
