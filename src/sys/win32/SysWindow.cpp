/*
 * Creates, places and serves the program's main window through ANSI Win32 calls, passing window
 * handles around as plain pointers. RegisterWindowClass has to come before CreateMainWindow,
 * because it stores the procedure to which ClassProcedure forwards messages, including those sent
 * during creation. Callers give the client area, and FrameAround works out the outer rectangle
 * from it. DispatchWindowMessages empties the calling thread's queue, and WaitForWindowMessages
 * sleeps until more arrives.
 */
#include "sys/SysWindow.h"

#include <windows.h>

namespace sys {
namespace {

// Shared by the whole process: registering a second class replaces the procedure for windows of
// the first one as well.
WindowProcedure g_procedure = nullptr;

LRESULT CALLBACK ClassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_procedure) return DefWindowProcA(window, message, wParam, lParam);
    return g_procedure(window, message, wParam, lParam);
}

HINSTANCE Instance(void* instance)
{
    return instance ? static_cast<HINSTANCE>(instance) : GetModuleHandleA(nullptr);
}

constexpr DWORD kWindowedStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;   // 0x90C80000
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE;                          // 0x90000000

// The outer rectangle whose client area is `client` for the style.
RECT FrameAround(const Rect& client, DWORD style)
{
    RECT r{client.left, client.top, client.right, client.bottom};
    // With 3-pixel borders and a 23-pixel caption, a client area of (100, 100) to (740, 580) grows
    // to (97, 74) to (743, 583). The full-screen style has no frame, so its rectangle stays the
    // same. FALSE says that there is no menu bar.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    return r;
}

} // namespace

bool RegisterWindowClass(void* instance, const char* className, int iconResource, WindowProcedure procedure)
{
    if (!procedure) return false;
    g_procedure = procedure;
    HINSTANCE hinstance = Instance(instance);
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ClassProcedure;
    wc.hInstance = hinstance;
    wc.hIcon = LoadIconA(hinstance, MAKEINTRESOURCEA(iconResource));
    // With a class cursor Windows would bring it back on mouse moves and undo
    // HideCursorOverWindow.
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = className;
    if (RegisterClassA(&wc)) return true;
    // Registering the same name again counts as success: the earlier class stays, but its messages
    // already go to the new procedure.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void SetWindowUserData(void* window, void* data)
{
    SetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void* GetWindowUserData(void* window)
{
    return reinterpret_cast<void*>(GetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA));
}

// Valid only for the lParam of WM_NCCREATE or WM_CREATE; with another message the number would be
// followed as a wrong pointer.
void* CreationParameter(intptr_t lParam)
{
    return lParam ? reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams : nullptr;
}

intptr_t DefaultWindowProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam);
}

void ScreenSize(int* width, int* height)
{
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

void* CreateMainWindow(void* instance, const char* className, const char* title, bool windowed,
                       const Rect& client, void* creationParameter)
{
    DWORD style = windowed ? kWindowedStyle : kFullScreenStyle;
    RECT outer = FrameAround(client, style);
    // The window procedure runs before this call returns, so creationParameter must be ready and
    // the procedure cannot yet rely on the returned handle.
    HWND window = CreateWindowExA(0, className, title, style, outer.left, outer.top, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, Instance(instance), creationParameter);
    if (!window) return nullptr;
    if (windowed) {
        SetWindowPos(window, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOZORDER);
    } else {
        // Topmost keeps the taskbar and other ordinary windows from covering the full-screen
        // window.
        SetWindowPos(window, HWND_TOPMOST, outer.left, outer.top, outer.right - outer.left,
                     outer.bottom - outer.top, 0);
    }
    ShowWindow(window, SW_SHOW);
    return window;
}

void PlaceMainWindow(void* window, bool windowed, const Rect& client)
{
    HWND hwnd = static_cast<HWND>(window);
    DWORD style = windowed ? (kWindowedStyle | WS_CLIPSIBLINGS | WS_CLIPCHILDREN) : kFullScreenStyle;
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style));
    RECT outer = FrameAround(client, style);
    // Windows keeps using the old frame after a style change until SWP_FRAMECHANGED is given.
    // HWND_NOTOPMOST is needed to take back the topmost state of full-screen mode.
    SetWindowPos(hwnd, windowed ? HWND_NOTOPMOST : HWND_TOPMOST, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// Close messages still queued are dispatched first, while the window can still receive them. The
// call has to come from the thread that created the window.
bool DestroyMainWindow(void* window)
{
    if (!window) return false;
    HWND hwnd = static_cast<HWND>(window);
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) DispatchMessageA(&msg);
    return DestroyWindow(hwnd);
}

