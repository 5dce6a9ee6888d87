#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// What the image readers and writers share: the pixel buffer a reader fills, byte-order helpers,
// bounded file reads and the row conversions of the writers. Not for use outside the image code.

// The buffer a reader fills: the caller's, or one allocated here that is given up again unless the
// read succeeds.
class ImagePixels {
public:
    ImagePixels(uint8_t** pixels, size_t capacity) : pixels_(pixels), capacity_(capacity) {}
    ~ImagePixels();
    ImagePixels(const ImagePixels&) = delete;
    ImagePixels& operator=(const ImagePixels&) = delete;

    // Checks the dimensions against the limits and the caller's capacity and allocates when the
    // caller gave no buffer. Returns the buffer, or null after a warning naming `format`.
    uint8_t* Prepare(const char* format, int64_t width, int64_t height, int bytesPerPixel);

    // The read succeeded: the buffer stays with the caller and the results are stored.
    int Keep(int* width, int* height, int* bytesPerPixel);

private:
    uint8_t** pixels_;
    size_t capacity_;
    bool allocated_ = false;
    bool kept_ = false;
    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 0;
};

// Checks dimensions against kMaxImageSide and kMaxImageBytes; a warning names `format`.
bool ImageSizeAllowed(const char* format, int64_t width, int64_t height, int bytesPerPixel);

// Writes "[Image] <format>: <message>" to the warning log and returns 0, for `return ImageFail(...)`.
int ImageFail(const char* format, const char* message, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

bool ReadBytes(FILE* file, void* into, size_t count);
bool SkipBytes(FILE* file, int64_t count);
// Bytes from the current position to the end of the file (position kept), or -1.
int64_t BytesLeft(FILE* file);
bool WriteBytes(FILE* file, const void* bytes, size_t count);

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// The writers' source pixels. `bits` is 8, 15, 16, 24 or 32; 15- and 16-bit pixels are
// little-endian words. PixelToBgr gives blue, green, red; 8-bit pixels go through the palette.
void PixelToBgr(const uint8_t* pixel, int bits, const uint8_t* palette, uint8_t bgr[3]);
inline int SourceBytesPerPixel(int bits) { return (bits + 7) / 8; }

// What both writers need: a file, pixels, a window x0..x1-1, y0..y1-1 that is not empty, a source
// depth of 8, 15, 16, 24 or 32 and, for 8 bits, a palette. Warns naming `format` when not.
bool WriteSourceValid(const char* format, FILE* file, const uint8_t* palette, const uint8_t* pixels, int x0, int y0,
                      int x1, int y1, int sourceBits);
