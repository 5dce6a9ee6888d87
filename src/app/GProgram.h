#pragma once

// The program's entry sequence, shared by main (Linux) and WinMain (Windows): single instance,
// allocation-failure handler, page preloading, the command line, the engine and application
// objects, the run and the teardown in its fixed order.
// Returns the result of CGameApp::Main, or 0 when another copy is running.
int RunProgram(void* instance, char* commandLine);

// Name of the single-instance lock.
constexpr const char* kInstanceLockName = "Quillon";
