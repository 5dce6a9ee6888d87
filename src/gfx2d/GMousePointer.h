#pragma once
#include "gfx2d/GCursorImage.h"

// The pointer the game draws itself: a cursor image that follows the relative mouse movement.
// On a full screen it stays within its movement bounds; in a window it hands over to the system
// cursor when its hotspot leaves them and takes over again when the system cursor comes back.
class GMousePointer : public GCursorImage {
public:
    explicit GMousePointer(GApp* app);

    // Moves by (dx, dy), remembered as the last movement.
    void MoveBy(int dx, int dy) override;
    // Puts the top-left corner (not the hotspot) at (x, y) and the system cursor on the hotspot;
    // always invalidates.
    void SetPosition(int x, int y, int invalidate) override;
    void MoveTo(int x, int y, int invalidate) override { SetPosition(x, y, invalidate); }
    // 1: the system cursor takes over; 0: the pointer takes over again. Returns 1.
    int UseSystemCursor(int use);
    int IsUsingSystemCursor() const { return m_usingSystemCursor; }

private:
    GPoint ClientOrigin() const;

    int32_t m_usingSystemCursor = 0;
};
