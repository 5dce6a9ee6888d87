#pragma once
#include "gfx2d/GCursorImage.h"

// The pointer the game draws itself: a cursor image that follows the mouse movement (or, where
// the platform reports it, the system pointer's place). On a full screen it stays within its
// movement bounds; in a window it hands over to the system cursor when its hotspot leaves them and
// takes over again when the system cursor comes back.
class GMousePointer : public GCursorImage {
public:
    explicit GMousePointer(GApp* app);

    // Moves by (dx, dy), remembered as the last movement.
    void MoveBy(int dx, int dy) override;
    // Puts the top-left corner (not the hotspot) at (x, y) and the system cursor on the hotspot;
    // always invalidates.
    void SetPosition(int x, int y, int invalidate) override;
    void MoveTo(int x, int y, int invalidate) override { SetPosition(x, y, invalidate); }
    // While the system cursor stands in for it the pointer stays hidden; what the screens ask
    // meanwhile takes effect when it takes over again.
    void Show() override;
    void Hide() override;
    // 1: the system cursor takes over; 0: the pointer takes over again, its hotspot where the
    // system cursor stands. Returns 1.
    int UseSystemCursor(int use);
    int IsUsingSystemCursor() const { return m_usingSystemCursor; }
    // Where the platform's mouse is the system pointer itself (sys::kMouseReportsPosition): puts
    // the hotspot where the system pointer stands, without moving it, and hands over when that is
    // outside the window. 0, with nothing changed, elsewhere or when the place cannot be read.
    int PlaceAtSystemCursor();

private:
    GPoint ClientOrigin() const;

    int32_t m_usingSystemCursor = 0;
    int32_t m_wantShown = 1;   // the last Show (1) or Hide (0) asked of the pointer
};
