#pragma once
#include <cstdint>

// The physical keys of the keyboard as both builds report them. Each row names a key by its USB
// usage number (the number SDL reports as the key's scancode) and gives what Windows delivers for
// it: the virtual-key code, the set-1 scan code and the extended flag of the key message's second
// parameter. The Linux build makes its key messages from this table and the tests of both builds
// inject keys through it, so a key press means the same to the game on either system.
namespace sys {

struct PhysicalKey {
    int usage;          // USB usage number (SDL scancode)
    int virtualKey;     // virtual-key code with Num Lock on
    int virtualKeyNav;  // keypad keys with Num Lock off: the navigation key they act as; else 0
    int scanCode;       // set-1 scan code, bits 16..23 of the key message's second parameter
    int extended;       // bit 24 of that parameter
    int keyCode;        // the game's key code (the DirectInput code) the key gives
};

// The row of a USB usage number, or null for keys the game does not know.
const PhysicalKey* FindPhysicalKey(int usage);

// The first row with that virtual-key code (Num Lock on), or null.
const PhysicalKey* FindPhysicalKeyByVirtualKey(int virtualKey);

// Every row, for tests that walk the whole keyboard.
const PhysicalKey* PhysicalKeys(int* count);

// The second parameter of a key message for a key: repeat count 1, scan code, extended flag, and
// for a release the previous-state and transition bits.
intptr_t KeyMessageParameter(const PhysicalKey& key, bool release);

// Usage numbers the platform code and the tests refer to by name.
constexpr int kUsageA = 4;
constexpr int kUsageReturn = 40;
constexpr int kUsageEscape = 41;
constexpr int kUsageBackspace = 42;
constexpr int kUsageTab = 43;
constexpr int kUsageF1 = 58;
constexpr int kUsageNumLock = 83;
constexpr int kUsageKeypadEnter = 88;
constexpr int kUsageLeftCtrl = 224;
constexpr int kUsageLeftShift = 225;
constexpr int kUsageLeftAlt = 226;
constexpr int kUsageRightCtrl = 228;
constexpr int kUsageRightShift = 229;
constexpr int kUsageRightAlt = 230;

} // namespace sys
