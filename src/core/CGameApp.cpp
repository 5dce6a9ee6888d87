#include "core/CGameApp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/GClass.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "sys/SysDir.h"
#include "sys/SysMessageBox.h"
#include "sys/SysProcess.h"

namespace {

// Whether the program's own command line holds the word "-reg" (any case; double quotes group
// words). Stands in until the command-line split takes the option out of the word list.
bool HasRegistryOption(const char* commandLine)
{
    std::string word;
    bool quoted = false;
    for (const char* c = commandLine ? commandLine : "";; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            continue;
        }
        if (*c && (quoted || (*c != ' ' && *c != '\t'))) {
            word += *c;
            continue;
        }
        if (word.size() == 4 && (word[0] == '-') && (word[1] | 32) == 'r' && (word[2] | 32) == 'e' &&
            (word[3] | 32) == 'g')
            return true;
        word.clear();
        if (!*c) return false;
    }
}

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

} // namespace

CGameApp::CGameApp() : game(this), input(this)
{
    osInfo.Read();
    InitByteTables();
    ResetSwitches();
    screenSaverWasOn = sys::DisableScreenSaver() ? 1 : 0;
}

CGameApp::~CGameApp()
{
    if (screenSaverWasOn) sys::RestoreScreenSaver();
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
    std::snprintf(netGameId, sizeof netGameId, "%s", "brakkard");

    // Configuration storage: the registry on request, else the ".qv" files of the current folder;
    // without any, the registry's settings, saved into the current folder from then on.
    GConfig& config = gc->config;
    if (HasRegistryOption(commandLine)) {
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

    instance = instanceHandle;

    // A recorded error is explained once, at the end of the run.
    if (errorState.HasError()) {
        const char* text = errorState.Message();
        sys::ShowMessageBox(window, text, "Kestrundo", sys::kMbOk | sys::kMbIconError);
    }
    return 1;
}
