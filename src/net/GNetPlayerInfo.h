#pragma once
#include <string>

class GApp;
class CCar;
class GNetMessage;

// One human player of a network game, on any computer of the session. On the wire the record is
// host name, driver name, truck key (strings), then the gears option, the 4x4 steering option and
// the set-up stage (bytes); the owner's session id and the player's index travel in the enclosing
// message.
class GNetPlayerInfo {
public:
    GNetPlayerInfo() = default;
    virtual ~GNetPlayerInfo() = default;
    GNetPlayerInfo(const GNetPlayerInfo&) = default;
    GNetPlayerInfo& operator=(const GNetPlayerInfo&) = default;

    // Reads the six fields; 0 when the packet does not hold them (the message is then bad and
    // the record keeps its old values).
    virtual int Read(GNetMessage& message);
    virtual int Write(GNetMessage& message) const;
    // The six fields that travel, compared and copied (owner and index stay).
    bool SameRecord(const GNetPlayerInfo& other) const;
    void CopyRecord(const GNetPlayerInfo& from);

    int ownerSessionId = 0;
    std::string hostName;
    int index = 0;            // the player's slot on its own computer
    int stage = 0;            // 1 game mode, 2 truck, 3 gathering players, 4 track, 5 ready to go
    std::string driverName;
    std::string truckKey;
    int gearsOption = 0;      // 0 "Auto", 1 "Manual"
    int steering4x4Option = 0;
    GApp* app = nullptr;
    CCar* car = nullptr;      // set while the race loads
};
