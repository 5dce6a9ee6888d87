/*
 * Builds set archives in memory, breaks chosen bytes and checks that the graphic server refuses or
 * skips what is broken, with a warning, and keeps the rest usable. The fixture builds the sample
 * once per test and records where each table, set and record lies; a test copies those bytes,
 * patches them at such an offset and passes them to the shared loader, which writes a file, loads
 * it and draws from it. The tests then read the warnings and ask the server what still resolves.
 * The last two tests corrupt bytes at random from fixed seeds instead of at chosen places.
 */
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GraphicServer.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/RefRend.h"
#include "gfx2d/ArchiveExercise.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;
using namespace archiveexercise;

namespace {

// Header field offsets of a set archive.
constexpr size_t kSetCountAt = 24;
constexpr size_t kPaletteCountAt = 28;
constexpr size_t kFontCountAt = 36;
constexpr size_t kEventCountAt = 40;
constexpr size_t kEventDataSizeAt = 44;
// Setting this field to 1 makes the loader follow the metaset record's field at 16, which names
// another metaset; the missing-metaset case patches both.
constexpr size_t kIndirectAt = 48;

// Holds the undamaged sample in three forms that belong together: the writer that knows its ids,
// the built bytes, and the layout with the offsets of its parts. A test that changes the writer
// afterwards can use neither the bytes nor the layout for the new archive.
class DamagedArchiveTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        writer = SampleArchive();
        // Build fills the layout while it lays out the bytes, so the offsets hold for this archive
        // and for copies of it that keep everything in place.
        good = writer.Build(&layout);
    }
    // Writes the bytes to a file of their own (a server may still hold the last one open),
    // loads the archive's only metaset and exercises it; whether it loaded.
    bool LoadDamaged(const std::vector<uint8_t>& bytes, GraphicServer& gs)
    {
        // Makes Warnings() afterwards cover this load and its exercise alone; a test that loads
        // twice has to look at the first warnings before the second call.
        ClearLogs();
        const std::string path = Path("damaged" + std::to_string(files++) + ".bmb");
        EXPECT_TRUE(WriteBytes(path, bytes));
        // The id comes from the sample's writer even when the bytes come from another archive, so
        // such an archive has to use the same metaset id to load.
        const bool loaded = gs.LoadSetFile(writer.MetasetId(0), path.c_str(), false) != 0;
        // The exercise runs after a refused load too, so anything the server kept of a refused
        // file would be drawn from as well.
        drawn = Exercise(gs, gs.SetFileAt(gs.SetFileCount() - 1));
        EXPECT_EQ(drawn.wrongDecodeSizes, 0);
        return loaded;
    }
    // File offset of a record in the first metaset. Set and record count from 0 here, while the
    // index entries inside the archive count records from 1.
    size_t RecordAt(int set, int record) const { return layout.records[0][set][record]; }

    KSetArchiveWriter writer;
    KSetArchiveLayout layout;
    std::vector<uint8_t> good;
    Drawn drawn;   // by the last LoadDamaged
    int files = 0;
};

