// PCX images of one 8-bit plane with the 256-colour palette at the end.
#include <algorithm>
#include <cstring>

#include "core/GLog.h"
#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"

namespace {

constexpr const char* kFormat = "PCX";

// The run-length stream of all rows; a run may carry on into the next row.
class PcxDecoder {
public:
    explicit PcxDecoder(FILE* file) : file_(file) {}
    // The next decoded byte, or -1 at the end of the file.
    int Next()
    {
        while (runLeft_ == 0) {
            const int c = std::fgetc(file_);
            if (c == EOF) return -1;
            if ((c & 0xC0) != 0xC0) return c;
            const int value = std::fgetc(file_);
            if (value == EOF) return -1;
            runLeft_ = c & 0x3F;   // a run of 0 gives nothing
            runValue_ = value;
        }
        --runLeft_;
        return runValue_;
    }

private:
    FILE* file_;
    int runLeft_ = 0;
    int runValue_ = 0;
};

} // namespace

int ReadPcx(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height,
            int* bytesPerPixel)
{
    ImagePixels target(pixels, capacity);
    uint8_t h[128];
    if (!ReadBytes(file, h, sizeof h)) return ImageFail(kFormat, "header cut short");
    if (h[0] != 10) return ImageFail(kFormat, "not a PCX file");
    if (h[3] != 8 || h[65] != 1)
        return ImageFail(kFormat, "%d planes of %d bits (one plane of 8 bits wanted)", h[65], h[3]);
    const int64_t w = int64_t(Le16(h + 8)) - Le16(h + 4) + 1;
    const int64_t rows = int64_t(Le16(h + 10)) - Le16(h + 6) + 1;
    const int bytesPerLine = Le16(h + 66);
    if (!ImageSizeAllowed(kFormat, w, rows, 1)) return 0;
    // Before the buffer is made for what the header claims: a run of at most 63 bytes takes two
    // bytes of the file, and the palette marker and palette come after the rows.
    const int64_t encoded = BytesLeft(file) - (1 + kImagePaletteBytes);
    if (int64_t(bytesPerLine) * rows * 2 > encoded * 63)
        return ImageFail(kFormat, "%lld rows of %d bytes cannot come from %lld bytes of data", (long long)rows,
                         bytesPerLine, (long long)std::max<int64_t>(encoded, 0));
    uint8_t* out = target.Prepare(kFormat, w, rows, 1);
    if (!out) return 0;

    if (bytesPerLine < w)
        LogWarning("[Image] PCX: rows of %d bytes are narrower than the image (%lld pixels); the rest is 0",
                   bytesPerLine, (long long)w);

    PcxDecoder decoder(file);
    for (int64_t y = 0; y < rows; ++y) {
        uint8_t* row = out + y * w;
        for (int x = 0; x < bytesPerLine; ++x) {
            const int value = decoder.Next();
            if (value < 0) return ImageFail(kFormat, "pixel data cut short");
            if (x < w) row[x] = uint8_t(value);   // bytes past the width pad the row
        }
        // A row shorter than the image leaves no pixel undefined.
        if (bytesPerLine < w) std::memset(row + bytesPerLine, 0, size_t(w - bytesPerLine));
    }

    uint8_t rgb[1 + kImagePaletteBytes];   // the marker byte, then red, green, blue triplets
    if (!ReadBytes(file, rgb, sizeof rgb)) return ImageFail(kFormat, "palette cut short");
    if (palette) {
        for (int i = 0; i < 256; ++i) {
            palette[3 * i] = rgb[1 + 3 * i + 2];
            palette[3 * i + 1] = rgb[1 + 3 * i + 1];
            palette[3 * i + 2] = rgb[1 + 3 * i];
        }
    }
    return target.Keep(width, height, bytesPerPixel);
}
