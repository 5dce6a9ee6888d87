#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the controls options.
class CPlaneControls : public CPlane {
public:
    explicit CPlaneControls(CGameApp* app) : CPlane(app) {}
};
