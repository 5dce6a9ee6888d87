#pragma once
#include <string>

// What the network session needs of the game above it: this computer's active players, the
// game's identifier and the loading screen's label. The application shell implements it; a
// session without one has no players and the identifier "brakkard".
struct GNetLocalPlayer {
    std::string driverName;
    std::string truckKey;
    int gears = 0;           // 0 automatic, 1 manual
    int steering4x4 = 0;     // 0 automatic, 1 manual back-wheel steering
};

class GNetHost {
public:
    virtual int NetLocalPlayerCount() = 0;
    // Active player i (0 <= i < NetLocalPlayerCount()).
    virtual GNetLocalPlayer NetLocalPlayer(int i) = 0;
    virtual const char* NetGameId() = 0;
    // Shows the keep-alive's timing line on the race's loading screen while it is open.
    virtual void NetLoadingLabel(const char* text) = 0;

protected:
    ~GNetHost() = default;
};
