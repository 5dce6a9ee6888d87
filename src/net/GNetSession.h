#pragma once

// The network session manager.
class GNetSession {
public:
    GNetSession() = default;
    ~GNetSession() = default;
    GNetSession(const GNetSession&) = delete;
    GNetSession& operator=(const GNetSession&) = delete;

    void Poll() {}
    void BeginConnect() {}
    void PollConnect() {}
    void ResendState() {}
    int BrowseServers() { return 0; }
    bool IsConnecting() const { return false; }

    int mode = 2;   // 0 server, 1 client, 2 none
};
