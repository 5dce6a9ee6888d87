#pragma once

// Input made as a person at the keyboard and mouse would make it, delivered through the platform
// (Linux: SDL events pushed into SDL's queue; Windows: messages posted to the window) so that it
// takes the whole path through the message pump. Used by tests and scripted runs.
namespace sys {

// A physical key by its USB usage number (sys/SysKeyTable.h). Ctrl, Shift and Alt keys injected
// here are held for the keys that follow until they are injected up again.
void InjectKey(void* window, int usage, bool down);

// Text typed into the window (UTF-8), as the keyboard layout would deliver it.
void InjectText(void* window, const char* text);

// The pointer moved to (x, y) of the client area (outside it too). Linux moves the system
// pointer itself, whose motion the display then reports.
void InjectMouseMove(void* window, int x, int y);

// Button 0 left, 1 right; clicks 2 is the second press of a double click.
void InjectMouseButton(void* window, int button, bool down, int clicks, int x, int y);

// The user asked to close the window.
void InjectClose(void* window);

// The window became active or inactive.
void InjectActivation(void* window, bool active);

} // namespace sys
