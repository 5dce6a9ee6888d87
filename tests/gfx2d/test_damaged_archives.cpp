#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GraphicServer.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/RefRend.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

namespace {

// Header field offsets of a set archive.
constexpr size_t kSetCountAt = 24;
constexpr size_t kPaletteCountAt = 28;
constexpr size_t kFontCountAt = 36;
constexpr size_t kEventCountAt = 40;
constexpr size_t kEventDataSizeAt = 44;
constexpr size_t kIndirectAt = 48;

// An archive of two sets: set 1 has a run-length pixmap (4 x 2), an indexed pixmap with a
// mask and an animation over both; set 2 holds the glyph of a font.
KSetArchiveWriter Sample()
{
    KSetArchiveWriter w;
    w.setBase = 0;
    w.paletteBase = 1;
    KPalette grey{};
    for (int i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>(i / 3);
    w.palettes = {grey};
    KMetaset m;
    KSet a;
    a.firstPixmapId = 100;
    KPixmapDesc runs;
    runs.format = 24;
    runs.runLength = true;
    runs.width = 4;
    runs.height = 2;
    runs.argb = {0xFF102030, 0x80102030, 0, 0xFF405060, 0xFF708090, 0xFF708090, 0xFF708090, 0};
    a.AddPixmap(runs);
    KPixmapDesc indexed;
    indexed.format = 8;
    indexed.width = 3;
    indexed.height = 2;
    indexed.paletteId = 1;
    indexed.index = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> mask = EncodeMask(3, 2, {255, 0, 255, 0, 255, 0});
    a.AddPixmap(EncodePixmap(indexed), &mask);
    a.AddAnimation({0, 1});
    KSet b;
    b.firstPixmapId = 200;
    b.AddPixmap(EncodePixmap([] {
        KPixmapDesc g;
        g.format = 9;
        g.runLength = true;
        g.width = 2;
        g.height = 2;
        g.opacity = {0, 255, 128, 0};
        return g;
    }()));
    m.sets = {a, b};
    w.metasets = {m};
    KFont font;
    font.height = 9;
    font.glyphSetId = w.SetId(1);
    font.advance['A'] = 5;
    font.glyph['A'] = 0;
    font.name = "Small";
    w.fonts = {font};
    return w;
}

// Loads, acquires and draws everything an archive declares, the way screens would, with ids
// and frames taken from its own (possibly damaged) tables.
void Exercise(GraphicServer& gs, GSetFile* f)
{
    if (!f || !f->loaded) return;
    for (size_t s = 0; s < f->setRecords.size() && s < 8; ++s) {
        const uint32_t setId = f->header.setBase + 1 + static_cast<uint32_t>(s);
        if (!gs.InitSet(setId)) continue;
        const GSetRecord& r = f->setRecords[s];
        for (uint32_t id = r.firstPixmapId; id < r.endId && id < r.firstPixmapId + 32; ++id) {
            for (int asked : {-1, 0, 1, 1000}) {
                int frame = asked;
                GSetFile* owner = nullptr;
                int si = 0, entry = 0;
                gs.GetFrameCount(id);
                GPixmapHeader h;
                gs.GetPixmapHeader(&h, 1, id, frame);
                if (!gs.FindPixmapEntry(id, frame, &owner, &si, &entry)) continue;
                std::vector<uint8_t> pixels;
                int w = 0, hgt = 0;
                bool add = false;
                if (gs.DecodePixmap(pixels, owner, owner->sets[si], entry, &w, &hgt, &add)) {
                    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * hgt * 4);
                }
            }
        }
        for (uint32_t p = f->header.paletteBase; p < f->header.paletteBase + 2; ++p) {
            gs.GetPalette15(p);
            gs.GetPalette32(p);
        }
        gs.UnloadSet(setId);
    }
}

class DamagedArchiveTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        writer = Sample();
        good = writer.Build(&layout);
    }
    // Writes the bytes to a file of their own (a server may still hold the last one open),
    // loads the archive's only metaset and exercises it; whether it loaded.
    bool LoadDamaged(const std::vector<uint8_t>& bytes, GraphicServer& gs)
    {
        ClearLogs();
        const std::string path = Path("damaged" + std::to_string(files++) + ".bmb");
        EXPECT_TRUE(WriteBytes(path, bytes));
        const bool loaded = gs.LoadSetFile(writer.MetasetId(0), path.c_str(), false) != 0;
        Exercise(gs, gs.SetFileAt(gs.SetFileCount() - 1));
        return loaded;
    }
    size_t RecordAt(int set, int record) const { return layout.records[0][set][record]; }

    KSetArchiveWriter writer;
    KSetArchiveLayout layout;
    std::vector<uint8_t> good;
    int files = 0;
};

