#include "core/CGameApp.h"

#include <cstdio>
#include <cstring>

#include "core/GLog.h"
#include "sys/SysMessageBox.h"

CGameApp::CGameApp()
{
    osInfo.Read();
}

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

    // A recorded error is explained once, at the end of the run.
    if (errorState.HasError()) {
        const char* text = errorState.Message();
        sys::ShowMessageBox(window, text, "Kestrundo", sys::kMbOk | sys::kMbIconError);
    }
    return 1;
}
