/*
 * Turns an outline font into one opacity cell per character code through FreeType. The pixel size
 * fixes a common line height first, then each character's bitmap is placed in its cell relative to
 * the shared ascender. FreeType's library and face live only for one call, and failures come back
 * as false with an optional reason.
 */
#include "kdata/KFontRenderer.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kdata {

namespace {

bool Fail(std::string* why, const std::string& text)
{
    if (why) *why = text;
    return false;
}

} // namespace

bool RenderOutlineFont(const std::string& path, int pixelSize, const std::string& name, KFontDesc& font,
                       std::string* why)
{
    if (pixelSize < 4 || pixelSize > 200) return Fail(why, "pixel size outside 4..200");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return Fail(why, "FreeType does not start");
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        return Fail(why, "cannot read the font file " + path);
    }
    // A failure here only skips the loop, so the face and library are still released below.
    bool ok = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0;
    // Metrics are in 1/64 pixel: the ascender rounds up and the descender down, so 912 and -224
    // give 15 and -4, a height of 19.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>(face->size->metrics.descender >> 6);   // negative
    font = KFontDesc{};
    font.name = name;
    font.height = ascender - descender;
    for (int code = 32; ok && code < 256; ++code) {
        const unsigned long character = WesternCharacter(code);
        if (!character) continue;
        if (FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        KFontDesc::Glyph g;
        g.code = code;
        g.advance = std::clamp(static_cast<int>((slot->advance.x + 32) >> 6), 1, 255);
        // A negative bearing would start left of the cell, so the glyph is shifted right instead.
        const int left = std::max(slot->bitmap_left, 0);
        // Ink may reach past the advance: advance 7, left 1 and bitmap width 8 make a cell 9 wide.
        g.width = std::clamp(std::max(g.advance, left + static_cast<int>(bitmap.width)), 1, 255);
        g.coverage.assign(static_cast<size_t>(g.width) * font.height, 0);
        const int top = ascender - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = top + static_cast<int>(row);
            if (y < 0 || y >= font.height) continue;
            // Rows are pitch bytes apart, which can differ from the width.
            const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = left + static_cast<int>(col);
                if (x >= g.width) break;
                g.coverage[static_cast<size_t>(y) * g.width + x] = src[col];
            }
        }
        font.glyphs.push_back(std::move(g));
    }
    // The face goes first, because closing the library would destroy it too.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) return Fail(why, "the font cannot be set to " + std::to_string(pixelSize) + " pixels");
    if (font.glyphs.empty()) return Fail(why, "the font has none of the characters");
    return true;
}

} // namespace kdata
