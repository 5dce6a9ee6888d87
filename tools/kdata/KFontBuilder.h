#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// A bitmap font described in code or rendered from an outline font: one cell per character,
// all as high as the font, drawn with its top-left corner at the pen position.
struct KFontDesc {
    struct Glyph {
        int code = 0;                    // the character's byte value
        int advance = 0;                 // 1..255 pixels the pen moves on
        int width = 0;                   // of the cell
        std::vector<uint8_t> coverage;   // width x height opacities, rows top first
    };
    std::string name;                    // at most 32 characters are stored
    int height = 0;
    uint32_t shadowFontId = 0;
    std::vector<Glyph> glyphs;
};

// Adds a font to the writer: its glyphs become a set of format-8 run-length pixmaps (opacity a
// stored as index a of a grey-ramp palette with premultiplied-colour flags, so that the software
// path tints them through the palette and the renderer gets white glyphs with alpha), appended
// to every metaset with pixmap ids from `firstPixmapId`; the palette is added once per writer.
// Returns the font id.
uint32_t AddFont(KSetArchiveWriter& writer, const KFontDesc& font, uint32_t firstPixmapId);
// The same with the font's record in `fonts` and its glyph set and palette in `glyphs`: a font
// whose id lies in one archive's range can keep its glyphs with the other fonts' glyphs.
uint32_t AddFont(KSetArchiveWriter& fonts, KSetArchiveWriter& glyphs, const KFontDesc& font, uint32_t firstPixmapId);

// The character (Unicode) the game's text byte `code` stands for: the Western Windows code page,
// whose 128..159 hold the typographic marks (the bullet 0x95, dashes, quotes, the euro sign);
// 0 for control codes and the five unassigned bytes.
unsigned long WesternCharacter(int code);

// A font drawn in code for the printable characters: every glyph a filled box inset by
// one pixel with a soft right edge (ASCII and the marks of 128..159), its width growing with the character code, so that
// measurements tell characters apart. For runs without the outline font files. With
// `fixedWidth` every glyph is that wide instead: a box font for a monospaced one. The boxes start
// `top` rows down the line (at least one).
KFontDesc BoxFont(const std::string& name, int height, int fixedWidth = 0, int top = 1);

// The free outline fonts (DejaVu, of Debian's fonts-dejavu-core) the demo's fonts are rendered
// from. The Windows build copies them beside its programs.
inline constexpr const char* kFreeFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"};
// Where they are looked for, in order: beside the running program, then where Debian installs them.
std::vector<std::string> FreeFontFolders();
// The first of `folders` that holds the free outline font file `fileName` (such as
// "DejaVuSans.ttf"), with the file's name; empty when none does.
std::string FindFreeFont(const std::string& fileName, const std::vector<std::string>& folders = FreeFontFolders());
// What a data maker says about its fonts: "fonts: DejaVu from FOLDER" where `folders` hold every
// free font file, else "fonts: DejaVu not found, texts will be boxes" (naming the missing files
// where some are found); `found` tells which.
std::string FreeFontNotice(const std::vector<std::string>& folders = FreeFontFolders(), bool* found = nullptr);

// One of the free outline fonts by file name, rendered at a pixel size where the file is found
// (FindFreeFont); else the box font of that height (and of `fixedWidth`, for a monospaced font).
KFontDesc FreeOutlineFont(const std::string& fileName, int pixelSize, const std::string& name, int fixedWidth = 0);

} // namespace kdata
