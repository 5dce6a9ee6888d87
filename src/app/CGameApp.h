#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/CGame.h"
#include "app/CGameScene.h"
#include "gfx2d/GApp.h"
#include "gfx2d/CMode.h"
#include "core/GDevSwitches.h"
#include "core/GAppState.h"
#include "core/GErrorState.h"
#include "core/GInput.h"
#include "core/GMath.h"
#include "core/GOsInfo.h"
#include "core/GPtrArray.h"
#include "core/GPathMacros.h"
#include "core/GSearchPaths.h"
#include "net/GNetHost.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CCarList.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelDesc.h"
#include "race/CLevelList.h"
#include "race/CRaceServices.h"
#include "race/CRecordBuffer.h"
#include "race/GCheckpoint.h"
#include "sim/GameParams.h"
#include "render/d3d8/GRendDX.h"
#include "render/gl/GRendGL.h"
#include "render/image/TextManager.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GroundMaterials.h"
#include "sound/GMusicStream.h"
#include "sound/GSound.h"
#include "sound/GSoundServices.h"
#include "world/GBitSet.h"
#include "world/GFrameItem.h"
#include "world/GLightCalc.h"
#include "world/GMeteo.h"
#include "world/GNodeRegistry.h"
#include "world/GParticlePool.h"
#include "world/GShadow.h"
#include "world/GTrack.h"
#include "world/GWorld.h"
#include "world/GWorldServices.h"

class CMode;
class CMenu;
class CLevel;
class GRend;

