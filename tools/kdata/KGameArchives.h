#pragma once
#include <string>

namespace kdata {

// Writes every pixmap-set archive the game loads before a menu run into `folder` (its "data"
// folder is made when missing): the menu's pictures (KMenuPictures.h) in the sets the screens
// load, the two menu fonts, and a small set for the race. Returns false, with what went wrong in
// `error`, when a file cannot be written.
bool WriteGameArchives(const std::string& folder, std::string* error = nullptr);

} // namespace kdata
