// Bitmap fonts of the GraphicServer: acquiring, selecting, colouring, measuring and drawing text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "gfx2d/GraphicServer.h"

namespace {

// As the largest size_t value it makes loops of the form "k < n && text[k]" end only at the text's
// terminator.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// Any negative max means the whole text, while 0 means no characters at all. Limit(-1) gives
// kNoLimit and Limit(5) gives 5.
size_t Limit(int max)
{
    return max < 0 ? kNoLimit : static_cast<size_t>(max);
}

// Folds only the ASCII letters, whatever the locale: 'Q' becomes 'q', while digits and characters
// above 127 come back unchanged.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Spacing from markup or a caller can make a measure of any size.
int Ceil(float v)
{
    return SaturateInt(std::ceil(static_cast<double>(v)));
}

} // namespace

// Finds the archive that holds a font and the font's place in it, which indexes both fonts and
// fontStates. The index is written only on success, and a null index is accepted by callers that
// only ask whether the font exists. It does not ask whether the font has been acquired.
GSetFile* GraphicServer::FontAt(uint32_t fontId, int* index)
{
    GSetFile* f = FindFontFile(fontId);
    if (!f) return nullptr;
    const int i = f->FontIndex(fontId);
    if (i < 0 || static_cast<size_t>(i) >= f->fonts.size()) return nullptr;
    if (index) *index = i;
    return f;
}

// The pixmap id of a character's glyph: the glyph set's first pixmap id + its glyph index.
uint32_t GraphicServer::GlyphId(const GFontHeader& font, int c) const
{
    // The cast keeps the table index within 0 to 255 even when a negative char was passed: -28
    // reads entry 228. The result means something only after AcquireFont has set firstGlyphId.
    return font.firstGlyphId + font.glyph[static_cast<unsigned char>(c)];
}

// A glyph must be a plain pixmap of the font's glyph set: characters whose glyph lies past them
// would draw a pixmap of another set or an animation, so they are left out.
void GraphicServer::LeaveOutMissingGlyphs(GSetFile& f, int index, const GSetRecord& glyphSet)
{
    GFontHeader& font = f.fonts[static_cast<size_t>(index)];
    // Font ids are global and start one above the archive's base: with a base of 200, index 0 is
    // font 201.
    const uint32_t fontId = f.header.fontBase + 1 + static_cast<uint32_t>(index);
    // The set's pixmap ids run from firstPixmapId up to, but not including, firstAnimationId. With
    // 5000 and 5096 there are 96 glyphs, so index 95 is kept and 96 is left out.
    const uint32_t glyphs = glyphSet.firstAnimationId - glyphSet.firstPixmapId;
    for (int c = 0; c < 256; ++c) {
        if (font.advance[c] != 0 && font.glyph[c] >= glyphs) {
            LogWarning("[GraphicServer] %s: font %u, character %d: glyph %d of %u does not exist; left out",
                       f.name.c_str(), fontId, c, font.glyph[c], glyphs);
            // An advance of 0 is the mark by which the measuring and drawing loops skip a
            // character. It is written into the loaded font header, so the character stays left
            // out for later calls too.
            font.advance[c] = 0;
        }
    }
}

// Counts the users of a font. The first one loads the glyph set, drops characters without a glyph
// and records the first glyph id that GlyphId builds on; later ones only raise the count. Font 0
// stands for no font and succeeds without doing anything.
int GraphicServer::AcquireFont(uint32_t fontId)
{
    if (fontId == 0) return 1;
    int i = 0;
    GSetFile* f = FontAt(fontId, &i);
    if (!f) return 0;
    GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    if (font.refCount > 0) {
        // The count stops at its largest value, because wrapping to 0 would make a font in use
        // look as if it had not been acquired.
        if (font.refCount < UINT16_MAX) ++font.refCount;
        return 1;
    }
    // The glyph set is a global id: it may lie in any loaded archive, not only the font's.
    const uint32_t glyphSet = font.glyphSet + 1;
    GSetFile* glyphs = FindSetFile(glyphSet);
    if (!glyphs) {
        LogWarning("[GraphicServer] %s: font %u names glyph set %u, which no loaded archive holds", f->name.c_str(),
                   fontId, glyphSet);
        return 0;
    }
    // A failure here leaves refCount at 0, so the font still counts as not acquired and a later
    // call tries the loading again.
    if (!InitSet(glyphSet)) return 0;   // finds the set in the same archive
    const GSetRecord& r = glyphs->setRecords[static_cast<size_t>(glyphs->SetIndex(glyphSet))];
    LeaveOutMissingGlyphs(*f, i, r);
    font.refCount = 1;
    font.firstGlyphId = r.firstPixmapId;
    // The first acquisition resets colour, spacing and slant, so values set before it are lost.
    // Acquiring a font that is already held keeps them.
    f->fontStates[static_cast<size_t>(i)] = GFontState{};
    return 1;
}

