#pragma once
#include <string>

#include "menu/CPlaneNavBar.h"

class GLabel;

// The gather-players screen of a network set-up: the session's players with their computer,
// truck and set-up stage while everyone gets ready, and the last text the session received,
// shown for three seconds. Only the server goes on from here, to the track.
class CPlaneNet : public CPlaneNavBar {
public:
    static constexpr int kRows = 4;
    static constexpr int kColumns = 4;   // computer name, player, truck, stage
    static constexpr int kMessageMs = 3000;

    explicit CPlaneNet(GApp* app);
    ~CPlaneNet() override;

    int OnMessage(const GMessage& message) override;
    virtual void FillPlayers();

    GLabel* Heading() const { return m_heading; }
    GLabel* Cell(int row, int column) const { return m_cells[row][column]; }
    GLabel* MessageLine() const { return m_message; }
    GLabel* InfoLine(int line) const { return m_info[line ? 1 : 0]; }

private:
    GLabel* m_heading = nullptr;
    GLabel* m_heads[kColumns] = {};
    GLabel* m_cells[kRows][kColumns] = {};
    GLabel* m_message = nullptr;
    GLabel* m_info[2] = {};
    std::string m_reported;   // the rows as last written to the report
};
