#include "core/CGameApp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/CMode.h"
#include "core/GClass.h"
#include "core/GCommandLine.h"
#include "core/GDataFiles.h"
#include "core/GLog.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"
#include "sys/SysMessageBox.h"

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
    app.editRequested = TakeOptionFlag(words, &count, "-edit");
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

// The language and the list of archives, all below Path/dir (the program's folder when empty).
void LoadLanguageAndDataFiles(CGameApp& app)
{
    char language[256];
    gc->config.GetString("lang", "lang", language, sizeof language, "English");
    // The driver database takes its folder from Path/dir here once it is part of the build.
    app.dataFiles.SetFolders("dir");
    if (app.languageMode)
        gc->language.LoadFromConfig(language);
    else
        gc->language.LoadLanguages(&app, language);

    for (const char* name : {"data\\r_global.wmw", "data\\r_game.wmw", "data\\kz_tracks.wmw"})
        app.dataFiles.AddSoundArchive(new GDataFile(&app, "dir", name, 0, 0, 0));
    struct Archive {
        const char* name;
        int id15, id16, id32;
    };
    const Archive archives[] = {
        {"data\\r_level.bmb", 7002, 7001, 7000}, {"data\\r_menu.bmb", 5002, 5001, 5000},
        {"data\\kz_hud.bmb", 1103, 1102, 1101},  {"data\\kz_splash.bmb", 2103, 2102, 2101},
        {"data\\r_fonts.bmb", 6002, 6001, 6000},
    };
    for (const Archive& a : archives)
        app.dataFiles.AddPixmapArchive(new GDataFile(&app, "dir", a.name, a.id15, a.id16, a.id32));
}

} // namespace

CGameApp::CGameApp() : game(this), searchPaths(this), input(this)
{
    osInfo.Read();
    ResetSwitches();
}

CGameApp::~CGameApp()
{
    graphics.UnloadAll();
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
    LogWarning("WARNING");
    if (!tooLong.empty()) LogWarning("Path/%s longer than 255 characters: that log is off", tooLong.c_str());
    // The simulation's classes are not part of this build yet: their sizes read 0.
    LogRaport("CCar= %d; CRigidBody = %d; CControl %d; GColRigidBody %d", 0, 0, 0, 0);
    LogRaport("RBodyParamsStatic %d, RBodyParamsDynamic %d, RBodyParamsDynamicTemp %d,  RBodyParamsImpulse %d, "
              "GRBodyState %d CDamage %d",
              0, 0, 0, 0, 0, 0);

    searchPaths.Build(&count, words);
    TakeRunOptions(*this, received);
    LoadLanguageAndDataFiles(*this);

    instance = instanceHandle;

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
    return 1;
}