// Undoes one AcquireFont. Only the release that brings the count to 0 unloads the glyph set, and
// its result is then that of UnloadSet. Font 0, an unknown font and a font that is not held give
// 0, although acquiring font 0 gives 1.
int GraphicServer::ReleaseFont(uint32_t fontId)
{
    int i = 0;
    GSetFile* f = fontId ? FontAt(fontId, &i) : nullptr;
    if (!f) return 0;
    GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    if (font.refCount == 0) return 0;
    if (--font.refCount > 0) return 1;
    return UnloadSet(font.glyphSet + 1);
}

// Looks a font up by name without regard to ASCII case and returns its global id, or 0 if there is
// none. Archives are searched in their list order and the first match wins; those not loaded are
// passed over.
uint32_t GraphicServer::FindFont(const char* name)
{
    if (!name) return 0;
    for (int a = 0; a < m_setFiles.Count(); ++a) {
        const GSetFile* f = SetFileAt(a);
        if (!f->loaded) continue;
        for (size_t i = 0; i < f->fonts.size(); ++i) {
            const char* fontName = f->fonts[i].name;
            bool same = true;
            // The field's size bounds the comparison, so a stored name that fills the field
            // without a terminator is not read past its end.
            for (size_t k = 0; k < sizeof f->fonts[i].name; ++k) {
                if (FoldCase(fontName[k]) != FoldCase(name[k])) {
                    same = false;
                    break;
                }
                // The characters were found equal just above, so both names end here. Stopping now
                // also keeps the loop from reading past the caller's string.
                if (name[k] == '\0') break;
            }
            if (same) return f->header.fontBase + 1 + static_cast<uint32_t>(i);
        }
    }
    return 0;
}

// Selecting needs only a font that an archive lists, not an acquired one; DrawString is what
// refuses a font nobody holds. An unknown id leaves the earlier selection in place.
int GraphicServer::SelectFont(uint32_t fontId)
{
    if (!FontAt(fontId, nullptr)) return 0;
    m_currentFont = fontId;
    return 1;
}

// The shadow font is only reported, not selected or acquired: the caller gets its id and the
// current font becomes fontId. An unknown font gives 0 and changes nothing.
uint32_t GraphicServer::SelectFontAndShadow(uint32_t fontId)
{
    int i = 0;
    GSetFile* f = FontAt(fontId, &i);
    if (!f) return 0;
    m_currentFont = fontId;
    return f->fonts[static_cast<size_t>(i)].shadowFontId;
}

// Software drawing shows a font's colour through the tint of its glyphs' palette; the renderer
// multiplies the colour in. The palette is found through a glyph of a drawn character, and only
// while the glyph set is loaded.
int GraphicServer::SetFontColorRGBA(uint32_t argb, uint32_t fontId)
{
    int i = 0;
    GSetFile* f = FontAt(fontId, &i);
    if (!f) return 0;
    GFontState& state = f->fontStates[static_cast<size_t>(i)];
    // The bytes are kept as blue, green, red, alpha: 0xFF102030 is stored as 0x30, 0x20, 0x10,
    // 0xFF. This comes before the checks below, so the colour has changed even when the result is
    // 0, and the renderer path reads it from here.
    state.color[0] = static_cast<uint8_t>(argb);
    state.color[1] = static_cast<uint8_t>(argb >> 8);
    state.color[2] = static_cast<uint8_t>(argb >> 16);
    state.color[3] = static_cast<uint8_t>(argb >> 24);

    const GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    // Without an acquisition firstGlyphId is not set, so no glyph could be looked up to reach the
    // palette.
    if (font.refCount == 0) return 0;
    int c = 0;
    while (c < 256 && font.advance[c] == 0) ++c;
    if (c == 256) return 0;
    int frame = 0;
    const GPixmapRecord* glyph = nullptr;
    if (!ResolvePixmap(GlyphId(font, c), frame, &glyph, nullptr) || !glyph) return 0;
    // Only a palette-indexed glyph has a palette whose tint can carry the colour.
    if (glyph->header.Format() != kPixFormatIndex) return 0;
    GPaletteState* palette = FindPalette(glyph->header.paletteId);
    if (!palette) return 0;
    palette->tint.Set(state.color[2], state.color[1], state.color[0]);
    return 1;
}

