#pragma once
#include <cstdint>

#include "core/GAppState.h"
#include "core/GDataFiles.h"
#include "core/GDevSwitches.h"
#include "core/GErrorState.h"
#include "core/GInput.h"
#include "core/GMessageQueue.h"
#include "core/GOsInfo.h"
#include "core/GPathMacros.h"
#include "core/GTypedCommands.h"

// The part of the application object that the foundation and the renderers reach: the message
// queue, the main window and its state, the data-file list, the typed commands, the clocks, the
// error state and the developer switches. Constructing one puts it at the front of gc's chain of
// application objects; destroying it takes it out again. Higher folders derive from it (GApp adds
// the 2D graphics) and the application shell fills in the hooks.
class GAppBase {
public:
    GAppBase();
    virtual ~GAppBase();
    GAppBase(const GAppBase&) = delete;
    GAppBase& operator=(const GAppBase&) = delete;

    virtual void Idle() {}
    // Every key, character and mouse message counts as input: it ends the idle state.
    virtual void WakeFromIdle() {}
    // A renderer changed the desktop's display mode (the shell puts it back at the end).
    virtual void OnDisplayModeChanged() {}
    // What the main window's procedure receives as its creation parameter: the application shell
    // answers itself; a bare base gives null, and its window answers every message with 0.
    virtual void* WindowUserData() { return nullptr; }
    // True while the program must keep running with its window in the background. A bare base
    // never does; the game does while its network session runs, since the other computers wait
    // for its answers and a host that sleeps drops them all.
    virtual bool RunsInBackground() const { return false; }

    // Delivers every waiting window message (accelerators first). While the window is inactive it
    // waits for messages until the window is active again and reports that time in *pausedMs,
    // unless RunsInBackground says otherwise: then it returns at once, as for an active window.
    // 0 when the pump was asked to quit (exitCode holds the code), else 1.
    int PumpMessages(uint64_t* pausedMs);

    GMessageQueue queue;
    void* window = nullptr;        // main window, created by the renderer at a display start
    void* instance = nullptr;
    void* accelerators = nullptr;  // current accelerator table
    int active = 1;                // the window is active
    int exitCode = 0;              // of the message loop
    int windowTopmost = 0;
    int windowShouldBeTopmost = 0;
    GDataFiles dataFiles;
    GTypedCommands typedCommands;
    GOsInfo osInfo;
    GErrorState errorState;
    GAppState appState;
    GPathMacros pathMacros;
    GInput input;
    float switches[kSwitchCount] = {};   // developer switches by DevSwitch number
    float frameClock = 0.0f;       // seconds
    float simClock = 0.0f;         // seconds
    GAppBase* nextApp = nullptr;
};
