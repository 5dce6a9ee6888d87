/*
 * Shows a modal Windows message box and returns the button chosen.
 */
#include "sys/SysMessageBox.h"

#include <windows.h>

namespace sys {

int PlatformMessageBox(void* owner, const char* text, const char* title, unsigned type)
{
    return MessageBoxA(static_cast<HWND>(owner), text, title, type);
}

} // namespace sys
