#pragma once

// The loaded level's description and its parameters.
class CLevelDesc {
public:
    CLevelDesc() = default;
    ~CLevelDesc() = default;
    CLevelDesc(const CLevelDesc&) = delete;
    CLevelDesc& operator=(const CLevelDesc&) = delete;

    float COMPASS_MAX_DIST = 1.0f;   // the radar's range, 1 = 100 m
};