// Makes the colour opaque whatever the caller's top byte holds: 0x00102030 is set as 0xFF102030.
int GraphicServer::SetFontColor(uint32_t rgb, uint32_t fontId)
{
    return SetFontColorRGBA(0xFF000000u | (rgb & 0xFFFFFF), fontId);
}

// Returns the colour without its alpha. An unknown font gives black, which cannot be told from a
// font that was set to black.
GColor24 GraphicServer::GetFontColor(uint32_t fontId)
{
    GColor24 c;
    if (fontId == 0) return c.Set(128, 128, 128);   // the named colour grey
    int i = 0;
    GSetFile* f = FontAt(fontId, &i);
    if (!f) return c.Set(0, 0, 0);
    const GFontState& state = f->fontStates[static_cast<size_t>(i)];
    return c.Set(state.color[2], state.color[1], state.color[0]);
}

// Here font 0 means the current font, whereas SetFontColorRGBA looks up the id it is given as it
// stands.
int GraphicServer::SetFontSpacing(float spacing, uint32_t fontId)
{
    int i = 0;
    GSetFile* f = FontAt(fontId ? fontId : m_currentFont, &i);
    if (!f) return 0;
    f->fontStates[static_cast<size_t>(i)].spacing = spacing;
    return 1;
}

// Saves the selected font and the target font's colour, spacing and slant, then selects the font
// and applies what was passed; a null rgb or spacing leaves that value alone. An entry is pushed
// even for an unknown font, so that every push can be matched by one PopFont.
void GraphicServer::PushFontState(uint32_t fontId, const uint32_t* rgb, const float* spacing)
{
    GFontStackEntry entry;
    entry.previousFont = m_currentFont;
    const uint32_t id = fontId ? fontId : m_currentFont;
    int i = 0;
    GSetFile* f = FontAt(id, &i);
    if (f) m_currentFont = id;
    entry.fontId = id;
    // The old colour has to be read before the next step overwrites it. It is kept as 24 bits,
    // without the alpha.
    entry.color = GetFontColor(id);
    if (rgb) SetFontColorRGBA(0xFF000000u | (*rgb & 0xFFFFFF), id);
    if (f) {
        GFontState& state = f->fontStates[static_cast<size_t>(i)];
        entry.spacing = state.spacing;
        if (spacing) state.spacing = *spacing;
        entry.slant = state.slant;
    }
    m_fontStack.push_back(entry);
}

void GraphicServer::PushFontColorSpacing(uint32_t fontId, uint32_t rgb, float spacing)
{
    PushFontState(fontId, &rgb, &spacing);
}

void GraphicServer::PushFontColor(uint32_t fontId, uint32_t rgb)
{
    PushFontState(fontId, &rgb, nullptr);
}

void GraphicServer::PushFont(uint32_t fontId)
{
    PushFontState(fontId, nullptr, nullptr);
}

// Font 0 stands for the current font, so the selection stays and only its colour changes until
// PopFont.
void GraphicServer::PushColor(uint32_t rgb)
{
    PushFontState(0, &rgb, nullptr);
}

