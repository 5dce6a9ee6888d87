// Rich text: the markup scanner, line layout and the word-by-word drawing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/DrawFixture.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GRichTextEscape.h"
#include "gfx2d/GRichTextLayout.h"
#include "gfx2d/SolidFont.h"
#include "kdata/KFontBuilder.h"

using namespace kdata;

namespace {

struct Word {
    std::string text;
    float x, y;
    int line;
};

class RichTextTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        KMetaset m;
        m.depth = 32;
        writer.metasets.push_back(m);
        mono = AddFont(writer, SolidFont("Mono", 10, 8, 4), 1000);
        big = AddFont(writer, SolidFont("Big", 20, 12, 6), 2000);
        ASSERT_NO_FATAL_FAILURE(Load(writer));
        ASSERT_TRUE(soft->AcquireFont(mono));
        ASSERT_TRUE(soft->AcquireFont(big));
        rich.defaults.font = mono;
    }

    // Lays out and draws the text in the area; the words as drawn.
    std::vector<Word> Run(const std::string& text, GRect area = {10, 10, 110, 120})
    {
        Background();
        source = text;
        rich.Layout(*soft, source.c_str(), area);
        rich.Draw(*soft, source.c_str(), area);
        std::vector<Word> words;
        for (const GRichRun& r : rich.Runs()) words.push_back({source.substr(r.first, r.length), r.x, r.y, r.line});
        return words;
    }
    static std::string Texts(const std::vector<Word>& words)
    {
        std::string s;
        for (const Word& w : words) s += (s.empty() ? "" : "|") + w.text;
        return s;
    }
    const GRichRun& RunOf(const std::string& word) const
    {
        for (const GRichRun& r : rich.Runs())
            if (source.substr(r.first, r.length) == word) return r;
        ADD_FAILURE() << "no word " << word;
        return rich.Runs().front();
    }
    uint32_t PixelRgb(int x, int y) const
    {
        const uint8_t* p = Pixel(softPixels, x, y);
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }

    KSetArchiveWriter writer;
    uint32_t mono = 0, big = 0;
    GRichTextLayout rich;
    std::string source;
};

// Text made literal shows every character as written, markup characters included, in the
// default style and with no space where the text has none.
TEST_F(RichTextTest, LiteralTextShowsAsWrittenAndRestylesNothing)
{
    const std::vector<Word> words = Run(RichTextLiteral("AC/DC \\o/ /b(color,red)x /e(color)"), {10, 10, 400, 120});
    EXPECT_EQ(Texts(words), "AC|/DC|\\o|/|/b(color,red)x|/e(color)");
    EXPECT_FLOAT_EQ(RunOf("/DC").x, RunOf("AC").x + static_cast<float>(RunOf("AC").width));
    for (const GRichRun& r : rich.Runs()) EXPECT_EQ(ColorRGB(r.color), ColorRGB(rich.defaults.text));
}

TEST_F(RichTextTest, WordsWrapAtTheAreaWidthAndEachAlignmentPlacesTheLine)
{
    // Area 100 wide: "aaa bbb ccc" takes 24 + 28 + 28 = 80, " dddd" would need 36 of the 20 left.
    struct Case {
        int align;
        float x[3];   // aaa, bbb, ccc
    } cases[] = {
        {0, {10, 38, 66}},
        {1, {30, 58, 86}},
        {2, {20, 48, 76}},
        {3, {10, 48, 86}},   // slack 20 spread over the two gaps
    };
    for (const Case& c : cases) {
        rich.defaults.align = c.align;
        const auto words = Run("aaa bbb ccc dddd");
        ASSERT_EQ(Texts(words), "aaa|bbb|ccc|dddd") << c.align;
        EXPECT_EQ(rich.LineCount(), 2);
        EXPECT_FLOAT_EQ(rich.Line(0).slack, 20.0f);
        EXPECT_EQ(rich.Line(0).gaps, 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(words[i].x, c.x[i]) << "align " << c.align << " word " << i;
            EXPECT_FLOAT_EQ(words[i].y, 10.0f);
        }
        // The last line of a justified text keeps its words together at the left.
        EXPECT_FLOAT_EQ(words[3].x, c.align == 3 ? 10.0f : (c.align == 0 ? 10.0f : (c.align == 1 ? 78.0f : 44.0f)));
        EXPECT_FLOAT_EQ(words[3].y, 20.0f);
        EXPECT_FLOAT_EQ(rich.TotalHeight(), 20.0f);
    }
}

