#pragma once
#include <cstdint>
#include <string>

#include "net/GNetCatalogue.h"
#include "sys/SysSocket.h"

class GNetTransport;

// One server found by browsing the local network: what it announces of its race, the name shown
// for it (its host name, made unique in the list) and where connect requests go.
class GNetServerInfo {
public:
    GNetRaceSetup setup;
    std::string displayName;
    std::string driverName;      // the server's first player
    int sessionId = 0;
    int playerCount = 0;
    int maxPlayers = 8;
    GNetTransport* transport = nullptr;   // not owned
    sys::SockAddr address;
    // Where its answers come from: with the session id, what tells this line from another
    // computer that answers under the same id.
    sys::SockAddr answeredFrom;
    uint32_t lastHeard = 0;
    std::string addressText;
};
