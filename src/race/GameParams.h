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
};
