#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Turning a decoded image into the mip chain the renderer accepts. Each step is a plain function
// on a pixel buffer so the texture manager can chain them and tests can check them one by one.
//
// Pixel layouts by bytes per pixel: 1 (luminance or alpha), 3 (blue, green, red as the image
// readers deliver them, or red, green, blue after SwapRedBlue), 4 (the same plus alpha).

// (116 B + 601 G + 306 R) / 1024.
inline uint8_t TextureLuminance(uint8_t b, uint8_t g, uint8_t r)
{
    return uint8_t((116 * b + 601 * g + 306 * r) / 1024);
}

// Palette indices become the luminance of their palette entry (256 entries of B, G, R).
void PaletteToLuminance(uint8_t* pixels, size_t count, const uint8_t* palette);

// 16-bit 5-6-5 words (little-endian, red on top) to blue, green, red. `bgr` holds 3 x count bytes.
void Rgb565ToBgr(const uint8_t* words, size_t count, uint8_t* bgr);

// The texture manager's reciprocal table: entry 0 is 65536, entry a is 65280 / a.
const int32_t* AlphaReciprocals();

// Premultiplied colours back to straight ones: each colour byte c of a B, G, R, A pixel becomes
// min(255, c x reciprocal(a) >> 8). Opaque pixels keep their colour.
void DivideColoursByAlpha(uint8_t* pixels, size_t count);

// Fills the colour of nearly transparent texels (alpha below 6) from their non-empty neighbours so
// that filtering at the edge of a cut-out does not pull in black. A pass gives every empty texel
// with three or more filled neighbours their mean colour; passes repeat while an empty texel was
// met, at most 256 times. Neighbours are taken in the flat pixel array (row ends are not special)
// and wrap around by the pixel count, so tiny images never read outside their pixels. Alpha
// bytes do not change.
void BleedColours(uint8_t* pixels, int width, int height);

// Converts in place to `format` bytes per pixel (1, 3 or 4; any other value changes nothing).
// `pixels` must hold 4 x count bytes. Returns the bytes per pixel after the conversion.
int ConvertTextureFormat(uint8_t* pixels, size_t count, int bytesPerPixel, int format);

// One side of a texture: the nearest power of two where sizes up to a quarter past a power of two
// round down (96..191 give 128, 95 gives 64).
int TextureSide(int size);

// Both sides rounded by TextureSide, then bounded to an aspect ratio of 8:1.
void TextureSize(int* width, int* height);

// Pixels of a mip chain of width x height without its 1 x 1 level (sum over the levels while either
// side is above 1).
int64_t MipPixelsWithoutLast(int width, int height);

// Resamples a width x height image to targetWidth x targetHeight with 16 point samples per output
// pixel (4 x 4 spread over the source footprint), in 16.16 fixed point. 3 and 4 bytes per pixel
// carry the division remainder along each row; 1 byte per pixel averages in floating point.
void ResampleTexture(const uint8_t* source, int width, int height, int bytesPerPixel, uint8_t* target,
                     int targetWidth, int targetHeight);

// Swaps bytes 0 and 2 of every 3- or 4-byte pixel (B, G, R to R, G, B).
void SwapRedBlue(uint8_t* pixels, size_t count, int bytesPerPixel);

// Builds the mip chain after level 0 with the builder for the pixel size and texture kind
// (kinds 1 and 3 fade 1-byte chains, kind 2 fades 4-byte chains).
void BuildTextureMips(uint8_t* chain, int width, int height, int bytesPerPixel, int kind);
