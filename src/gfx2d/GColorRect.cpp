/*
 * Paints a rectangle from four packed corner colours: the setters only store them, and Draw passes
 * them to the renderer.
 */
#include "gfx2d/GColorRect.h"

#include "gfx2d/GApp.h"
#include "gfx2d/GLabel.h"

GColorRect::GColorRect(GApp* owner) : GWidget(owner)
{
    SetType(kWidgetColorRect);
    AssignRect({0, 0, 1, 1});
}

void GColorRect::SetColor(GColor24 color)
{
    const uint32_t c = 0xFF000000u | ColorRGB(color);
    SetCorners(c, c, c, c);
}

void GColorRect::SetCorners(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    m_corners[0] = c0;
    m_corners[1] = c1;
    m_corners[2] = c2;
    m_corners[3] = c3;
}

void GColorRect::Draw()
{
    // Without an active renderer the call does nothing, and the colours stay stored.
    if (!m_visible || !m_owner->activeRend) return;
    m_owner->graphics.FillRectGradient(m_rect, m_corners[0], m_corners[1], m_corners[2], m_corners[3]);
}
