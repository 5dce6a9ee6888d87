#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the scoreboard.
class CPlaneScoreboard : public CPlane {
public:
    explicit CPlaneScoreboard(GApp* app) : CPlane(app) {}
};
