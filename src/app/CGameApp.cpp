#include "app/CGameApp.h"

#include "menu/CPlaneFactory.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gfx2d/CMode.h"
#include "core/GClass.h"
#include "core/GCommandLine.h"
#include "core/GDataFiles.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "race/CCamera.h"
#include "race/CRaceSetup.h"
#include "sound/GSoundStart.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"
#include "sys/SysMessageBox.h"
#include "sys/SysProcess.h"
#include "sys/SysWindow.h"

namespace {

// Reads a log path of section Path into one of gc's 256-character fields. A longer one is not cut
// (that would name some other file): the log stays off and the warning says why.
void ReadLogPath(const char* key, char (&path)[256], int& enabled, std::string& tooLong)
{
    char text[GConfigBase::kValueSize];
    gc->config.GetString("Path", key, text, sizeof text, "");
    std::size_t n = std::strlen(text);
    if (n >= sizeof path) {
        tooLong += tooLong.empty() ? key : std::string(", ") + key;
        n = 0;
    }
    std::memcpy(path, text, n);
    path[n] = '\0';
    enabled = path[0] ? 1 : 0;
}

// The options that may also come from Path/"Command Line", which is put directly in front of the
// command line as the program received it (no blank between: a value without a trailing blank
// runs into the first word).
void TakeRunOptions(CGameApp& app, const char* received)
{
    char prefix[GConfigBase::kValueSize];
    gc->config.GetString("Path", "Command Line", prefix, sizeof prefix, "");
    std::string text = std::string(prefix) + received;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* words[kCommandLineRoom];
    int count = kCommandLineRoom;
    SplitCommandLine(buffer.data(), words, &count);

    app.languageMode = TakeOptionFlag(words, &count, "-lng");
    if (TakeOptionString(words, &count, "-savePos", app.savePosFile))
        sys::RemoveFile(app.savePosFile);   // the race writes this run's poses afresh
    app.fastStart = TakeOptionFlag(words, &count, "-fast");
    app.recordRequest = TakeOptionString(words, &count, "-rec", app.recordFile);
    app.switches[kSwitchEdit] = TakeOptionFlag(words, &count, "-edit") ? 1.0f : 0.0f;
    app.replayRequest = !app.recordRequest && TakeOptionString(words, &count, "-rep", app.replayFile);
    app.allCars = TakeOptionFlag(words, &count, "-allCars");
    app.allTracks = TakeOptionFlag(words, &count, "-allTracks");
    if (!app.fastStart && TakeOptionFlag(words, &count, "-ask"))
        app.fastStart = sys::ShowMessageBox(nullptr, "Fast???", "Ask", sys::kMbYesNo) == sys::kIdYes;
    app.fastCar = app.fastLevel = app.fastLevelVar = -1;
    app.fastCarName[0] = app.fastLevelName[0] = app.fastLevelVarName[0] = '\0';
    int found = TakeOptionInt(words, &count, "-car", &app.fastCar);
    found |= TakeOptionString(words, &count, "-carName", app.fastCarName);
    found |= TakeOptionInt(words, &count, "-level", &app.fastLevel);
    found |= TakeOptionString(words, &count, "-levelName", app.fastLevelName);
    found |= TakeOptionInt(words, &count, "-levelVar", &app.fastLevelVar);
    found |= TakeOptionString(words, &count, "-levelVarName", app.fastLevelVarName);
    if (found) app.fastStart = 1;
}

// A switch is 1.0 or 0.0.
float SwitchValue(bool on)
{
    return on ? 1.0f : 0.0f;
}

// The language and the list of archives, all below Path/dir (the program's folder when empty).
void LoadLanguageAndDataFiles(CGameApp& app)
{
    char language[256];
    gc->config.GetString("lang", "lang", language, sizeof language, "English");
    char dir[GConfigBase::kValueSize];
    gc->config.GetString("Path", "dir", dir, sizeof dir, "");
    gc->config.GetString("Path", "dir", dir, sizeof dir, std::string(dir).c_str());
    app.drivers.SetFolder(dir);
    app.drivers.Load();
    app.dataFiles.SetFolders("dir");
    if (app.languageMode)
        gc->language.LoadFromConfig(language);
    else
        gc->language.LoadLanguages(&app, language);

    for (const char* name : {"data\\r_global.wmw", "data\\r_game.wmw", "data\\kz_tracks.wmw"})
        app.dataFiles.AddSoundArchive(new GDataFile(&app, "dir", name, 0, 0, 0));
    for (const GArchiveName& a : kPixmapArchiveNames)
        app.dataFiles.AddPixmapArchive(new GDataFile(&app, "dir", a.name, a.id15, a.id16, a.id32));
}

} // namespace

