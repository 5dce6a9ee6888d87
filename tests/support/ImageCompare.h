#pragma once
// Comparing two frames of the same size, 4 bytes a pixel (blue, green, red and a fourth byte
// that is not compared), top row first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/GMath.h"

namespace testsupport {

// Whether blue, green and red of the two pixels differ by at most `tolerance` each.
inline bool ClosePixels(const uint8_t* a, const uint8_t* b, int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > tolerance) return false;
    return true;
}

// Pixels of `a` within the region whose colour `b` has nowhere within `reach` pixels (within
// `tolerance` a channel), as "(x, y) RRGGBB".
inline std::vector<std::string> Unmatched(const uint8_t* a, const uint8_t* b, int width, int height,
                                          int tolerance, int reach, GRect region)
{
    std::vector<std::string> out;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            const uint8_t* want = a + 4 * (static_cast<size_t>(y) * width + x);
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < width && v < height)
                        found = ClosePixels(want, b + 4 * (static_cast<size_t>(v) * width + u), tolerance);
                }
            if (!found) {
                char text[64];
                std::snprintf(text, sizeof text, "(%d, %d) %02X%02X%02X", x, y, want[2], want[1], want[0]);
                out.push_back(text);
            }
        }
    return out;
}

// The first lines of a list, one a line, for a failure message.
inline std::string FirstOf(const std::vector<std::string>& lines, size_t most = 12)
{
    std::string text;
    for (size_t i = 0; i < lines.size() && i < most; ++i) text += lines[i] + "\n";
    return text;
}

} // namespace testsupport
