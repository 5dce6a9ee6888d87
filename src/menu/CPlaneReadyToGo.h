#pragma once
#include <memory>

#include "menu/CPlaneNavBar.h"

class CDriverDatabase;
class CRaceOptionRows;
class GLabel;
class GSelector;
class GTimeDisplay;

// The last step of a race set-up: what the race will be (track, game mode, the result to beat,
// the drivers and trucks with their ranks), the default camera, the split-screen orientation and
// each player's controls. Continue checks the chosen controllers and starts the race.
class CPlaneReadyToGo : public CPlaneNavBar {
public:
    static constexpr int kMaxRows = 4;

    explicit CPlaneReadyToGo(GApp* app);
    ~CPlaneReadyToGo() override;

    int OnMessage(const GMessage& message) override;
    // Whether the race may start with the players' control sets; a warning says why not.
    int CheckControls();
    int CanChangeOptions(int showMessage);

    const CRaceOptionRows& Options() const { return *m_options; }
    GSelector* Camera() const { return m_camera; }
    GSelector* Orientation() const { return m_orientation; }
    GSelector* Controls(int player) const { return player == 0 || player == 1 ? m_controls[player] : nullptr; }
    int RowCount() const { return m_rows; }
    // Column 0 driver, 1 truck, 2 rank of a row of the race table.
    GLabel* Cell(int row, int column) const;
    GLabel* LevelName() const { return m_levelName; }
    GTimeDisplay* TimeToBeat() const { return m_timeToBeat; }
    GLabel* WrecksToBeat() const { return m_wrecksToBeat; }

protected:
    // Lists the installed game controllers afresh.
    virtual void EnumerateControllers();

private:
    CDriverDatabase* Drivers() const;
    void BuildSummary(CDriverDatabase& db, int level);
    void BuildTable(CDriverDatabase& db);
    void AddRow(const char* driver, const char* truck, int driverId, CDriverDatabase& db);
    // A controller kind's check for a player on control set `set`; 1 when it passes.
    int CheckDevice(int set);
    void Warn(const char* english);
    void Start();

    std::unique_ptr<CRaceOptionRows> m_options;
    GSelector* m_camera = nullptr;
    GSelector* m_orientation = nullptr;
    GSelector* m_controls[2] = {};
    GLabel* m_cells[kMaxRows][3] = {};
    int m_rows = 0;
    GLabel* m_levelName = nullptr;
    int m_summaryX = 306;   // the left edge of the summary column
    GTimeDisplay* m_timeToBeat = nullptr;
    GLabel* m_wrecksToBeat = nullptr;
};
