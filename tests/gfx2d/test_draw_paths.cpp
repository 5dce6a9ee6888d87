// Software drawing and drawing through the renderer must put the same pixels on the screen.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/DrawFixture.h"

using namespace kdata;

namespace {

constexpr int kPicW = 37;   // wider and higher than one texture tile (30 pixels)
constexpr int kPicH = 33;

uint8_t Opacity(int x, int y)
{
    if ((x + y) % 5 == 0) return 0;
    if ((x * 7 + y * 3) % 4 == 0 || y == 2) return 255;
    return static_cast<uint8_t>(20 + (x * 13 + y * 29) % 220);
}

KPalette TestPalette()
{
    KPalette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(i);
        p[3 * i + 1] = static_cast<uint8_t>(255 - i);
        p[3 * i + 2] = static_cast<uint8_t>(i * 7);
    }
    return p;
}

KPalette GreyRamp()
{
    KPalette p{};
    for (int i = 0; i < 768; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 3);
    return p;
}

struct DrawCase {
    const char* name;
    int format;
    bool alpha = false;
    bool runLength = false;
    bool mask = false;
    bool additive = false;
    bool depth = false;
    bool valueRuns = false;
    int hotX = 0;
    int hotY = 0;
};

const DrawCase kCases[] = {
    {"index plain", 8},
    {"index plain with mask", 8, false, false, true},
    {"index runs", 8, false, true},
    {"index blend runs", 8, true, true},
    {"index premultiplied blend runs", 8, true, true, false, true},
    {"value runs", 8, false, true, false, false, false, true},
    {"shadow runs", 9, false, true},
    {"555 plain", 15},
    {"555 plain alpha", 15, true},
    {"555 runs", 15, false, true},
    {"565 plain", 16},
    {"565 plain alpha", 16, true},
    {"565 runs", 16, false, true},
    {"565 plain with depth", 16, false, false, false, false, true},
    {"bgr plain", 24},
    {"bgr plain alpha", 24, true},
    {"bgr plain premultiplied", 24, true, false, false, true},
    {"bgr runs", 24, false, true},
    {"bgr premultiplied runs", 24, false, true, false, true},
    {"bgrx plain", 32},
    {"bgrx plain alpha", 32, true},
    {"bgr runs with a hot spot", 24, false, true, false, false, false, false, 5, -3},
    {"index plain with a hot spot", 8, false, false, false, false, false, false, -4, 6},
    {"depth values only", 0, false, false, false, false, true},
};

KPixmapDesc Describe(const DrawCase& c, uint16_t palette, uint16_t greyRamp)
{
    KPixmapDesc d;
    d.format = c.format;
    d.alpha = c.alpha;
    d.runLength = c.runLength;
    d.additive = c.additive;
    d.depth = c.depth;
    d.valueRuns = c.valueRuns;
    d.hotX = c.hotX;
    d.hotY = c.hotY;
    d.width = kPicW;
    d.height = kPicH;
    d.paletteId = c.format == 8 ? (c.additive ? greyRamp : palette) : 0;
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) {
            const uint8_t a = Opacity(x, y);
            uint32_t r = (x * 7) & 0xFF, g = (y * 11) & 0xFF, b = (x * y) & 0xFF;
            if (c.additive) {   // premultiplied: no channel above the opacity
                r = std::min<uint32_t>(r, a);
                g = std::min<uint32_t>(g, a);
                b = std::min<uint32_t>(b, a);
            }
            d.argb.push_back((static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b);
            if (c.additive) d.index.push_back(a);
            else if (c.valueRuns) d.index.push_back(static_cast<uint8_t>((x / 5) * 40 + y));
            else d.index.push_back(static_cast<uint8_t>((x / 4 + y * 3) % 200));
            d.opacity.push_back(a);
            d.depthValues.push_back(100);
        }
    return d;
}

class DrawPathTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        writer.palettes = {TestPalette(), GreyRamp()};
        KMetaset m;
        m.depth = 32;
        KSet set;
        set.firstPixmapId = 500;
        std::vector<uint8_t> opacity;
        for (int y = 0; y < kPicH; ++y)
            for (int x = 0; x < kPicW; ++x) opacity.push_back(Opacity(x, y));
        const std::vector<uint8_t> mask = EncodeMask(kPicW, kPicH, opacity);
        for (const DrawCase& c : kCases) {
            const KPixmapDesc d = Describe(c, static_cast<uint16_t>(writer.PaletteId(0)),
                                           static_cast<uint16_t>(writer.PaletteId(1)));
            set.AddPixmap(EncodePixmap(d), c.mask ? &mask : nullptr);
        }
        animation = set.AnimationId(set.AddAnimation({0, 3, 17}));
        firstId = set.firstPixmapId;
        m.sets.push_back(set);
        writer.metasets.push_back(m);
        ASSERT_NO_FATAL_FAILURE(Load(writer));
    }

    KSetArchiveWriter writer;
    uint32_t firstId = 0;
    uint32_t animation = 0;
};

// The comparisons run with the renderer path drawn by each back end.
class DrawPathCompare : public DrawPathTest, public ::testing::WithParamInterface<DrawBackEnd> {
protected:
    void SetUp() override
    {
        backEnd = GetParam();
        DrawPathTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(BackEnds, DrawPathCompare, ::testing::Values(DrawBackEnd::Reference, DrawBackEnd::OpenGL),
                         BackEndName);

TEST_P(DrawPathCompare, EveryStoredPixmapDrawsTheSameInSoftwareAndThroughTheRenderer)
{
    // Inside, cut by the left and top edges, cut by the right and bottom edges.
    const int positions[][2] = {{20, 15}, {-9, -6}, {kWidth - 20, kHeight - 12}};
    for (size_t i = 0; i < std::size(kCases); ++i) {
        for (const auto& at : positions) {
            SCOPED_TRACE(std::string(kCases[i].name) + " at " + std::to_string(at[0]) + ", " + std::to_string(at[1]));
            const uint32_t id = firstId + static_cast<uint32_t>(i);
            Background();
            // Only software drawing moves a pixmap by its hot spot; the renderer is given the
            // place the software put it.
            EXPECT_EQ(soft->DrawPixmap(id, at[0], at[1], 0, 0), 1);
            EXPECT_EQ(rend->DrawPixmap(id, at[0] + kCases[i].hotX, at[1] + kCases[i].hotY, 0, 0), 1);
            int x = -1, y = -1;
            EXPECT_LE(MaxDifference(&x, &y), kTolerance) << "first at " << x << ", " << y;
            // Depth values show nowhere: they go to the depth surface of software drawing.
            const bool depthOnly = kCases[i].format == 0;
            EXPECT_EQ(Changed() > 100, !depthOnly);
            const int depthChanged = static_cast<int>(std::count_if(
                depthPixels.begin(), depthPixels.end(), [](uint8_t b) { return b != 0xFF; }));
            EXPECT_EQ(depthChanged > 100, depthOnly || kCases[i].depth) << depthChanged;
        }
    }
    EXPECT_EQ(Warnings(), "");
}

TEST_F(DrawPathTest, EachPixmapIsOneRendererBatchOfItsTilesInTheLevelColour)
{
    const uint32_t id = firstId + 14;   // bgr plain, 37 x 33: four tiles of at most 30 x 30
    ASSERT_TRUE(rend->PushRotateScaleColor(0, 0, 0, 1, 1, 1.0f, 0.5f, 0.0f, 2.0f, 0, 0));
    ref->calls.clear();
    ASSERT_EQ(rend->DrawPixmap(id, 50, 40, 0, 0), 1);
    std::vector<std::string> kinds;
    for (const RefRend::Call& c : ref->calls) kinds.push_back(c.what);
    // The picture has no transparent texel: it is drawn without blending, which is then restored.
    ASSERT_EQ(kinds, (std::vector<std::string>{"world", "batch", "colour", "blend", "textured", "textured", "textured",
                                               "textured", "blend", "flush"}));
    EXPECT_EQ(ref->calls[3].value, 0);
    EXPECT_EQ(ref->calls[8].value, 1);
    EXPECT_EQ(ref->calls[1].value, 64);
    EXPECT_EQ(ref->calls[2].colour, 0xFFFF8000u);   // red 255, green 128, blue 0, alpha 255
    // The tiles lie side by side from the position given.
    float left, top, right = 0, bottom = 0, area = 0;
    auto corner = [&] {
        left = top = 1e9f;
        for (const RefRend::Call& c : ref->calls) {
            if (c.what != "textured") continue;
            left = std::min(left, c.xy[0]);
            top = std::min(top, c.xy[1]);
        }
    };
    corner();
    for (const RefRend::Call& c : ref->calls) {
        if (c.what != "textured") continue;
        ASSERT_EQ(c.xy.size(), 8u);
        right = std::max(right, c.xy[4]);
        bottom = std::max(bottom, c.xy[5]);
        area += (c.xy[4] - c.xy[0]) * (c.xy[5] - c.xy[1]);
    }
    EXPECT_EQ(left, 50.0f);
    EXPECT_EQ(top, 40.0f);
    EXPECT_EQ(right, 50.0f + kPicW);
    EXPECT_EQ(bottom, 40.0f + kPicH);
    EXPECT_EQ(area, static_cast<float>(kPicW * kPicH));
    ref->calls.clear();
    rend->DrawPixmapF(id, 50.5f, 40.25f, 0, 0);
    EXPECT_EQ(ref->Count("world"), 0);   // uploaded once until the level changes
    corner();
    EXPECT_EQ(left, 50.5f);
    EXPECT_EQ(top, 40.25f);
    rend->PopTransform();

    // The hot spot (5, -3) plays no part on this path: the top-left pixel is at the place given.
    ref->calls.clear();
    rend->DrawPixmap(firstId + 21, 50, 40, 0, 0);
    corner();
    EXPECT_EQ(left, 50.0f);
    EXPECT_EQ(top, 40.0f);

    // A set loaded while the server drew in software has no textures: reported, drawn as nothing.
    ClearLogs();
    soft->SetRenderer(ref.get());
    soft->SetDrawMode(2);
    ref->calls.clear();
    EXPECT_EQ(soft->DrawPixmap(id, 0, 0, 0, 0), 1);
    EXPECT_EQ(ref->Count("textured"), 0);
    EXPECT_NE(Raport().find("[GraphicServer] Pixmap belongs to unloaded set   " + std::to_string(id)),
              std::string::npos);
}

TEST_F(DrawPathTest, OnlyPicturesWithoutTransparentTexelsAtFullStrengthAreDrawnWithoutBlending)
{
    struct Case {
        const char* what;
        int index;     // into kCases
        float alpha;   // of the level colour
        bool blends;
    } cases[] = {
        {"opaque picture", 14, 1.0f, false},
        {"32-bit picture without alpha", 19, 1.0f, false},
        {"picture with transparent texels", 15, 1.0f, true},
        {"picture with a mask of transparent texels", 1, 1.0f, true},
        {"premultiplied picture", 16, 1.0f, true},
        {"opaque picture faded", 14, 0.5f, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(rend->PushRotateScaleColor(0, 0, 0, 1, 1, 1.0f, 1.0f, 1.0f, c.alpha, 0, 0));
        ref->calls.clear();
        ASSERT_EQ(rend->DrawPixmap(firstId + static_cast<uint32_t>(c.index), 10, 10, 0, 0), 1) << c.what;
        rend->PopTransform();
        int blend = 1, drawnWithout = 0, drawnWith = 0;
        for (const RefRend::Call& call : ref->calls) {
            if (call.what == "blend") blend = call.value;
            if (call.what == "textured") ++(blend ? drawnWith : drawnWithout);
        }
        EXPECT_EQ(drawnWith > 0, c.blends) << c.what;
        EXPECT_EQ(drawnWithout > 0, !c.blends) << c.what;
        EXPECT_EQ(ref->blend, 1) << c.what << ": blending is restored for what follows";
    }
}

TEST_F(DrawPathTest, OnlyPicturesWhoseTexelsLandOneToOneOnPixelsTakeTheNearestTexel)
{
    struct Case {
        const char* what;
        float tx, ty, angle, scale;   // the transform pushed first
        float x, y;                   // where the picture goes under it
        bool nearest;
    } cases[] = {
        {"whole pixels", 0, 0, 0, 1, 10, 12, true},
        {"moved by whole pixels", 3, -4, 0, 1, 10, 12, true},
        {"half a pixel off", 0, 0, 0, 1, 10.5f, 12, false},
        {"moved by a quarter pixel", 0, 0.25f, 0, 1, 10, 12, false},
        {"scaled", 0, 0, 0, 2, 10, 12, false},
        {"rotated", 0, 0, 0.3f, 1, 10, 12, false},
    };
    for (const Case& c : cases) {
        for (const uint32_t index : {14u, 15u}) {   // opaque (drawn unblended) and with transparent texels
            SCOPED_TRACE(std::string(c.what) + ", picture " + std::to_string(index));
            ASSERT_TRUE(rend->PushRotateScale(c.tx, c.ty, c.angle, c.scale, c.scale, 1.0f));
            ref->calls.clear();
            ASSERT_EQ(rend->DrawPixmapF(firstId + index, c.x, c.y, 0, 0), 1);
            rend->PopTransform();
            int textured = 0;
            for (const RefRend::Call& call : ref->calls)
                if (call.what == "textured") {
                    ++textured;
                    EXPECT_EQ(call.nearest != 0, c.nearest);
                }
            EXPECT_GT(textured, 0);
            EXPECT_EQ(ref->nearest, 0) << "filtering is back for what follows";
        }
    }
}

TEST_P(DrawPathCompare, AnimationFramesAndTheirEndsResolveAlikeOnBothPaths)
{
    for (int frame : {1, -1, 7}) {
        SCOPED_TRACE(frame);
        EXPECT_SAME_PIXELS(EXPECT_EQ(gs.DrawPixmap(animation, 30, 30, frame, 0), 1));
    }
    // Frame -1 is the last frame on both paths: the same as drawing frame 2.
    Background();
    soft->DrawPixmap(animation, 30, 30, -1, 0);
    const std::vector<uint8_t> last = softPixels;
    Background();
    soft->DrawPixmap(animation, 30, 30, 2, 0);
    EXPECT_EQ(last, softPixels);
}

TEST_P(DrawPathCompare, NestedClipRectanglesCutPixmapsAndShapesAlike)
{
    const uint32_t id = firstId + 17;   // bgr runs
    EXPECT_SAME_PIXELS({
        gs.PushClip({10, 10, 120, 100}, true);
        gs.PushClip({25, 5, 60, 40}, true);   // cut to {25, 10, 60, 40}
        gs.DrawPixmap(id, 20, 12, 0, 0);
        gs.SetColor(0x2080F0);
        gs.FillRect(0, 30, 200, 50);
        gs.PopClip();
        gs.DrawPixmap(id, 100, 70, 0, 0);
        gs.PopClip();
        gs.DrawPixmap(id, 140, 5, 0, 0);
    });
    // A clip outside everything hides the drawing until it is popped.
    EXPECT_SAME_PIXELS({
        gs.PushClip({200, 200, 300, 300}, true);
        gs.DrawPixmap(id, 10, 10, 0, 0);
        gs.FillRect(0, 0, kWidth, kHeight);
        gs.PopClip();
        gs.DrawPixmap(id, 50, 50, 0, 0);
    });
    EXPECT_EQ(rend->ClipDepth(), 0);
}

TEST_P(DrawPathCompare, LinesFramesAndFilledRectanglesCoverTheSamePixels)
{
    DRAW_ON_BOTH({
        gs.SetColor(0xFF8000);
        gs.DrawHLine(5, 7, 150);
        gs.DrawVLine(3, 2, 110);
        gs.DrawFrame(10, 10, 20, 20);
        gs.DrawFrameRect({30, 12, 90, 61});
    });
    // DrawFrame(10, 10, 20, 20): columns and rows 10..19, right edge at 19.
    EXPECT_NE(std::memcmp(Pixel(softPixels, 19, 15), Pixel(background, 19, 15), 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(softPixels, 20, 15), Pixel(background, 20, 15), 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(softPixels, 15, 15), Pixel(background, 15, 15), 3), 0);
    // Lines go to the renderer with their end points on whole coordinates, the corners between
    // pixels; software fills the pixel right of and below such a point. OpenGL's pixel centres lie
    // at half coordinates, so there a line runs along the edges between pixels and the driver's
    // rule picks those on one side (llvmpipe: a vertical line one column left), and it leaves out
    // a line's last pixel. Such a line lies one pixel apart, no further.
    ExpectSameDrawingWithin(GetParam() == DrawBackEnd::OpenGL ? 1 : 0);

    // Filled and half-tone rectangles have their edges on pixel corners, where pixel centres lie
    // clearly inside or outside for every back end: compared pixel for pixel.
    EXPECT_SAME_PIXELS({
        gs.SetColor(0x10C0A0);
        gs.FillRect(40, 70, 100, 95);
        gs.FillRect(-10, 100, 12, 140);   // cut by the image
        gs.SetColor(0xFFFFFF);
        gs.FillRectHalf({60, 20, 130, 80});
        gs.SetColor(0x3366CC);
        gs.FillRectHalf({150, 110, 170, 130});
    });
}

TEST_P(DrawPathCompare, ScaledAndTurnedLevelsDrawWhatTheScaledAndTurnedPictureWouldInSoftware)
{
    // The renderer draws the small picture through a level that doubles it, or turns it by a
    // quarter; software draws pictures prepared that way.
    // Renderer textures are made filtered, so a back end may blend neighbouring texels where a
    // level enlarges a picture: a screen pixel of the doubled picture lies a quarter texel from
    // its texel's centre. The colours change by 8 a pixel at the most (every pixel still its own
    // colour, a texel out of place 8 off), so such a blend stays 2 from the texel itself.
    KPixmapDesc small;
    small.format = 24;
    small.width = 9;
    small.height = 6;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 9; ++i) {
            const uint32_t blue = 40 + 8 * i, green = 60 + 8 * j, red = 200 - 4 * i - 4 * j;
            small.argb.push_back(0xFF000000u | (red << 16) | (green << 8) | blue);
        }
    KPixmapDesc doubled = small, turned = small;
    doubled.width = 18;
    doubled.height = 12;
    doubled.argb.clear();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 18; ++x) doubled.argb.push_back(small.argb[static_cast<size_t>(y / 2) * 9 + x / 2]);
    // A quarter turn maps level (x, y) to (X + y, Y - x): pixel (i, j) lands at (j, -1 - i).
    turned.width = 6;
    turned.height = 9;
    turned.argb.assign(54, 0);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 9; ++i) turned.argb[static_cast<size_t>(8 - i) * 6 + j] = small.argb[static_cast<size_t>(j) * 9 + i];

