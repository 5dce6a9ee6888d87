/*
 * Sorts items into a uniform 3D grid of linked lists and walks the cells around a point. Init
 * sizes the grid and must succeed before anything can be inserted; BeginQuery then sets a range of
 * cells and repeated Next calls hand out their items. The walk's state lives in the grid itself,
 * so only one query can run at a time, and Remove adjusts that state when it unlinks the walk's
 * current link.
 */
#include "world/GCellGrid.h"

#include "core/GLog.h"
#include "world/CControl.h"

namespace {

// Cells along one axis; a span that is not a number or would pass a 32-bit count gives 0.
int32_t AxisCells(float minimum, float maximum, float size)
{
    // The extra cell holds the upper edge: a span of 8 with size 4 gives 3 cells, as does a span
    // of 10.
    const float n = (maximum - minimum) / size;
    if (!(n >= 0.0f) || n > 1.0e6f) return n < 0.0f ? 1 : 0;   // an inverted box gets one cell
    return static_cast<int32_t>(n) + 1;
}

int32_t Clamp(float offset, float size, int32_t n)
{
    const float c = offset / size;
    if (!(c >= 0.0f)) return 0;   // also NaN
    // Points outside the box land in the border cells. Comparing as floats first keeps huge values
    // away from the integer cast.
    if (c >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int32_t>(c);
}

} // namespace

int GCellGrid::Init(const Box3& box, float sizeX, float sizeY, float sizeZ)
{
    cells.clear();
    // Zeroing first means a failed Init leaves an empty grid that refuses inserts and ends queries
    // at once.
    cellCount = nx = ny = nz = 0;
    walking = 0;
    link = nullptr;
    if (!(sizeX > 0.0f && sizeY > 0.0f && sizeZ > 0.0f)) {
        LogWarning("Cell grid: cell size %g x %g x %g is not positive", sizeX, sizeY, sizeZ);
        return 0;
    }
    const int32_t x = AxisCells(box.minimum.x, box.maximum.x, sizeX);
    const int32_t y = AxisCells(box.minimum.y, box.maximum.y, sizeY);
    const int32_t z = AxisCells(box.minimum.z, box.maximum.z, sizeZ);
    const int64_t total = static_cast<int64_t>(x) * y * z;
    // 16M cells (128 MB of heads) is far beyond any level; more means a broken box or size.
    if (total <= 0 || total > (int64_t{1} << 24)) {
        LogWarning("Cell grid: %d x %d x %d cells are too many", x, y, z);
        return 0;
    }
    origin = box.minimum;
    cellSize = {sizeX, sizeY, sizeZ};
    nx = x;
    ny = y;
    nz = z;
    cellCount = static_cast<int32_t>(total);
    cells.assign(static_cast<size_t>(cellCount), nullptr);
    return 1;
}

GCellGrid::Cell GCellGrid::CellOf(const GVector& p) const
{
    if (cellCount == 0) return {0, 0, 0};
    return {Clamp(p.x - origin.x, cellSize.x, nx), Clamp(p.y - origin.y, cellSize.y, ny),
            Clamp(p.z - origin.z, cellSize.z, nz)};
}

int GCellGrid::Insert(void* item, int cellIndex)
{
    if (cellIndex < 0 || cellIndex >= cellCount) return 0;
    auto* l = static_cast<Link*>(pool.Alloc());
    l->item = item;
    l->next = cells[cellIndex];
    cells[cellIndex] = l;
    return 1;
}

int GCellGrid::InsertBody(CRigidBodyBase* body)
{
    const GVector* position = body ? body->Position() : nullptr;
    if (!position) return 0;
    // The cell reflects the position at this moment. Remove searches only the cell it is given, so
    // a caller must use the index from insertion.
    return Insert(body, CellIndex(CellOf(*position)));
}

int GCellGrid::Remove(void* item, int cellIndex)
{
    if (cellIndex < 0 || cellIndex >= cellCount) return 0;
    // Walking the address of each pointer lets the head and later links be unlinked the same way.
    for (Link** at = &cells[cellIndex]; *at; at = &(*at)->next)
        if ((*at)->item == item) {
            Link* l = *at;
            *at = l->next;
            if (link == l) link = l->next;   // a walk standing on it goes on with its successor
            pool.Release(l);
            return 1;
        }
    return 0;
}

void GCellGrid::BeginQuery(const GVector& centre, float radius)
{
    const float r = radius + 0.05f;
    // The range is a box of whole cells, and Next does not test distance, so items beyond the
    // radius can be returned.
    qmin = CellOf({centre.x - r, centre.y - r, centre.z - r});
    qmax = CellOf({centre.x + r, centre.y + r, centre.z + r});
    cur = qmin;
    walking = cellCount > 0 ? 1 : 0;
    link = nullptr;
}

void* GCellGrid::Next()
{
    if (!walking) return nullptr;
    while (!link) {
        if (cur.z > qmax.z) {
            walking = 0;
            return nullptr;
        }
        // cur moves on as soon as a list is picked up, so it names the next cell to visit: x runs
        // fastest, then y, then z.
        link = cells[CellIndex(cur)];
        if (++cur.x > qmax.x) {
            cur.x = qmin.x;
            if (++cur.y > qmax.y) {
                cur.y = qmin.y;
                ++cur.z;
            }
        }
    }
    void* item = link->item;
    // Stepping before returning lets the caller remove the returned item without breaking the
    // walk.
    link = link->next;
    return item;
}

void GCellGrid::Clear()
{
    cells.clear();
    cells.shrink_to_fit();
    cellCount = 0;
    nx = ny = nz = 0;
    walking = 0;
    link = nullptr;
    pool.Reset();
}