// The one application object: it owns every long-lived service of the program by value, so all
// of them exist for the whole run. Members are constructed in declaration order and destroyed in
// reverse; the order matters (the driver database writes into the configuration as it goes, the
// renderers outlive the texture manager that uses them).
class CGameApp : public GApp,
                 public GSoundServices,
                 public GNetServices,
                 public GNetHost,
                 public GWorldServices,
                 public CRaceServices,
                 public GTextureOwner {
public:
    CGameApp();
    ~CGameApp() override;

    // Runs the start-up sequence and the game; 1 after a normal run, 0 when start-up stopped
    // (the game's display could not start included, and a fast start whose race did not start).
    int Main(void* instance, char* commandLine);
    // Starts the display through the configured back end (display/type 1 Direct3D, else OpenGL),
    // asking the user before each retry; the menu always starts at 800 x 600. 1 when a renderer
    // started (and input with it), 0 otherwise.
    int StartDisplay(int menu) override;
    // Stops the active renderer, if any; 1.
    int StopDisplay() override;
    // Writes the version and the back end that runs (displayType) to the report log, when the
    // display has started with a back end not reported yet.
    void ReportBackEnd();
    int reportedDisplayType = -1;
    GRect ScreenRect() const override { return game.screenRect; }
    GRect ClientRect() const override { return game.clientRect; }
    int Windowed() const override { return game.windowed; }
    void PlayInterfaceSound(int soundId) override;
    // Network notices and polls, and sound copies that ended (CGameAppServices.cpp).
    void OnServiceMessage(CMode& mode, const GMessage& message) override;
    void OnDisplayModeChanged() override { game.displayModeChanged = 1; }
    void* WindowUserData() override { return this; }
    int BlinkBinary() const override { return gameParams.BLINK_BIN != 0.0f; }

    // What the world's and the race's widgets reach.
    GWorld& World() override { return world; }
    TextManager& Textures() override { return textures; }
    // What the texture manager reaches.
    GRend* ActiveRenderer() override { return activeRend; }
    float SimulationClock() override { return simClock; }
    void WalkTextureFolders(GSearchVisitor& visitor) override { searchPaths.Walk(GSearchPaths::kTextures, visitor, 1); }
    std::string ExpandPath(const char* path) override { return pathMacros.Expand(path, 1); }
    GShadow& Shadows() override { return shadow; }
    void SetLodCrossFade(int on) override { lodCrossFade = on; }
    void InitRenderer() override;
    int LoadRendererResources() override;
    void ReleaseRendererResources() override;
    std::vector<CCar*>& RaceCars() override { return raceCars; }
    GCheckpointGroups& Checkpoints() override { return checkpoints; }
    CDriverDatabase& Drivers() override { return drivers; }
    GameParams& Params() override { return gameParams; }
    CLevelDesc& Level() override { return levelDesc; }
    GroundMaterialStore& GroundMaterials() override { return g_groundMaterials; }
    // Starts sound for a menu run (menu 1: plain stereo) or a race, and the music stream with it;
    // 1 when sound started. StopSound ends both when sound runs.
    int StartSound(int menu) override;
    void StopSound() override;
    GSound& Sound() override { return sound; }
    CRigidBodyWorld& Bodies() override { return rigidBodies; }
    CRecordBuffer& Record() override { return record; }
    int LoadWads() override { return game.LoadWads(); }
    // The active renderer (when there is one), the tyre tracks, the shadows and the weather read
    // their settings from the configuration again.
    void ReadRenderSettings() override;
    void SetQualityFactor(float factor) override { qualityFactor = factor; }
    GMusicStream& Music() override { return music; }
    GNetSession& Net() override { return net; }
    // What the network session reads of this computer: its active players and the game's
    // identifier; the keep-alive's timing line waits in netLoadingLabel for the loading screen.
    int NetLocalPlayerCount() override { return drivers.GetPlayerCount(); }
    GNetLocalPlayer NetLocalPlayer(int i) override;
    const char* NetGameId() override { return netGameId; }
    void NetLoadingLabel(const char* text) override;
    // The developer switches take their table defaults again.
    void ResetSwitches();

    // The procedure of the main window class: the application object is the window's user data,
    // set from the creation parameter; messages before that are answered with 0.
    static intptr_t StaticWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
    // Turns window messages into application messages, key state and mouse input.
    intptr_t WindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
    // Sets the frame clock from the millisecond clock and the simulation clock from the race's
    // tick; returns the milliseconds.
    uint64_t UpdateClock() override;
    // Every key, character and mouse message counts as input: it ends the idle state.
    void WakeFromIdle() override;
    // Enters the idle state (sound muted) after kIdleMs without input, but never while a race runs.
    // Called once a frame.
    void CheckIdle() override;
    // A running network session keeps the game going in the background (see GAppBase), and so
    // does a close asked for there: the quit it posts is handled only by a running loop, and a
    // game asked to end (a window manager's close, a signal) must end without first being shown.
    bool RunsInBackground() const override { return net.IsStarted() || closeRequested; }
    // The window was asked to close (its close button, the system's request to end the program).
    // The running menu or race ends on the quit message the close posts; that message is one
    // message, which a menu that ends in the same frame for a race (a joiner's race starting)
    // overrides or clears. So the request stays set, and CGame::MainLoop ends the game after the
    // menu or race run in which it came, rather than starting the next.
    bool closeRequested = false;
    int BitsPerPixel() const override { return game.bitsPerPixel; }
    static constexpr uint64_t kIdleMs = 20000;

    // Tests: the renderer StartDisplay starts in place of the configured back end (it opens no
    // window and is not owned).
    GRend* displayOverride = nullptr;
    // Tests: called once a frame, in the menu and in a race, where a whole-program test plays the
    // player's part.
    std::function<void()> frameHook;

    CGame game;
    GBitSet nodeBits;
    GSearchPaths searchPaths;
    GMeteo meteo;
    GNodeRegistry nodeRegistry;
    GRendGL rendGL{this};
    GRendDX rendDX{this};
    GShadow shadow;
    GParticlePool particles;
    TextManager textures{this};
    GTrack track;
    GWorld world;
    CRigidBodyWorld rigidBodies;
    uint32_t sharedRandom = 9431459u;   // new driver ids and the race's item placement step it
    CDriverDatabase drivers{&levels, &cars, &sharedRandom};
    GLightCalc lightCalc;
    GNetSession net{this, this};
    GSound sound{this};
    GMusicStream music{this, &sound};
    GPtrArray<GFrameItem> frameItems{10, true};

    intptr_t frameWords[8] = {};

    CLevelDesc levelDesc;
    GameParams gameParams;
    // What both renderers read while they draw (textures, light, sky); they let go of it when the
    // application goes.
    CGameScene scene{textures, levelDesc, world.context};
    float worldSettingReal = 1.0f;
    int worldSettingInt = 1;
    int languageMode = 0;       // "-lng": texts from the configuration, language files written at exit
    CRecordBuffer record;
    GCheckpointGroups checkpoints;
    std::vector<CCar*> raceCars;   // the race's cars in player order, player 1 first (not owned)

    // What the command line asked for (Main's second pass over it).
    char savePosFile[256] = {};        // "-savePos": camera poses are written here
    int recordRequest = 0;
    char recordFile[256] = {};
    int replayRequest = 0;             // never together with a record request
    char replayFile[256] = {};
    int allCars = 0;
    int allTracks = 0;
    int fastCar = -1;                  // truck, level and variant of a fast start, by index ...
    char fastCarName[256] = {};        // ... or by name
    int fastLevel = -1;
    char fastLevelName[256] = {};
    int fastLevelVar = -1;
    char fastLevelVarName[256] = {};

    // Settings read at start-up for the race, world and menu code.
    int useWinForCapturing = 0;        // rend/useWinForCapturing: frame grabs through the window
    int radarAutoScale = 0;            // hud/radarAutoScale
    int autoMicro = 0;                 // text/autoMicro
    float autoMicroScale = 1.0f;       // text/autoMicroScale
    int noAI = 0;                      // misc/noAI: no computer driver acts
    int devVer = 0;                    // misc/devVer: debug keys and typed commands
    std::string gameModeNames[6];      // game/"name %d"
    std::string gameModeDescriptions[6];   // game/"desc %d"

    char netGameId[256] = "brakkard";
    std::string netLoadingLabel;   // shown by the race's loading screen while it is open
    int keyModifiers = 0;
    float qualityFactor = 1.0f;
    int lodCrossFade = 1;       // level-of-detail cross-fading; the model view turns it off
    int idle = 0;
    uint64_t lastInputTime = 0;    // milliseconds of the game clock at the last key or mouse input
    int screenSaverWasOn = 0;

    CLevelList levels;
    CCarList cars;
};
