/*
 * One tokenizer, Step, serves two passes over the same marked-up text. The layout pass breaks
 * words into lines and records for each line its end position, height, slack and gaps. The drawing
 * pass replays the same markup and puts each word on the line whose recorded end covers it, so it
 * needs a finished layout of the very same text. Markup goes through Command, which parses a
 * block, and Apply, which changes the style and keeps the replaced values on a stack for the
 * closing command. Both passes start from the defaults and leave the font stack as they found it.
 */
#include "gfx2d/GRichTextLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "core/GNumText.h"
#include "gfx2d/GColorNames.h"
#include "gfx2d/GraphicServer.h"

namespace {

// Markup numbers are kept to what a screen can show: spacings and offsets in pixels, underline
// counts in lines. Anything beyond (or not a number) would only push words out of reach.
constexpr float kMaxMarkupPixels = 4096.0f;
constexpr int kMaxMarkupCount = 4096;

// The self-comparison fails only for NaN, which becomes 0; 9000 becomes 4096.
float MarkupPixels(float v) { return v == v ? Clamp(v, -kMaxMarkupPixels, kMaxMarkupPixels) : 0.0f; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsCommand(char c) { return c == '/' || c == '\\'; }
uint32_t Rgb(GColor24 c) { return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b; }
bool SameColor(GColor24 a, GColor24 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The text at p starts with the word, letters in any case.
bool StartsWith(const char* p, const char* word)
{
    // The word must be lower case, since only the text is folded. A text that ends early
    // mismatches at its terminating zero, so the loop does not read past it.
    for (; *word; ++p, ++word)
        if (std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
    return true;
}

// The token of n characters is the start of the keyword, ignoring case.
bool Abbreviates(const char* token, int n, const char* keyword)
{
    // Refusing longer tokens also keeps the index below inside the keyword.
    if (n > static_cast<int>(std::strlen(keyword))) return false;
    for (int i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(token[i])) != keyword[i]) return false;
    return true;
}

// The block kinds and the keywords that open them, tried in this order; 0 length: any.
struct Keyword {
    int kind;
    const char* word;
    int length;
};
// The order and the lengths settle short tokens: "c" gives color, while "f" passes over font,
// which needs all four letters, and gives font_spacing. The two back keywords must be written out
// in full, so "b" matches nothing.
constexpr Keyword kKeywords[] = {
    {1, "color", 0},         {2, "rgb", 0},          {8, "font", 4},          {3, "line_spacing", 0},
    {3, "line_sp", 0},       {4, "par_spacing", 0},  {4, "par_sp", 0},        {5, "font_spacing", 0},
    {6, "back_color", 10},   {7, "back_rgb", 8},     {9, "underline", 0},     {10, "allign", 0},
};

int MatchKind(const char* token, int n)
{
    for (const Keyword& k : kKeywords)
        if ((k.length == 0 || k.length == n) && Abbreviates(token, n, k.word)) return k.kind;
    return 0;
}

} // namespace

// Everything one pass over the text keeps.
struct GRichTextLayout::Pass {
    GraphicServer* gs;
    const char* text;
    int length;
    GRect area;
    bool draw;
    GRichStyle style;
    std::vector<Block> stack;
    int pos = 0;
    // Set by a '~' directly before a non-blank: the next word gets no space in front. It survives
    // a command in between, so "foo~/b(color,red)bar" joins both words.
    bool glue = false;
    bool stop = false;
    // layout
    float x = 0.0f, y = 0.0f, lineHeight = 0.0f;
    // k counts the words followed by a possible gap, wordsOnLine every piece placed, including the
    // halves of a word split at a doubled slash.
    int k = 0, wordsOnLine = 0, lineFirst = 0, lines = 0;
    // drawing
    int line = 0, j = 0;
    float lineTop = 0.0f, sum = 0.0f;
    // Whether the previous word on this line had a background or an underline, which lets the next
    // word's band start where that one ended.
    bool prevBack = false, prevUnder = false;
};

void GRichTextLayout::Clear()
{
    m_laidOut = false;
    m_lineCount = 0;
    m_totalHeight = 0.0f;
    m_widest = 0.0f;
    m_runs.clear();
}

void GRichTextLayout::Begin(Pass& pass, const char* text, const GRect& area)
{
    pass.text = text ? text : "";
    pass.length = static_cast<int>(std::strlen(pass.text));
    pass.area = area;
    pass.style = defaults;
    // End pops this font, so every Begin needs its End on each way out.
    pass.gs->PushFontColorSpacing(defaults.font, Rgb(defaults.text), defaults.fontSpacing);
}

// Blocks left open are dropped with the pass: the defaults never change through markup.
void GRichTextLayout::End(Pass& pass)
{
    pass.stack.clear();
    pass.gs->PopFont();
    GraphicServer::SetShadeLevel(255);
}

int GRichTextLayout::Layout(GraphicServer& gs, const char* text, const GRect& area)
{
    Clear();
    Pass pass;
    pass.gs = &gs;
    pass.draw = false;
    Begin(pass, text, area);
    while (Step(pass)) {
    }
    // No newline closes the last line, so it is closed here. Even an empty text gives one line, as
    // high as a space, and a text ending in a newline gets an empty line after it.
    if (!pass.stop) CloseLine(pass, pass.length, false, true);
    // The trailing empty record where the next line would start.
    GRichLine& last = m_lines[pass.lines];
    // CloseLine refuses to go beyond kMaxLines - 1 lines, which leaves this index free for the
    // extra record.
    last = GRichLine{};
    last.y = pass.y;
    last.first = last.end = pass.length;
    last.lineSpacing = pass.style.lineSpacing;
    last.align = pass.style.align;
    m_lineCount = pass.lines;
    // Line positions count from 0 and Draw adds the area's top. The total includes the line
    // spacing below the last line.
    m_totalHeight = pass.y;
    m_laidOut = true;
    End(pass);
    return 1;
}

void GRichTextLayout::Draw(GraphicServer& gs, const char* text, const GRect& area)
{
    m_runs.clear();
    if (!m_laidOut || m_lineCount == 0) return;
    Pass pass;
    pass.gs = &gs;
    pass.draw = true;
    Begin(pass, text, area);
    pass.lineTop = static_cast<float>(area.y0) + m_lines[0].y;
    // Step tests only the lines it advances to, so the first one needs its own test.
    if (LineFits(pass, 0)) {
        while (Step(pass)) {
        }
    }
    End(pass);
}

// A line is drawn only whole: its words stand within its height, which must end inside the area,
// so a text longer than its box stops at the last line that fits instead of hanging below it.
bool GRichTextLayout::LineFits(const Pass& pass, int line) const
{
    return pass.lineTop + m_lines[line].height <= static_cast<float>(pass.area.y1);
}

// Closes the line being laid out at text position `end`. A paragraph adds its spacing below the
// line; a justified paragraph's last line (and the text's last) keeps its words together.
void GRichTextLayout::CloseLine(Pass& pass, int end, bool paragraph, bool justifyKeepsLeft)
{
    if (pass.lines >= kMaxLines - 1) {
        LogWarning("[GRichText] the text needs more than %d lines; the rest is not shown", kMaxLines - 1);
        pass.stop = true;
        return;
    }
    GraphicServer& gs = *pass.gs;
    const float width = static_cast<float>(pass.area.x1 - pass.area.x0);
    GRichLine& line = m_lines[pass.lines++];
    // An area 200 wide with 150 used leaves 50 for alignment. A single word wider than the area
    // makes the slack negative.
    line.slack = justifyKeepsLeft && pass.style.align == 3 ? 0.0f : width - pass.x;
    line.y = pass.y;
    if (paragraph) pass.y += pass.style.parSpacing;
    float spaceWidth = 0.0f, spaceHeight = 0.0f;
    gs.MeasureChar(' ', &spaceWidth, &spaceHeight);
    // A line without words takes the height of a space in the current font.
    line.height = std::max(pass.lineHeight, spaceHeight);
    line.first = pass.lineFirst;
    line.end = end;
    // Three words that are each followed by a blank give k = 3 and two gaps. An empty line gives
    // -1, which drawing treats as no gaps.
    line.gaps = pass.k - 1;
    // Spacing and alignment are those in force when the line closes, so a block opened just before
    // the word that wraps already affects the line above it.
    line.lineSpacing = pass.style.lineSpacing;
    line.align = pass.style.align;
    pass.y += line.height + pass.style.lineSpacing;
    pass.x = 0.0f;
    pass.k = 0;
    pass.wordsOnLine = 0;
    pass.lineHeight = 0.0f;
    pass.lineFirst = end;
}

// Reads one token: false at the end of the text or when the pass stops.
bool GRichTextLayout::Step(Pass& pass)
{
    const char* t = pass.text;
    bool newline = false;
    while (pass.pos < pass.length && IsBlank(t[pass.pos])) {
        // A run of blanks counts as one separator, and several newlines in it close only one line.
        newline |= t[pass.pos] == '\n';
        pass.glue = false;
        ++pass.pos;
    }
    if (newline && !pass.draw) CloseLine(pass, pass.pos, true, true);
    if (pass.stop || pass.pos >= pass.length) return false;

    const int start = pass.pos;
    const char c = t[start];
    bool escaped = false;
    int first = start;
    if (IsCommand(c)) {
        // Looking one character ahead is fine at the end of the text, where it meets the
        // terminating zero and Command drops the lone character.
        if (!IsCommand(t[start + 1])) return Command(pass);
        escaped = true;
        first = start + 1;
    } else if (c == '~') {
        ++pass.pos;
        pass.glue = pass.pos < pass.length && !IsBlank(t[pass.pos]);
        return true;
    }
    // The escaped character is already part of the word, so the search starts behind it: "AC//DC"
    // is read as "AC" and "/DC", which are placed without a space.
    int end = escaped ? first + 1 : first;
    while (end < pass.length && !IsBlank(t[end]) && !IsCommand(t[end]) && t[end] != '~') ++end;
    const bool glued = pass.glue && !escaped;
    pass.glue = false;
    // A command ends a word just as a blank does, while a doubled character continues it and '~'
    // suppresses the gap.
    const bool breakAfter =
        end < pass.length && (IsBlank(t[end]) || (IsCommand(t[end]) && !IsCommand(t[end + 1])));

    GraphicServer& gs = *pass.gs;
    int w = 0, h = 0;
    gs.MeasureTextCeil(t + first, &w, &h, end - first);

    if (!pass.draw) {
        float width = static_cast<float>(w);
        if (pass.k > 0 && !glued && !escaped) {
            int sw = 0, sh = 0;
            gs.MeasureCharCeil(' ', &sw, &sh);
            width += static_cast<float>(sw);
        }
        const float areaWidth = static_cast<float>(pass.area.x1 - pass.area.x0);
        // An exact fit wraps too: in an area of 100 with 60 used, a word needing 40 with its space
        // moves down. The first word of a line stays however wide it is, which also keeps the
        // second reading of a wrapped word from wrapping again without end.
        if (pass.wordsOnLine > 0 && width >= areaWidth - pass.x) {
            // The word goes to the next line: read it again from its first character.
            CloseLine(pass, start, false, false);
            pass.pos = start;
            return !pass.stop;
        }
        pass.lineHeight = std::max(pass.lineHeight, static_cast<float>(h));
        pass.x += width;
        m_widest = std::max(m_widest, pass.x);
        if (breakAfter) ++pass.k;
        ++pass.wordsOnLine;
        pass.pos = end;
        return true;
    }

    // Drawing: the word belongs to the first line whose end lies at or after it.
    while (end > m_lines[pass.line].end) {
        // With line ends at 10 and 25, a word ending at 18 moves on to the second line. Running
        // out of lines ends the drawing, as happens to text beyond the line limit.
        if (++pass.line >= m_lineCount) return false;
        pass.x = 0.0f;
        pass.j = 0;
        pass.sum = 0.0f;
        pass.prevBack = pass.prevUnder = false;
        pass.lineTop = static_cast<float>(pass.area.y0) + m_lines[pass.line].y;
        if (!LineFits(pass, pass.line)) return false;
    }
    const GRichLine& line = m_lines[pass.line];
    const GRichStyle& s = pass.style;
    // Words are centred in the line's height: 20 high in a line of 30 starts 5 below its top.
    const float top = pass.lineTop + (line.height - static_cast<float>(h)) / 2.0f;
    const float beforeSpace = pass.x;
    if (pass.j == 0) {
        // Right alignment puts the whole slack before the first word and centring half of it;
        // later words follow from x.
        if (line.align == 1) pass.x += line.slack;
        else if (line.align == 2) pass.x += line.slack / 2.0f;
    } else if (!glued && !escaped) {
        float sw = 0.0f, sh = 0.0f;
        gs.MeasureChar(' ', &sw, &sh);
        pass.x += sw;
        if (line.align == 3) {
            // Spread the slack over the gaps without rounding drift.
            const float target = line.gaps > 0 ? static_cast<float>(pass.j) * line.slack / static_cast<float>(line.gaps) : 0.0f;
            // With slack 10 and 3 gaps the targets are 3.33, 6.67 and 10, and each word moves only
            // by the difference to what was already given out.
            pass.x += target - pass.sum;
            pass.sum = target;
        }
    }
    const float after = pass.x + static_cast<float>(w);
    const float left = static_cast<float>(pass.area.x0);
    if (s.backAlpha > 0) {
        // Starting at the end of a previous word that had a background too fills the space between
        // them, so the band has no holes.
        const float from = pass.j > 0 && pass.prevBack ? beforeSpace : pass.x;
        GraphicServer::SetShadeLevel(s.backAlpha);
        gs.SetColor(Rgb(s.back));
        gs.FillRect(CoordInt(left + from), CoordInt(top), CoordInt(left + after), CoordInt(top) + h);
        // The level is set on the class and outlasts this call, so it is put back before anything
        // else is drawn.
        GraphicServer::SetShadeLevel(255);
    }
    if (s.underline) {
        const float from = pass.j > 0 && pass.prevUnder ? beforeSpace : pass.x;
        GraphicServer::SetShadeLevel(255);
        gs.SetColor(Rgb(s.text));
        // More lines than the line is high would only paint over each other's neighbours.
        const int count = std::min(s.underlineCount, std::max(1, CoordInt(std::ceil(line.height))));
        const int y = CoordInt(top + static_cast<float>(h) + s.underlineOffset);
        for (int i = 0; i < count; ++i) gs.DrawHLine(CoordInt(left + from), y + i, CoordInt(left + after));
    }
    gs.DrawString(t + first, left + pass.x, top, end - first);
    // Records where the word landed, in the area's coordinates. The start position refers to the
    // marked-up text and lies after the first character of an escape.
    GRichRun run;
    run.first = first;
    run.length = end - first;
    run.x = left + pass.x;
    run.y = top;
    run.width = w;
    run.height = h;
    run.line = pass.line;
    run.color = s.text;
    run.font = gs.GetCurrentFont();
    run.backAlpha = s.backAlpha;
    run.underline = s.underline;
    m_runs.push_back(run);
    pass.x = after;
    ++pass.j;
    pass.prevBack = s.backAlpha > 0;
    pass.prevUnder = s.underline != 0;
    pass.pos = end;
    return true;
}

// A markup command at the cursor. What does not parse changes nothing: the characters read up to
// the failure are dropped and reading goes on from there.
bool GRichTextLayout::Command(Pass& pass)
{
    const char* t = pass.text;
    int q = pass.pos + 1;
    // The short forms b( and e( need a forward slash; begin( and end( accept either character.
    const bool slash = t[pass.pos] == '/';
    bool begin = false;
    if (StartsWith(t + q, "begin(")) {
        begin = true;
        q += 6;
    } else if (slash && StartsWith(t + q, "b(")) {
        begin = true;
        q += 2;
    } else if (StartsWith(t + q, "end(")) {
        q += 4;
    } else if (slash && StartsWith(t + q, "e(")) {
        q += 2;
    } else {
        // Only the slash is dropped and the rest is read as a new word, so "a/b" shows as "a b".
        ++pass.pos;
        return true;
    }
    auto skipBlanks = [&] {
        while (IsBlank(t[q])) ++q;
    };
    // A token up to a blank or one of the stop characters; its start and length.
    auto token = [&](const char* stops, int* length) {
        const int s = q;
        while (t[q] && !IsBlank(t[q]) && !std::strchr(stops, t[q])) ++q;
        *length = q - s;
        return t + s;
    };
    auto fail = [&] {
        pass.pos = q;
        return true;
    };
    auto closing = [&] {
        skipBlanks();
        if (t[q] != ')') return false;
        ++q;
        return true;
    };

    skipBlanks();
    int n = 0;
    const char* kindToken = token("/\\,)", &n);
    int kind = MatchKind(kindToken, n);
    // The cursor stays at the stop character, so after the unknown "/b(blink)" the closing
    // parenthesis shows as text.
    if (kind == 0) return fail();

    if (!begin) {
        // Blocks are stored under the kind of the named colour, so one opened with rgb can be
        // closed with color and the other way round.
        if (kind == 2) kind = 1;
        if (kind == 7) kind = 6;
        if (!closing()) return fail();
        // Finds the innermost open block of this kind. Blocks of other kinds opened after it stay
        // open, so blocks may overlap instead of nesting.
        for (auto it = pass.stack.rbegin(); it != pass.stack.rend(); ++it) {
            if (it->kind != kind) continue;
            const Block block = *it;
            // A reverse iterator's base lies one past its element, hence the step before the
            // conversion. The block was copied first because erasing destroys it.
            pass.stack.erase(std::next(it).base());
            Apply(pass, kind, false, block);
            pass.pos = q;
            return true;
        }
        return fail();
    }

    // Takes a comma and the token behind it. Null means there was no comma; a token may still be
    // empty, which each caller must handle.
    auto parameter = [&](int* length) -> const char* {
        skipBlanks();
        if (t[q] != ',') return nullptr;
        ++q;
        skipBlanks();
        return token(")/\\,", length);
    };
    auto integer = [&](int* value) {
        int len = 0;
        const char* s = parameter(&len);
        const char* e = nullptr;
        // The number has to fill the whole token, so "12px" is refused even if parsing stops after
        // the 12.
        return s && len > 0 && ParseInt(s, value, &e) && e == s + len;
    };
    auto real = [&](float* value) {
        int len = 0;
        const char* s = parameter(&len);
        const char* e = nullptr;
        if (!s || len <= 0 || !ParseFloat(s, value, &e) || e != s + len) return false;
        *value = MarkupPixels(*value);
        return true;
    };
    auto colorName = [&](GColor24* value) {
        int len = 0;
        const char* s = parameter(&len);
        const GNamedColor* named = s ? FindNamedColor(s, static_cast<size_t>(len)) : nullptr;
        if (named) *value = named->color;
        return named != nullptr;
    };
    auto components = [&](GColor24* value) {
        int rgb[3];
        for (int& c : rgb) {
            if (!integer(&c)) return false;
            c = std::clamp(c, 0, 255);
        }
        value->Set(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
        return true;
    };

    Block b{};
    b.kind = kind == 2 ? 1 : (kind == 7 ? 6 : kind);
    // A background command must carry a number after its colour. It is checked and then dropped,
    // since Apply gives each opened background an alpha of 255.
    int unused = 0;
    switch (kind) {
    case 1:
        if (!colorName(&b.color)) return fail();
        break;
    case 2:
        if (!components(&b.color)) return fail();
        break;
    case 3:
    case 4:
    case 5:
        if (!real(&b.value)) return fail();
        break;
    case 6:
        if (!colorName(&b.color) || !integer(&unused)) return fail();
        break;
    case 7:
        if (!components(&b.color) || !integer(&unused)) return fail();
        break;
    case 8: {
        int len = 0;
        const char* s = parameter(&len);
        if (!s) return fail();
        char name[32];
        // At most 31 characters are looked up, which leaves room for the terminating zero.
        const int cut = std::min(len, 31);
        std::memcpy(name, s, static_cast<size_t>(cut));
        name[cut] = '\0';
        b.newFont = pass.gs->FindFont(name);
        if (b.newFont == 0) {
            // An unknown font also takes its closing parenthesis along, so that it does not show
            // as text.
            skipBlanks();
            if (t[q] == ')') ++q;
            return fail();
        }
        break;
    }
    case 9:
        if (!real(&b.value) || !integer(&b.count)) return fail();
        b.count = std::clamp(b.count, 0, kMaxMarkupCount);
        break;
    case 10: {
        int len = 0;
        const char* s = parameter(&len);
        if (!s) return fail();
        static const struct {
            const char* word;
            int align;
        } kAligns[] = {{"left", 0}, {"right", 1}, {"centre", 2}, {"center", 2}, {"justified", 3}};
        b.count = -1;
        // A shortened word takes the first entry it begins: "c" gives centre, and an empty token
        // gives left. Case matters here, unlike in the keywords.
        for (const auto& a : kAligns)
            if (len <= static_cast<int>(std::strlen(a.word)) && std::strncmp(s, a.word, static_cast<size_t>(len)) == 0) {
                b.count = a.align;
                break;
            }
        if (b.count < 0) return fail();
        break;
    }
    default:
        return fail();
    }
    // The style is still untouched at this point, so a command without its closing parenthesis
    // changes nothing.
    if (!closing()) return fail();
    Apply(pass, b.kind, true, b);
    pass.pos = q;
    return true;
}

// Opens a block with the parameters in `params`, or closes the block `params` taken from the stack.
void GRichTextLayout::Apply(Pass& pass, int kind, bool begin, const Block& params)
{
    GraphicServer& gs = *pass.gs;
    GRichStyle& s = pass.style;
    if (!begin) {
        const Block& b = params;
        switch (kind) {
        case 1:
            s.text = b.color;
            // The text colour goes to the server only while drawing. Font and glyph spacing are
            // set in both passes because they change the measured widths.
            if (pass.draw) gs.SetFontColor(Rgb(b.color), b.font);
            break;
        case 3: s.lineSpacing = b.value; break;
        case 4: s.parSpacing = b.value; break;
        case 5:
            s.fontSpacing = b.value;
            gs.SetFontSpacing(b.value, 0);
            break;
        case 6:
            s.back = b.color;
            s.backAlpha = b.alpha;
            break;
        case 8:
            // The font being left gets back its own colour, which opening the block had replaced
            // with the text colour.
            gs.SetFontColor(Rgb(b.fontOwnColor), b.newFont);
            s.font = b.font;
            s.shadowFont = b.shadowFont;
            gs.SelectFont(s.font);
            // The colour may have changed inside the block, so the font returned to is given the
            // current one.
            gs.SetFontColor(Rgb(s.text), s.font);
            break;
        case 9:
            s.underline = 0;
            s.underlineOffset = b.value;
            s.underlineCount = b.count;
            break;
        case 10: s.align = b.count; break;
        default: break;
        }
        return;
    }
    // The copy to be pushed holds the values being replaced, not the new ones: opening a line
    // spacing of 6 over 2 stores 2, and closing puts 2 back.
    Block b = params;
    switch (kind) {
    case 1:
        b.color = s.text;
        b.font = gs.GetCurrentFont();
        if (pass.draw && !SameColor(params.color, s.text)) gs.SetFontColor(Rgb(params.color), b.font);
        s.text = params.color;
        break;
    case 3:
        b.value = s.lineSpacing;
        s.lineSpacing = params.value;
        break;
    case 4:
        b.value = s.parSpacing;
        s.parSpacing = params.value;
        break;
    case 5:
        b.value = s.fontSpacing;
        s.fontSpacing = params.value;
        gs.SetFontSpacing(params.value, 0);
        break;
    case 6:
        b.color = s.back;
        b.alpha = s.backAlpha;
        s.back = params.color;
        s.backAlpha = 255;
        break;
    case 8:
        b.font = s.font;
        b.shadowFont = s.shadowFont;
        s.shadowFont = gs.SelectFontAndShadow(params.newFont);
        s.font = params.newFont;
        // Must be read before the next call overwrites it, since closing the block restores it.
        b.fontOwnColor = gs.GetFontColor(params.newFont);
        gs.SetFontColor(Rgb(s.text), params.newFont);
        break;
    case 9:
        b.value = s.underlineOffset;
        b.count = s.underlineCount;
        s.underline = 1;
        s.underlineOffset = params.value;
        s.underlineCount = params.count;
        break;
    case 10:
        b.count = s.align;
        s.align = params.count;
        break;
    default: break;
    }
    pass.stack.push_back(b);
}
