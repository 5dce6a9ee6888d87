/*
 * Reads the current desktop mode and the list of available modes, passing both through Convert so
 * callers see the same normalized values.
 */
#include "sys/SysDisplay.h"

#include <windows.h>

namespace sys {
namespace {

DisplayMode Convert(const DEVMODEA& m)
{
    int bits = static_cast<int>(m.dmBitsPerPel);
    // Any other depth is reported as 8, so a 4-bit mode also comes out as 8.
    if (bits != 15 && bits != 16 && bits != 24 && bits != 32) bits = 8;
    int refresh = static_cast<int>(m.dmDisplayFrequency);
    if (refresh <= 1) refresh = 0;   // 0 and 1 mean the hardware default
    return DisplayMode{static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight), bits, refresh};
}

} // namespace

bool DesktopDisplayMode(DisplayMode* mode)
{
    DEVMODEA m{};
    m.dmSize = sizeof m;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &m)) return false;
    *mode = Convert(m);
    return true;
}

std::vector<DisplayMode> ListDisplayModes()
{
    std::vector<DisplayMode> modes;
    DEVMODEA m{};
    m.dmSize = sizeof m;
    // The call fails past the last mode, which ends the loop. Modes that become equal after
    // conversion stay in the list.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &m); ++i) modes.push_back(Convert(m));
    return modes;
}

} // namespace sys
