/*
 * Reports the desktop mode and the mode list of SDL's display 0 as DisplayMode values, starting
 * SDL's video first if needed.
 */
#include "sys/SysDisplay.h"

#include "sys/sdl/SdlShared.h"

namespace sys {
namespace {

// Colour depth as Windows counts it: four-byte pixels are 32-bit whatever bits they use.
int BitsOf(Uint32 format)
{
    switch (SDL_BYTESPERPIXEL(format)) {
    case 4: return 32;
    case 3: return 24;
    // Both kinds take two bytes, so the bit count decides: RGB555 gives 15, RGB565 gives 16.
    case 2: return SDL_BITSPERPIXEL(format) == 15 ? 15 : 16;
    default: return 8;
    }
}

DisplayMode Convert(const SDL_DisplayMode& m)
{
    return DisplayMode{m.w, m.h, BitsOf(m.format), m.refresh_rate};
}

} // namespace

bool DesktopDisplayMode(DisplayMode* mode)
{
    SDL_DisplayMode m;
    if (!sdl::EnsureVideo() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    *mode = Convert(m);
    return true;
}

std::vector<DisplayMode> ListDisplayModes()
{
    std::vector<DisplayMode> modes;
    if (!sdl::EnsureVideo()) return modes;
    // SDL returns a negative count on failure; the loop then does not run and the list stays
    // empty.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back(Convert(m));
    }
    return modes;
}

} // namespace sys
