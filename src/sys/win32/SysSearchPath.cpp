/*
 * Looks up a file along the system search path and finds the folder of the running executable,
 * answering an empty string on failure.
 */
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

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path too long for the buffer is cut and reported with length MAX_PATH.
    if (length == 0 || length >= MAX_PATH) return {};
    const std::string exe(path, length);
    const size_t separator = exe.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : exe.substr(0, separator);
}

} // namespace sys
