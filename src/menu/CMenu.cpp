#include "menu/CMenu.h"

#include "gfx2d/GApp.h"
#include "gfx2d/CModeLoop.h"
#include "sound/GMusicStream.h"
#include "sound/GSound.h"
#include "sound/GSoundServices.h"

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

int CMenu::Init()
{
    CMode::Init();
    auto* sound = dynamic_cast<GSoundServices*>(app);
    if (sound && sound->StartSound(1)) {
        sound->Sound().RegisterSoundSet(1);
        sound->Music().Play(1000, 0);
    }
    return 1;
}

int CMenu::Shutdown()
{
    if (auto* sound = dynamic_cast<GSoundServices*>(app)) sound->StopSound();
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
