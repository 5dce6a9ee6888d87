/*
 * Each request is first noted in the record that LastCursorRequests() returns and then passed to
 * SDL only if its video part is running, so the record is kept without a display too.
 */
#include "sys/SysCursor.h"

#include <SDL.h>

namespace sys {

void SelectArrowCursor()
{
    ++LastCursorRequests().arrow;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_Cursor* arrow = SDL_GetDefaultCursor()) SDL_SetCursor(arrow);
}

void SetCursorPosition(int x, int y)
{
    LastCursorRequests().x = x;
    LastCursorRequests().y = y;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

void SetCursorShown(bool shown)
{
    LastCursorRequests().shown = shown ? 1 : 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace sys
