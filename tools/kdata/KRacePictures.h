#pragma once
#include <vector>

#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// The race's pictures, drawn in code, by pixmap id:
//  - the head-up display: the health bar 1111 (100 x 90, emptied from the top as damage grows)
//    and its frame 1112, the radar's round background 1113 (160 x 160, drawn centred), the gauge
//    panel 1114 (230 x 83) and the damage warning light 1115 (the panel's size, the lamp alone
//    opaque), the speedometer needle 1116 (12 x 66, pointing up, pivot at (6, 60)) and the
//    speedometer dials 1118 (miles an hour, 0 to 120) and 1119 (kilometres an hour, 0 to 180),
//    166 x 166 round the needle's pivot;
//  - the backgrounds 1135 .. 1137 of the loading and in-race screens (800 x 600), one per
//    random variant (KTitleScenes.h draws them).
// Every picture looks plainly different from the others. An id that is none of these gives a
// picture of size 0.
KPixmapDesc RacePicture(int pixmapId);

// The frames of the radar's markers (animation 1117, 12 x 12 each, drawn centred): frame 0 a
// target, frame 1 a car pointing up, white so that the radar tints it with the car's colour.
std::vector<KPixmapDesc> RadarMarkerFrames();

// The race's developer fonts: 1100 the debug overlay's (lines 16 pixels apart), 5000 the
// parameter editor's, version line's and car telemetry's (lines 15 pixels apart), monospaced so
// that columns of numbers line up. Rendered from the free outline fonts where the build has a
// renderer for them and the font file is installed, else drawn as boxes.
KFontDesc RaceFont(int fontId);

} // namespace kdata
