#pragma once
#include <vector>

// An item of a race's item groups (checkpoints, wrecks, ...), as far as the HUD reads it.
struct GCheckpoint {
    float x = 0.0f, y = 0.0f;   // world position
};

// The race's nine item groups: the active items of each (not owned here), and the shared wreck
// table (one flag per wreck of the wreck group, set when any car takes it).
struct GCheckpointGroups {
    static constexpr int kGroups = 9;
    static constexpr int kCheckpoints = 0;
    static constexpr int kWrecks = 8;
    std::vector<GCheckpoint*> active[kGroups];
    std::vector<int> wreckTaken;
};
