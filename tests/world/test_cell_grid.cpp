/*
 * Exercises a uniform grid that files pointers under the cell their position falls in and hands
 * them back through box queries. Most tests share a fixture grid over a 10-unit cube with cells of
 * 5. Items go in by cell index, and Walk runs BeginQuery and then Next until it returns null, so
 * the expected vectors pin the walking order as well as the contents. Links come from a pool,
 * whose counters show when they are freed, reused or added in blocks.
 */
#include <vector>

#include <gtest/gtest.h>

#include "world/CControl.h"
#include "world/GCellGrid.h"

namespace {

struct CellCase {
    GVector point;
    GCellGrid::Cell cell;
};

class CellGridTest : public ::testing::Test {
protected:
    // A fatal assertion cannot be used in a constructor, so a failed Init is recorded here but the
    // test body still runs.
    CellGridTest() { EXPECT_EQ(grid.Init({{0, 0, 0}, {10, 10, 10}}, 5, 5, 5), 1); }

    std::vector<int*> Walk(const GVector& centre, float radius)
    {
        std::vector<int*> items;
        grid.BeginQuery(centre, radius);
        while (void* item = grid.Next()) items.push_back(static_cast<int*>(item));
        EXPECT_EQ(grid.Walking(), 0);
        return items;
    }

