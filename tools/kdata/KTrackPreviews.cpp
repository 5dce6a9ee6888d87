#include "kdata/KTrackPreviews.h"

#include <cmath>
#include <cstdint>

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
    const float horizon = 70.0f + 10.0f * std::sin(fx * 0.045f);
    const float nearRidge = 110.0f + 14.0f * std::sin(fx * 0.03f + 1.3f);
    uint32_t c;
    if (y < horizon) {
        c = MixRGB(look.skyTop, look.skyHorizon, static_cast<float>(y) / horizon);
        if (look.lightning) {
            // A jagged fork from the top to the far hills.
            const float boltX = 150.0f + 12.0f * std::sin(static_cast<float>(y) * 0.35f) + 0.3f * static_cast<float>(y);
            if (std::fabs(fx - boltX) < 1.5f) c = 0xF0F0FF;
        }
    } else if (y < nearRidge) {
        c = MixRGB(look.hillFar, look.hillNear, (static_cast<float>(y) - horizon) / (nearRidge - horizon));
    } else {
        c = look.hillNear;
        // The road: a band that widens toward the viewer and sways across the valley.
        const float t = (static_cast<float>(y) - nearRidge) / (kTrackPreviewHeight - nearRidge);
        const float centre = 112.0f + 50.0f * std::sin(t * 3.0f);
        const float half = 6.0f + 26.0f * t;
        if (std::fabs(fx - centre) < half) c = look.road;
    }
    // Rain: thin streaks along the diagonal x - y / 3.
    const int along = (x - y / 3 + 1000) % look.rainSpacing;
    if (along == 0 && ((x * 7 + y) / 9) % 3 != 0) c = MixRGB(c, look.rain, 0.6f);
    return c;
}

const PreviewLook kLooks[kTrackPreviewCount] = {
    {0x5A7088, 0xA8B8C8, 0x3C6E32, 0x6C8A78, 0xC8B890, 0xE0E8F0, 11, false},
    {0x241432, 0x5A4070, 0x1E2E22, 0x383A52, 0x70685A, 0xB0B8D0, 5, true},
};

} // namespace

KPixmapDesc TrackPreview(int pixmapId)
{
    const int n = pixmapId - kFirstTrackPreview;
    if (n < 0 || n >= kTrackPreviewCount) return KPixmapDesc{};
    const PreviewLook& look = kLooks[n];
    return OpaquePicture(kTrackPreviewWidth, kTrackPreviewHeight, [&](int x, int y) { return ValleyPixel(look, x, y); });
}

} // namespace kdata
