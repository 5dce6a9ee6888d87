#pragma once

// The scene graph world: libraries, roots, views, lights.
class GWorld {
public:
    GWorld() = default;
    ~GWorld() = default;
    GWorld(const GWorld&) = delete;
    GWorld& operator=(const GWorld&) = delete;

    // Stand-in until the world is built: no object libraries.
    void OpenLibraries() {}
};
