#include "core/CGameApp.h"

#include <cstdio>
#include <cstring>

#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "sys/SysProcess.h"

CGameApp::CGameApp()
{
    InitByteTables();
    screenSaverWasOn = sys::DisableScreenSaver() ? 1 : 0;
}

CGameApp::~CGameApp()
{
    if (screenSaverWasOn) sys::RestoreScreenSaver();
    graphics.UnloadAll();
}

int CGameApp::Main(void* instanceHandle, char* commandLine)
{
    window = nullptr;
    windowTopmost = 0;
    windowShouldBeTopmost = 0;
    std::snprintf(netGameId, sizeof netGameId, "%s", "brakkard");
    instance = instanceHandle;
    (void)commandLine;
    return 1;
}
