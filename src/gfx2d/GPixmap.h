#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// A pixmap record of a set: a 20-byte header, then plain pixel rows or a row table and
// run-length rows. The low six bits of the flags hold the pixel format.
constexpr uint16_t kPixFormatMask = 0x3F;
constexpr int kPixFormatDepthOnly = 0;   // 16-bit depth values only
constexpr int kPixFormatIndex = 8;       // one palette index (or, with value runs, a grey value)
constexpr int kPixFormatShadow = 9;      // darkening bytes only; run-length rows
constexpr int kPixFormat555 = 15;
constexpr int kPixFormat565 = 16;
constexpr int kPixFormatBGR = 24;
// B, G, R and a fourth byte: the alpha with kPixAlpha, otherwise 255. Sets converted for 32-bit
// colour carry their four-byte opaque pixels under this format, so every reader knows the size.
constexpr int kPixFormatBGRX = 32;

constexpr uint16_t kPixAlpha = 0x100;
constexpr uint16_t kPixAdditive = 0x300;    // both bits: premultiplied colour for additive drawing
constexpr uint16_t kPixDepth = 0x400;       // a 16-bit depth value before every pixel
constexpr uint16_t kPixRunLength = 0x800;
constexpr uint16_t kPixValueRuns = 0x1800;  // both bits, with format 8

constexpr size_t kPixmapHeaderSize = 20;

// The most pixels the pixmaps of one set may have together, and so any one pixmap: 4096 x 4096,
// 64 MiB once decoded to the 32-bit pixels of renderer textures. A run-length record costs bytes
// per run, not per pixel (an empty row, or every row after an end run, costs nothing), so neither
// its size nor the set's declared converted size bounds what it decodes to: a record of a few
// hundred kilobytes can claim 65535 x 65535 pixels. Real sets stay far below the limit: their
// largest pictures are full-screen backgrounds, and all the textures of a set are made at once.
constexpr uint64_t kMaxSetPixels = 4096ull * 4096ull;

struct GPixmapHeader {
    uint32_t size = 0;            // of the whole record, header included
    uint16_t flags = 0;
    uint16_t paletteId = 0;       // global palette id of an indexed pixmap, 0 = none
    uint8_t hotX = 128;           // hot spot + 128
    uint8_t hotY = 128;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t layoutX = 0;         // where the artwork was laid out on screen
    uint16_t layoutY = 0;
    uint16_t reserved = 0;
    uint8_t firstData[4] = {};    // the first four bytes after the header (zero when absent)

    int Format() const { return flags & kPixFormatMask; }
    bool RunLength() const { return (flags & kPixRunLength) != 0; }
    bool Additive() const { return (flags & kPixAdditive) == kPixAdditive; }
    int HotSpotX() const { return hotX - 128; }
    int HotSpotY() const { return hotY - 128; }

    // `record` holds `available` bytes, at least kPixmapHeaderSize.
    static GPixmapHeader Read(const uint8_t* record, size_t available);
    void Write(uint8_t* record) const;   // the 20 header bytes
};

// How the rows of a run-length record are coded.
enum class GRowEncoding {
    Runs6,        // control byte: count (c & 0x3F) + 1, kind c >> 6 (skip, opaque, blended, end)
    IndexRuns7,   // format 8 without alpha: count (c & 0x7F) + 1, top bit = one index repeated
    AlphaRuns7,   // format 9: count (c & 0x7F) + 1, top bit = skip, else darkening bytes
    ValueRuns,    // format 8 with kPixValueRuns: a count and one value byte per run
};

// One run of a row as the row walker hands it out.
struct GRun {
    enum Kind { Skip, Opaque, Blended, Fill, Shadow, End };
    Kind kind = Skip;
    int count = 0;                  // pixels covered
    const uint8_t* head = nullptr;  // the control bytes
    size_t headBytes = 0;
    const uint8_t* data = nullptr;  // pixels (Opaque, Blended), the one value (Fill) or bytes (Shadow)
    size_t dataBytes = 0;
};

// Results of GPixmap::WalkRow.
constexpr int kRowDamaged = 0;
constexpr int kRowDone = 1;
constexpr int kRowEndOfPixmap = 2;   // a Runs6 end run: nothing after it is read

// Stateless coding of pixmap records: sizes, checks, conversion to a colour depth, decoding.
class GPixmap {
public:
    // Bytes of the colour part of one pixel (B, G, R for both 24 and 32).
    static int ColourBytes(int format);
    // Bytes of one pixel of plain rows: depth value, colour, alpha or fourth byte.
    static int PlainPixelBytes(uint16_t flags);
    // Bytes of one pixel of an opaque and of a blended Runs6 run.
    static int OpaqueRunPixelBytes(uint16_t flags);
    static int BlendedRunPixelBytes(uint16_t flags);
    static GRowEncoding RowEncoding(uint16_t flags);

