// Bitmap fonts from archives: acquiring, measuring, colouring and drawing text on both paths.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/DrawFixture.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KFontRenderer.h"
#include "support/TestSupport.h"

using namespace kdata;

namespace {

// A font of hand-made glyphs: A (advance 8, 8 wide), B (advance 9, 11 wide), a tilde that takes
// no room, and C.
KFontDesc EdgeFont()
{
    KFontDesc f;
    f.name = "Edge Font";
    f.height = 10;
    auto glyph = [&](int code, int advance, int width) {
        KFontDesc::Glyph g;
        g.code = code;
        g.advance = advance;
        g.width = width;
        for (int i = 0; i < width * f.height; ++i) g.coverage.push_back(i % 3 == 0 ? 255 : (i % 3 == 1 ? 140 : 0));
        f.glyphs.push_back(g);
    };
    glyph('A', 8, 8);
    glyph('B', 9, 11);
    glyph('C', 6, 5);
    glyph('~', 0, 4);   // not stored: no advance
    return f;
}

// Both servers with no archive loaded: each test loads its own.
using FontArchiveTest = DrawTest;

class TextTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        KMetaset m;
        m.depth = 32;
        writer.metasets.push_back(m);
        KFontDesc text;
        std::string why;
        ASSERT_TRUE(RenderOutlineFont(FindFreeFont("DejaVuSans.ttf"), 16, "DejaVu Sans 16", text, &why)) << why;
        textFont = AddFont(writer, text, 1000);
        edgeFont = AddFont(writer, EdgeFont(), 2000);
        for (const KFontDesc::Glyph& g : text.glyphs) advances[g.code] = g.advance;
        ASSERT_NO_FATAL_FAILURE(Load(writer));
        for (GraphicServer* gs : {soft.get(), rend.get()}) {
            ASSERT_TRUE(gs->AcquireFont(textFont));
            ASSERT_TRUE(gs->AcquireFont(edgeFont));
        }
    }

    KSetArchiveWriter writer;
    uint32_t textFont = 0;
    uint32_t edgeFont = 0;
    int advances[256] = {};
};

TEST_F(TextTest, AFontFromAnArchiveMeasuresByItsAdvancesAndDrawsAlikeOnBothPaths)
{
    const char* line = "Kestrundo: 4x4 at 97 km/h";
    EXPECT_EQ(soft->FindFont("dejavu SANS 16"), textFont);
    ASSERT_TRUE(soft->SelectFont(textFont));
    float width = 0, height = 0;
    ASSERT_TRUE(soft->MeasureText(line, &width, &height, -1));
    int sum = 0, glyphs = 0;
    for (const char* p = line; *p; ++p, ++glyphs) sum += advances[static_cast<unsigned char>(*p)];
    EXPECT_FLOAT_EQ(width, static_cast<float>(sum));
    EXPECT_GT(height, 12.0f);
    ASSERT_TRUE(soft->SetFontSpacing(1.5f, 0));
    ASSERT_TRUE(soft->MeasureText(line, &width, &height, -1));
    EXPECT_FLOAT_EQ(width, sum + 1.5f * (glyphs - 1));
    ASSERT_TRUE(soft->MeasureText(line, &width, &height, 3));
    EXPECT_FLOAT_EQ(width, advances['K'] + advances['e'] + advances['s'] + 3.0f);
    GPoint size;
    ASSERT_TRUE(soft->GetTextSize(line, &size));
    EXPECT_EQ(size.x, static_cast<int>(std::ceil(sum + 1.5f * (glyphs - 1))));

    for (GraphicServer* gs : {soft.get(), rend.get()}) {
        gs->SelectFont(textFont);
        gs->SetFontSpacing(1.0f, textFont);
        gs->SetFontColor(0xFFD040, textFont);
    }
    int exact = 0, h = 0;
    ASSERT_TRUE(soft->MeasureTextExactCeil(line, &exact, &h, -1));
    EXPECT_SAME_PIXELS(EXPECT_TRUE(gs.DrawTextXY(line, 6, 40)));
    // Everything drawn lies in the measured box, and the text is in the font's colour.
    int drawn = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = Pixel(softPixels, x, y);
            if (std::memcmp(p, Pixel(background, x, y), 3) == 0) continue;
            ++drawn;
            EXPECT_TRUE(x >= 6 && x < 6 + exact && y >= 40 && y < 40 + h) << x << ", " << y;
        }
    EXPECT_GT(drawn, 100);
    int yellow = 0;
    for (int x = 6; x < 6 + exact; ++x)
        for (int y = 40; y < 40 + h; ++y)
            if (Pixel(softPixels, x, y)[2] == 0xFF && Pixel(softPixels, x, y)[1] == 0xD0 && Pixel(softPixels, x, y)[0] == 0x40)
                ++yellow;
    EXPECT_GT(yellow, 20);

    // A text cut by the clip and a formatted one.
    EXPECT_SAME_PIXELS({
        gs.PushClip({20, 0, 90, 120}, true);
        gs.DrawString(line, 10.0f, 70.0f, 12);
        gs.PopClip();
        gs.PrintTextFont(3, 95, edgeFont, 0x40FF40, "%dA%sB", 7, "CC");
    });
    EXPECT_EQ(Warnings(), "");
}

