/*
 * Turns the race's cars and the game mode's items into player-relative offsets, held in fixed
 * arrays for the radar to read. An update rewrites the cars first and then, in the two modes with
 * targets, the targets and the highlight. Skipped entries leave no gap, so an index here is a
 * position among the entries kept.
 */
#include "race/GRadarPlot.h"

#include <cmath>

#include "core/GLog.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"

void GRadarPlot::Update(const CCar& player, const std::vector<CCar*>& cars, const GCheckpointGroups& items,
                        int gameMode, bool wreckGlobal)
{
    const int carCount = static_cast<int>(cars.size());
    if (carCount > kMaxCars && !m_warnedCars) {
        LogWarning("[GRadar] the race has %d cars; the radar shows the first %d", carCount, kMaxCars);
        m_warnedCars = true;
    }
    m_carCount = 0;
    for (const CCar* c : cars) {
        if (m_carCount == kMaxCars) break;
        if (!c) continue;
        const GVector& at = c->dynamic.position;
        const GVector& me = player.dynamic.position;
        m_cars[m_carCount] = {at.x - me.x, -(at.y - me.y)};
        const GVector f = c->Forward();
        const float a = f.x, b = f.y;
        // The angle is measured from +y towards +x: forward (0, 1) gives 0 and (1, 0) gives pi /
        // 2. A car pointing almost straight along z has no usable direction in the plane and gets
        // the fixed pi / 2.
        m_carHeadings[m_carCount] = std::fabs(a) < 0.01f && std::fabs(b) < 0.01f ? std::atan2(1.0f, 0.0f) : std::atan2(a, b);
        ++m_carCount;
    }

    if (gameMode != kCircuitRace && gameMode != kWreckRace) return;
    const int group = gameMode == kWreckRace ? GCheckpointGroups::kWrecks : GCheckpointGroups::kCheckpoints;
    const std::vector<GCheckpoint*>& list = items.active[group];
    const int* taken = wreckGlobal ? items.wreckTaken.data() : player.wreckTaken;
    const size_t takenCount = wreckGlobal ? items.wreckTaken.size() : static_cast<size_t>(CCar::kMaxWrecks);
    int wanted = 0;
    m_targetCount = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const GCheckpoint* item = list[i];
        if (!item) continue;
        // A wreck without a flag in the table counts as not taken.
        if (gameMode == kWreckRace && i < takenCount && taken[i]) continue;
        ++wanted;
        // Counting goes on past the limit so that the warning can name the full number.
        if (m_targetCount == kMaxTargets) continue;
        m_targets[m_targetCount++] = {item->x - player.dynamic.position.x, -(item->y - player.dynamic.position.y)};
    }
    if (wanted > kMaxTargets && !m_warnedTargets) {
        LogWarning("[GRadar] %d targets to show; the radar shows the first %d", wanted, kMaxTargets);
        m_warnedTargets = true;
    }
    m_highlight = gameMode == kCircuitRace && player.raceState == CCar::kRacing ? player.nextCheckpoint : -1;
}
