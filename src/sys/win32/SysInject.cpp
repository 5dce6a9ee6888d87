/*
 * Feeds artificial input to a window. Keys enter the system's input stream, while text, mouse,
 * close and activation are posted as messages to the window's queue and handled when its thread
 * fetches them.
 */
#include "sys/SysInject.h"

#include <windows.h>

#include <string>

#include "sys/SysKeyTable.h"

namespace sys {
namespace {

// Packs a point as mouse messages expect it, x in the low 16 bits and y in the high ones. Masking
// keeps a negative x out of y's half: (-1, 2) gives 0x0002FFFF.
intptr_t PointParameter(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

} // namespace

// Keys go through the system's own keyboard input, so key state, accelerators and key translation
// see them exactly as typed; they reach the foreground window.
void InjectKey(void* window, int usage, bool down)
{
    const PhysicalKey* key = FindPhysicalKey(usage);
    if (!key) return;
    // SendInput names no window, so the target has to be in the foreground first.
    if (window && GetForegroundWindow() != static_cast<HWND>(window))
        SetForegroundWindow(static_cast<HWND>(window));
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(key->virtualKey);
    input.ki.wScan = static_cast<WORD>(key->scanCode);
    input.ki.dwFlags = (key->extended ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP);
    SendInput(1, &input, sizeof input);
}

// Text that no key stands for arrives as the character messages of an input method.
void InjectText(void* window, const char* text)
{
    // The length of -1 counts the terminator too, so empty text gives 1 and the loop below stops
    // at once.
    int wide = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (wide <= 0) return;
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), wide);
    for (wchar_t c : w) {
        if (!c) break;
        char ansi[4];
        BOOL lost = FALSE;
        int n = WideCharToMultiByte(1252, 0, &c, 1, ansi, sizeof ansi, nullptr, &lost);
        // Characters that code page 1252 cannot express are skipped.
        if (n == 1 && !lost)
            PostMessageA(static_cast<HWND>(window), WM_CHAR, static_cast<unsigned char>(ansi[0]), 1);
    }
}

void InjectMouseMove(void* window, int x, int y)
{
    PostMessageA(static_cast<HWND>(window), WM_MOUSEMOVE, 0, PointParameter(x, y));
}

void InjectMouseButton(void* window, int button, bool down, int clicks, int x, int y)
{
    UINT message;
    // Every second press counts as a double click: clicks 1, 2, 3, 4 give down, double, down,
    // double.
    if (button == 0) message = !down ? WM_LBUTTONUP : (clicks >= 2 && clicks % 2 == 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
    else message = !down ? WM_RBUTTONUP : (clicks >= 2 && clicks % 2 == 0 ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN);
    PostMessageA(static_cast<HWND>(window), message, 0, PointParameter(x, y));
}

void InjectClose(void* window)
{
    PostMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0);
}

void InjectActivation(void* window, bool active)
{
    PostMessageA(static_cast<HWND>(window), WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

} // namespace sys
