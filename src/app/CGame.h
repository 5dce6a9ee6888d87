#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "sim/CCar.h"

class CGameApp;

constexpr int kControlSetCount = 5;
constexpr int kCarActionCount = 14;

// Key codes of the program's own that are not keyboard keys.
constexpr int kKeyMouseLeft = 128;
constexpr int kKeyMouseRight = 129;
constexpr int kKeyPause = 130;
constexpr int kKeyJoyLeft = 131;
constexpr int kKeyJoyRight = 132;
constexpr int kKeyJoyTop = 133;
constexpr int kKeyJoyBottom = 134;
constexpr int kKeyButton1 = 224;   // controller buttons 1..32 are 224..255

// The game shell: the screen the display reports, the main window's rectangles, the keyboard state
// of the whole program and the bindings of the car actions of five control sets to keys, controller
// buttons and controller axis directions. Key codes are the DirectInput keyboard codes, extended by
// the codes above; bindings are stored in the configuration by key name.
class CGame : public CCarBindings {
public:
    explicit CGame(CGameApp* application);
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    int Init();
    // Runs menu runs and races until the application state says quit; puts the desktop's display
    // mode back when a start changed it.
    int Run();
    // 1 when the alternation ended normally, 0 when a display or archive start failed (on a fast
    // start, when its race did not start: its display, or a level that does not load).
    int MainLoop();
    // What a menu run stands on: the display at 800 x 600, the pixmap-set archives, the dirty
    // rectangles and drawing through the renderer, the menu's accelerators. 1 when all started;
    // StopMenu takes down the input and the display again.
    int StartMenu();
    void StopMenu();
    // Reloads the pixmap-set archives of the data-file list; 1 on success.
    int LoadWads();
    // Destroys the main window once; later calls only report.
    int Destroy();

    // Reads the 70 bindings from section "car controls"; a name that is no key leaves the action
    // unbound (and is reported in the warning log).
    void LoadControls();
    // What the trucks sample: the set's binding of the action (actions in CarControlIndex order).
    int IsControlActive(int controlSet, int controller, int action) override;
    // The typed-command matcher is collecting a command.
    int IsTypingCommand() override;
    void ReadBindings() override { LoadControls(); }
    int IsControlBound(int controlSet, int action) override;
    void SetMouseButtons(int left, int right) override;
    const char* NameOfKey(int code) override { return KeyName(code); }
    int CodeOfKey(const char* name) override { return KeyCode(name); }
    int DefaultKey(int controlSet, int action) override { return DefaultBinding(controlSet, action); }
    const char* BindingSetName(int controlSet) override { return ControlSetName(controlSet); }
    const char* ControlName(int action) override { return ActionName(action); }
    int FirstHeldKey() override;
    void ClearHeldKeys() override { ClearKeys(); }
    int IsKeyDown(int code) override;
    int TakeKeyPress(int code);
    void OnKeyDown(int virtualKey, intptr_t lParam);
    void OnKeyUp(int virtualKey, intptr_t lParam);
    void ClearKeys();

    // The key name of a code ("" for none) and the code of an exact key name (0 for none).
    static const char* KeyName(int code);
    static int KeyCode(const char* name);
    // The key code of a key message (virtual key and second parameter), 0 when it has none.
    static int KeyCodeOfMessage(int virtualKey, intptr_t lParam);

    static const char* ControlSetName(int controlSet);
    static const char* ActionName(int action);
    static int DefaultBinding(int controlSet, int action);

    int acceleratorId = 0;      // 100 in a menu run, 101 in a race, else 0
    int windowed = 0;
    GRect screenRect{};         // {0, 0, width, height} of the started display
    int bitsPerPixel = 0;
    uint8_t bindings[kControlSetCount][kCarActionCount] = {};
    uint8_t keyState[256] = {};
    GRect clientRect{};         // of the main window, screen coordinates
    GRect windowRect{};
    int done = 0;
    int destroyed = 0;
    CGameApp* app;
    int displayModeChanged = 0;
    int initialised = 0;        // key messages count only once this is set
};
