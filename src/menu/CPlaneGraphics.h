#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the graphics options.
class CPlaneGraphics : public CPlane {
public:
    explicit CPlaneGraphics(GApp* app) : CPlane(app) {}
};
