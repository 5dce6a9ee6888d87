#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the driver choice.
class CPlaneDriver : public CPlane {
public:
    explicit CPlaneDriver(GApp* app) : CPlane(app) {}
};
