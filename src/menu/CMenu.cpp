#include "menu/CMenu.h"

#include "gfx2d/GApp.h"
#include "gfx2d/CModeLoop.h"

CMenu::CMenu(GApp* application) : CMode(application)
{
    app->liveMenu = this;
}

CMenu::~CMenu()
{
    if (app->liveMenu == this) app->liveMenu = nullptr;
}

int CMenu::OnCommand(int command)
{
    return TranslateCommand(command);
}

int CMenu::Run()
{
    CMode::Run();
    Init();
    const int result = RunModeFrames(*this);
    Shutdown();
    return result;
}