// The baseline for the other tests: they look for warnings after damage, which proves something
// only if the undamaged archives give none. The lower bounds on the drawn counts catch an exercise
// that quietly draws nothing.
TEST_F(DamagedArchiveTest, TheUndamagedSampleLoadsWithoutWarnings)
{
    GraphicServer gs(nullptr);
    ASSERT_TRUE(LoadDamaged(good, gs));
    // The exercise drew pixmaps and text on both paths.
    EXPECT_GT(drawn.software, 5);
    EXPECT_GT(drawn.renderer, 5);
    ASSERT_TRUE(gs.InitSet(writer.SetId(0)));
    // Id 102 is the sample's animation, with two frames; ids 100 and 101 are plain pixmaps. Later
    // tests damage these by their ids.
    EXPECT_EQ(gs.GetFrameCount(102), 2);
    EXPECT_EQ(Warnings(), "");

    GraphicServer every(nullptr);
    ASSERT_TRUE(LoadDamaged(EveryFormatArchive().Build(), every));
    EXPECT_GT(drawn.software, 50);
    EXPECT_GT(drawn.renderer, 50);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(DamagedArchiveTest, ArchivesWithBrokenTablesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* warning;
    };
    const size_t metaset = layout.metasetRecords;
    // In a set record, the field at 16 is the first id and the one at 20 the last. The first set
    // begins at id 100 and reaches 102, so a second set starting at 101 overlaps it, and a last id
    // of 99 lies before its own first.
    const size_t table = layout.setTables[0];
    const Case cases[] = {
        {"short header", [](std::vector<uint8_t>& b) { b.resize(50); }, "shorter than an archive header"},
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, "shorter than an archive header"},
        {"other tag", [](std::vector<uint8_t>& b) { b[0] ^= 0x20; }, "not a set archive"},
        {"other version", [](std::vector<uint8_t>& b) { b[8] ^= 1; }, "not a set archive"},
        {"negative event count", [](std::vector<uint8_t>& b) { PatchU32(b, kEventCountAt, 0xFFFFFFFF); }, "negative count"},
        {"event data past the end", [](std::vector<uint8_t>& b) { PatchU32(b, kEventDataSizeAt, 0x7FFFFFF0); }, "past the end"},
        {"palettes past the end", [](std::vector<uint8_t>& b) { PatchU32(b, kPaletteCountAt, 0x01000000); }, "past the end"},
        {"fonts past the end", [](std::vector<uint8_t>& b) { PatchU32(b, kFontCountAt, 1000); }, "past the end"},
        {"set count past the end", [](std::vector<uint8_t>& b) { PatchU32(b, kSetCountAt, 0x7FFFFFFF); }, "set table"},
        {"set table past the end", [&](std::vector<uint8_t>& b) { PatchU32(b, metaset + 8, 0xFFFFFFF0); }, "set table"},
        {"colour depth 12", [&](std::vector<uint8_t>& b) { PatchU32(b, metaset + 4, 12); }, "colour depth 12"},
        {"missing indirect metaset", [&](std::vector<uint8_t>& b) {
             PatchU32(b, kIndirectAt, 1);
             PatchU32(b, metaset + 16, 99);
         }, "metaset 99"},
        {"overlapping sets", [&](std::vector<uint8_t>& b) { PatchU32(b, table + kSetRecordSize + 16, 101); }, "out of order"},
        {"reversed set ids", [&](std::vector<uint8_t>& b) { PatchU32(b, table + 20, 99); }, "out of order"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy and a fresh server, so damage does not add up and no
        // earlier file can answer for the refused one.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        GraphicServer gs(nullptr);
        EXPECT_FALSE(LoadDamaged(bytes, gs)) << c.name;
        const std::string warnings = Warnings();
        EXPECT_NE(warnings.find("[GraphicServer]"), std::string::npos) << c.name;
        // The text is checked as well as the refusal, since an archive turned down for some other
        // reason would leave the intended check untested.
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
        // A refused archive must leave no set behind that can still be looked up.
        EXPECT_EQ(gs.FindSetFile(writer.SetId(0)), nullptr) << c.name;
    }
}

