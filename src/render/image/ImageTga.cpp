// TGA images: reading types 1-3 and their run-length forms 9-11, writing types 1, 2, 9 and 10.
#include <cstring>
#include <vector>

#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"

namespace {

constexpr const char* kFormat = "TGA";
// Rows wider than this are written raw even when the caller asks for run-length packets.
constexpr int kMaxRunLengthWidth = 4096;

// Reads one row of `width` values of `size` bytes as run-length packets that must end with the row.
bool ReadRleRow(FILE* file, uint8_t* row, int width, int size)
{
    int x = 0;
    while (x < width) {
        const int header = std::fgetc(file);
        if (header == EOF) return ImageFail(kFormat, "run-length data cut short");
        // Headers 0..127 announce 1..128 separate values, and 128..255 announce 1..128 repeats of
        // one value. So 2 is followed by three values, and 130 by one value used three times.
        const int count = header < 128 ? header + 1 : header - 127;
        // Tested before anything is stored, so a bad header cannot write beyond the row.
        if (x + count > width) return ImageFail(kFormat, "run-length packet crosses the end of a row");
        uint8_t* at = row + size_t(x) * size;
        if (header < 128) {
            if (!ReadBytes(file, at, size_t(count) * size)) return ImageFail(kFormat, "pixel data cut short");
        } else {
            if (!ReadBytes(file, at, size)) return ImageFail(kFormat, "pixel data cut short");
            // The first value was read straight into its place and serves as the source of the
            // other count - 1 copies.
            for (int i = 1; i < count; ++i) std::memcpy(at + size_t(i) * size, at, size);
        }
        x += count;
    }
    return true;
}

// Stores the map as blue, green, red from entry `first` on and leaves the other palette entries as
// they were. Without a palette the map is still read, because the pixel data starts right after
// it.
bool ReadColourMap(FILE* file, uint8_t* palette, int first, int length, int entryBits)
{
    const int entryBytes = (entryBits + 7) / 8;
    if (entryBits != 8 && entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
        return ImageFail(kFormat, "colour-map entries of %d bits", entryBits);
    // This bound protects two arrays: the 256-entry palette written from `first` on, and
    // `entries`, which holds 256 entries of at most 4 bytes.
    if (first + length > 256)
        return ImageFail(kFormat, "colour map of entries %d..%d passes 256 entries", first, first + length - 1);
    uint8_t entries[256 * 4];
    if (!ReadBytes(file, entries, size_t(length) * entryBytes)) return ImageFail(kFormat, "colour map cut short");
    if (!palette) return true;
    for (int i = 0; i < length; ++i) {
        const uint8_t* e = entries + i * entryBytes;
        uint8_t* p = palette + 3 * (first + i);
        if (entryBits == 8) p[0] = p[1] = p[2] = e[0];
        else PixelToBgr(e, entryBits <= 16 ? 15 : 24, nullptr, p);   // 16-bit entries are 5-5-5 too
    }
    return true;
}

// A row of 15- or 16-bit pixels, 5-5-5 in the file, becomes 5-6-5 in place (green's lowest bit 0,
// the top bit dropped).
void ConvertRowTo565(uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x) {
        const unsigned v = Le16(row + 2 * x);
        // Red and green move up one bit to make room for green's sixth bit, while blue stays.
        // White 0x7FFF becomes 0xFFC0 | 0x1F = 0xFFDF.
        PutLe16(row + 2 * x, ((v & 0xFFE0) << 1) | (v & 0x1F));
    }
}

// One row of the written image in the output depth: 1, 2 (5-5-5), 3 or 4 bytes per pixel.
void ConvertRow(const uint8_t* source, int sourceBits, const uint8_t* palette, int width, int outputBits,
                uint8_t* out)
{
    // The callers' depth check matters here: a 32-bit source reaches this function only with
    // 32-bit output, and 16-bit output arrives as 15.
    const int in = SourceBytesPerPixel(sourceBits);
    if (outputBits == sourceBits) {   // including 8 bits, which only an 8-bit source gives
        std::memcpy(out, source, size_t(width) * in);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const uint8_t* pixel = source + size_t(x) * in;
        if (outputBits == 24) {
            PixelToBgr(pixel, sourceBits, palette, out + 3 * x);
        } else if (sourceBits == 16) {   // 5-6-5 to 5-5-5
            // Shifting by 6 removes blue together with green's lowest bit, and shifting back by 5
            // leaves room for blue: 0xFFFF becomes 0x7FE0 | 0x1F = 0x7FFF.
            const unsigned v = Le16(pixel);
            PutLe16(out + 2 * x, ((v >> 6) << 5) | (v & 0x1F));
        } else {                         // 8 or 24 to 5-5-5
            uint8_t bgr[3];
            PixelToBgr(pixel, sourceBits, palette, bgr);
            PutLe16(out + 2 * x, ((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3));
        }
    }
}

} // namespace

int ReadTga(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height,
            int* bytesPerPixel)
{
    // Declared before the first check, so that its destructor runs on each failure return below.
    ImagePixels target(pixels, capacity);
    uint8_t h[18];
    if (!ReadBytes(file, h, sizeof h)) return ImageFail(kFormat, "header cut short");
    const int idLength = h[0];
    const int mapType = h[1];
    const int type = h[2];
    const int mapFirst = Le16(h + 3);
    const int mapLength = Le16(h + 5);
    const int mapEntryBits = h[7];
    const int w = Le16(h + 12);
    const int rows = Le16(h + 14);
    const int depth = h[16];
    const int descriptor = h[17];

    // Bit 3 marks the run-length forms: type 10 is 8 + 2, run-length true colour. With that bit
    // removed, one set of depth checks serves both forms.
    const bool runLength = (type & 8) != 0;
    const int kind = type & ~8;
    int bpp = 0;
    if (kind == 1 || kind == 3) {
        if (depth != 8) return ImageFail(kFormat, "type %d with %d bits per pixel", type, depth);
        bpp = 1;
    } else if (kind == 2) {
        if (depth == 15 || depth == 16) bpp = 2;
        else if (depth == 24) bpp = 3;
        else if (depth == 32) bpp = 4;
        else return ImageFail(kFormat, "true colour of %d bits per pixel", depth);
    } else {
        return ImageFail(kFormat, "image type %d", type);
    }
    // Done before the rest of the file is read, and it bounds the size sums below. Prepare repeats
    // the test when it takes the buffer.
    if (!ImageSizeAllowed(kFormat, w, rows, bpp)) return 0;
    if (!SkipBytes(file, idLength)) return ImageFail(kFormat, "image ID cut short");

    // Grey pixels get an identity ramp, so looking a value up in the palette gives that value
    // back. It is filled before the map is read, so entries of a map in the file replace it.
    if (kind == 3 && palette)
        for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
    // True-colour files may carry a map too. It has to be consumed, or its bytes would be taken
    // for pixels.
    if (mapType != 0 && !ReadColourMap(file, palette, mapFirst, mapLength, mapEntryBits)) return 0;

    const size_t rowBytes = size_t(w) * bpp;
    const int64_t available = BytesLeft(file);
    // Comparing with the real file length before Prepare avoids a large allocation for a truncated
    // file. A BytesLeft result of -1 fails here as well.
    if (!runLength && available < int64_t(rowBytes) * rows) return ImageFail(kFormat, "pixel data cut short");
    // Packets never span rows and give at most 128 pixels for a header byte and one value each.
    const int64_t leastPackets = int64_t((w + 127) / 128) * rows;
    if (runLength && available < leastPackets * (1 + bpp))
        return ImageFail(kFormat, "%dx%d pixels cannot come from %lld bytes of run-length data", w, rows,
                         (long long)available);
    uint8_t* out = target.Prepare(kFormat, w, rows, bpp);
    if (!out) return 0;

    // Rows may come bottom-up or top-down, and interleaved in 2, 4 or 8 passes.
    const bool topDown = (descriptor & 0x20) != 0;
    // The top two descriptor bits 0, 1, 2 and 3 give steps of 1, 2, 4 and 8 rows.
    const int step = 1 << (descriptor >> 6);
    int r = 0;
    int passStart = 1;
    // `done` counts rows read while r is the row they belong to. Five rows with a step of 2 arrive
    // as 0, 2, 4, 1, 3: each time r passes the end, the next pass starts one row lower. With a
    // step of 1 the first pass covers everything.
    for (int done = 0; done < rows; ++done) {
        if (r >= rows) return ImageFail(kFormat, "interleaved rows out of order");
        uint8_t* row = out + size_t(topDown ? r : rows - 1 - r) * rowBytes;
        if (runLength) {
            if (!ReadRleRow(file, row, w, bpp)) return 0;
        } else if (!ReadBytes(file, row, rowBytes)) {
            return ImageFail(kFormat, "pixel data cut short");
        }
        if (bpp == 2) ConvertRowTo565(row, w);
        r += step;
        if (r >= rows) r = passStart++;
    }
    // Reached only after the last row, so a partly filled buffer is never handed over as a
    // success.
    return target.Keep(width, height, bytesPerPixel);
}

// Encodes a single row, so no packet crosses into the next one, which is what ReadRleRow demands.
// Returns 0 at the first failed write; what was written before stays in the file.
int EncodeTgaRle(const uint8_t* row, int bytesPerPixel, int count, FILE* file)
{
    const size_t size = size_t(bytesPerPixel);
    auto same = [&](int a, int b) { return std::memcmp(row + a * size, row + b * size, size) == 0; };
    int i = 0;
    // Each turn handles one stretch, either equal pixels or literals. A A B C C gives a run of 2,
    // one literal and a run of 2, with headers 129, 0 and 129.
    while (i < count) {
        int end = i + 1;
        if (count == 1 || (end < count && same(i, end))) {   // a row of one pixel is a run of one
            while (end < count && same(i, end)) ++end;
            for (int start = i; start < end; start += 128) {   // run packets
                const int n = end - start < 128 ? end - start : 128;
                // A run of 300 is split into 128, 128 and 44 pixels, with headers 255, 255 and
                // 171.
                const uint8_t header = uint8_t(127 + n);
                if (!WriteBytes(file, &header, 1) || !WriteBytes(file, row + start * size, size)) return 0;
            }
        } else {
            // Literal pixels up to the next pair of equal neighbours, which begins a run.
            while (end < count && !(end + 1 < count && same(end, end + 1))) ++end;
            for (int start = i; start < end; start += 128) {   // raw packets
                const int n = end - start < 128 ? end - start : 128;
                const uint8_t header = uint8_t(n - 1);
                if (!WriteBytes(file, &header, 1) || !WriteBytes(file, row + start * size, n * size)) return 0;
            }
        }
        i = end;
    }
    return 1;
}

// Writes the window x0..x1-1, y0..y1-1. `stride` is the distance in bytes between source rows, and
// `pixels` is the origin of the whole image, not of the window. The checks come before the header,
// so a refused request writes nothing, whereas a failed write can leave a partial file.
int WriteTga(FILE* file, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
             int x1, int y1, int sourceBits, int outputBits, int runLength)
{
    if (!WriteSourceValid(kFormat, file, palette, pixels, x0, y0, x1, y1, sourceBits)) return 0;
    // Width and height have only 16 bits each in the header.
    if (x1 - x0 > 65535 || y1 - y0 > 65535) return ImageFail(kFormat, "%dx%d is too large", x1 - x0, y1 - y0);
    // -1 keeps the depth of the source, although a 16-bit source still ends up as 5-5-5 below.
    if (outputBits == -1) outputBits = sourceBits;
    // Stays false for an output depth not listed, which is then refused like an unsupported
    // pairing.
    bool supported = false;
    switch (outputBits) {
    case 8: supported = sourceBits == 8; break;
    case 15:
    case 16: supported = sourceBits != 32; break;
    case 24: supported = sourceBits != 32; break;
    case 32: supported = sourceBits == 32; break;
    }
    if (!supported) return ImageFail(kFormat, "cannot write %d-bit pixels as %d bits", sourceBits, outputBits);
    // Has to precede both the header and ConvertRow: the header must state 15 bits, and a 16-bit
    // source must differ from the output depth to be converted instead of copied.
    if (outputBits == 16) outputBits = 15;   // 16-bit output is stored as 5-5-5

    const int width = x1 - x0;
    const int rows = y1 - y0;
    const bool mapped = outputBits == 8;
    const bool rle = runLength && width <= kMaxRunLengthWidth;
    uint8_t h[18] = {};
    h[1] = mapped ? 1 : 0;
    // Gives types 1 and 2 for raw rows and 9 and 10 for run-length rows.
    h[2] = uint8_t((mapped ? 1 : 2) + (rle ? 8 : 0));
    if (mapped) {
        PutLe16(h + 5, 256);
        h[7] = 24;
    }
    PutLe16(h + 12, width);
    PutLe16(h + 14, rows);
    h[16] = uint8_t(outputBits);
    h[17] = 0x20 | (outputBits == 32 ? 8 : 0);   // rows top to bottom; alpha bits only with 32 bits
    if (!WriteBytes(file, h, sizeof h)) return ImageFail(kFormat, "write failed");
    if (mapped && !WriteBytes(file, palette, kImagePaletteBytes)) return ImageFail(kFormat, "write failed");

    const int outBytes = SourceBytesPerPixel(outputBits);
    const int inBytes = SourceBytesPerPixel(sourceBits);
    // One row in the output depth, reused for each line. Encoding works on this converted row, so
    // pixels that become equal through conversion can share a run.
    std::vector<uint8_t> row(size_t(width) * outBytes);
    for (int y = y0; y < y1; ++y) {
        ConvertRow(pixels + size_t(y) * stride + size_t(x0) * inBytes, sourceBits, palette, width, outputBits,
                   row.data());
        const bool written = rle ? EncodeTgaRle(row.data(), outBytes, width, file) != 0
                                 : WriteBytes(file, row.data(), row.size());
        if (!written) return ImageFail(kFormat, "write failed");
    }
    return 1;
}
