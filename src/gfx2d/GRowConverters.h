#pragma once
#include <cstddef>
#include <cstdint>

// One clipped rectangle of a plain-row pixmap for a row converter. Rows advance by their pitch
// in bytes (source, target, depth surface and mask alike), whatever the pixel sizes.
struct GRowJob {
    const uint8_t* source = nullptr;   // first visible pixel
    ptrdiff_t sourcePitch = 0;
    int sourcePixelBytes = 0;          // depth value, colour, alpha byte
    uint8_t* target = nullptr;
    ptrdiff_t targetPitch = 0;
    uint8_t* depth = nullptr;          // 16-bit depth values, smaller is nearer
    ptrdiff_t depthPitch = 0;
    const void* palette = nullptr;     // tinted table of the target depth
    const uint8_t* mask = nullptr;     // opacity bytes of a mask pixmap
    ptrdiff_t maskPitch = 0;
    int width = 0;                     // visible pixels per row
    int rows = 0;
    uint16_t depthOffset = 0;          // added to every depth value (wrapping)
    int shadeLevel = 255;              // 0..255
    bool premultiplied = false;        // colours carry their opacity (flags 0x300)
};

using GRowConverter = void (*)(const GRowJob&);

// The converters that write plain pixmap rows into a target of one depth. Alpha bytes and mask
// bytes are opacities (0 invisible, 255 opaque), as everywhere else the pixmaps are read.
class GRowConverters {
public:
    // The converter for a pixmap (flags of its header, with or without a mask pixmap) on a
    // target depth at a shade level (level x 256); null when there is none. The colour layout
    // of the pixmap must be that of the target: 15- and 16-bit words for 15- and 16-bit
    // targets, blue, green, red bytes for 24- and 32-bit ones.
    static GRowConverter Select(uint16_t flags, bool mask, int targetDepth, int shadeLevel);

    static void RowIndex8(const GRowJob& j);
    static void RowIndex16(const GRowJob& j);
    static void RowIndex24(const GRowJob& j);
    static void RowIndex32(const GRowJob& j);
    static void RowCopy16(const GRowJob& j);
    static void RowCopy24(const GRowJob& j);
    static void RowCopy24To32(const GRowJob& j);
    static void RowCopy32(const GRowJob& j);
    static void RowCopy32To24(const GRowJob& j);
    static void RowDepth16(const GRowJob& j);
    static void RowDepth24(const GRowJob& j);
    static void RowDepth24To32(const GRowJob& j);
    static void RowIndexMask15(const GRowJob& j);
    static void RowIndexMask16(const GRowJob& j);
    static void RowIndexMask24(const GRowJob& j);
    static void RowIndexMask32(const GRowJob& j);
    static void RowAlpha15(const GRowJob& j);
    static void RowAlpha16(const GRowJob& j);
    static void RowAlpha24(const GRowJob& j);
    static void RowAlpha32(const GRowJob& j);
    static void RowAlphaDepth15(const GRowJob& j);
    static void RowAlphaDepth16(const GRowJob& j);
    static void RowAlphaDepth24(const GRowJob& j);
    static void RowAlphaDepth32(const GRowJob& j);
    static void RowShadedDepth15(const GRowJob& j);
    static void RowShadedDepth16(const GRowJob& j);
    static void RowShadedDepth24(const GRowJob& j);
    static void RowShadedDepth32(const GRowJob& j);
};
