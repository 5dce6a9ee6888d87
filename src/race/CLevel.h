#pragma once
#include <cstdint>

// The race mode (stand-in until the race session is built): what the application reads of it.
class CLevel {
public:
    CLevel() = default;
    ~CLevel() = default;
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // The race's current simulation tick.
    uint32_t CurrentTick() const { return currentTick; }

    uint32_t currentTick = 0;
};
