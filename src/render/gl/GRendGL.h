#pragma once
#include "render/GRend.h"

// The OpenGL renderer back end.
class GRendGL : public GRend {
public:
    explicit GRendGL(GApp* app) : GRend(app) {}
};
