/*
 * Builds small pixmaps from known pixels, encodes them, and checks that loading, depth conversion
 * and decoding give back the expected bytes. The archive tests turn a table of cases into records
 * in one set file, load that file through GraphicServer once per metaset depth, and compare each
 * decoded picture with one computed here from the same description. Both sides start from the same
 * opacity and colour tables, so a change to those moves input and expectation together. The
 * conversion and decoding tests skip the archive and pass encoded records straight to GPixmap.
 * Output pixels are four bytes each, in the order B, G, R, A.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GraphicServer.h"
#include "gfx2d/GfxFixture.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

namespace {

constexpr int kW = 6;
constexpr int kH = 3;
// Opacities of the test picture: opaque, clear and blended stretches, a wholly clear row.
const uint8_t kOpacity[kW * kH] = {255, 255, 255, 0, 0, 255,   //
                                   128, 255, 0, 64, 255, 200,  //
                                   0, 0, 0, 0, 0, 0};

// Each index gets a distinct triple, so a wrong index or swapped channel shows up. Index 9 gives
// 9, 246, 63; the third value wraps past 255, which the cast makes explicit. Expected() reads the
// triples in this order as B, G, R.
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

// Colours every depth keeps exactly (five bits per channel), so decoding gives them back as
// they were written whatever depth the set was converted to.
uint32_t ExactColour(int i)
{
    // The mask clears the low three bits and wraps the value into a byte. For i = 3 this gives red
    // 128, green 88 and blue 192.
    return (static_cast<uint32_t>((i * 40 + 8) & 0xF8) << 16) | (static_cast<uint32_t>((i * 24 + 16) & 0xF8) << 8) |
           static_cast<uint32_t>((i * 56 + 24) & 0xF8);
}

// One row of the case table. The rows are filled by position and leave out trailing flags, so a
// new field belongs at the end, with a default.
struct PixCase {
    const char* name;
    int format;
    bool alpha = false;
    bool runLength = false;
    // Not copied by Describe(): it makes WriteArchive() attach a separate mask record to the
    // pixmap, and Expected() then takes the opacities from it.
    bool mask = false;
    bool additive = false;
    bool depth = false;
};

// The order matters: pixmaps are added to the set in this order, and the tests use the position in
// this table as the pixmap's number in the set.
const PixCase kCases[] = {
    {"index plain", 8},
    {"index plain with mask", 8, false, false, true},
    {"index runs", 8, false, true},
    {"index with alpha runs", 8, true, true},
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
    {"bgr plain additive", 24, true, false, false, true},
    {"bgr runs", 24, false, true},
    {"bgrx plain", 32},
    {"bgrx plain alpha", 32, true},
    {"bgr plain with mask", 24, false, false, true},
};

// Fills the colour, index and depth values whatever the format, so that Expected() can read the
// source pixels from the same description that was encoded.
KPixmapDesc Describe(const PixCase& c, uint16_t paletteId)
{
    KPixmapDesc d;
    d.format = c.format;
    d.alpha = c.alpha;
    d.runLength = c.runLength;
    d.additive = c.additive;
    d.depth = c.depth;
    d.width = kW;
    d.height = kH;
    // A negative hotspot checks that the sign survives storage and conversion.
    d.hotX = -3;
    d.hotY = 5;
    d.layoutX = 320;
    d.layoutY = 17;
    for (int i = 0; i < kW * kH; ++i) {
        // The opacity goes into the top byte even for cases without alpha. Plain ones must then
        // decode as opaque, while true-colour runs still use it.
        d.argb.push_back((static_cast<uint32_t>(kOpacity[i]) << 24) | ExactColour(i));
        // Repeats of three and more become repeated-index runs, the rest literal runs.
        d.index.push_back(static_cast<uint8_t>(i < 4 ? 9 : i * 11));
        d.depthValues.push_back(static_cast<uint16_t>(1000 + i));
    }
    if (c.format == 8 || c.format == 9) {
        d.paletteId = c.format == 8 ? paletteId : 0;
        // Index pixels have no alpha byte of their own, so opacities go in separately. For "index
        // runs" the list stays empty and every pixel is expected to be opaque.
        if (c.alpha || c.format == 9) d.opacity.assign(kOpacity, kOpacity + kW * kH);
    }
    return d;
}

// What decoding must give: B, G, R, A with A the opacity; clear run pixels are all zero.
std::vector<uint8_t> Expected(const PixCase& c, const KPixmapDesc& d, const KPalette& palette)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < kW * kH; ++i) {
        uint8_t bgr[3];
        if (c.format == 8) {
            // The palette is applied here by hand, independently of the decoder: index 44, the
            // fifth pixel, reads entries 132 to 134.
            for (int k = 0; k < 3; ++k) bgr[k] = palette[3 * d.index[i] + k];
        } else if (c.format == 9) {
            bgr[0] = bgr[1] = bgr[2] = 0;
        } else {
            bgr[0] = static_cast<uint8_t>(d.argb[i]);
            bgr[1] = static_cast<uint8_t>(d.argb[i] >> 8);
            bgr[2] = static_cast<uint8_t>(d.argb[i] >> 16);
        }
        uint8_t a = 255;
        if (c.runLength) {
            // True-colour and shadow runs carry opacity without the alpha flag; index runs need
            // the flag.
            if (c.format != 8 || c.alpha) a = kOpacity[i];
        } else if (c.alpha || c.mask) {
            a = kOpacity[i];
        }
        // Clear pixels in runs lose their colour, but plain ones keep it. Pixel 3 has opacity 0:
        // "555 runs" gives 0, 0, 0, 0, while "555 plain alpha" gives 192, 88, 128, 0.
        if (a == 0 && c.runLength) bgr[0] = bgr[1] = bgr[2] = 0;
        out.insert(out.end(), {bgr[0], bgr[1], bgr[2], a});
    }
    return out;
}

class PixmapTest : public GfxTest {
protected:
    // One set holding every case (and an animation over three of them), stored once and
    // shared by metasets of depth 15, 16, 24 and 32.
    void WriteArchive()
    {
        writer.paletteBase = 40;
        writer.setBase = 200;
        writer.palettes.push_back(TestPalette());
        KMetaset m15;
        m15.depth = 15;
        KSet set;
        set.firstPixmapId = 1000;
        // The mask holds the same opacities as the alpha cases, so Expected() can treat both
        // alike.
        const std::vector<uint8_t> mask = EncodeMask(kW, kH, std::vector<uint8_t>(kOpacity, kOpacity + kW * kH));
        for (const PixCase& c : kCases) {
            const std::vector<uint8_t> record = EncodePixmap(Describe(c, static_cast<uint16_t>(writer.PaletteId(0))));
            set.AddPixmap(record, c.mask ? &mask : nullptr);
        }
        set.AddAnimation({2, 0, 5});
        m15.sets.push_back(set);
        writer.metasets.push_back(m15);
        for (uint32_t depth : {16u, 24u, 32u}) {
            KMetaset shared;
            shared.depth = depth;
            // These metasets add no sets of their own but refer to metaset 0, so the same stored
            // records must serve all four depths.
            shared.shareTableOf = 0;
            writer.metasets.push_back(shared);
        }
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(writer.Write(Path("pix.bmb")));
    }

    // Kept in the fixture because the tests ask it for metaset, set and pixmap ids after the file
    // is written.
    KSetArchiveWriter writer;
};

TEST_F(PixmapTest, EveryStoredFormatDecodesToWhatWasWrittenAtEveryDepth)
{
    ASSERT_NO_FATAL_FAILURE(WriteArchive());
    const KPalette palette = TestPalette();
    // The pixmap ids come from metaset 0 for every depth, as the other three have no set list to
    // ask.
    const KSet& set = writer.metasets[0].sets[0];
    for (int m = 0; m < 4; ++m) {
        const uint32_t depth = writer.metasets[m].depth;
        // A fresh server for each depth keeps sets loaded for one depth from answering lookups for
        // the next.
        GraphicServer gs(nullptr);
        ASSERT_TRUE(gs.LoadSetFile(writer.MetasetId(m), Path("pix.bmb").c_str(), false)) << depth;
        ASSERT_TRUE(gs.InitSet(writer.SetId(0))) << depth;
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const PixCase& c = kCases[i];
            SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
            const uint32_t id = set.PixmapId(static_cast<int>(i));
            int frame = 0;
            GSetFile* f = nullptr;
            int si = -1, entry = -1;
            // Must succeed before decoding, since f and si are used to reach the set just below.
            ASSERT_TRUE(gs.FindPixmapEntry(id, frame, &f, &si, &entry));
            EXPECT_EQ(entry, static_cast<int>(i));
            std::vector<uint8_t> pixels;
            int w = 0, h = 0;
            bool additive = false;
            ASSERT_TRUE(gs.DecodePixmap(pixels, f, f->sets[si], entry, &w, &h, &additive));
            EXPECT_EQ(w, kW);
            EXPECT_EQ(h, kH);
            EXPECT_EQ(additive, c.additive);
            // The palette id given here does not affect the result: Expected() reads just the
            // pixels of the description and uses the palette passed to it.
            EXPECT_EQ(pixels, Expected(c, Describe(c, 40), palette));

            GPixmapHeader header;
            ASSERT_TRUE(gs.GetPixmapHeader(&header, 0, id, 0));
            EXPECT_EQ(header.HotSpotX(), -3);
            EXPECT_EQ(header.HotSpotY(), 5);
            // Asking for part 1 must succeed exactly for the cases stored with a mask.
            EXPECT_EQ(gs.GetPixmapHeader(&header, 1, id, 0), c.mask);
            int x = 0, y = 0;
            ASSERT_TRUE(gs.GetPixmapPosition(id, &x, &y, 0));
            EXPECT_EQ(x, 320);
            EXPECT_EQ(y, 17);
        }
    }
}

TEST_F(PixmapTest, ConvertedRecordsCarryTheLayoutOfTheirDepth)
{
    ASSERT_NO_FATAL_FAILURE(WriteArchive());
    // Which stored format each true-colour case has after conversion, per depth.
    for (int m = 0; m < 4; ++m) {
        const int depth = static_cast<int>(writer.metasets[m].depth);
        GraphicServer gs(nullptr);
        ASSERT_TRUE(gs.LoadSetFile(writer.MetasetId(m), Path("pix.bmb").c_str(), false));
        ASSERT_TRUE(gs.InitSet(writer.SetId(0)));
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const PixCase& c = kCases[i];
            // Index and shadow pixmaps are left out, as the expectation below covers true colour
            // alone.
            if (c.format == 8 || c.format == 9) continue;
            GPixmapHeader h;
            ASSERT_TRUE(gs.GetPixmapHeader(&h, 0, writer.metasets[0].sets[0].PixmapId(static_cast<int>(i)), 0));
            int expected = depth;
            // At depth 32 "555 plain alpha" and "565 plain with depth" become 24, while "555 runs"
            // and "bgr plain" become 32.
            if (depth == 32 && (c.depth || (c.alpha && !c.runLength))) expected = 24;   // no fourth byte added
            EXPECT_EQ(h.Format(), expected) << c.name << " at depth " << depth;
        }
    }
}

TEST(PixmapConversion, TrueColourKeepsItsPrecisionUpToTheTargetDepth)
{
    // A colour whose low bits 5-6-5 would lose.
    const uint32_t colour = 0xFF9B5713;   // red 0x9B, green 0x57, blue 0x13
    for (bool runLength : {false, true}) {
        KPixmapDesc d;
        d.format = 24;
        d.runLength = runLength;
        d.width = 2;
        d.height = 1;
        d.argb = {colour, colour};
        const std::vector<uint8_t> stored = EncodePixmap(d);
        // Low bits are cut off and come back as zero, not filled in. Green 0x57 keeps six bits at
        // depth 16, giving 0x54, and five at depth 15, giving 0x50.
        struct { int depth; uint8_t b, g, r; } expect[] = {
            {32, 0x13, 0x57, 0x9B}, {24, 0x13, 0x57, 0x9B}, {16, 0x10, 0x54, 0x98}, {15, 0x10, 0x50, 0x98}};
        for (const auto& e : expect) {
            std::vector<uint8_t> converted;
            ASSERT_TRUE(GPixmap::Convert(stored.data(), stored.size(), e.depth, converted));
            std::vector<uint8_t> pixels;
            int w, h;
            bool additive;
            ASSERT_TRUE(GPixmap::DecodeRGBA(converted.data(), converted.size(), nullptr, 0, nullptr, pixels, w, h,
                                            additive));
            const std::vector<uint8_t> one = {e.b, e.g, e.r, 255};
            // Both pixels have the same colour, so comparing the first is enough.
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), one)
                << "depth " << e.depth << (runLength ? " runs" : " plain");
        }
    }
}

TEST(PixmapConversion, FiveSixFiveWordsAndRecordSizes)
{
    KPixmapDesc d;
    d.format = 16;
    d.width = 10;
    d.height = 10;
    d.argb.assign(100, 0xFFFFFFFF);
    const std::vector<uint8_t> stored = EncodePixmap(d);

    std::vector<uint8_t> to15;
    ASSERT_TRUE(GPixmap::Convert(stored.data(), stored.size(), 15, to15));
    // Pixels start after the 20-byte header, low byte first. White is 0xFFFF in 5-6-5 and loses
    // one green bit, leaving the top bit clear.
    EXPECT_EQ(to15[20] | (to15[21] << 8), 0x7FFF);
    EXPECT_EQ(GPixmapHeader::Read(to15.data(), to15.size()).Format(), 15);

    std::vector<uint8_t> to24;
    ASSERT_TRUE(GPixmap::Convert(stored.data(), stored.size(), 24, to24));
    EXPECT_EQ(std::vector<uint8_t>(to24.begin() + 20, to24.begin() + 23), (std::vector<uint8_t>{248, 252, 248}));

    // Four bytes per pixel on a 32-bit target, the size counting what was written plus 3.
    std::vector<uint8_t> to32;
    ASSERT_TRUE(GPixmap::Convert(stored.data(), stored.size(), 32, to32));
    const GPixmapHeader h = GPixmapHeader::Read(to32.data(), to32.size());
    // Header, then 10 x 10 pixels of four bytes, then the extra 3: 423 in all, which must also be
    // the real length of the buffer.
    EXPECT_EQ(h.size, 20u + 400u + 3u);
    EXPECT_EQ(to32.size(), 423u);
    EXPECT_EQ(GPixmap::PlainPixelBytes(h.flags), 4);
    EXPECT_EQ(std::vector<uint8_t>(to32.begin() + 20, to32.begin() + 24), (std::vector<uint8_t>{248, 252, 248, 255}));
}

TEST(PixmapDecoding, EndRunStopsTheWholePixmapAndDepthRunsAreNotDecoded)
{
    KPixmapDesc d;
    d.format = 24;
    d.width = 2;
    d.height = 3;
    // Row 0: two opaque pixels; row 1: one opaque pixel then the end run; row 2 is never read.
    const std::vector<std::vector<uint8_t>> rows = {
        {0x41, 1, 2, 3, 4, 5, 6}, {0x40, 7, 8, 9, 0xC0}, {0x41, 10, 11, 12, 13, 14, 15}};
    // The rows are given as raw run bytes, since the end run has to sit in the middle of the
    // picture. The low bits of a run byte hold the count less one: 0x41 is followed by two pixels,
    // 0x40 by one.
    const std::vector<uint8_t> record = RunLengthRecord(d, rows);
    std::vector<uint8_t> pixels;
    int w, h;
    bool additive;
    ASSERT_TRUE(GPixmap::DecodeRGBA(record.data(), record.size(), nullptr, 0, nullptr, pixels, w, h, additive));
    // The output still has its full size of 2 x 3 pixels; whatever the end run cut off stays zero,
    // opacity included.
    const std::vector<uint8_t> expected = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 0,
                                           0, 0, 0, 0,   0, 0, 0, 0};
    EXPECT_EQ(pixels, expected);

    d.depth = true;
    const std::vector<uint8_t> withDepth = EncodePixmap([&] {
        KPixmapDesc dd = d;
        dd.runLength = true;
        dd.argb.assign(6, 0xFF102030);
        return dd;
    }());
    // Refusal applies to runs combined with depth; the plain case with depth in the table above
    // does decode.
    EXPECT_FALSE(GPixmap::DecodeRGBA(withDepth.data(), withDepth.size(), nullptr, 0, nullptr, pixels, w, h, additive));
}

TEST(PixmapDecoding, ValueRunsOfEveryCountForm)
{
    // Counts below 64, 64..767 (count byte and next byte) and above (16-bit count).
    KPixmapDesc d;
    d.format = 8;
    d.runLength = true;
    d.valueRuns = true;
    d.width = 1000;
    d.height = 2;
    // The first row has runs of 5, 70, 300 and 625 pixels: one of the short form and three of the
    // middle one. The second row is a single run of 1000, which needs the 16-bit count.
    for (int x = 0; x < 1000; ++x) d.index.push_back(static_cast<uint8_t>(x < 5 ? 1 : (x < 75 ? 2 : (x < 375 ? 3 : 4))));
    d.index.insert(d.index.end(), 1000, 77);
    const std::vector<uint8_t> record = EncodePixmap(d);
    std::vector<uint8_t> pixels;
    int w, h;
    bool additive;
    ASSERT_TRUE(GPixmap::DecodeRGBA(record.data(), record.size(), nullptr, 0, nullptr, pixels, w, h, additive));
    // Checked first, so that the loop below cannot read past the end of a short result.
    ASSERT_EQ(pixels.size(), 2000u * 4);
    for (int i = 0; i < 2000; ++i) {
        const uint8_t v = d.index[i];
        // No palette is passed, so each index comes out as an opaque grey of the same value: 77
        // gives 77, 77, 77, 255.
        ASSERT_EQ(pixels[4 * i], v) << i;
        ASSERT_EQ(pixels[4 * i + 1], v) << i;
        ASSERT_EQ(pixels[4 * i + 2], v) << i;
        ASSERT_EQ(pixels[4 * i + 3], 255) << i;
    }
}

} // namespace
