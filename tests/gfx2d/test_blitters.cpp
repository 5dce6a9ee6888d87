// Software drawing: blend tables, plain and run-length rows, spans and fills, on every depth.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GBlend.h"
#include "gfx2d/GByteOrder.h"
#include "gfx2d/GRowConverters.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/GraphicServer.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

namespace {

// A target of any depth and pitch, its bytes outside the rows' pixels marked so that a row
// written at the wrong place shows.
struct Canvas {
    Canvas(int w, int h, int depth, int pitch = 0) : bytes((depth + 7) / 8)
    {
        surface.width = w;
        surface.height = h;
        surface.depth = depth;
        surface.pitch = pitch ? pitch : w * bytes;
        surface.clip = {0, 0, w, h};
        pixels.assign(static_cast<size_t>(surface.pitch) * h, 0xEE);
        surface.pixels = pixels.data();
        for (int y = 0; y < h; ++y) std::memset(At(0, y), 0, static_cast<size_t>(w) * bytes);
    }
    uint8_t* At(int x, int y) { return pixels.data() + static_cast<ptrdiff_t>(y) * surface.pitch + x * bytes; }
    uint32_t Get(int x, int y)
    {
        uint32_t v = 0;
        std::memcpy(&v, At(x, y), static_cast<size_t>(bytes));
        return v;
    }
    // Whether the bytes between the rows' pixels are untouched.
    bool PaddingIntact() const
    {
        for (int y = 0; y < surface.height; ++y)
            for (int i = surface.width * bytes; i < surface.pitch; ++i)
                if (pixels[static_cast<size_t>(y) * surface.pitch + i] != 0xEE) return false;
        return true;
    }

