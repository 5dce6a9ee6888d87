#pragma once
#include <cstddef>
#include <cstdint>

struct GPixmapRecord;

// One clipped run-length pixmap for a blitter. `target` (and `depth`) point at the first
// visible pixel, (x + left skip, y + top skip); rows advance by their pitch in bytes.
struct GRleJob {
    const GPixmapRecord* record = nullptr;
    uint8_t* target = nullptr;
    ptrdiff_t targetPitch = 0;
    int targetDepth = 0;               // 8, 15, 16, 24 or 32
    uint8_t* depth = nullptr;          // 16-bit depth values, smaller is nearer
    ptrdiff_t depthPitch = 0;
    const void* palette = nullptr;     // tinted table of the target depth (three bytes for 24 and 32)
    int topSkip = 0;
    int rowsEnd = 0;
    int leftSkip = 0;
    int columnsEnd = 0;
    uint16_t depthOffset = 0;
    int shadeLevel = 255;              // 0..255
};

// The blitters of run-length rows, one per row encoding, each for every target depth. Every row
// offset and run is checked against the record before it is used: a blitter that meets a
// damaged row stops there and returns false (what was drawn stays drawn). A target whose depth
// or pixel layout does not fit the pixmap gets nothing.
class GRleBlitters {
public:
    static bool BlitValueRuns(const GRleJob& j);
    static bool BlitRlePalette(const GRleJob& j);
    static bool BlitRleShadow(const GRleJob& j);
    static bool BlitRleDepth(const GRleJob& j);
    static bool BlitRleDirect(const GRleJob& j);
};
