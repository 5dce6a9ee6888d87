#pragma once
#include <cstdint>

#include "gfx2d/CMode.h"

// The race mode. The race itself comes later; for now it starts its display, runs its frames
// until it is told to quit and stops the display again.
class CLevel : public CMode {
public:
    explicit CLevel(GApp* app);
    ~CLevel() override;

    int OnCommand(int command) override;
    // Run modes: 0 network server, 1 network client, 2 local. 0 when the display did not start or
    // the program was asked to end, else 1.
    int Run(int mode);

    // The race's current simulation tick.
    uint32_t CurrentTick() const { return currentTick; }

    uint32_t currentTick = 0;
    int runMode = 2;
};