CGameApp::CGameApp() : game(this), searchPaths(this)
{
    InitByteTables();
    osInfo.Read();
    ResetSwitches();
    colorWhite.Set(255, 255, 255);
    colorGrey.Set(128, 128, 128);
    colorYellow.Set(255, 255, 0);
    colorDarkYellow.Set(160, 120, 0);
    CMode::SetPlaneFactory(&CreateMenuPlane);
    // What the world's nodes and views reach of the program; the renderer joins at a display start.
    world.context.registry = &nodeRegistry;
    world.context.switches = switches;
    world.context.shadow = &shadow;
    shadow.app = &world.context;
    world.context.lightCalc = &lightCalc;
    world.context.queue = &queue;
    world.context.meteo = &meteo;
    meteo.app = &world.context;
    meteo.level = &levelDesc;
    world.context.track = &track;
    track.app = &world.context;
    world.context.drawAIDebug = [this](GView* view) { rigidBodies.aiGraph.DrawDebug(view); };
    world.context.simClock = &simClock;
    // The rigid-body world answers the world's physics calls and plays the level's motion file
    // on its nodes when trigger zones ask.
    world.context.physics = &rigidBodies;
    rigidBodies.SetScene(&world);
    rigidBodies.sound = &sound;
    rigidBodies.params = &gameParams;
    rigidBodies.frameClock = &frameClock;
    // What the trucks reach: key bindings and typed commands, controllers, configuration,
    // developer switches and ground materials.
    rigidBodies.bindings = &game;
    rigidBodies.input = &input;
    rigidBodies.config = gc ? &gc->config : nullptr;
    rigidBodies.switches = switches;
    rigidBodies.materials = &g_groundMaterials;
    world.context.loadMotionFile = [this](const char* path) { rigidBodies.LoadFile(path); };
    // A race sets up its lap, wrecks and items on every level it loads.
    world.context.objectsPlaced = [this] {
        if (liveLevel) CRaceSetup(world, checkpoints, &sharedRandom).SetupGameMode(drivers, levelDesc);
    };
    world.context.fx.pool = &particles;
    world.context.fx.simClock = [this] { return simClock; };
    // The wheel emitters draw with the ground materials' blocks; their sprites are named by the
    // materials' built-in values and bound at every level load.
    g_groundMaterials.InitGroundMaterialDescs();
    world.context.fx.ground = &g_groundMaterials;
    // The marks the wheels leave take their colour and amounts from the same materials.
    track.ground = &g_groundMaterials;
    world.context.vertexBits = &nodeBits;
    world.context.walkObjectFolders = [this](GSearchVisitor& visitor) {
        searchPaths.Walk(GSearchPaths::kObjects, visitor, 1);
    };
    world.context.firstWorldFolder = [this] {
        std::string folder;
        searchPaths.Begin(GSearchPaths::kWorld);
        return searchPaths.Next(folder) ? folder : std::string();
    };
    rendGL.SetScene(&scene);
    rendDX.SetScene(&scene);
    screenSaverWasOn = sys::DisableScreenSaver() ? 1 : 0;
}

CGameApp::~CGameApp()
{
    if (screenSaverWasOn) sys::RestoreScreenSaver();
    // The rigid-body world goes before the world whose trigger zones would call it while dying.
    world.context.physics = nullptr;
    graphics.UnloadAll();
    // The scene goes before the renderers that hold it.
    rendGL.SetScene(nullptr);
    rendDX.SetScene(nullptr);
}