    int bytes;
    GSurface surface;
    std::vector<uint8_t> pixels;
};

GPixmapRecord Record(const std::vector<uint8_t>& bytes)
{
    GPixmapRecord r;
    r.bytes = bytes.data();
    r.size = bytes.size();
    r.header = GPixmapHeader::Read(bytes.data(), bytes.size());
    return r;
}

KPixmapDesc Desc(int format, int width, int height)
{
    KPixmapDesc d;
    d.format = format;
    d.width = width;
    d.height = height;
    return d;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

class BlitTest : public GfxTest {
protected:
    // Loads one set of the given records (pixmap ids 1, 2, ...) converted for `depth`; palette id 1
    // holds index i as blue i, green 255 - i, red 7i.
    void Load(GraphicServer& gs, const std::vector<std::vector<uint8_t>>& records, int depth,
              const std::vector<uint8_t>* maskOfFirst = nullptr)
    {
        KSetArchiveWriter w;
        KPalette p{};
        for (int i = 0; i < 256; ++i) {
            p[3 * i] = static_cast<uint8_t>(i);
            p[3 * i + 1] = static_cast<uint8_t>(255 - i);
            p[3 * i + 2] = static_cast<uint8_t>(i * 7);
        }
        w.palettes = {p};
        KMetaset m;
        m.depth = static_cast<uint32_t>(depth);
        KSet s;
        for (size_t i = 0; i < records.size(); ++i) s.AddPixmap(records[i], i == 0 ? maskOfFirst : nullptr);
        m.sets = {s};
        w.metasets = {m};
        const std::string path = Path("blit" + std::to_string(files++) + ".bmb");
        ASSERT_TRUE(w.Write(path));
        ASSERT_TRUE(gs.LoadSetFile(1, path.c_str(), false));
        ASSERT_TRUE(gs.InitSet(1));
    }
    int files = 0;
};

TEST(BlendTables, EntriesRoundAsTheDoubleProductTruncates)
{
    GraphicServer::BuildBlendTables();
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(BlendTable5[255 * 32 + c], c);
        EXPECT_EQ(BlendTable5[c], 0);
    }
    EXPECT_EQ(BlendTable5[128 * 32 + 31], 16);
    EXPECT_EQ(BlendTable6[255 * 64 + 63], 63);
    EXPECT_EQ(BlendTable6[128 * 64 + 63], 32);
    EXPECT_EQ(BlendTable8[33 * 256 + 255], 32);
    EXPECT_EQ(BlendTable8[45 * 256 + 17], 2);
    EXPECT_EQ(BlendTable8[255 * 256 + 200], 200);
    EXPECT_EQ(BlendTable8[128 * 256 + 255], 128);
    // Shaded opacity: level 128 and transparency 0 give 128, transparency 255 gives 0.
    EXPECT_EQ(gblend::ShadedOpacity(128, 0), 128);
    EXPECT_EQ(gblend::ShadedOpacity(128, 255), 0);
    EXPECT_EQ(gblend::ShadedOpacity(255, 40), 215);
    // White over black at opacity 128 in 5-bit channels: 16 per channel.
    EXPECT_EQ(gblend::Straight555(128, 0x7FFF, 0), (16 << 10) | (16 << 5) | 16);
}

TEST_F(BlitTest, PlainRowsHonourTheHotSpotAndTheClipRectangle)
{
    GraphicServer gs(nullptr);
    KPixmapDesc hot = Desc(24, 2, 2);
    hot.hotX = 2;   // stored as 130
    hot.hotY = -2;  // stored as 126
    hot.argb.assign(4, 0xFF112233);
    KPixmapDesc big = Desc(24, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) big.argb.push_back(0xFF000000u | (static_cast<uint32_t>(x) << 8) | static_cast<uint32_t>(y));
    ASSERT_NO_FATAL_FAILURE(Load(gs, {EncodePixmap(hot), EncodePixmap(big)}, 32));
    Canvas c(100, 80, 32);
    gs.SetTarget(&c.surface);
    EXPECT_EQ(gs.DrawPixmap(1, 10, 10, 0, 0), 1);
    EXPECT_EQ(c.Get(12, 8) & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(c.Get(11, 8), 0u);

    Canvas d(800, 600, 32);
    gs.SetTarget(&d.surface);
    EXPECT_EQ(gs.DrawPixmap(2, -10, -20, 0, 0), 1);
    EXPECT_EQ(d.Get(0, 0) & 0xFFFFFF, (10u << 8) | 20u);   // read from pixel (10, 20)
    EXPECT_EQ(d.Get(53, 43) & 0xFFFFFF, (63u << 8) | 63u);
    EXPECT_EQ(d.Get(54, 0), 0u);
    EXPECT_EQ(d.Get(0, 44), 0u);
    d.surface.clip = {0, 0, 800, 600};
    EXPECT_EQ(gs.DrawPixmap(2, 800, 10, 0, 0), 1);   // wholly right of the clip
    EXPECT_EQ(gs.DrawPixmap(999, 0, 0, 0, 0), 0);
}

TEST_F(BlitTest, DepthValuesWrapAndOnlyNearerPixelsAreDrawn)
{
    GraphicServer gs(nullptr);
    KPixmapDesc p = Desc(24, 4, 1);
    p.alpha = true;
    p.depth = true;
    p.argb.assign(4, 0xFF405060);
    p.depthValues.assign(4, 0xFFC0);   // + 100 wraps to 0x0024
    ASSERT_NO_FATAL_FAILURE(Load(gs, {EncodePixmap(p)}, 32));
    Canvas c(8, 2, 32);
    std::vector<uint16_t> depth(16, 0x25);
    depth[0] = depth[1] = 0x24;
    GSurface z{reinterpret_cast<uint8_t*>(depth.data()), 8, 2, 16, 16, {0, 0, 8, 2}};
    gs.SetTarget(&c.surface);
    EXPECT_EQ(gs.DrawPixmap(1, 0, 0, 0, 100), 0);   // no depth surface: refused
    gs.SetDepthSurface(&z);
    EXPECT_EQ(gs.DrawPixmap(1, 0, 0, 0, 100), 1);
    EXPECT_EQ(c.Get(1, 0), 0u);                       // equal depth: not drawn
    EXPECT_EQ(c.Get(2, 0), 0xFF405060u);
    EXPECT_EQ(depth[2], 0x24);                        // opaque pixels write their depth
    // Shaded, the pixels blend at the shade level and write no depth, on 32-bit targets too.
    depth.assign(16, 0x100);
    GraphicServer::SetShadeLevel(128);
    EXPECT_EQ(gs.DrawPixmap(1, 0, 1, 0, 100), 1);
    GraphicServer::SetShadeLevel(255);
    EXPECT_EQ(c.Get(0, 1) & 0xFFFFFF, 0x202830u);
    EXPECT_EQ(depth[8], 0x100);
}

TEST_F(BlitTest, DepthOnlyPixmapsHoldTwoBytesOfDepthPerPixelWithOrWithoutTheDepthFlag)
{
    GraphicServer gs(nullptr);
    std::vector<uint8_t> values;
    for (int v : {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666}) values.insert(values.end(), {uint8_t(v), uint8_t(v >> 8)});
    KPixmapDesc flagged = Desc(0, 3, 2);
    flagged.depth = true;
    // Without the flag a record of 200 x 200 depth values that holds two bytes: skipped.
    ASSERT_NO_FATAL_FAILURE(Load(gs, {PlainRecord(Desc(0, 3, 2), values), PlainRecord(flagged, values),
                                      PlainRecord(Desc(0, 200, 200), {1, 2})}, 32));
    EXPECT_NE(Warnings().find("pixmap record 3 skipped: pixels run past the record"), std::string::npos) << Warnings();
    Canvas c(8, 4, 32);
    const std::vector<uint8_t> untouched = c.pixels;
    std::vector<uint16_t> depth(32, 0xFFFF);
    GSurface z{reinterpret_cast<uint8_t*>(depth.data()), 8, 4, 16, 16, {0, 0, 8, 4}};
    gs.SetTarget(&c.surface);
    gs.SetDepthSurface(&z);
    for (uint32_t id : {1u, 2u}) {
        depth.assign(32, 0xFFFF);
        EXPECT_EQ(gs.DrawPixmap(id, 6, 2, 0, 100), 1) << id;   // cut by the right edge
        // The values are copied as they are, without the depth offset; the target is left alone.
        EXPECT_EQ(depth[2 * 8 + 6], 0x1111) << id;
        EXPECT_EQ(depth[2 * 8 + 7], 0x2222) << id;
        EXPECT_EQ(depth[3 * 8 + 7], 0x5555) << id;
        EXPECT_EQ(std::count(depth.begin(), depth.end(), 0xFFFF), 32 - 4) << id;
        EXPECT_EQ(c.pixels, untouched) << id;
    }
    depth.assign(32, 0xFFFF);
    EXPECT_EQ(gs.DrawPixmap(3, 0, 0, 0, 0), 0);
    EXPECT_EQ(std::count(depth.begin(), depth.end(), 0xFFFF), 32);
}

TEST_F(BlitTest, MaskAndAlphaBytesAreOpacities)
{
    GraphicServer gs(nullptr);
    KPixmapDesc index = Desc(8, 3, 1);
    index.paletteId = 1;
    index.index = {10, 20, 30};
    const std::vector<uint8_t> mask = EncodeMask(3, 1, {0, 255, 128});
    KPixmapDesc alpha = Desc(16, 3, 1);
    alpha.alpha = true;
    alpha.argb = {0xFF000000, 0x00FFFFFF, 0xFFF8FCF8};   // an opaque black is still drawn
    ASSERT_NO_FATAL_FAILURE(Load(gs, {EncodePixmap(index), EncodePixmap(alpha)}, 16, &mask));
    Canvas c(3, 2, 16);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) WriteLE16(c.At(x, y), 0x1234);
    gs.SetTarget(&c.surface);
    EXPECT_EQ(gs.DrawPixmap(1, 0, 0, 0, 0), 1);
    EXPECT_EQ(c.Get(0, 0), 0x1234u);   // mask 0: unchanged
    const uint16_t colour20 = static_cast<uint16_t>(((140 & 0xF8) << 8) | ((235 & 0xFC) << 3) | (20 >> 3));
    EXPECT_EQ(c.Get(1, 0), colour20);   // mask 255: the palette colour exactly
    EXPECT_NE(c.Get(2, 0), 0x1234u);
    EXPECT_EQ(gs.DrawPixmap(2, 0, 1, 0, 0), 1);
    EXPECT_EQ(c.Get(0, 1), 0u);
    EXPECT_EQ(c.Get(1, 1), 0x1234u);
    EXPECT_EQ(c.Get(2, 1), 0xFFFFu);
}

TEST_F(BlitTest, TwentyFourBitTargetsStepByTheirPitchInBytes)
{
    GraphicServer gs(nullptr);
    KPixmapDesc plain = Desc(24, 5, 4);
    for (int i = 0; i < 20; ++i) plain.argb.push_back(0xFF000000u | static_cast<uint32_t>(0x010203 * (i + 1)));
    KPixmapDesc runs = plain;
    runs.runLength = true;
    runs.argb[7] &= 0x80FFFFFF;   // one blended pixel
    ASSERT_NO_FATAL_FAILURE(Load(gs, {EncodePixmap(plain), EncodePixmap(runs)}, 24));
    for (int pitch : {5 * 3 + 1, 5 * 3 + 2, 5 * 3 + 7}) {
        SCOPED_TRACE(pitch);
        Canvas c(5, 9, 24, pitch);
        gs.SetTarget(&c.surface);
        EXPECT_EQ(gs.DrawPixmap(1, 0, 0, 0, 0), 1);
        EXPECT_EQ(gs.DrawPixmap(2, 0, 5, 0, 0), 1);
        gs.SetColor(0xABCDEF);
        gs.FillRect(0, 4, 5, 5);
        EXPECT_TRUE(c.PaddingIntact());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(c.Get(x, y), 0x010203u * static_cast<uint32_t>(y * 5 + x + 1));
                if (y * 5 + x == 7) continue;
                EXPECT_EQ(c.Get(x, y + 5), 0x010203u * static_cast<uint32_t>(y * 5 + x + 1));
            }
        EXPECT_EQ(c.Get(3, 4), 0xABCDEFu);
    }
}

