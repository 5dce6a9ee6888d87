/*
 * Shared groundwork for the image readers and writers: pixel-buffer ownership, size limits,
 * whole-or-fail file access and pixel unpacking. A reader calls Prepare once the dimensions are
 * known, fills the buffer and calls Keep last. When Keep is not reached, the destructor gives back
 * what Prepare allocated, so a reader may return at any failure. Failures go through ImageFail,
 * whose 0 serves as both a failed result and false.
 */
#include "render/image/ImagePixels.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "core/GLog.h"
#include "render/image/ImageFile.h"

// Nulls the caller's pointer after freeing, so a failed read leaves no dangling address. A buffer
// the caller supplied is left alone, because allocated_ is set only by Prepare's own allocation.
ImagePixels::~ImagePixels()
{
    if (allocated_ && !kept_) {
        delete[] *pixels_;
        *pixels_ = nullptr;
    }
}

uint8_t* ImagePixels::Prepare(const char* format, int64_t width, int64_t height, int bytesPerPixel)
{
    if (!ImageSizeAllowed(format, width, height, bytesPerPixel)) return nullptr;
    // The product cannot overflow here: the check above has already bounded it by kMaxImageBytes.
    const size_t bytes = size_t(width * height * bytesPerPixel);
    // A non-null pointer means the caller's buffer, the only case in which capacity_ counts.
    if (*pixels_) {
        if (bytes > capacity_) {
            ImageFail(format, "%lldx%lld image needs %llu bytes, the buffer holds %llu", (long long)width,
                      (long long)height, (unsigned long long)bytes, (unsigned long long)capacity_);
            return nullptr;
        }
    } else {
        *pixels_ = new (std::nothrow) uint8_t[bytes];
        if (!*pixels_) {
            ImageFail(format, "no memory for %llu bytes", (unsigned long long)bytes);
            return nullptr;
        }
        allocated_ = true;
    }
    width_ = int(width);
    height_ = int(height);
    bytesPerPixel_ = bytesPerPixel;
    return *pixels_;
}

int ImagePixels::Keep(int* width, int* height, int* bytesPerPixel)
{
    kept_ = true;
    if (width) *width = width_;
    if (height) *height = height_;
    if (bytesPerPixel) *bytesPerPixel = bytesPerPixel_;
    return 1;
}

bool ImageSizeAllowed(const char* format, int64_t width, int64_t height, int bytesPerPixel)
{
    if (width < 1 || height < 1) {
        ImageFail(format, "image of %lldx%lld pixels", (long long)width, (long long)height);
        return false;
    }
    // The sides are tested first, so the 64-bit product is formed only from sides within the
    // limit.
    if (width > kMaxImageSide || height > kMaxImageSide ||
        width * height * bytesPerPixel > kMaxImageBytes) {
        ImageFail(format, "image of %lldx%lld pixels is larger than allowed", (long long)width,
                  (long long)height);
        return false;
    }
    return true;
}

int ImageFail(const char* format, const char* message, ...)
{
    char text[512];
    va_list args;
    va_start(args, message);
    // Longer messages are cut to 511 characters and stay terminated.
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    LogWarning("[Image] %s: %s", format, text);
    return 0;
}

bool ReadBytes(FILE* file, void* into, size_t count)
{
    return count == 0 || std::fread(into, 1, count, file) == count;
}

bool SkipBytes(FILE* file, int64_t count)
{
    // Read rather than seek, so that skipping past the end is noticed.
    uint8_t scratch[256];
    // 600 bytes go as 256, 256 and 88. A count of zero or less succeeds without reading.
    while (count > 0) {
        const size_t part = count > int64_t(sizeof scratch) ? sizeof scratch : size_t(count);
        if (!ReadBytes(file, scratch, part)) return false;
        count -= int64_t(part);
    }
    return true;
}

int64_t BytesLeft(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    // The old position is restored before the result is used, so a caller can go on reading where
    // it was.
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return int64_t(end) - here;
}

bool WriteBytes(FILE* file, const void* bytes, size_t count)
{
    return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

void PixelToBgr(const uint8_t* pixel, int bits, const uint8_t* palette, uint8_t bgr[3])
{
    switch (bits) {
    case 8:
        std::memcpy(bgr, palette + 3 * pixel[0], 3);
        break;
    case 15: {
        const unsigned v = Le16(pixel);
        // The cast to 8 bits drops the green bits shifted above blue. White, 0x7FFF, gives 0xF8 in
        // all three channels, not 0xFF, as the low bits stay zero.
        bgr[0] = uint8_t(v << 3);
        bgr[1] = uint8_t((v >> 2) & 0xF8);
        bgr[2] = uint8_t((v >> 7) & 0xF8);
        break;
    }
    case 16: {
        const unsigned v = Le16(pixel);
        bgr[0] = uint8_t(v << 3);
        bgr[1] = uint8_t((v >> 3) & 0xFC);
        bgr[2] = uint8_t((v >> 8) & 0xF8);
        break;
    }
    default:   // 24 and 32: the first three bytes
        std::memcpy(bgr, pixel, 3);
        break;
    }
}

bool WriteSourceValid(const char* format, FILE* file, const uint8_t* palette, const uint8_t* pixels, int x0, int y0,
                      int x1, int y1, int sourceBits)
{
    if (!file || !pixels || x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0)
        return ImageFail(format, "no pixels to write");
    if (sourceBits != 8 && sourceBits != 15 && sourceBits != 16 && sourceBits != 24 && sourceBits != 32)
        return ImageFail(format, "source pixels of %d bits", sourceBits);
    if (sourceBits == 8 && !palette) return ImageFail(format, "8-bit pixels without a palette");
    return true;
}
