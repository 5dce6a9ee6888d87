#pragma once
#include <vector>

// One car of the race, as far as the HUD reads it.
class CCar {
public:
    enum RaceState { kWaiting = 1, kRacing = 2, kFinished = 3, kWrecked = 4 };

    float x = 0.0f, y = 0.0f;            // world position
    // Two components of the orientation; the heading is atan2(orientation[0], orientation[1]).
    float orientation[2] = {0.0f, 1.0f};
    int raceState = kWaiting;            // written by the race rules
    int currentCheckpoint = 0;
    std::vector<int> wrecksTaken;        // one flag per wreck of the wreck group, in group order
};
