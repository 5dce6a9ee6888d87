#include "sys/SysMessageBox.h"

#include <SDL.h>

namespace sys {

int PlatformMessageBox(void* owner, const char* text, const char* title, unsigned type)
{
    SDL_MessageBoxData data{};
    data.flags = (type & kMbIconError) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = static_cast<SDL_Window*>(owner);
    data.title = title;
    data.message = text;

    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdOk, "OK"},
    };
    bool askYesNo = (type & kMbButtonMask) == kMbYesNo;
    data.numbuttons = askYesNo ? 2 : 1;
    data.buttons = askYesNo ? yesNo : ok;

    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return askYesNo ? kIdNo : kIdOk;   // no display: the safe answer
    return pressed;
}

} // namespace sys
