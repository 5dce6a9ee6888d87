#pragma once
#include <cstdint>

// The texture formats the Direct3D back end knows, by their place in its support table, and how
// a source image (pixel types 0 alpha, 1 and 2 grey, 3 blue-green-red, 4 blue-green-red-alpha)
// becomes texels of one of them.
enum GRendDXFormat {
    kFmtR8G8B8 = 0,
    kFmtA8R8G8B8,
    kFmtX8R8G8B8,
    kFmtR5G6B5,
    kFmtX1R5G5B5,
    kFmtA1R5G5B5,
    kFmtA4R4G4B4,
    kFmtR3G3B2,
    kFmtA8,
    kFmtA8R3G3B2,
    kFmtX4R4G4B4,
    kFmtA8P8,
    kFmtP8,
    kFmtL8,
    kFmtA8L8,
    kFmtA4L4,
    kFmtV8U8,
    kFmtL6V5U5,
    kFmtX8L8V8U8,
    kFmtQ8W8V8U8,
    kFmtV16U16,
    kFmtW11V11U10,
    kFmtUYVY,
    kFmtYUY2,
    kFmtDXT1,
    kFmtDXT2,
    kFmtDXT3,
    kFmtDXT4,
    kFmtDXT5,
    kFmtCount
};

// The Direct3D name of a format ("D3DFMT_A8R8G8B8"), and its D3DFORMAT value.
const char* DXFormatName(int format);
uint32_t DXFormatCode(int format);
// The table index of a D3DFORMAT value, -1 for one outside the table.
int DXFormatIndex(uint32_t code);
// Bytes per texel of the formats textures are created in; 0 for the others.
int DXFormatBytes(int format);
// Bytes per pixel of a source pixel type (0 for an unknown type).
int DXSourceBytes(int pixelType);

// The formats to try for a source pixel type, best first; 16-bit formats come first when
// `prefer16` is set. Returns the list's length (0 for an unknown type).
int DXFormatPreferences(int pixelType, int prefer16, const int** list);

// The bits per channel (blue, green, red) a colour source is dithered to before it becomes
// texels of this format; 0 when the format is not dithered.
int DXFormatDitherBits(int format, int bits[3]);

// Converts `width` source pixels into texels of the format. 0 when the pair has no conversion.
int DXConvertRow(int format, int pixelType, const uint8_t* source, uint8_t* texels, int width);
