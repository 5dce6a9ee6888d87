/*
 * Draws a clickable picture whose frame follows its pointer state and check mark; the setters only
 * store a change and invalidate, and Draw picks the frame afresh.
 */
#include "gfx2d/GButton.h"

#include "gfx2d/GApp.h"

GButton::GButton(GApp* owner, int pixmap, int messageId) : GWidget(owner)
{
    SetType(kWidgetButton);
    SetPixmap(pixmap, messageId);
    MoveToPixmapPosition();
}

void GButton::SetPixmap(int pixmap, int messageId)
{
    TakePixmap(pixmap);
    m_messageId = messageId;
    m_state = 0;
    m_checked = 0;
}

void GButton::SetState(int state)
{
    if (state == m_state) return;
    m_state = state;
    Invalidate();
}

void GButton::SetDisabled(int disabled)
{
    if (!m_layout) return;
    m_disabled = disabled;
    Invalidate();
}

void GButton::SetChecked(int checked)
{
    if (checked == m_checked) return;
    m_checked = checked;
    Invalidate();
}

// With two frames, mouse over and pressed both show frame 1. With four, mouse over shows 2, or 3
// when checked, and pressed shows 3.
int GButton::FrameForState() const
{
    const int n = m_frameCount;
    int f = 0;
    switch (m_state) {
    case 0: f = m_checked ? 1 : 0; break;
    case 1: f = n > 2 ? (m_checked ? 3 : 2) : 1; break;
    case 2: f = n > 3 ? 3 : 1; break;
    default: f = 0; break;
    }
    return ClampFrame(f);
}

void GButton::Draw()
{
    if (!m_visible) return;
    GraphicServer::SetShadeLevel(m_alpha);
    m_owner->graphics.DrawPixmapInRect(static_cast<uint32_t>(m_pixmap), m_rect, FrameForState(), 0);
    // The shade level is shared by later drawing, so it goes back to 255.
    GraphicServer::SetShadeLevel(255);
}
