/*
 * Computes two small sprites with alpha, one pixel at a time, and writes them to a folder as TGA
 * files. Shape lives only in the alpha; the colour is nearly constant across each sprite.
 */
#include "KWeatherPictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/GPortableMath.h"

namespace kdata {

namespace {

uint32_t Argb(int a, int r, int g, int b)
{
    // Clamping keeps an out-of-range channel from spilling into its neighbour's bits.
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

} // namespace

TexturePicture RainPicture()
{
    constexpr int kWidth = 16, kHeight = 32;
    return DrawTexture(kWidth, kHeight, 4, [](int x, int y) {
        // Distance from the centre line, 0 there and 1 at the sides.
        const float across = std::fabs((static_cast<float>(x) + 0.5f) / kWidth * 2.0f - 1.0f);
        // Alpha reaches 0 at 0.625 of the half width, so only columns 3 to 12 show. Column 7 has
        // across 0.0625 and edge 0.9, which gives alpha 206 in the top row.
        const float edge = std::max(0.0f, 1.0f - across * 1.6f);
        // A drop is brightest at its head (the top row) and thins towards its tail.
        const float along = 1.0f - 0.4f * static_cast<float>(y) / kHeight;
        const int a = static_cast<int>(255.0f * edge * edge * along);
        return Argb(a, 205, 215, 235);
    });
}

TexturePicture SnowPicture()
{
    constexpr int kSide = 16;
    return DrawTexture(kSide, kSide, 4, [](int x, int y) {
        const float dx = (static_cast<float>(x) + 0.5f) / kSide * 2.0f - 1.0f;
        const float dy = (static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r >= 1.0f) return Argb(0, 255, 255, 255);
        // Six arms a little brighter than the haze between them.
        const float arms = 0.5f + 0.5f * PortableCos(6.0f * PortableAtan2(dy, dx));
        const float core = std::max(0.0f, 1.0f - r * 2.5f);
        const float glow = (1.0f - r) * (0.45f + 0.35f * arms);
        // Near the centre core and glow add up to more than 1, hence the cap.
        const int a = static_cast<int>(255.0f * std::min(1.0f, core + glow));
        return Argb(a, 250, 252, 255);
    });
}

bool WriteWeatherTextures(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const struct {
        const char* name;
        TexturePicture picture;
    } pictures[] = {{"rain", RainPicture()}, {"snow", SnowPicture()}};
    // Stops at the first failure, so rain.tga may already exist when snow fails. A folder that
    // could not be created also shows up here, as an empty path.
    for (const auto& p : pictures)
        if (WriteTexture(folder, p.name, p.picture).empty()) {
            if (error) *error = std::string("cannot write texture ") + p.name + " into " + folder;
            return false;
        }
    return true;
}

} // namespace kdata
