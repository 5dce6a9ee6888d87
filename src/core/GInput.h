#pragma once

// Keyboard, mouse and game-controller input.
class GInput {
public:
    GInput() = default;
    ~GInput() = default;
    GInput(const GInput&) = delete;
    GInput& operator=(const GInput&) = delete;
};
