#pragma once
#include "menu/CPlaneNavBar.h"

class GLabel;
class GListHighlight;
class GTextRow;

// The servers screen of a network set-up: host a game, or join one of the servers that browsing
// the local network found. The list is refilled whenever the browse reports a change.
class CPlaneServers : public CPlaneNavBar {
public:
    static constexpr int kRows = 6;
    static constexpr int kColumns = 4;   // computer name, player, game mode, stage

    explicit CPlaneServers(GApp* app);
    ~CPlaneServers() override;

    int OnMessage(const GMessage& message) override;
    virtual void FillServers();
    // Joins the highlighted server (or the only one); tells the player why when it cannot.
    void JoinSelected();

    GTextRow* ActionRow() const { return m_actions; }
    GListHighlight* Highlight() const { return m_highlight; }
    GLabel* Cell(int row, int column) const { return m_cells[row][column]; }
    GLabel* InfoLine(int line) const { return m_info[line ? 1 : 0]; }

private:
    void ShowInfoBox(const char* english);

    GTextRow* m_actions = nullptr;
    GListHighlight* m_highlight = nullptr;
    GLabel* m_heads[kColumns] = {};
    GLabel* m_cells[kRows][kColumns] = {};
    GLabel* m_info[2] = {};
};
