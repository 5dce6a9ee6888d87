/*
 * Reports the Windows platform family and the state of memory, copying system structures into the
 * program's own types.
 */
#include "sys/SysOsInfo.h"

#include <windows.h>

namespace sys {

int OsPlatform()
{
    OSVERSIONINFOA version{};
    // Windows checks this size and refuses the call if it is not set.
    version.dwOSVersionInfoSize = sizeof version;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    BOOL known = GetVersionExA(&version);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    // A failed query is reported as kPlatformOther.
    return known && version.dwPlatformId == VER_PLATFORM_WIN32_NT ? kPlatformNT : kPlatformOther;
}

MemoryStatus ReadMemoryStatus()
{
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    MemoryStatus out{};
    // A percentage from 0 to 100; the other figures are in bytes.
    out.memoryLoad = status.dwMemoryLoad;
    out.totalPhys = status.dwTotalPhys;
    out.availPhys = status.dwAvailPhys;
    out.totalPageFile = status.dwTotalPageFile;
    out.availPageFile = status.dwAvailPageFile;
    out.totalVirtual = status.dwTotalVirtual;
    out.availVirtual = status.dwAvailVirtual;
    return out;
}

} // namespace sys
