#include "sys/SysWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sys/SysGL.h"
#include "sys/SysKeyTable.h"
#include "sys/sdl/SdlShared.h"

namespace sys {
namespace sdl {

bool EnsureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // A closed window is the game's own business (it becomes a close message), and a full-screen
    // window that loses the focus stays where it is, as on Windows.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL goes down with the program.
    static bool quitRegistered = false;
    if (!quitRegistered) {
        quitRegistered = true;
        std::atexit(SDL_Quit);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Where no display can be opened, SDL falls back to a driver that draws nowhere, and the game
    // would run on unseen for good. Such a driver serves only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool drawsNowhere = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (drawsNowhere && !(asked && std::strstr(asked, driver))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = SDL_getenv("DISPLAY");
        SDL_SetError("no display could be opened (DISPLAY=%s)", display ? display : "not set");
        static bool said = false;
        if (!said) {
            said = true;
            std::fprintf(stderr, "Kestrundo: %s\n", SDL_GetError());
        }
        return false;
    }
    return true;
}

namespace {
Uint32 g_eventBase = 0;

Uint32 EventBase()
{
    if (!g_eventBase) {
        Uint32 base = SDL_RegisterEvents(2);
        g_eventBase = base == static_cast<Uint32>(-1) ? static_cast<Uint32>(SDL_USEREVENT) : base;
    }
    return g_eventBase;
}
} // namespace

Uint32 WindowMessageEvent() { return EventBase(); }
Uint32 QuitEvent() { return EventBase() + 1; }

} // namespace sdl

namespace {

constexpr const char* kUserDataName = "kestrundo.user";

WindowProcedure g_procedure = nullptr;

struct AcceleratorTable {
    std::vector<AcceleratorEntry> entries;
};

// Set when a key-down must not be followed by text: a system key (Alt held) or a key-down that an
// accelerator consumed. On Windows neither produces a character message. The text of a key comes
// as the very next event, so any other event ends the flag.
bool g_dropNextText = false;

// Whether another key went down while Alt was held: releasing Alt is then an ordinary key-up, as on
// Windows, and a system key-up only when Alt was pressed alone.
bool g_altCombined = false;

intptr_t Dispatch(SDL_Window* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (!window || !g_procedure) return 0;
    return g_procedure(window, message, wParam, lParam);
}

intptr_t PointParameter(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

unsigned char AcceleratorModifiers(Uint16 mod)
{
    unsigned char m = 0;
    if (mod & KMOD_SHIFT) m |= kAccelShift;
    if (mod & KMOD_CTRL) m |= kAccelControl;
    if (mod & KMOD_ALT) m |= kAccelAlt;
    return m;
}

// Characters as an ANSI window receives them: Latin-1 code points as they are, and the Windows-1252
// extras in 0x80..0x9F; anything else has no character in that code page.
int AnsiCharacter(uint32_t codePoint)
{
    static const uint16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == codePoint) return 0x80 + i;
    return -1;
}

void DispatchText(SDL_Window* window, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp;
        int extra;
        if (*p < 0x80) { cp = *p; extra = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { ++p; continue; }
        ++p;
        bool broken = false;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) { broken = true; break; }
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (broken) continue;
        int c = AnsiCharacter(cp);
        if (c > 0) Dispatch(window, kWmChar, static_cast<uintptr_t>(c), 1);
    }
}

