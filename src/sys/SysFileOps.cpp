// The file operations of saves and the faults tests put into them. The platform files add the
// disk syncs and count their own operations (opening for writing, renaming, removing).
#include <cerrno>
#include <cstdio>

#include "sys/SysFile.h"

namespace sys {
namespace {

struct FaultState {
    FileFault fault = kFileFaultNone;
    int at = 0;
    int count = 0;
};
thread_local FaultState t_fault;

} // namespace

void SetFileFault(FileFault fault, int at)
{
    t_fault = FaultState{fault, at, 0};
}

int FileOperationCount()
{
    return t_fault.count;
}

bool FileFaultActive()
{
    return t_fault.fault != kFileFaultNone;
}

bool FileOperationAllowed(bool isWrite)
{
    FaultState& f = t_fault;
    const int index = f.count++;
    if (f.fault == kFileFaultNone || index < f.at) return true;
    switch (f.fault) {
    case kFileStop: errno = EIO; return false;
    case kFileFullDisk:
        if (!isWrite) return true;
        errno = ENOSPC;
        return false;
    case kFileFailOnce:
        if (index != f.at) return true;
        errno = isWrite ? ENOSPC : EIO;
        return false;
    default: return true;
    }
}

size_t WriteFile(FILE* file, const void* bytes, size_t size)
{
    if (!file) return 0;
    if (!FileOperationAllowed(true)) return 0;
    return size == 0 ? 0 : std::fwrite(bytes, 1, size, file);
}

bool SeekFile(FILE* file, int64_t offset)
{
    if (!file || offset < 0 || !FileOperationAllowed(false)) return false;
    return std::fseek(file, long(offset), SEEK_SET) == 0;
}

bool FlushFile(FILE* file)
{
    if (!file || !FileOperationAllowed(true)) return false;
    return std::fflush(file) == 0 && !std::ferror(file) && SyncFileData(file);
}

bool CloseFile(FILE* file)
{
    if (!file) return false;
    const bool allowed = FileOperationAllowed(false);
    // Unbuffered under a fault, so closing hands nothing more to the system even when stopped.
    const bool closed = std::fclose(file) == 0;
    return allowed && closed;
}

} // namespace sys