TEST_F(DamagedArchiveTest, TheUndamagedSampleLoadsWithoutWarnings)
{
    GraphicServer gs(nullptr);
    ASSERT_TRUE(LoadDamaged(good, gs));
    ASSERT_TRUE(gs.InitSet(writer.SetId(0)));
    EXPECT_EQ(gs.GetFrameCount(102), 2);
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
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        GraphicServer gs(nullptr);
        EXPECT_FALSE(LoadDamaged(bytes, gs)) << c.name;
        const std::string warnings = Warnings();
        EXPECT_NE(warnings.find("[GraphicServer]"), std::string::npos) << c.name;
        EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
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
        EXPECT_FALSE(gs.InitSet(writer.SetId(0))) << c.name;
        EXPECT_TRUE(gs.InitSet(writer.SetId(1))) << c.name;
        EXPECT_NE(Warnings().find("[GraphicServer]"), std::string::npos) << c.name;
        EXPECT_NE(Warnings().find("skipped"), std::string::npos) << c.name;
    }
}

TEST_F(DamagedArchiveTest, DamagedPixmapRecordsAreSkipped)
{
    const size_t runs = RecordAt(0, 0);       // 4 x 2, run-length
    const size_t rows = runs + 20 + 4 * 3;    // first byte of row 0
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool laterRecordsSurvive;
    };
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
        const uint32_t damagedId = std::string(c.name) == "pixels past the record" ? 101 : 100;
        ASSERT_TRUE(gs.ResolvePixmap(damagedId, frame, &colour, &mask)) << c.name;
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
    auto emptyRows = [](int width, int height) {
        KPixmapDesc d;
        d.format = 24;
        d.width = width;
        d.height = height;
        return RunLengthRecord(d, std::vector<std::vector<uint8_t>>(static_cast<size_t>(height)));
    };
    KSet huge;   // ids 1 and 2: a record of 262 kilobytes claiming 65535 x 65535 pixels
    huge.firstPixmapId = 1;
    huge.AddPixmap(emptyRows(65535, 65535));
    huge.AddPixmap(writer.metasets[0].sets[0].records[0]);
    KSet full;   // ids 11 to 14: together exactly the limit, then one pixel more
    full.firstPixmapId = 11;
    full.AddPixmap(emptyRows(4096, 2048));
    full.AddPixmap(emptyRows(4095, 2048));
    full.AddPixmap(emptyRows(1, 2048));
    full.AddPixmap(emptyRows(1, 1));
    writer.metasets[0].sets = {huge, full};
    writer.fonts.clear();
    const std::string path = Path("large.bmb");
    ASSERT_TRUE(writer.Write(path));
    // Under the renderer every loaded pixmap is decoded and packed into textures (the set at the
    // limit is left to software loading, which checks it alike, to keep the test quick).
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ClearLogs();
        GraphicServer gs(nullptr);
        RefRend ref(64, 64);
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
        EXPECT_EQ(gs.GetPixmapHeader(&h, 0, id, 0), id != 14) << id;
    }
}

TEST_F(DamagedArchiveTest, BadIndicesInIndexAnimationsAndFontsAreLeftOut)
{
    const size_t data = layout.setData[0][0];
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
    EXPECT_EQ(gs.GetFrameCount(102), -1);
    EXPECT_EQ(gs.GetFrameCount(100), 1);
}

TEST_F(DamagedArchiveTest, GlyphsOutsideTheirGlyphSetAreLeftOut)
{
    const size_t font = layout.fontHeaders;
    std::vector<uint8_t> bytes = good;
    bytes[font + 292 + 'A'] = 1;   // the glyph set has one pixmap
    bytes[font + 28 + 'B'] = 4;    // B gets an advance; its glyph 0 exists
    GraphicServer gs(nullptr);
    ASSERT_TRUE(LoadDamaged(bytes, gs));
    const GSetFile* f = gs.SetFileAt(0);
    EXPECT_EQ(f->fonts[0].advance['A'], 0);
    EXPECT_EQ(f->fonts[0].advance['B'], 4);
    EXPECT_NE(Warnings().find("character 65"), std::string::npos);

    bytes = good;
    PatchU32(bytes, font + 288, 50);   // a glyph set that no archive holds: the font is refused
    GraphicServer other(nullptr);
    ASSERT_TRUE(LoadDamaged(bytes, other));
    EXPECT_FALSE(other.AcquireFont(writer.FontId(0)));
    EXPECT_NE(Warnings().find("glyph set 51"), std::string::npos);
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
    for (size_t at : starts)
        for (size_t near = at > 0 ? at - 1 : 0; near <= at + 1; ++near) sizes.push_back(near);
    for (size_t size = 0; size < good.size(); size += 11) sizes.push_back(size);
    sizes.push_back(good.size() - 1);
    for (size_t size : sizes) {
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

TEST_F(DamagedArchiveTest, RandomlyCorruptedArchivesNeverReadOutOfBounds)
{
    std::mt19937 random(20240607);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly the tables and the set data, where the counts and offsets are.
            const size_t at = random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        GraphicServer gs(nullptr);
        gs.SetDrawMode(round % 2 ? 2 : 1);   // every other round packs textures too
        LoadDamaged(bytes, gs);
        if (HasFatalFailure()) return;
    }
}

} // namespace
