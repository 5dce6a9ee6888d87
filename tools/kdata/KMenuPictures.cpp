#include "kdata/KMenuPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "kdata/KMessageBoxPicture.h"
#include "kdata/KTitleScenes.h"

namespace kdata {

namespace {

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

// The title picture, drawn at (106, 72) under the main menu's choice row and over the panels
// (from y 124): an ivory band with a gold rim and rounded ends from y 84 to 122 and up to the
// window's edge, carrying the game's name in dark ink. The loading screen fills it from the left
// as the level loads.
constexpr int kTitleWidth = 700, kTitleHeight = 50, kBandTop = 12, kBandRight = 694, kNameCell = 4;
uint32_t Title(int x, int y)
{
    const int x0 = 0, y0 = kBandTop, x1 = kBandRight, y1 = kTitleHeight, r = 12;
    if (x >= x1 || y < y0) return 0;
    const int cx = std::clamp(x, x0 + r, x1 - 1 - r), cy = std::clamp(y, y0 + r, y1 - 1 - r);
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > r * r) return 0;
    if (dx * dx + dy * dy > (r - 3) * (r - 3) || y < y0 + 3 || y >= y1 - 3) return Opaque(0xB07818);
    const int nameX = (x1 - NameWidth(kNameCell)) / 2, nameY = y0 + (y1 - y0 - NameHeight(kNameCell)) / 2;
    if (NameInk(kNameCell, x - nameX, y - nameY)) return Opaque(0x1C2A48);
    return Opaque(MixRGB(0xFFFEF6, 0xFFF8E4, static_cast<float>(y - y0) / (y1 - y0)));
}

// The framed panel of the set-up screens: a dark slate with a light edge, opaque, so that the
// choices' light grey and the labels' yellow and white read the same over any part of the
// background and the backgrounds' own boxes do not show through. As large as the screens'
// layout: its values reach x 590 and the back and continue buttons stand on its foot, from y 321.
constexpr int kPanelWidth = 600, kPanelHeight = 352;
uint32_t Panel(int x, int y)
{
    const int w = kPanelWidth, h = kPanelHeight;
    if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) return Opaque(0x8090A0);
    return Opaque(MixRGB(0x12171C, 0x1C232A, static_cast<float>(y) / h));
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

} // namespace

KPixmapDesc MenuPicture(int id)
{
    switch (id) {
    case 1120:
    case 1121:
    case 1122:
    case 2100: return TitleScenePicture(id);
    case 1123: return AlphaPicture(kTitleWidth, kTitleHeight, Title);
    case 1124: return AlphaPicture(kPanelWidth, kPanelHeight, Panel);
    case 1131: return MessageBoxPicture();
    case 1132: return AlphaPicture(80, 50, [](int x, int y) { return Arrow(false, x, y); });
    case 1133: return AlphaPicture(80, 50, [](int x, int y) { return Arrow(true, x, y); });
    case 1134: return AlphaPicture(24, 24, Pointer);
    default: break;
    }
    if (id >= 1125 && id <= 1130) return AlphaPicture(100, 100, [id](int x, int y) { return Watermark(id - 1125, x, y); });
    if (id >= 2101 && id <= 2108) return TitleScenePicture(id);
    return KPixmapDesc{};
}

// The screens' rows stand 22 pixels apart and their widest row (the five control sets from x 157)
// has 440 pixels before the panel's edge: the menu font is sized to that.
KFontDesc MenuFont(int fontId)
{
    const bool big = fontId == 121;
    return FreeOutlineFont(big ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", big ? 28 : 15, big ? "Menu Large" : "Menu");
}

} // namespace kdata
