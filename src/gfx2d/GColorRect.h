#pragma once
#include "gfx2d/GWidget.h"

// A rectangle filled with four corner colours (0xAARRGGBB), drawn through the renderer.
class GColorRect : public GWidget {
public:
    explicit GColorRect(GApp* owner);
    void Draw() override;
    // The rectangle only: the widget's width and height stay as they were.
    void SetRect(const GRect& rect) { m_rect = rect; }
    // Every corner gets the colour with alpha 255.
    void SetColor(GColor24 color);
    // Corners in the order (x0, y0), (x0, y1), (x1, y1), (x1, y0).
    void SetCorners(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    uint32_t Corner(int i) const { return m_corners[i & 3]; }

private:
    uint32_t m_corners[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
};
