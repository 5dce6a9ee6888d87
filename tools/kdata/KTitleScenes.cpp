#include "kdata/KTitleScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/GPortableMath.h"

namespace kdata {

namespace {

constexpr int kW = 800;
constexpr int kH = 600;
constexpr float kGroundTop = 440.0f;   // the dark ground starts here under every label

// The dark boxes a scene keeps under the screens' choices (see SceneBox).
enum class Boxes { kNone, kMenu, kRace, kKeyPage };

// How a scene looks. Pictures under screens keep the label areas calm (see the header).
struct Scene {
    uint32_t skyHigh, skyLow;     // the sky's colour at the top of the light area and at the horizon
    uint32_t ground, groundDark;  // the ground's two tones
    uint32_t hillFar;             // the far ridge, pale in the sky
    uint32_t truck, truckTrim;
    uint32_t name;                // the game's name
    uint32_t sun;                 // 0: none
    float sunX, sunY, sunR;
    float nameX, nameY;
    int nameCell;                 // pixels per dot of the name's letters; 0: no name (under screens the
                                  // title picture carries it, clear of the panels)
    float truckX;                 // the truck's rear wheel
    float truckScale;
    bool truckFacesLeft;
    float hillX;                  // the hill the truck stands on peaks here
    float hillRise;               // and so far above the ground line
    bool topStrip;                // a dark strip at the top for the version line
    Boxes boxes;                  // the dark boxes under the screens' choices
    bool freeSky;                 // a slide under no screen: the whole sky may be any tone
};

// The name's letters on a 5 x 7 grid, rows top first, bit 4 the leftmost dot.
struct Letter {
    char c;
    uint8_t rows[7];
};
constexpr Letter kLetters[] = {
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
};
constexpr const char kName[] = "KESTRUNDO";
constexpr int kNameLength = 9;

bool NameDot(const Scene& s, int x, int y)
{
    if (s.nameCell <= 0) return false;
    return NameInk(s.nameCell, static_cast<int>(std::floor(x - s.nameX)), static_cast<int>(std::floor(y - s.nameY)));
}

// A box with rounded corners: a rim of `rimWidth` pixels around a dark slate like the panels'.
// 0 outside it.
uint32_t Box(const int (&rect)[4], uint32_t rim, int x, int y)
{
    const int x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3], r = 9, rimWidth = 2;
    if (x < x0 || y < y0 || x >= x1 || y >= y1) return 0;
    const int cx = std::clamp(x, x0 + r, x1 - 1 - r), cy = std::clamp(y, y0 + r, y1 - 1 - r);
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy > r * r) return 0;
    if (dx * dx + dy * dy > (r - rimWidth) * (r - rimWidth) || y < y0 + rimWidth || y >= y1 - rimWidth) return rim;
    return MixRGB(0x12171C, 0x1C232A, static_cast<float>(y - y0) / (y1 - y0));
}

// The dark boxes a scene keeps under the screens' choices, which are light grey at rest and
// white under the pointer: the main menu's choice row and the option lists in the middle (menu
// backgrounds), the in-race lists (race backgrounds), the "Press Any Key" line (its page).
constexpr int kRaceListBox[4] = {220, 124, 580, 436};
constexpr int kKeyLineBox[4] = {250, 390, 550, 438};

uint32_t SceneBox(Boxes boxes, int x, int y)
{
    switch (boxes) {
    case Boxes::kMenu:
        if (const uint32_t c = Box(kMenuBarBox, 0xB07818, x, y)) return c;
        return Box(kMenuListBox, 0x8090A0, x, y);
    case Boxes::kRace: return Box(kRaceListBox, 0x8090A0, x, y);
    case Boxes::kKeyPage: return Box(kKeyLineBox, 0x8090A0, x, y);
    default: return 0;
    }
}

// The ground line: level at kGroundTop, rising into the truck's hill and gently rolling beyond
// the middle third, where the lists stand.
float GroundLine(const Scene& s, float x)
{
    const float d = (x - s.hillX) / 120.0f;
    const float roll = (x < 220.0f || x > 580.0f) ? 6.0f * PortableSin(x * 0.03f) : 0.0f;
    return kGroundTop - s.hillRise * PortableExp(-d * d) - std::max(0.0f, roll);
}

