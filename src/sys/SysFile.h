#pragma once
#include <cstddef>
#include <cstdint>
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

// A file opened for reading at explicit offsets. It has no file position of its own, so several
// threads may read one file at once without a lock.
struct ReadOnlyFile;
ReadOnlyFile* OpenReadOnly(const char* path);   // null when the file cannot be opened
void CloseReadOnly(ReadOnlyFile* file);         // null is allowed
uint64_t ReadOnlySize(ReadOnlyFile* file);      // 0 when unknown
// Reads up to `size` bytes at `offset`; returns the number read (fewer only at the end of the
// file or on an error).
size_t ReadAt(ReadOnlyFile* file, uint64_t offset, void* buffer, size_t size);

} // namespace sys
