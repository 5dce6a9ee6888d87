#pragma once
#include <vector>

// The display modes of the primary screen, as the renderer back ends list them.
namespace sys {

struct DisplayMode {
    int width;
    int height;
    int bitsPerPixel;   // 15, 16, 24 or 32; 8 for anything else
    int refreshRate;    // Hz; 0 where unknown
};

// The desktop's current mode; false when there is no screen.
bool DesktopDisplayMode(DisplayMode* mode);

// The full-screen modes in the order the system reports them.
std::vector<DisplayMode> ListDisplayModes();

} // namespace sys
