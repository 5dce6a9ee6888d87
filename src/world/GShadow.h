#pragma once

// Projected shadows.
class GShadow {
public:
    GShadow() = default;
    ~GShadow() = default;
    GShadow(const GShadow&) = delete;
    GShadow& operator=(const GShadow&) = delete;

    // Stand-in until the shadows are built: no direction tables.
    void InitTables() {}
    void LoadTextures() {}
};
