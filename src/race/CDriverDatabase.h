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
};
