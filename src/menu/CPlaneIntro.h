#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the intro and exit screen.
class CPlaneIntro : public CPlane {
public:
    CPlaneIntro(GApp* app, int intro) : CPlane(app), intro(intro) {}
    int intro;   // 1 the intro, 0 the exit screen
};
