#pragma once

// The OpenGL renderer back end.
class GRendGL {
public:
    GRendGL() = default;
    ~GRendGL() = default;
    GRendGL(const GRendGL&) = delete;
    GRendGL& operator=(const GRendGL&) = delete;
};
