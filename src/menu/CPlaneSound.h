#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the sound options.
class CPlaneSound : public CPlane {
public:
    explicit CPlaneSound(GApp* app) : CPlane(app) {}
};
