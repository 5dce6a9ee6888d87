#pragma once
#include <functional>

// The program's entry sequence, shared by main (Linux) and WinMain (Windows): single instance,
// allocation-failure handler, page preloading, the command line, the engine and application
// objects, the run and the teardown in its fixed order.
// Returns the result of CGameApp::Main (1 after a run, 0 when start-up stopped early, the game's
// display or its archives could not start its menus, or a fast start's race did not start), or
// 0 when another copy is running. `errorCode`, when given, receives the error the run recorded
// (1: none).
// `prepare`, when given, sees the application object before its run (whole-program tests set
// its frame hook there).
class CGameApp;
int RunProgram(void* instance, char* commandLine, int* errorCode = nullptr,
               const std::function<void(CGameApp&)>& prepare = {});

// The status the process exits with, on Linux and Windows alike, where shells and scripts take 0
// for success: 0 after a run without a recorded error, kExitStartupStopped when start-up stopped
// early (another copy running included, and whatever error the stop recorded),
// kExitErrorRecorded when a run that started recorded an error.
constexpr int kExitStartupStopped = 1;
constexpr int kExitErrorRecorded = 2;
int ProcessExitStatus(int runResult, int errorCode);

// Name of the single-instance lock.
constexpr const char* kInstanceLockName = "Quillon";
// What a second copy writes to the standard error before it ends (the screen stays the running
// copy's).
constexpr const char* kAlreadyRunningText =
    "Kestrundo is already running: only one copy of the game runs at a time. Switch to its window, "
    "or close it and start the game again.\n";
