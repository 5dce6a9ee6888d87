/*
 * Each frame pumps window messages, delays pending ones by the reported pause, drains the queue,
 * ticks the mode and shows an empty scene.
 */
#include "gfx2d/CModeLoop.h"

#include "gfx2d/GApp.h"
#include "gfx2d/CMode.h"
#include "render/GRend.h"

int RunModeFrames(CMode& mode)
{
    GApp& app = *mode.app;
    while (!mode.quit && app.appState.Get() != kAppStateQuit) {
        uint64_t paused = 0;
        if (!app.PumpMessages(&paused)) return 0;
        mode.DelayMessages(paused);
        GMessage message;
        // Quit is tested before each message, so messages behind the quitting one stay queued.
        while (!mode.quit && app.queue.Get(message))
            if (!mode.HandleInput(message)) mode.OnMessage(message);
        mode.Tick();
        if (GRend* rend = app.activeRend) {
            rend->BeginScene();
            rend->Begin2D(1);
            rend->EndScene();
        }
    }
    return 1;
}
