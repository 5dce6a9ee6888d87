#include "gfx2d/GPicture.h"

#include "core/CGameApp.h"
#include "core/GLog.h"

int PixmapFrameCount(CGameApp* owner, int pixmap)
{
    int count = owner->graphics.GetFrameCount(static_cast<uint32_t>(pixmap));
    if (count >= 1) return count;
    if (pixmap) LogWarning("Widget pixmap %d is not loaded", pixmap);
    return 1;
}

GPicture::GPicture(CGameApp* owner) : GWidget(owner)
{
    SetType(kWidgetPicture);
    m_frameCount = 1;
}

GPicture::GPicture(CGameApp* owner, int pixmap) : GWidget(owner)
{
    SetType(kWidgetPicture);
    SetPixmap(pixmap);
}

GPicture::GPicture(CGameApp* owner, int pixmap, int x, int y) : GPicture(owner, pixmap)
{
    MoveTo(x, y, 1);
}

void GPicture::SetPixmap(int pixmap)
{
    m_pixmap = pixmap;
    m_frame = 0;
    m_frameCount = PixmapFrameCount(m_owner, pixmap);
    GRect r = {0, 0, 0, 0};
    GPoint size = {0, 0};
    if (!m_owner->graphics.GetPixmapRect(r, &size, 0, static_cast<uint32_t>(pixmap), 0)) size = {0, 0};
    SetSize(size.x, size.y);
}

void GPicture::SetFrame(int frame)
{
    if (frame == m_frame) return;
    if (frame > m_frameCount - 1) frame = m_frameCount - 1;
    if (frame < 0) frame = 0;
    m_frame = frame;
    GRect r = {0, 0, 0, 0};
    GPoint size = {0, 0};
    if (m_owner->graphics.GetPixmapRect(r, &size, 0, static_cast<uint32_t>(m_pixmap), frame)) SetSize(size.x, size.y);
    Invalidate();
}

void GPicture::Draw()
{
    if (!m_visible) return;
    GraphicServer::SetShadeLevel(m_alpha);
    m_owner->graphics.DrawPixmapInRect(static_cast<uint32_t>(m_pixmap), m_rect, m_frame, 0);
    GraphicServer::SetShadeLevel(255);
}

GAnimPicture::GAnimPicture(CGameApp* owner) : GPicture(owner)
{
    SetType(kWidgetAnimPicture);
}
