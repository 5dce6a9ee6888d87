// The target surface, the clip stack and the transform stack.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GClipPolygon.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/GraphicServer.h"
#include "gfx2d/RefRend.h"

namespace {

// Copies the current clip polygon as x, y pairs, so a test can keep it while it pushes and pops.
std::vector<float> Polygon(const GraphicServer& gs)
{
    int count = 0;
    const float* p = gs.ClipPolygon(&count);
    return std::vector<float>(p, p + 2 * count);
}

// Whether the polygon has exactly the given corners, in some rotation of their order.
bool SameCorners(const std::vector<float>& polygon, const std::vector<float>& corners)
{
    if (polygon.size() != corners.size()) return false;
    const size_t n = polygon.size() / 2;
    // Each corner is tried as the start, but the direction is fixed: the same corners in reverse
    // order do not match. Two empty polygons give false, as there is no start to try, so emptiness
    // is tested with empty().
    for (size_t start = 0; start < n; ++start) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = std::fabs(polygon[2 * ((start + i) % n)] - corners[2 * i]) < 0.02f &&
                   std::fabs(polygon[2 * ((start + i) % n) + 1] - corners[2 * i + 1]) < 0.02f;
        if (same) return true;
    }
    return false;
}

class StackTest : public GfxTest {
protected:
    // The stacks read only the clip rectangle: a surface without pixels.
    static GSurface Surface(int w, int h) { return Surface32(nullptr, w, h); }
};

TEST_F(StackTest, TheTargetGivesLevelOneItsClipRectangleAsPolygon)
{
    GraphicServer gs(nullptr);
    EXPECT_EQ(Polygon(gs), (std::vector<float>{-10000, -10000, -10000, 10000, 10000, 10000, 10000, -10000}));
    GSurface s = Surface(800, 600);
    // The polygon comes from this rectangle and not from the 800 x 600 size.
    s.clip = {0, 0, 150, 150};
    gs.SetTarget(&s);
    EXPECT_EQ(Polygon(gs), (std::vector<float>{0, 0, 0, 150, 150, 150, 150, 0}));
    EXPECT_EQ(gs.TransformLevel(), 1);
    EXPECT_EQ(gs.ClipVertexCount(), 4);

    ASSERT_TRUE(gs.PushClip({100, 100, 200, 200}, true));
    // PushClip writes the new rectangle into the caller's surface, cut here from 200 to 150, and
    // PopClip puts the old one back.
    EXPECT_EQ(s.clip.x0, 100);
    EXPECT_EQ(s.clip.y0, 100);
    EXPECT_EQ(s.clip.x1, 150);
    EXPECT_EQ(s.clip.y1, 150);
    EXPECT_TRUE(SameCorners(Polygon(gs), {100, 100, 100, 150, 150, 150, 150, 100}));
    // Without intersecting, the rectangle is taken as it is; the polygon is still cut.
    ASSERT_TRUE(gs.PushClip({120, 0, 400, 130}, false));
    EXPECT_EQ(s.clip.x1, 400);
    // The polygon is cut by the one before it, 100 to 150 on both axes, so x runs from 120 to 150
    // and y from 100 to 130.
    EXPECT_TRUE(SameCorners(Polygon(gs), {120, 100, 120, 130, 150, 130, 150, 100}));
    // Outside everything: an empty polygon.
    ASSERT_TRUE(gs.PushClip({500, 500, 600, 600}, true));
    EXPECT_TRUE(Polygon(gs).empty());
    gs.PopClip();
    gs.PopClip();
    gs.PopClip();
    EXPECT_EQ(s.clip.x1, 150);
    EXPECT_EQ(gs.ClipVertexCount(), 4);
    gs.PopClip();   // an empty stack: nothing happens
    EXPECT_EQ(gs.ClipDepth(), 0);
}

TEST_F(StackTest, ClipsNeedATargetAndAreRefusedWhenTheStackIsFull)
{
    GraphicServer gs(nullptr);
    EXPECT_FALSE(gs.PushClip({0, 0, 10, 10}, true));
    EXPECT_EQ(gs.ClipDepth(), 0);
    EXPECT_NE(Warnings().find("[GraphicServer] A clip rectangle was pushed without a target surface"),
              std::string::npos);
    // Widgets push every frame: the refusal is said once, not once a push.
    const size_t logged = Warnings().size();
    EXPECT_FALSE(gs.PushClip({0, 0, 10, 10}, true));
    EXPECT_EQ(Warnings().size(), logged);

    GSurface s = Surface(800, 600);
    gs.SetTarget(&s);
    // The stack holds 20 rectangles. Each is one pixel further in than the last, so x0 = 19 shows
    // that the refused push below left the top one in place.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(gs.PushClip({i, i, 700 - i, 500 - i}, true));
    EXPECT_FALSE(gs.PushClip({300, 300, 310, 310}, true));
    EXPECT_EQ(s.clip.x0, 19);
    for (int i = 0; i < 20; ++i) gs.PopClip();
    EXPECT_EQ(s.clip.x0, 0);
    EXPECT_EQ(s.clip.x1, 800);
    EXPECT_EQ(gs.ClipVertexCount(), 4);
}

