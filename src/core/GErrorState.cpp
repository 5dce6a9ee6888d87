#include "core/GErrorState.h"

#include "core/GLanguage.h"
#include "core/GLog.h"

namespace {

// Names of the input start-up errors 20 .. 26, for the report log.
const char* const kInputErrorNames[] = {
    "ERROR_DI_CREATE",
    "ERROR_DI_MOUSE_CREATE_DEVICE",
    "ERROR_DI_MOUSE_SET_DATA_FORMAT",
    "ERROR_DI_MOUSE_SET_COOPERATIVE_LEVEL",
    "ERROR_DI_MOUSE_HANDLE_EVENT",
    "ERROR_DI_MOUSE_SET_EVENT_NOTIFICATION",
    "ERROR_DI_MOUSE_SET_BUFFER_SIZE",
};

} // namespace

int GErrorState::MessageId(int code)
{
    switch (code) {
    case 10: case 11: case 12: return 0;
    case 13: return 1;
    case 14: return 2;
    case 15: case 16: return 3;
    case 17: return 4;
    case 18: return 5;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: return 6;
    case 32: return 8;
    case 33: return 9;
    case 34: return 10;
    case 35: return 11;
    case 36: case 37: case 38: return 7;
    case 39: return 17;
    default: return 12;
    }
}

const char* GErrorState::Message() const
{
    LogRaport("ERROR %d", m_code);
    if (m_code >= 20 && m_code <= 26) LogRaport("%s", kInputErrorNames[m_code - 20]);
    // The current language's text (built-in English unless a language file replaced it).
    return GetLangString(MessageId(m_code));
}
