#pragma once
#include "gfx2d/GCursorImage.h"

// The pointer the game draws itself: a cursor image that follows the mouse movement (or, where
// the platform reports it, the system pointer's place). On a full screen it stays within its
// movement bounds; in a window it hands over to the system cursor when its hotspot leaves them and
// takes over again when the system cursor comes back.
//
// Whether the pointer is shown is one flag: what the screens last asked for (Show, Hide,
// SetVisible, SetEnabled), read by IsVisible and IsEnabled. It is what a screen saves and gives
// back. The hand-over never touches it: while the system cursor stands in, the pointer is only
// not drawn (IsDrawn), and it is drawn again as asked when it takes over.
class GMousePointer : public GCursorImage {
public:
    explicit GMousePointer(GApp* app);

    // Moves by (dx, dy), remembered as the last movement.
    void MoveBy(int dx, int dy) override;
    // Puts the top-left corner (not the hotspot) at (x, y) and the system cursor on the hotspot;
    // always invalidates.
    void SetPosition(int x, int y, int invalidate) override;
    void MoveTo(int x, int y, int invalidate) override { SetPosition(x, y, invalidate); }
    void Draw() override;
    // On the screen now: shown, and not stood in for by the system cursor.
    int IsDrawn() const { return m_visible && !m_usingSystemCursor; }
    // 1: the system cursor takes over; 0: the pointer takes over again, its hotspot where the
    // system cursor stands. Returns 1.
    int UseSystemCursor(int use);
    int IsUsingSystemCursor() const { return m_usingSystemCursor; }
    // Where the platform's mouse is the system pointer itself (sys::kMouseReportsPosition): puts
    // the hotspot where the system pointer stands, without moving it, and hands over when that is
    // outside the window. 0, with nothing changed, elsewhere or when the place cannot be read.
    int PlaceAtSystemCursor();

    // Screens that must be answerable with the mouse hold the pointer shown (GPointerShownWhile).
    // Every hold shows it; the first remembers whether the screens had it shown, and the last to
    // be released gives that back. A screen that replaces another is made before the other goes,
    // so the holds overlap and the pointer stays through the change, whatever order they end in.
    void HoldShown();
    void ReleaseShown();

private:
    GPoint ClientOrigin() const;

    int32_t m_usingSystemCursor = 0;
    int m_shownHolds = 0;
    int m_shownBeforeHolds = 1;
};

// Keeps a pointer shown for as long as it lives, for a screen that must be answerable with the
// mouse (a question, the in-race screens): a pointer the screens had hidden is shown, and hidden
// again when the last such screen goes. One that was shown is left as the screens ask meanwhile.
class GPointerShownWhile {
public:
    explicit GPointerShownWhile(GMousePointer* pointer);
    ~GPointerShownWhile();
    GPointerShownWhile(const GPointerShownWhile&) = delete;
    GPointerShownWhile& operator=(const GPointerShownWhile&) = delete;

private:
    GMousePointer* m_pointer;
};
