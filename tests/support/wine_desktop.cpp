// Holds a Wine session's desktop for as long as a test runs, and says whether that desktop can
// make windows at all.
//
//   wine_desktop.exe READY_FILE
//
// Wine starts a session's desktop process the first time a program of the session needs it, and
// gives that process a fixed ten seconds to come up. On a loaded machine it can take longer; the
// session's desktop is then made without a display driver, and every window any program of that
// session asks for is refused. A hidden window of our own shows which kind of desktop the session
// got: READY_FILE receives "ready" when the window was made, or "refused <error>" when it was not.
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

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  std::string ready = commandLine ? commandLine : "";
  if (ready.size() >= 2 && ready.front() == '"' && ready.back() == '"') ready = ready.substr(1, ready.size() - 2);
  if (ready.empty()) return 2;

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "KestrundoTestDesktopHolder";
  RegisterClassA(&windowClass);
  // Never shown: it takes no focus and no place on the display the tests look at.
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "test desktop holder", WS_OVERLAPPEDWINDOW, 0, 0, 16,
                                16, nullptr, nullptr, instance, nullptr);
  const DWORD error = window ? 0 : GetLastError();
  if (!WriteWhole(ready, window ? "ready\n" : "refused " + std::to_string(error) + "\n")) return 3;
  if (!window) return 1;

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
