#include "app/GProgram.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "sys/SysClock.h"
#include "sys/SysInstance.h"
#include "sys/SysMessageBox.h"
#include "sys/SysProcess.h"

namespace {

// Called by the runtime when an allocation fails; it does not return.
void OutOfMemoryHandler()
{
    sys::ShowSystemCursor(true);
    const char* text = gc ? gc->language.GetString(5)
                          : "Memory allocation error. You do not have enough memory to run the program.";
    sys::ShowMessageBox(nullptr, text, "Kestrundo", sys::kMbOk);
    sys::ShowSystemCursor(false);
    std::exit(-1);
}

} // namespace

int ProcessExitStatus(int runResult, int errorCode)
{
    if (runResult != 1) return kExitStartupStopped;
    return errorCode != 1 ? kExitErrorRecorded : 0;
}

int RunProgram(void* instance, char* commandLine, int* errorCode, const std::function<void(CGameApp&)>& prepare)
{
    if (errorCode) *errorCode = 1;
    sys::Milliseconds();   // the clock counts from here

    std::string lockProblem;
    sys::InstanceLock* lock = sys::AcquireInstanceLock(kInstanceLockName, &lockProblem);
    if (!lock) {
        // Nothing shows on the screen: the running copy has it. Whoever started this one (a
        // terminal, a script) learns why it ended.
        if (lockProblem.empty())
            std::fputs(kAlreadyRunningText, stderr);
        else
            std::fprintf(stderr, "Kestrundo cannot make sure that it runs only once: %s.\n", lockProblem.c_str());
        std::fflush(stderr);
        return 0;
    }

    std::set_new_handler(OutOfMemoryHandler);
    sys::PreloadProgramImage(0x71F);
    for (char* c = commandLine; c && *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    sys::SetQuietErrorMode();
    sys::BeginTimerPeriod();

    GClass* engine = new GClass;
    CGameApp* app = new CGameApp;
    if (prepare) prepare(*app);
    int result = app->Main(instance, commandLine);
    if (errorCode) *errorCode = app->errorState.Code();

    sys::EndTimerPeriod();

    if (sys::DesktopBitsPerPixel() == 8) {
        // A palettised desktop: no launcher; the configuration saves itself with the engine object.
        delete app;
        gc = nullptr;
        delete engine;
        LogCloseFiles();
        sys::ReleaseInstanceLock(lock);
        return result;
    }

    sys::ReleaseInstanceLock(lock);
    // The launcher to start afterwards; read before the application object goes, like the rest.
    int loaderAutoClose = engine->config.GetInt("Path", "LoaderAutoClose", 1);
    std::string loaderDir;
    if (loaderAutoClose) {
        char text[GConfigBase::kValueSize];   // any stored value fits whole: a command is never cut
        engine->config.GetString("Path", "LoaderDir", text, sizeof text, "");
        loaderDir = text;
    }
    delete app;
    engine->config.Close();
    gc = nullptr;
    delete engine;
    LogCloseFiles();

    if (loaderAutoClose && !loaderDir.empty()) sys::StartProgram(loaderDir.c_str());
    return result;
}
