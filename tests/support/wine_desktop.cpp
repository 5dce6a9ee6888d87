// Brings up a Wine session's desktop, holds it for as long as a test runs, and says whether that
// desktop can make windows at all.
//
//   wine_desktop.exe READY_FILE
//
// Left to itself, Wine starts a session's desktop process the first time a program of the session
// needs a window, and waits only ten seconds for it. On a loaded machine it can take longer; the
// session's desktop is then made without a display driver, and every window any program of that
// session asks for is refused, for as long as the session lasts. So this program starts the
// desktop process itself, before it asks for any window, and waits until that process is up (it
// has made the desktop and waits for input) for as long as it takes: the caller bounds the wait.
// A hidden window of our own then shows which kind of desktop the session got: READY_FILE
// receives "ready" when the window was made, or "refused <error> ..." when it was not.
// Kept running (a message loop, so that broadcasts sent to every window are answered), this
// program also keeps the desktop up between the test's own programs: Wine ends a desktop shortly
// after its last program ends, and every new start would run the same risk again. wineserver -k
// ends it with the session.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Writes TEXT to PATH in one go: written under another name and then moved there, so that a
// script polling PATH never reads half of it.
bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return false;
  return MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Starts the session's desktop process, as Wine would, and waits until it is up or has ended
// (a session whose desktop is already up ends a second one at once). Returns what became of it,
// for the message of a refused window.
std::string StartDesktop() {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "no system folder (error " + std::to_string(GetLastError()) + ")";
  std::string command = std::string(1, '"').append(system, length).append("\\explorer.exe\" /desktop");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return "the desktop process did not start (error " + std::to_string(GetLastError()) + ")";
  const DWORD waited = WaitForInputIdle(process.hProcess, INFINITE);
  DWORD exitCode = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (exitCode != STILL_ACTIVE) return "the desktop process ended with status " + std::to_string(exitCode);
  if (waited != 0) return "waiting for the desktop process failed (error " + std::to_string(GetLastError()) + ")";
  return "the desktop process is up";
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  std::string ready = commandLine ? commandLine : "";
  if (ready.size() >= 2 && ready.front() == '"' && ready.back() == '"') ready = ready.substr(1, ready.size() - 2);
  if (ready.empty()) return 2;

  const std::string desktop = StartDesktop();

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "KestrundoTestDesktopHolder";
  RegisterClassA(&windowClass);
  // Never shown: it takes no focus and no place on the display the tests look at.
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "test desktop holder", WS_OVERLAPPEDWINDOW, 0, 0, 16,
                                16, nullptr, nullptr, instance, nullptr);
  const DWORD error = window ? 0 : GetLastError();
  if (!WriteWhole(ready, window ? "ready\n" : "refused " + std::to_string(error) + ": " + desktop + "\n")) return 3;
  if (!window) return 1;

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