void RedrawWindow(void* window)
{
    InvalidateRect(static_cast<HWND>(window), nullptr, TRUE);
    // Paints at once instead of waiting until the queue is empty.
    UpdateWindow(static_cast<HWND>(window));
}

bool GetWindowRects(void* window, Rect* windowRect, Rect* clientRect)
{
    HWND hwnd = static_cast<HWND>(window);
    RECT w, c;
    if (!window || !GetWindowRect(hwnd, &w) || !GetClientRect(hwnd, &c)) return false;
    // The client rectangle starts at (0, 0), so both corners are moved to screen coordinates: 640
    // by 480 at (103, 126) ends at (743, 606).
    POINT topLeft{c.left, c.top}, bottomRight{c.right, c.bottom};
    ClientToScreen(hwnd, &topLeft);
    ClientToScreen(hwnd, &bottomRight);
    if (windowRect) *windowRect = Rect{w.left, w.top, w.right, w.bottom};
    if (clientRect) *clientRect = Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return true;
}

// Switching it off sends the window behind all others, not just out of the topmost group.
void SetWindowTopmost(void* window, bool topmost)
{
    if (topmost)
        SetWindowPos(static_cast<HWND>(window), HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    else
        SetWindowPos(static_cast<HWND>(window), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Answers for the calling thread only: null while another program's window is active.
void* ActiveWindow()
{
    return GetActiveWindow();
}

bool GetCursorPosition(int* x, int* y)
{
    POINT p;
    if (!GetCursorPos(&p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

// Holds only until the cursor is next set, so it has to be repeated, usually on WM_SETCURSOR.
void HideCursorOverWindow()
{
    SetCursor(nullptr);
}

void CaptureMouse(void* window, bool capture)
{
    if (capture) SetCapture(static_cast<HWND>(window));
    else ReleaseCapture();
}

bool PostWindowMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return window && PostMessageA(static_cast<HWND>(window), message, wParam, lParam);
}

void PostQuit(int exitCode)
{
    PostQuitMessage(exitCode);
}

void* MakeAcceleratorTable(const AcceleratorEntry* entries, int count)
{
    ACCEL table[64];
    // Entries beyond the 64th are ignored.
    if (count > 64) count = 64;
    for (int i = 0; i < count; ++i) {
        BYTE flags = 0;
        if (entries[i].flags & kAccelVirtKey) flags |= FVIRTKEY;
        if (entries[i].flags & kAccelNoInvert) flags |= FNOINVERT;
        if (entries[i].flags & kAccelShift) flags |= FSHIFT;
        if (entries[i].flags & kAccelControl) flags |= FCONTROL;
        if (entries[i].flags & kAccelAlt) flags |= FALT;
        table[i] = ACCEL{flags, entries[i].key, entries[i].command};
    }
    // Windows refuses an empty table, so a count of 0 gives null, which FreeAcceleratorTable and
    // DispatchWindowMessages accept.
    return CreateAcceleratorTableA(table, count);
}

void FreeAcceleratorTable(void* table)
{
    if (table) ::DestroyAcceleratorTable(static_cast<HACCEL>(table));
}

// Returns 1 once the queue is empty and 0 when WM_QUIT is met; exitCode is written only in the
// second case.
int DispatchWindowMessages(void* window, void* accelerators, int* exitCode)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // The peek has shown that a message is there, so this does not block; it gives 0 for
        // WM_QUIT.
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            if (exitCode) *exitCode = static_cast<int>(msg.wParam);
            return 0;
        }
        // The accelerator has already been sent on as a command, and dispatching the key as well
        // would handle it twice.
        if (accelerators && window && TranslateAcceleratorA(static_cast<HWND>(window), static_cast<HACCEL>(accelerators), &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 1;
}

void WaitForWindowMessages(unsigned timeoutMs)
{
    // MWMO_INPUTAVAILABLE also wakes for input that an earlier peek saw but left in the queue;
    // without it the wait could sleep on unread messages.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

} // namespace sys
