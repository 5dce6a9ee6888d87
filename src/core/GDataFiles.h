#pragma once

// The list of data files (sound and pixmap-set archives) the game loads.
class GDataFiles {
public:
    GDataFiles() = default;
    ~GDataFiles() = default;
    GDataFiles(const GDataFiles&) = delete;
    GDataFiles& operator=(const GDataFiles&) = delete;
};