TEST_F(RichTextTest, GlueEscapesAndCommandsDecideTheSpacesBetweenWords)
{
    struct Case {
        const char* text;
        const char* words;
        float secondX;   // where the second drawn word starts
    } cases[] = {
        {"ab~cd", "ab|cd", 26},                       // glued: no space
        {"ab cd", "ab|cd", 30},                       // one space
        {"ab   \t cd", "ab|cd", 30},                  // a blank run is one space
        {"a//b", "a|/b", 18},                         // escape: the slash is a letter, no spaces
        {"a\\\\b", "a|\\b", 18},
        {"ab/b(color,red)cd", "ab|cd", 30},           // a command separates like a blank
        {"ab /b(color,red)~cd", "ab|cd", 26},         // ... unless the next word is glued
        {"x\\b(color,red)y", "x|b(color,red)y", 22},  // a backslash does not abbreviate begin
        {"x /b(color,nosuch)y", "x|)y", 22},          // unknown colour: the rest shows
        {"x /b(fon,Mono)y", "x|)y", 22},              // fon is font_spacing, and Mono no number
        {"x /b(font,Nope) y", "x|y", 22},             // an unknown font takes its ')' along
        {"x /e(color)y", "x|y", 22},                  // an end without a block
        {"x /b(color red)y", "x|red)y", 22},          // a missing comma
    };
    for (const Case& c : cases) {
        const auto words = Run(c.text, {10, 10, 150, 120});
        EXPECT_EQ(Texts(words), c.words) << c.text;
        if (words.size() >= 2) {
            EXPECT_FLOAT_EQ(words[1].x, c.secondX) << c.text;
        }
    }
}

TEST_F(RichTextTest, ColourBlocksByNameAndComponentsNestAndEndOutOfOrder)
{
    const auto words = Run("k /b(col,red)r /b(rgb, 300,128 , -4)o /e(color)r2 /begin(back_rgb,0,0,255,1)/e(color)k2");
    ASSERT_EQ(Texts(words), "k|r|o|r2|k2");
    auto color = [&](const char* w) {
        const GColor24 c = RunOf(w).color;
        return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
    };
    EXPECT_EQ(color("k"), 0x000000u);
    EXPECT_EQ(color("r"), 0xFF0000u);
    EXPECT_EQ(color("o"), 0xFF8000u);   // clamped components
    EXPECT_EQ(color("r2"), 0xFF0000u);
    EXPECT_EQ(color("k2"), 0x000000u);
    EXPECT_EQ(RunOf("k2").backAlpha, 255);
    // The drawn pixels carry the colours.
    EXPECT_EQ(PixelRgb(12, 14), 0x000000u);
    const GRichRun& r = RunOf("r");
    EXPECT_EQ(PixelRgb(static_cast<int>(r.x) + 2, 14), 0xFF0000u);
    const GRichRun& o = RunOf("o");
    EXPECT_EQ(PixelRgb(static_cast<int>(o.x) + 2, 14), 0xFF8000u);
    // The background of k2 is blue where its glyphs leave the bottom row empty.
    const GRichRun& k2 = RunOf("k2");
    EXPECT_EQ(PixelRgb(static_cast<int>(k2.x) + 1, static_cast<int>(k2.y) + 9), 0x0000FFu);
    // Markup never changes the defaults: a second pass starts black again.
    const auto again = Run("k");
    EXPECT_EQ(color("k"), 0x000000u);
}

TEST_F(RichTextTest, FontAndSpacingBlocksChangeMeasuresAndLineHeights)
{
    const auto words = Run("a /b(font,Big)bb/e(font) c\n/b(line_sp,3)/b(par_sp,5)d\ne /b(f,2)ff/e(f) g");
    ASSERT_EQ(Texts(words), "a|bb|c|d|e|ff|g");
    EXPECT_EQ(RunOf("bb").font, big);
    EXPECT_EQ(RunOf("bb").width, 24);
    EXPECT_EQ(RunOf("c").font, mono);
    ASSERT_EQ(rich.LineCount(), 3);
    // Line 0 is as high as its biggest word; the small words sit in its middle.
    EXPECT_FLOAT_EQ(rich.Line(0).height, 20.0f);
    EXPECT_FLOAT_EQ(RunOf("a").y, 15.0f);
    EXPECT_FLOAT_EQ(RunOf("bb").y, 10.0f);
    // Line 1 closes with paragraph spacing 5 and line spacing 3.
    EXPECT_FLOAT_EQ(rich.Line(1).y, 20.0f);
    EXPECT_FLOAT_EQ(rich.Line(2).y, 20.0f + 5.0f + 10.0f + 3.0f);
    // Font spacing 2 adds two pixels between the glyphs of ff.
    EXPECT_EQ(RunOf("ff").width, 18);
    EXPECT_FLOAT_EQ(RunOf("g").x, RunOf("ff").x + 18 + 4);
}

