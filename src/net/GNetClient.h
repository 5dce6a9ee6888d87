#pragma once
#include <cstdint>
#include <string>

#include "net/GNetEndpoint.h"

class GApp;

// A server's record of one computer that joined it: the socket the server keeps for it and the
// computer's address, when it was last heard and pinged, and the game state it reached.
class GNetClient {
public:
    GNetClient() = default;
    ~GNetClient() { Close(); }
    GNetClient(const GNetClient&) = delete;
    GNetClient& operator=(const GNetClient&) = delete;

    // Closes the socket through its transport.
    void Close() { endpoint.Close(); }

    int sessionId = 0;
    std::string name;            // the computer's host name
    GNetEndpoint endpoint;
    uint32_t lastHeard = 0;      // ms
    uint32_t lastPing = 0;       // ms
    int positionRequested = 0;   // a position request is pending (nothing reads it yet)
    int positionRequester = 0;
    int positionValue = 0;
    GApp* app = nullptr;
    int gameState = 0;
};
