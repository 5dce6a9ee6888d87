#pragma once
#include <cstdint>

#include "core/GDataFiles.h"
#include "core/GMessageQueue.h"
#include "core/GTypedCommands.h"
#include "gfx2d/GDirtyRects.h"
#include "gfx2d/GMessageList.h"
#include "gfx2d/GraphicServer.h"

// Base of the application object: the services every mode reaches first. Constructing one puts
// it at the front of gc's chain of application objects; destroying it takes it out again.
class GApp {
public:
    GApp();
    virtual ~GApp();
    GApp(const GApp&) = delete;
    GApp& operator=(const GApp&) = delete;

    virtual void Idle() {}

    // Delivers every waiting window message (accelerators first). While the window is inactive it
    // waits for messages until the window is active again and reports that time in *pausedMs.
    // 0 when the pump was asked to quit (exitCode holds the code), else 1.
    int PumpMessages(uint64_t* pausedMs);

    GMessageQueue queue;
    GraphicServer graphics;
    void* window = nullptr;        // main window, created by the renderer at a display start
    void* instance = nullptr;
    void* accelerators = nullptr;  // current accelerator table
    int active = 1;                // the window is active
    int exitCode = 0;              // of the message loop
    GDirtyRects dirtyRects;
    GMessageList messageList;
    GDataFiles dataFiles;
    GTypedCommands typedCommands;
    float frameClock = 0.0f;       // seconds
    float simClock = 0.0f;         // seconds
    GApp* nextApp = nullptr;
};
