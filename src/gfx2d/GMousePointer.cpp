#include "gfx2d/GMousePointer.h"

#include "gfx2d/GApp.h"
#include "sys/SysCursor.h"
#include "sys/SysInput.h"
#include "sys/SysWindow.h"

GMousePointer::GMousePointer(GApp* app) : GCursorImage(app) {}

GPoint GMousePointer::ClientOrigin() const
{
    const GRect client = m_owner->ClientRect();
    return {client.x0, client.y0};
}

void GMousePointer::MoveBy(int dx, int dy)
{
    SetRectKeepSize(m_rect.x0 + dx, m_rect.y0 + dy);
    m_lastMove = {dx, dy};
    GPoint p = {m_rect.x0 + m_hotspot.x, m_rect.y0 + m_hotspot.y};
    if (m_owner->Windowed()) {
        if (p.x < m_bounds.x0 || p.y < m_bounds.y0 || p.x >= m_bounds.x1 || p.y >= m_bounds.y1) {
            // Outside too the pointer keeps its place: the next move is measured from where the
            // system pointer really is, and taking over again compares against it.
            SavePosition();
            UseSystemCursor(1);
            return;
        }
    } else {
        p.x = p.x < m_bounds.x0 ? m_bounds.x0 : (p.x > m_bounds.x1 - 1 ? m_bounds.x1 - 1 : p.x);
        p.y = p.y < m_bounds.y0 ? m_bounds.y0 : (p.y > m_bounds.y1 - 1 ? m_bounds.y1 - 1 : p.y);
        SetRectKeepSize(p.x - m_hotspot.x, p.y - m_hotspot.y);
    }
    SavePosition();
    Invalidate();
}

void GMousePointer::SetPosition(int x, int y, int)
{
    m_lastMove = {x, y};
    SetRectKeepSize(x, y);
    GPoint origin = ClientOrigin();
    sys::SetCursorPosition(x + m_hotspot.x + origin.x, y + m_hotspot.y + origin.y);
    SavePosition();
    Invalidate();
}

int GMousePointer::PlaceAtSystemCursor()
{
    int x = 0, y = 0;
    if (!sys::kMouseReportsPosition || !m_owner->window || !sys::GetCursorPosition(&x, &y)) return 0;
    GPoint origin = ClientOrigin();
    SetRectKeepSize(x - origin.x - m_hotspot.x, y - origin.y - m_hotspot.y);
    MoveBy(0, 0);   // the bounds decide: a hand-over in a window, the edge on a full screen
    return 1;
}

void GMousePointer::Draw()
{
    if (!m_usingSystemCursor) GCursorImage::Draw();
}

int GMousePointer::UseSystemCursor(int use)
{
    GPoint origin = ClientOrigin();
    if (use == 1 && !m_usingSystemCursor) {
        m_owner->input.SetMouseCapture(0);
        Invalidate();   // its place is drawn again without it
        m_usingSystemCursor = 1;
        sys::SelectArrowCursor();
        sys::SetCursorPosition(m_rect.x0 + m_hotspot.x + origin.x, m_rect.y0 + m_hotspot.y + origin.y);
        sys::SetCursorShown(true);
    } else if (use == 0 && m_usingSystemCursor) {
        m_usingSystemCursor = 0;
        // Where the system cursor cannot be read, the pointer stays where it left.
        int x = m_rect.x0 + origin.x, y = m_rect.y0 + origin.y;
        sys::GetCursorPosition(&x, &y);
        sys::SetCursorShown(false);
        // The hotspot goes where the system pointer stands, so taking over never nudges it; it is
        // drawn there when the screens ask for it.
        SetPosition(x - origin.x - m_hotspot.x, y - origin.y - m_hotspot.y, 1);
        m_owner->queue.Post(kMsgPriority);
        m_owner->input.SetMouseCapture(1);
        m_owner->input.FlushMouse();
    }
    return 1;
}

void GMousePointer::HoldShown()
{
    if (m_shownHolds++ == 0) m_shownBeforeHolds = IsVisible();
    if (!IsVisible()) Show();
}

void GMousePointer::ReleaseShown()
{
    if (m_shownHolds <= 0) return;
    if (--m_shownHolds == 0 && !m_shownBeforeHolds) Hide();
}

GPointerShownWhile::GPointerShownWhile(GMousePointer* pointer) : m_pointer(pointer)
{
    if (m_pointer) m_pointer->HoldShown();
}

GPointerShownWhile::~GPointerShownWhile()
{
    if (m_pointer) m_pointer->ReleaseShown();
}
