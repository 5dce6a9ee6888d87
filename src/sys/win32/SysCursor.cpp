/*
 * Passes cursor changes to Windows and records each request in LastCursorRequests first, whether
 * or not the system call succeeds.
 */
#include "sys/SysCursor.h"

#include <windows.h>

namespace sys {

void SelectArrowCursor()
{
    ++LastCursorRequests().arrow;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void SetCursorPosition(int x, int y)
{
    LastCursorRequests().x = x;
    LastCursorRequests().y = y;
    SetCursorPos(x, y);
}

void SetCursorShown(bool shown)
{
    LastCursorRequests().shown = shown ? 1 : 0;
    ShowCursor(shown ? TRUE : FALSE);
}

} // namespace sys
