/*
 * Shows a pointer as a pixmap positioned by its hotspot. Moves are given as hotspot positions and
 * turned into a rectangle, whose corner is then saved for GetHotspotPosition. The button and mark
 * setters store their state and request a redraw, but Draw uses only the pixmap, rectangle and
 * frame.
 */
#include "gfx2d/GCursorImage.h"

#include "gfx2d/GApp.h"

GCursorImage::GCursorImage(GApp* owner) : GWidget(owner)
{
    SetType(kWidgetCursorImage);
    m_frameCount = 1;
}

void GCursorImage::SetPixmap(int pixmap)
{
    TakePixmap(pixmap);
    m_lastMove = {0, 0};
    m_mark = 0;
    m_markWords[0] = m_markWords[1] = 0;
    m_markTime = 300;
}

void GCursorImage::SetFrame(int frame)
{
    if (frame == m_frame) return;
    m_frame = ClampFrame(frame);
    Invalidate();
}

void GCursorImage::MoveTo(int x, int y, int invalidate)
{
    // With the hotspot at (5, 3), a move to (100, 50) puts the top left corner at (95, 47).
    SetRectKeepSize(x - m_hotspot.x, y - m_hotspot.y);
    if (invalidate) Invalidate();
    // Has to follow the rectangle change, because it copies the corner from m_rect.
    SavePosition();
}

void GCursorImage::MoveBy(int dx, int dy)
{
    MoveTo(dx, dy, 1);
    Invalidate();
}

void GCursorImage::SetEnabled(int enabled)
{
    if (enabled)
        Show();
    else
        Hide();
}

void GCursorImage::SetPrimaryButton(int state)
{
    m_primary = state;
    Invalidate();
}

void GCursorImage::SetSecondaryButton(int state)
{
    m_secondary = state;
    Invalidate();
}

void GCursorImage::SetButtonWordC(int word)
{
    m_wordC = word;
    Invalidate();
}

void GCursorImage::SetButtonWordD(int word)
{
    m_wordD = word;
    Invalidate();
}

void GCursorImage::SetMark()
{
    m_mark = 1;
    Invalidate();
}

void GCursorImage::ClearMark()
{
    m_mark = 0;
    Invalidate();
}

void GCursorImage::Draw()
{
    if (!m_visible) return;
    m_owner->graphics.DrawPixmapInRect(static_cast<uint32_t>(m_pixmap), m_rect, m_frame, 0);
}
