#include "sys/SysWindow.h"

namespace sys {

// The rule of the Windows accelerators: the key must match and the Shift, Ctrl and Alt state must be
// exactly the one the entry names; only key-downs take part.
const AcceleratorEntry* MatchAccelerator(const AcceleratorEntry* entries, int count, unsigned message,
                                         int virtualKey, unsigned char modifiers)
{
    if (message != kWmKeyDown && message != kWmSysKeyDown) return nullptr;
    constexpr unsigned char kModifierMask = kAccelShift | kAccelControl | kAccelAlt;
    for (int i = 0; i < count; ++i) {
        const AcceleratorEntry& e = entries[i];
        if (!(e.flags & kAccelVirtKey) || e.key != virtualKey) continue;
        if ((e.flags & kModifierMask) == (modifiers & kModifierMask)) return &e;
    }
    return nullptr;
}

} // namespace sys
