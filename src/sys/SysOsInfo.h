#pragma once
#include <cstdint>

namespace sys {

constexpr int kPlatformOther = 1;   // the Windows 9x family and anything not NT
constexpr int kPlatformNT = 2;      // the NT family; Linux counts as one too

// Memory status in bytes, as the Windows memory status reports it.
struct MemoryStatus {
    uint32_t memoryLoad;      // percent of physical memory in use
    uint64_t totalPhys;
    uint64_t availPhys;
    uint64_t totalPageFile;   // physical memory plus swap (the commit limit)
    uint64_t availPageFile;
    uint64_t totalVirtual;    // the process's address space
    uint64_t availVirtual;
};

int OsPlatform();
MemoryStatus ReadMemoryStatus();

} // namespace sys
