// Windows entry point.
#include <windows.h>

#include "app/GProgram.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    // The statuses of the Linux program: whatever started the game (a shortcut's script, a
    // launcher) takes 0 for a run that went well and learns of a start-up that stopped.
    int errorCode = 1;
    const int result = RunProgram(instance, commandLine, &errorCode);
    return ProcessExitStatus(result, errorCode);
}
