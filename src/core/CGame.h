#pragma once
#include "core/GMath.h"

// The game shell: screen rectangle, keyboard state, bindings, the menu/race loop.
class CGame {
public:
    CGame() = default;
    ~CGame() = default;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    GRect screenRect = {0, 0, 0, 0};   // {0, 0, width, height} of the started display
};
