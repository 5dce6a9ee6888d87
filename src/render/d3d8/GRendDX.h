#pragma once
#include "render/GRend.h"

// The Direct3D 8 renderer back end.
class GRendDX : public GRend {
public:
    explicit GRendDX(GApp* app) : GRend(app) {}
};
