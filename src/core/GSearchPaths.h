#pragma once

// The three search paths for objects, world files and textures.
class GSearchPaths {
public:
    GSearchPaths() = default;
    ~GSearchPaths() = default;
    GSearchPaths(const GSearchPaths&) = delete;
    GSearchPaths& operator=(const GSearchPaths&) = delete;
};
