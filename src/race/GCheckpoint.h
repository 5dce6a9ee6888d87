#pragma once
#include <vector>

#include "world/GCheckpoint.h"
#include "world/GWorldContext.h"

// The race's nine item groups: the active items of each (not owned here), and the shared wreck
// table (one flag per wreck of the wreck group, set when any car takes it). Every placed item of
// a group, active or not, is in the group's list in the world's context (checkpointLists).
struct GCheckpointGroups {
    static constexpr int kGroups = GWorldContext::kCheckpointGroups;
    static constexpr int kCheckpoints = 0;
    static constexpr int kWrecks = 8;
    std::vector<GCheckpoint*> active[kGroups];
    std::vector<int> wreckTaken;
};