TEST_F(TextTest, GlyphsWithoutAdvanceTakeNoRoomAndTheLastGlyphCountsByItsWidthWhenExact)
{
    ASSERT_TRUE(soft->SelectFont(edgeFont));
    ASSERT_TRUE(soft->SetFontSpacing(1.0f, edgeFont));
    float w = -1, h = -1;
    ASSERT_TRUE(soft->MeasureText("A~A", &w, &h, -1));
    EXPECT_FLOAT_EQ(w, 17.0f);
    EXPECT_FLOAT_EQ(h, 10.0f);
    ASSERT_TRUE(soft->MeasureTextExact("AB", &w, &h, -1));
    EXPECT_FLOAT_EQ(w, 8 + 1 + 9 + 2);
    ASSERT_TRUE(soft->MeasureTextExact("AB~", &w, &h, 99));   // the tilde is not drawn; a limit past the end
    EXPECT_FLOAT_EQ(w, 8 + 1 + 9 + 2);
    ASSERT_TRUE(soft->MeasureTextExact("", &w, &h, -1));
    EXPECT_FLOAT_EQ(w, 0.0f);
    ASSERT_TRUE(soft->MeasureTextExact("AB", &w, &h, 0));
    EXPECT_FLOAT_EQ(w, 0.0f);
    ASSERT_TRUE(soft->MeasureChar('B', &w, &h));
    EXPECT_FLOAT_EQ(w, 10.0f);   // spacing + advance + slant
    int cw = 0, ch = 0;
    ASSERT_TRUE(soft->MeasureCharExact('B', &cw, &ch));
    EXPECT_EQ(cw, 11);
    EXPECT_EQ(ch, 10);
    EXPECT_FALSE(soft->MeasureText(nullptr, &w, &h, -1));

    // A text that starts with a glyph that takes no room gets no spacing before its first
    // drawn glyph on either path.
    rend->SelectFont(edgeFont);
    rend->SetFontSpacing(1.0f, edgeFont);
    EXPECT_SAME_PIXELS(EXPECT_TRUE(gs.DrawText("~~BA~C", 30, 30, -1)));
    Background();
    soft->DrawText("BAC", 30, 30, -1);
    std::vector<uint8_t> plain = softPixels;
    Background();
    soft->DrawText("~~BA~C", 30, 30, -1);
    EXPECT_EQ(plain, softPixels);
}

