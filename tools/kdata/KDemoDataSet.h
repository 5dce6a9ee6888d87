#pragma once
#include <string>

class GConfig;

namespace kdata {

// Writes the demo data set into `folder` (pictures, fonts, sounds, textures, the demo track and
// truck, their descriptions and the search paths) with `config` as the folder's configuration.
// Settings already there are kept: every value is read with its demo default, so only missing ones
// are written. The caller saves the configuration. False with the reason in `error` when a file
// cannot be written.
bool WriteDemoDataSet(GConfig& config, const char* folder, std::string* error);

} // namespace kdata
