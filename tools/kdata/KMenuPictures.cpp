#include "kdata/KMenuPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "kdata/KMessageBoxPicture.h"

namespace kdata {

namespace {

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

// Night over the dunes: navy above, teal below, pale ridge lines.
uint32_t BackgroundDunes(int x, int y)
{
    const float ridge = 380.0f + 60.0f * std::sin(static_cast<float>(x) * 0.012f) + 25.0f * std::sin(x * 0.031f);
    uint32_t c = MixRGB(0x0B1A3A, 0x1F6F78, static_cast<float>(y) / kScreenH);
    if (std::fabs(static_cast<float>(y) - ridge) < 3.0f) c = 0x9FD8DC;
    if (y > ridge + 3.0f) c = MixRGB(c, 0x0E3B40, 0.5f);
    return c;
}

// Sunset: red-brown to orange, a sun disc and a dark hill.
uint32_t BackgroundSunset(int x, int y)
{
    uint32_t c = MixRGB(0x5A1E0A, 0xE07A20, static_cast<float>(y) / kScreenH);
    const float dx = static_cast<float>(x - 600), dy = static_cast<float>(y - 380);
    if (dx * dx + dy * dy < 90.0f * 90.0f) c = 0xFFD060;
    const float hill = 470.0f - 80.0f * std::exp(-std::pow((x - 250) / 220.0f, 2.0f));
    if (y > hill) c = 0x301408;
    return c;
}

// Forest floor: olive squares on a diagonal lattice.
uint32_t BackgroundForest(int x, int y)
{
    const int u = (x + y) / 40, v = (x - y + 1200) / 40;
    return ((u + v) & 1) ? 0x3C5E28 : 0x2E4A1E;
}

// The game's title: a gold band with dark chevrons, rounded ends, on nothing.
uint32_t Title(int x, int y)
{
    const int w = 700, h = 50, r = 14;
    const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > r * r) return 0;
    if (dx * dx + dy * dy > (r - 4) * (r - 4) || y < 4 || y >= h - 4) return Opaque(0x402000);
    const bool chevron = ((x + std::abs(y - h / 2)) / 12) % 4 == 0;
    return Opaque(chevron ? 0x7A3A00 : MixRGB(0xF0A020, 0xFFE070, static_cast<float>(x) / w));
}

// The framed panel of the set-up screens: a dark slate, slightly see-through, with a light edge.
uint32_t Panel(int x, int y)
{
    const int w = 560, h = 320;
    if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) return Opaque(0x8090A0);
    return 0xC8000000u | MixRGB(0x202830, 0x303C48, static_cast<float>(y) / h);
}

// Watermarks: one white symbol each (circle, triangle, square, ring, cross, diamond).
uint32_t Watermark(int kind, int x, int y)
{
    const float u = (x - 49.5f) / 50.0f, v = (y - 49.5f) / 50.0f;
    bool in = false;
    switch (kind) {
    case 0: in = u * u + v * v < 0.8f; break;
    case 1: in = v > -0.8f && v < 0.8f && std::fabs(u) < (v + 0.8f) * 0.55f; break;
    case 2: in = std::fabs(u) < 0.7f && std::fabs(v) < 0.7f; break;
    case 3: in = u * u + v * v < 0.8f && u * u + v * v > 0.4f; break;
    case 4: in = (std::fabs(u) < 0.2f || std::fabs(v) < 0.2f) && std::fabs(u) < 0.85f && std::fabs(v) < 0.85f; break;
    default: in = std::fabs(u) + std::fabs(v) < 0.85f; break;
    }
    return in ? 0xFFFFFFFFu : 0;
}

// The continue arrow (green, one head) and the start arrow (gold, two heads).
uint32_t Arrow(bool start, int x, int y)
{
    const float v = std::fabs(y - 24.5f);
    auto head = [&](int tip) { return x <= tip && x >= tip - 30 && v < (tip - x) * 0.8f; };
    bool in = start ? (head(79) || head(50)) : (head(79) || (x >= 6 && x < 50 && v < 9.0f));
    if (!in) return 0;
    return Opaque(start ? 0xFFC020 : 0x30C040);
}

// The pointer: a white arrow with a black edge, its tip at (3, 2).
uint32_t Pointer(int x, int y)
{
    auto inside = [](int px, int py, int grow) {
        const int u = px - 3, v = py - 2;
        if (v < -grow || v > 18 + grow) return false;
        if (u < -grow || u > v * 0.6f + grow) return false;
        return !(v > 13 + grow && u < 4 - grow);
    };
    if (inside(x, y, -1)) return Opaque(0xFFFFFF);
    if (inside(x, y, 0)) return Opaque(0x000000);
    return 0;
}

// Slideshow pictures. 2100 is the "Press Any Key" page; the others each have a colour of their own
// in stripes and a light disc of their own size.
uint32_t KeyPage(int x, int y)
{
    if (x < 40 || y < 40 || x >= kScreenW - 40 || y >= kScreenH - 40) return 0x801010;
    const float u = (x - 400) / 300.0f, v = (y - 260) / 160.0f;
    return u * u + v * v < 1.0f ? 0x303030 : 0x141414;
}

uint32_t Slide(int k, int x, int y)
{
    static const uint32_t kHues[8] = {0xC03030, 0x30A040, 0x3050C0, 0xC0A020, 0x9030B0, 0x20A0A0, 0xD06010, 0x707070};
    const uint32_t base = kHues[k % 8];
    const int stripes = k + 2;
    uint32_t c = ((x * stripes / kScreenW) & 1) ? MixRGB(base, 0x000000, 0.45f) : base;
    const float dx = static_cast<float>(x - 400), dy = static_cast<float>(y - 300);
    const float r = 60.0f + 12.0f * k;
    if (dx * dx + dy * dy < r * r) c = MixRGB(base, 0xFFFFFF, 0.7f);
    return c;
}

} // namespace

KPixmapDesc MenuPicture(int id)
{
    switch (id) {
    case 1120: return OpaquePicture(kScreenW, kScreenH, BackgroundDunes);
    case 1121: return OpaquePicture(kScreenW, kScreenH, BackgroundSunset);
    case 1122: return OpaquePicture(kScreenW, kScreenH, BackgroundForest);
    case 1123: return AlphaPicture(700, 50, Title);
    case 1124: return AlphaPicture(560, 320, Panel);
    case 1131: return MessageBoxPicture();
    case 1132: return AlphaPicture(80, 50, [](int x, int y) { return Arrow(false, x, y); });
    case 1133: return AlphaPicture(80, 50, [](int x, int y) { return Arrow(true, x, y); });
    case 1134: return AlphaPicture(24, 24, Pointer);
    case 2100: return OpaquePicture(kScreenW, kScreenH, KeyPage);
    default: break;
    }
    if (id >= 1125 && id <= 1130) return AlphaPicture(100, 100, [id](int x, int y) { return Watermark(id - 1125, x, y); });
    if (id >= 2101 && id <= 2108) return OpaquePicture(kScreenW, kScreenH, [id](int x, int y) { return Slide(id - 2101, x, y); });
    return KPixmapDesc{};
}

KFontDesc MenuFont(int fontId)
{
    const bool big = fontId == 121;
    return FreeOutlineFont(big ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", big ? 28 : 18, big ? "Menu Large" : "Menu");
}

} // namespace kdata
