#include "kdata/KTextureSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kdata/KParticleSprites.h"
#include "kdata/KFlareWriter.h"
#include "render/image/ImageFile.h"

namespace kdata {

TexturePicture DrawTexture(int width, int height, int bytesPerPixel,
                           const std::function<uint32_t(int x, int y)>& colour)
{
    TexturePicture picture{width, height, bytesPerPixel, {}};
    picture.pixels.reserve(size_t(width) * height * bytesPerPixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = colour(x, y);
            picture.pixels.push_back(uint8_t(argb));
            picture.pixels.push_back(uint8_t(argb >> 8));
            picture.pixels.push_back(uint8_t(argb >> 16));
            if (bytesPerPixel == 4) picture.pixels.push_back(uint8_t(argb >> 24));
        }
    return picture;
}

TexturePicture SolidTexture(int width, int height, uint32_t argb, int bytesPerPixel)
{
    return DrawTexture(width, height, bytesPerPixel, [argb](int, int) { return argb; });
}

std::string WriteTexture(const std::string& folder, const std::string& name, const TexturePicture& picture,
                         const std::string& extension)
{
    const std::string path = folder + "/" + name + "." + extension;
    const int bits = picture.bytesPerPixel * 8;
    const int stride = picture.width * picture.bytesPerPixel;
    int ok = 0;
    if (extension == "bmp")
        ok = SaveBmp(path.c_str(), nullptr, picture.pixels.data(), stride, 0, 0, picture.width, picture.height, bits,
                     bits);
    else
        ok = SaveTga(path.c_str(), nullptr, picture.pixels.data(), stride, 0, 0, picture.width, picture.height, bits,
                     bits, 0);
    return ok ? path : std::string();
}

bool WriteTextureFrames(const std::string& folder, const std::string& base, const std::vector<uint32_t>& colours,
                        int width, int height)
{
    for (size_t k = 0; k < colours.size(); ++k) {
        char name[300];
        std::snprintf(name, sizeof name, "%s%04d", base.c_str(), int(k));
        if (WriteTexture(folder, name, SolidTexture(width, height, colours[k])).empty()) return false;
    }
    return true;
}

bool WriteSizeList(const std::string& path, const std::vector<SizeListLine>& lines,
                   const std::vector<std::string>& rawLines)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    bool ok = true;
    for (const SizeListLine& line : lines) {
        ok = ok && std::fprintf(file, "%s", line.name.c_str()) >= 0;
        for (int n : line.numbers) ok = ok && std::fprintf(file, " %d", n) >= 0;
        ok = ok && std::fputc('\n', file) != EOF;
    }
    for (const std::string& raw : rawLines) ok = ok && std::fprintf(file, "%s\n", raw.c_str()) >= 0;
    return std::fclose(file) == 0 && ok;
}

} // namespace kdata

