#include "sys/SysFile.h"

#include <cstdio>
#include <io.h>

#include <windows.h>

namespace sys {

// Windows file names are already case-insensitive and take backslashes.
std::string ResolvePath(const char* path)
{
    return path ? std::string(path) : std::string();
}

std::string NativePath(std::string path)
{
    return path;
}

bool IsAbsolutePath(const char* path)
{
    return path && path[0] && path[1] == ':';
}

FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !*path) return nullptr;
    const bool writing = IsWriteMode(mode);
    if (writing && !FileOperationAllowed(false)) return nullptr;
    FILE* file = std::fopen(path, mode);
    if (file && writing && FileFaultActive()) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool RemoveFile(const char* path)
{
    if (!path || !*path || !FileOperationAllowed(false)) return false;
    return std::remove(path) == 0;
}

bool SyncFileData(FILE* file)
{
    return _commit(_fileno(file)) == 0;
}

// Renames are written through (MOVEFILE_WRITE_THROUGH): the folder needs nothing more.
bool SyncFolder(const char* path)
{
    return path && FileOperationAllowed(false);
}

struct ReadOnlyFile {
    HANDLE handle;
};

ReadOnlyFile* OpenReadOnly(const char* path)
{
    if (!path || !*path) return nullptr;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return new ReadOnlyFile{h};
}

void CloseReadOnly(ReadOnlyFile* file)
{
    if (!file) return;
    CloseHandle(file->handle);
    delete file;
}

uint64_t ReadOnlySize(ReadOnlyFile* file)
{
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file->handle, &size) || size.QuadPart < 0) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

// Each read names its own offset (OVERLAPPED on a synchronous handle), so the handle's file
// pointer is never relied on and concurrent readers do not disturb each other.
size_t ReadAt(ReadOnlyFile* file, uint64_t offset, void* buffer, size_t size)
{
    if (!file || !buffer) return 0;
    size_t done = 0;
    while (done < size) {
        uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        size_t left = size - done;
        DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(file->handle, static_cast<char*>(buffer) + done, want, &got, &where) || got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace sys
