#pragma once
#include <cstdio>
#include <string>

// Files by the names the game uses: data names carry backslashes and their case need not match
// the file system's. On Linux each component is looked up without regard to case.
namespace sys {

std::string ResolvePath(const char* path);
FILE* OpenFile(const char* path, const char* mode);
bool RemoveFile(const char* path);

} // namespace sys
