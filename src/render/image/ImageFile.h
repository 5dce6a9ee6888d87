#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Image files: readers for ".tga", ".pcx", ".bmp", ".jpg"/".jpeg", ".flm" (film strips) and ".vtr"
// (angle maps), writers for BMP and TGA.
//
// An image in memory is width x height pixels, rows top to bottom without padding, in one of four
// pixel formats named by its bytes per pixel:
//   1  palette index (grey TGA images: the grey level, with a grey-ramp palette)
//   2  16-bit value: 5-6-5 colour (TGA) or signed binary angle, 65536 units per turn (.vtr)
//   3  blue, green, red
//   4  four bytes as stored (TGA: blue, green, red, alpha; film strips)
// Palettes hold 256 entries of blue, green, red (kImagePaletteBytes). Readers of 8-bit images
// write the entries the file defines and leave the others as they were; a null palette is allowed
// (the file's palette is then read and dropped).
//
// Pixel buffers: `pixels` is the address of the caller's buffer pointer. When that pointer is null
// the reader allocates width x height x bytes per pixel with new[] and the caller owns the buffer
// (release with delete[]). A buffer given by the caller must hold `capacity` bytes; when the image
// needs more the read fails before any pixel is read. A reader that fails after allocating frees
// its buffer and nulls the pointer; a buffer given by the caller stays the caller's.
//
// Every function returns nonzero on success and 0 on failure; a failure writes the reason to the
// warning log. Damaged files (cut short, lying sizes, palettes over 256 entries, dimensions beyond
// kMaxImageSide or kMaxImageBytes) fail without reading or writing outside their buffers.

constexpr int kImagePaletteBytes = 768;
constexpr int kMaxImageSide = 32768;
constexpr int64_t kMaxImageBytes = int64_t(256) << 20;

// Opens `path`, picks the reader by its extension (".tga", ".pcx", ".bmp", ".flm", ".vtr", ".jpg",
// ".jpeg", in any case) and returns its result; any other extension fails. `frame` selects the
// frame of a film strip and is ignored by the other readers.
int LoadImageFile(const char* path, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width,
                  int* height, int* bytesPerPixel, int frame);

// The readers take the open file at its start.
int ReadTga(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height,
            int* bytesPerPixel);
int ReadPcx(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height,
            int* bytesPerPixel);
int ReadBmp(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height,
            int* bytesPerPixel);
int ReadJpeg(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel);
// A baseline JPEG in memory of `components` (1 grey, 3 red, green, blue) bytes a pixel, rows from the
// top, written into `out`; its size, or 0 when the encoder fails or the result exceeds `capacity`.
size_t CompressJpeg(const uint8_t* data, int width, int height, int components, int quality, uint8_t* out,
                    size_t capacity);
int ReadFlm(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel,
            int frame);
int ReadVtr(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel);

// The writers take the window x0..x1-1, y0..y1-1 of a pixel array whose rows (top first) are
// `stride` bytes apart. Source bits per pixel: 8 (palette index), 15 (5-5-5), 16 (5-6-5),
// 24 (blue, green, red) or 32 (blue, green, red and a fourth byte).
//
// BMP output: 8 (from 8, with the palette), 15 and 16 (from the same depth: 15 as 16-bit 5-5-5, 16 as
// 16-bit 5-6-5 with bit-field masks), 24 (from 8, 15, 16, 24, 32) and 32 (from 32); -1 means 8 for an
// 8-bit source, else 24.
// TGA output: 8 (colour-mapped, from 8 with the palette), 15 or 16 (stored as 5-5-5, from 8, 15, 16,
// 24), 24 (from 8, 15, 16, 24) and 32 (from 32); -1 means the source depth. With `runLength` rows are
// run-length encoded unless the image is wider than 4096 pixels.
//
// Save* write the file through a temporary file renamed over `path`, so a failed write never leaves
// half a file there.
int SaveBmp(const char* path, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
            int x1, int y1, int sourceBits, int outputBits);
int WriteBmp(FILE* file, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
             int x1, int y1, int sourceBits, int outputBits);
int SaveTga(const char* path, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
            int x1, int y1, int sourceBits, int outputBits, int runLength);
int WriteTga(FILE* file, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
             int x1, int y1, int sourceBits, int outputBits, int runLength);

// Writes one row of `count` pixels of `bytesPerPixel` bytes as TGA run-length packets (at most 128
// pixels each; two or more equal neighbours always make a run packet). 0 when a write fails.
int EncodeTgaRle(const uint8_t* row, int bytesPerPixel, int count, FILE* file);
