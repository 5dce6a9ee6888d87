#pragma once
#include <cstdint>
#include <vector>

#include "core/GBlockPool.h"
#include "core/GMath.h"

class CRigidBodyBase;

// Files items (pointers) into the cells of a uniform grid over a world box and walks the items
// of every cell a query box touches. The grid maps points to cells and nothing more: an item
// lives in one cell, and callers test the items a walk hands them. The rigid-body world files its
// bodies here as its collision broad phase; the light pre-calculation files its samples.
class GCellGrid {
public:
    static constexpr int kLinksPerBlock = 1024;

    struct Link {
        void* item;
        Link* next;
    };
    struct Cell {
        int32_t x, y, z;
    };

    GCellGrid() : pool(sizeof(Link), kLinksPerBlock) {}
    GCellGrid(const GCellGrid&) = delete;
    GCellGrid& operator=(const GCellGrid&) = delete;

    // Lays the grid over the box with cells of the given edges; every cell starts empty. Links
    // handed out before stay with the pool. An edge that is not above 0, or a box so large that
    // the cells would not fit in memory, is refused (0, warning) and leaves the grid empty.
    int Init(const Box3& box, float sizeX, float sizeY, float sizeZ);
    // Frees every link back to the system and leaves the grid without cells.
    void Clear();
    // The cell of a point, clamped to the grid.
    Cell CellOf(const GVector& point) const;
    int CellIndex(int x, int y, int z) const { return (z * ny + y) * nx + x; }
    int CellIndex(const Cell& c) const { return CellIndex(c.x, c.y, c.z); }

    // Puts the item at the head of the cell's list. An index outside the grid is refused (0).
    int Insert(void* item, int cellIndex);
    // Files a body by its position (ignored when the body has none).
    int InsertBody(CRigidBodyBase* body);
    // Unlinks the first link of the cell holding the item and recycles it: 1, or 0 when the cell
    // does not hold it (nothing changes).
    int Remove(void* item, int cellIndex);

    // Starts a walk over every cell within radius + 0.05 of the centre (per axis), abandoning
    // any walk under way.
    void BeginQuery(const GVector& centre, float radius);
    // The next item of the walk: x fastest, then y, then z, each cell newest first; null at the
    // end.
    void* Next();

    int CellCount() const { return cellCount; }
    int Walking() const { return walking; }
    const GBlockPool& Pool() const { return pool; }

    std::vector<Link*> cells;
    int32_t cellCount = 0;
    GVector origin{0, 0, 0};
    GVector cellSize{1, 1, 1};
    int32_t nx = 0, ny = 0, nz = 0;
    int32_t walking = 0;
    Cell cur{0, 0, 0};
    Cell qmin{0, 0, 0};
    Cell qmax{0, 0, 0};
    Link* link = nullptr;

private:
    GBlockPool pool;
};
