#pragma once

class CPlane;
class GApp;

// The screen table of the game: the screen of a type id (with its name for the log), or null for
// an id without a screen. The application shell hands it to CMode::SetPlaneFactory.
CPlane* CreateMenuPlane(GApp* app, int id, const char** name);
