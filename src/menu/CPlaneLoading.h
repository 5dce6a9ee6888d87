#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the loading screen.
class CPlaneLoading : public CPlane {
public:
    explicit CPlaneLoading(GApp* app) : CPlane(app) {}
};