    // Walks one row of `rowBytes` bytes, calling visit(const GRun&) for every run. Every run is
    // checked to lie inside the row's bytes and not to run past `width` pixels before it is
    // visited. A visitor that returns bool ends the row early (kRowDone) by returning false.
    template <class Visit>
    static int WalkRow(uint16_t flags, const uint8_t* row, size_t rowBytes, int width, Visit&& visit);

    // The bytes of row r of a run-length record that Check accepted.
    static void RowBytes(const uint8_t* record, const GPixmapHeader& h, int row,
                         const uint8_t*& bytes, size_t& count);
    // The same for a record of `size` bytes that nobody checked: false when the row table or
    // the row lies outside the record.
    static bool RowBytesChecked(const uint8_t* record, size_t size, const GPixmapHeader& h, int row,
                                const uint8_t*& bytes, size_t& count);
    // Whether a record of `size` bytes holds the plain pixels its header announces.
    static bool HoldsPlainPixels(const GPixmapHeader& h, size_t size);

    // Whether the record in the `available` bytes at `record` is whole and sound: its size field
    // lies inside them, it has no more than kMaxSetPixels pixels, the plain pixels or the row
    // table and rows lie inside the record, and no run reaches past the width. `why` receives the
    // reason of a refusal.
    static bool Check(const uint8_t* record, size_t available, std::string* why = nullptr);

    // Appends to `out` the record converted to a colour depth of 15, 16, 24 or 32 bits, so that
    // its pixels have the layout of that depth (its size field tells its new size). False, with
    // nothing appended, when Check refuses the record.
    static bool Convert(const uint8_t* record, size_t available, int depth, std::vector<uint8_t>& out);

    // Decodes to width x height pixels of B, G, R, A (A = opacity), rows top first. `mask` is an
    // optional plain format-8 record of the same size whose bytes give the opacity; `palette` the
    // 768 bytes B, G, R of the indexed formats. False when the record cannot be decoded.
    static bool DecodeRGBA(const uint8_t* record, size_t available, const uint8_t* mask,
                           size_t maskAvailable, const uint8_t* palette, std::vector<uint8_t>& pixels,
                           int& width, int& height, bool& additive);
};

template <class Visit>
int GPixmap::WalkRow(uint16_t flags, const uint8_t* row, size_t rowBytes, int width, Visit&& visit)
{
    const GRowEncoding encoding = RowEncoding(flags);
    const size_t opaqueBytes = static_cast<size_t>(OpaqueRunPixelBytes(flags));
    const size_t blendedBytes = static_cast<size_t>(BlendedRunPixelBytes(flags));
    size_t at = 0;
    int64_t x = 0;
    while (at < rowBytes) {
        GRun run;
        run.head = row + at;
        const uint8_t c = row[at++];
        size_t need = 0;
        switch (encoding) {
        case GRowEncoding::Runs6: {
            run.count = (c & 0x3F) + 1;
            const int kind = c >> 6;
            if (kind == 3) {
                run.kind = GRun::End;
                run.count = 0;
                run.headBytes = 1;
                static_cast<void>(visit(run));
                return kRowEndOfPixmap;
            }
            run.kind = kind == 0 ? GRun::Skip : (kind == 1 ? GRun::Opaque : GRun::Blended);
            need = kind == 0 ? 0 : static_cast<size_t>(run.count) * (kind == 1 ? opaqueBytes : blendedBytes);
            break;
        }
        case GRowEncoding::IndexRuns7:
            run.count = (c & 0x7F) + 1;
            run.kind = (c & 0x80) ? GRun::Fill : GRun::Opaque;
            need = (c & 0x80) ? 1 : static_cast<size_t>(run.count);
            break;
        case GRowEncoding::AlphaRuns7:
            run.count = (c & 0x7F) + 1;
            run.kind = (c & 0x80) ? GRun::Skip : GRun::Shadow;
            need = (c & 0x80) ? 0 : static_cast<size_t>(run.count);
            break;
        case GRowEncoding::ValueRuns:
            if (c == 0) {
                if (rowBytes - at < 2) return kRowDamaged;
                run.count = row[at] | (row[at + 1] << 8);
                at += 2;
            } else if (c < 64) {
                run.count = c;
            } else {
                if (rowBytes - at < 1) return kRowDamaged;
                run.count = row[at] + ((c >> 6) - 1) * 256;
                at += 1;
            }
            run.kind = GRun::Fill;
            need = 1;
            break;
        }
        run.headBytes = static_cast<size_t>(row + at - run.head);
        if (rowBytes - at < need || x + run.count > width) return kRowDamaged;
        run.data = row + at;
        run.dataBytes = need;
        at += need;
        x += run.count;
        if constexpr (std::is_same_v<decltype(visit(run)), bool>) {
            if (!visit(run)) return kRowDone;
        } else {
            visit(run);
        }
    }
    return kRowDone;
}