// The saved state goes back to the font the push was made for.
void GraphicServer::PopFont()
{
    if (m_fontStack.empty()) return;
    const GFontStackEntry e = m_fontStack.back();
    m_fontStack.pop_back();
    int i = 0;
    // The font is looked up again by id, since its archive may no longer be there by the time of
    // the pop.
    if (GSetFile* f = FontAt(e.fontId, &i)) {
        GFontState& state = f->fontStates[static_cast<size_t>(i)];
        state.spacing = e.spacing;
        state.slant = e.slant;
    }
    // The entry holds no alpha, so the font comes back fully opaque even if it was translucent
    // before the push. Going through SetFontColorRGBA also restores the palette tint that software
    // drawing uses.
    SetFontColorRGBA(0xFF000000u | (static_cast<uint32_t>(e.color.r) << 16) | (static_cast<uint32_t>(e.color.g) << 8) |
                         e.color.b,
                     e.fontId);
    // If no font was selected before the push, or that font can no longer be found, the pushed
    // font stays selected.
    if (e.previousFont != 0 && FontAt(e.previousFont, nullptr)) m_currentFont = e.previousFont;
}

// Adds up the advances of the characters that have one, with spacing only between them: advances
// 8, 0 and 6 with an effective spacing of 1 give 8 + 1 + 6 = 15. The height is the font's, even
// for an empty text. It reads only the font header and state, so the font need not be acquired.
int GraphicServer::MeasureText(const char* text, float* width, float* height, int max)
{
    int i = 0;
    GSetFile* f = FontAt(m_currentFont, &i);
    if (!f || !text) return 0;
    const GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    const float spacing = EffectiveSpacing(f->fontStates[static_cast<size_t>(i)]);
    const size_t n = Limit(max);
    float w = 0.0f;
    bool counted = false;
    for (size_t k = 0; k < n && text[k]; ++k) {
        const uint8_t advance = font.advance[static_cast<unsigned char>(text[k])];
        if (advance == 0) continue;
        if (counted) w += spacing;
        w += advance;
        counted = true;
    }
    if (width) *width = w;
    if (height) *height = static_cast<float>(font.height);
    return 1;
}

// A measure rounded up, width and height each.
int GraphicServer::MeasureRounded(Measure measure, const char* text, int* width, int* height, int max)
{
    float w = 0.0f, h = 0.0f;
    // Both text measures have the same signature, so one function serves them through a member
    // pointer. When the measure fails, the caller's values stay untouched.
    if (!(this->*measure)(text, &w, &h, max)) return 0;
    if (width) *width = Ceil(w);
    if (height) *height = Ceil(h);
    return 1;
}

int GraphicServer::MeasureTextCeil(const char* text, int* width, int* height, int max)
{
    return MeasureRounded(&GraphicServer::MeasureText, text, width, height, max);
}

// With a null size the call only tells whether the text can be measured.
int GraphicServer::GetTextSize(const char* text, GPoint* size)
{
    return MeasureRounded(&GraphicServer::MeasureText, text, size ? &size->x : nullptr, size ? &size->y : nullptr, -1);
}