namespace kdata {

namespace {

// A cheap repeatable noise for ground pictures: 0..255 from the pixel position and a seed.
int Noise(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 255);
}

uint32_t Rgb(int r, int g, int b, int a = 255)
{
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

} // namespace

bool WriteDemoTextures(const std::string& folder, std::string* error)
{
    struct Named {
        std::string name;
        TexturePicture picture;
    };
    std::vector<Named> pictures = {
        {"grass", DrawTexture(64, 64, 3, [](int x, int y) { const int n = Noise(x, y, 1) / 6; return Rgb(50 + n, 110 + n, 40); })},
        {"mud", DrawTexture(64, 64, 3, [](int x, int y) { const int n = Noise(x, y, 2) / 5; return Rgb(90 + n, 70 + n, 45 + n / 2); })},
        {"gravel", DrawTexture(64, 64, 3, [](int x, int y) { const int n = Noise(x / 2, y / 2, 3) / 3; return Rgb(110 + n, 110 + n, 105 + n); })},
        {"wood", DrawTexture(32, 64, 3, [](int x, int y) { return Rgb(120 + (x % 8) * 6, 80 + Noise(x, y, 4) / 16, 40); })},
        {"metal", DrawTexture(32, 32, 3, [](int x, int y) { return Rgb(150 + Noise(x, y, 5) / 10, 155, 165 - ((x + y) % 16)); })},
        {"sign", DrawTexture(32, 32, 4, [](int x, int y) { return ((x / 4 + y / 4) & 1) ? Rgb(230, 200, 20) : Rgb(20, 20, 20, 200); })},
        // A lamp's beam: brightest along its middle, fading to its sides and away from the lamp;
        // and the smoke drifting through it.
        {"beam", DrawTexture(32, 32, 4, [](int x, int y) {
             const float across = 1.0f - std::abs((x + 0.5f) / 16.0f - 1.0f);
             const int v = int(255.0f * across * across * (0.4f + 0.6f * (y + 0.5f) / 32.0f));
             return Rgb(v, v, v, v);
         })},
        // The demo trucks' red and blue paints and their near-black tyres.
        {"paint", DrawTexture(32, 32, 3, [](int x, int y) { return Rgb(190 + Noise(x, y, 9) / 16, 30, 25); })},
        {"paint_blue", DrawTexture(32, 32, 3, [](int x, int y) { return Rgb(25, 60, 180 + Noise(x, y, 10) / 16); })},
        {"tyre", DrawTexture(32, 32, 3, [](int x, int y) { return Rgb(28 + (y % 8 < 2 ? 10 : 0), 28, 30); })},
        {"smoky", DrawTexture(32, 32, 3, [](int x, int y) { const int n = 180 + Noise(x / 4, y / 4, 8) / 4; return Rgb(n, n, n); })},
    };
    for (int k = 0; k < 5; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "sky_01_%04d", k);
        pictures.push_back({name, DrawTexture(64, 64, 3, [k](int x, int y) {
                                const int cloud = Noise((x + 4 * k) / 8, y / 8, 6) > 190 ? 60 : 0;
                                return Rgb(90 + y + cloud, 140 + y / 2 + cloud, 230);
                            })});
    }
    // The shiny passes' environment maps of the demo sky: a horizon between sky and ground, the
    // three of them from a faint to a strong reflection.
    const char* const envSuffixes[3] = {"w", "m", "s"};
    for (int k = 0; k < 3; ++k) {
        const std::string name = std::string("sky_01_env_") + envSuffixes[k];
        const int strength = 60 + 60 * k;
        pictures.push_back({name, DrawTexture(64, 64, 3, [strength](int x, int y) {
                                const int n = Noise(x / 4, y / 4, 7) / 16;
                                return y < 32 ? Rgb(strength / 2 + y + n, strength / 2 + 40 + y + n, strength + 40)
                                              : Rgb(strength / 3 + n, strength / 3 + 20 + n, strength / 4);
                            })});
    }
    // Windows: a pale blue pane, see-through, with two light streaks.
    pictures.push_back({"glass", DrawTexture(32, 32, 4, [](int x, int y) {
                            const bool streak = std::abs((x - y) - 6) < 2 || std::abs((x - y) + 10) < 1;
                            return streak ? Rgb(240, 250, 255, 200) : Rgb(150, 190, 220, 90);
                        })});
    // Tyre marks: dark tread bars across the strip, see-through between them and at the edges.
    pictures.push_back({"track", DrawTexture(32, 32, 4, [](int x, int y) {
                            const int edge = std::min(x, 31 - x);
                            const int alpha = (y / 4) % 2 ? 110 : 200;
                            return Rgb(40, 34, 28, edge < 3 ? alpha / 3 : alpha);
                        })});
    // Lens flares and coronas.
    for (NamedPicture& p : FlarePictures()) pictures.push_back({p.name, std::move(p.picture)});
    if (!WriteParticleSprites(folder, error)) return false;
    for (const Named& p : pictures)
        if (WriteTexture(folder, p.name, p.picture).empty()) {
            if (error) *error = "cannot write texture " + p.name + " into " + folder;
            return false;
        }
    return true;
}

} // namespace kdata
