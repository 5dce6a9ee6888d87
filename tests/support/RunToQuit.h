#pragma once
#include "app/CGameApp.h"
#include "sys/SysWindow.h"

namespace testsupport {

// Runs the application's Main with a quit request waiting, so that its menu (which runs until it
// is told to quit) ends at once. A request the run did not take, because it stopped before its
// menu, is dropped afterwards so that it cannot end a later test's run.
inline int MainThatQuits(CGameApp& app, char* commandLine)
{
    sys::PostQuit(0);
    const int result = app.Main(nullptr, commandLine);
    int code = 0;
    sys::DispatchWindowMessages(nullptr, nullptr, &code);
    return result;
}

} // namespace testsupport
