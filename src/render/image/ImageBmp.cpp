// BMP images: core (12-byte) and information headers of 40 bytes or longer, 1, 4 and 8 bits with a
// palette (8 bits also run-length encoded), 16, 24 and 32 bits, bottom-up rows.
#include <cstring>
#include <vector>

#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"

namespace {

// Reads BMP files into top-down pixel rows and writes such rows back out as BMP. Reading first
// settles size, depth and compression from the headers, then takes the bit-field masks or the
// palette, and makes the pixel buffer only once the size limits and the amount of data left have
// been checked. Rows then pass through DecodeRle8 or, one padded row at a time, through UnpackRow,
// which needs a Channel per colour for 16 and 32 bits. Writing works out all offsets first, then
// puts out the header, the masks or palette, and the rows from the bottom up.
constexpr const char* kFormat = "BMP";
constexpr uint32_t kMaxHeaderSize = 4096;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kBitFields = 3;

// One colour channel of a 16- or 32-bit pixel: its mask shifted down, widened to 8 bits by shifting
// left (5 bits v become v << 3), or narrowed to its top 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    bool Set(uint32_t mask)
    {
        // A zero mask has to stop here: the loop below would shift it for ever, looking for a set
        // bit.
        if (mask == 0) return false;
        shift = 0;
        // The mask 0x07E0 loses five zero bits and becomes 0x3F, so shift is 5 and the second loop
        // counts 6 bits. A mask with a gap, such as 0x05, still has a bit left after that loop and
        // is refused.
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        bits = 0;
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
        return mask == 0;   // one contiguous run of bits
    }
    uint8_t From(uint32_t pixel) const
    {
        // The 64-bit 1 keeps the shift defined for a mask of all 32 bits. With mask 0x07E0, pixel
        // 0x07E0 gives v = 63 and the result 63 << 2 = 252; the low bits stay 0, so a full channel
        // of fewer than 8 bits does not reach 255.
        const uint32_t v = (pixel >> shift) & ((uint64_t(1) << bits) - 1);
        return uint8_t(bits <= 8 ? v << (8 - bits) : v >> (bits - 8));
    }
};

// Unpacks one file row into 1 byte (palette index) or 3 bytes (blue, green, red) per pixel.
void UnpackRow(const uint8_t* in, int bits, int width, const Channel* bgr, uint8_t* out)
{
    switch (bits) {
    case 1:
        // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 and shifts it right
        // by 7 - 2 = 5.
        for (int x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case 4:
        // Even pixels sit in the high half of a byte: x = 5 takes the low half of byte 2.
        for (int x = 0; x < width; ++x) out[x] = (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        break;
    case 8:
        std::memcpy(out, in, size_t(width));
        break;
    case 24:
        std::memcpy(out, in, size_t(width) * 3);
        break;
    // Needs three channels already set, in the order blue, green, red; the other depths do not
    // look at them.
    default: {   // 16 and 32 bits through the channel masks
        const int size = bits / 8;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = size == 2 ? Le16(in + 2 * x) : Le32(in + 4 * x);
            for (int c = 0; c < 3; ++c) out[3 * x + c] = bgr[c].From(v);
        }
        break;
    }
    }
}

// RLE8 pixel data, rows from the bottom up, into a buffer cleared to 0.
bool DecodeRle8(FILE* file, uint8_t* out, int width, int rows)
{
    // Moves and rows ended early skip pixels without writing them; those keep index 0.
    std::memset(out, 0, size_t(width) * rows);
    int x = 0;
    int row = 0;   // counted from the bottom
    for (;;) {
        uint8_t pair[2];
        if (!ReadBytes(file, pair, 2)) return ImageFail(kFormat, "run-length data cut short");
        const int n = pair[0];
        const int v = pair[1];
        // A nonzero first byte is a run: the pair 3, 7 gives three pixels of index 7. A zero first
        // byte makes the second one a command or a literal count.
        if (n > 0) {
            if (row >= rows) return ImageFail(kFormat, "run-length data past the last row");
            uint8_t* line = out + size_t(rows - 1 - row) * width;
            // A run is clipped at the right edge while x still advances in full: at width 10, x =
            // 8 and n = 5, pixels 8 and 9 are written and x becomes 13. Further runs in that row
            // then write nothing.
            for (int i = 0; i < n && x + i < width; ++i) line[x + i] = uint8_t(v);
            x += n;
        } else if (v == 0) {   // end of row
            // row may become equal to rows here, because the last row can have its own end code
            // before the end of the image. Only pixels or a move after that fail.
            x = 0;
            ++row;
        } else if (v == 1) {   // end of image
            return true;
        } else if (v == 2) {   // move right and up
            uint8_t delta[2];
            if (!ReadBytes(file, delta, 2)) return ImageFail(kFormat, "run-length data cut short");
            x += delta[0];
            row += delta[1];
            if (row >= rows) return ImageFail(kFormat, "run-length move past the last row");
        } else {               // v literal bytes, padded to an even count
            // Unlike a run, a literal is not clipped: it is read straight into the row, so it must
            // fit before the read starts.
            if (row >= rows || x + v > width) return ImageFail(kFormat, "run-length literal crosses a row end");
            uint8_t* line = out + size_t(rows - 1 - row) * width;
            if (!ReadBytes(file, line + x, size_t(v))) return ImageFail(kFormat, "run-length data cut short");
            if ((v & 1) && std::fgetc(file) == EOF) return ImageFail(kFormat, "run-length data cut short");
            x += v;
        }
    }
}

} // namespace

