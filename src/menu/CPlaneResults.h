#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the race results.
class CPlaneResults : public CPlane {
public:
    explicit CPlaneResults(GApp* app) : CPlane(app) {}
};
