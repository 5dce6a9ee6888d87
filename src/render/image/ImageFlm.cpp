// Film strips: frames of four bytes per pixel one after another, described by a big-endian trailer.
#include <cstring>

#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"

namespace {

constexpr const char* kFormat = "film strip";
constexpr int kTrailerBytes = 36;

} // namespace

int ReadFlm(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel,
            int frame)
{
    ImagePixels target(pixels, capacity);
    const int64_t size = BytesLeft(file);
    if (size < kTrailerBytes) return ImageFail(kFormat, "no trailer");
    uint8_t t[kTrailerBytes];
    if (std::fseek(file, long(size - kTrailerBytes), SEEK_SET) != 0 || !ReadBytes(file, t, sizeof t))
        return ImageFail(kFormat, "no trailer");
    if (std::memcmp(t, "Rand", 4) != 0) return ImageFail(kFormat, "trailer signature missing");
    const int64_t w = Be16(t + 12);
    const int64_t rows = Be16(t + 14);
    const int64_t leading = Be16(t + 16);
    if (!ImageSizeAllowed(kFormat, w, rows, 4)) return 0;

    // Frames lie before the trailer; one past the last is refused rather than read from it.
    const int64_t frameBytes = w * rows * 4;
    const int64_t offset = int64_t(frame) * w * (rows + leading) * 4;
    if (frame < 0 || offset + frameBytes > size - kTrailerBytes)
        return ImageFail(kFormat, "no frame %d", frame);
    uint8_t* out = target.Prepare(kFormat, w, rows, 4);
    if (!out) return 0;
    if (std::fseek(file, long(offset), SEEK_SET) != 0 || !ReadBytes(file, out, size_t(frameBytes)))
        return ImageFail(kFormat, "frame %d cut short", frame);
    return target.Keep(width, height, bytesPerPixel);
}
