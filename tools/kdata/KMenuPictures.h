#pragma once
#include <cstdint>
#include <string>

#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// The pictures of the menus, drawn in code, by pixmap id: backgrounds 1120-1122 (800 x 600, one
// per random variant), the title 1123 (700 x 50), the panel 1124, watermarks 1125-1130, the
// continue arrows 1132 and 1133, the pointer 1134 and the slideshow pictures 2100-2108 (800 x
// 600; 2100 is the "Press Any Key" page; KTitleScenes.h draws the full-screen ones). Every
// picture looks plainly different from the others, so a test that probes a frame can tell which one was drawn: compare with the pixel of the
// description at the same place. An id that is none of these gives a picture of size 0.
KPixmapDesc MenuPicture(int pixmapId);

// The colours of the menus' buttons that the demo's configuration gives (section "menu"): every
// choice stands on a dark ground (the panels, the boxes of the backgrounds), so at rest it is a
// light grey, and white when the pointer is over it or it is selected.
struct DemoMenuColor {
    const char* key;
    uint8_t r, g, b;
};
constexpr DemoMenuColor kDemoMenuColors[] = {
    {"colorButtonNormal", 170, 178, 190},
    {"colorButtonMouseUnder", 255, 255, 255},
    {"colorButtonClicked", 255, 245, 245},
    {"colorButtonSelected", 255, 255, 255},
};

// The menu fonts: 120 the text font, 121 the large font. Rendered from the free outline font
// where the build has a renderer for it and the font file is installed, else drawn as boxes.
KFontDesc MenuFont(int fontId);

} // namespace kdata
