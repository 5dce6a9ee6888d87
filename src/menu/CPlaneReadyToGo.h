#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the ready-to-go screen.
class CPlaneReadyToGo : public CPlane {
public:
    explicit CPlaneReadyToGo(GApp* app) : CPlane(app) {}
};
