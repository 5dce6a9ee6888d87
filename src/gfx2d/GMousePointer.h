#pragma once
#include "core/GMath.h"
#include "gfx2d/GWidget.h"

// Stand-in for the mouse pointer until the widget toolkit arrives: position, hotspot, movement
// bounds, button states and frame, moved as on a full screen.
class GMousePointer : public GWidget {
public:
    explicit GMousePointer(CGameApp* app) : GWidget(app) { SetType(30); }

    void SetPixmap(int pixmap) { m_pixmap = pixmap; }
    int GetPixmap() const { return m_pixmap; }
    void SetHotspot(int dx, int dy) { m_hotspot = {dx, dy}; }
    void SetBounds(const GRect& bounds) { m_bounds = bounds; }
    // Puts the top-left corner at (x, y).
    void SetPosition(int x, int y, int invalidate)
    {
        m_position = {x, y};
        m_lastMove = {x, y};
    }
    // Moves by (dx, dy), keeping the hotspot inside the bounds.
    void MoveBy(int dx, int dy)
    {
        m_lastMove = {dx, dy};
        int hx = m_position.x + dx + m_hotspot.x;
        int hy = m_position.y + dy + m_hotspot.y;
        hx = hx < m_bounds.x0 ? m_bounds.x0 : (hx >= m_bounds.x1 ? m_bounds.x1 - 1 : hx);
        hy = hy < m_bounds.y0 ? m_bounds.y0 : (hy >= m_bounds.y1 ? m_bounds.y1 - 1 : hy);
        m_position = {hx - m_hotspot.x, hy - m_hotspot.y};
    }
    GPoint GetPosition() const { return m_position; }
    GPoint GetHotspotPosition() const { return {m_position.x + m_hotspot.x, m_position.y + m_hotspot.y}; }
    GPoint LastMove() const { return m_lastMove; }
    const GRect& GetBounds() const { return m_bounds; }

    void SetPrimaryButton(int state) { m_primary = state; }
    int GetPrimaryButton() const { return m_primary; }
    void SetSecondaryButton(int state) { m_secondary = state; }
    int GetSecondaryButton() const { return m_secondary; }
    void SetFrame(int frame) { m_frame = frame; }
    int GetFrame() const { return m_frame; }
    int UseSystemCursor(int use) { return 1; }

private:
    int m_pixmap = 0;
    GPoint m_hotspot = {0, 0};
    GPoint m_position = {0, 0};
    GPoint m_lastMove = {0, 0};
    GRect m_bounds = {-10000, -10000, 10000, 10000};
    int m_primary = 0;
    int m_secondary = 0;
    int m_frame = 0;
};