TEST_F(RichTextTest, JustifiedParagraphsSpreadEveryWrappedLineAndAlignmentComesBack)
{
    const auto words = Run("/b(allign,justified)aaa bbb ccc ddd eee fff\n/e(allign)ii jj");
    ASSERT_EQ(Texts(words), "aaa|bbb|ccc|ddd|eee|fff|ii|jj");
    ASSERT_EQ(rich.LineCount(), 3);
    // The wrapped line: slack 20 over 2 gaps, so ccc ends on the right edge.
    EXPECT_FLOAT_EQ(RunOf("aaa").x, 10.0f);
    EXPECT_FLOAT_EQ(RunOf("bbb").x, 48.0f);
    EXPECT_FLOAT_EQ(RunOf("ccc").x + 24.0f, 110.0f);
    // The paragraph's last line stays left.
    EXPECT_FLOAT_EQ(rich.Line(1).slack, 0.0f);
    EXPECT_FLOAT_EQ(RunOf("ddd").x, 10.0f);
    EXPECT_FLOAT_EQ(RunOf("eee").x, 38.0f);
    // After the block, left alignment again.
    EXPECT_EQ(rich.Line(2).align, 0);
    EXPECT_FLOAT_EQ(RunOf("jj").x, 30.0f);
}

TEST_F(RichTextTest, ParagraphsLongWordsAndEmptyTexts)
{
    // Two newlines in a row are one paragraph end.
    Run("aa\n\n\nbb");
    EXPECT_EQ(rich.LineCount(), 2);
    // A word wider than the area stays alone on its line and overflows.
    const auto words = Run("a bbbbbbbbbbbbbbbbb c");
    ASSERT_EQ(Texts(words), "a|bbbbbbbbbbbbbbbbb|c");
    EXPECT_EQ(words[1].line, 1);
    EXPECT_EQ(words[2].line, 2);
    EXPECT_EQ(rich.Widest(), 136.0f);
    // An empty text is one empty line of a space's height.
    Run("");
    EXPECT_EQ(rich.LineCount(), 1);
    EXPECT_FLOAT_EQ(rich.TotalHeight(), 10.0f);
    EXPECT_TRUE(rich.Runs().empty());
}

TEST_F(RichTextTest, OnlyLinesThatFitTheAreaAreDrawn)
{
    // Lines of 10 pixels from y 10: the third ends at 40. An area ending at 39 cuts it, so only two
    // lines show; ending at 40 it fits whole; an area lower than one line shows nothing.
    struct Case {
        int bottom;
        const char* shown;
    } cases[] = {{39, "aaa|bbb"}, {40, "aaa|bbb|ccc"}, {19, ""}, {20, "aaa"}};
    for (const Case& c : cases) {
        const auto words = Run("aaa\nbbb\nccc\nddd", {10, 10, 110, c.bottom});
        EXPECT_EQ(Texts(words), c.shown) << "bottom " << c.bottom;
        for (const Word& w : words) EXPECT_LE(w.y + 10.0f, static_cast<float>(c.bottom)) << w.text;
    }
}

