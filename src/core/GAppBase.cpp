#include "core/GAppBase.h"

#include "core/GClass.h"
#include "sys/SysClock.h"
#include "sys/SysWindow.h"

GAppBase::GAppBase() : dataFiles(this), typedCommands(this), input(this)
{
    if (gc) {
        nextApp = gc->firstApp;
        gc->firstApp = this;
    }
}

GAppBase::~GAppBase()
{
    if (!gc) return;
    for (GAppBase** link = &gc->firstApp; *link; link = &(*link)->nextApp) {
        if (*link == this) {
            *link = nextApp;
            break;
        }
    }
}

int GAppBase::PumpMessages(uint64_t* pausedMs)
{
    if (pausedMs) *pausedMs = 0;
    if (!sys::DispatchWindowMessages(window, accelerators, &exitCode)) return 0;
    if (active || !window || RunsInBackground()) return 1;
    // In the background the game does nothing: sleep until the system has messages for us, and
    // report how long that took so that delayed messages keep their distance to the present.
    uint64_t start = sys::Milliseconds();
    int result = 1;
    while (!active && window && !RunsInBackground()) {
        sys::WaitForWindowMessages(250);
        if (!sys::DispatchWindowMessages(window, accelerators, &exitCode)) {
            result = 0;
            break;
        }
    }
    if (pausedMs) *pausedMs = sys::Milliseconds() - start;
    return result;
}
