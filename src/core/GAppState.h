#pragma once

// The application state: menu, quit, local race, network client or server.
class GAppState {
public:
    GAppState() = default;
    ~GAppState() = default;
    GAppState(const GAppState&) = delete;
    GAppState& operator=(const GAppState&) = delete;
};