TEST_F(DamagedArchiveTest, DamagedSetsAreSkippedAndTheRestLoads)
{
    const size_t table = layout.setTables[0];
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    // The first three values are too large for the data. The last two lower a count instead: one
    // index entry is left for the pixmap ids 100 and 101, and no animation for id 102.
    const Case cases[] = {
        {"data offset past the end", table + 0, 0xFFFFFF00},
        {"data size past the end", table + 4, 0x7FFFFFFF},
        {"more records than data", table + 40, 100000},
        {"more pixmap ids than entries", table + 32, 1},
        {"more animation ids than animations", table + 36, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PatchU32(bytes, c.at, c.value);
        GraphicServer gs(nullptr);
        ASSERT_TRUE(LoadDamaged(bytes, gs)) << c.name;
        // The archive itself loads; the damage shows only when the set is initialised, and the set
        // after it must still work.
        EXPECT_FALSE(gs.InitSet(writer.SetId(0))) << c.name;
        EXPECT_TRUE(gs.InitSet(writer.SetId(1))) << c.name;
        EXPECT_NE(Warnings().find("[GraphicServer]"), std::string::npos) << c.name;
        EXPECT_NE(Warnings().find("skipped"), std::string::npos) << c.name;
    }
}

TEST_F(DamagedArchiveTest, DamagedPixmapRecordsAreSkipped)
{
    const size_t runs = RecordAt(0, 0);       // 4 x 2, run-length
    // The header takes 20 bytes and the row table one four-byte offset more than there are rows,
    // so with two rows the runs begin 20 + 12 = 32 bytes into the record. Row offsets count from
    // there, which is why the first must be 0.
    const size_t rows = runs + 20 + 4 * 3;    // first byte of row 0
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        // False for the cases that break the record's size field; for those the test makes no
        // claim about the records behind it.
        bool laterRecordsSurvive;
    };
    // The control byte 0x09 covers more than the row's 4 pixels. In the case of rows out of order
    // the last patch of offset 1 wins, so the table reads 0, 3, 0 and row 1 would end before it
    // starts.
    const Case cases[] = {
        {"record size 0", [&](std::vector<uint8_t>& b) { PatchU32(b, runs, 0); }, false},
        {"record size past the set", [&](std::vector<uint8_t>& b) { PatchU32(b, runs, 0x10000); }, false},
        {"row runs past the width", [&](std::vector<uint8_t>& b) { b[rows] = 0x09; }, true},
        {"row offset past the record", [&](std::vector<uint8_t>& b) { PatchU32(b, runs + 24, 0xFFFF); }, true},
        {"rows out of order", [&](std::vector<uint8_t>& b) { PatchU32(b, runs + 24, 0); PatchU32(b, runs + 28, 0); PatchU32(b, runs + 24, 3); }, true},
        {"first row offset not 0", [&](std::vector<uint8_t>& b) { PatchU32(b, runs + 20, 1); }, true},
        {"pixels past the record", [&](std::vector<uint8_t>& b) { PatchU16(b, RecordAt(0, 1) + 12, 200); }, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        GraphicServer gs(nullptr);
        ASSERT_TRUE(LoadDamaged(bytes, gs)) << c.name;
        ASSERT_TRUE(gs.InitSet(writer.SetId(0))) << c.name;
        EXPECT_NE(Warnings().find("[GraphicServer]"), std::string::npos) << c.name;
        int frame = 0;
        const GPixmapRecord* colour = nullptr;
        const GPixmapRecord* mask = nullptr;
        // Only the last case damages the second record, which belongs to id 101; the others damage
        // the first, which belongs to id 100.
        const uint32_t damagedId = std::string(c.name) == "pixels past the record" ? 101 : 100;
        ASSERT_TRUE(gs.ResolvePixmap(damagedId, frame, &colour, &mask)) << c.name;
        // The id of a skipped record still resolves, but without a colour record, so a caller has
        // to test the pointer as well as the result.
        EXPECT_EQ(colour, nullptr) << c.name;
        // The indexed pixmap and its mask come after the run-length record.
        if (c.laterRecordsSurvive && damagedId == 100) {
            ASSERT_TRUE(gs.ResolvePixmap(101, frame, &colour, &mask)) << c.name;
            EXPECT_NE(colour, nullptr) << c.name;
            EXPECT_NE(mask, nullptr) << c.name;
        }
    }
}

// Run-length rows cost bytes per run, not per pixel: records of empty rows claim pictures far
// larger than their bytes. A pixmap, or the pixmaps of a set together, beyond 4096 x 4096 pixels
// are skipped before anything is decoded or packed into textures.
TEST_F(DamagedArchiveTest, PixmapsWithMorePixelsThanASetMayHoldAreSkipped)
{
    // Makes a record whose rows hold no runs at all, so its size grows with the height alone, by
    // four bytes of row table per row.
    auto emptyRows = [](int width, int height) {
        KPixmapDesc d;
        d.format = 24;
        d.width = width;
        d.height = height;
        return RunLengthRecord(d, std::vector<std::vector<uint8_t>>(static_cast<size_t>(height)));
    };
    KSet huge;   // ids 1 and 2: a record of 262 kilobytes claiming 65535 x 65535 pixels
    huge.firstPixmapId = 1;
    // 65535 x 65535 is 4294836225 pixels, which no longer fits a signed 32-bit product, so the
    // limit has to hold against overflow too.
    huge.AddPixmap(emptyRows(65535, 65535));
    // An ordinary record behind the huge one shows that skipping one pixmap does not cost the set
    // its next.
    huge.AddPixmap(writer.metasets[0].sets[0].records[0]);
    KSet full;   // ids 11 to 14: together exactly the limit, then one pixel more
    full.firstPixmapId = 11;
    full.AddPixmap(emptyRows(4096, 2048));
    full.AddPixmap(emptyRows(4095, 2048));
    full.AddPixmap(emptyRows(1, 2048));
    // The first three hold 8388608 + 8386560 + 2048 = 16777216 pixels, exactly 4096 x 4096, so
    // this single pixel is the first beyond the limit.
    full.AddPixmap(emptyRows(1, 1));
    writer.metasets[0].sets = {huge, full};
    // The sample's fonts name their glyph set by id, so they are dropped along with the sets
    // replaced above.
    writer.fonts.clear();
    const std::string path = Path("large.bmb");
    ASSERT_TRUE(writer.Write(path));
    // Under the renderer every loaded pixmap is decoded and packed into textures (the set at the
    // limit is left to software loading, which checks it alike, to keep the test quick).
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ClearLogs();
        RefRend ref(64, 64);   // outlives the server, which hands its textures back when it ends
        GraphicServer gs(nullptr);
        gs.SetRenderer(&ref);
        gs.SetDrawMode(mode);
        ASSERT_TRUE(gs.LoadSetFile(writer.MetasetId(0), path.c_str(), false));
        ASSERT_TRUE(gs.InitSet(writer.SetId(0)));
        EXPECT_NE(Warnings().find("set 1: pixmap record 1 skipped: more pixels than a set may hold"), std::string::npos)
            << Warnings();
        GPixmapHeader h;
        EXPECT_FALSE(gs.GetPixmapHeader(&h, 0, 1, 0));
        EXPECT_TRUE(gs.GetPixmapHeader(&h, 0, 2, 0));
        EXPECT_EQ(gs.DrawPixmap(1, 0, 0, 0, 0), 0);
    }
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(writer.MetasetId(0), path.c_str(), false));
    ASSERT_TRUE(gs.InitSet(writer.SetId(1)));
    EXPECT_NE(Warnings().find("set 2: pixmap record 4 skipped: the set's pixmaps would have more pixels"),
              std::string::npos) << Warnings();
    for (uint32_t id : {11u, 12u, 13u, 14u}) {
        GPixmapHeader h;
        // Reaching the limit exactly is allowed; only the pixmap that would take the total past it
        // is missing, and the three before it stay.
        EXPECT_EQ(gs.GetPixmapHeader(&h, 0, id, 0), id != 14) << id;
    }
}

