#include "KParticleSprites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/GPortableMath.h"

namespace kdata {

namespace {

constexpr float kPi = 3.14159265f;

uint32_t Argb(float a, float r, float g, float b)
{
    auto c = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Pixel centre in -1..1 across the picture, y growing downwards.
float Centred(int i, int side)
{
    return (i + 0.5f) / side * 2.0f - 1.0f;
}

float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A repeatable value noise 0..1, smooth between lattice points.
float Lattice(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 1023) / 1023.0f;
}

float ValueNoise(float x, float y, int seed)
{
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = Smooth(0.0f, 1.0f, x - x0), fy = Smooth(0.0f, 1.0f, y - y0);
    const float a = Lattice(x0, y0, seed), b = Lattice(x0 + 1, y0, seed);
    const float c = Lattice(x0, y0 + 1, seed), d = Lattice(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

} // namespace

TexturePicture SmokeSprite()
{
    constexpr int kSide = 64;
    // A cloud of overlapping round lobes, denser in the middle, with a little grain.
    struct Lobe {
        float x, y, r;
    };
    static const Lobe kLobes[] = {{0.0f, 0.05f, 0.7f}, {-0.3f, -0.2f, 0.45f}, {0.28f, -0.25f, 0.48f},
                                  {0.3f, 0.25f, 0.42f}, {-0.32f, 0.28f, 0.4f}, {0.0f, -0.4f, 0.4f}};
    return DrawTexture(kSide, kSide, 4, [](int px, int py) {
        const float x = Centred(px, kSide), y = Centred(py, kSide);
        float density = 0.0f;
        for (const Lobe& l : kLobes) {
            const float d2 = ((x - l.x) * (x - l.x) + (y - l.y) * (y - l.y)) / (l.r * l.r);
            density += PortableExp(-2.0f * d2);
        }
        const float grain = 0.75f + 0.5f * ValueNoise(x * 5.0f + 7.0f, y * 5.0f + 3.0f, 11);
        // Nothing reaches the picture's edge, so no square shows round a puff.
        const float fade = 1.0f - Smooth(0.75f, 0.98f, std::sqrt(x * x + y * y));
        const float alpha = std::min(density * 0.8f, 1.0f) * grain * fade;
        const float shade = 0.86f + 0.14f * Smooth(0.6f, -0.6f, y);   // lit from above
        return Argb(alpha, shade, shade, shade);
    });
}

TexturePicture StoneSprite(int frame)
{
    constexpr int kSide = 16;
    const float turn = 2.0f * kPi * float(frame) / float(kStoneSpriteFrames);
    return DrawTexture(kSide, kSide, 4, [turn](int px, int py) {
        const float x = Centred(px, kSide), y = Centred(py, kSide);
        const float r = std::sqrt(x * x + y * y);
        // An irregular lump whose outline turns with the frame.
        const float a = PortableAtan2(y, x) - turn;
        const float outline = 0.72f + 0.13f * PortableSin(3.0f * a + 0.7f) + 0.08f * PortableCos(5.0f * a);
        const float inside = 1.0f - Smooth(outline - 0.1f, outline + 0.05f, r);
        // Lit from the upper left, darker towards its rim and where the noise pits it.
        const float light = 0.55f + 0.3f * std::clamp(-(x + y) * 0.7f, -1.0f, 1.0f) + 0.15f * (1.0f - r / outline);
        const float pit = 0.85f + 0.15f * ValueNoise(x * 3.0f + turn, y * 3.0f, 5);
        const float v = std::clamp(light * pit, 0.2f, 1.0f);
        return Argb(inside, v, v * 0.97f, v * 0.92f);
    });
}

TexturePicture SparkSprite()
{
    constexpr int kSide = 16;
    return DrawTexture(kSide, kSide, 4, [](int px, int py) {
        const float x = Centred(px, kSide), y = Centred(py, kSide);
        const float d2 = x * x + y * y;
        // A white-hot core in a yellow glow.
        const float core = PortableExp(-d2 * 18.0f), glow = PortableExp(-d2 * 4.0f) * (1.0f - Smooth(0.8f, 1.0f, std::sqrt(d2)));
        return Argb(std::min(core + glow * 0.7f, 1.0f), 1.0f, 0.85f + 0.15f * core, 0.45f + 0.55f * core);
    });
}

TexturePicture FireSprite()
{
    constexpr int kSide = 64;
    return DrawTexture(kSide, kSide, 4, [](int px, int py) {
        const float x = Centred(px, kSide);
        const float t = 1.0f - (py + 0.5f) / kSide;   // 0 at the bottom, 1 at the top
        // A tongue: round at the base, narrowing to a point, bending a little as it rises.
        const float width = 0.85f * PortablePow(std::max(1.0f - t, 0.0f), 0.75f) * Smooth(-0.05f, 0.25f, t);
        const float bend = 0.12f * t * PortableSin(t * 7.0f);
        const float d = width > 0.0f ? std::abs(x - bend) / width : 2.0f;
        const float heat = std::clamp((1.0f - d * d) * (1.0f - 0.6f * t), 0.0f, 1.0f);
        const float flicker = 0.85f + 0.3f * ValueNoise(x * 4.0f, t * 6.0f, 9);
        const float alpha = std::min(heat * 1.6f * flicker, 1.0f);
        // White-yellow in the hot core, orange towards the edges.
        return Argb(alpha, 1.0f, 0.55f + 0.45f * heat, 0.2f + 0.75f * heat * heat);
    });
}

TexturePicture BubbleSprite()
{
    constexpr int kSide = 32;
    return DrawTexture(kSide, kSide, 4, [](int px, int py) {
        const float x = Centred(px, kSide), y = Centred(py, kSide);
        const float r = std::sqrt(x * x + y * y);
        // A clear skin with a bright rim and a highlight towards the upper left.
        const float rim = PortableExp(-((r - 0.8f) * (r - 0.8f)) / 0.01f);
        const float skin = r < 0.8f ? 0.15f : 0.0f;
        const float hx = x + 0.35f, hy = y + 0.35f;
        const float highlight = PortableExp(-(hx * hx + hy * hy) * 40.0f);
        const float alpha = std::min(rim * 0.85f + skin + highlight, 1.0f) * (1.0f - Smooth(0.9f, 1.0f, r));
        return Argb(alpha, 0.85f + 0.15f * highlight, 0.92f + 0.08f * highlight, 1.0f);
    });
}

bool WriteParticleSprites(const std::string& folder, std::string* error)
{
    struct Named {
        std::string name;
        TexturePicture picture;
    };
    std::vector<Named> sprites = {
        {"smoke", SmokeSprite()}, {"spark", SparkSprite()}, {"ww_fire", FireSprite()}, {"booble", BubbleSprite()}};
    for (int k = 0; k < kStoneSpriteFrames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "stone%04d", k);
        sprites.push_back({name, StoneSprite(k)});
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const Named& s : sprites)
        if (WriteTexture(folder, s.name, s.picture).empty()) {
            if (error) *error = "cannot write the particle sprite " + s.name + " into " + folder;
            return false;
        }
    return true;
}

} // namespace kdata
