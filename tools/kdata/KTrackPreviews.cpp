#include "kdata/KTrackPreviews.h"

#include <cmath>
#include <cstdint>

#include "core/GPortableMath.h"

namespace kdata {

namespace {

struct PreviewLook {
    uint32_t skyTop, skyHorizon;
    uint32_t hillNear, hillFar;
    uint32_t road;
    uint32_t rain;
    int rainSpacing;   // pixels between streaks along a row
    bool lightning;
};

// A valley under the sky: two rows of hills, the track winding across the near one and rain
// streaks slanting over everything.
uint32_t ValleyPixel(const PreviewLook& look, int x, int y)
{
    const float fx = static_cast<float>(x);
    const float horizon = 70.0f + 10.0f * PortableSin(fx * 0.045f);
    const float nearRidge = 110.0f + 14.0f * PortableSin(fx * 0.03f + 1.3f);
    uint32_t c;
    if (y < horizon) {
        c = MixRGB(look.skyTop, look.skyHorizon, static_cast<float>(y) / horizon);
        if (look.lightning) {
            // A jagged fork from the top to the far hills.
            const float boltX = 150.0f + 12.0f * PortableSin(static_cast<float>(y) * 0.35f) + 0.3f * static_cast<float>(y);
            if (std::fabs(fx - boltX) < 1.5f) c = 0xF0F0FF;
        }
    } else if (y < nearRidge) {
        c = MixRGB(look.hillFar, look.hillNear, (static_cast<float>(y) - horizon) / (nearRidge - horizon));
    } else {
        c = look.hillNear;
        // The road: a band that widens toward the viewer and sways across the valley.
        const float t = (static_cast<float>(y) - nearRidge) / (kTrackPreviewHeight - nearRidge);
        const float centre = 112.0f + 50.0f * PortableSin(t * 3.0f);
        const float half = 6.0f + 26.0f * t;
        if (std::fabs(fx - centre) < half) c = look.road;
    }
    // Rain: thin streaks along the diagonal x - y / 3.
    const int along = (x - y / 3 + 1000) % look.rainSpacing;
    if (along == 0 && ((x * 7 + y) / 9) % 3 != 0) c = MixRGB(c, look.rain, 0.6f);
    return c;
}

// The quarry from above its cliffs: the sky over the far cliff top, the cliff faces in bands of
// rock, and the floor with the lap's ring, the island in its middle and three of its arches.
uint32_t QuarryPixel(int x, int y)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float skyline = 34.0f + 4.0f * PortableSin(fx * 0.11f) + 2.0f * PortableSin(fx * 0.37f);
    if (fy < skyline) return MixRGB(0x2E6CC8, 0x9CC4EE, fy / skyline);
    constexpr float kFloorTop = 66.0f;
    if (fy < kFloorTop) {
        const uint32_t rock = MixRGB(0x8A8478, 0x5E5A52, (fy - skyline) / (kFloorTop - skyline));
        return y % 9 == 0 ? MixRGB(rock, 0x000000, 0.15f) : rock;
    }
    // The floor seen at a slant: the lap an ellipse about the floor's middle.
    constexpr float kCx = 112.0f, kCy = 118.0f, kRx = 92.0f, kRy = 40.0f, kLap = 0.75f;
    const float u = (fx - kCx) / kRx, v = (fy - kCy) / kRy;
    uint32_t c = ((x * 5 + y * 3) / 4) % 7 == 0 ? 0xB8B0A0 : 0xC8C0B0;
    if (std::fabs(std::sqrt(u * u + v * v) - kLap) < 0.09f) c = 0x8A8070;
    if (std::fabs(v) < 0.06f && std::fabs(u) < 0.3f) c = 0x9AA6B4;
    // Arches at both ends of the ring and at its near side: two red posts under a beam.
    const float arches[3][2] = {{kCx - kLap * kRx, kCy}, {kCx + kLap * kRx, kCy}, {kCx, kCy + kLap * kRy}};
    for (const auto& a : arches) {
        const float dx = fx - a[0], dy = fy - a[1];
        const bool post = std::fabs(std::fabs(dx) - 12.0f) < 1.5f && dy > -14.0f && dy < 0.0f;
        const bool beam = std::fabs(dx) < 13.5f && dy > -15.0f && dy < -12.0f;
        if (post || beam) c = 0xC83020;
    }
    return c;
}

const PreviewLook kLooks[2] = {
    {0x5A7088, 0xA8B8C8, 0x3C6E32, 0x6C8A78, 0xC8B890, 0xE0E8F0, 11, false},
    {0x241432, 0x5A4070, 0x1E2E22, 0x383A52, 0x70685A, 0xB0B8D0, 5, true},
};

} // namespace

KPixmapDesc TrackPreview(int pixmapId)
{
    const int n = pixmapId - kFirstTrackPreview;
    if (n < 0 || n >= kTrackPreviewCount) return KPixmapDesc{};
    if (n == 2) return OpaquePicture(kTrackPreviewWidth, kTrackPreviewHeight, QuarryPixel);
    const PreviewLook& look = kLooks[n];
    return OpaquePicture(kTrackPreviewWidth, kTrackPreviewHeight, [&](int x, int y) { return ValleyPixel(look, x, y); });
}

} // namespace kdata
