#pragma once

// The Direct3D 8 renderer back end.
class GRendDX {
public:
    GRendDX() = default;
    ~GRendDX() = default;
    GRendDX(const GRendDX&) = delete;
    GRendDX& operator=(const GRendDX&) = delete;
};