void CGameApp::ResetSwitches()
{
    ResetParams(kDevSwitchTable, kSwitchCount, switches);
}

int CGameApp::Main(void* instanceHandle, char* commandLine)
{
    window = nullptr;
    windowTopmost = 0;
    windowShouldBeTopmost = 0;

    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    randomVariant = (Random() >> 4) % 3;

    // The command line as the program received it, split into words in a working copy.
    const char* received = commandLine ? commandLine : "";
    std::vector<char> buffer(received, received + std::strlen(received) + 1);
    char* words[kCommandLineRoom];
    int count = kCommandLineRoom;
    SplitCommandLine(buffer.data(), words, &count);

    std::snprintf(netGameId, sizeof netGameId, "%s", "brakkard");

    // Configuration storage: the registry on request, else the ".qv" files of the current folder;
    // without any, the registry's settings, saved into the current folder from then on.
    GConfig& config = gc->config;
    LogHoldWarnings();   // until the configuration has said where the warning log goes
    if (TakeOptionFlag(words, &count, "-reg")) {
        config.OpenRegistry("Vellora", "quillon");
    } else {
        std::string folder = sys::CurrentFolder();
        if (folder.empty()) folder.push_back('.');
        if (!config.OpenDirectory(folder.c_str(), 0)) {
            config.OpenRegistry("Vellora", "quillon");
            config.SetStorage(GConfig::kFolder, folder.c_str());
        }
    }

    // Logs.
    std::string tooLong;
    ReadLogPath("Raport", gc->raportPath, gc->raportEnabled, tooLong);
    ReadLogPath("Trace", gc->tracePath, gc->traceEnabled, tooLong);
    ReadLogPath("Warning", gc->warningPath, gc->warningEnabled, tooLong);
    LogRaport("RAPORT");
    LogBeginWarnings("WARNING");
    if (!tooLong.empty()) LogWarning("Path/%s longer than 255 characters: that log is off", tooLong.c_str());
    LogRaport("CCar= %d; CRigidBody = %d; CControl %d; GColRigidBody %d", static_cast<int>(sizeof(CCar)),
              static_cast<int>(sizeof(CRigidBody)), static_cast<int>(sizeof(CControl)),
              static_cast<int>(sizeof(GColRigidBody)));
    LogRaport("RBodyParamsStatic %d, RBodyParamsDynamic %d, RBodyParamsDynamicTemp %d,  RBodyParamsImpulse %d, "
              "GRBodyState %d CDamage %d",
              static_cast<int>(sizeof(RBodyParamsStatic)), static_cast<int>(sizeof(RBodyParamsDynamic)),
              static_cast<int>(sizeof(RBodyParamsDynamicTemp)), static_cast<int>(sizeof(RBodyParamsImpulse)),
              static_cast<int>(sizeof(GRBodyState)), static_cast<int>(sizeof(CDamage)));

    textures.ReadConfig();

    searchPaths.Build(&count, words);

    switches[kSwitchOptEnvAndMicro] = SwitchValue(config.GetInt("text", "optEnvAndMicro", 0) != 0);
    switches[kSwitchNoSmoke] = SwitchValue(config.GetInt("particles", "smokes", 1) == 0);
    switches[kSwitchNoStone] = SwitchValue(config.GetInt("particles", "stones", 1) == 0);
    switches[kSwitchNoSpark] = SwitchValue(config.GetInt("particles", "sparks", 1) == 0);
    switches[kSwitchNoHud] = SwitchValue(config.GetInt("hud", "active", 0) == 0);

    colorWhite = config.GetColor("menu", "colorWhite", colorWhite);
    colorGrey = config.GetColor("menu", "colorGrey", colorGrey);
    colorYellow = config.GetColor("menu", "colorYellow", colorYellow);
    colorDarkYellow = config.GetColor("menu", "colorDarkYellow", colorDarkYellow);
    colorRed = config.GetColor("menu", "colorRed", GColor24{}.Set(255, 0, 0));
    colorButtonNormal = config.GetColor("menu", "colorButtonNormal", GColor24{}.Set(105, 110, 118));
    colorButtonMouseUnder = config.GetColor("menu", "colorButtonMouseUnder", GColor24{}.Set(255, 255, 255));
    colorButtonClicked = config.GetColor("menu", "colorButtonClicked", GColor24{}.Set(255, 245, 245));
    colorButtonSelected = config.GetColor("menu", "colorButtonSelected", GColor24{}.Set(255, 255, 255));

    gameParams.Load();
    LoadAllCameraModes(config);

    TakeRunOptions(*this, received);

    useWinForCapturing = config.GetInt("rend", "useWinForCapturing", 0);
    radarAutoScale = config.GetInt("hud", "radarAutoScale", 0);
    autoMicro = config.GetInt("text", "autoMicro", 0);
    autoMicroScale = config.GetFloat("text", "autoMicroScale", 1.0f);
    world.context.mesh.autoMicro = autoMicro;
    world.context.mesh.autoMicroScale = autoMicroScale;
    showVersion = config.GetInt("misc", "showVersion", 0);
    noAI = config.GetInt("misc", "noAI", 0);
    devVer = config.GetInt("misc", "devVer", 0);

    textures.ScanTextureFolders();
    world.OpenLibraries();
    shadow.InitTables();

    UpdateClock();

    levels.Build(config, this);
    cars.Build(config, this);
    const char* emptyCatalogue = nullptr;
    if (!levels.CheckNotEmpty(&emptyCatalogue) || !cars.CheckNotEmpty(&emptyCatalogue)) {
        sys::ShowMessageBox(nullptr, emptyCatalogue, "Exit", sys::kMbOk);
        return 0;
    }

    for (int i = 0; i < 6; ++i) {
        char key[24];   // room for any int, so the format cannot be cut
        char text[GConfigBase::kValueSize];
        std::snprintf(key, sizeof key, "name %d", i);
        config.GetString("game", key, text, sizeof text, "xx");
        gameModeNames[i] = text;
        std::snprintf(key, sizeof key, "desc %d", i);
        config.GetString("game", key, text, sizeof text, "???");
        gameModeDescriptions[i] = text;
    }

    LogRaport("Engine Raport");
    LogRaport("%s", std::string(55, '*').c_str());

    LoadLanguageAndDataFiles(*this);

    instance = instanceHandle;
    // The version line with the back end comes when the display has started (StartDisplay).

    if (!sys::RegisterWindowClass(instance, "Kestrundo", 108, &CGameApp::StaticWindowProc)) {
        sys::ShowMessageBox(window, "Main window class initialization error", "Kestrundo", sys::kMbOk);
        return 0;
    }

    window = nullptr;
    if (config.GetInt("path", "highPriority", 1)) sys::RaisePriority();

    // A game shell whose menus (or its race, on a fast start) could not start stopped as a start-up
    // does, whatever its box below says (no display, no archives): whatever started the program
    // learns it from the exit status. An error recorded in a run that started is the run's own
    // result.
    int ran = 1;
    if (game.Init()) {
        ran = game.Run();
        input.Stop();
        game.Destroy();
    }

    // A recorded error is explained once, at the end of the run.
    if (errorState.HasError()) {
        const char* text = errorState.Message();
        if (currentMode) currentMode->pointer.UseSystemCursor(1);
        sys::ShowMessageBox(window, text, "Kestrundo", sys::kMbOk | sys::kMbIconError);
        if (currentMode) currentMode->pointer.UseSystemCursor(0);
    }
    if (languageMode) {
        gc->language.WriteInl(this);
        gc->language.WriteLng(this);
    }
    return ran;
}

int CGameApp::StartSound(int menu)
{
    return StartGameSound(sound, music, gc->config, menu);
}

void CGameApp::StopSound()
{
    StopGameSound(sound, music);
}
