#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the network game set-up.
class CPlaneNet : public CPlane {
public:
    explicit CPlaneNet(GApp* app) : CPlane(app) {}
};