// The last glyph that is drawn counts by its pixmap's width; a text without any (an empty one)
// measures 0.
int GraphicServer::MeasureTextExact(const char* text, float* width, float* height, int max)
{
    float w = 0.0f, h = 0.0f;
    // MeasureText has already refused a missing font or a null text, so the lookup and the loop
    // below need no checks of their own.
    if (!MeasureText(text, &w, &h, max)) return 0;
    int i = 0;
    GSetFile* f = FontAt(m_currentFont, &i);
    const GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    const size_t n = Limit(max);
    int last = -1;
    for (size_t k = 0; k < n && text[k]; ++k)
        if (font.advance[static_cast<unsigned char>(text[k])] != 0) last = static_cast<unsigned char>(text[k]);
    if (last >= 0) {
        GPixmapHeader glyph;
        if (!GetPixmapHeader(&glyph, 0, GlyphId(font, last), 0)) return 0;
        // Swaps the last advance for the pixmap's width. Advances 8 and 6 with a spacing of 1
        // measure 15; if the last glyph is 9 pixels wide, the result is 15 - 6 + 9 = 18.
        w += static_cast<float>(glyph.width) - static_cast<float>(font.advance[last]);
    }
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

int GraphicServer::MeasureTextExactCeil(const char* text, int* width, int* height, int max)
{
    return MeasureRounded(&GraphicServer::MeasureTextExact, text, width, height, max);
}

int GraphicServer::GetTextSizeExact(const char* text, GPoint* size)
{
    return MeasureRounded(&GraphicServer::MeasureTextExact, text, size ? &size->x : nullptr,
                          size ? &size->y : nullptr, -1);
}

// Unlike MeasureText, this counts the spacing and the slant for a single character: an advance of
// 8 with an effective spacing of 1 and a slant of 2 gives 11. Summing it over a text therefore
// does not give that text's width.
int GraphicServer::MeasureChar(int c, float* width, float* height)
{
    int i = 0;
    GSetFile* f = FontAt(m_currentFont, &i);
    if (!f) return 0;
    const GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    const GFontState& state = f->fontStates[static_cast<size_t>(i)];
    if (width) *width = EffectiveSpacing(state) + font.advance[static_cast<unsigned char>(c)] + state.slant;
    if (height) *height = static_cast<float>(font.height);
    return 1;
}

int GraphicServer::MeasureCharCeil(int c, int* width, int* height)
{
    float w = 0.0f, h = 0.0f;
    if (!MeasureChar(c, &w, &h)) return 0;
    if (width) *width = Ceil(w);
    if (height) *height = Ceil(h);
    return 1;
}

// Gives the width of the glyph's pixmap rather than its advance, without spacing or slant. Both
// values are whole already, so nothing is rounded.
int GraphicServer::MeasureCharExact(int c, int* width, int* height)
{
    int i = 0;
    GSetFile* f = FontAt(m_currentFont, &i);
    if (!f) return 0;
    const GFontHeader& font = f->fonts[static_cast<size_t>(i)];
    GPixmapHeader glyph;
    if (!GetPixmapHeader(&glyph, 0, GlyphId(font, c), 0)) return 0;
    if (width) *width = glyph.width;
    if (height) *height = static_cast<int>(font.height);
    return 1;
}

// Every text drawing call ends up here. A font that is not acquired is refused, because its glyph
// ids rest on a first id that only AcquireFont sets. Draw mode 2 goes to the renderer, any other
// to software drawing.
int GraphicServer::DrawString(const char* text, float x, float y, int max)
{
    int i = 0;
    GSetFile* f = FontAt(m_currentFont, &i);
    if (!f || !text || f->fonts[static_cast<size_t>(i)].refCount == 0) return 0;
    const int result = m_drawMode == 2 ? DrawStringRenderer(*f, i, text, x, y, Limit(max))
                                       : DrawStringSoftware(*f, i, text, x, y, Limit(max));
    // Strings are recorded only while drawnStrings points to a list, and only when the whole
    // string could be drawn.
    if (result && drawnStrings) ReportDrawnString(f->fontStates[static_cast<size_t>(i)], text, x, y, max);
    return result;
}

// Records a drawn string with its box in target pixels. Nothing is recorded if the text has no
// width, the level's clip polygon has fewer than three corners, the level or font alpha is zero,
// or the box lies outside the clip bounds.
void GraphicServer::ReportDrawnString(const GFontState& state, const char* text, float x, float y, int max)
{
    const GTransformLevel& level = m_levels[m_level];
    float w = 0.0f, h = 0.0f;
    if (!MeasureText(text, &w, &h, max) || w <= 0.0f || level.count < 3) return;
    if (level.color[3] <= 0.0f || state.color[3] == 0) return;
    // The box cut by the bounds of the clip polygon, both in the level's coordinates.
    float x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    float cx0 = m_clipVertices[level.first][0], cy0 = m_clipVertices[level.first][1], cx1 = cx0, cy1 = cy0;
    for (int k = 1; k < level.count; ++k) {
        cx0 = std::min(cx0, m_clipVertices[level.first + k][0]);
        cx1 = std::max(cx1, m_clipVertices[level.first + k][0]);
        cy0 = std::min(cy0, m_clipVertices[level.first + k][1]);
        cy1 = std::max(cy1, m_clipVertices[level.first + k][1]);
    }
    x0 = std::max(x0, cx0);
    y0 = std::max(y0, cy0);
    x1 = std::min(x1, cx1);
    y1 = std::min(y1, cy1);
    if (x0 >= x1 || y0 >= y1) return;
    // On the target: the bounds of the corners through the level's matrix.
    const float* m = level.matrix.m;
    float tx0 = 0.0f, ty0 = 0.0f, tx1 = 0.0f, ty1 = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float u = k & 1 ? x1 : x0, v = k & 2 ? y1 : y0;
        // Bit 0 of k picks the x side and bit 1 the y side, which gives the four corners. The text
        // lies at depth 0, so m[2] and m[6] play no part. With m[0] = 2, m[1] = 0 and m[3] = 10, u
        // = 5 lands at 20.
        const float tx = m[0] * u + m[1] * v + m[3], ty = m[4] * u + m[5] * v + m[7];
        // The first corner starts the bounds; otherwise the initial zeros would pull the box
        // towards the origin.
        tx0 = k ? std::min(tx0, tx) : tx;
        tx1 = k ? std::max(tx1, tx) : tx;
        ty0 = k ? std::min(ty0, ty) : ty;
        ty1 = k ? std::max(ty1, ty) : ty;
    }
    // The text is recorded up to the limit, including characters without a glyph and those that
    // the clipping cut off.
    const size_t n = std::min(std::strlen(text), Limit(max));
    drawnStrings->push_back({std::string(text, n),
                             {static_cast<int32_t>(std::lround(tx0)), static_cast<int32_t>(std::lround(ty0)),
                              static_cast<int32_t>(std::lround(tx1)), static_cast<int32_t>(std::lround(ty1))}});
}

