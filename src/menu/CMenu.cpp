#include "menu/CMenu.h"

#include "core/CGameApp.h"
#include "core/CModeLoop.h"

CMenu::CMenu(CGameApp* application) : CMode(application)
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

int CMenu::Init()
{
    CMode::Init();
    if (app->StartSound(1)) {
        app->sound.RegisterSoundSet(1);
        app->music.Play(1000, 0);
    }
    return 1;
}

int CMenu::Shutdown()
{
    app->StopSound();
    return CMode::Shutdown();
}

int CMenu::Run()
{
    CMode::Run();
    Init();
    const int result = RunModeFrames(*this);
    Shutdown();
    return result;
}
