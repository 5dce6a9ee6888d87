#pragma once
#include <vector>

#include "core/GMath.h"
#include "core/GSemaphore.h"

// One list of changed screen areas, clipped to its bounds. Add and Merge hold the list's lock.
class GDirtyRectList {
public:
    GDirtyRectList();
    virtual ~GDirtyRectList();
    GDirtyRectList(const GDirtyRectList&) = delete;
    GDirtyRectList& operator=(const GDirtyRectList&) = delete;

    // Stores the rectangle clipped to the bounds; empty ones (before or after clipping) are not
    // stored. The storage grows by 50 when the count reaches the capacity.
    void Add(int x0, int y0, int x1, int y1);
    // Merges overlapping rectangles that mostly cover each other; returns the new count.
    int Merge();
    void SetBounds(int x0, int y0, int x1, int y1) { m_bounds.Set(x0, y0, x1, y1); }
    int Count() const { return m_count; }
    int Capacity() const { return static_cast<int>(m_rects.size()); }
    const GRect& At(int i) const { return m_rects[static_cast<size_t>(i)]; }
    void Empty() { m_count = 0; }

private:
    std::vector<GRect> m_rects;   // capacity slots, the first m_count in use
    int m_count = 0;
    GRect m_bounds = {0, 0, 0, 0};
    GSemaphore m_lock;
};

// The record of what changed on screen, for partial redraw with one, two or three back buffers:
// lists 0 to 3 rotate as the per-frame lists, list 4 is the merged copy of the current frame's
// list and list 5 the merged union of every rotation list in use.
class GDirtyRects {
public:
    static constexpr int kLists = 6;
    static constexpr int kFrameList = 4;
    static constexpr int kUnionList = 5;

    GDirtyRects() = default;
    ~GDirtyRects();
    GDirtyRects(const GDirtyRects&) = delete;
    GDirtyRects& operator=(const GDirtyRects&) = delete;

    // The rotation list of the current frame (widgets add to it).
    GDirtyRectList& Current() { return m_lists[m_current]; }
    GDirtyRectList& List(int i) { return m_lists[i]; }
    int CurrentIndex() const { return m_current; }
    void NextFrame();
    void BuildDrawList();
    void Reset();
    void InvalidateAll();
    void SetBufferCount(int count);   // 1..3
    int BufferCount() const { return m_buffers; }
    void SetScreenSize(int width, int height) { m_screen.Set(0, 0, width, height); }

private:
    int RotationLists() const;

    int m_current = 0;
    GDirtyRectList m_lists[kLists];
    int m_buffers = 3;
    GRect m_screen = {0, 0, 0, 0};
    GSemaphore m_lock;
};
