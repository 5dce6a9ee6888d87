#pragma once
#include <string>

#include "gfx2d/GWidget.h"
#include "net/GNetCatalogue.h"

class CDriverDatabase;
class CPlane;
class GApp;
class GLabel;
class GNetSession;

// What the servers and gather-players screens share: the session and the driver database they
// read, the set-up stage texts, the game mode names and their columns of labels.

// "--", "Selecting Game Mode", ... "Started" (subsection "servers plane"); empty for other values.
std::string NetStageText(int stage);
// The English name of a game mode, "----" for Free Run and anything unknown.
const char* NetGameModeName(int gameMode);
// Column `column` (0..3) of a list row whose label starts at `top`.
GRect NetColumnRect(int column, int top);
// A left-aligned label of the small menu font in the menu colour, added to the screen.
GLabel* AddNetLabel(CPlane& plane, const GRect& rect, const std::string& text);
// The application's network session and driver database; null in an application without them.
GNetSession* SessionOf(GApp* app);
CDriverDatabase* DriversOf(GApp* app);
// The display name of the truck of that key on this computer, keys compared without regard to
// case; null when this computer has no such truck.
const char* NetTruckName(GApp* app, const std::string& key);
