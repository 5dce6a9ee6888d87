#include "kdata/KRacePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "kdata/KTitleScenes.h"
#include "core/GPortableMath.h"

namespace kdata {

namespace {

constexpr float kPi = 3.14159265f;

uint32_t Argb(uint32_t alpha, uint32_t rgb) { return alpha << 24 | (rgb & 0xFFFFFFu); }

// Inside the rectangle [x0, x1) x [y0, y1) with corners rounded by r.
bool InRoundedRect(int x, int y, int x0, int y0, int x1, int y1, int r)
{
    if (x < x0 || y < y0 || x >= x1 || y >= y1) return false;
    const int cx = std::clamp(x, x0 + r, x1 - 1 - r), cy = std::clamp(y, y0 + r, y1 - 1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The health bar: a tube on the right of its picture, green at the top through amber to a dark
// red base (what a wrecked truck keeps). The left of the picture stays clear: the HUD draws the
// health percentage there before the bar, so nothing of the bar may cover it.
constexpr int kTubeX0 = 60, kTubeX1 = 96;

uint32_t HealthBar(int x, int y)
{
    if (!InRoundedRect(x, y, kTubeX0, 4, kTubeX1, 86, 10)) return 0;
    if (y >= 76) return Argb(230, 0x901818);
    const float t = static_cast<float>(y - 4) / 72.0f;
    return Argb(220, t < 0.5f ? MixRGB(0x40E040, 0xE0D030, t * 2.0f) : MixRGB(0xE0D030, 0xE06020, t * 2.0f - 1.0f));
}

uint32_t HealthFrame(int x, int y)
{
    if (!InRoundedRect(x, y, kTubeX0 - 3, 1, kTubeX1 + 3, 89, 13)) return 0;
    if (InRoundedRect(x, y, kTubeX0, 4, kTubeX1, 86, 10)) return 0;
    return Argb(255, 0xD8D8D0);
}

// The radar: a dark green disc with range rings, cross hairs and a notch at the top.
uint32_t RadarBackground(int x, int y)
{
    const float dx = x - 79.5f, dy = y - 79.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > 79.0f) return 0;
    if (r > 76.0f) return Argb(255, 0x90A890);
    if (std::fabs(r - 65.0f) < 0.8f || std::fabs(r - 32.5f) < 0.6f) return Argb(200, 0x60C060);
    if (std::fabs(dx) < 0.6f || std::fabs(dy) < 0.6f) return Argb(140, 0x409040);
    if (dy < -66.0f && std::fabs(dx) < (dy + 76.0f) * 0.6f) return Argb(230, 0xE0E0E0);
    return Argb(150, 0x082410);
}

// The gauge panel: a steel-blue plate with a light edge, plainly bluer than the dial's dark face,
// the health bar's greens and ambers and the ground, so that a probe of a frame tells them apart.
uint32_t GaugePanel(int x, int y)
{
    if (!InRoundedRect(x, y, 0, 0, 230, 83, 12)) return 0;
    if (!InRoundedRect(x, y, 3, 3, 227, 80, 9)) return Argb(255, 0x8898A8);
    return Argb(230, MixRGB(0x3A64B8, 0x24448C, static_cast<float>(y) / 83.0f));
}

// The damage warning light: a red lamp with a bright core on the panel's left, nothing else.
uint32_t WarningLight(int x, int y)
{
    const float dx = x - 34.5f, dy = y - 41.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > 15.0f) return 0;
    if (r < 6.0f) return Argb(255, 0xFFD0C0);
    return Argb(static_cast<uint32_t>(255 - 6 * (r - 6.0f)), MixRGB(0xFF3020, 0xA00000, (r - 6.0f) / 9.0f));
}

// The needle: an orange blade tapering to its tip at the top, a grey hub round the pivot (6, 60).
uint32_t Needle(int x, int y)
{
    const float dx = x - 5.5f, dy = y - 59.5f;
    if (dx * dx + dy * dy <= 30.0f) return Argb(255, 0x505050);
    const float half = 0.5f + 3.5f * static_cast<float>(y) / 60.0f;
    if (y <= 60 && std::fabs(x - 5.5f) <= half) return Argb(255, 0xFF7010);
    return 0;
}

// A dial: a dark face with the scale over 270 degrees, open at the bottom, `steps` intervals with
// a long tick every `major`, in the scale's own colour.
uint32_t Dial(int steps, int major, uint32_t ink, int x, int y)
{
    const float dx = x - 82.5f, dy = y - 82.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > 82.0f) return 0;
    if (r > 79.0f) return Argb(255, 0xA0A0A0);
    // The angle from straight up, clockwise on the screen: -135 .. 135 degrees is the scale.
    const float a = PortableAtan2(dx, -dy);
    const float span = 0.75f * kPi;
    if (std::fabs(a) <= span + 0.02f) {
        const float step = 2.0f * span / static_cast<float>(steps);
        const float k = (a + span) / step;
        const int nearest = static_cast<int>(std::lround(k));
        const float off = std::fabs(k - static_cast<float>(nearest)) * step * r;   // pixels along the arc
        const float inner = nearest % major == 0 ? 58.0f : 68.0f;
        if (off < (nearest % major == 0 ? 1.6f : 0.9f) && r > inner && r < 76.0f) return Argb(255, ink);
        if (r > 74.0f && r < 76.0f) return Argb(255, ink);
    }
    return Argb(235, MixRGB(0x202428, 0x0C0E10, r / 80.0f));
}

} // namespace

KPixmapDesc RacePicture(int id)
{
    switch (id) {
    case 1111: return AlphaPicture(100, 90, HealthBar);
    case 1112: return AlphaPicture(100, 90, HealthFrame);
    case 1113: return AlphaPicture(160, 160, RadarBackground);
    case 1114: return AlphaPicture(230, 83, GaugePanel);
    case 1115: return AlphaPicture(230, 83, WarningLight);
    case 1116: return AlphaPicture(12, 66, Needle);
    case 1118: return AlphaPicture(166, 166, [](int x, int y) { return Dial(12, 2, 0xF0B030, x, y); });
    case 1119: return AlphaPicture(166, 166, [](int x, int y) { return Dial(18, 2, 0xF0F0F0, x, y); });
    case 1135:
    case 1136:
    case 1137: return TitleScenePicture(id);
    default: return KPixmapDesc{};
    }
}

std::vector<KPixmapDesc> RadarMarkerFrames()
{
    // A target: a yellow ring with a dark centre.
    KPixmapDesc target = AlphaPicture(12, 12, [](int x, int y) {
        const float dx = x - 5.5f, dy = y - 5.5f, r2 = dx * dx + dy * dy;
        if (r2 > 30.0f) return 0u;
        return r2 > 9.0f ? Argb(255, 0xFFE040) : Argb(255, 0x303000);
    });
    // A car: a white arrowhead pointing up.
    KPixmapDesc car = AlphaPicture(12, 12, [](int x, int y) {
        const float half = static_cast<float>(y) * 0.5f;
        if (y < 1 || y > 11 || std::fabs(x - 5.5f) > half) return 0u;
        return y > 8 && std::fabs(x - 5.5f) < 1.5f ? 0u : Argb(255, 0xFFFFFF);
    });
    return {target, car};
}

KFontDesc RaceFont(int fontId)
{
    if (fontId == 5000) return FreeOutlineFont("DejaVuSansMono.ttf", 11, "Developer", 6);
    return FreeOutlineFont("DejaVuSans.ttf", 12, "Debug");
}

} // namespace kdata