TEST_F(StackTest, TransformLevelsMapTheirCoordinatesAndCarryTheirClipPolygon)
{
    GraphicServer gs(nullptr);
    GSurface s = Surface(800, 600);
    gs.SetTarget(&s);
    ASSERT_TRUE(gs.PushRotateScale(400, 300, 0, 2, 2, 0.5f));
    const Matrix44& m = gs.CurrentLevel().matrix;
    // The matrix is stored by rows with the shift in m[3] and m[7]: 2 * 10 + 400 = 420, and 2 * 10
    // + 300 = 320 for y.
    EXPECT_FLOAT_EQ(m.m[0] * 10 + m.m[1] * 10 + m.m[3], 420.0f);
    EXPECT_FLOAT_EQ(m.m[4] * 10 + m.m[5] * 10 + m.m[7], 320.0f);
    EXPECT_FLOAT_EQ(gs.CurrentLevel().color[3], 0.5f);
    // The canvas in the level's coordinates.
    EXPECT_TRUE(SameCorners(Polygon(gs), {-200, -150, -200, 150, 200, 150, 200, -150}));
    ASSERT_TRUE(gs.PushRotateScaleColor(0, 0, 0, 1, 1, 0.5f, 1, 1, 0.5f, 2.0f, 1.5f));
    EXPECT_FLOAT_EQ(gs.CurrentLevel().color[0], 0.5f);
    // Colour factors multiply down the levels: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(gs.CurrentLevel().color[3], 0.25f);
    EXPECT_FLOAT_EQ(gs.CurrentLevel().spacing, 2.0f);
    EXPECT_FLOAT_EQ(gs.CurrentLevel().slant, 1.5f);
    EXPECT_TRUE(gs.PopTransform());
    EXPECT_TRUE(gs.PopTransform());
    EXPECT_EQ(gs.ClipVertexCount(), 4);
    // Level one cannot be popped, and its factors are still 1 afterwards.
    EXPECT_FALSE(gs.PopTransform());
    EXPECT_FLOAT_EQ(gs.CurrentLevel().color[3], 1.0f);
}

TEST_F(StackTest, ARefusedTransformPushReportsItSoThatPopsStayBalanced)
{
    GraphicServer gs(nullptr);
    // Level one is always there, so 19 pushes fill the stack up to level 20.
    for (int level = 2; level <= 20; ++level) ASSERT_TRUE(gs.PushRotateScale(1, 0, 0, 1, 1, 0.9f));
    EXPECT_EQ(gs.TransformLevel(), 20);
    const float alpha = gs.CurrentLevel().color[3];
    EXPECT_FALSE(gs.PushRotateScale(0, 0, 0, 1, 1, 0.5f));
    EXPECT_FALSE(gs.PushRotateScaleColor(0, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1));
    EXPECT_EQ(gs.TransformLevel(), 20);
    EXPECT_FLOAT_EQ(gs.CurrentLevel().color[3], alpha);   // the refused factors are not applied
    EXPECT_NE(Warnings().find("The transform stack is full"), std::string::npos);
    int pops = 0;
    while (gs.PopTransform()) ++pops;
    // Only the 19 accepted pushes can be popped. A caller must therefore pop only when its push
    // returned true, or it takes away a level that belongs to someone else.
    EXPECT_EQ(pops, 19);
    EXPECT_FLOAT_EQ(gs.CurrentLevel().matrix.m[3], 0.0f);
}

