#pragma once
#include "core/GMath.h"

// The sky box's frames, as the renderer lays them around the camera (z up): the point of the box
// that texture coordinates (u, v) of frame `face` (0 top, 1 +y, 2 -y, 3 +x, 4 -x) show, with the
// level's lower border (0 a full cube, 0.5 a half cube). What a sky's pictures are painted from,
// so that their edges meet.
GVector SkyBoxPoint(int face, float u, float v, float lowerBorder);
