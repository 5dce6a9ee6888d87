#pragma once

// The shortcut keys of the two modes, made into the platform's accelerator tables: table 100 for
// a menu run, 101 for a race. The table that is current (GApp::accelerators) turns its key-downs
// into commands (window message kWmCommand) before the window procedure sees them. The tables are
// written here rather than in a resource file: Windows makes them with CreateAcceleratorTableA
// and applies them with TranslateAccelerator; the Linux pump matches them by the same rule.
constexpr int kAcceleratorsMenu = 100;
constexpr int kAcceleratorsRace = 101;

// The table of that id (made once, kept for the run), or null for an id that has none.
void* LoadAcceleratorTable(int id);
