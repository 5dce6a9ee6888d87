// The drawing the base does through immediate mode: 2D batches, untextured shapes, sprites,
// the state presets, the fade and the sky box.
#include <functional>

#include "RecordingRend.h"

namespace {

using Strings = std::vector<std::string>;
using V = RecordingRend::Vtx;

// EXPECT_FLOAT_EQ allows 4 ULPs of rounding, so expected positions can be written as plain
// decimals such as -1.1f without an explicit tolerance.
void ExpectAt(const V& got, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
    EXPECT_FLOAT_EQ(got.z, z);
}

void ExpectUv(const V& got, float u, float v)
{
    EXPECT_FLOAT_EQ(got.u, u);
    EXPECT_FLOAT_EQ(got.v, v);
}

// The channels are passed from the low byte of a packed colour upward: 0x80402010 is expected as b
// 0x10, g 0x20, r 0x40, a 0x80. Swapping two arguments here would silently change what the tests
// below accept.
void ExpectColour(const V& got, int b, int g, int r, int a)
{
    EXPECT_EQ(got.b, b);
    EXPECT_EQ(got.g, g);
    EXPECT_EQ(got.r, r);
    EXPECT_EQ(got.a, a);
}

} // namespace

// Quads of one texture gather in one open primitive, which is recorded only once something closes
// it: a quad of another texture or Flush2D. Texture -1 neither draws nor closes, and a second
// flush must not add an empty primitive.
TEST(Rend2DBatch, QuadsBatchPerTextureAndCloseOnAChange)
{
    RecordingRend rend;
    rend.SetQuadBatchSize(4);
    rend.SetColour(0x80402010);
    rend.DrawQuad2D(5, 0, 0, 10, 20, 0, 0, 1, 0.5f);
    rend.DrawQuad2D(5, 30, 0, 40, 20, 0, 0, 1, 1);
    rend.DrawQuad2D(-1, 0, 0, 1, 1, 0, 0, 1, 1);   // no texture: nothing, the batch stays open
    EXPECT_TRUE(rend.prims.empty());
    // Texture 7 differs from the open batch's 5, so this call ends that batch with its two quads
    // and opens another, which the flush then closes with one.
    rend.DrawQuad2D(7, 0, 0, 1, 1, 0, 0, 1, 1);
    rend.Flush2D();
    rend.Flush2D();   // nothing open

    ASSERT_EQ(rend.prims.size(), 2u);
    EXPECT_EQ(rend.prims[0].texture, 5);
    EXPECT_EQ(rend.prims[0].type, kPrimQuads);
    // The announced count is the capacity of the batch, 4 quads x 4 vertices = 16, although only 8
    // vertices follow. It is an upper bound, not the number sent.
    EXPECT_EQ(rend.prims[0].announced, 16);
    ASSERT_EQ(rend.prims[0].vertices.size(), 8u);
    EXPECT_EQ(rend.prims[1].texture, 7);
    EXPECT_EQ(rend.prims[1].vertices.size(), 4u);

    const auto& q = rend.prims[0].vertices;
    // Each row is x, y, u, v. The corners run from (x0, y0) along x first, then along y, and the
    // texture coordinates follow the same order.
    const float want[4][4] = {{0, 0, 0, 0}, {10, 0, 1, 0}, {10, 20, 1, 0.5f}, {0, 20, 0, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        ExpectAt(q[i], want[i][0], want[i][1], -1.1f);
        ExpectUv(q[i], want[i][2], want[i][3]);
        ExpectColour(q[i], 0x10, 0x20, 0x40, 0x80);
    }
}

// A batch that reaches its size is drawn by itself and the next quad opens a new one, with no
// vertex lost or sent twice at the seam.
TEST(Rend2DBatch, AFullBatchIsDrawnAndTheNextOneOpened)
{
    struct Case {
        const char* name;
        int batchSize;
        // Sizes are in vertices, four per quad: five quads in batches of two are 2 + 2 + 1 quads,
        // so 8, 8 and 4. A batch size of 0 still draws, with one quad per primitive.
        std::vector<size_t> sizes;
    } cases[] = {{"five quads in twos", 2, {8, 8, 4}},
                 {"no size set", 0, {4, 4, 4, 4, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRend rend;   // fails the test on any vertex past the announced count
        rend.SetQuadBatchSize(c.batchSize);
        for (int i = 0; i < 5; ++i) rend.DrawQuad2D(5, i, 0, i + 1.0f, 1, 0, 0, 1, 1);
        rend.Flush2D();
        std::vector<size_t> sizes;
        for (const auto& p : rend.prims) sizes.push_back(p.vertices.size());
        EXPECT_EQ(sizes, c.sizes);
        // Quad i spans x from i to i + 1 and ends on its left corner, so the last vertex of quad 4
        // lies at x = 4. This shows that the final, partly filled batch holds the right quad.
        EXPECT_FLOAT_EQ(rend.prims.back().vertices.back().x, 4);
    }
}

// A polygon of n points becomes n - 2 triangles that all start at point 0. They are sent as
// separate triangles rather than a fan primitive, so that several polygons can share a batch.
TEST(Rend2DBatch, PolygonsBecomeFansOfBatchedTriangles)
{
    RecordingRend rend;
    rend.SetTriangleBatchSize(2);
    // Five points, of which each call uses the first `count`. Four make a square, and the fifth,
    // (-5, 5), adds a third triangle.
    const float xy[10] = {0, 0, 10, 0, 10, 10, 0, 10, -5, 5};
    const float uv[10] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f};
    rend.DrawTriangles2D(3, 4, xy, uv);
    rend.Flush2D();
    ASSERT_EQ(rend.prims.size(), 1u);
    EXPECT_EQ(rend.prims[0].type, kPrimTriangles);
    EXPECT_EQ(rend.prims[0].announced, 6);
    // Two triangles, (0, 1, 2) and (0, 2, 3), cover the square. Points 0 and 2 are sent twice,
    // which is why four points give six vertices.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(rend.prims[0].vertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        ExpectAt(rend.prims[0].vertices[i], xy[2 * order[i]], xy[2 * order[i] + 1], -1.1f);
        ExpectUv(rend.prims[0].vertices[i], uv[2 * order[i]], uv[2 * order[i] + 1]);
    }

    // Three triangles in batches of two; degenerate polygons draw nothing.
    rend.Reset();
    // The batch size of two survives Reset, so the third triangle, (0, 3, 4), spills into a second
    // primitive. Its last vertex is point 4, checked below as (-5, 5).
    rend.DrawTriangles2D(3, 5, xy, uv);
    rend.DrawTriangles2D(3, 2, xy, uv);
    rend.DrawTriangles2D(3, 4, nullptr, uv);
    rend.Flush2D();
    ASSERT_EQ(rend.prims.size(), 2u);
    EXPECT_EQ(rend.prims[0].vertices.size(), 6u);
    EXPECT_EQ(rend.prims[1].vertices.size(), 3u);
    ExpectAt(rend.prims[1].vertices[2], -5, 5, -1.1f);

    // Quads and triangles of one texture never share a primitive.
    rend.Reset();
    rend.SetQuadBatchSize(8);
    // Both calls use texture 3, so only the change from quads to triangles can split them, and the
    // quad must come out first to keep the drawing order.
    rend.DrawQuad2D(3, 0, 0, 1, 1, 0, 0, 1, 1);
    rend.DrawTriangles2D(3, 3, xy, uv);
    rend.Flush2D();
    ASSERT_EQ(rend.prims.size(), 2u);
    EXPECT_EQ(rend.prims[0].type, kPrimQuads);
    EXPECT_EQ(rend.prims[1].type, kPrimTriangles);
}

// The offset is added to x and y alone: the far corner (10, 10) lands on 9.5, while the depth
// stays -1.1.
TEST(Rend2DBatch, PixelOffsetShiftsEveryBatchedVertex)
{
    RecordingRend rend;
    rend.pixelOffsetX = -0.5f;
    rend.pixelOffsetY = -0.5f;
    rend.SetQuadBatchSize(1);
    rend.DrawQuad2D(1, 0, 0, 10, 10, 0, 0, 1, 1);
    rend.Flush2D();
    ExpectAt(rend.prims[0].vertices[0], -0.5f, -0.5f, -1.1f);
    ExpectAt(rend.prims[0].vertices[2], 9.5f, 9.5f, -1.1f);
}

// Each shape goes out at once as a primitive of its own at depth 0, unlike the batched quads at
// -1.1. Drawing returns 1, and a refused shape returns 0 and emits nothing.
TEST(Rend2DShapes, ShapesEmitTheirVerticesAndLeaveTheColourWhite)
{
    const float tri[6] = {1, 2, 3, 4, 5, 6};
    // The first colour has alpha 0xC8 = 200, which the polygon's third and second modes cut to 50
    // and 100. Modes 0 to 2 paint every vertex with this first colour; only mode 3 reads the other
    // two. Rectangles and lines ignore the colour's own alpha: 0x112233 has none, yet comes out at
    // 255.
    const uint32_t colours[3] = {0xC8112233, 0x01020304, 0xFF0000FF};
    struct Case {
        const char* name;
        std::function<int(RecordingRend&)> draw;
        int type;
        std::vector<std::array<float, 2>> at;
        // A single entry stands for all vertices of the shape; otherwise there is one entry per
        // vertex.
        std::vector<std::array<int, 4>> bgra;
    } cases[] = {
        {"line", [](RecordingRend& r) { return r.DrawLine2D(1, 2, 3, 4, 0x112233); }, kPrimLines,
         {{1, 2}, {3, 4}}, {{0x33, 0x22, 0x11, 255}, {0x33, 0x22, 0x11, 255}}},
        {"rect opaque", [](RecordingRend& r) { return r.FillRect2D(0, 0, 6, 5, 0, 0x112233); },
         kPrimQuads, {{0, 0}, {0, 5}, {6, 5}, {6, 0}}, {{0x33, 0x22, 0x11, 255}}},
        {"rect half", [](RecordingRend& r) { return r.FillRect2D(0, 0, 6, 5, 1, 0x112233); },
         kPrimQuads, {{0, 0}, {0, 5}, {6, 5}, {6, 0}}, {{0x33, 0x22, 0x11, 128}}},
        {"rect quarter", [](RecordingRend& r) { return r.FillRect2D(0, 0, 6, 5, 2, 0x112233); },
         kPrimQuads, {{0, 0}, {0, 5}, {6, 5}, {6, 0}}, {{0x33, 0x22, 0x11, 64}}},
        {"polygon opaque", [&](RecordingRend& r) { return r.FillPolygon2D(3, 0, tri, colours); },
         kPrimTriangleFan, {{1, 2}, {3, 4}, {5, 6}}, {{0x33, 0x22, 0x11, 200}}},
        {"polygon half", [&](RecordingRend& r) { return r.FillPolygon2D(3, 1, tri, colours); },
         kPrimTriangleFan, {{1, 2}, {3, 4}, {5, 6}}, {{0x33, 0x22, 0x11, 100}}},
        {"polygon quarter",
         [&](RecordingRend& r) { return r.FillPolygon2D(3, 2, tri, colours); }, kPrimTriangleFan,
         {{1, 2}, {3, 4}, {5, 6}}, {{0x33, 0x22, 0x11, 50}}},
        {"polygon per vertex",
         [&](RecordingRend& r) { return r.FillPolygon2D(3, 3, tri, colours); }, kPrimTriangleFan,
         {{1, 2}, {3, 4}, {5, 6}},
         {{0x33, 0x22, 0x11, 0xC8}, {0x04, 0x03, 0x02, 0x01}, {0xFF, 0, 0, 0xFF}}},
        {"polygon current colour",
         [&](RecordingRend& r) {
             // Mode 7 takes no colour array and uses the colour set here: 0x80FF0000 gives red 255
             // and alpha 128.
             r.SetColour(0x80FF0000);
             return r.FillPolygon2D(3, 7, tri, nullptr);
         },
         kPrimTriangleFan, {{1, 2}, {3, 4}, {5, 6}}, {{0, 0, 255, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRend rend;
        rend.SetQuadBatchSize(4);
        rend.DrawQuad2D(9, 0, 0, 1, 1, 0, 0, 1, 1);   // an open batch is drawn first
        // Clearing the log while the batch is still open makes its End the first call recorded.
        // The order matters: were texturing switched off ("Stages 0") before that End, the waiting
        // quad would lose its texture.
        rend.calls.clear();
        EXPECT_EQ(c.draw(rend), 1);
        EXPECT_EQ(rend.calls.front(), "End");
        EXPECT_EQ(rend.calls[1], "Stages 0");
        ASSERT_EQ(rend.prims.size(), 2u);
        const auto& shape = rend.prims[1];
        EXPECT_EQ(shape.type, c.type);
        EXPECT_EQ(shape.announced, static_cast<int>(c.at.size()));
        ASSERT_EQ(shape.vertices.size(), c.at.size());
        for (size_t i = 0; i < c.at.size(); ++i) {
            ExpectAt(shape.vertices[i], c.at[i][0], c.at[i][1], 0);
            const auto& want = c.bgra[c.bgra.size() == 1 ? 0 : i];
            ExpectColour(shape.vertices[i], want[0], want[1], want[2], want[3]);
        }
        // The AND of the four channels is 255 only if each of them is 255, so this one check
        // proves opaque white. A leftover colour would tint whatever is drawn next.
        EXPECT_EQ(rend.colour[0] & rend.colour[1] & rend.colour[2] & rend.colour[3], 255);
    }

    RecordingRend rend;
    // Refused input: an unknown rectangle mode, a polygon without points, and a mode that needs
    // colours given none.
    EXPECT_EQ(rend.FillRect2D(0, 0, 1, 1, 3, 0), 0);
    EXPECT_EQ(rend.FillPolygon2D(0, 0, tri, colours), 0);
    EXPECT_EQ(rend.FillPolygon2D(3, 1, tri, nullptr), 0);
    EXPECT_TRUE(rend.prims.empty());
}

// The size is half the side: centre (1, 2, 3) and size 2 span x from -1 to 3 and y from 0 to 4,
// all at z = 3. Both entry points must give the same quad.
TEST(Rend2DSprites, SpritesAreSquaresAroundTheirCentre)
{
    RecordingRend rend;
    rend.DrawSprite(GVector{1.0f, 0.5f, 0.0f}, 0.25f, GVector{1, 2, 3}, 2);
    // The packed record holds size, position, colour and alpha in that order, the same values as
    // the call above.
    const float record[8] = {2, 1, 2, 3, 1.0f, 0.5f, 0.0f, 0.25f};
    rend.DrawSpritePacked(record, 1.0f);
    ASSERT_EQ(rend.prims.size(), 2u);
    for (const auto& p : rend.prims) {
        EXPECT_EQ(p.type, kPrimQuads);
        ASSERT_EQ(p.vertices.size(), 4u);
        // u grows from the +x side to the -x side, and v from the top of y downward. Channels are
        // rounded to bytes: 0.5 becomes 128 and 0.25 becomes 64.
        const float want[4][4] = {{3, 4, 0, 0}, {-1, 4, 1, 0}, {-1, 0, 1, 1}, {3, 0, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            ExpectAt(p.vertices[i], want[i][0], want[i][1], 3);
            ExpectUv(p.vertices[i], want[i][2], want[i][3]);
            ExpectColour(p.vertices[i], 0, 128, 255, 64);
        }
    }
}

// The log is compared whole, so a preset may make neither an extra state call nor a missing one,
// and the order counts too.
TEST(Rend2DPresets, PresetsSetTheirStatesThroughTheCaches)
{
    struct Case {
        const char* name;
        void (GRend::*preset)();
        Strings calls;
    } cases[] = {
        {"overlay sprites", &GRend::BeginOverlaySprites,
         {"World", "Stages 1", "State 2 0", "Blend 1", "AlphaRef 0", "Combine 0 0"}},
        {"world sprites", &GRend::BeginWorldSprites,
         {"World", "Stages 1", "State 8 0", "Blend 1", "AlphaRef 0.01", "State 6 0",
          "Combine 0 0"}},
        {"additive overlay", &GRend::BeginAdditiveOverlay,
         {"Stages 1", "State 2 0", "Blend 2", "AlphaRef 0", "State 1 0", "Combine 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRend rend;
        // Every switch on, other modes set, a node's matrix selected, a dim colour.
        rend.ResetQueues();
        // The caches drop calls that change nothing, so each state starts out different from what
        // the presets want; otherwise a switch-off would leave no trace in the log.
        for (int kind = 0; kind < kRendStateKinds; ++kind)
            if (kind != 7) rend.SetState(kind, 1);
        rend.SetBlendMode(kBlendOpaque);
        rend.SetAlphaRef(0.5f);
        rend.SetTextureEnvMode(3);
        rend.PushMatrix(Translation34(1, 2, 3), 0);
        // With a stored matrix selected, the presets that draw in world space have to load the
        // world matrix again, which shows up as "World".
        rend.SelectMatrix(rend.StoreMatrix());
        rend.SetColour(0x10101010);
        rend.calls.clear();

        (rend.*c.preset)();
        EXPECT_EQ(rend.calls, c.calls);
        if (c.calls.front() == "World") {
            // Element 3 is the x translation. Its 0 shows that the shift by (1, 2, 3) no longer
            // applies.
            EXPECT_FLOAT_EQ(rend.worlds.back().m[3], 0);
        }
        // Once set, a second run changes nothing that is cached.
        rend.calls.clear();
        (rend.*c.preset)();
        // Only the stage call is sent every time; the world matrix and all the other states are
        // already as wanted and are skipped.
        EXPECT_EQ(rend.calls, Strings{"Stages 1"});
    }
    RecordingRend rend;
    rend.BeginAdditiveOverlay();
    EXPECT_EQ(rend.colour[0] & rend.colour[1] & rend.colour[2] & rend.colour[3], 255);
}

TEST(Rend2DFade, FadeCoversTheViewport)
{
    RecordingRend rend;
    rend.viewport = GRect{0, 0, 640, 480};
    rend.ResetRenderStates();
    // Depth test and culling are switched on first, so the zeros checked below prove that the fade
    // turns them off.
    rend.SetState(kStateDepthTest, 1);
    rend.SetState(kStateCull, 1);
    const float red[4] = {1, 0, 0, 0.5f};
    rend.DrawFade(red, 0.5f);
    ASSERT_EQ(rend.prims.size(), 1u);
    const auto& q = rend.prims[0].vertices;
    ASSERT_EQ(q.size(), 4u);
    ExpectAt(q[0], 0, 0, 0);
    ExpectAt(q[1], 640, 0, 0);
    ExpectAt(q[2], 640, 480, 0);
    ExpectAt(q[3], 0, 480, 0);
    // The colour's alpha is multiplied by the fade amount: 0.5 x 0.5 = 0.25, which is 64 as a
    // byte.
    ExpectColour(q[0], 0, 0, 255, 64);
    EXPECT_EQ(rend.states[kStateDepthTest], 0);
    EXPECT_EQ(rend.states[kStateCull], 0);
    EXPECT_EQ(rend.states[kStateBlend], 1);
    EXPECT_EQ(rend.states[kStateAlphaTest], 0);
    EXPECT_EQ(rend.blendMode, kBlendAlpha);
    EXPECT_NE(std::find(rend.calls.begin(), rend.calls.end(), "Stages 0"), rend.calls.end());
    EXPECT_NE(std::find(rend.calls.begin(), rend.calls.end(), "Combine 0 3"), rend.calls.end());
}

// The sky is five faces, a top and four sides with no bottom, drawn in a fixed order. Each is
// skipped only if a tested frustum plane has all its corners behind it.
TEST(Rend2DSky, SkyBoxDrawsItsVisibleFacesAroundTheCamera)
{
    const float h = 2364.8267f;
    // 1/512 and 511/512: the texture coordinates stay the same small distance inside both edges of
    // the image.
    const float lo = 0.001953125f;
    const float hi = 0.998046875f;
    // Corners with the lower border at height 0 (a half cube).
    const float c[8][3] = {{h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h},
                           {h, -h, 0}, {h, h, 0},   {-h, h, 0}, {-h, -h, 0}};
    struct Face {
        int corners[4];
        float uv[4][2];
    } faces[5] = {
        {{2, 3, 0, 1}, {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}}},
        {{2, 6, 5, 3}, {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}}},
        {{1, 0, 4, 7}, {{hi, lo}, {lo, lo}, {lo, hi}, {hi, hi}}},
        {{5, 4, 0, 3}, {{lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}}},
        {{6, 2, 1, 7}, {{hi, hi}, {hi, lo}, {lo, lo}, {lo, hi}}},
    };

    struct Case {
        const char* name;
        int plane;
        GVector normal;
        // Indices into `faces`. With normal (0, 0, -1) the top's corners all give -h and it is
        // dropped, but the sides keep corners at height 0, which are not behind the plane, so they
        // stay.
        std::vector<int> drawn;
    } cases[] = {
        {"nothing culled", 0, {0, 0, 0}, {0, 1, 2, 3, 4}},
        {"top behind plane 1", 1, {0, 0, -1}, {1, 2, 3, 4}},
        {"plane 3 is not tested", 3, {0, 0, -1}, {0, 1, 2, 3, 4}},
        {"+x behind plane 5", 5, {-1, 0, 0}, {0, 1, 2, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RecordingRend rend;
        FakeScene scene;
        rend.SetScene(&scene);
        GRendView view{};
        view.camera = Translation34(5, 6, 7);
        // The other normals stay zero. Their products with any corner are 0, so those planes cull
        // nothing and each case tests one plane alone.
        view.frustumNormals[k.plane] = k.normal;
        rend.ResetQueues();
        rend.DrawSkyBox(&view, 0);

        ASSERT_EQ(rend.worlds.size(), 1u);
        // Without the translation the box stays centred on the viewer however far the camera
        // moves; only its rotation would turn the sky.
        EXPECT_FLOAT_EQ(rend.worlds[0].m[3], 0);   // the camera's position is left out
        EXPECT_FLOAT_EQ(rend.worlds[0].m[11], 0);
        EXPECT_EQ(rend.SelectedMatrix(), -1);
        ASSERT_EQ(rend.prims.size(), k.drawn.size());
        for (size_t i = 0; i < k.drawn.size(); ++i) {
            const Face& f = faces[k.drawn[i]];
            const auto& p = rend.prims[i];
            // The fake scene's renderer textures are the managed ids plus 1000, so a managed id
            // bound without translation would fail here.
            EXPECT_EQ(p.texture, 1000 + scene.sky.textures[k.drawn[i]]);
            ASSERT_EQ(p.vertices.size(), 4u);
            for (int j = 0; j < 4; ++j) {
                const float* at = c[f.corners[j]];
                EXPECT_NEAR(p.vertices[j].x, at[0], 1e-3f);
                EXPECT_NEAR(p.vertices[j].y, at[1], 1e-3f);
                EXPECT_NEAR(p.vertices[j].z, at[2], 1e-3f);
                ExpectUv(p.vertices[j], f.uv[j][0], f.uv[j][1]);
                ExpectColour(p.vertices[j], 255, 255, 255, 255);
            }
        }
        EXPECT_EQ(rend.states[kStateDepthTest], 0);
        // The sky leaves no depth behind, so geometry drawn after it is not hidden by the box.
        EXPECT_EQ(rend.states[kStateDepthWrite], 0);
        EXPECT_EQ(rend.states[kStateBlend], 0);
    }

    // A full cube, the depth test on, and no textures while the texture manager is idle.
    RecordingRend rend;
    FakeScene scene;
    scene.active = 0;
    // A lower border of 0 takes the sides down to -h instead of height 0, so corner 6, the second
    // vertex of face 1, moves there.
    scene.sky.lowerBorder = 0;
    rend.SetScene(&scene);
    GRendView view{};
    view.camera = Translation34(0, 0, 0);
    rend.DrawSkyBox(&view, 1);
    ASSERT_EQ(rend.prims.size(), 5u);
    EXPECT_NEAR(rend.prims[1].vertices[1].z, -h, 1e-3f);   // c6
    EXPECT_EQ(rend.prims[1].texture, -1);
    EXPECT_EQ(rend.states[kStateDepthTest], 1);

    // No sky for the level, or no scene: nothing at all.
    scene.hasSky = 0;
    // The log is emptied once and checked after both calls, so neither a level without sky nor a
    // missing scene may touch any state.
    rend.Reset();
    rend.DrawSkyBox(&view, 1);
    rend.SetScene(nullptr);
    rend.DrawSkyBox(&view, 1);
    EXPECT_TRUE(rend.calls.empty());
}
