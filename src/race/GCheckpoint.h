#pragma once
#include <vector>

#include "world/GCheckpoint.h"

// The race's nine item groups: the active items of each (not owned here), and the shared wreck
// table (one flag per wreck of the wreck group, set when any car takes it).
struct GCheckpointGroups {
    static constexpr int kGroups = 9;
    static constexpr int kCheckpoints = 0;
    static constexpr int kWrecks = 8;
    std::vector<GCheckpoint*> active[kGroups];
    std::vector<int> wreckTaken;
};