TEST_F(DamagedArchiveTest, BadIndicesInIndexAnimationsAndFontsAreLeftOut)
{
    // The set's data begins with index entries of 6 bytes, with the colour record's number at 2
    // and the mask's at 4, so 6 + 4 is the mask of the second entry. Record numbers count from 1:
    // mask 1 exists, but it is the 4 x 2 run-length pixmap and does not match in size.
    const size_t data = layout.setData[0][0];
    // An animation holds its frame count at 8 and its first frame's index at 10.
    const size_t animation = layout.animations[0][0][0];
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* warning;
    };
    const Case cases[] = {
        {"entry names a missing record", [&](std::vector<uint8_t>& b) { PatchU16(b, data + 2, 99); }, "which is missing"},
        {"mask names a missing record", [&](std::vector<uint8_t>& b) { PatchU16(b, data + 6 + 4, 99); }, "unusable"},
        {"mask of another size", [&](std::vector<uint8_t>& b) { PatchU16(b, data + 6 + 4, 1); }, "unusable"},
        {"animation frame out of range", [&](std::vector<uint8_t>& b) { PatchU16(b, animation + 10, 7); }, "animation 0"},
        {"animation without frames", [&](std::vector<uint8_t>& b) {
             PatchU16(b, animation + 8, 0);
         }, "animation 0"},
        {"animation frames past the data", [&](std::vector<uint8_t>& b) { PatchU16(b, animation + 8, 60000); }, "frames run past"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        GraphicServer gs(nullptr);
        ASSERT_TRUE(LoadDamaged(bytes, gs)) << c.name;
        gs.InitSet(writer.SetId(0));
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.name << ": " << Warnings();
        int frame = 0;
        const GPixmapRecord* colour = nullptr;
        const GPixmapRecord* mask = nullptr;
        // Nothing that resolves points at a record that is not there.
        for (uint32_t id = 100; id < 103; ++id) {
            if (!gs.ResolvePixmap(id, frame, &colour, &mask)) continue;
            if (colour) {
                EXPECT_NE(colour->bytes, nullptr) << c.name;
            }
            if (mask) {
                // This reads the colour record as well, so it counts on a mask being given only
                // together with one.
                EXPECT_EQ(mask->header.width, colour->header.width) << c.name;
            }
        }
    }
    // A damaged animation is skipped: its id resolves no more.
    std::vector<uint8_t> bytes = good;
    PatchU16(bytes, animation + 10, 7);
    GraphicServer gs(nullptr);
    ASSERT_TRUE(LoadDamaged(bytes, gs));
    ASSERT_TRUE(gs.InitSet(writer.SetId(0)));
    // An id that resolves to nothing has -1 frames, while a plain pixmap counts as one frame.
    EXPECT_EQ(gs.GetFrameCount(102), -1);
    EXPECT_EQ(gs.GetFrameCount(100), 1);
}

