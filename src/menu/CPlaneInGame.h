#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the in-race screens.
class CPlaneInGame : public CPlane {
public:
    CPlaneInGame(GApp* app, int kind) : CPlane(app), kind(kind) {}
    int kind;   // 0, 1 or 2
};
