/*
 * Checks the point list of a polyline object and the two word buffers of a bit set. The polyline
 * tests add points, then draw into the fixture's recording renderer or clone the line and compare
 * what was kept. The bit set test does without the fixture and resizes one set three times, each
 * step relying on what the last one left behind.
 */
#include <memory>

#include "WorldFixture.h"
#include "world/GBitSet.h"
#include "world/GPolyline.h"

namespace {

using PolylineTest = WorldFixture;

TEST_F(PolylineTest, KeepsTheNewestThousandPoints)
{
    GPolyline line(&app);
    // One point more than the limit: x runs from 0 to 1000, so the point at 0 is dropped and 1
    // becomes the front.
    for (int i = 0; i < GPolyline::kMaxPoints + 1; ++i) line.AddPoint({static_cast<float>(i), 0, 0});
    ASSERT_EQ(line.Points().size(), 1000u);
    EXPECT_EQ(line.Points().front().x, 1.0f);
    EXPECT_EQ(line.Points().back().x, 1000.0f);
    line.Clear();
    EXPECT_TRUE(line.Points().empty());
    EXPECT_EQ(line.Points().capacity(), 0u);
}

TEST_F(PolylineTest, DrawsOneStripFromTwoPoints)
{
    GPolyline line(&app);
    line.AddPoint({1, 2, 3});
    line.DrawHelper(nullptr, nullptr);
    EXPECT_TRUE(rend.primitives.empty());
    line.AddPoint({4, 5, 6});
    line.DrawHelper(nullptr, nullptr);
    ASSERT_EQ(rend.primitives.size(), 1u);
    EXPECT_EQ(rend.primitives[0], kPrimLineStrip);
    ASSERT_EQ(rend.vertices.size(), 2u);
    EXPECT_EQ(rend.vertices[1].z, 6.0f);

    line.highlight = 1;
    std::unique_ptr<GObject> copy(line.Clone());
    auto* poly = dynamic_cast<GPolyline*>(copy.get());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->highlight, 1u);
    EXPECT_EQ(poly->Points().size(), 2u);
    EXPECT_EQ(poly->box.maximum.y, 10000.0f);
    EXPECT_TRUE(poly->IsKindOf(kObjPolyline) && poly->IsKindOf(kObjBase));
}

TEST(BitSet, ResizeGrowsBothAndClearsTheSecond)
{
    GBitSet bits;
    bits.Resize(70);
    EXPECT_EQ(bits.CapacityBits(), 70);
    bits.BitsA()[2] = 0xABCD;
    // 70 bits need three 32-bit words, so index 2 is the last one that may be written.
    for (int w = 0; w < 3; ++w) bits.BitsB()[w] = ~0u;
    // A smaller size keeps the larger buffers and clears all of the second.
    bits.Resize(10);
    EXPECT_EQ(bits.CapacityBits(), 70);
    EXPECT_EQ(bits.SizeBits(), 70);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(bits.BitsB()[w], 0u) << w;
    EXPECT_EQ(bits.BitsA()[2], 0xABCDu);
    bits.Resize(100);
    EXPECT_EQ(bits.SizeBits(), 100);
    bits.BitsB()[3] = 1;  // four words now (AddressSanitizer watches)
}

}  // namespace