TEST_F(DamagedArchiveTest, GlyphsOutsideTheirGlyphSetAreLeftOut)
{
    // A font header has one advance byte per character from 28, the glyph set at 288 and one glyph
    // index byte per character from 292, each table indexed by the character code.
    const size_t font = layout.fontHeaders;
    std::vector<uint8_t> bytes = good;
    // With a single pixmap only glyph 0 exists, so 1 is the first index out of range. The
    // character is left out by setting its advance to 0, and the font itself still loads.
    bytes[font + 292 + 'A'] = 1;   // the glyph set has one pixmap
    bytes[font + 28 + 'B'] = 4;    // B gets an advance; its glyph 0 exists
    GraphicServer gs(nullptr);
    ASSERT_TRUE(LoadDamaged(bytes, gs));
    const GSetFile* f = gs.SetFileAt(0);
    EXPECT_EQ(f->fonts[0].advance['A'], 0);
    EXPECT_EQ(f->fonts[0].advance['B'], 4);
    EXPECT_NE(Warnings().find("character 65"), std::string::npos);

    bytes = good;
    // The field holds one less than the set id, so 50 stands for glyph set 51, the number in the
    // warning.
    PatchU32(bytes, font + 288, 50);   // a glyph set that no archive holds: the font is refused
    GraphicServer other(nullptr);
    ASSERT_TRUE(LoadDamaged(bytes, other));
    EXPECT_FALSE(other.AcquireFont(writer.FontId(0)));
    EXPECT_NE(Warnings().find("glyph set 51"), std::string::npos);
    // Selecting the font succeeds although its glyph set is missing; the failure shows when text
    // is drawn.
    ASSERT_TRUE(other.SelectFont(writer.FontId(0)));
    EXPECT_FALSE(other.DrawTextXY("AA", 0, 0));
}

