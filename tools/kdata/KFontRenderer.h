#pragma once
#include <string>

#include "kdata/KFontBuilder.h"

namespace kdata {

// Renders an outline font file (through FreeType) at a pixel size into a
// bitmap font of the printable characters of the Western Windows code page (WesternCharacter). False, with
// the reason in `why`, when the file cannot be read or rendered.
bool RenderOutlineFont(const std::string& path, int pixelSize, const std::string& name, KFontDesc& font,
                       std::string* why = nullptr);

} // namespace kdata
