#pragma once

// The game-wide parameters.
class GameParams {
public:
    GameParams() = default;
    ~GameParams() = default;
    GameParams(const GameParams&) = delete;
    GameParams& operator=(const GameParams&) = delete;

    // Stand-in until the race session is built: no parameters to read.
    void Load() {}

    float BLINK_BIN = 0.0f;      // nonzero: blinking HUD elements switch on and off instead of pulsing
    float WRECK_GLOBAL = 0.0f;   // nonzero: a wreck taken by one car is taken for everybody
};
