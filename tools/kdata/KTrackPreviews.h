#pragma once

#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// The track screen's preview pictures, drawn in code: pixmap 1138 + n for a weather's preview
// number n, 224 x 168, opaque. 1138 the demo valley in showers (grey-blue sky, green hills, a
// pale road, slanting rain), 1139 the same valley in a storm at dusk (dark violet sky, a
// lightning fork, dark hills, dense rain), 1140 the quarry arena on a dry day (clear blue sky,
// grey cliffs round a pale gravel floor, the lap's dark ring and its red arches). Each looks
// plainly different from the others and from the menu pictures. An id that is none of these gives
// a picture of size 0.
constexpr int kTrackPreviewWidth = 224;
constexpr int kTrackPreviewHeight = 168;
constexpr int kFirstTrackPreview = 1138;
constexpr int kTrackPreviewCount = 3;

KPixmapDesc TrackPreview(int pixmapId);

} // namespace kdata