// Spacing goes only between two drawn glyphs, as the measuring counts it.
int GraphicServer::DrawStringSoftware(GSetFile& f, int i, const char* text, float x, float y, size_t n)
{
    const GFontHeader& font = f.fonts[static_cast<size_t>(i)];
    const GFontState& state = f.fontStates[static_cast<size_t>(i)];
    // Another font may share the glyph palette: tint it with this font's colour again.
    const uint32_t argb = (static_cast<uint32_t>(state.color[3]) << 24) | (static_cast<uint32_t>(state.color[2]) << 16) |
                          (static_cast<uint32_t>(state.color[1]) << 8) | state.color[0];
    // DrawString found f and i through m_currentFont, so this sets the very colour the font
    // already has and only renews the tint.
    SetFontColorRGBA(argb, m_currentFont);
    const float spacing = EffectiveSpacing(state);
    bool drawn = false;
    for (size_t k = 0; k < n && text[k]; ++k) {
        const int c = static_cast<unsigned char>(text[k]);
        if (font.advance[c] == 0) continue;
        if (drawn) x += spacing;
        // x stays a float and is converted for each glyph, so fractions of the spacing carry over
        // to later glyphs. The first glyph that fails ends the string, and those before it stay
        // drawn.
        if (!DrawPixmap(GlyphId(font, c), CoordInt(x), CoordInt(y), 0, 0)) return 0;
        drawn = true;
        x += font.advance[c];
    }
    return 1;
}

