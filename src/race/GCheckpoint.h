#pragma once
#include <vector>

#include "world/GCheckpoint.h"
#include "world/GWorldContext.h"

class GNode;

// The race's nine item groups: the active items of each (not owned here), and the shared wreck
// table (one flag per wreck of the wreck group, set when any car takes it). Every placed item of
// a group, active or not, is in the group's list in the world's context (checkpointLists).
struct GCheckpointGroups {
    static constexpr int kGroups = GWorldContext::kCheckpointGroups;
    static constexpr int kCheckpoints = 0;
    static constexpr int kRescuePoints = 2;
    static constexpr int kWrecks = 8;
    // Per group, in race order; its size is the group's active count.
    std::vector<GCheckpoint*> active[kGroups];
    std::vector<int> wreckTaken;
    // Per group: the placed objects not active, and how many active ones the race keeps room for.
    int freeCount[kGroups] = {};
    int capacity[kGroups] = {};
    // 0 when the lap race has a checkpoint list, -1 when it has none.
    int currentCheckpoint = -1;
    // The world node carrying the route polyline through the checkpoints (owned by the world).
    GNode* routeLine = nullptr;
};
