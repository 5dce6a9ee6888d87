#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the truck choice.
class CPlaneCar : public CPlane {
public:
    explicit CPlaneCar(GApp* app) : CPlane(app) {}
};
