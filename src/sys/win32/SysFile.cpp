#include "sys/SysFile.h"

#include <cstdio>

namespace sys {

// Windows file names are already case-insensitive and take backslashes.
std::string ResolvePath(const char* path)
{
    return path ? std::string(path) : std::string();
}

bool IsAbsolutePath(const char* path)
{
    return path && path[0] && path[1] == ':';
}

FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !*path) return nullptr;
    return std::fopen(path, mode);
}

bool RemoveFile(const char* path)
{
    if (!path || !*path) return false;
    return std::remove(path) == 0;
}

} // namespace sys
