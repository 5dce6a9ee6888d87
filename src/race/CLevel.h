#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GParamDesc.h"
#include "gfx2d/CMode.h"
#include "gfx2d/GraphicServer.h"
#include "race/CDebugLog.h"
#include "render/image/TextManager.h"
#include "world/GWorld.h"

class CCamera;
class CCameraDisplay;
class CCar;
class CCarEntry;
class CDriverDatabase;
class GEditField;
class CLevelDesc;
class CLoadingScreen;
class CLocalControls;
class CLevelList;
class CNetRace;
class CRaceRules;
class CRaceServices;
class CRecordBuffer;
struct RaceCarResult;
class GLightCalc;
class GNetSession;
class GRend;
struct GRect;
class GView;
class GWorldServices;

// The level and weather a race is run on, and the world file that holds it.
struct CLevelChoice {
    std::string levelKey;
    std::string variantKey;
    std::string file;   // the hierarchy file's name without ".hi"
};

// The race mode: loads the race (its pictures, the level, the trucks and the players' views),
// runs the countdown and the race in fixed steps, and draws it every frame until it is told to
// quit. While it exists the application points to it as the live race.
class CLevel : public CMode {
public:
    explicit CLevel(GApp* app);
    ~CLevel() override;

    int OnCommand(int command) override;
    // Developer keys, characters and typed commands (when misc/devVer is nonzero), then the
    // mode base's handling.
    int OnMessage(const GMessage& message) override;
    // Tears the race down, in this order: the tyre marks, the simulation world's content (and the
    // level's objects), sound and music, the race's pictures and fonts, input, the renderer's
    // resources, the display, the open screen and the network session. Safe to repeat.
    int Shutdown() override;
    // Run modes: 0 network server, 1 network client, 2 local. 0 when the display did not start,
    // the level could not be read or the program was asked to end, else 1.
    int Run(int mode);
    using CMode::Run;
    // Whether the last Start stopped for a fault of this computer (the display did not start, the
    // race could not load) rather than for a leave the player asked for while it loaded.
    bool StartFailed() const { return m_startFailed; }
    // Whether the player asked to leave: the race while it loaded or ran, or the whole program.
    bool LeaveAsked() const;

    // The first half of Run: the run mode, the mode base's start, then Init. 1 when frames can
    // follow.
    int Start(int mode);
    // The display in the race's mode, the mode base, the game controllers, then LoadRace.
    int Init() override;
    // One frame: window and application messages, then the world and the 2D pass. 0 when the
    // window was closed.
    int Frame();
    bool ShowsRace() const override { return m_levelLoaded && !loading && !loadingScreen; }
    // The fixed-step loop: the ticks due since the race start are simulated, at most 26 in one
    // frame; a longer backlog is dropped by moving the race start later, so a stall is never
    // caught up. A race start in the future restarts the clock. Ends by drawing; gives the
    // number of steps taken.
    int Simulate();
    // The parts of a frame's steps: the tick the race clock has reached (a client's following
    // its server's; the graph optimiser's faster than real time) and the steps a frame may take;
    // the controls of one tick; the steps up to the due tick.
    int64_t DueTick(uint64_t now, int* cap);
    int64_t GraphDueTick(uint64_t now);
    int64_t ClientDueTick(uint64_t now, uint64_t serverStart);
    void SampleTickInputs();
    int StepTo(int64_t due, int cap);
    int Draw() override;
    // The same as Shutdown.
    void Stop() { Shutdown(); }
    // Empties the world of the loaded level, its trucks and its rules.
    void UnloadLevel();

    // ---- loading, in its stages ----
    // The whole load: the level and weather (ChooseRace), the race's pixmap sets and fonts, the
    // pointer, then the level; on success the ambience starts, the loaded state is saved for
    // restarts and the countdown runs. 0 when a stage failed or leaving was asked for.
    int LoadRace();
    // The level's description, sound for the race, the world's fade and quality factors, and
    // the developer overlays reset. Always 1.
    int PrepareLevel();
    // The level's content inside one texture pass. The first load reads the texture settings and
    // the ground materials and shows the loading screen; a reload empties the world first and
    // shows none. On success the race clock starts (a network race waits for every computer
    // first). 1 when it loaded and nobody asked to leave.
    int LoadLevel(int reload);
    // Lights, the hierarchy (which sets up the game mode), gravity and rate, the navigation
    // graph, the trucks and players, the baked light, the weather, the tyre tracks and shadows.
    // The level is the one ChooseRace chose: a key the catalogue does not hold fails with a
    // warning; a hierarchy that cannot be read shows the caution box.
    int LoadLevelContent(int reload);
    // The "Caution!" box with one answer (go on) or, offering leaving, two (go on, leave); frames
    // run until it is answered or the mode quits. Where message boxes are scripted (tests,
    // unattended runs) or the menus' box cannot be made, the answer comes from the system's box.
    void ShowCaution(const char* text, int offerLeaving);