TEST_F(DamagedArchiveTest, EveryTruncationIsRefusedOrSkippedWithAWarning)
{
    // Cuts at and around the start of every table, set and record, and every 11th byte.
    std::vector<size_t> starts = {layout.eventTable, layout.metasetRecords, layout.palettes, layout.fontHeaders,
                                  layout.setTables[0]};
    for (size_t s = 0; s < layout.setData[0].size(); ++s) {
        starts.push_back(layout.setData[0][s]);
        starts.insert(starts.end(), layout.records[0][s].begin(), layout.records[0][s].end());
        starts.insert(starts.end(), layout.animations[0][s].begin(), layout.animations[0][s].end());
    }
    std::vector<size_t> sizes;
    // Takes the byte before, at and after each start; a start of 0 has no byte before it, and
    // subtracting there would wrap the unsigned size.
    for (size_t at : starts)
        for (size_t near = at > 0 ? at - 1 : 0; near <= at + 1; ++near) sizes.push_back(near);
    for (size_t size = 0; size < good.size(); size += 11) sizes.push_back(size);
    sizes.push_back(good.size() - 1);
    for (size_t size : sizes) {
        // A cut at or past the end would remove nothing, so no warning could be expected from it.
        if (size >= good.size()) continue;
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        GraphicServer gs(nullptr);
        const bool loaded = LoadDamaged(bytes, gs);
        ASSERT_NE(Warnings().find("[GraphicServer]"), std::string::npos) << size << " bytes";
        if (loaded) {
            EXPECT_FALSE(gs.InitSet(writer.SetId(1))) << size << " bytes";   // set 2 ends the file
        }
    }
}

