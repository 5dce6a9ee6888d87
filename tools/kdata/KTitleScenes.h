#pragma once
#include "kdata/KSetArchiveWriter.h"

namespace kdata {

// The full-screen pictures a new player meets first, drawn in code (800 x 600): the menu
// backgrounds 1120-1122, the race's backgrounds 1135-1137 under its loading and in-race screens,
// the "Press Any Key" page 2100 and the slideshow pictures 2101-2108. Each shows a truck on hills
// as a scene of its own; the page and the slides show the game's name, which over the screens
// the title picture carries. The pictures that carry screens keep calm areas where the screens
// put their texts: dark boxes under the choices (the main menu's choice row, the option lists, the
// key line), a pale sky around them (the loading heading in dark ink), dark ground under y 440
// (the yellow descriptions, step titles and level names) and, on the menu's, a dark strip at the
// top (the white version line). A size of 0 for any other id.
KPixmapDesc TitleScenePicture(int pixmapId);

// The dark box the menu backgrounds draw around the main menu's choice row (centred at y 68,
// ending at x 789): x0, y0, x1, y1, the ends exclusive.
constexpr int kMenuBarBox[4] = {270, 52, 798, 82};
// And the one under the option lists in the middle (four choices from y 180, 60 apart).
constexpr int kMenuListBox[4] = {220, 152, 580, 410};

// The game's name in the letters of the scenes, `cell` pixels per dot: whether (x, y), counted
// from the name's top-left corner, is ink; and the name's width and height.
bool NameInk(int cell, int x, int y);
constexpr int NameWidth(int cell) { return (9 * 6 - 1) * cell; }
constexpr int NameHeight(int cell) { return 7 * cell; }

} // namespace kdata
