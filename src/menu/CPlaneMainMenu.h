#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the main menu.
class CPlaneMainMenu : public CPlane {
public:
    explicit CPlaneMainMenu(GApp* app) : CPlane(app) {}
};
