/*
 * Turns glyph coverage into archive fonts and supplies the glyphs, either rendered from an outline
 * font file or drawn as plain boxes. A font description comes from FreeOutlineFont, which searches
 * the folders and falls back to BoxFont, and goes to AddFont, which stores its pixmaps, palette
 * and font record. The functions keep no state between calls beyond what AddFont appends to the
 * archives.
 */
#include "kdata/KFontBuilder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kdata/KFontRenderer.h"
#include "sys/SysSearchPath.h"

namespace kdata {

namespace {

// Entry i is the grey (i, i, i), so a pixel whose index equals its opacity gets a grey of that
// same strength.
KPalette GreyRamp()
{
    KPalette p{};
    for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
    return p;
}

} // namespace

uint32_t AddFont(KSetArchiveWriter& w, const KFontDesc& desc, uint32_t firstPixmapId)
{
    return AddFont(w, w, desc, firstPixmapId);
}

// The palette and the glyph set go into `w`, the font record into `fonts`; the returned id belongs
// to `fonts`, while the record's glyph set id belongs to `w`.
uint32_t AddFont(KSetArchiveWriter& fonts, KSetArchiveWriter& w, const KFontDesc& desc, uint32_t firstPixmapId)
{
    const KPalette ramp = GreyRamp();
    auto found = std::find(w.palettes.begin(), w.palettes.end(), ramp);
    // Taken before push_back, which may invalidate `found`. When the ramp is missing, this
    // distance is the old palette count, just the index the new ramp gets; later fonts then reuse
    // it.
    const int paletteIndex = static_cast<int>(found - w.palettes.begin());
    if (found == w.palettes.end()) w.palettes.push_back(ramp);

    KSet set;
    set.firstPixmapId = firstPixmapId;
    KFont font;
    font.height = static_cast<uint32_t>(desc.height);
    font.shadowFontId = desc.shadowFontId;
    font.name = desc.name.substr(0, 32);
    for (const KFontDesc::Glyph& g : desc.glyphs) {
        // The tables have one entry per byte code, so other codes are dropped, as are glyphs that
        // would not move the pen.
        if (g.code < 0 || g.code > 255 || g.advance <= 0) continue;
        KPixmapDesc p;
        p.format = 8;
        p.additive = true;
        p.runLength = true;
        p.paletteId = static_cast<uint16_t>(w.PaletteId(paletteIndex));
        p.width = std::max(g.width, 1);
        p.height = desc.height;
        const size_t pixels = static_cast<size_t>(p.width) * p.height;
        p.opacity = g.coverage;
        // Short coverage is filled with transparent pixels and long coverage cut, so the buffer
        // always matches width times height, even for a glyph of width 0 widened to 1.
        p.opacity.resize(pixels, 0);
        p.index = p.opacity;   // premultiplied grey: the index is the opacity
        font.glyph[static_cast<size_t>(g.code)] = static_cast<uint8_t>(set.AddPixmap(p));
        font.advance[static_cast<size_t>(g.code)] = static_cast<uint8_t>(std::min(g.advance, 255));
    }
    size_t setIndex = 0;
    // Every metaset gets its own copy, but one id serves them all. It comes from the last
    // metaset's position, so the metasets must hold equally many sets beforehand.
    for (KMetaset& m : w.metasets) {
        m.sets.push_back(set);
        setIndex = m.sets.size() - 1;
    }
    font.glyphSetId = w.SetId(static_cast<int>(setIndex));
    fonts.fonts.push_back(font);
    return fonts.FontId(static_cast<int>(fonts.fonts.size()) - 1);
}

// Returns 0 where a code has no character: control codes, 127, the gaps in the table and anything
// outside a byte. Code 150 reads entry 22, 0x2013, while 233 is returned unchanged.
unsigned long WesternCharacter(int code)
{
    static const unsigned short kMarks[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (code < 32 || code == 127 || code > 255) return 0;
    if (code >= 128 && code < 160) return kMarks[code - 128];
    return static_cast<unsigned long>(code);
}

// Without a fixed width the boxes vary from 3 to 9 pixels by code, so text keeps an uneven look:
// 'A' is 65, 65 % 7 is 2, giving width 5 and advance 6.
KFontDesc BoxFont(const std::string& name, int height, int fixedWidth, int top)
{
    KFontDesc font;
    font.name = name;
    font.height = height;
    for (int c = 33; c < 160; ++c) {
        if (!WesternCharacter(c)) continue;
        KFontDesc::Glyph g;
        g.code = c;
        g.width = fixedWidth > 0 ? fixedWidth : 3 + (c % 7);
        g.advance = g.width + 1;
        g.coverage.assign(static_cast<size_t>(g.width) * height, 0);
        // The first and last rows stay empty whatever `top` is, and the half-strength right column
        // sets neighbouring boxes apart.
        for (int y = std::max(top, 1); y + 1 < height; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage[static_cast<size_t>(y) * g.width + x] = x + 1 == g.width ? 128 : 255;
        font.glyphs.push_back(g);
    }
    KFontDesc::Glyph space;
    space.code = ' ';
    space.width = 1;
    space.advance = fixedWidth > 0 ? fixedWidth + 1 : height / 3 + 1;
    space.coverage.assign(static_cast<size_t>(height), 0);
    font.glyphs.push_back(space);
    return font;
}

std::vector<std::string> FreeFontFolders()
{
    return {sys::ProgramFolder(), "/usr/share/fonts/truetype/dejavu"};
}

std::string FindFreeFont(const std::string& fileName, const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        // An empty folder would make the path relative to the current directory.
        if (folder.empty()) continue;
        const std::filesystem::path file = std::filesystem::path(folder) / fileName;
        std::error_code ec;
        // The error code overload reports an unreadable path as not found instead of throwing, and
        // the search moves on. The first folder holding the file wins.
        if (std::filesystem::is_regular_file(file, ec)) return file.string();
    }
    return {};
}

std::string FreeFontNotice(const std::vector<std::string>& folders, bool* found)
{
    std::string missing, folder;
    for (const char* fileName : kFreeFontFiles) {
        const std::string file = FindFreeFont(fileName, folders);
        // Missing names are gathered into one list, while only the folder of the first file found
        // is kept for the message.
        if (file.empty())
            missing += std::string(missing.empty() ? "" : ", ") + fileName;
        else if (folder.empty())
            folder = std::filesystem::path(file).parent_path().string();
    }
    if (found) *found = missing.empty();
    if (missing.empty()) return "fonts: DejaVu from " + folder;
    if (folder.empty()) return "fonts: DejaVu not found, texts will be boxes";
    return "fonts: DejaVu " + missing + " not found, their texts will be boxes";
}

KFontDesc FreeOutlineFont(const std::string& fileName, int pixelSize, const std::string& name, int fixedWidth)
{
    KFontDesc font;
    const std::string file = FindFreeFont(fileName);
    // A file that is found but fails to render also ends in boxes, and whatever was put into
    // `font` is discarded. At 24 pixels the boxes start at row 4.
    if (!file.empty() && RenderOutlineFont(file, pixelSize, name, font)) return font;
    // Boxes in place of the outline font's glyphs keep its empty rows above the capitals, so a
    // text placed against an edge stays where the outline font's would.
    return BoxFont(name, pixelSize, fixedWidth, pixelSize / 6);
}

} // namespace kdata
