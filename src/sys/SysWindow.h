#pragma once
#include <cstdint>

// The main window and its message pump. The game's window procedure speaks in Windows window
// messages on both builds: the Windows build gets them from the system; the Linux build makes them
// from SDL events (keys through sys/SysKeyTable.h) and hands them to the same procedure, so one
// procedure turns them into the game's application messages everywhere.
namespace sys {

// Window messages and their parameters, by their Windows numbers.
constexpr unsigned kWmMove = 0x0003;
constexpr unsigned kWmSize = 0x0005;
constexpr unsigned kWmActivate = 0x0006;
constexpr unsigned kWmClose = 0x0010;
constexpr unsigned kWmEraseBackground = 0x0014;
constexpr unsigned kWmSetCursor = 0x0020;
constexpr unsigned kWmNcCreate = 0x0081;
constexpr unsigned kWmKeyDown = 0x0100;
constexpr unsigned kWmKeyUp = 0x0101;
constexpr unsigned kWmChar = 0x0102;
constexpr unsigned kWmSysKeyDown = 0x0104;
constexpr unsigned kWmSysKeyUp = 0x0105;
constexpr unsigned kWmCommand = 0x0111;
constexpr unsigned kWmSysCommand = 0x0112;
constexpr unsigned kWmMouseMove = 0x0200;
constexpr unsigned kWmLButtonDown = 0x0201;
constexpr unsigned kWmLButtonUp = 0x0202;
constexpr unsigned kWmLButtonDblClk = 0x0203;
constexpr unsigned kWmRButtonDown = 0x0204;
constexpr unsigned kWmRButtonUp = 0x0205;
constexpr unsigned kWmRButtonDblClk = 0x0206;
constexpr unsigned kWmEnterMenuLoop = 0x0211;
constexpr unsigned kWmExitMenuLoop = 0x0212;
constexpr unsigned kWmEnterSizeMove = 0x0231;
constexpr unsigned kWmExitSizeMove = 0x0232;
constexpr unsigned kWmUser = 0x0400;

constexpr unsigned kScSize = 0xF000;
constexpr unsigned kScMove = 0xF010;
constexpr unsigned kScMaximize = 0xF030;
constexpr unsigned kScKeyMenu = 0xF100;
constexpr unsigned kScScreenSave = 0xF140;
constexpr unsigned kScMonitorPower = 0xF170;

constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;      // Alt
constexpr int kVkEscape = 0x1B;
constexpr int kVkTab = 0x09;

struct Rect {
    int left, top, right, bottom;
};

using WindowProcedure = intptr_t (*)(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Registers the main window class: double clicks, the procedure, the icon resource, no cursor,
// a black background. Registering the same class again with the same procedure succeeds.
bool RegisterWindowClass(void* instance, const char* className, int iconResource, WindowProcedure procedure);

// The window's user data (the application object) and, in kWmNcCreate, the creation parameter.
void SetWindowUserData(void* window, void* data);
void* GetWindowUserData(void* window);
void* CreationParameter(intptr_t lParam);

intptr_t DefaultWindowProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Size of the primary screen in pixels.
void ScreenSize(int* width, int* height);

// Creates a window of the registered class whose client area is `client` (screen coordinates):
// windowed, a captioned window with a frame around that area; otherwise a borderless topmost window
// covering it. The procedure receives kWmNcCreate with the creation parameter first. Null on failure.
void* CreateMainWindow(void* instance, const char* className, const char* title, bool windowed,
                       const Rect& client, void* creationParameter);

// Gives an existing window the style and place CreateMainWindow would give it.
void PlaceMainWindow(void* window, bool windowed, const Rect& client);

// Destroys the window. A close asked of it and not yet delivered (its close button, the system's
// request to end the program) goes to its procedure first: the display replaces its window between
// the menu and a race, and such a close must end the program all the same.
bool DestroyMainWindow(void* window);

// Repaints the whole window now.
void RedrawWindow(void* window);

// Window and client rectangles in screen coordinates.
bool GetWindowRects(void* window, Rect* windowRect, Rect* clientRect);

// Puts the window above all others or back to the bottom of the stacking order.
void SetWindowTopmost(void* window, bool topmost);

// The active (focused) window of this program, or null.
void* ActiveWindow();

// The system cursor: its position on the screen, and hiding it while it is over the window.
bool GetCursorPosition(int* x, int* y);
void HideCursorOverWindow();

// Routes all mouse input to the window (also outside it) or ends that.
void CaptureMouse(void* window, bool capture);

// Queues a message for the window; the pump delivers it. False when the window does not exist.
bool PostWindowMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Asks the pump to end: the next DispatchWindowMessages reports it with the code.
void PostQuit(int exitCode);

// Accelerator tables: key-downs that match an entry become kWmCommand with the entry's command.
constexpr unsigned char kAccelVirtKey = 0x01;
constexpr unsigned char kAccelNoInvert = 0x02;
constexpr unsigned char kAccelShift = 0x04;
constexpr unsigned char kAccelControl = 0x08;
constexpr unsigned char kAccelAlt = 0x10;
struct AcceleratorEntry {
    unsigned char flags;
    unsigned short key;       // virtual-key code
    unsigned short command;
};
void* MakeAcceleratorTable(const AcceleratorEntry* entries, int count);
void FreeAcceleratorTable(void* table);

// The accelerator entry that a key-down (message kWmKeyDown or kWmSysKeyDown) with the given
// modifier state (kAccelShift | kAccelControl | kAccelAlt) triggers, or null.
const AcceleratorEntry* MatchAccelerator(const AcceleratorEntry* entries, int count, unsigned message,
                                         int virtualKey, unsigned char modifiers);

// Delivers every waiting message: accelerator key-downs of `window` as commands, everything else to
// the window procedure. Returns 0 when a quit request was taken (its code in *exitCode), else 1.
int DispatchWindowMessages(void* window, void* accelerators, int* exitCode);

// Sleeps until a message arrives or the time-out passes.
void WaitForWindowMessages(unsigned timeoutMs);

} // namespace sys
