#pragma once
#include <cstdio>
#include <string>

// Files by the names the game uses: data names carry backslashes and their case need not match
// the file system's. On Linux each component is looked up without regard to case.
namespace sys {

std::string ResolvePath(const char* path);

// True when `path` names a place without help of the current folder: a drive letter and a colon
// in both builds, and on Linux also a leading slash.
bool IsAbsolutePath(const char* path);
FILE* OpenFile(const char* path, const char* mode);
bool RemoveFile(const char* path);

} // namespace sys
