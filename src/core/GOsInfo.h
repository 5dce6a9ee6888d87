#pragma once
#include <cstdint>

#include "sys/SysOsInfo.h"

// The operating system's family and memory status, read once when the application starts.
class GOsInfo {
public:
    GOsInfo() = default;
    ~GOsInfo() = default;
    GOsInfo(const GOsInfo&) = delete;
    GOsInfo& operator=(const GOsInfo&) = delete;

    void Read();
    // The input devices choose their set-up by it.
    int IsNT() const { return platform == sys::kPlatformNT; }

    int platform = 0;
    sys::MemoryStatus memory{};
    uint8_t flags[3] = {};
};
