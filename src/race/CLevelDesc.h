#pragma once

// The loaded level's description and its parameters.
class CLevelDesc {
public:
    CLevelDesc() = default;
    ~CLevelDesc() = default;
    CLevelDesc(const CLevelDesc&) = delete;
    CLevelDesc& operator=(const CLevelDesc&) = delete;
};
