#include "sys/SysSearchPath.h"

#include <windows.h>

namespace sys {

std::string FindOnSearchPath(const char* name)
{
    if (!name || !*name) return {};
    char found[MAX_PATH];
    DWORD length = SearchPathA(nullptr, name, nullptr, MAX_PATH, found, nullptr);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::string(found, length);
}

} // namespace sys