    // ---- level ambience ----
    // Starts the two ambience sounds the level's parameters choose (sound 99 + type; type 0
    // none), silent until the frames fade them in; a slot whose wanted sound changed is stopped.
    void StartAmbience();
    // The ambience volumes for this frame with the sound fade `fade`.
    void UpdateAmbience(float fade);

    // Runs the typed command of that id (as the typed-command table gives it) and shows what it
    // did under `description` (null: the description of the id's row); 0, with a warning, for an
    // id the race has no command for.
    int RunTypedCommand(int id, const char* description = nullptr);
    // Adds a line to this frame's overlay (cut at 300 characters); past 15 lines nothing is
    // added. The count of lines.
    int DebugPrint(const char* format, ...) KESTRUNDO_PRINTF(2, 3);
    // The developer overlay at (x, y), one page replacing the rest: the parameter editor, the
    // help page, the profiler statistics; else the on-screen messages and, while a light
    // calculation runs its log, or else the info page with this frame's lines. The frame's
    // lines are emptied.
    void DrawDebugText(int x, int y);
    // Where the 2D pass puts the overlay's top: under the first view's health bar and
    // percentage, scaled to the screen like the HUD, so neither covers the other.
    int OverlayTop() const;
    // The profiler's sections of the page the selector chooses (5: the headings only).
    void DrawStatistics(int x, int y);
    // The typed commands and what they do, sliding up and down when taller than the screen.
    void DrawHelp(int x, int y);
    // The first car's wheels as a line of the frame, and the drive train of the car simulated
    // last in yellow at the top left.
    void DrawCarInfo();
    // Where the help list starts at frame clock t on a screen this high.
    static int HelpListTop(float frameClock, int screenHeight);
    static constexpr int kDebugPrintLines = 15;
    CDebugLog debugLines{kDebugPrintLines};

