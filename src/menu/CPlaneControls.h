#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the controls options.
class CPlaneControls : public CPlane {
public:
    explicit CPlaneControls(GApp* app) : CPlane(app) {}
};