// Works in two passes: the first finds each glyph's tiles, position and textures, the second draws
// texture by texture. The level's colour is changed for the duration, so the function must not
// return between the save and the restore; a missing glyph therefore only breaks the loop.
int GraphicServer::DrawStringRenderer(GSetFile& f, int i, const char* text, float x, float y, size_t n)
{
    const GFontHeader& font = f.fonts[static_cast<size_t>(i)];
    const GFontState& state = f.fontStates[static_cast<size_t>(i)];
    if (m_useTransform) UploadTransform();
    GTransformLevel& level = m_levels[m_level];
    float saved[4];
    std::copy(level.color, level.color + 4, saved);
    // The level's colour starts with red while the font's starts with blue, hence the crossed
    // indices. A font red of 51 on a level red of 1.0 gives 0.2.
    level.color[0] *= state.color[2] / 255.0f;
    level.color[1] *= state.color[1] / 255.0f;
    level.color[2] *= state.color[0] / 255.0f;
    level.color[3] *= state.color[3] / 255.0f;
    m_textSlant = state.slant + level.slant;

    // A batch for the glyphs that will be drawn.
    size_t glyphs = 0;
    for (size_t k = 0; k < n && text[k]; ++k)
        if (font.advance[static_cast<unsigned char>(text[k])] != 0) ++glyphs;
    // Four per glyph. The clamp asks for room for one glyph even when there is none, and its upper
    // end keeps the product at 4194304, well within an int.
    m_rend->SetTriangleBatchSize(4 * static_cast<int>(std::clamp<size_t>(glyphs, 1, 1 << 20)));

    // Where each glyph goes, up to the first that cannot be drawn.
    const float spacing = EffectiveSpacing(state);
    bool drawn = false;
    int result = 1;
    m_placedGlyphs.clear();
    m_glyphTextures.clear();
    for (size_t k = 0; k < n && text[k]; ++k) {
        const int c = static_cast<unsigned char>(text[k]);
        if (font.advance[c] == 0) continue;
        if (drawn) x += spacing;
        const GSetState* set = nullptr;
        int first = 0;
        // Zero ends the string as failed. A negative result draws nothing for this character but
        // still moves x on, so the glyphs after it keep their places.
        const int found = FindPixmapTiles(GlyphId(font, c), 0, &set, &first);
        if (found == 0) {
            result = 0;
            break;
        }
        if (found > 0) {
            m_placedGlyphs.push_back({set, first, x});
            size_t steps = 0;
            // A glyph's tiles are chained through next. Counting the steps ends the walk after as
            // many steps as the set has tiles, even if the chain loops back on itself.
            for (int t = first; t >= 0 && steps < set->tiles.size(); t = set->tiles[static_cast<size_t>(t)].next, ++steps) {
                const int page = set->tiles[static_cast<size_t>(t)].texture;
                if (page < 0 || static_cast<size_t>(page) >= set->textures.size()) continue;
                const int texture = set->textures[static_cast<size_t>(page)];
                if (texture >= 0 && std::find(m_glyphTextures.begin(), m_glyphTextures.end(), texture) == m_glyphTextures.end())
                    m_glyphTextures.push_back(texture);
            }
        }
        drawn = true;
        x += font.advance[c];
    }
    // A font's glyphs lie on many small textures, and a string's neighbouring glyphs seldom share
    // one: drawn in text order, nearly every glyph would be a draw call of its own. Drawing the
    // string one texture at a time makes one call per texture instead. The glyphs of one string
    // share one colour and overlap at most in their margins, where drawing one before the other
    // gives the same blend.
    for (const int texture : m_glyphTextures)
        for (const PlacedGlyph& g : m_placedGlyphs) DrawTiles(*g.set, g.firstTile, g.x, y, texture);
    if (drawn) m_rend->Flush2D();
    m_rend->SetNearest2D(0);
    // The level gets its own colour back, so the font's colour does not carry over into whatever
    // is drawn next.
    std::copy(saved, saved + 4, m_levels[m_level].color);
    m_textSlant = 0.0f;
    if (result) m_rend->SetColour(0xFFFFFFFFu);
    return result;
}

int GraphicServer::DrawText(const char* text, int x, int y, int max)
{
    return DrawString(text, static_cast<float>(x), static_cast<float>(y), max);
}

int GraphicServer::DrawTextXY(const char* text, int x, int y)
{
    return DrawString(text, static_cast<float>(x), static_cast<float>(y), -1);
}

// A formatted text longer than 1023 characters is cut there.
int GraphicServer::FormatAndDraw(int x, int y, const char* format, va_list args)
{
    if (!format) return 0;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return DrawString(text, static_cast<float>(x), static_cast<float>(y), -1);
}

int GraphicServer::PrintText(int x, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatAndDraw(x, y, format, args);
    va_end(args);
    return result;
}

int GraphicServer::PrintTextFont(int x, int y, uint32_t fontId, uint32_t rgb, const char* format, ...)
{
    // The push and the pop enclose the drawing, so font and colour hold for this text only. A null
    // format is turned down inside FormatAndDraw, which means the pop is reached in that case too.
    PushFontColor(fontId, rgb);
    va_list args;
    va_start(args, format);
    const int result = FormatAndDraw(x, y, format, args);
    va_end(args);
    PopFont();
    return result;
}
