/*
 * Describes the texture formats by a small index and turns rows of source pixels into them. A
 * caller gets an ordered list of candidates for its pixel type, can translate an index to the
 * Direct3D code and back, and then converts row by row. The table, the preference lists and the
 * row converter have to agree: each listed format is one the converter accepts for that pixel
 * type, and the table gives it a non-zero texel size. Everything here is constant data and
 * functions without state, so calls may come in any order.
 */
#include "render/d3d8/GRendDXFormats.h"

#include <cstring>
#include <iterator>

#include <d3d8.h>

namespace {

// A bytes value of 0 marks a format DXConvertRow cannot write, not one without a size. The
// non-zero values equal the step it takes through the target for each texel.
struct FormatInfo {
    D3DFORMAT code;
    const char* name;
    int bytes;
};

// The index is the kFmt number, so row order must follow those constants exactly. A row left out
// would shift the later ones and leave a null name at the end.
const FormatInfo kFormats[kFmtCount] = {
    {D3DFMT_R8G8B8, "D3DFMT_R8G8B8", 3},
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8", 4},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8", 4},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5", 2},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5", 2},
    {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5", 2},
    {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4", 2},
    {D3DFMT_R3G3B2, "D3DFMT_R3G3B2", 0},
    {D3DFMT_A8, "D3DFMT_A8", 1},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2", 0},
    {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4", 2},
    {D3DFMT_A8P8, "D3DFMT_A8P8", 0},
    {D3DFMT_P8, "D3DFMT_P8", 0},
    {D3DFMT_L8, "D3DFMT_L8", 1},
    {D3DFMT_A8L8, "D3DFMT_A8L8", 0},
    {D3DFMT_A4L4, "D3DFMT_A4L4", 0},
    {D3DFMT_V8U8, "D3DFMT_V8U8", 0},
    {D3DFMT_L6V5U5, "D3DFMT_L6V5U5", 0},
    {D3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8", 0},
    {D3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8", 0},
    {D3DFMT_V16U16, "D3DFMT_V16U16", 0},
    {D3DFMT_W11V11U10, "D3DFMT_W11V11U10", 0},
    {D3DFMT_UYVY, "D3DFMT_UYVY", 0},
    {D3DFMT_YUY2, "D3DFMT_YUY2", 0},
    {D3DFMT_DXT1, "D3DFMT_DXT1", 0},
    {D3DFMT_DXT2, "D3DFMT_DXT2", 0},
    {D3DFMT_DXT3, "D3DFMT_DXT3", 0},
    {D3DFMT_DXT4, "D3DFMT_DXT4", 0},
    {D3DFMT_DXT5, "D3DFMT_DXT5", 0},
};

// Preference lists by source type: [type][16-bit preferred].
const int kAlpha32[] = {kFmtA8, kFmtL8, kFmtA8R8G8B8, kFmtA4R4G4B4, kFmtA1R5G5B5};
// With 16 bits preferred, only the 4444 and 8888 entries change places; the one-byte formats stay
// in front.
const int kAlpha16[] = {kFmtA8, kFmtL8, kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtA1R5G5B5};
const int kGrey32[] = {kFmtL8, kFmtA8, kFmtA8R8G8B8, kFmtA4R4G4B4, kFmtA1R5G5B5};
const int kGrey16[] = {kFmtL8, kFmtA8, kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtA1R5G5B5};
const int kRgb32[] = {kFmtR8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtX1R5G5B5, kFmtX4R4G4B4};
const int kRgb16[] = {kFmtR5G6B5, kFmtX1R5G5B5, kFmtX4R4G4B4, kFmtR8G8B8, kFmtX8R8G8B8};
const int kRgba32[] = {kFmtA8R8G8B8, kFmtA4R4G4B4, kFmtA1R5G5B5};
const int kRgba16[] = {kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtA1R5G5B5};

// Stores the low byte first, as Direct3D expects on Windows, and works at any alignment. Bits
// above the sixteenth are dropped.
void Put16(uint8_t* texel, unsigned value)
{
    texel[0] = static_cast<uint8_t>(value);
    texel[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

const char* DXFormatName(int format)
{
    return format >= 0 && format < kFmtCount ? kFormats[format].name : "unknown format";
}

// An index out of range gives 0, which is D3DFMT_UNKNOWN.
uint32_t DXFormatCode(int format)
{
    return format >= 0 && format < kFmtCount ? static_cast<uint32_t>(kFormats[format].code) : 0;
}

// The reverse of DXFormatCode. The -1 for an unlisted code may be passed on, since the other
// lookups here check their range.
int DXFormatIndex(uint32_t code)
{
    for (int i = 0; i < kFmtCount; ++i)
        if (static_cast<uint32_t>(kFormats[i].code) == code) return i;
    return -1;
}

int DXFormatBytes(int format)
{
    return format >= 0 && format < kFmtCount ? kFormats[format].bytes : 0;
}

int DXSourceBytes(int pixelType)
{
    static const int kBytes[5] = {1, 1, 1, 3, 4};
    return pixelType >= 0 && pixelType < 5 ? kBytes[pixelType] : 0;
}

// Returns the list's length and points *list at static storage, which the caller must not free. An
// unknown type gives a null list and 0.
int DXFormatPreferences(int pixelType, int prefer16, const int** list)
{
    // The parameters are references to arrays, so std::size still sees their length: 5 entries for
    // most types, 3 for RGBA.
    auto pick = [&](const auto& wide, const auto& narrow) {
        *list = prefer16 ? narrow : wide;
        return static_cast<int>(prefer16 ? std::size(narrow) : std::size(wide));
    };
    switch (pixelType) {
    case 0: return pick(kAlpha32, kAlpha16);
    case 1:
    case 2: return pick(kGrey32, kGrey16);
    case 3: return pick(kRgb32, kRgb16);
    case 4: return pick(kRgba32, kRgba16);
    default: *list = nullptr; return 0;
    }
}

// Bits kept for red, green and blue; alpha is not reported. On a return of 0 the array is left
// untouched.
int DXFormatDitherBits(int format, int bits[3])
{
    switch (format) {
    case kFmtR5G6B5: bits[0] = 5, bits[1] = 6, bits[2] = 5; return 1;
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5: bits[0] = 5, bits[1] = 5, bits[2] = 5; return 1;
    case kFmtA4R4G4B4:
    case kFmtX4R4G4B4: bits[0] = 4, bits[1] = 4, bits[2] = 4; return 1;
    default: return 0;
    }
}

// Returns 1 when the row was written and 0, with the target untouched, when the pair is not
// supported. Width must not be negative, the buffers must not overlap, and they need width times
// DXSourceBytes and DXFormatBytes. Colour source bytes run blue, green, red, then alpha.
int DXConvertRow(int format, int pixelType, const uint8_t* s, uint8_t* t, int width)
{
    const bool single = pixelType >= 0 && pixelType <= 2;   // one byte V
    const bool rgb = pixelType == 3;
    const bool rgba = pixelType == 4;
    switch (format) {
    case kFmtR8G8B8:
        if (!rgb) return 0;
        std::memcpy(t, s, 3 * static_cast<size_t>(width));
        return 1;
    case kFmtA8R8G8B8:
        if (rgba) {
            std::memcpy(t, s, 4 * static_cast<size_t>(width));
            return 1;
        }
        if (!single) return 0;
        // The single value goes into all four channels, alpha included.
        for (int x = 0; x < width; ++x, t += 4) std::memset(t, s[x], 4);
        return 1;
    case kFmtX8R8G8B8:
        if (!rgb) return 0;
        for (int x = 0; x < width; ++x, s += 3, t += 4) {
            t[0] = s[0];
            t[1] = s[1];
            t[2] = s[2];
            t[3] = 255;
        }
        return 1;
    case kFmtR5G6B5:
        if (!rgb) return 0;
        // Low bits are cut, not rounded: bytes 8, 4, 16 give 1, 1 and 2, packed as 0x1021.
        for (int x = 0; x < width; ++x, s += 3, t += 2)
            Put16(t, ((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
        return 1;
    case kFmtX1R5G5B5:
        if (!rgb) return 0;
        for (int x = 0; x < width; ++x, s += 3, t += 2)
            Put16(t, ((s[2] >> 3) << 10) | ((s[1] >> 3) << 5) | (s[0] >> 3));
        return 1;
    case kFmtA1R5G5B5:
        if (rgba) {
            for (int x = 0; x < width; ++x, s += 4, t += 2)
                Put16(t, ((s[3] >> 7) << 15) | ((s[2] >> 3) << 10) | ((s[1] >> 3) << 5) |
                             (s[0] >> 3));
            return 1;
        }
        if (!single) return 0;
        for (int x = 0; x < width; ++x, t += 2) {
            // Alpha is one bit, set from 128 upwards. A value of 200 gives alpha 1 and 25 in each
            // colour, which makes 0xE739.
            const unsigned v5 = s[x] >> 3;
            Put16(t, ((s[x] >> 7) << 15) | (v5 << 10) | (v5 << 5) | v5);
        }
        return 1;
    case kFmtA4R4G4B4:
        if (rgba) {
            for (int x = 0; x < width; ++x, s += 4, t += 2)
                Put16(t, ((s[3] >> 4) << 12) | ((s[2] >> 4) << 8) | ((s[1] >> 4) << 4) |
                             (s[0] >> 4));
            return 1;
        }
        if (!single) return 0;
        // Multiplying by 0x1111 copies the top four bits into all four channels: 200 gives 12,
        // hence 0xCCCC.
        for (int x = 0; x < width; ++x, t += 2) Put16(t, (s[x] >> 4) * 0x1111u);
        return 1;
    case kFmtX4R4G4B4:
        if (!rgb) return 0;
        for (int x = 0; x < width; ++x, s += 3, t += 2)
            Put16(t, ((s[2] >> 4) << 8) | ((s[1] >> 4) << 4) | (s[0] >> 4));
        return 1;
    // Both hold one byte per texel, so the row is copied unchanged; the format alone decides
    // whether it is read as alpha or as grey.
    case kFmtA8:
    case kFmtL8:
        if (!single) return 0;
        std::memcpy(t, s, static_cast<size_t>(width));
        return 1;
    default: return 0;
    }
}