TEST_F(TextTest, FontsAreFoundByTheirWholeNameInAnyCase)
{
    EXPECT_EQ(soft->FindFont("EDGE FONT"), edgeFont);
    EXPECT_EQ(soft->FindFont("Edge"), 0u);
    EXPECT_EQ(soft->FindFont("Edge Font and more"), 0u);
    EXPECT_EQ(soft->FindFont(""), 0u);
    EXPECT_EQ(soft->SelectFontAndShadow(edgeFont), 0u);
    EXPECT_EQ(soft->GetCurrentFont(), edgeFont);
    EXPECT_FALSE(soft->SelectFont(9999));
    EXPECT_EQ(soft->GetCurrentFont(), edgeFont);
}

TEST_F(TextTest, PushedFontStatesComeBackInReverseOrder)
{
    GraphicServer& gs = *soft;
    ASSERT_TRUE(gs.SelectFont(textFont));
    gs.SetFontSpacing(0.5f, edgeFont);
    gs.SetFontColor(0x102030, edgeFont);
    gs.PushFontColorSpacing(edgeFont, 0xFF0000, 2.0f);
    EXPECT_EQ(gs.GetCurrentFont(), edgeFont);
    EXPECT_EQ(gs.GetFontColor(edgeFont).r, 255);
    float w = 0, h = 0;
    gs.MeasureText("AA", &w, &h, -1);
    EXPECT_FLOAT_EQ(w, 18.0f);
    gs.PushFont(textFont);
    EXPECT_EQ(gs.GetCurrentFont(), textFont);
    gs.PopFont();
    EXPECT_EQ(gs.GetCurrentFont(), edgeFont);
    gs.PopFont();
    EXPECT_EQ(gs.GetCurrentFont(), textFont);
    gs.SelectFont(edgeFont);
    gs.MeasureText("AA", &w, &h, -1);
    EXPECT_FLOAT_EQ(w, 16.5f);
    const GColor24 c = gs.GetFontColor(edgeFont);
    EXPECT_EQ(c.r, 0x10);
    EXPECT_EQ(c.g, 0x20);
    EXPECT_EQ(c.b, 0x30);
    gs.PopFont();   // an empty stack: nothing happens
    EXPECT_EQ(gs.GetCurrentFont(), edgeFont);
    EXPECT_EQ(gs.GetFontColor(0).r, 128);
    EXPECT_EQ(gs.GetFontColor(9999).r, 0);
}

TEST_F(TextTest, TheRendererGetsOneBatchSizedForTheGlyphsDrawnAndTheFontColourTimesTheLevel)
{
    GraphicServer& gs = *rend;
    gs.SelectFont(edgeFont);
    gs.SetFontColorRGBA(0x80FF8000, edgeFont);
    ASSERT_TRUE(gs.PushRotateScaleColor(0, 0, 0, 1, 1, 1.0f, 0.5f, 1.0f, 1.0f, 0, 0));
    ref->calls.clear();
    ASSERT_TRUE(gs.DrawString("A~BAC", 5, 5, -1));
    auto batch = [&] {
        for (const RefRend::Call& c : ref->calls)
            if (c.what == "batch") return c.value;
        return -1;
    };
    EXPECT_EQ(batch(), 4 * 4);
    EXPECT_EQ(ref->Count("textured"), 4);
    EXPECT_EQ(ref->Count("flush"), 1);
    // Red 255, green 128 x 0.5, blue 0, alpha 128.
    for (const RefRend::Call& c : ref->calls) {
        if (c.what == "textured") {
            EXPECT_EQ(c.colour, 0x80FF4000u);
        }
    }
    EXPECT_EQ(ref->calls.back().what, "colour");
    EXPECT_EQ(ref->calls.back().colour, 0xFFFFFFFFu);
    // The level's colour is as it was.
    EXPECT_FLOAT_EQ(gs.CurrentLevel().color[1], 0.5f);

    ref->calls.clear();
    ASSERT_TRUE(gs.DrawString("ABAC", 5, 5, 2));
    EXPECT_EQ(batch(), 4 * 2);
    EXPECT_EQ(ref->Count("textured"), 2);
    gs.PopTransform();
}

