#pragma once
#include <string>

#include "KTextureSet.h"

// The weather's sprites, drawn in code: a raindrop's streak and a snowflake.
namespace kdata {

// A thin pale streak across the middle of the picture (u across, v along the fall), its alpha
// greatest on the centre line and 0 at both sides.
TexturePicture RainPicture();
// A soft white flake: opaque core, alpha falling to 0 at the rim, with six faint arms.
TexturePicture SnowPicture();

// Writes "rain.tga" and "snow.tga" into the folder, the names a level's weather asks for by
// default. Returns false with the reason in *error.
bool WriteWeatherTextures(const std::string& folder, std::string* error);

} // namespace kdata
