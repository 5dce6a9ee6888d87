#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the track choice.
class CPlaneTrack : public CPlane {
public:
    explicit CPlaneTrack(GApp* app) : CPlane(app) {}
};