TEST_F(BlitTest, RunLengthControlBytesAndClippedRuns)
{
    GraphicServer gs(nullptr);
    Canvas c(80, 4, 32);
    gs.SetTarget(&c.surface);
    // Row 0: 64 opaque pixels (0x7F), then 4 blended (0x83) with transparency 0, 64, 128, 255.
    // Row 1: 0xC0 ends the pixmap; row 2 is never drawn.
    std::vector<uint8_t> row0 = {0x7F};
    for (int i = 0; i < 64; ++i) row0.insert(row0.end(), {static_cast<uint8_t>(i), 0x10, 0x20});
    row0.push_back(0x83);
    for (int t : {0, 64, 128, 255}) row0.insert(row0.end(), {200, 200, 200, static_cast<uint8_t>(t)});
    const std::vector<std::vector<uint8_t>> rows = {row0, {0xC0}, Bytes({0x43, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})};
    const std::vector<uint8_t> bytes = RunLengthRecord(Desc(24, 68, 3), rows);
    const GPixmapRecord rec = Record(bytes);
    const uint32_t t128 = BlendTable8[127 * 256 + 200] * 0x010101u;
    EXPECT_EQ(gs.BlitRle(rec, 0, 0, 0), 1);
    EXPECT_EQ(c.Get(63, 0), 0xFF20103Fu);
    EXPECT_EQ(c.Get(64, 0), 0xC8C8C8u);     // transparency 0: copied; blended pixels keep the fourth byte
    EXPECT_EQ(c.Get(66, 0), t128);          // the fourth byte of a blended pixel stays
    EXPECT_EQ(c.Get(67, 0), 0u);            // transparency 255: untouched
    EXPECT_EQ(c.Get(0, 2), 0u);
    EXPECT_EQ(Warnings(), "");

    // Cut by the clip's left edge inside the blended run: the first visible pixel is blended
    // with its own transparency.
    Canvas d(80, 4, 32);
    gs.SetTarget(&d.surface);
    d.surface.clip = {0, 0, 80, 4};
    EXPECT_EQ(gs.BlitRle(rec, -66, 0, 0), 1);
    EXPECT_EQ(d.Get(0, 0), t128);
    EXPECT_EQ(d.Get(1, 0), 0u);
    EXPECT_EQ(d.Get(2, 0), 0u);
    // A run that crosses the clip's right edge is drawn up to it.
    d.surface.clip = {0, 0, 10, 4};
    EXPECT_EQ(gs.BlitRle(rec, 5, 1, 0), 1);
    EXPECT_EQ(d.Get(9, 1), 0xFF201004u);
    EXPECT_EQ(d.Get(10, 1), 0u);
}

