/*
 * Draws one frame of a pixmap at the widget's own shade level, and resizes and invalidates the
 * widget when the frame changes.
 */
#include "gfx2d/GPicture.h"

#include "gfx2d/GApp.h"

GPicture::GPicture(GApp* owner) : GWidget(owner)
{
    SetType(kWidgetPicture);
    m_frameCount = 1;
}

GPicture::GPicture(GApp* owner, int pixmap) : GWidget(owner)
{
    SetType(kWidgetPicture);
    SetPixmap(pixmap);
}

GPicture::GPicture(GApp* owner, int pixmap, int x, int y) : GPicture(owner, pixmap)
{
    MoveTo(x, y, 1);
}

void GPicture::SetFrame(int frame)
{
    if (frame == m_frame) return;
    frame = ClampFrame(frame);
    m_frame = frame;
    GRect r = {0, 0, 0, 0};
    GPoint size = {0, 0};
    // When the lookup fails the old size stays, but the new frame is kept and the widget still
    // invalidated.
    if (m_owner->graphics.GetPixmapRect(r, &size, 0, static_cast<uint32_t>(m_pixmap), frame)) SetSize(size.x, size.y);
    Invalidate();
}

void GPicture::Draw()
{
    if (!m_visible) return;
    GraphicServer::SetShadeLevel(m_alpha);
    m_owner->graphics.DrawPixmapInRect(static_cast<uint32_t>(m_pixmap), m_rect, m_frame, 0);
    // The level is shared by later drawing, so it goes back to 255.
    GraphicServer::SetShadeLevel(255);
}

GAnimPicture::GAnimPicture(GApp* owner) : GPicture(owner)
{
    SetType(kWidgetAnimPicture);
}
