#pragma once

// The network session manager.
class GNetSession {
public:
    GNetSession() = default;
    ~GNetSession() = default;
    GNetSession(const GNetSession&) = delete;
    GNetSession& operator=(const GNetSession&) = delete;
};
