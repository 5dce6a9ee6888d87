#pragma once

// Projected shadows.
class GShadow {
public:
    GShadow() = default;
    ~GShadow() = default;
    GShadow(const GShadow&) = delete;
    GShadow& operator=(const GShadow&) = delete;
};
