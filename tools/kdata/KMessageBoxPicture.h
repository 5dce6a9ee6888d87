#pragma once
#include <cstdint>

#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// The pixmap id the message boxes draw as their panel.
constexpr uint32_t kMessageBoxPixmap = 1131;
constexpr int kMessageBoxWidth = 400;
constexpr int kMessageBoxHeight = 200;

// The message-box panel: a framed, shaded, opaque 400 x 200 plate with rounded corners and a rule under
// the title, drawn in code.
KPixmapDesc MessageBoxPicture();

// Adds the panel as the set's next pixmap (before any animation, whose ids follow the pixmaps).
// That pixmap must get the id the boxes draw; when the set's next id is another, nothing is added
// and the result is false.
bool AddMessageBoxPicture(KSet& set);

} // namespace kdata
