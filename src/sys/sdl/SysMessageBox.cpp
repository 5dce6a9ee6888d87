#include "sys/SysMessageBox.h"

#include <SDL.h>
#include <csignal>

namespace sys {
namespace {

// SDL turns SIGTERM and SIGINT into a quit event for the game's loop; a box has no such loop, so
// while one waits for its click those signals end the program as they end any other.
class DefaultStopSignals {
public:
    DefaultStopSignals()
    {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGTERM, &fallback, &m_term);
        sigaction(SIGINT, &fallback, &m_int);
    }
    ~DefaultStopSignals()
    {
        sigaction(SIGTERM, &m_term, nullptr);
        sigaction(SIGINT, &m_int, nullptr);
    }
    DefaultStopSignals(const DefaultStopSignals&) = delete;
    DefaultStopSignals& operator=(const DefaultStopSignals&) = delete;

private:
    struct sigaction m_term {};
    struct sigaction m_int {};
};

} // namespace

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
    DefaultStopSignals stoppable;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return askYesNo ? kIdNo : kIdOk;   // no display: the safe answer
    return pressed;
}

} // namespace sys