TEST_F(StackTest, TheClipVertexBufferNeverOverflows)
{
    // Turned levels with clips in them make ever larger polygons, until the buffer is full.
    GraphicServer gs(nullptr);
    GSurface s = Surface(800, 600);
    gs.SetTarget(&s);
    int transforms = 0, clips = 0;
    bool refused = false;
    while (!refused && transforms < 20) {
        if (!gs.PushRotateScale(3, 2, 0.13f, 1.0f, 1.0f, 1.0f)) {
            refused = true;
            break;
        }
        // Counted apart from the clips, because the refusal may come between the two pushes and
        // leave one transform more than there are clips.
        ++transforms;
        if (!gs.PushClip({-300 + transforms, -250, 310, 240 - transforms}, true)) {
            refused = true;
            break;
        }
        ++clips;
        EXPECT_LE(gs.ClipVertexCount(), kClipVertexCapacity);
    }
    EXPECT_TRUE(refused);
    // The loop could also end at the level limit, so the log has to show that it was the vertices
    // that ran out.
    EXPECT_NE(Warnings().find("need more than 400 vertices"), std::string::npos);
    int count = 0;
    gs.ClipPolygon(&count);
    // A refused push leaves a usable polygon in force.
    EXPECT_GE(count, 3);
    for (int i = 0; i < clips; ++i) gs.PopClip();
    for (int i = 0; i < transforms; ++i) EXPECT_TRUE(gs.PopTransform());
    EXPECT_EQ(gs.TransformLevel(), 1);
}

TEST_F(StackTest, ThePolygonSideTestAllowsAHundredthOfAnEdgeLength)
{
    // The unit square; its edge y = 0 runs from (1, 0) to (0, 0), so a = 0, b = -1.
    const float square[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The array has the full working size because the polygon is cut in place and may gain
    // vertices.
    GClipVertex inside[kClipWorkVertices] = {{0.2f, -0.005f, {}}, {0.2f, 0.5f, {}}, {0.8f, 0.5f, {}}};
    EXPECT_EQ(ClipConvexPolygon(inside, 3, kClipWorkVertices, square, 4, 0, false), 3);
    EXPECT_FLOAT_EQ(inside[0].y, -0.005f);   // kept as it was
    GClipVertex outside[kClipWorkVertices] = {{0.2f, -0.02f, {}}, {0.2f, 0.5f, {}}, {0.8f, 0.5f, {}}};
    // This corner lies 0.02 outside, more than the 0.01 allowed on an edge of length 1. Cutting it
    // off puts two vertices in its place, so three become four.
    EXPECT_EQ(ClipConvexPolygon(outside, 3, kClipWorkVertices, square, 4, 0, false), 4);
}

TEST_F(StackTest, QuadsAreCutAtTheClipEdgeWithTheirTextureCoordinates)
{
    RefRend rend(800, 600);
    GraphicServer gs(nullptr);
    gs.SetRenderer(&rend);
    gs.SetDrawMode(2);
    GSurface s = Surface(800, 600);
    gs.SetTarget(&s);
    rend.textures[7] = {1, 1, {255, 255, 255, 255}};
    gs.DrawTexturedQuad(7, 780, 10, 820, 50, 0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(rend.Count("textured"), 1);
    const std::vector<float>& xy = rend.calls.back().xy;
    float right = 0;
    for (size_t i = 0; i < xy.size(); i += 2) right = std::max(right, xy[i]);
    // The quad reaches 820 and has to end at the canvas edge.
    EXPECT_NEAR(right, 800.0f, 0.01f / 40);
    EXPECT_EQ(rend.Count("world"), 1);   // uploaded once until the level changes
    gs.DrawTexturedQuad(7, 10, 10, 20, 20, 0, 0, 1, 1);
    EXPECT_EQ(rend.Count("world"), 1);
    // The corners go from top left to bottom left, bottom right and top right.
    EXPECT_EQ(rend.calls.back().xy, (std::vector<float>{10, 10, 10, 20, 20, 20, 20, 10}));   // whole, unchanged
    ASSERT_TRUE(gs.PushRotateScale(0, 0, 0, 1, 1, 1));
    gs.DrawTexturedQuad(7, 10, 10, 20, 20, 0, 0, 1, 1);
    // The pushed level changes nothing in the numbers, yet the matrix is sent again with the next
    // quad.
    EXPECT_EQ(rend.Count("world"), 2);
    gs.DrawTexturedQuad(7, 900, 10, 920, 20, 0, 0, 1, 1);   // wholly outside
    // Three of the four quads were drawn; the last has no part inside the clip polygon, so it
    // never reaches the renderer.
    EXPECT_EQ(rend.Count("textured"), 3);
    // An unknown pixmap draws nothing and leaves the batch alone.
    EXPECT_EQ(gs.DrawPixmap(12345, 0, 0, 0, 0), 0);
    EXPECT_EQ(rend.Count("flush"), 0);
}

} // namespace
