#pragma once
#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// The full-screen pictures a new player meets first, drawn in code (800 x 600): the menu
// backgrounds 1120-1122, the race's backgrounds 1135-1137 under its loading and in-race screens,
// the "Press Any Key" page 2100 and the slideshow pictures 2101-2108. Each shows the game's name
// and a truck on hills as a scene of its own. The pictures that carry screens keep calm areas
// where the screens put their texts: a pale sky over the middle (the option lists and the key
// line, in the buttons' grey, and the loading heading), dark ground under y 440 (the yellow
// descriptions, step titles and level names) and, on the menu's, a dark strip at the top (the
// white version line). A size of 0 for any other id.
KPixmapDesc TitleScenePicture(int pixmapId);

} // namespace kdata
