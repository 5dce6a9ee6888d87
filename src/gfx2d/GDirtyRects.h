#pragma once

// Dirty-rectangle lists for partial redraw.
class GDirtyRects {
public:
    GDirtyRects() = default;
    ~GDirtyRects() = default;
    GDirtyRects(const GDirtyRects&) = delete;
    GDirtyRects& operator=(const GDirtyRects&) = delete;

    void Reset() {}
    void InvalidateAll() {}
};
