#include "core/CGameApp.h"

#include <cstdio>
#include <cstring>

#include "core/GLog.h"

CGameApp::CGameApp() : searchPaths(this) {}

CGameApp::~CGameApp()
{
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