// SDL sends no text for these keys; Windows' key translation gives them control characters.
int ControlCharacter(int vk, bool ctrl)
{
    switch (vk) {
    case 8: return ctrl ? 0x7F : 8;
    case 9: return ctrl ? 0 : 9;
    case 13: return ctrl ? 10 : 13;
    case 27: return 27;
    default: break;
    }
    if (ctrl && vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
    return 0;
}

void DispatchKey(SDL_Window* window, const SDL_KeyboardEvent& key, void* mainWindow, const AcceleratorTable* accel)
{
    const PhysicalKey* row = FindPhysicalKey(key.keysym.scancode);
    if (!row) return;
    bool down = key.type == SDL_KEYDOWN;
    Uint16 mod = key.keysym.mod;
    int vk = row->virtualKey;
    if (row->virtualKeyNav && !(mod & KMOD_NUM)) vk = row->virtualKeyNav;

    // Alt (without Ctrl, which together make AltGr) and F10 make system keys, as on Windows.
    bool altHeld = (mod & KMOD_ALT) || vk == kVkMenu;
    bool system = (altHeld && !(mod & KMOD_CTRL)) || vk == 121;
    if (vk == kVkMenu) {
        if (down && !key.repeat) g_altCombined = false;
        if (!down && g_altCombined) system = false;
    } else if (down && altHeld) {
        g_altCombined = true;
    }
    unsigned message = down ? (system ? kWmSysKeyDown : kWmKeyDown) : (system ? kWmSysKeyUp : kWmKeyUp);
    intptr_t lParam = KeyMessageParameter(*row, !down);
    if (down && key.repeat) lParam |= intptr_t{1} << 30;
    if (system && altHeld) lParam |= intptr_t{1} << 29;

    if (down) {
        g_dropNextText = system;
        if (accel && window == mainWindow) {
            const AcceleratorEntry* hit = MatchAccelerator(accel->entries.data(), static_cast<int>(accel->entries.size()),
                                                           message, vk, AcceleratorModifiers(mod));
            if (hit) {
                g_dropNextText = true;
                Dispatch(window, kWmCommand, static_cast<uintptr_t>(hit->command) | (uintptr_t{1} << 16), 0);
                return;
            }
        }
    }
    Dispatch(window, message, static_cast<uintptr_t>(vk), lParam);
    if (down && !system) {
        int c = ControlCharacter(vk, (mod & KMOD_CTRL) != 0);
        if (c) Dispatch(window, kWmChar, static_cast<uintptr_t>(c), lParam);
    }
}

void DispatchMouseButton(SDL_Window* window, const SDL_MouseButtonEvent& b)
{
    if (b.button != SDL_BUTTON_LEFT && b.button != SDL_BUTTON_RIGHT) return;
    bool left = b.button == SDL_BUTTON_LEFT;
    unsigned message;
    if (b.type == SDL_MOUSEBUTTONUP) message = left ? kWmLButtonUp : kWmRButtonUp;
    else if (b.clicks >= 2 && b.clicks % 2 == 0) message = left ? kWmLButtonDblClk : kWmRButtonDblClk;
    else message = left ? kWmLButtonDown : kWmRButtonDown;
    Dispatch(window, message, 0, PointParameter(b.x, b.y));
}

uintptr_t MouseKeyState(Uint32 buttons)
{
    uintptr_t state = 0;
    if (buttons & SDL_BUTTON_LMASK) state |= 0x1;
    if (buttons & SDL_BUTTON_RMASK) state |= 0x2;
    return state;
}

// One event; false when it was the quit request.
bool DispatchEvent(const SDL_Event& e, void* mainWindow, const AcceleratorTable* accel, int* exitCode)
{
    bool dropText = g_dropNextText;
    g_dropNextText = false;
    if (e.type == sdl::QuitEvent()) {
        *exitCode = e.user.code;
        return false;
    }
    if (e.type == sdl::WindowMessageEvent()) {
        Dispatch(SDL_GetWindowFromID(e.user.windowID), static_cast<unsigned>(e.user.code),
                 reinterpret_cast<uintptr_t>(e.user.data1), reinterpret_cast<intptr_t>(e.user.data2));
        return true;
    }
    switch (e.type) {
    case SDL_QUIT:   // a signal asks the program to end: treat it as closing the window
        Dispatch(static_cast<SDL_Window*>(mainWindow), kWmClose, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        SDL_Window* w = SDL_GetWindowFromID(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: Dispatch(w, kWmClose, 0, 0); break;
        case SDL_WINDOWEVENT_MOVED: Dispatch(w, kWmMove, 0, PointParameter(e.window.data1, e.window.data2)); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Dispatch(w, kWmSize, 0, PointParameter(e.window.data1, e.window.data2));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Dispatch(w, kWmActivate, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Dispatch(w, kWmActivate, 0, 0); break;
        case SDL_WINDOWEVENT_ENTER: Dispatch(w, kWmSetCursor, reinterpret_cast<uintptr_t>(w), 1); break;
        case SDL_WINDOWEVENT_LEAVE: sdl::MousePointerLeft(); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        DispatchKey(SDL_GetWindowFromID(e.key.windowID), e.key, mainWindow, accel);
        break;
    case SDL_TEXTINPUT:
        if (dropText) break;
        DispatchText(SDL_GetWindowFromID(e.text.windowID), e.text.text);
        break;
    case SDL_MOUSEMOTION:
        sdl::FeedMouseDevice(e);
        Dispatch(SDL_GetWindowFromID(e.motion.windowID), kWmMouseMove, MouseKeyState(e.motion.state),
                 PointParameter(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        sdl::FeedMouseDevice(e);
        DispatchMouseButton(SDL_GetWindowFromID(e.button.windowID), e.button);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

bool RegisterWindowClass(void*, const char*, int, WindowProcedure procedure)
{
    if (!procedure || !sdl::EnsureVideo()) return false;
    g_procedure = procedure;
    return true;
}

void SetWindowUserData(void* window, void* data)
{
    if (window) SDL_SetWindowData(static_cast<SDL_Window*>(window), kUserDataName, data);
}

void* GetWindowUserData(void* window)
{
    return window ? SDL_GetWindowData(static_cast<SDL_Window*>(window), kUserDataName) : nullptr;
}

// The creation message carries the address of the creation parameter, as the first field of the
// creation record does on Windows.
void* CreationParameter(intptr_t lParam)
{
    return lParam ? *reinterpret_cast<void* const*>(lParam) : nullptr;
}

intptr_t DefaultWindowProcedure(void*, unsigned, uintptr_t, intptr_t) { return 0; }

void ScreenSize(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (sdl::EnsureVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 0;
        *height = 0;
    }
}

void* CreateMainWindow(void*, const char*, const char* title, bool windowed, const Rect& client,
                       void* creationParameter)
{
    if (!sdl::EnsureVideo()) return nullptr;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!windowed) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* window = SDL_CreateWindow(title, client.left, client.top, client.right - client.left,
                                          client.bottom - client.top, flags);
    if (!window) return nullptr;
#ifdef __SANITIZE_ADDRESS__
    // An OpenGL window loads Mesa's driver to choose its visual, and the driver keeps a block of
    // its start to the end of the process; unloaded with the window, its block would be reported
    // from a module the leak check can no longer name, which no suppression matches. A window with
    // no context of its own (a test's) meets it as much as the game's.
    GLKeepDriverLoaded();
#endif
    void* parameter = creationParameter;
    Dispatch(window, kWmNcCreate, 0, reinterpret_cast<intptr_t>(&parameter));
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    return window;
}

void PlaceMainWindow(void* window, bool windowed, const Rect& client)
{
    if (!window) return;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    SDL_SetWindowBordered(w, windowed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w, windowed ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowSize(w, client.right - client.left, client.bottom - client.top);
    SDL_SetWindowPosition(w, client.left, client.top);
    SDL_ShowWindow(w);
}

bool DestroyMainWindow(void* window)
{
    if (!window) return false;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    // What the window system has for the window enters SDL's queue while the window exists
    // (later its events are dropped), and its closes are taken out and delivered now: once it is
    // gone they would name no window.
    SDL_PumpEvents();
    SDL_FilterEvents(
        [](void* gone, SDL_Event* e) -> int {
            if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_CLOSE ||
                e->window.windowID != SDL_GetWindowID(static_cast<SDL_Window*>(gone)))
                return 1;
            Dispatch(static_cast<SDL_Window*>(gone), kWmClose, 0, 0);
            return 0;
        },
        w);
    SDL_DestroyWindow(w);
    return true;
}

// The renderer draws every frame itself; nothing is painted by the window system.
void RedrawWindow(void*) {}

bool GetWindowRects(void* window, Rect* windowRect, Rect* clientRect)
{
    if (!window) return false;
    SDL_Window* w = static_cast<SDL_Window*>(window);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    Rect client{x, y, x + width, y + height};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    if (clientRect) *clientRect = client;
    if (windowRect) *windowRect = Rect{client.left - left, client.top - top, client.right + right, client.bottom + bottom};
    return true;
}

void SetWindowTopmost(void* window, bool topmost)
{
    if (window) SDL_SetWindowAlwaysOnTop(static_cast<SDL_Window*>(window), topmost ? SDL_TRUE : SDL_FALSE);
}

void* ActiveWindow()
{
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
}

bool GetCursorPosition(int* x, int* y)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_GetGlobalMouseState(x, y);
    return true;
}

void HideCursorOverWindow()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(SDL_DISABLE);
}

void CaptureMouse(void*, bool capture)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool PostWindowMessage(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    Uint32 id = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    if (!id) return false;
    SDL_Event e{};
    e.type = sdl::WindowMessageEvent();
    e.user.windowID = id;
    e.user.code = static_cast<Sint32>(message);
    e.user.data1 = reinterpret_cast<void*>(wParam);
    e.user.data2 = reinterpret_cast<void*>(lParam);
    return SDL_PushEvent(&e) == 1;
}

void PostQuit(int exitCode)
{
    if (!sdl::EnsureVideo()) return;
    SDL_Event e{};
    e.type = sdl::QuitEvent();
    e.user.code = exitCode;
    SDL_PushEvent(&e);
}

void* MakeAcceleratorTable(const AcceleratorEntry* entries, int count)
{
    auto* table = new AcceleratorTable;
    table->entries.assign(entries, entries + count);
    return table;
}

void FreeAcceleratorTable(void* table)
{
    delete static_cast<AcceleratorTable*>(table);
}

int DispatchWindowMessages(void* window, void* accelerators, int* exitCode)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    const AcceleratorTable* accel = window ? static_cast<const AcceleratorTable*>(accelerators) : nullptr;
    // Everything waiting is delivered, as a message loop on Windows delivers it. SDL's polling
    // stops at a marker it puts at the end of the queue when it pumps; a call that left at a quit
    // request leaves that marker behind, and whatever was posted after it (another quit) would wait
    // unseen for yet another call, to end some later loop instead.
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        int code = 0;
        if (!DispatchEvent(e, window, accel, &code)) {
            if (exitCode) *exitCode = code;
            return 0;
        }
    }
    return 1;
}

void WaitForWindowMessages(unsigned timeoutMs)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Delay(timeoutMs);
        return;
    }
    SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs));
}

} // namespace sys
