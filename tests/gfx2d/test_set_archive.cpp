/*
 * Builds small archives with KSetArchiveWriter, loads them into a GraphicServer and checks id
 * lookup, frames, palettes, use counts and load progress. LoadSetFile reads the tables and
 * registers the id ranges, after which sets can be found by pixmap id; InitSet then loads a set's
 * pixmaps, and frame counts and pixmap records are available from there until the last UnloadSet.
 * The ids passed to the server come from the writer's bases, so the expected numbers depend on
 * those set in TwoSets. Message boxes raised by a refused load collect in the fixture's boxes and
 * are cleared between the steps that count them.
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

// The pixels are filled in as ARGB whatever format is asked for, one value per pixel.
KPixmapDesc Solid(int width, int height, uint32_t argb, int format = 24)
{
    KPixmapDesc d;
    d.format = format;
    d.width = width;
    d.height = height;
    d.argb.assign(static_cast<size_t>(width) * height, argb);
    return d;
}

// Fills the index array instead of argb; the colours come from the palette with the given id,
// which has 16 bits here.
KPixmapDesc Indexed(int width, int height, uint8_t index, uint16_t paletteId)
{
    KPixmapDesc d;
    d.format = 8;
    d.width = width;
    d.height = height;
    d.paletteId = paletteId;
    d.index.assign(static_cast<size_t>(width) * height, index);
    return d;
}

// A palette is 256 entries of three bytes. Dividing the byte number by 3 gives entry n the value n
// in all three components: bytes 600 to 602 all hold 200. A test can thus tell from a colour which
// entry it came from.
KPalette Grey()
{
    KPalette p{};
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i / 3);
    return p;
}

// Two sets with a gap in their pixmap ids: set 1 has three pixmaps (ids 100..102) and two
// animations (103, 104); set 2 starts at 110.
KSetArchiveWriter TwoSets()
{
    KSetArchiveWriter w;
    // Each kind of id has its own range, so a lookup in the wrong table finds nothing. The bases
    // must be set before SetId and PaletteId are called below, as those build on them.
    w.metasetBase = 10;
    w.setBase = 20;
    w.paletteBase = 30;
    w.fontBase = 40;
    w.eventBase = 50;
    w.palettes = {Grey(), Grey()};
    w.events = {7, 8};
    w.eventData = {1, 2, 3};
    KMetaset m;
    m.depth = 24;
    KSet a;
    a.firstPixmapId = 100;
    a.AddPixmap(Solid(10, 20, 0xFF102030));
    a.AddPixmap(Indexed(4, 3, 200, static_cast<uint16_t>(w.PaletteId(1))));
    a.AddPixmap(Solid(1, 1, 0xFF405060));
    // The numbers are pixmaps counted within the set, not ids. The animation itself takes the next
    // free id after the pixmaps, 103.
    a.AddAnimation({0, 1, 2, 1, 0});
    a.AddAnimation({2});
    KSet b;
    // Set 1 ends with id 104, which leaves 105 to 109 to no set.
    b.firstPixmapId = 110;
    b.AddPixmap(Solid(3, 3, 0xFF000000));
    m.sets = {a, b};
    w.metasets = {m};
    KFont font;
    font.height = 12;
    // The glyphs are the pictures of the second set, id 22, so 'A' is its pixmap 0.
    font.glyphSetId = w.SetId(1);
    font.advance['A'] = 8;
    font.glyph['A'] = 0;
    font.name = "Menu";
    w.fonts = {font};
    return w;
}

class SetArchiveTest : public GfxTest {
protected:
    std::string Write(const KSetArchiveWriter& w, const std::string& name)
    {
        const std::string path = Path(name);
        // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that
        // returns a value. After a failed write the path is still returned and the test goes on to
        // fail at loading.
        EXPECT_TRUE(w.Write(path));
        return path;
    }
};

TEST_F(SetArchiveTest, LoadsTablesAndResolvesIdsByRange)
{
    const KSetArchiveWriter w = TwoSets();
    const std::string path = Write(w, "two.bmb");
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));
    GSetFile* f = gs.SetFileAt(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->events, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(f->eventData, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(f->fonts.size(), 1u);
    EXPECT_EQ(f->fonts[0].height, 12u);
    EXPECT_EQ(std::string(f->fonts[0].name), "Menu");
    EXPECT_EQ(f->fontStates[0].color[3], 255);

    // Set ids run from base + 1, palette ids from the base itself.
    EXPECT_EQ(gs.FindSetFile(20), nullptr);
    EXPECT_EQ(gs.FindSetFile(21), f);
    EXPECT_EQ(gs.FindSetFile(22), f);
    EXPECT_EQ(gs.FindSetFile(23), nullptr);
    // The two palettes are 30 and 31, so 32 is already past the end.
    EXPECT_EQ(gs.FindPaletteFile(30), f);
    EXPECT_EQ(gs.FindPaletteFile(32), nullptr);
    EXPECT_EQ(gs.FindFontFile(41), f);
    // Fonts count like sets: the base itself belongs to none, the first font is 41.
    EXPECT_EQ(gs.FindFontFile(40), nullptr);
    EXPECT_EQ(gs.FindSetFile(0), nullptr);

    int si = -1;
    // No InitSet is needed here: the range tables read by LoadSetFile are enough to find the set.
    EXPECT_EQ(gs.FindPixmapSet(100, &si), f);
    EXPECT_EQ(si, 0);
    // Animation ids count as part of the set's range, so the last one still finds set 0.
    EXPECT_EQ(gs.FindPixmapSet(104, &si), f);
    EXPECT_EQ(si, 0);
    EXPECT_EQ(gs.FindPixmapSet(105, &si), nullptr);   // the set's end id lies in the gap
    EXPECT_EQ(gs.FindPixmapSet(110, &si), f);
    EXPECT_EQ(si, 1);
    EXPECT_EQ(gs.FindPixmapSet(111, &si), nullptr);
    EXPECT_EQ(gs.FindPixmapSet(99, &si), nullptr);
    EXPECT_EQ(gs.FindPixmapSet(0, &si), nullptr);
}

TEST_F(SetArchiveTest, AnimationFramesClampAndPlainPixmapsCountOneFrame)
{
    const KSetArchiveWriter w = TwoSets();
    const std::string path = Write(w, "two.bmb");
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));

    // Before the set is loaded its pixmaps do not resolve, and the report log says why.
    EXPECT_EQ(gs.GetFrameCount(100), -1);
    // The blanks before the number are part of the logged text.
    EXPECT_NE(Raport().find("[GraphicServer] Pixmap belongs to unloaded set   100"), std::string::npos);

    ASSERT_TRUE(gs.InitSet(w.SetId(0)));
    EXPECT_EQ(gs.GetFrameCount(100), 1);
    EXPECT_EQ(gs.GetFrameCount(103), 5);
    EXPECT_EQ(gs.GetFrameCount(104), 1);
    EXPECT_EQ(gs.GetFrameCount(999), -1);

    // The animation runs 0, 1, 2, 1, 0. Frame -1 means the last frame, lower numbers become 0 and
    // numbers past the end the last frame, so 9 gives frame 4 and thus pixmap 0. Frame 3 is in
    // range and shows pixmap 1.
    struct { int in, out, entry; } frames[] = {{-1, 4, 0}, {-7, 0, 0}, {9, 4, 0}, {3, 3, 1}, {1, 1, 1}, {2, 2, 2}};
    for (const auto& c : frames) {
        int frame = c.in;
        int entry = -1;
        // The frame is passed by reference and comes back clamped; the file and set outputs may be
        // null when they are not wanted.
        ASSERT_TRUE(gs.FindPixmapEntry(103, frame, nullptr, nullptr, &entry)) << c.in;
        EXPECT_EQ(frame, c.out) << c.in;
        EXPECT_EQ(entry, c.entry) << c.in;
    }
    // A plain pixmap leaves the frame alone.
    int frame = 42;
    const GPixmapRecord* colour = nullptr;
    const GPixmapRecord* mask = nullptr;
    // Pixmap 101 is the 4 x 3 indexed one. It has no mask, so the call succeeds and leaves the
    // mask pointer null.
    ASSERT_TRUE(gs.ResolvePixmap(101, frame, &colour, &mask));
    EXPECT_EQ(frame, 42);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(colour->header.width, 4);

    GRect r = {5, 7, 0, 0};
    GPoint size = {0, 0};
    // The corner x0, y0 is kept and the far corner follows from the size of the pixmap: 5 + 10 =
    // 15 and 7 + 20 = 27.
    ASSERT_TRUE(gs.GetPixmapRect(r, &size, 0, 100, 0));
    EXPECT_EQ(r.x1, 15);
    EXPECT_EQ(r.y1, 27);
    EXPECT_EQ(size.x, 10);
    EXPECT_EQ(size.y, 20);
    EXPECT_FALSE(gs.GetPixmapRect(r, &size, 1, 100, 0));   // no mask

    // A set loaded without the renderer has no tiles: told apart from an unknown pixmap.
    const GSetState* set = nullptr;
    int tile = -1;
    EXPECT_EQ(gs.FindPixmapTiles(100, 0, &set, &tile), -1);

    EXPECT_TRUE(gs.UnloadSet(w.SetId(0)));
    // One InitSet allows one UnloadSet; a second finds the set no longer loaded and reports false.
    EXPECT_FALSE(gs.UnloadSet(w.SetId(0)));
    EXPECT_EQ(gs.GetFrameCount(100), -1);
}

TEST_F(SetArchiveTest, SetsAndPalettesAreCounted)
{
    const KSetArchiveWriter w = TwoSets();
    const std::string path = Write(w, "two.bmb");
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));
    const uint32_t paletteId = w.PaletteId(1);
    EXPECT_EQ(gs.GetPalette24(paletteId), nullptr);   // not in use yet

    // The set's indexed pixmap takes a reference to its palette.
    ASSERT_TRUE(gs.InitSet(w.SetId(0)));
    ASSERT_TRUE(gs.InitSet(w.SetId(0)));
    const uint8_t* p24 = gs.GetPalette24(paletteId);
    ASSERT_NE(p24, nullptr);
    EXPECT_EQ(p24[3 * 200], 200);
    // Two InitSet calls but one palette reference: the set takes it when it is first loaded and
    // gives it back when its last use ends, not once per call.
    EXPECT_EQ(gs.FindPalette(paletteId)->refCount, 1);

    EXPECT_TRUE(gs.UnloadSet(w.SetId(0)));
    EXPECT_NE(gs.GetPalette24(paletteId), nullptr);   // still loaded once
    EXPECT_TRUE(gs.UnloadSet(w.SetId(0)));
    EXPECT_EQ(gs.GetPalette24(paletteId), nullptr);
    EXPECT_EQ(gs.FindPalette(paletteId)->refCount, 0);
}

TEST_F(SetArchiveTest, TintedPaletteTablesForEveryDepth)
{
    const KSetArchiveWriter w = TwoSets();
    const std::string path = Write(w, "two.bmb");
    GraphicServer gs(nullptr);
    // With the last argument true the palettes are in use right after loading, with no InitSet,
    // and hold one reference each.
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), true));   // palettes preloaded
    const uint32_t id = w.PaletteId(0);
    EXPECT_EQ(gs.FindPalette(id)->refCount, 1);

    // White in 5-6-5 bits fills all sixteen; in 5-5-5 the top bit stays clear.
    EXPECT_EQ(gs.GetPalette16(id)[255], 0xFFFF);
    EXPECT_EQ(gs.GetPalette15(id)[255], 0x7FFF);
    // The tables read above were made without this tint, so they are fetched again below; pointers
    // from before the change should not be relied on.
    gs.FindPalette(id)->tint = {128, 128, 128};
    const uint16_t* p16 = gs.GetPalette16(id);
    const uint8_t* p24 = gs.GetPalette24(id);
    const uint8_t* p32 = gs.GetPalette32(id);
    for (int i = 0; i < 256; ++i) {
        // The tint scales each component by 128/255, rounded down. Entry 200 becomes 100, which
        // packs to 0x6000 | 0x0320 | 0x000C = 0x632C in 16 bits.
        const int c = i * 128 / 255;
        ASSERT_EQ(p24[3 * i], c);
        ASSERT_EQ(p32[4 * i + 2], c);
        // The fourth byte is not tinted and stays at 255.
        ASSERT_EQ(p32[4 * i + 3], 255);
        ASSERT_EQ(p16[i], ((c & 0xF8) << 8) | ((c & 0xFC) << 3) | (c >> 3));
    }
    EXPECT_EQ(p24[3 * 255], 128);
    // Drops the one reference from preloading, after which the getters return null.
    gs.ReleasePalette(id);
    EXPECT_EQ(gs.GetPalette32(id), nullptr);
    gs.ReleasePalette(id);   // not in use: nothing happens
    EXPECT_EQ(gs.GetPalette15(0), nullptr);
}

TEST_F(SetArchiveTest, IndirectMetasetTakesTheOtherTableButKeepsItsDepth)
{
    KSetArchiveWriter w;
    w.indirect = 1;
    KMetaset direct;
    direct.depth = 16;
    KSet set;
    set.firstPixmapId = 500;
    set.AddPixmap(Solid(2, 2, 0xFF0000F8));
    // Copies the set with its blue picture. The record is replaced with the red one further down,
    // after this copy, so the two metasets differ in that picture while sharing pixmap id and
    // size.
    direct.sets = {set};
    KMetaset other;
    other.depth = 24;
    set.records[0] = EncodePixmap(Solid(2, 2, 0xFFF80000));
    other.sets = {set};
    // Needs the place of the other metaset in the list below: it is the second, so number 1.
    direct.indirectId = w.MetasetId(1);
    w.metasets = {direct, other};
    const std::string path = Write(w, "indirect.bmb");

    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));
    EXPECT_EQ(gs.SetFileAt(0)->metaset.depth, 16u);
    ASSERT_TRUE(gs.InitSet(w.SetId(0)));
    GPixmapHeader h;
    ASSERT_TRUE(gs.GetPixmapHeader(&h, 0, 500, 0));
    EXPECT_EQ(h.Format(), 16);   // converted to the requested metaset's depth
    int frame = 0, si, entry;
    GSetFile* f;
    ASSERT_TRUE(gs.FindPixmapEntry(500, frame, &f, &si, &entry));
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(gs.DecodePixmap(pixels, f, f->sets[si], entry, nullptr, nullptr, nullptr));
    // The bytes lie blue, green, red. 0xF8 has its low three bits clear, so it passes through the
    // five bits of the 16-bit format without loss.
    EXPECT_EQ(pixels[2], 0xF8);   // red: the indirect metaset's picture
    EXPECT_EQ(pixels[0], 0);
}

TEST_F(SetArchiveTest, OverlappingIdRangesShowErrorBoxes)
{
    // Each archive has ten sets, which makes its set range ten wide. Only the first holds a
    // pixmap; the nine empty ones start right after it, so the pixmap range covers a single id.
    // The metaset base equals the set base, hence the metaset ids 101, 111, 301 and 401.
    auto archive = [](uint32_t setBase, uint32_t paletteBase, uint32_t eventBase, uint32_t firstPixmap) {
        KSetArchiveWriter w;
        w.metasetBase = setBase;   // distinct metasets per archive
        w.setBase = setBase;
        w.paletteBase = paletteBase;
        w.eventBase = eventBase;
        w.events = {1};
        w.palettes = {Grey()};
        KMetaset m;
        KSet s;
        s.firstPixmapId = firstPixmap;
        s.AddPixmap(Solid(1, 1, 0xFFFFFFFF));
        m.sets.assign(10, KSet{});
        m.sets[0] = s;
        for (int i = 1; i < 10; ++i) m.sets[i].firstPixmapId = firstPixmap + 1;
        w.metasets = {m};
        return w;
    };
    GraphicServer gs(nullptr);
    const std::string first = Write(archive(100, 1, 100, 1000), "first.bmb");
    ASSERT_TRUE(gs.LoadSetFile(101, first.c_str(), false));

    // Set ranges [100, 110) and [110, 120) touch: refused, though their ids are disjoint.
    const std::string touching = Write(archive(110, 50, 200, 2000), "touching.bmb");
    EXPECT_FALSE(gs.LoadSetFile(111, touching.c_str(), false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Set number overlap for " + touching + " and " + first + "\n");
    EXPECT_EQ(boxes[0].type, sys::kMbOk);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_NE(Warnings().find("[GraphicServer] Set number overlap for"), std::string::npos);

    // Overlapping palettes alone are allowed.
    boxes.clear();
    // Shares palette base 1 with the first archive, while its sets, events and pixmaps lie
    // elsewhere.
    const std::string palettes = Write(archive(300, 1, 300, 3000), "palettes.bmb");
    EXPECT_TRUE(gs.LoadSetFile(301, palettes.c_str(), false));
    EXPECT_TRUE(boxes.empty());

    // Pixmap ranges and events: one box each, the event box ends the check.
    const std::string events = Write(archive(400, 60, 100, 1000), "events.bmb");
    EXPECT_FALSE(gs.LoadSetFile(401, events.c_str(), false));
    ASSERT_EQ(boxes.size(), 2u);
    // Searching backwards from position 0 can match at the very start alone, so this checks the
    // prefix and leaves the file names open.
    EXPECT_EQ(boxes[0].text.rfind("Pixmap number overlap for ", 0), 0u);
    EXPECT_EQ(boxes[1].text.rfind("Event number overlap for ", 0), 0u);

    // A metaset id already registered is refused before the file is even opened.
    boxes.clear();
    EXPECT_FALSE(gs.LoadSetFile(101, Path("missing.bmb").c_str(), false));
    EXPECT_TRUE(boxes.empty());
    // Metaset id 0 is refused even for a file that exists.
    EXPECT_FALSE(gs.LoadSetFile(0, first.c_str(), false));

    // Refused archives stay registered but unloaded; lookups skip them.
    EXPECT_EQ(gs.FindPixmapSet(2000, nullptr), nullptr);
    // The archive with the shared palettes did load, so its pixmap is found.
    EXPECT_NE(gs.FindPixmapSet(3000, nullptr), nullptr);
}

TEST_F(SetArchiveTest, SetDataReadsGoThroughTheProgressListener)
{
    // Records each report and returns false to abort. The call is counted before the comparison:
    // with abortAfter 2 the first returns 1 < 2, true, and the second 2 < 2, false.
    struct Listener : GLoadProgress {
        bool OnProgress(uint64_t done, uint64_t total) override
        {
            calls.push_back(done);
            this->total = total;
            return calls.size() < static_cast<size_t>(abortAfter);
        }
        std::vector<uint64_t> calls;
        uint64_t total = 0;
        int abortAfter = 1000;
    };
    const KSetArchiveWriter w = TwoSets();
    const std::string path = Write(w, "two.bmb");
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));
    Listener listener;
    // The number is the step between reports: the first comes at 0 before anything is read, the
    // next at 100, and the last at the total. The server keeps the pointer, so the listener has to
    // outlive its use or be replaced.
    gs.SetLoadProgress(&listener, 100);
    ASSERT_TRUE(gs.InitSet(w.SetId(0)));
    ASSERT_GE(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls.front(), 0u);
    EXPECT_EQ(listener.calls[1], 100u);
    EXPECT_EQ(listener.calls.back(), listener.total);

    Listener stop;
    stop.abortAfter = 2;
    gs.SetLoadProgress(&stop, 10);
    // The second report answers false, which ends the read: InitSet fails and no third report
    // follows.
    EXPECT_FALSE(gs.InitSet(w.SetId(1)));
    EXPECT_EQ(stop.calls.size(), 2u);
    gs.SetLoadProgress(nullptr, 1000000);
    // An aborted load leaves the set in a state where it can be loaded again, here without a
    // listener.
    EXPECT_TRUE(gs.InitSet(w.SetId(1)));
}

TEST_F(SetArchiveTest, UnloadAllDropsEveryArchive)
{
    const KSetArchiveWriter w = TwoSets();
    const std::string path = Write(w, "two.bmb");
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));
    ASSERT_TRUE(gs.InitSet(w.SetId(0)));
    // The set is still in use from InitSet; UnloadAll drops the archive regardless, and frees its
    // metaset id, which would otherwise be refused as registered.
    EXPECT_TRUE(gs.UnloadAll());
    EXPECT_EQ(gs.SetFileCount(), 0);
    EXPECT_EQ(gs.FindSetFile(w.SetId(0)), nullptr);
    // The same metaset loads again afterwards.
    EXPECT_TRUE(gs.LoadSetFile(w.MetasetId(0), path.c_str(), false));
}

TEST_F(SetArchiveTest, DataNamesResolveWithBackslashesAndAnyCase)
{
    const KSetArchiveWriter w = TwoSets();
    std::filesystem::create_directories(dir / "Data");
    ASSERT_TRUE(w.Write((dir / "Data" / "R_Menu.bmb").string()));
    GraphicServer gs(nullptr);
    // The directory part stays as the system gave it; the last two names differ from those on disk
    // in case and are joined by backslashes. On a case-sensitive file system a plain open would
    // not find the file.
    const std::string name = dir.string() + "\\data\\r_menu.BMB";
    EXPECT_TRUE(gs.LoadSetFile(w.MetasetId(0), name.c_str(), false));
}

} // namespace
