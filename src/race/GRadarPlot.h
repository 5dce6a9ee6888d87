#pragma once
#include <vector>

class CCar;
struct GCheckpointGroups;

// Where the radar puts the race's cars and the targets of the game mode: offsets in world units
// from the player's car, world y negated so that screen y grows downwards. Holds at most kMaxCars
// cars and kMaxTargets targets; a race with more shows the first ones and says so once.
class GRadarPlot {
public:
    static constexpr int kMaxCars = 30;
    static constexpr int kMaxTargets = 300;

    struct Offset {
        float dx, dy;
    };

    // Game modes of the race that have targets.
    static constexpr int kCircuitRace = 0;
    static constexpr int kWreckRace = 1;

    void Update(const CCar& player, const std::vector<CCar*>& cars, const GCheckpointGroups& items, int gameMode,
                bool wreckGlobal);

    int CarCount() const { return m_carCount; }
    int TargetCount() const { return m_targetCount; }
    int Highlight() const { return m_highlight; }
    const Offset& Car(int i) const { return m_cars[i]; }
    float CarHeading(int i) const { return m_carHeadings[i]; }
    const Offset& Target(int i) const { return m_targets[i]; }

private:
    Offset m_cars[kMaxCars] = {};
    float m_carHeadings[kMaxCars] = {};
    Offset m_targets[kMaxTargets] = {};
    int m_carCount = 0;
    int m_targetCount = 0;
    int m_highlight = -1;
    bool m_warnedCars = false;
    bool m_warnedTargets = false;
};