    KSetArchiveWriter w;
    KMetaset m;
    m.depth = 32;
    KSet set;
    set.firstPixmapId = 1;
    set.AddPixmap(small);
    set.AddPixmap(doubled);
    set.AddPixmap(turned);
    m.sets = {set};
    w.metasets = {m};
    rend->UnloadAll();
    soft->UnloadAll();
    Retarget();
    ASSERT_NO_FATAL_FAILURE(Load(w));

    Background();
    soft->DrawPixmap(2, 40, 30, 0, 0);
    soft->DrawPixmap(3, 100, 21, 0, 0);
    ASSERT_TRUE(rend->PushRotateScale(40, 30, 0.0f, 2.0f, 2.0f, 1.0f));
    rend->DrawPixmap(1, 0, 0, 0, 0);
    ASSERT_TRUE(rend->PopTransform());
    ASSERT_TRUE(rend->PushRotateScale(100, 30, 3.14159265f / 2, 1.0f, 1.0f, 1.0f));
    rend->DrawPixmap(1, 0, 0, 0, 0);
    rend->PopTransform();
    int x = -1, y = -1;
    EXPECT_LE(MaxDifference(&x, &y), kTolerance) << "first at " << x << ", " << y;
    EXPECT_GT(Changed(), 18 * 12 + 50);
}

