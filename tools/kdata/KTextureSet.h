#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writers of texture folders: pictures drawn in code and written by the game's own TGA and BMP
// writers, numbered animation frames and size lists.
namespace kdata {

// A picture in memory: blue, green, red (and alpha with 4 bytes per pixel), rows from the top.
struct TexturePicture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;   // 3 or 4
    std::vector<uint8_t> pixels;
};

// A picture filled by `colour(x, y)` returning 0xAARRGGBB.
TexturePicture DrawTexture(int width, int height, int bytesPerPixel,
                           const std::function<uint32_t(int x, int y)>& colour);
// One colour everywhere.
TexturePicture SolidTexture(int width, int height, uint32_t argb, int bytesPerPixel = 3);

// Writes `picture` to `folder`/`name`.`extension` ("tga" or "bmp"; 4-byte pictures only as TGA).
// Returns the path, or an empty string when the write failed.
std::string WriteTexture(const std::string& folder, const std::string& name, const TexturePicture& picture,
                         const std::string& extension = "tga");

// Writes `count` frames base0000.tga, base0001.tga, ... each a solid colour taken from `colours`.
bool WriteTextureFrames(const std::string& folder, const std::string& base, const std::vector<uint32_t>& colours,
                        int width = 8, int height = 8);

// A size-list line: name and, when given (> -1 not required), width, height and format.
struct SizeListLine {
    std::string name;
    std::vector<int> numbers;   // 0 to 3 numbers: width [height [format]]
};

// Writes a size list (".dsc") with one line per entry, and any extra raw lines after them.
bool WriteSizeList(const std::string& path, const std::vector<SizeListLine>& lines,
                   const std::vector<std::string>& rawLines = {});

} // namespace kdata

namespace kdata {

// The demo's textures folder: ground, a few object pictures, sky frames sky_01_0000 to
// sky_01_0004, the sky's environment maps sky_01_env_w, _m and _s, the "glass" of windows and
// the particle sprites (KParticleSprites.h).
// Returns false with the reason in *error.
bool WriteDemoTextures(const std::string& folder, std::string* error);

} // namespace kdata