int ReadBmp(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height,
            int* bytesPerPixel)
{
    ImagePixels target(pixels, capacity);
    uint8_t h[14 + 124] = {};   // file header and as much of the information header as we use
    // The 14-byte file header and the 4-byte size of the next header, which decides how the
    // remaining fields are laid out.
    if (!ReadBytes(file, h, 18)) return ImageFail(kFormat, "header cut short");
    if (h[0] != 'B' || h[1] != 'M') return ImageFail(kFormat, "not a BMP file");
    const uint32_t dataOffset = Le32(h + 10);
    const uint32_t headerSize = Le32(h + 14);
    int64_t w = 0;
    int64_t rows = 0;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t coloursUsed = 0;
    uint32_t masks[3] = {};   // red, green, blue
    bool masksInHeader = false;
    int paletteEntryBytes = 4;
    if (headerSize == 12) {
        if (!ReadBytes(file, h + 18, 8)) return ImageFail(kFormat, "header cut short");
        w = Le16(h + 18);
        rows = Le16(h + 20);
        bits = Le16(h + 24);
        paletteEntryBytes = 3;
    } else if (headerSize >= 40 && headerSize <= kMaxHeaderSize) {
        // Longer headers are read only as far as h has room. The size field is already in h, hence
        // used - 4.
        const uint32_t used = headerSize < 124 ? headerSize : 124;
        if (!ReadBytes(file, h + 18, used - 4)) return ImageFail(kFormat, "header cut short");
        // Signed, unlike the 16-bit core fields, so that a negative row count is recognised and
        // refused below.
        w = int32_t(Le32(h + 18));
        rows = int32_t(Le32(h + 22));
        bits = Le16(h + 28);
        compression = Le32(h + 30);
        coloursUsed = Le32(h + 46);
        // From 52 bytes on, the header itself holds the masks, at file offset 14 + 40 = 54.
        if (headerSize >= 52) {
            for (int c = 0; c < 3; ++c) masks[c] = Le32(h + 54 + 4 * c);
            masksInHeader = true;
        }
    } else {
        return ImageFail(kFormat, "information header of %u bytes", headerSize);
    }
    if (rows < 0) return ImageFail(kFormat, "top-down rows are not supported");

    int bpp = 0;
    if (bits == 1 || bits == 4 || bits == 8) bpp = 1;
    else if (bits == 16 || bits == 24 || bits == 32) bpp = 3;
    else return ImageFail(kFormat, "%d bits per pixel", bits);
    const bool rle = compression == kRle8 && bits == 8;
    const bool bitFields = compression == kBitFields && (bits == 16 || bits == 32);
    if (compression != kRgb && !rle && !bitFields)
        return ImageFail(kFormat, "compression %u with %d bits per pixel", compression, bits);
    // Has to come before the row length, the data check and the buffer size, which all multiply w
    // and rows.
    if (!ImageSizeAllowed(kFormat, w, rows, bpp)) return 0;

    // The palette (or the bit-field masks of a 40-byte header) follows the header's real size.
    const int64_t afterHeader = 14 + int64_t(headerSize);
    // Headers shorter than 52 bytes were read in full, so the file already stands at the masks and
    // no seek is needed. The pixel data must start after these 12 bytes.
    if (bitFields && !masksInHeader) {
        uint8_t m[12];
        if (dataOffset < afterHeader + 12 || !ReadBytes(file, m, sizeof m))
            return ImageFail(kFormat, "bit-field masks missing");
        for (int c = 0; c < 3; ++c) masks[c] = Le32(m + 4 * c);
    }
    Channel channels[3];   // blue, green, red
    if (bitFields) {
        for (int c = 0; c < 3; ++c) {
            // Masks come as red, green, blue and channels run blue, green, red, hence 2 - c. A
            // 16-bit pixel has no bits above 0xFFFF for a mask to select.
            if (!channels[2 - c].Set(masks[c]) || (bits == 16 && masks[c] > 0xFFFF))
                return ImageFail(kFormat, "bit-field mask 0x%08X", masks[c]);
        }
    } else if (bits == 16) {   // 5-5-5
        channels[0].Set(0x001F);
        channels[1].Set(0x03E0);
        channels[2].Set(0x7C00);
    } else if (bits == 32) {
        channels[0].Set(0x000000FF);
        channels[1].Set(0x0000FF00);
        channels[2].Set(0x00FF0000);
    }

    if (bpp == 1) {
        // A count of 0 means the full palette of the depth, 16 entries for 4 bits. The limit of
        // 256 protects both table and the caller's palette.
        const uint32_t entries = coloursUsed ? coloursUsed : 1u << bits;
        if (entries > 256) return ImageFail(kFormat, "palette of %u entries (at most 256)", entries);
        uint8_t table[256 * 4];
        // The seek is needed because a header longer than 124 bytes was not read to its end.
        if (std::fseek(file, long(afterHeader), SEEK_SET) != 0 ||
            !ReadBytes(file, table, size_t(entries) * paletteEntryBytes))
            return ImageFail(kFormat, "palette cut short");
        if (palette)
            for (uint32_t i = 0; i < entries; ++i) std::memcpy(palette + 3 * i, table + i * paletteEntryBytes, 3);
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4, so 16 bytes.
    const int64_t rowLength = ((w * bits + 31) / 32) * 4;
    if (std::fseek(file, long(dataOffset), SEEK_SET) != 0) return ImageFail(kFormat, "pixel data missing");
    const int64_t available = BytesLeft(file);
    // Checked before the buffer is made, so a short file cannot ask for a large one. Run-length
    // data has no size known in advance; 2 bytes is the least it can be, the end-of-image pair.
    if (available < 0 || (rle ? available < 2 : available < rowLength * rows))
        return ImageFail(kFormat, "pixel data cut short");

    uint8_t* out = target.Prepare(kFormat, w, rows, bpp);
    if (!out) return 0;
    if (rle) {
        if (!DecodeRle8(file, out, int(w), int(rows))) return 0;
    } else {
        std::vector<uint8_t> line(static_cast<size_t>(rowLength));
        // The file's first row is the bottom one, so filling starts at the last row in memory. The
        // detour through line keeps the padding out of the image.
        for (int64_t y = rows - 1; y >= 0; --y) {
            if (!ReadBytes(file, line.data(), line.size())) return ImageFail(kFormat, "pixel data cut short");
            UnpackRow(line.data(), bits, int(w), channels, out + size_t(y * w * bpp));
        }
    }
    return target.Keep(width, height, bytesPerPixel);
}

int WriteBmp(FILE* file, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0, int x1,
             int y1, int sourceBits, int outputBits)
{
    if (!WriteSourceValid(kFormat, file, palette, pixels, x0, y0, x1, y1, sourceBits)) return 0;
    if (outputBits == -1) outputBits = sourceBits == 8 ? 8 : 24;
    // Depth is either kept or turned into 24 bits; the row loop below relies on there being no
    // other conversion.
    if (outputBits != sourceBits && outputBits != 24)
        return ImageFail(kFormat, "cannot write %d-bit pixels as %d bits", sourceBits, outputBits);

    // 15-bit pixels are a BMP's plain 16-bit layout; 5-6-5 pixels need masks saying so.
    const int fileBits = outputBits == 15 ? 16 : outputBits;
    const bool masks = outputBits == 16;
    const int64_t width = x1 - x0;
    const int64_t rows = y1 - y0;
    const int64_t rowLength = ((width * fileBits + 31) / 32) * 4;
    // 54 is the 14-byte file header plus the 40-byte information header. The pixels start at 1078
    // with a palette and at 66 with masks.
    const uint32_t dataOffset = 54 + (outputBits == 8 ? 1024 : 0) + (masks ? 12 : 0);
    const int64_t fileSize = dataOffset + rowLength * rows;
    // The header's size field has 32 bits; the 64-bit sum is tested before it is narrowed.
    if (fileSize > 0xFFFFFFFFll) return ImageFail(kFormat, "image too large for a BMP file");

    // Fields not set below stay 0; for the colour count that means all 256 palette entries, which
    // is how ReadBmp takes it.
    uint8_t h[54] = {'B', 'M'};
    PutLe32(h + 2, uint32_t(fileSize));
    PutLe32(h + 10, dataOffset);
    PutLe32(h + 14, 40);
    PutLe32(h + 18, uint32_t(width));
    PutLe32(h + 22, uint32_t(rows));
    PutLe16(h + 26, 1);
    PutLe16(h + 28, uint32_t(fileBits));
    PutLe32(h + 30, masks ? kBitFields : kRgb);
    PutLe32(h + 38, 2834);
    PutLe32(h + 42, 2834);
    if (!WriteBytes(file, h, sizeof h)) return ImageFail(kFormat, "write failed");
    if (masks) {
        uint8_t m[12];
        // Red, green, blue, right behind the 40-byte header, where ReadBmp looks for them.
        PutLe32(m, 0xF800);
        PutLe32(m + 4, 0x07E0);
        PutLe32(m + 8, 0x001F);
        if (!WriteBytes(file, m, sizeof m)) return ImageFail(kFormat, "write failed");
    }
    if (outputBits == 8) {
        uint8_t table[1024];
        for (int i = 0; i < 256; ++i) {
            std::memcpy(table + 4 * i, palette + 3 * i, 3);
            table[4 * i + 3] = 0;
        }
        if (!WriteBytes(file, table, sizeof table)) return ImageFail(kFormat, "write failed");
    }

    const int inBytes = SourceBytesPerPixel(sourceBits);
    std::vector<uint8_t> line(size_t(rowLength), 0);   // the padding stays 0
    // Bottom row first, as the positive row count in the header declares.
    for (int y = y1 - 1; y >= y0; --y) {
        const uint8_t* source = pixels + size_t(y) * stride + size_t(x0) * inBytes;
        if (outputBits == sourceBits) {
            std::memcpy(line.data(), source, size_t(width) * inBytes);
        } else {
            for (int64_t x = 0; x < width; ++x) PixelToBgr(source + x * inBytes, sourceBits, palette, &line[3 * x]);
        }
        if (!WriteBytes(file, line.data(), line.size())) return ImageFail(kFormat, "write failed");
    }
    return 1;
}
