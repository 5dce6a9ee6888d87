// Angle maps: a grid of angles in degrees stored as 32-bit floats, delivered as signed binary angles.
#include <cmath>
#include <cstring>
#include <vector>

#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"

namespace {

constexpr const char* kFormat = "angle map";

} // namespace

int ReadVtr(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel)
{
    ImagePixels target(pixels, capacity);
    uint8_t h[22];
    if (!ReadBytes(file, h, sizeof h)) return ImageFail(kFormat, "header cut short");
    // Read as signed, so a side with the top bit set becomes negative and is refused by the size
    // check.
    const int64_t w = int32_t(Le32(h + 6));
    const int64_t rows = int32_t(Le32(h + 10));
    if (!ImageSizeAllowed(kFormat, w, rows, 2)) return 0;
    // Four bytes per angle in the file but two in the result. A failed BytesLeft, -1, is refused
    // here too.
    if (BytesLeft(file) < w * rows * 4) return ImageFail(kFormat, "angles cut short");
    uint8_t* out = target.Prepare(kFormat, w, rows, 2);
    if (!out) return 0;

    std::vector<uint8_t> line(size_t(w) * 4);
    for (int64_t y = 0; y < rows; ++y) {
        if (!ReadBytes(file, line.data(), line.size())) return ImageFail(kFormat, "angles cut short");
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t word = Le32(&line[4 * x]);
            float degrees;
            std::memcpy(&degrees, &word, sizeof degrees);
            // Must precede the arithmetic: fmod of an infinity is not a number, and converting
            // that to int is undefined.
            if (!std::isfinite(degrees)) return ImageFail(kFormat, "angle that is not a number");
            // Into [-180, 180) in one step, however far out the angle is.
            double a = std::fmod(double(degrees), 360.0);
            // 540 leaves 180 and becomes -180; -270 becomes 90.
            if (a >= 180.0) a -= 360.0;
            else if (a < -180.0) a += 360.0;
            // A half turn is 32768 units, so 90 gives 16384 and -180 gives -32768. Since 180
            // itself is excluded above, the value fits 16 signed bits.
            const int value = int(a / 180.0 * 32768.0);   // truncated toward zero
            PutLe16(out + 2 * (y * w + x), uint16_t(int16_t(value)));
        }
    }
    return target.Keep(width, height, bytesPerPixel);
}
