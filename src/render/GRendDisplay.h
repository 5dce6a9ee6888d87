#pragma once
#include <string>

// The entries of the renderer's adapter, driver and display-mode lists. Each list owns its entries
// and deletes them through these virtual destructors; a back end derives to keep its own record.

// An adapter or driver: known by its name, which the entry owns.
class GRendNamedEntry {
public:
    explicit GRendNamedEntry(const char* entryName) : name(entryName ? entryName : "") {}
    virtual ~GRendNamedEntry() = default;
    GRendNamedEntry(const GRendNamedEntry&) = delete;
    GRendNamedEntry& operator=(const GRendNamedEntry&) = delete;

    std::string name;
};

class GRendAdapter : public GRendNamedEntry {
public:
    using GRendNamedEntry::GRendNamedEntry;
};

class GRendDriver : public GRendNamedEntry {
public:
    using GRendNamedEntry::GRendNamedEntry;
};

class GRendDisplayMode {
public:
    GRendDisplayMode(int w, int h, int bits, int refresh, int inWindow)
        : width(w), height(h), bitsPerPixel(bits), refreshRate(refresh), windowed(inWindow) {}
    virtual ~GRendDisplayMode() = default;
    GRendDisplayMode(const GRendDisplayMode&) = delete;
    GRendDisplayMode& operator=(const GRendDisplayMode&) = delete;

    int width;
    int height;
    int bitsPerPixel;   // 15, 16, 24 or 32; 8 for other formats
    int refreshRate;    // Hz; 0 where unknown
    int windowed;       // 1: a window of this size on the desktop; 0: a full-screen mode
};