TEST_F(RichTextTest, UnderlinesAndBackgroundsAreDrawnUnderTheWords)
{
    auto untouched = [&](int x, int y) { return std::memcmp(Pixel(softPixels, x, y), Pixel(background, x, y), 3) == 0; };
    Run("ab /b(underline,1,2)cd ef/e(underline) gh");
    const GRichRun& cd = RunOf("cd");
    const GRichRun& ef = RunOf("ef");
    ASSERT_EQ(cd.underline, 1);
    EXPECT_EQ(RunOf("gh").underline, 0);
    // Two lines at offset 1 below the words, running on through the gap between cd and ef.
    const int y = static_cast<int>(cd.y) + 10 + 1;
    for (int x = static_cast<int>(cd.x); x < static_cast<int>(ef.x) + 16; ++x) {
        EXPECT_EQ(PixelRgb(x, y), 0u) << x;
        EXPECT_EQ(PixelRgb(x, y + 1), 0u) << x;
    }
    EXPECT_TRUE(untouched(static_cast<int>(cd.x) - 1, y));   // not under the space before cd
    EXPECT_TRUE(untouched(static_cast<int>(RunOf("gh").x) + 2, y));
    EXPECT_TRUE(untouched(static_cast<int>(cd.x), y + 2));

    // The glyphs leave their bottom row empty: there the background shows, gap included.
    Run("ab /b(back_color,yellow,255)cd ef/e(back_color) gh");
    const GRichRun& b0 = RunOf("cd");
    const GRichRun& b1 = RunOf("ef");
    EXPECT_EQ(b0.backAlpha, 255);
    EXPECT_EQ(RunOf("gh").backAlpha, 0);
    const int bottom = static_cast<int>(b0.y) + 9;
    for (int x = static_cast<int>(b0.x); x < static_cast<int>(b1.x) + 16; ++x) EXPECT_EQ(PixelRgb(x, bottom), 0xFFFF00u) << x;
    EXPECT_TRUE(untouched(static_cast<int>(b0.x) - 1, bottom));
    EXPECT_TRUE(untouched(static_cast<int>(b1.x) + 16, bottom));
    EXPECT_EQ(PixelRgb(static_cast<int>(b0.x) + 1, bottom - 1), 0u);   // the word over it
}

TEST_F(RichTextTest, TextsLongerThanTheLineRecordsStopAtTheLastRecordAndSaySo)
{
    std::string text;
    for (int i = 0; i < 150; ++i) text.append("w").append(std::to_string(i)).append("\n");
    const auto words = Run(text, {0, 0, 100, 100000});
    EXPECT_EQ(rich.LineCount(), GRichTextLayout::kMaxLines - 1);
    ASSERT_EQ(words.size(), 99u);
    EXPECT_EQ(words.back().text, "w98");
    EXPECT_NE(Warnings().find("more than 99 lines"), std::string::npos);
}

TEST_F(RichTextTest, MarkupNumbersBeyondWhatShowsAreKeptToAScreensReach)
{
    // Mono glyphs advance 8 and stand 10 high. Spacings and offsets stop at 4096 pixels.
    const auto spaced = Run("a /b(font_spacing,7E77)bb c/e(font_spacing) d /b(font_sp,nan)ee/e(font_sp)");
    ASSERT_EQ(Texts(spaced), "a|bb|c|d|ee");
    EXPECT_EQ(RunOf("bb").width, 8 + 4096 + 8);
    EXPECT_EQ(RunOf("ee").width, 16);   // not a number: no spacing
    EXPECT_EQ(rich.Line(1).first, static_cast<int>(source.find("bb")));

    Run("a\n/b(par_sp,-5e9)b\nc/e(par_sp)");
    ASSERT_EQ(rich.LineCount(), 3);
    EXPECT_FLOAT_EQ(rich.Line(2).y, 10.0f + 10.0f - 4096.0f);
    Run("a /b(line_sp,inf)b\nc");
    EXPECT_FLOAT_EQ(rich.Line(1).y, 10.0f + 4096.0f);

    // An offset far below the area draws nothing on it; a count far above the line's height
    // draws as many lines as the line is high, at once.
    Run("ab /b(underline,1e10,1)cd/e(underline) ef");
    EXPECT_EQ(RunOf("cd").underline, 1);
    const size_t row = static_cast<size_t>(kWidth) * 4;
    EXPECT_TRUE(std::equal(softPixels.begin() + 20 * row, softPixels.end(), background.begin() + 20 * row));
    Run("/b(underline,0,1777777777)cd/e(underline)");
    const GRichRun& cd = RunOf("cd");
    const int below = static_cast<int>(cd.y) + 10;
    for (int y = below; y < below + 10; ++y) EXPECT_EQ(PixelRgb(static_cast<int>(cd.x), y), 0u) << y;
    EXPECT_EQ(std::memcmp(Pixel(softPixels, static_cast<int>(cd.x), below + 10), Pixel(background, static_cast<int>(cd.x), below + 10), 3), 0);
}

} // namespace
