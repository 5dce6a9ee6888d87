#pragma once
#include <cstdint>

#include "render/GRend.h"

// A renderer whose frame grab delivers a known picture, as the window grab would: viewport-sized
// rows from the bottom up. Picture pixel (x, y), y counted from the top, of grab number n is
// Pixel(x, y, n); with `blocks` set every aligned 2 x 2 block has one colour, so that a halved
// picture has known pixels too. With `fromWindow` set it grabs through the base class.
class CaptureRend : public GRend {
public:
    CaptureRend(int x0, int y0, int x1, int y1) : GRend(nullptr) { SetViewportRect(x0, y0, x1, y1); }

    void SetViewportRect(int x0, int y0, int x1, int y1) { viewport = GRect{x0, y0, x1, y1}; }

    uint32_t Pixel(int x, int y, int n) const
    {
        if (blocks) {
            x /= 2;
            y /= 2;
        }
        const uint32_t blue = uint32_t(x * 29 + n * 7) & 0xFF;
        const uint32_t green = uint32_t(y * 53 + 11) & 0xFF;
        const uint32_t red = uint32_t((x + 3) * (y + 5) + n * 31) & 0xFF;
        const uint32_t fourth = uint32_t(200 + x + y) & 0xFF;
        return blue | green << 8 | red << 16 | fourth << 24;
    }

    void GrabFrame(uint32_t* buffer) override
    {
        if (fromWindow) {
            GRend::GrabFrame(buffer);
            return;
        }
        const int w = viewport.x1 - viewport.x0;
        const int h = viewport.y1 - viewport.y0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) buffer[row * w + x] = Pixel(x, h - 1 - row, grabs);
        ++grabs;
    }

    bool blocks = false;
    bool fromWindow = false;
    int grabs = 0;
};
