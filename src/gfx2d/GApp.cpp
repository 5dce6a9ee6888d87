#include "gfx2d/GApp.h"

GApp::GApp() : graphics(this), messageList(-1) {}

GApp::~GApp() = default;
