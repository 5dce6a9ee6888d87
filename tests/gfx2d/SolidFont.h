#pragma once
#include <algorithm>
#include <string>

#include "kdata/KFontBuilder.h"

// Every printable glyph a solid box `advance` pixels wide but for its empty bottom row, so that
// word widths are exact and drawn words show the text colour; the space is empty and `space` wide.
inline kdata::KFontDesc SolidFont(const std::string& name, int height, int advance, int space)
{
    kdata::KFontDesc f;
    f.name = name;
    f.height = height;
    for (int c = 33; c < 127; ++c) {
        kdata::KFontDesc::Glyph g;
        g.code = c;
        g.width = g.advance = advance;
        g.coverage.assign(static_cast<size_t>(advance) * height, 255);
        std::fill(g.coverage.end() - advance, g.coverage.end(), 0);   // the bottom row stays empty
        f.glyphs.push_back(g);
    }
    kdata::KFontDesc::Glyph s;
    s.code = ' ';
    s.advance = space;
    s.width = 1;
    s.coverage.assign(static_cast<size_t>(height), 0);
    f.glyphs.push_back(s);
    return f;
}
