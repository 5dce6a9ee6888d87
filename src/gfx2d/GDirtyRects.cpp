/*
 * Collects the screen areas that changed and reduces them to short lists for redrawing. Add clips
 * each area into a frame's list, NextFrame moves on to the next list in the rotation, and
 * BuildDrawList merges the current list and the union of the rotation into two result lists. The
 * bounds start empty, so nothing is stored until SetScreenSize and then Reset have been called.
 */
#include "gfx2d/GDirtyRects.h"

#include <algorithm>

namespace {

constexpr int kInitialCapacity = 100;
constexpr int kGrowStep = 50;

int64_t Area(const GRect& r)
{
    // Widened before the multiplication, so the product of two large sides doesn't overflow an
    // int.
    return static_cast<int64_t>(r.x1 - r.x0) * (r.y1 - r.y0);
}

// Whether two rectangles that overlap are better drawn as one: one holds the other, or their
// overlap is at least a quarter of the rectangle around both.
bool ShouldMerge(const GRect& a, const GRect& b)
{
    // Strict comparisons: rectangles that only share an edge don't overlap.
    if (!(b.x0 < a.x1 && b.y0 < a.y1 && a.x0 < b.x1 && a.y0 < b.y1)) return false;
    const bool aHoldsB = a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1;
    const bool bHoldsA = b.x0 <= a.x0 && b.y0 <= a.y0 && b.x1 >= a.x1 && b.y1 >= a.y1;
    if (aHoldsB || bHoldsA) return true;
    const GRect overlap = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    const GRect around = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    // For (0,0,10,10) and (5,0,15,10) the overlap is 50 and the surround 150; 200 >= 150, so they
    // merge. With the second at (8,0,18,10) it is 80 against 180, and they stay apart.
    return 4 * Area(overlap) >= Area(around);
}

} // namespace

GDirtyRectList::GDirtyRectList() : m_rects(kInitialCapacity) {}

GDirtyRectList::~GDirtyRectList()
{
    m_lock.Wait();
}

void GDirtyRectList::Add(int x0, int y0, int x1, int y1)
{
    GSemaphoreHold hold(m_lock);
    if (x0 == x1 || y0 == y1) return;
    x0 = std::max(x0, m_bounds.x0);
    y0 = std::max(y0, m_bounds.y0);
    x1 = std::min(x1, m_bounds.x1);
    y1 = std::min(y1, m_bounds.y1);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
    m_rects[static_cast<size_t>(m_count++)].Set(x0, y0, x1, y1);
    // Growing right after the store keeps a slot free for the next Add: the 100th rectangle takes
    // the capacity to 150.
    if (m_count == Capacity()) m_rects.resize(m_rects.size() + kGrowStep);
}

int GDirtyRectList::Merge()
{
    GSemaphoreHold hold(m_lock);
    bool merged = true;
    // A grown rectangle may now qualify with one it was passed over for, so passes repeat until
    // one merges nothing.
    while (m_count > 1 && merged) {
        merged = false;
        int bi = 1;
        while (bi < m_count) {
            const GRect b = m_rects[static_cast<size_t>(bi)];
            bool grew = false;
            for (int ai = 0; ai < bi; ++ai) {
                GRect& a = m_rects[static_cast<size_t>(ai)];
                if (!ShouldMerge(a, b)) continue;
                a.Set(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
                grew = true;
            }
            if (grew) {
                // Closes the gap; bi stays put because the next rectangle has moved into its
                // place.
                std::copy(m_rects.begin() + bi + 1, m_rects.begin() + m_count, m_rects.begin() + bi);
                --m_count;
                merged = true;
            } else {
                ++bi;
            }
        }
    }
    return m_count;
}

GDirtyRects::~GDirtyRects()
{
    m_lock.Wait();
}

int GDirtyRects::RotationLists() const
{
    // Two buffers rotate through three lists and three through four, which are lists 0 to 3. The
    // limit of 3 in SetBufferCount thus keeps the rotation clear of kFrameList.
    return m_buffers <= 1 ? 1 : m_buffers + 1;
}

void GDirtyRects::SetBufferCount(int count)
{
    m_buffers = std::clamp(count, 1, 3);
}

void GDirtyRects::NextFrame()
{
    GSemaphoreHold hold(m_lock);
    m_current = (m_current + 1) % RotationLists();
    // The list being reused holds the oldest frame of the rotation, so its areas are dropped here.
    m_lists[m_current].Empty();
}

void GDirtyRects::BuildDrawList()
{
    GSemaphoreHold hold(m_lock);
    GDirtyRectList& current = m_lists[m_current];
    current.Merge();
    m_lists[kFrameList].Empty();
    m_lists[kUnionList].Empty();
    for (int l = 0; l < RotationLists(); ++l) {
        const GDirtyRectList& list = m_lists[l];
        for (int i = 0; i < list.Count(); ++i) {
            const GRect& r = list.At(i);
            m_lists[kUnionList].Add(r.x0, r.y0, r.x1, r.y1);
        }
    }
    m_lists[kUnionList].Merge();
    for (int i = 0; i < current.Count(); ++i) {
        const GRect& r = current.At(i);
        m_lists[kFrameList].Add(r.x0, r.y0, r.x1, r.y1);
    }
    m_lists[kFrameList].Merge();
}

void GDirtyRects::Reset()
{
    GSemaphoreHold hold(m_lock);
    for (GDirtyRectList& list : m_lists) {
        list.Empty();
        // The only place where a new screen size reaches the lists.
        list.SetBounds(m_screen.x0, m_screen.y0, m_screen.x1, m_screen.y1);
    }
    m_current = 0;
}

void GDirtyRects::InvalidateAll()
{
    // Reset and BuildDrawList each take m_lock themselves, so it isn't held here. Reset also makes
    // list 0 the current one.
    Reset();
    m_lists[0].Add(m_screen.x0, m_screen.y0, m_screen.x1, m_screen.y1);
    BuildDrawList();
}
