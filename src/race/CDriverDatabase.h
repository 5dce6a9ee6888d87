#pragma once

// Drivers, their settings and result tables.
class CDriverDatabase {
public:
    CDriverDatabase() = default;
    ~CDriverDatabase() = default;
    CDriverDatabase(const CDriverDatabase&) = delete;
    CDriverDatabase& operator=(const CDriverDatabase&) = delete;
};
