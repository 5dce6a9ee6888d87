#pragma once
#include <string>
#include <vector>

#include "menu/CPlaneNavBar.h"

class CDriverDatabase;
class GLabel;
class GMenuButton;
class GSelector;
class GTextRow;
class GTimeDisplay;

// The best twenty results of one track in one game mode, ten rows a page. In the menu the player
// picks the track (among those that suit the mode) and the mode; after a race it shows the track
// just raced and leads back to the results or on to the try-again question. Which track, mode and
// page are shown lives in the driver database, so the choice outlives the screen.
class CPlaneScoreboard : public CPlaneNavBar {
public:
    static constexpr int kRows = 10;

    explicit CPlaneScoreboard(GApp* app);
    ~CPlaneScoreboard() override;

    int OnMessage(const GMessage& message) override;
    // Clamps the stored choice, lists the tracks that suit the mode and fills the ten rows.
    void FillRanks();

    struct Row {
        GLabel* position;
        GLabel* name;
        GLabel* wrecks;
        GTimeDisplay* time;
        GLabel* rank;
    };
    const Row& RowAt(int k) const { return m_rows[k]; }
    GSelector* TrackSelector() const { return m_tracks; }
    GTextRow* ModeRow() const { return m_modes; }
    GLabel* WrecksHead() const { return m_wrecksHead; }
    GMenuButton* PrevButton() const { return m_prev; }
    GMenuButton* NextButton() const { return m_next; }
    GMenuButton* ResultsButton() const { return m_results; }
    // The result entries the selector lists, in its order.
    const std::vector<int>& Listed() const { return m_listed; }
    const std::vector<std::string>& ListedNames() const { return m_names; }

private:
    CDriverDatabase* Drivers() const;
    void SelectListedByIndex();

    bool m_inRace;
    GSelector* m_tracks = nullptr;
    GTextRow* m_modes = nullptr;
    GLabel* m_heading = nullptr;
    GLabel* m_modeName = nullptr;
    GMenuButton* m_results = nullptr;
    GMenuButton* m_prev = nullptr;
    GMenuButton* m_next = nullptr;
    GLabel* m_wrecksHead = nullptr;
    Row m_rows[kRows] = {};
    std::vector<int> m_listed;
    std::vector<std::string> m_names;
};