TEST_P(DrawPathCompare, AClipPushedInATurnedLevelIsATurnedPolygon)
{
    // A square clip of half side 20 in a level turned by 45 degrees about (80, 60): a diamond.
    rend->SetColor(0xFFFFFF);
    Background();
    ASSERT_TRUE(rend->PushRotateScale(80, 60, 3.14159265f / 4, 1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(rend->PushClip({-20, -20, 20, 20}, false));
    int count = 0;
    rend->ClipPolygon(&count);
    EXPECT_EQ(count, 4);
    rend->FillRect(-100, -100, 100, 100);
    rend->PopClip();
    rend->PopTransform();
    const std::vector<uint8_t>& drawn = RendPixels();
    const float reach = 20.0f * std::sqrt(2.0f);
    int wrong = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const float d = std::fabs(px + 0.5f - 80) + std::fabs(py + 0.5f - 60);
            if (std::fabs(d - reach) < 1.0f) continue;   // on the edge either way
            const bool white = Pixel(drawn, px, py)[0] == 255 && Pixel(drawn, px, py)[1] == 255;
            if (white != (d < reach)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// Colours that vary linearly over the rectangle, so any triangulation shows the same.
struct Gradient {
    GRect r = {10, 10, 150, 110};
    uint32_t At(int x, int y) const
    {
        const float fx = static_cast<float>(x - r.x0) / (r.x1 - r.x0), fy = static_cast<float>(y - r.y0) / (r.y1 - r.y0);
        const uint32_t b = static_cast<uint32_t>(200 * fx), g = static_cast<uint32_t>(100 * fy),
                       red = static_cast<uint32_t>(50 + 60 * fx + 40 * fy);
        return 0xFF000000u | (red << 16) | (g << 8) | b;
    }
    uint32_t c0 = At(r.x0, r.y0), c1 = At(r.x0, r.y1), c2 = At(r.x1, r.y1), c3 = At(r.x1, r.y0);
};

TEST_P(DrawPathCompare, GradientsKeepTheirColoursWhereAClipCutsThem)
{
    const Gradient g;
    Background();
    rend->FillRectGradient(g.r, g.c0, g.c1, g.c2, g.c3);
    const std::vector<uint8_t> whole = RendPixels();

    Background();
    rend->PushClip({33, 27, 97, 71}, true);
    rend->FillRectGradient(g.r, g.c0, g.c1, g.c2, g.c3);
    rend->PopClip();
    const std::vector<uint8_t>& cut = RendPixels();
    int worst = 0, drawn = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 33 && x < 97 && y >= 27 && y < 71;
            for (int k = 0; k < 3; ++k) {
                const int got = Pixel(cut, x, y)[k];
                const int want = inside ? Pixel(whole, x, y)[k] : Pixel(background, x, y)[k];
                worst = std::max(worst, std::abs(got - want));
            }
            drawn += inside;
        }
    // The cut polygon's corners carry colours truncated to whole steps, and its fan spreads them
    // over other triangles than the whole rectangle's: 3 steps a channel at the most.
    EXPECT_LE(worst, 3);
    EXPECT_GT(drawn, 0);
}

TEST_F(DrawPathTest, GradientsGoToTheRendererUnreducedInEveryDrawMode)
{
    const Gradient g;
    rend->FillRectGradient(g.r, g.c0, g.c1, g.c2, g.c3);
    EXPECT_EQ(ref->calls.back().xy, (std::vector<float>{10, 10, 10, 110, 150, 110, 150, 10}));
    // In software the gradient still goes to the renderer.
    soft->SetRenderer(ref.get());
    const size_t before = ref->calls.size();
    soft->FillRectGradient(g.r, g.c0, g.c1, g.c2, g.c3);
    EXPECT_EQ(ref->calls.size(), before + 1);
    EXPECT_EQ(ref->calls.back().value, 3);
}

} // namespace
