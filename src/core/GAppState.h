#pragma once

// What the game shell runs next, as the menu screens decide it.
enum : int {
    kAppStateMenu = 0,
    kAppStateQuit = 1,
    kAppStateLocalRace = 4,    // one player or split screen
    kAppStateClientRace = 6,   // network client
    kAppStateServerRace = 7,   // network server
};

class GAppState {
public:
    GAppState() = default;
    ~GAppState() = default;
    GAppState(const GAppState&) = delete;
    GAppState& operator=(const GAppState&) = delete;

    void Set(int value) { m_value = value; }
    int Get() const { return m_value; }

private:
    int m_value = kAppStateMenu;
};
