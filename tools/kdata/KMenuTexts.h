#pragma once

class GConfig;

namespace kdata {

// The texts of the menus that have no English default worth showing: the two lines under "Press
// Any Key" and the descriptions of the option lists' entries. Only missing ones are written, so a
// translation or a player's own text stays.
void WriteDemoMenuTexts(GConfig& config);

} // namespace kdata