    GCellGrid grid;
    // The addresses alone identify the items; their values are never read.
    int items[8] = {};
};

TEST_F(CellGridTest, MapsPointsToClampedCells)
{
    EXPECT_EQ(grid.nx, 3);
    EXPECT_EQ(grid.ny, 3);
    EXPECT_EQ(grid.nz, 3);
    EXPECT_EQ(grid.CellCount(), 27);
    // A coordinate on a cell boundary belongs to the upper cell: 4.99 / 5 falls in cell 0 and 5.0
    // / 5 in cell 1. The 1e30 values lie beyond the range of int, where a plain conversion is
    // undefined, yet they must still land on the border cells.
    const CellCase cases[] = {
        {{10, 10, 10}, {2, 2, 2}},   // the far corner
        {{-3, 4, 12}, {0, 0, 2}},    // below and above the box clamp
        {{4.99f, 5.0f, 0.0f}, {0, 1, 0}},
        {{-1e30f, 1e30f, 7.0f}, {0, 2, 1}},
    };
    for (const CellCase& c : cases) {
        const GCellGrid::Cell cell = grid.CellOf(c.point);
        EXPECT_EQ(cell.x, c.cell.x);
        EXPECT_EQ(cell.y, c.cell.y);
        EXPECT_EQ(cell.z, c.cell.z);
    }
    EXPECT_EQ(grid.CellIndex(1, 2, 2), (2 * 3 + 2) * 3 + 1);
}

TEST_F(CellGridTest, WalksTouchedCellsXFastestAndNewestFirst)
{
    // Two items in cell (0,0,0), one in (1,0,0), one in (0,0,1), one far away in (2,2,2).
    grid.Insert(&items[0], grid.CellIndex(0, 0, 0));
    grid.Insert(&items[1], grid.CellIndex(0, 0, 0));
    grid.Insert(&items[2], grid.CellIndex(1, 0, 0));
    grid.Insert(&items[3], grid.CellIndex(0, 0, 1));
    grid.Insert(&items[4], grid.CellIndex(2, 2, 2));
    // Radius 0 at (5, 2, 5) still reaches 0.05 into x cells 0 and 1 and z cells 0 and 1.
    EXPECT_EQ(Walk({5, 2, 5}, 0.0f), (std::vector<int*>{&items[1], &items[0], &items[2], &items[3]}));
    // Well inside cell (0,0,0) only that cell is walked.
    EXPECT_EQ(Walk({2, 2, 2}, 0.0f), (std::vector<int*>{&items[1], &items[0]}));
    // A query box wholly outside the grid is clamped to the border cell.
    EXPECT_EQ(Walk({50, 50, 50}, 1.0f), (std::vector<int*>{&items[4]}));
}

TEST_F(CellGridTest, RemoveRecyclesLinksAndRefusesStrangers)
{
    const int cell = grid.CellIndex(1, 1, 1);
    grid.Insert(&items[0], cell);
    grid.Insert(&items[1], cell);
    // Removal needs both the item and its own cell: an item never inserted and one looked for in
    // the wrong cell both give 0 and leave the list intact.
    EXPECT_EQ(grid.Remove(&items[2], cell), 0);
    EXPECT_EQ(grid.Remove(&items[0], grid.CellIndex(0, 0, 0)), 0);
    EXPECT_EQ(Walk({7, 7, 7}, 0.0f), (std::vector<int*>{&items[1], &items[0]}));

    // The head holds items[1], so the link after it is the one carrying items[0], which the next
    // removal frees.
    const GCellGrid::Link* oldest = grid.cells[cell]->next;
    EXPECT_EQ(grid.Remove(&items[0], cell), 1);
    EXPECT_EQ(grid.Pool().FreeCount(), 1);
    grid.Insert(&items[3], cell);
    EXPECT_EQ(grid.cells[cell], oldest);   // the freed link came back
    EXPECT_EQ(grid.Pool().FreeCount(), 0);
    EXPECT_EQ(grid.Pool().UsedCount(), 2);
    EXPECT_EQ(Walk({7, 7, 7}, 0.0f), (std::vector<int*>{&items[3], &items[1]}));
    // Valid indices run from 0 to 26, so 27 is the first one refused.
    EXPECT_EQ(grid.Insert(&items[4], grid.CellCount()), 0);
}

TEST_F(CellGridTest, NewQueryAbandonsTheOldWalk)
{
    grid.Insert(&items[0], grid.CellIndex(0, 0, 0));
    grid.Insert(&items[1], grid.CellIndex(0, 0, 0));
    grid.Insert(&items[2], grid.CellIndex(2, 2, 2));
    grid.BeginQuery({1, 1, 1}, 0.0f);
    EXPECT_EQ(grid.Next(), &items[1]);
    // items[0] was still waiting in the first walk; it must not turn up in the second.
    EXPECT_EQ(Walk({10, 10, 10}, 0.0f), (std::vector<int*>{&items[2]}));
}

TEST_F(CellGridTest, PoolGrowsInBlocks)
{
    // One item more than a block holds forces a second block. The vector has its full size before
    // addresses are taken, so the stored pointers stay valid.
    std::vector<int> many(GCellGrid::kLinksPerBlock + 1);
    for (int& item : many) grid.Insert(&item, 0);
    EXPECT_EQ(grid.Pool().BlockCount(), 2);
    EXPECT_EQ(grid.Pool().Capacity(), 2 * GCellGrid::kLinksPerBlock);
    EXPECT_EQ(Walk({0, 0, 0}, 0.0f).size(), many.size());
}

TEST(CellGrid, RefusesBadCellSizesAndFilesBodiesByPosition)
{
    GCellGrid grid;
    EXPECT_EQ(grid.Init({{0, 0, 0}, {10, 10, 10}}, 0.0f, 5, 5), 0);
    // Cells of size 1 over 1e30 units would give a count no int can hold.
    EXPECT_EQ(grid.Init({{0, 0, 0}, {1e30f, 1e30f, 1e30f}}, 1, 1, 1), 0);
    EXPECT_EQ(grid.CellCount(), 0);
    grid.BeginQuery({0, 0, 0}, 1.0f);
    EXPECT_EQ(grid.Next(), nullptr);

    // A minimal body whose position (8, 1, 1) maps to cell (1, 0, 0), since 8 / 5 is 1.6.
    struct Body : CRigidBodyBase {
        void SetBodyState(const GRBodyState&) override {}
        int Attach(GNode*) override { return 1; }
        const GVector* Position() const override { return &at; }
        GVector at{8, 1, 1};
    } body;
    ASSERT_EQ(grid.Init({{0, 0, 0}, {10, 10, 10}}, 5, 5, 5), 1);
    EXPECT_EQ(grid.InsertBody(&body), 1);
    EXPECT_EQ(grid.cells[grid.CellIndex(1, 0, 0)]->item, &body);
}

} // namespace
