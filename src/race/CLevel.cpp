#include "race/CLevel.h"

#include "gfx2d/GApp.h"
#include "gfx2d/CModeLoop.h"

CLevel::CLevel(GApp* application) : CMode(application)
{
    app->liveLevel = this;
}

CLevel::~CLevel()
{
    if (app->liveLevel == this) app->liveLevel = nullptr;
}

int CLevel::OnCommand(int command)
{
    return TranslateCommand(command);
}

int CLevel::Run(int mode)
{
    runMode = mode;
    CMode::Run();
    if (!app->StartDisplay(0)) return 0;
    // Everything of the race is drawn through the renderer.
    app->graphics.SetDrawMode(2);
    Init();
    const int result = RunModeFrames(*this);
    Shutdown();
    app->StopDisplay();
    app->queue.Clear();
    return result;
}