// A side view of a high-wheeled truck: 0 nothing, 1 body, 2 trim (windows, tyres' hubs), 3 tyre.
int TruckPart(const Scene& s, float x, float y)
{
    const float k = s.truckScale;
    float u = (x - s.truckX) / k;   // from the rear wheel's centre, forwards positive
    if (s.truckFacesLeft) u = -u;
    const float ground = GroundLine(s, s.truckX + (s.truckFacesLeft ? -55.0f : 55.0f) * k);
    const float v = (ground - y) / k;   // up from the ground
    const float wheelR = 17.0f, wheelY = 17.0f;
    for (float wheelU : {0.0f, 110.0f}) {
        const float du = u - wheelU, dv = v - wheelY;
        const float r2 = du * du + dv * dv;
        if (r2 < 6.0f * 6.0f) return 2;
        if (r2 < wheelR * wheelR) return 3;
    }
    if (u > -22.0f && u < 132.0f && v > 26.0f && v < 46.0f) return 1;   // the chassis and bed
    if (u > 70.0f && u < 128.0f && v >= 46.0f && v < 78.0f) {           // the cab
        if (u > 82.0f && u < 120.0f && v > 54.0f && v < 72.0f) return 2; // its window
        return 1;
    }
    if (u > 60.0f && u < 70.0f && v >= 46.0f && v < 84.0f) return 1;    // the roll bar
    return 0;
}

uint32_t Draw(const Scene& s, int x, int y)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (const uint32_t box = SceneBox(s.boxes, x, y)) return box;
    switch (TruckPart(s, fx, fy)) {
    case 1: return s.truck;
    case 2: return s.truckTrim;
    case 3: return 0x141414;
    default: break;
    }
    const float line = GroundLine(s, fx);
    if (fy >= line) {
        // Calm ground: two close dark tones in long furrows.
        const float t = (fy - line) / (kH - line + 1.0f);
        const bool furrow = (static_cast<int>(fy + 0.15f * fx) / 18) % 2 == 0;
        return MixRGB(furrow ? s.ground : s.groundDark, s.groundDark, t);
    }
    if (NameDot(s, x, y)) return s.name;
    if (s.sun) {
        const float dx = fx - s.sunX, dy = fy - s.sunY;
        if (dx * dx + dy * dy < s.sunR * s.sunR) return s.sun;
    }
    // The far ridge, pale, sinks below the ground in the middle, where the lists stand.
    const float across = (fx - 400.0f) / 170.0f;
    const float middle = s.freeSky ? 0.0f : 100.0f * PortableExp(-across * across);
    if (fy > 380.0f - 40.0f * std::fabs(PortableSin(fx * 0.008f + s.hillX * 0.01f)) + middle) return s.hillFar;
    if (s.topStrip && fy < 58.0f) return MixRGB(0x0A1020, 0x141C30, fy / 58.0f);
    const float from = s.topStrip ? 58.0f : 0.0f;
    const float t = s.freeSky ? fy / kGroundTop : std::clamp((fy - from) / (kGroundTop - from), 0.0f, 1.0f);
    return MixRGB(s.skyHigh, s.skyLow, t);
}

// Scenes under screens: pale skies (relative luminance at least 0.9), dark ground (at most 0.03).
Scene Morning()
{
    return {0xF4F8FF, 0xFFF6EC, 0x23361C, 0x18260F, 0xEEF2F6, 0xC23A1E, 0x302820, 0x1C2A48, 0xFFF0B0,
            690.0f, 170.0f, 34.0f, 18.0f, 150.0f, 0, 600.0f, 0.9f, false, 650.0f, 28.0f, true, Boxes::kMenu, false};
}
Scene Noon()
{
    return {0xF2FAFF, 0xF8FCF2, 0x2E2A18, 0x1E1A0E, 0xECF4EE, 0x2E6AC8, 0x1A2030, 0x4A1A10, 0,
            0.0f, 0.0f, 0.0f, 18.0f, 150.0f, 0, 720.0f, 0.85f, true, 673.0f, 36.0f, true, Boxes::kMenu, false};
}
Scene Haze()
{
    return {0xFBF5FF, 0xF6F6F0, 0x2A1E22, 0x1A1216, 0xF2EEF4, 0xE0A020, 0x3A2A10, 0x24303A, 0xFFFFFF,
            120.0f, 330.0f, 26.0f, 18.0f, 150.0f, 0, 610.0f, 0.95f, false, 662.0f, 22.0f, true, Boxes::kMenu, false};
}
Scene Loading(int v)
{
    // The race's own tints, so that no race picture passes for a menu one.
    static const uint32_t kTints[3][4] = {{0xF0F6F4, 0xFAF4E8, 0x2A2414, 0x1A140A},
                                          {0xF6F2FA, 0xF0F4FA, 0x1C2A30, 0x101A20},
                                          {0xFFF8F0, 0xF2F6FA, 0x30201A, 0x1E120E}};
    Scene s = v == 0 ? Noon() : v == 1 ? Haze() : Morning();
    s.skyHigh = kTints[v][0];
    s.skyLow = kTints[v][1];
    s.ground = kTints[v][2];
    s.groundDark = kTints[v][3];
    s.topStrip = false;
    s.boxes = Boxes::kRace;
    s.nameY = 140.0f;
    s.truckFacesLeft = v != 1;
    s.truckX = v == 1 ? 600.0f : 740.0f;
    s.hillX = s.truckX + (s.truckFacesLeft ? -55.0f : 55.0f) * s.truckScale;
    return s;
}
Scene KeyPage()
{
    Scene s = Morning();
    s.topStrip = false;
    s.boxes = Boxes::kKeyPage;
    s.nameCell = 8;
    s.nameX = (kW - kNameLength * 6 * 8 + 8) / 2.0f;
    s.nameY = 130.0f;
    s.truckX = 740.0f;
    s.truckScale = 1.1f;
    s.truckFacesLeft = true;
    s.hillX = s.truckX - 55.0f * s.truckScale;
    s.sunX = 140.0f;
    s.sunY = 120.0f;
    return s;
}