    // ---- the parameter editor (developer builds: misc/devVer nonzero) ----
    // Opens the editor on a category 0..9 (0 the main page); the category is kept while closed
    // so that F1 reopens it.
    void OpenEditor(int category);
    // Closes it, dropping a value being typed; the category stays.
    void CloseEditor();
    // The editor's page at the overlay's origin; the title 80 pixels below it.
    void DrawEditor(int x, int y);
    void DrawEditor() { DrawEditor(0, 0); }
    bool EditorOpen() const { return editor.open != 0; }
    // The cursor moves by delta within the category's rows; the first shown row follows so the
    // cursor stays among the 15 shown.
    void MoveEditorCursor(int delta);
    // Operations on the parameter row at the cursor: 0 big decrease, 1 small decrease, 2 small
    // increase, 3 big increase, 4/5/6 round a real to 1/0.1/0.01, 7 fine decrease, 8 fine increase.
    void ChangeEditorValue(int operation);
    // Typing a value: the cursor row's value goes into the edit field (reals and integers only);
    // the commit takes the text when it reads as a number, else the field stays open.
    void StartEditValue();
    void CommitEditValue();
    // The command of the header row at the cursor (exit, reset, load, save, a page).
    void EditorCommand();
    // The keypad keys, once per press and only while no Ctrl is held; once a frame.
    void PollEditorKeys();
    // The category's title line, bounded into out.
    void EditorTitle(char* out, size_t size);
    struct EditorState {
        static constexpr int kCategories = 10;
        static constexpr int kVisibleRows = 15;
        int open = 0;
        int typing = 0;           // a value is being typed into the edit field
        int category = 0;         // kept while closed
        int headerRows = 0;
        int paramRows = 0;
        float* values = nullptr;  // the values the category edits; null: none
        const GParamDesc* table = nullptr;
        int cursor[kCategories] = {};
        int firstRow[kCategories] = {};
        uint8_t held[256] = {};   // the keys held at the last poll, so each acts once per press
    } editor;
    GEditField* EditorField() { return m_editField.get(); }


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
    // The catalogue entry whose key is `truckName` (without regard to case; the first when none
    // is); null without a catalogue.
    const CCarEntry* TruckEntry(const char* truckName) const;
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
        CCamera* camera = nullptr;   // the view's follow camera, owned by the simulation world
    };
    std::vector<PlayerView> playerViews;
    // The split screen: the two views side by side (1) or stacked (0); -1 one view.
    int splitSideBySide = -1;

    // Samples the controls of every truck a player on this computer drives (once a tick) into
    // the trucks, the record stream and, on a network client, the server.
    void SampleLocalInputs();
    // The same with every control let go but the hand brake: a network race under a screen.
    void ReleaseLocalInputs();
    // The network side of a network race once every computer has loaded; null in a local race.
    CNetRace* NetRace() { return m_netRace.get(); }
    // The game's network session, where the program has one (it may be stopped); null else.
    GNetSession* Session() const;
    // A client's race clock: behind its server's by more than this (ms) it jumps; less, it
    // closes the gap by 1/kClockShare of it a frame, at most half the frame and kClockSlewMs.
    static constexpr int64_t kClockJumpMs = 500;
    static constexpr int64_t kClockShare = 8;
    static constexpr int64_t kClockSlewMs = 50;
    // Ticks a client's clock may run past the newest state of its server: four states' worth,
    // which states late by a LAN's jitter never reach.
    static constexpr int64_t kClockLeadTicks = 40;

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
    // "Restart" and try-again's Yes. A network race's second race is its server's to start: on
    // the server it restarts the race on every computer still joined; a client waits for that
    // (waitingForServer, said on screen), or goes back to the menus when its server is gone.
    void Restart();
    // The server started the race again: a client's race goes back to the countdown with it,
    // whatever screen it showed.
    void RestartWithServer();
    int waitingForServer = 0;   // a client's player asked for another race; the server starts it
    static constexpr const char* kWaitingForServerText = "Waiting for the server to start the race again";
    // The start slot of every car: the start positions (at most 32) in an order drawn from the
    // race stream; the slots past them -3, -5, -7 ...
    void ShuffleStartSlots();
    // The race's rows for the results, in the world's car order, each as its car stands.
    std::vector<RaceCarResult> ResultRows() const;
    // Enters the results in the driver database, dated by `dateClock`; every truck then holds
    // the result recorded for it (a computer's car still racing its estimated finish or its
    // wreck; a human player's car still racing stays so, not finished).
    void RecordResults();
    // A client's results wait (true) until its server's states show the trucks settled.
    bool AwaitsServersResults();
    CRaceRules* Rules() { return m_rules.get(); }

    // ---- the players' HUDs ----
    // A centre message in white on every player camera (style 0..2; subtitle may be null).
    void ShowMessageAll(int style, const char* text, const char* subtitle, float size);
    // Every player camera's HUD fades in (show) or out over `seconds`.
    void ShowHudAll(int show, float seconds);
    // Once a frame after the steps: every camera's HUD moves on by the simulation time since the
    // last update (nothing the first time).
    void UpdateHuds();
    // The 2D pass: every camera draws its HUD into its view, unless the switch NO_HUD is on.
    void DrawHuds();
    float hudClock = 0.0f;   // the simulation clock at the last HUD update; 0 before the first

    // The race's current simulation tick.
    uint32_t CurrentTick() const { return currentTick; }

    // Steps one frame may take before the rest of the backlog is dropped (one more is taken).
    static constexpr int kStepCap = 25;

    uint32_t currentTick = 0;
    uint64_t raceStartMs = 0;   // by the world's clock; the tick counts from here
    uint64_t resultsAwaitedSince = 0;   // a client's wait for its server's results began (0: none)
    uint64_t clockFrameMs = 0;      // the world's clock at the last frame's steps
    bool clientClockSet = false;    // a client's clock has been put on its server's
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
    // How the race was started: as a network game's server or client, or on this computer alone.
    // Whether this computer is a client now is the session's to say (its server may have gone).
    enum RunMode : int { kRunServer = 0, kRunClient = 1, kRunLocal = 2 };
    int runMode = kRunLocal;
    bool IsNetworkRace() const { return runMode != kRunLocal; }
    int holdLoading = 0;        // the loading screen holds the load while it asks a question
    // The loading screen while it is open (it registers itself); null: nothing shows progress.
    CLoadingScreen* loadingScreen = nullptr;
    // The ambience sounds A and B (kNoSound: none), and the frame clock of the last upkeep.
    uint32_t ambientSounds[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float ambientUpkeep = 0.0f;
    CLevelChoice choice;
    GView* view = nullptr;   // owned by the world
    CCar* playerCar = nullptr;   // player 1's truck, owned by the simulation world

    // The loading progress of the world (first half of the bar) and of the textures (second
    // half): the loading screen shows it, then one frame runs; while the screen holds the load,
    // frames keep running. 0 (stop loading) once leaving was asked for.
    class CLevelProgress : public GLevelProgress, public GTextureProgress {
    public:
        CLevelProgress(CLevel& level, int secondHalf) : m_level(level), m_secondHalf(secondHalf) {}
        int Progress(const char* text, float fraction) override;
        int ShowsScreen() override { return m_level.loadingScreen != nullptr; }

    private:
        CLevel& m_level;
        int m_secondHalf;
    };
    // While the race's pixmap sets load, the network session is serviced.
    class CSetLoadProgress : public GLoadProgress {
    public:
        explicit CSetLoadProgress(CLevel& level) : m_level(level) {}
        bool OnProgress(uint64_t done, uint64_t total) override;

    private:
        CLevel& m_level;
    };

private:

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
    // The 2D pass: the split-screen divider, the overlays, the open screen or "Paused", the
    // version line and the pointer.
    void Draw2D();
    // The archives (0 when they cannot be read) and the race's pictures and fonts from them.
    int LoadRaceResources();
    // After a load that failed: a network race's session hears of it; 0.
    int SayLoadFailed();
    // The sound fade factor at frame clock t.
    float SoundFade(float t);
    // The screen rectangle the race draws into.
    GRect FullScreen() const;

    // The race rules for the loaded level, seeded from the race seed and made the trucks' race.
    void CreateRules();
    // A network race's link to the other computers, made once every computer has loaded.
    void CreateNetRace();
    // A network race's report lines after a frame's steps (from tick `fromTick` on): when its
    // clock passed each whole five seconds, on the system's clock, and the places when they
    // changed.
    void LogNetworkRace(uint32_t fromTick, uint64_t nowMs);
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
    // The typed commands' parts: the "On"/"Off" message, the renderer setting a command toggles
    // (null for others), the light jobs, the editor.
    void ShowCommandState(const char* description, int on);
    static int* RendererFlag(GRend& rend, int id);
    int RunLightJob(int id);
    int OpenEditorCategory(int category);
    // Draws the editor's page when it is open; false when it is not.
    bool DrawEditorPage(int x, int y);
    // The lines the race adds to every frame: the frame rates and "USE AI", then the first
    // car's driving state.
    void AddFrameLines();
    void AddDrivingStateLine();
    void SavePosition();

    // The players' cameras as the race rules and the trucks reach them, with what the HUD shows.
    class HudDisplay;
    std::unique_ptr<CCameraDisplay> MakeCameraDisplay();
    // Whether the address is one of the world's cameras now.
    bool IsCamera(intptr_t address) const;
    // 3271 to 3273 on the camera they name.
    int OnCameraMessage(const GMessage& message);
    static const char* HudText(const char* english);

    // The editor's keys and characters while a value is typed, and F1; 1 when taken.
    int OnEditorMessage(const GMessage& message);
    // Points the editor at the open category's rows and values as the race stands now (the
    // camera, its truck and the cars may have changed since the last frame).
    void BindEditor();
    // What a changed value of the category sets going: the followed car, the rescue settings,
    // gravity and the ambience.
    void ApplyEditorChange();
    CCamera* EditorCamera();
    // The edit field values are typed into: 500 x 40, at most 100 characters, yellow, hidden.
    void CreateEditorField();
    std::unique_ptr<GEditField> m_editField;
    std::unique_ptr<CRaceRules> m_rules;
    std::unique_ptr<CNetRace> m_netRace;
    std::string m_loggedPlaces;
    CRecordBuffer* RecordStream();

    GWorldServices* m_worldServices = nullptr;
    CRaceServices* m_race = nullptr;
    GLightCalc* m_hookedCalc = nullptr;
    CLevelProgress m_worldProgress{*this, 0};
    CLevelProgress m_textureProgress{*this, 1};
    bool m_displayStarted = false;
    bool m_startFailed = false;
    bool m_soundStarted = false;
    bool m_levelLoaded = false;
    bool m_cameraModesRead = false;
    std::unique_ptr<CCameraDisplay> m_cameraDisplay;
};
