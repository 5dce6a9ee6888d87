#pragma once

// The system cursor, for the moments the game's own pointer hands over to it (a windowed game
// whose pointer left the client area) and takes over again. Screen coordinates.
namespace sys {

// The system's arrow becomes the cursor shown over the window.
void SelectArrowCursor();
// Puts the system cursor at a screen position.
void SetCursorPosition(int x, int y);
// Shows or hides the system cursor.
void SetCursorShown(bool shown);

// What was last asked of the system cursor, so that headless runs can see the hand-over.
struct CursorRequests {
    int x = 0;
    int y = 0;
    int shown = -1;   // -1 never set
    int arrow = 0;    // times the arrow was selected
};
CursorRequests& LastCursorRequests();

} // namespace sys
