#pragma once
#include <string>

namespace kdata {

// Writes every pixmap-set archive the game loads before a menu run into `folder` (its "data"
// folder is made when missing), each with id ranges of its own and one small picture set, so
// that loading all of them succeeds. Returns false, with what went wrong in `error`, when a file
// cannot be written.
bool WriteGameArchives(const std::string& folder, std::string* error = nullptr);

} // namespace kdata
