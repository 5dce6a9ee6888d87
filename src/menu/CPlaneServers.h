#pragma once
#include "gfx2d/CPlane.h"

// Stand-in until the menu screens arrive: the server list.
class CPlaneServers : public CPlane {
public:
    explicit CPlaneServers(GApp* app) : CPlane(app) {}
};
