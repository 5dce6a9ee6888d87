#include "sys/SysInject.h"

#include <cstring>

#include "sys/SysKeyTable.h"
#include "sys/sdl/SdlShared.h"

namespace sys {
namespace {

Uint16 g_modifiers = KMOD_NUM;   // Num Lock on, as a keyboard usually is

Uint32 WindowId(void* window)
{
    return window ? SDL_GetWindowID(static_cast<SDL_Window*>(window)) : 0;
}

Uint16 ModifierOf(int usage)
{
    switch (usage) {
    case kUsageLeftCtrl: return KMOD_LCTRL;
    case kUsageRightCtrl: return KMOD_RCTRL;
    case kUsageLeftShift: return KMOD_LSHIFT;
    case kUsageRightShift: return KMOD_RSHIFT;
    case kUsageLeftAlt: return KMOD_LALT;
    case kUsageRightAlt: return KMOD_RALT;
    default: return 0;
    }
}

// The text a key types on a US keyboard, as the system's text input delivers it with the key.
const char* UsText(const PhysicalKey& key, Uint16 mod)
{
    static char buffer[2];
    bool shift = (mod & KMOD_SHIFT) != 0;
    int vk = key.virtualKey;
    char c = 0;
    if (vk >= 'A' && vk <= 'Z') c = static_cast<char>(shift ? vk : vk - 'A' + 'a');
    else if (vk >= '0' && vk <= '9') c = shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    else if (vk >= 96 && vk <= 105 && (mod & KMOD_NUM)) c = static_cast<char>('0' + vk - 96);
    else {
        static const struct { int vk; char plain, shifted; } kSymbols[] = {
            {32, ' ', ' '}, {189, '-', '_'}, {187, '=', '+'}, {219, '[', '{'}, {221, ']', '}'}, {220, '\\', '|'},
            {186, ';', ':'}, {222, '\'', '"'}, {188, ',', '<'}, {190, '.', '>'}, {191, '/', '?'}, {192, '`', '~'},
            {106, '*', '*'}, {107, '+', '+'}, {109, '-', '-'}, {111, '/', '/'},
        };
        for (const auto& s : kSymbols)
            if (s.vk == vk) c = shift ? s.shifted : s.plain;
        if (vk == 110 && (mod & KMOD_NUM)) c = '.';
    }
    if (!c) return nullptr;
    buffer[0] = c;
    buffer[1] = '\0';
    return buffer;
}

} // namespace

void InjectKey(void* window, int usage, bool down)
{
    // SDL reports a modifier key's own press with its bit already set and its release without it.
    Uint16 bit = ModifierOf(usage);
    if (down) g_modifiers |= bit;
    else g_modifiers &= static_cast<Uint16>(~bit);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(usage));
    e.key.keysym.mod = g_modifiers;
    SDL_PushEvent(&e);
    // A key that types something brings its text along, unless Ctrl or Alt is held.
    const PhysicalKey* key = FindPhysicalKey(usage);
    if (down && key && !(g_modifiers & (KMOD_CTRL | KMOD_ALT))) {
        if (const char* text = UsText(*key, g_modifiers)) InjectText(window, text);
    }
}

void InjectText(void* window, const char* text)
{
    // SDL carries at most 31 bytes per event; longer text goes in pieces cut between characters.
    const char* p = text;
    while (*p) {
        size_t n = std::strlen(p);
        if (n > SDL_TEXTINPUTEVENT_TEXT_SIZE - 1) {
            n = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
            while (n > 0 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) --n;
        }
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId(window);
        std::memcpy(e.text.text, p, n);
        e.text.text[n] = '\0';
        SDL_PushEvent(&e);
        p += n;
    }
}

void InjectMouseMove(void* window, int x, int y)
{
    // The system pointer itself moves, as a hand on the mouse moves it: the display reports the
    // motion (and the pointer entering or leaving the window) through the pump like any other.
    if (window) SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window), x, y);
}

void InjectMouseButton(void* window, int button, bool down, int clicks, int x, int y)
{
    // The display's reports of the pointer moves injected before come first, as they would.
    SDL_PumpEvents();
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId(window);
    e.button.button = button == 0 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks < 1 ? 1 : clicks);
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void InjectClose(void* window)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId(window);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

void InjectActivation(void* window, bool active)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId(window);
    e.window.event = active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

} // namespace sys
