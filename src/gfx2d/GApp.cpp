#include "gfx2d/GApp.h"

#include "core/GClass.h"
#include "sys/SysClock.h"
#include "sys/SysWindow.h"

GApp::GApp() : graphics(this), messageList(-1), dataFiles(this), typedCommands(this)
{
    if (gc) {
        nextApp = gc->firstApp;
        gc->firstApp = this;
    }
}

GApp::~GApp()
{
    if (!gc) return;
    for (GApp** link = &gc->firstApp; *link; link = &(*link)->nextApp) {
        if (*link == this) {
            *link = nextApp;
            break;
        }
    }
}

int GApp::PumpMessages(uint64_t* pausedMs)
{
    if (pausedMs) *pausedMs = 0;
    if (!sys::DispatchWindowMessages(window, accelerators, &exitCode)) return 0;
    if (active || !window) return 1;
    // In the background the game does nothing: sleep until the system has messages for us, and
    // report how long that took so that delayed messages keep their distance to the present.
    uint64_t start = sys::Milliseconds();
    int result = 1;
    while (!active && window) {
        sys::WaitForWindowMessages(250);
        if (!sys::DispatchWindowMessages(window, accelerators, &exitCode)) {
            result = 0;
            break;
        }
    }
    if (pausedMs) *pausedMs = sys::Milliseconds() - start;
    return result;
}
