#include "kdata/KTextureSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kdata/KParticleSprites.h"
#include "kdata/KFlareWriter.h"
#include "render/GRendSkyBox.h"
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

// Value noise that varies smoothly in space: the hashed lattice values blended with smoothstep
// weights, 0 to 1.
float SmoothNoise(float x, float y, float z, int seed)
{
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = int(fx), iy = int(fy), iz = int(fz);
    auto ease = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float u = ease(x - fx), v = ease(y - fy), w = ease(z - fz);
    auto at = [&](int dx, int dy, int dz) { return float(Noise(ix + dx, iy + dy, seed * 977 + iz + dz)) / 255.0f; };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    const float z0 = lerp(lerp(at(0, 0, 0), at(1, 0, 0), u), lerp(at(0, 1, 0), at(1, 1, 0), u), v);
    const float z1 = lerp(lerp(at(0, 0, 1), at(1, 0, 1), u), lerp(at(0, 1, 1), at(1, 1, 1), u), v);
    return lerp(z0, z1, w);
}

// One frame of the demo's sky box, painted from the direction each texel shows: deep blue
// overhead paling toward the horizon, and soft-edged grey clouds, thickest low in the sky. The
// colour depends on the direction alone, so the frames meet without a seam.
TexturePicture SkyFrame(int face, int size)
{
    return DrawTexture(size, size, 3, [face, size](int x, int y) {
        const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
        GVector d = SkyBoxPoint(face, u, v, 0.5f);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = GVector{d.x / length, d.y / length, d.z / length};
        const float up = std::clamp(d.z, 0.0f, 1.0f);
        const float high = std::sqrt(up);
        float r = 175.0f + (70.0f - 175.0f) * high, g = 200.0f + (120.0f - 200.0f) * high,
              b = 235.0f + (215.0f - 235.0f) * high;
        // Three octaves of noise over the sphere of directions, flattened toward the horizon.
        const float sx = d.x * 1.6f, sy = d.y * 1.6f, sz = d.z * 4.0f;
        const float n = 0.6f * SmoothNoise(sx, sy, sz, 11) + 0.28f * SmoothNoise(sx * 2.3f, sy * 2.3f, sz * 2.3f, 12) +
                        0.12f * SmoothNoise(sx * 5.1f, sy * 5.1f, sz * 5.1f, 13);
        const float edge = std::clamp((n - 0.45f) / 0.4f, 0.0f, 1.0f);
        const float cloud = edge * edge * (3.0f - 2.0f * edge) * (0.85f - 0.35f * high);
        // Rain clouds, pale but grey: light text over the sky (the debug overlay's) stays legible.
        r += (198.0f - r) * cloud;
        g += (208.0f - g) * cloud;
        b += (226.0f - b) * cloud;
        return Rgb(int(r + 0.5f), int(g + 0.5f), int(b + 0.5f));
    });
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
        pictures.push_back({name, SkyFrame(k, 256)});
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
