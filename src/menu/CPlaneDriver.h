#pragma once
#include <string>

#include "menu/CPlaneNavBar.h"

class CDriverDatabase;
class GLabel;
class GListHighlight;
class GTextRow;

// The driver step of a race set-up: the human drivers, one name a line, the current player
// slot's driver highlighted, and the actions that add, rename and delete drivers. In split
// screen the second player's list leaves out the first player's driver, and the two players
// always hold two different drivers (the first player taking the second's driver swaps them).
class CPlaneDriver : public CPlaneNavBar {
public:
    static constexpr int kLines = 10;

    explicit CPlaneDriver(GApp* app);
    ~CPlaneDriver() override;

    int OnMessage(const GMessage& message) override;
    // Lists the drivers without the skipped one and highlights the current slot's driver.
    void FillList();
    // Takes the typed name as a new driver or as the highlighted driver's new name.
    void CommitName();

    // The driver index of the list row, or -1.
    int DriverOfRow(int row) const;
    // The driver left out of the list (-1 for none).
    int SkippedDriver() const { return m_skipped; }
    GLabel* Line(int i) const { return i >= 0 && i < kLines ? m_lines[i] : nullptr; }
    GListHighlight* Highlight() const { return m_highlight; }
    int EditMode() const { return m_editMode; }
    std::string& NameBuffer() { return m_name; }

private:
    CDriverDatabase* Drivers() const;
    int CurrentDriver() const;
    void ShowInfo(int big, const char* titleEnglish, const std::string& text);
    void OpenEntry(const char* titleEnglish, const char* text);
    void AskDelete();
    void DeleteConfirmed();
    int OnBack();
    // Two players on one driver (a hand-made file, an earlier version) share its controls and
    // truck: the second player takes the first other driver.
    void SeparateSlots();
    void ChooseDriver(int driver);
    // Computer drivers named like `name` take " <AI>" after theirs, in their table and results.
    void MarkClashingComputerDrivers(const std::string& name);

    GLabel* m_heading = nullptr;
    GListHighlight* m_highlight = nullptr;
    GLabel* m_lines[kLines] = {};
    GTextRow* m_actions = nullptr;
    int m_skipped = -1;
    int m_listed = 0;        // rows shown (at most kLines)
    int m_editMode = 0;      // 0 new driver, 1 rename
    int m_deleting = -1;     // the driver the delete question names
    std::string m_name;      // what the entry box writes
};