// Each of the edge font's glyphs lies on a texture of its own. A string whose glyphs go back
// to a texture already used ("ABAC") still draws each texture in one run, so the renderer's
// batch is never closed and reopened for the same texture; the glyphs stay where they were.
TEST_F(TextTest, AStringIsDrawnOneTextureAtATime)
{
    GraphicServer& gs = *rend;
    gs.SelectFont(edgeFont);
    ref->calls.clear();
    ASSERT_TRUE(gs.DrawString("ABAC", 5, 5, -1));
    std::vector<int> runs;   // the texture of each run of textured calls
    std::vector<float> lefts;
    for (const RefRend::Call& c : ref->calls) {
        if (c.what != "textured") continue;
        if (runs.empty() || runs.back() != c.value) runs.push_back(c.value);
        float left = c.xy[0];
        for (size_t i = 2; i < c.xy.size(); i += 2) left = std::min(left, c.xy[i]);
        lefts.push_back(left);
    }
    ASSERT_EQ(lefts.size(), 4u);
    EXPECT_EQ(runs.size(), 3u) << "textures of the runs: " << ::testing::PrintToString(runs);
    // A at 5 and 5 + 8 + 9, then B at 5 + 8, then C at 5 + 8 + 9 + 8 (A's texture came first).
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (std::vector<float>{5, 13, 22, 30}));
    EXPECT_EQ(ref->Count("flush"), 1);
}

TEST_F(TextTest, AFontIsDrawnOnlyWhileAcquired)
{
    GraphicServer& gs = *soft;
    gs.SelectFont(edgeFont);
    EXPECT_TRUE(gs.AcquireFont(edgeFont));   // a second reference
    EXPECT_TRUE(gs.ReleaseFont(edgeFont));
    EXPECT_TRUE(gs.DrawTextXY("AB", 0, 0));
    EXPECT_TRUE(gs.ReleaseFont(edgeFont));
    EXPECT_FALSE(gs.ReleaseFont(edgeFont));
    EXPECT_FALSE(gs.DrawTextXY("AB", 0, 0));
    EXPECT_TRUE(gs.AcquireFont(0));
    EXPECT_FALSE(gs.AcquireFont(4242));
}