// The slides stand under no screen: any sky, the name large, the truck anywhere.
Scene Slide(int k)
{
    static const uint32_t kSkies[8][2] = {{0x0C1830, 0x4A6A9A}, {0xF0C8A0, 0xF8E8D0}, {0x6A9ACA, 0xD0E8F8},
                                          {0x2A0A20, 0xC05A30}, {0xA8B8C8, 0xE8ECEE}, {0x081018, 0x203848},
                                          {0xF8E0A0, 0xFFF4D8}, {0x3A4A6A, 0xA0B0C8}};
    static const uint32_t kTrucks[8] = {0xE0E0E0, 0x2A50A0, 0xC02828, 0xF0C020, 0x208040, 0xE07018, 0x602080, 0x101010};
    Scene s = Morning();
    s.freeSky = true;
    s.topStrip = false;
    s.boxes = Boxes::kNone;
    s.skyHigh = kSkies[k % 8][0];
    s.skyLow = kSkies[k % 8][1];
    const bool dark = (s.skyHigh >> 16) < 0x60;
    s.name = dark ? 0xF0F0E0 : 0x202838;
    s.hillFar = MixRGB(s.skyLow, s.groundDark, 0.35f);
    s.truck = kTrucks[k % 8];
    s.truckTrim = 0x202428;
    s.nameCell = 6 + k % 3;
    s.nameX = 40.0f + 45.0f * k;
    s.nameY = 60.0f + 30.0f * (k % 4);
    s.truckX = 120.0f + 80.0f * ((k * 3) % 8);
    s.truckScale = 0.8f + 0.15f * (k % 4);
    s.truckFacesLeft = k % 2 == 1;
    s.hillX = s.truckX + (s.truckFacesLeft ? -55.0f : 55.0f) * s.truckScale;
    s.hillRise = 30.0f + 12.0f * (k % 5);
    s.sun = dark ? 0xF0F0D8 : 0xFFE890;
    s.sunX = s.nameX < 300.0f ? 680.0f : 120.0f;
    s.sunY = 90.0f + 15.0f * (k % 3);
    s.sunR = dark ? 22.0f : 40.0f;
    return s;
}

KPixmapDesc Paint(const Scene& s)
{
    return OpaquePicture(kW, kH, [&s](int x, int y) { return Draw(s, x, y); });
}

} // namespace

bool NameInk(int cell, int x, int y)
{
    if (cell <= 0 || x < 0 || y < 0) return false;
    const int u = x / cell, v = y / cell;
    if (v >= 7 || u >= kNameLength * 6) return false;
    const int letter = u / 6, column = u % 6;
    if (column == 5) return false;
    for (const Letter& l : kLetters)
        if (l.c == kName[letter]) return (l.rows[v] >> (4 - column)) & 1;
    return false;
}

KPixmapDesc TitleScenePicture(int id)
{
    switch (id) {
    case 1120: return Paint(Morning());
    case 1121: return Paint(Noon());
    case 1122: return Paint(Haze());
    case 1135:
    case 1136:
    case 1137: return Paint(Loading(id - 1135));
    case 2100: return Paint(KeyPage());
    default: break;
    }
    if (id >= 2101 && id <= 2108) return Paint(Slide(id - 2101));
    return KPixmapDesc{};
}

} // namespace kdata