// Inside a set's buffer a read past one record lands in the next; here each damaged record is
// converted, decoded and drawn from a buffer of its own exact size, where such a read is caught.
TEST_F(DamagedArchiveTest, CorruptedRecordsAreNeverReadPastTheirEnd)
{
    const KSetArchiveWriter every = EveryFormatArchive();
    const std::string path = Path("every.bmb");
    ASSERT_TRUE(every.Write(path));
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(every.MetasetId(0), path.c_str(), false));
    ASSERT_TRUE(gs.InitSet(every.SetId(0)));
    // Each damaged record is drawn in place of the record of its pixmap.
    const KSet& stored = every.metasets[0].sets[0];
    GSetState& set = gs.SetFileAt(0)->sets[0];
    // Maps a record's index to the id that draws it. Entries number records from 1, hence the
    // subtraction; a record that no entry uses as colour keeps 0 and is taken for a mask below.
    std::vector<uint32_t> pixmapOfRecord(stored.records.size(), 0);
    for (size_t e = 0; e < stored.entries.size(); ++e) pixmapOfRecord[stored.entries[e].colour - 1u] = stored.PixmapId(static_cast<int>(e));
    constexpr int kW = 24, kH = 12;
    std::vector<uint8_t> pixels(kW * kH * 4, 0);
    // Every depth starts at 0xFFFF, the farthest value, so that depth pixmaps have pixels to draw
    // rather than failing the depth comparison everywhere.
    std::vector<uint8_t> depth(kW * kH * 2, 0xFF);
    GSurface target = Surface32(pixels.data(), kW, kH);
    GSurface depthSurface{depth.data(), kW, kH, 16, kW * 2, {0, 0, kW, kH}};
    gs.SetTarget(&target);
    gs.SetDepthSurface(&depthSurface);
    std::mt19937 random(4711);
    for (size_t k = 0; k < stored.records.size(); ++k) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = stored.records[k];
            // Round 0 leaves the record as it is, so the undamaged one passes through the same
            // steps; the others change one to three bytes.
            const int flips = round == 0 ? 0 : 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; ++i) {
                // Every other flip in the header, where the flags and the size are.
                const size_t at = random() % (i % 2 ? kPixmapHeaderSize : bytes.size());
                bytes[at] = static_cast<uint8_t>(random());
            }
            // Converting, decoding and drawing are tried only on records that pass this check, so
            // any damage it lets through has to be harmless to all three.
            if (!GPixmap::Check(bytes.data(), bytes.size())) continue;
            for (int metasetDepth : {15, 16, 24, 32}) {
                std::vector<uint8_t> converted;
                ASSERT_TRUE(GPixmap::Convert(bytes.data(), bytes.size(), metasetDepth, converted));
                // A vector grown during conversion may have spare capacity, where a read past the
                // end would go unnoticed; this copy is made at the final size.
                const std::vector<uint8_t> exact(converted.begin(), converted.end());
                std::vector<uint8_t> decoded;
                int w = 0, h = 0;
                bool additive = false;
                if (GPixmap::DecodeRGBA(exact.data(), exact.size(), nullptr, 0, every.palettes[0].data(), decoded, w, h,
                                        additive)) {
                    EXPECT_EQ(decoded.size(), static_cast<size_t>(w) * h * 4);
                }
                const uint32_t id = pixmapOfRecord[k];
                if (id == 0) continue;   // a mask
                // The server's record points into a buffer that ends with this pass of the loop,
                // so the saved one must be put back before then or the server would keep a
                // dangling pointer.
                const GPixmapRecord saved = set.records[k];
                set.records[k].bytes = exact.data();
                set.records[k].size = exact.size();
                set.records[k].header = GPixmapHeader::Read(exact.data(), exact.size());
                const GPixmapHeader& header = set.records[k].header;
                // One position lies inside the target and the others are cut by its top left and
                // bottom right edges, so clipped rows and runs are read too. The results are
                // ignored, since a damaged pixmap may be refused.
                for (const GPoint at : {GPoint{1, 1}, GPoint{-2, -1}, GPoint{kW - 3, kH - 2}})
                    gs.DrawPixmap(id, at.x, at.y, 0, 9);
                uint32_t alpha = 0;
                for (const GPoint at : {GPoint{0, 0}, GPoint{header.width / 2, header.height / 2},
                                        GPoint{header.width - 1, header.height - 1}})
                    gs.GetPixmapAlpha(id, 0, at.x, at.y, &alpha);
                set.records[k] = saved;
            }
        }
    }
}

TEST_F(DamagedArchiveTest, RandomlyCorruptedArchivesNeverReadOutOfBounds)
{
    std::mt19937 random(20240607);
    // The sample anywhere, and the pixmaps of every format at every metaset depth where their
    // rows and runs are.
    KSetArchiveLayout everyLayout;
    const std::vector<uint8_t> every = EveryFormatArchive().Build(&everyLayout);
    for (int round = 0; round < 400; ++round) {
        const bool sample = round % 2 == 0;
        std::vector<uint8_t> bytes = sample ? good : every;
        // In the archive of every format, flips start at the first set's data, leaving the tables
        // before it whole so that more rounds get as far as the pixmaps.
        const size_t from = sample ? 0 : everyLayout.setData[0][0];
        const uint32_t depths[] = {15, 16, 24, 32};
        // Odd rounds use that archive, and halving the round steps through the depths: rounds 1,
        // 3, 5 and 7 take 15, 16, 24 and 32.
        if (!sample) PatchU32(bytes, everyLayout.metasetRecords + 4, depths[(round / 2) % 4]);
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            const size_t at = from + random() % (bytes.size() - from);
            bytes[at] = static_cast<uint8_t>(random());
        }
        GraphicServer gs(nullptr);
        // Loading and refusing are both fine here, so the result is dropped; the checks that count
        // are those made while loading and drawing.
        LoadDamaged(bytes, gs);
        // Stops at the first round with a failure, including one that an expectation inside the
        // loader recorded, instead of repeating it for the remaining rounds.
        if (HasFailure()) return;
    }
}

} // namespace
