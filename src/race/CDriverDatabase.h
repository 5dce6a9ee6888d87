#pragma once

// Drivers, their settings and result tables.
class CDriverDatabase {
public:
    CDriverDatabase() = default;
    ~CDriverDatabase() = default;
    CDriverDatabase(const CDriverDatabase&) = delete;
    CDriverDatabase& operator=(const CDriverDatabase&) = delete;

    // Stand-ins until the race session is built: no folder, no drivers.
    void SetFolder(const char* folder) {}
    int Load() { return 1; }

    int gameMode = -1;   // of the race: -1 Free Run, 0 Circuit Race, 1 Dizoz Erevi, 2 Rudud Adoz Evov
};
