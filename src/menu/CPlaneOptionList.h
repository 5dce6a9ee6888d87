#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the option-list screens.
class CPlaneOptionList : public CPlane {
public:
    CPlaneOptionList(GApp* app, int screen) : CPlane(app), screen(screen) {}
    int screen;   // which option list
};