TEST_F(BlitTest, RunsAndRowOffsetsAreCheckedAgainstTheRecordWhenDrawn)
{
    GraphicServer gs(nullptr);
    Canvas c(16, 4, 32);
    gs.SetTarget(&c.surface);
    const KPixmapDesc d = Desc(24, 4, 3);
    const std::vector<uint8_t> good = Bytes({0x43, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    struct Damage {
        const char* name;
        std::vector<std::vector<uint8_t>> rows;
    };
    const Damage damages[] = {
        {"a run past the width", {good, Bytes({0x44, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), good}},
        {"pixels past the row", {good, Bytes({0x43, 1, 1, 1}), good}},
        {"a skip past the width", {good, Bytes({0x10}), good}},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        ClearLogs();
        std::memset(c.pixels.data(), 0, c.pixels.size());
        const std::vector<uint8_t> bytes = RunLengthRecord(d, damage.rows);
        EXPECT_EQ(gs.BlitRle(Record(bytes), 0, 0, 0), 1);
        EXPECT_EQ(c.Get(3, 0), 0xFF090909u);   // the row before stays drawn
        EXPECT_EQ(c.Get(0, 2), 0u);            // nothing after the damage
        EXPECT_NE(Warnings().find("has a damaged row"), std::string::npos);
        // Clipped before the damage, the damaged run is never read.
        c.surface.clip = {0, 0, 16, 1};
        ClearLogs();
        gs.BlitRle(Record(bytes), 0, 0, 0);
        EXPECT_EQ(Warnings(), "");
        c.surface.clip = {0, 0, 16, 4};
    }

    // Row offsets outside the record, and a record too short for its row table.
    std::vector<uint8_t> bytes = RunLengthRecord(d, {good, good, good});
    PatchU32(bytes, 20 + 4 * 2, 0x7FFFFFF0);
    ClearLogs();
    gs.BlitRle(Record(bytes), 0, 0, 0);
    EXPECT_EQ(c.Get(3, 0), 0xFF090909u);
    EXPECT_NE(Warnings().find("has a damaged row"), std::string::npos);
    bytes.resize(26);
    gs.BlitRle(Record(bytes), 0, 0, 0);

    // A plain record without its pixels (a set loaded for the renderer keeps only headers).
    GraphicServer other(nullptr);
    KPixmapDesc plain = Desc(24, 40, 40);
    plain.argb.assign(1600, 0xFF808080);
    ASSERT_NO_FATAL_FAILURE(Load(other, {EncodePixmap(plain)}, 32));
    GSetState& set = other.SetFileAt(0)->sets[0];
    set.records[0].size = 24;
    other.SetTarget(&c.surface);
    EXPECT_EQ(other.DrawPixmap(1, 0, 0, 0, 0), 0);
}

TEST_F(BlitTest, ShadeLevelShadowsAndDepthRuns)
{
    GraphicServer gs(nullptr);
    Canvas c(4, 4, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memset(c.At(x, y), 200, 4);
    gs.SetTarget(&c.surface);
    // Straight colours: opaque pixels at the shade level, blended ones at the shaded opacity.
    KPixmapDesc direct = Desc(24, 2, 1);
    const std::vector<uint8_t> directBytes =
        RunLengthRecord(direct, {Bytes({0x40, 10, 20, 30, 0x80, 40, 50, 60, 0})});
    gs.BlitRle(Record(directBytes), 0, 0, 0);
    EXPECT_EQ(c.Get(0, 0), 0xFF1E140Au);   // level 255: copied exactly
    EXPECT_EQ(c.Get(1, 0) & 0xFFFFFF, 0x3C3228u);
    GraphicServer::SetShadeLevel(128);
    gs.BlitRle(Record(directBytes), 0, 1, 0);
    GraphicServer::SetShadeLevel(255);
    EXPECT_EQ(c.Get(0, 1) & 0xFF, static_cast<uint32_t>(BlendTable8[128 * 256 + 10] + BlendTable8[127 * 256 + 200]));

    // Shadows: darkening byte 255 leaves the target, 0 makes it black.
    const std::vector<uint8_t> shadow = RunLengthRecord(Desc(9, 3, 1), {Bytes({0x02, 255, 0, 128})});
    gs.BlitRle(Record(shadow), 0, 2, 0);
    EXPECT_EQ(c.Get(0, 2), 0xC8C8C8C8u);
    EXPECT_EQ(c.Get(1, 2), 0xC8000000u);   // the fourth byte stays
    EXPECT_EQ(c.Get(2, 2) & 0xFF, static_cast<uint32_t>(BlendTable8[128 * 256 + 200]));

    // Depth runs: drawn only where nearer; an equal depth is not drawn.
    KPixmapDesc depthDesc = Desc(24, 2, 1);
    depthDesc.depth = true;
    const std::vector<uint8_t> depthBytes = RunLengthRecord(depthDesc, {Bytes({0x41, 0x10, 0, 1, 2, 3, 0x20, 0, 4, 5, 6})});
    std::vector<uint16_t> z(16, 0x20);
    GSurface zs{reinterpret_cast<uint8_t*>(z.data()), 4, 4, 16, 8, {0, 0, 4, 4}};
    EXPECT_EQ(gs.BlitRle(Record(depthBytes), 0, 3, 0), 0);   // no depth surface: refused
    gs.SetDepthSurface(&zs);
    EXPECT_EQ(gs.BlitRle(Record(depthBytes), 0, 3, 0), 1);
    EXPECT_EQ(c.Get(0, 3), 0xFF030201u);
    EXPECT_EQ(z[12], 0x10);
    EXPECT_EQ(c.Get(1, 3), 0xC8C8C8C8u);
}

TEST_F(BlitTest, IndexRunsHoldBareIndicesWhateverTheDepthFlag)
{
    GraphicServer gs(nullptr);
    KPixmapDesc d = Desc(8, 4, 1);
    d.paletteId = 1;
    ASSERT_NO_FATAL_FAILURE(Load(gs, {PlainRecord(d, {1, 2, 3, 4})}, 32));   // brings palette 1
    // Two indices, then one index twice; the row ends the record, so a read past it shows.
    const std::vector<std::vector<uint8_t>> rows = {Bytes({0x01, 5, 6, 0x81, 9})};
    const std::vector<uint8_t> bare = RunLengthRecord(d, rows);
    d.depth = true;
    const std::vector<uint8_t> flagged = RunLengthRecord(d, rows);
    std::vector<uint16_t> z(4, 0xFFFF);
    GSurface zs{reinterpret_cast<uint8_t*>(z.data()), 4, 1, 16, 8, {0, 0, 4, 1}};
    gs.SetDepthSurface(&zs);
    Canvas a(4, 1, 32), b(4, 1, 32);
    gs.SetTarget(&a.surface);
    EXPECT_EQ(gs.BlitRle(Record(bare), 0, 0, 0), 1);
    gs.SetTarget(&b.surface);
    EXPECT_EQ(gs.BlitRle(Record(flagged), 0, 0, 0), 1);
    EXPECT_EQ(a.Get(0, 0), 0xFF23FA05u);   // index 5: blue 5, green 250, red 35
    EXPECT_EQ(a.Get(3, 0), 0xFF3FF609u);
    EXPECT_EQ(b.pixels, a.pixels);
}

TEST_F(BlitTest, ValueRunsFillEveryByteOfAPixelWithTheValue)
{
    GraphicServer gs(nullptr);
    KPixmapDesc d = Desc(8, 300, 1);
    d.runLength = true;
    d.valueRuns = true;
    // 0x85 0x10: 0x10 + 256 = 272 pixels; then 28 pixels.
    const std::vector<uint8_t> bytes = RunLengthRecord(d, {Bytes({0x85, 0x10, 0x33, 28, 0x44})});
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        Canvas c(300, 1, depth);
        gs.SetTarget(&c.surface);
        EXPECT_EQ(gs.BlitRle(Record(bytes), 0, 0, 0), 1);
        EXPECT_EQ(c.pixels[static_cast<size_t>(271 * c.bytes + c.bytes - 1)], 0x33);
        EXPECT_EQ(c.pixels[static_cast<size_t>(272 * c.bytes)], 0x44);
    }
}

TEST_F(BlitTest, PixmapAlphaReadsTheCoverageOfOnePixel)
{
    GraphicServer gs(nullptr);
    KPixmapDesc runs = Desc(24, 4, 1);
    runs.runLength = true;
    runs.argb = {0x00000000, 0xFF102030, 0x40102030, 0xFF000000};
    KPixmapDesc plain = Desc(8, 2, 1);
    plain.paletteId = 1;
    plain.index = {7, 250};
    ASSERT_NO_FATAL_FAILURE(Load(gs, {EncodePixmap(runs), EncodePixmap(plain)}, 32));
    const uint32_t expected[] = {0, 255, 0x40, 255};
    for (int x = 0; x < 4; ++x) {
        uint32_t v = 99;
        EXPECT_EQ(gs.GetPixmapAlpha(1, 0, x, 0, &v), 1);
        EXPECT_EQ(v, expected[x]) << x;
    }
    uint32_t v = 99;
    EXPECT_EQ(gs.GetPixmapAlpha(1, 0, 4, 0, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(gs.GetPixmapAlpha(2, 0, 1, 0, &v), 1);
    EXPECT_EQ(v, 250u);
    EXPECT_EQ(gs.GetPixmapAlpha(77, 0, 0, 0, &v), 0);
}

TEST_F(BlitTest, SpansAndFillsOnEveryDepth)
{
    GraphicServer gs(nullptr);
    Canvas c16(4, 2, 16);
    for (int x = 0; x < 4; ++x) WriteLE16(c16.At(x, 0), 0xFFFF);
    gs.SetTarget(&c16.surface);
    gs.SetColor(0xFFFFFF);
    EXPECT_EQ(gs.FillRectHalf({0, 0, 2, 1}), 1);
    EXPECT_EQ(c16.Get(0, 0), 0xF7DEu);
    EXPECT_EQ(c16.Get(2, 0), 0xFFFFu);
    gs.SetColor(0x123456);
    EXPECT_EQ(gs.FillRect(1, 1, 3, 9), 1);
    EXPECT_EQ(c16.Get(1, 1), static_cast<uint32_t>(((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3)));

    Canvas c15(4, 1, 15);
    gs.SetTarget(&c15.surface);
    gs.SpanH(0, 0, 4, 0xFF8040);
    EXPECT_EQ(c15.Get(3, 0), static_cast<uint32_t>((31 << 10) | (16 << 5) | 8));

    Canvas c8(6, 3, 8);
    c8.surface.clip = {0, 0, 4, 2};
    gs.SetTarget(&c8.surface);
    EXPECT_EQ(gs.SpanH(-5, 1, 100, 0xFFFFFF), 1);
    EXPECT_EQ(c8.Get(3, 1), 123u);
    EXPECT_EQ(c8.Get(4, 1), 0u);   // stops at the clip's last column
    EXPECT_EQ(gs.SpanH(0, 2, 6, 0xFFFFFF), 1);
    EXPECT_EQ(c8.Get(0, 2), 0u);   // a row outside the clip
    EXPECT_EQ(gs.SpanV(0, -3, 9, 0), 1);
    EXPECT_EQ(c8.Get(0, 0), 123u);
    EXPECT_EQ(gs.FillRect(0, 0, 4, 2), 0);   // 8-bit targets are not filled

    Canvas c32(4, 4, 32);
    gs.SetTarget(&c32.surface);
    EXPECT_EQ(gs.FillRect(5, 5, 9, 9), 0);   // wholly clipped
    gs.SetColor(0x80C0FF);
    EXPECT_EQ(gs.DrawFrame(0, 0, 4, 4), 1);
    EXPECT_EQ(c32.Get(3, 3), 0xFF80C0FFu);
    EXPECT_EQ(c32.Get(1, 1), 0u);
    EXPECT_EQ(gs.DrawBevel(0, 0, 3, 3, 0x0000FF, 0xFF0000), 0);
    EXPECT_EQ(c32.Get(0, 1), 0xFF0000FFu);
    EXPECT_EQ(c32.Get(2, 2), 0xFFFF0000u);
}

TEST(RowConverters, TheConverterFollowsTheLayoutOfThePixmapAndTheTarget)
{
    using C = GRowConverters;
    EXPECT_EQ(C::Select(kPixFormat565 | kPixAlpha | kPixDepth, false, 16, 0xFF00), &C::RowAlphaDepth16);
    EXPECT_EQ(C::Select(kPixFormat565 | kPixAlpha | kPixDepth, false, 16, 0x8000), &C::RowShadedDepth16);
    EXPECT_EQ(C::Select(kPixFormatBGR | kPixAlpha, false, 32, 0xFF00), &C::RowAlpha32);
    EXPECT_EQ(C::Select(kPixFormatBGR | kPixDepth, false, 32, 0xFF00), &C::RowDepth24To32);
    EXPECT_EQ(C::Select(kPixFormatIndex, true, 24, 0xFF00), &C::RowIndexMask24);
    EXPECT_EQ(C::Select(kPixFormatIndex, false, 8, 0xFF00), &C::RowIndex8);
    EXPECT_EQ(C::Select(kPixFormatIndex, false, 15, 0xFF00), &C::RowIndex16);
    EXPECT_EQ(C::Select(kPixFormat555, false, 16, 0xFF00), &C::RowCopy16);
    EXPECT_EQ(C::Select(kPixFormatBGR, false, 32, 0xFF00), &C::RowCopy24To32);
    EXPECT_EQ(C::Select(kPixFormatBGRX, false, 32, 0xFF00), &C::RowCopy32);
    // Layouts that do not fit the target have no converter rather than a wrong one.
    EXPECT_EQ(C::Select(kPixFormatBGR, false, 16, 0xFF00), nullptr);
    EXPECT_EQ(C::Select(kPixFormat565, false, 24, 0xFF00), nullptr);
    EXPECT_EQ(C::Select(kPixFormatBGR, false, 8, 0xFF00), nullptr);
    EXPECT_EQ(C::Select(kPixFormatIndex | kPixAlpha, false, 32, 0xFF00), nullptr);
    EXPECT_EQ(C::Select(kPixFormatShadow, false, 32, 0xFF00), nullptr);
}

} // namespace
