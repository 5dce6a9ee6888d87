/*
 * Reports a fixed platform id and a memory snapshot taken afresh on each call. The snapshot starts
 * from sysinfo, has its available figures refined from /proc, and bounds the address space by the
 * process limit.
 */
#include "sys/SysOsInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace sys {
namespace {

// One "Key:   123 kB" line of a /proc file, in bytes; -1 when the key is missing.
long long ProcValue(const char* path, const char* key)
{
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long long value = -1;
    size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon test keeps a key from matching a longer one that begins with it.
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            // strtoll skips the blanks and stops at the unit: "2048 kB" gives 2097152.
            value = std::strtoll(line + keyLength + 1, nullptr, 10) * 1024;
            break;
        }
    }
    std::fclose(f);
    return value;
}

} // namespace

int OsPlatform()
{
    return kPlatformNT;
}

MemoryStatus ReadMemoryStatus()
{
    MemoryStatus out{};
    struct sysinfo info{};
    if (sysinfo(&info) == 0) {
        uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        out.totalPhys = info.totalram * unit;
        out.availPhys = (info.freeram + info.bufferram) * unit;
        out.totalPageFile = (info.totalram + info.totalswap) * unit;
        out.availPageFile = (info.freeram + info.bufferram + info.freeswap) * unit;
    }
    // The kernel's own estimate of what can be had without swapping, where it gives one.
    long long available = ProcValue("/proc/meminfo", "MemAvailable");
    if (available >= 0) {
        // Free swap must be taken out before availPhys is overwritten, then added to the new
        // figure.
        uint64_t swapFree = out.availPageFile - out.availPhys;
        out.availPhys = std::min(static_cast<uint64_t>(available), out.totalPhys);
        out.availPageFile = out.availPhys + swapFree;
    }
    // The total stays 0 when sysinfo fails, which would divide by zero; 2 GiB available of 8 gives
    // a load of 75.
    if (out.totalPhys)
        out.memoryLoad = static_cast<uint32_t>(100 - out.availPhys * 100 / out.totalPhys);

    struct rlimit limit{};
    out.totalVirtual = 1ull << 47;   // the user address space of x86_64
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < out.totalVirtual)
        out.totalVirtual = limit.rlim_cur;
    long long used = ProcValue("/proc/self/status", "VmSize");
    // An unknown size, or one at or above the total, gives 0 rather than a wrapped unsigned
    // difference.
    out.availVirtual = used >= 0 && static_cast<uint64_t>(used) < out.totalVirtual
                           ? out.totalVirtual - static_cast<uint64_t>(used) : 0;
    return out;
}

} // namespace sys
