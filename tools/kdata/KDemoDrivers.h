#pragma once
#include <string>

namespace kdata {

// The driver file "dat.dat" of the demo data set: the computer drivers (no human driver: a new
// player makes one) and their results on the demo track, fourteen timed rows in Circuit Race (so the scoreboard has a second
// page) and six in Dizoz Erevi. Written only where the folder has no driver file, so a player's
// own drivers and results stay. levelKey: the demo track's key. False with a reason when the file
// cannot be written.
bool WriteDemoDriverFile(const std::string& folder, const char* levelKey, std::string* error);

} // namespace kdata