// Glyph sets are named by global id: a font may take its glyphs from a set of another archive,
// even one loaded after the font's own.
TEST_F(FontArchiveTest, AFontWhoseGlyphSetLiesInAnotherArchiveMeasuresAndDraws)
{
    KSetArchiveWriter glyphs;   // the glyph set and a font of its own over it
    glyphs.metasetBase = 10;
    glyphs.setBase = 10;
    glyphs.fontBase = 10;
    KMetaset m;
    m.depth = 32;
    glyphs.metasets.push_back(m);
    const uint32_t ownFont = AddFont(glyphs, EdgeFont(), 2000);
    KSetArchiveWriter fonts;    // fonts only: one over that set, one over a set that exists nowhere
    fonts.metasets.push_back(m);
    KFont borrowed = glyphs.fonts[0];
    borrowed.name = "Borrowed";
    borrowed.glyph['C'] = 40;   // past the three glyphs of the set: left out when acquired
    KFont lost = borrowed;
    lost.name = "Lost";
    lost.glyphSetId = 51;
    fonts.fonts = {borrowed, lost};
    const uint32_t borrowedFont = fonts.FontId(0), lostFont = fonts.FontId(1);

    for (GraphicServer* gs : {soft.get(), rend.get()}) {
        for (const KSetArchiveWriter* w : {&fonts, &glyphs}) {
            const std::string path = Path("fonts" + std::to_string(files++) + ".bmb");
            ASSERT_TRUE(w->Write(path));
            ASSERT_TRUE(gs->LoadSetFile(w->MetasetId(0), path.c_str(), false));
        }
        ASSERT_TRUE(gs->AcquireFont(borrowedFont));
        ASSERT_TRUE(gs->AcquireFont(ownFont));
        ASSERT_TRUE(gs->SelectFont(borrowedFont));
        float w = 0, h = 0;
        ASSERT_TRUE(gs->MeasureTextExact("AB", &w, &h, -1));
        EXPECT_FLOAT_EQ(w, 8 + 9 + 2);
        EXPECT_FLOAT_EQ(h, 10.0f);
        ASSERT_TRUE(gs->MeasureText("CA", &w, &h, -1));
        EXPECT_FLOAT_EQ(w, 8.0f);
    }
    EXPECT_NE(Warnings().find("character 67"), std::string::npos) << Warnings();

    // The borrowed font draws what the glyph archive's own font draws, on both paths.
    EXPECT_SAME_PIXELS({
        gs.SelectFont(borrowedFont);
        EXPECT_TRUE(gs.DrawTextXY("ABBA", 20, 30));
    });
    const std::vector<uint8_t> borrowedPixels = softPixels;
    EXPECT_GT(Changed(), 50);
    Background();
    soft->SelectFont(ownFont);
    EXPECT_TRUE(soft->DrawTextXY("ABBA", 20, 30));
    EXPECT_EQ(softPixels, borrowedPixels);

    // A glyph set that no loaded archive holds refuses the font, with a warning.
    ClearLogs();
    EXPECT_FALSE(soft->AcquireFont(lostFont));
    EXPECT_NE(Warnings().find("[GraphicServer]"), std::string::npos);
    EXPECT_NE(Warnings().find("glyph set 51"), std::string::npos) << Warnings();
    ASSERT_TRUE(soft->SelectFont(lostFont));
    EXPECT_FALSE(soft->DrawTextXY("AB", 0, 0));
    float w = 0, h = 0;
    EXPECT_FALSE(soft->MeasureTextExact("AB", &w, &h, -1));
}

// The outline font files are taken from the first folder that holds them (beside the program
// comes before Debian's folder), and a data maker that finds none of them says that its texts
// will be boxes.
TEST(FreeFonts, AreTakenFromTheFirstFolderThatHoldsThemAndTheirAbsenceIsSaid)
{
    namespace fs = std::filesystem;
    const fs::path beside = testsupport::FreshDir("beside"), other = testsupport::FreshDir("other"),
                   empty = testsupport::FreshDir("empty"), some = testsupport::FreshDir("some");
    for (const char* name : kFreeFontFiles) {
        const std::string installed = FindFreeFont(name);
        ASSERT_FALSE(installed.empty()) << name << " is neither beside the program nor installed";
        fs::copy_file(installed, beside / name);
        fs::copy_file(installed, other / name);
    }
    fs::copy_file(beside / "DejaVuSans.ttf", some / "DejaVuSans.ttf");

    EXPECT_EQ(FindFreeFont("DejaVuSans.ttf", {beside.string(), other.string()}), (beside / "DejaVuSans.ttf").string());
    EXPECT_EQ(FindFreeFont("DejaVuSans.ttf", {"", empty.string(), other.string()}), (other / "DejaVuSans.ttf").string());
    EXPECT_EQ(FindFreeFont("DejaVuSans.ttf", {empty.string()}), "");

    struct Case {
        std::vector<std::string> folders;
        std::string notice;
        bool found;
    };
    const Case cases[] = {
        {{empty.string(), beside.string()}, "fonts: DejaVu from " + beside.string(), true},
        {{empty.string(), ""}, "fonts: DejaVu not found, texts will be boxes", false},
        {{some.string()}, "fonts: DejaVu DejaVuSans-Bold.ttf, DejaVuSansMono.ttf not found, their texts will be boxes", false},
    };
    for (const Case& c : cases) {
        bool found = !c.found;
        EXPECT_EQ(FreeFontNotice(c.folders, &found), c.notice);
        EXPECT_EQ(found, c.found) << c.notice;
    }
}

} // namespace
