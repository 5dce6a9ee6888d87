#include "kdata/KMessageBoxPicture.h"

#include <cmath>

namespace kdata {

namespace {

constexpr int kCornerRadius = 12;
constexpr int kBorder = 3;
constexpr int kRuleY = 37;   // the line under the title

uint32_t Argb(int a, int r, int g, int b)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Distance of a pixel centre outside the rounded outline, 0 inside; negative values measure
// how far inside the outline a corner pixel lies.
float OutsideRounded(int x, int y, int w, int h, int radius)
{
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const float r = static_cast<float>(radius);
    const float cx = px < r ? r : (px > static_cast<float>(w) - r ? static_cast<float>(w) - r : px);
    const float cy = py < r ? r : (py > static_cast<float>(h) - r ? static_cast<float>(h) - r : py);
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(dx * dx + dy * dy) - r;
}

} // namespace

KPixmapDesc MessageBoxPicture()
{
    KPixmapDesc d;
    d.format = 32;
    d.alpha = true;
    d.width = kMessageBoxWidth;
    d.height = kMessageBoxHeight;
    d.argb.resize(static_cast<size_t>(d.width) * static_cast<size_t>(d.height));
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const float outside = OutsideRounded(x, y, d.width, d.height, kCornerRadius);
            uint32_t pixel;
            if (outside > 0.5f) {
                pixel = 0;
            } else if (outside > -static_cast<float>(kBorder)) {
                // The frame: a warm metal edge, antialiased on its outer side.
                const int a = outside > -0.5f ? static_cast<int>(255.0f * (0.5f - outside)) : 255;
                pixel = Argb(a, 196, 150, 64);
            } else if (y == kRuleY || y == kRuleY + 1) {
                pixel = Argb(255, 150, 112, 48);
            } else {
                // A dark plate, lighter at the top, and opaque: what stands behind a question (the
                // lines of a list, the options of a screen) would cross its text and its answers.
                const int shade = 60 - 40 * y / d.height;
                pixel = Argb(255, shade / 2, shade * 3 / 4, shade);
            }
            d.argb[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)] = pixel;
        }
    }
    return d;
}

bool AddMessageBoxPicture(KSet& set)
{
    if (set.PixmapId(static_cast<int>(set.entries.size())) != kMessageBoxPixmap) return false;
    set.AddPixmap(MessageBoxPicture());
    return true;
}

} // namespace kdata
