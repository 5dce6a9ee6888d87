/*
 * Reads, checks and rewrites packed pixmap records: a little-endian header, then either plain
 * pixels or, for run-length pictures, a table of row offsets and the encoded rows. Check vets the
 * header, the offsets and the runs; Convert and DecodeRGBA call it first and only then use the
 * unchecked RowBytes. Convert appends a record in the target depth's colour layout to a vector,
 * while DecodeRGBA expands one into four bytes per pixel. Both take their pixel strides from the
 * same byte-count functions and reach run-length data through WalkRow, so these must agree on
 * every layout.
 */
#include "gfx2d/GPixmap.h"

#include <cstring>

#include "core/GLog.h"
#include "gfx2d/GByteOrder.h"

namespace {

bool IsTrueColour(int format)
{
    return format == kPixFormat555 || format == kPixFormat565 || format == kPixFormatBGR ||
           format == kPixFormatBGRX;
}

// The colour part of one pixel in format `from`, rewritten in format `to` (both true colour).
void ConvertColour(int from, const uint8_t* s, int to, uint8_t* d)
{
    const bool fromBytes = from == kPixFormatBGR || from == kPixFormatBGRX;
    const bool toBytes = to == kPixFormatBGR || to == kPixFormatBGRX;
    if (from == to || (fromBytes && toBytes)) {
        // Both byte formats have three colour bytes, so a fourth byte is never copied here; the
        // caller writes it.
        std::memcpy(d, s, static_cast<size_t>(GPixmap::ColourBytes(from)));
        return;
    }
    // Every remaining pair goes through a 5-6-5 word, which saves writing a conversion for each
    // pair.
    uint16_t v565;
    if (fromBytes) {
        // Keeps the top 5, 6 and 5 bits. Blue 255, green 128, red 8 give 0x001F | 0x0400 | 0x0800
        // = 0x0C1F.
        v565 = static_cast<uint16_t>(((s[2] & 0xF8) << 8) | ((s[1] & 0xFC) << 3) | (s[0] >> 3));
    } else {
        uint16_t v = ReadLE16(s);
        // Red and green move up one bit and the new lowest green bit is 0, so 0x7FFF becomes
        // 0xFFDF.
        v565 = from == kPixFormat555 ? static_cast<uint16_t>(((v & 0x7FE0) << 1) | (v & 0x1F)) : v;
    }
    if (to == kPixFormat565) {
        WriteLE16(d, v565);
    } else if (to == kPixFormat555) {
        // The lowest green bit shifts down into the blue field, where the mask removes it; blue is
        // taken from the unshifted word.
        WriteLE16(d, static_cast<uint16_t>(((v565 >> 1) & 0x7FE0) | (v565 & 0x1F)));
    } else {
        // The low bits are left 0 rather than filled, so a white 0xFFFF becomes 248, 252, 248.
        d[0] = static_cast<uint8_t>((v565 << 3) & 0xF8);
        d[1] = static_cast<uint8_t>((v565 >> 3) & 0xFC);
        d[2] = static_cast<uint8_t>((v565 >> 8) & 0xF8);
    }
}

// The B, G, R of one colour part; false for an index without a palette.
void DecodeColour(int format, const uint8_t* s, const uint8_t* palette, uint8_t* bgr)
{
    switch (format) {
    case kPixFormatIndex:
        // Needs a palette that is not null, which DecodeRGBA makes sure of beforehand. Entries are
        // three bytes, so index 2 reads bytes 6 to 8.
        std::memcpy(bgr, palette + 3 * s[0], 3);
        break;
    case kPixFormat555: {
        uint16_t v = ReadLE16(s);
        // The cast to a byte drops the green and red bits that the shift leaves above blue.
        bgr[0] = static_cast<uint8_t>(v << 3);
        bgr[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
        bgr[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
        break;
    }
    case kPixFormat565: {
        uint16_t v = ReadLE16(s);
        bgr[0] = static_cast<uint8_t>(v << 3);
        bgr[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
        bgr[2] = static_cast<uint8_t>((v >> 8) & 0xF8);
        break;
    }
    default:
        std::memcpy(bgr, s, 3);
        break;
    }
}

void Fail(std::string* why, const char* text)
{
    if (why) *why = text;
}

} // namespace

// Needs at least kPixmapHeaderSize available bytes, or the subtraction for the extra bytes wraps.
// The size field is returned as read, and Check is what judges it.
GPixmapHeader GPixmapHeader::Read(const uint8_t* record, size_t available)
{
    GPixmapHeader h;
    h.size = ReadLE32(record);
    h.flags = ReadLE16(record + 4);
    h.paletteId = ReadLE16(record + 6);
    h.hotX = record[8];
    h.hotY = record[9];
    h.width = ReadLE16(record + 10);
    h.height = ReadLE16(record + 12);
    h.layoutX = ReadLE16(record + 14);
    h.layoutY = ReadLE16(record + 16);
    h.reserved = ReadLE16(record + 18);
    size_t extra = available - kPixmapHeaderSize;
    // firstData takes up to four bytes after the header, limited by the record's own size as well
    // as by the buffer: a size two above the header's copies two. A size below the header's is
    // ignored here, which avoids a wrapped subtraction.
    if (h.size >= kPixmapHeaderSize && h.size - kPixmapHeaderSize < extra) extra = h.size - kPixmapHeaderSize;
    std::memcpy(h.firstData, record + kPixmapHeaderSize, extra < 4 ? extra : 4);
    return h;
}

// Writes only the fixed header fields; firstData belongs to the pixel data that follows and is not
// written back.
void GPixmapHeader::Write(uint8_t* record) const
{
    WriteLE32(record, size);
    WriteLE16(record + 4, flags);
    WriteLE16(record + 6, paletteId);
    record[8] = hotX;
    record[9] = hotY;
    WriteLE16(record + 10, width);
    WriteLE16(record + 12, height);
    WriteLE16(record + 14, layoutX);
    WriteLE16(record + 16, layoutY);
    WriteLE16(record + 18, reserved);
}

int GPixmap::ColourBytes(int format)
{
    switch (format) {
    case kPixFormatDepthOnly: return 0;
    case kPixFormat555:
    case kPixFormat565: return 2;
    case kPixFormatBGR:
    case kPixFormatBGRX: return 3;
    default: return 1;   // indices, darkening bytes and formats of unknown meaning
    }
}

int GPixmap::PlainPixelBytes(uint16_t flags)
{
    const int format = flags & kPixFormatMask;
    // A depth-only pixel is its 16-bit depth value, with the depth flag or without: that is what
    // drawing copies from it.
    if (format == kPixFormatDepthOnly) return 2;
    // An alpha flag and the BGRX format share one fourth byte, so it is counted once: BGRX with
    // alpha and depth takes 3 + 1 + 2 = 6 bytes.
    const bool fourth = (flags & kPixAlpha) || format == kPixFormatBGRX;
    return ColourBytes(format) + (fourth ? 1 : 0) + ((flags & kPixDepth) ? 2 : 0);
}

int GPixmap::OpaqueRunPixelBytes(uint16_t flags)
{
    // The alpha flag is left out on purpose, as opaque runs store no alpha: BGR with alpha takes 3
    // bytes here but 4 in a blended run.
    const int format = flags & kPixFormatMask;
    return ColourBytes(format) + (format == kPixFormatBGRX ? 1 : 0) + ((flags & kPixDepth) ? 2 : 0);
}

int GPixmap::BlendedRunPixelBytes(uint16_t flags)
{
    // The added byte is the pixel's transparency, present whether or not the alpha flag is set.
    return ColourBytes(flags & kPixFormatMask) + 1 + ((flags & kPixDepth) ? 2 : 0);
}

GRowEncoding GPixmap::RowEncoding(uint16_t flags)
{
    const int format = flags & kPixFormatMask;
    // Tested before the plain index case, which would otherwise claim such records when they have
    // no alpha flag. All bits of kPixValueRuns must be set.
    if (format == kPixFormatIndex && (flags & kPixValueRuns) == kPixValueRuns) return GRowEncoding::ValueRuns;
    if (format == kPixFormatShadow) return GRowEncoding::AlphaRuns7;
    if (format == kPixFormatIndex && !(flags & kPixAlpha)) return GRowEncoding::IndexRuns7;
    return GRowEncoding::Runs6;
}

void GPixmap::RowBytes(const uint8_t* record, const GPixmapHeader& h, int row, const uint8_t*& bytes,
                       size_t& count)
{
    // The table holds height + 1 offsets counted from its own end, so each row stops where the
    // next begins. With offsets 0, 5, 9, 12 for three rows, row 1 is the 4 bytes from 5. Nothing
    // is checked, so the record must have passed Check.
    const uint8_t* table = record + kPixmapHeaderSize;
    const uint8_t* rows = table + 4 * (static_cast<size_t>(h.height) + 1);
    uint32_t from = ReadLE32(table + 4 * row);
    uint32_t to = ReadLE32(table + 4 * (row + 1));
    bytes = rows + from;
    count = to - from;
}

bool GPixmap::RowBytesChecked(const uint8_t* record, size_t size, const GPixmapHeader& h, int row,
                              const uint8_t*& bytes, size_t& count)
{
    if (!record || row < 0 || row >= h.height || size < kPixmapHeaderSize) return false;
    // Computed in 64 bits and compared with the body first, so that the table reads stay inside
    // the record and the later subtraction cannot wrap.
    const uint64_t tableBytes = 4 * (static_cast<uint64_t>(h.height) + 1);
    const uint64_t body = size - kPixmapHeaderSize;
    if (tableBytes > body) return false;
    const uint8_t* table = record + kPixmapHeaderSize;
    const uint32_t from = ReadLE32(table + 4 * static_cast<size_t>(row));
    const uint32_t to = ReadLE32(table + 4 * (static_cast<size_t>(row) + 1));
    // With from not above to, bounding to bounds both. On failure the outputs are left untouched.
    if (to < from || to > body - tableBytes) return false;
    bytes = table + tableBytes + from;
    count = to - from;
    return true;
}

bool GPixmap::HoldsPlainPixels(const GPixmapHeader& h, size_t size)
{
    // The cast keeps the product in 64 bits: 65535 by 65535 pixels of 6 bytes would not fit in 32.
    const uint64_t need = kPixmapHeaderSize + static_cast<uint64_t>(h.width) * h.height * PlainPixelBytes(h.flags);
    return need <= size;
}

bool GPixmap::Check(const uint8_t* record, size_t available, std::string* why)
{
    if (!record || available < kPixmapHeaderSize) {
        Fail(why, "record shorter than its header");
        return false;
    }
    const GPixmapHeader h = GPixmapHeader::Read(record, available);
    // Both bounds must hold before the body size is taken: a smaller size would wrap the
    // subtraction, and a larger one would let the checks below accept bytes outside the buffer.
    if (h.size < kPixmapHeaderSize || h.size > available) {
        Fail(why, "record size outside its set");
        return false;
    }
    if (static_cast<uint64_t>(h.width) * h.height > kMaxSetPixels) {
        Fail(why, "more pixels than a set may hold");
        return false;
    }
    const uint64_t body = h.size - kPixmapHeaderSize;
    if (!h.RunLength()) {
        const uint64_t need = static_cast<uint64_t>(h.width) * h.height * PlainPixelBytes(h.flags);
        if (need > body) {
            Fail(why, "pixels run past the record");
            return false;
        }
        return true;
    }
    const uint64_t tableBytes = 4 * (static_cast<uint64_t>(h.height) + 1);
    if (tableBytes > body) {
        Fail(why, "row table runs past the record");
        return false;
    }
    const uint8_t* table = record + kPixmapHeaderSize;
    const uint64_t rowArea = body - tableBytes;
    if (ReadLE32(table) != 0) {
        Fail(why, "first row offset is not 0");
        return false;
    }
    for (int r = 0; r < h.height; ++r) {
        uint32_t from = ReadLE32(table + 4 * r);
        uint32_t to = ReadLE32(table + 4 * (r + 1));
        // Equal offsets are allowed and mean an empty row. RowBytes subtracts neighbouring offsets
        // without looking, so this loop has to come before the walk below.
        if (to < from || to > rowArea) {
            Fail(why, "row offset outside the record");
            return false;
        }
    }
    for (int r = 0; r < h.height; ++r) {
        const uint8_t* bytes;
        size_t count;
        RowBytes(record, h, r, bytes, count);
        // The empty callback discards the runs; only WalkRow's verdict on the row matters.
        int result = WalkRow(h.flags, bytes, count, h.width, [](const GRun&) {});
        if (result == kRowDamaged) {
            Fail(why, "run-length row runs past its bytes or the width");
            return false;
        }
        if (result == kRowEndOfPixmap) break;   // nothing after an end run is ever read
    }
    return true;
}

bool GPixmap::Convert(const uint8_t* record, size_t available, int depth, std::vector<uint8_t>& out)
{
    // Nothing is appended before this check, so a refused record leaves out as it was. The record
    // must not lie inside out, whose growth may move its storage.
    if (!Check(record, available)) return false;
    GPixmapHeader h = GPixmapHeader::Read(record, available);
    const int from = h.Format();
    const size_t start = out.size();
    // Formats that are not true colour, and depths not listed below, keep their format and end up
    // in the plain copy.
    int to = from;
    if (IsTrueColour(from)) {
        if (depth == 15) to = kPixFormat555;
        else if (depth == 16) to = kPixFormat565;
        else if (depth == 24) to = kPixFormatBGR;
        else if (depth == 32) {
            // Opaque pixels get a fourth byte 255, except beside depth values; plain pixels with
            // alpha have four bytes already.
            const bool fourth = !(h.flags & kPixDepth) && (h.RunLength() || !(h.flags & kPixAlpha));
            to = fourth ? kPixFormatBGRX : kPixFormatBGR;
        }
    }
    // B, G, R with an alpha byte is one layout under either label.
    const bool sameLayout = to == from || (!h.RunLength() && (h.flags & kPixAlpha) &&
                                           ColourBytes(from) == 3 && ColourBytes(to) == 3);
    // Only the format label changes. A plain BGRX picture with alpha at depth 32, for example, is
    // copied byte for byte and labelled BGR.
    if (sameLayout) {
        out.insert(out.end(), record, record + h.size);
        h.flags = static_cast<uint16_t>((h.flags & ~kPixFormatMask) | to);
        h.Write(out.data() + start);
        return true;
    }

    const uint16_t toFlags = static_cast<uint16_t>((h.flags & ~kPixFormatMask) | to);
    const size_t depthBytes = (h.flags & kPixDepth) ? 2 : 0;
    const size_t fromColour = static_cast<size_t>(ColourBytes(from));
    const size_t toColour = static_cast<size_t>(ColourBytes(to));
    // One pixel: depth value, colour, then the fourth byte when the layout has one (copied when
    // the source has it too, 255 otherwise).
    auto pixel = [&](const uint8_t* s, bool fromFourth, bool toFourth) {
        // The position is kept as an index and the pointer taken after the resize, because growing
        // the vector may move it.
        const size_t at = out.size();
        out.resize(at + depthBytes + toColour + (toFourth ? 1 : 0));
        uint8_t* d = out.data() + at;
        std::memcpy(d, s, depthBytes);
        ConvertColour(from, s + depthBytes, to, d + depthBytes);
        if (toFourth) d[depthBytes + toColour] = fromFourth ? s[depthBytes + fromColour] : 255;
    };

    // Leaves room for the header, which is written last because the size is known only then.
    out.resize(start + kPixmapHeaderSize);
    if (!h.RunLength()) {
        const bool fromFourth = (h.flags & kPixAlpha) || from == kPixFormatBGRX;
        const bool toFourth = (h.flags & kPixAlpha) || to == kPixFormatBGRX;
        const size_t step = static_cast<size_t>(PlainPixelBytes(h.flags));
        const uint8_t* s = record + kPixmapHeaderSize;
        const size_t pixels = static_cast<size_t>(h.width) * h.height;
        for (size_t i = 0; i < pixels; ++i, s += step) pixel(s, fromFourth, toFourth);
    } else {
        const size_t tableAt = out.size();
        // The zero fill also gives the first row its required offset of 0.
        out.resize(tableAt + 4 * (static_cast<size_t>(h.height) + 1), 0);
        const size_t rowsAt = out.size();
        const size_t opaqueStep = static_cast<size_t>(OpaqueRunPixelBytes(h.flags));
        const size_t blendedStep = static_cast<size_t>(BlendedRunPixelBytes(h.flags));
        bool ended = false;
        for (int r = 0; r < h.height; ++r) {
            if (!ended) {
                const uint8_t* bytes;
                size_t count;
                RowBytes(record, h, r, bytes, count);
                int result = WalkRow(h.flags, bytes, count, h.width, [&](const GRun& run) {
                    // Run heads are copied unchanged, since their counts are in pixels and do not
                    // depend on the colour width.
                    out.insert(out.end(), run.head, run.head + run.headBytes);
                    if (run.kind == GRun::Opaque) {
                        for (int i = 0; i < run.count; ++i)
                            pixel(run.data + i * opaqueStep, from == kPixFormatBGRX, to == kPixFormatBGRX);
                    } else if (run.kind == GRun::Blended) {
                        // A blended pixel ends with its transparency byte in every layout, so it
                        // is carried over even to formats without a fourth byte.
                        for (int i = 0; i < run.count; ++i) pixel(run.data + i * blendedStep, true, true);
                    }
                });
                ended = result == kRowEndOfPixmap;
            }
            // Offsets count from rowsAt. Rows after an end run add no bytes and repeat the last
            // offset: if row 1 of 4 ends the pixmap at byte 10, the table reads 0, 6, 10, 10, 10
            // with a 6-byte first row.
            WriteLE32(out.data() + tableAt + 4 * (r + 1), static_cast<uint32_t>(out.size() - rowsAt));
        }
    }
    out.resize(out.size() + 3, 0);   // the slack every converted record carries
    h.flags = toFlags;
    // The size includes the three slack bytes.
    h.size = static_cast<uint32_t>(out.size() - start);
    h.Write(out.data() + start);
    return true;
}

bool GPixmap::DecodeRGBA(const uint8_t* record, size_t available, const uint8_t* mask,
                         size_t maskAvailable, const uint8_t* palette, std::vector<uint8_t>& pixels,
                         int& width, int& height, bool& additive)
{
    std::string why;
    if (!Check(record, available, &why)) {
        LogWarning("[GraphicServer] Pixmap not decoded: %s", why.c_str());
        return false;
    }
    const GPixmapHeader h = GPixmapHeader::Read(record, available);
    const int format = h.Format();
    width = h.width;
    height = h.height;
    additive = h.Additive();
    // Starts fully transparent, so skipped pixels and rows after an end run need no writing. Each
    // pixel is laid out as blue, green, red, opacity.
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);

    // Value runs are the one index form decoded without a palette, because their values are used
    // directly as grey.
    const bool needsPalette = format == kPixFormatIndex &&
                              !(h.RunLength() && (h.flags & kPixValueRuns) == kPixValueRuns);
    if (needsPalette && !palette) {
        LogWarning("[GraphicServer] Pixmap not decoded: palette %d is not available", h.paletteId);
        return false;
    }

    if (h.RunLength()) {
        const GRowEncoding encoding = RowEncoding(h.flags);
        if (encoding == GRowEncoding::Runs6 &&
            ((h.flags & kPixDepth) || !(IsTrueColour(format) || format == kPixFormatIndex)))
            return false;   // depth-carrying and unknown run-length pixmaps are not decoded
        const size_t opaqueStep = static_cast<size_t>(OpaqueRunPixelBytes(h.flags));
        const size_t blendedStep = static_cast<size_t>(BlendedRunPixelBytes(h.flags));
        for (int r = 0; r < height; ++r) {
            const uint8_t* bytes;
            size_t count;
            RowBytes(record, h, r, bytes, count);
            uint8_t* d = pixels.data() + static_cast<size_t>(r) * width * 4;
            // The callback advances d by one pixel for every step of every run, skips included, so
            // the next run starts at the right column.
            int result = WalkRow(h.flags, bytes, count, width, [&](const GRun& run) {
                for (int i = 0; i < run.count; ++i, d += 4) {
                    switch (run.kind) {
                    case GRun::Skip:
                    case GRun::End:
                        break;
                    case GRun::Opaque:
                        // These runs are one index byte per pixel whatever the depth flag says, so
                        // opaqueStep, which would count depth bytes, does not apply.
                        if (encoding == GRowEncoding::IndexRuns7) DecodeColour(format, run.data + i, palette, d);
                        else DecodeColour(format, run.data + i * opaqueStep, palette, d);
                        d[3] = 255;
                        break;
                    case GRun::Blended: {
                        const uint8_t* s = run.data + i * blendedStep;
                        DecodeColour(format, s, palette, d);
                        // The last byte is a transparency and is turned into opacity: 64 becomes
                        // 191.
                        d[3] = static_cast<uint8_t>(255 - s[blendedStep - 1]);
                        break;
                    }
                    case GRun::Fill:
                        // A fill has a single value for the whole run, so the read position does
                        // not move with i.
                        if (encoding == GRowEncoding::ValueRuns) d[0] = d[1] = d[2] = run.data[0];
                        else DecodeColour(format, run.data, palette, d);
                        d[3] = 255;
                        break;
                    case GRun::Shadow:
                        // Only opacity is written, leaving the colour black; a stored 100 gives
                        // 155.
                        d[3] = static_cast<uint8_t>(255 - run.data[i]);
                        break;
                    }
                }
            });
            if (result == kRowEndOfPixmap) break;
        }
        return true;
    }

    if (!(IsTrueColour(format) || format == kPixFormatIndex)) {
        LogRaport("GetBPP %d", format);
        return false;
    }
    const uint8_t* maskPixels = nullptr;
    if (mask && !(h.flags & kPixAlpha)) {
        // A mask that fails Check fails the whole decode, while a sound one of the wrong kind is
        // only ignored below.
        if (!Check(mask, maskAvailable)) return false;
        const GPixmapHeader m = GPixmapHeader::Read(mask, maskAvailable);
        // The one-byte test also rules out masks with alpha or depth, so maskPixels can be indexed
        // by pixel number.
        if (m.RunLength() || m.Format() != kPixFormatIndex || m.width != h.width || m.height != h.height ||
            PlainPixelBytes(m.flags) != 1) {
            LogWarning("[GraphicServer] Mask pixmap ignored: not a plain 8-bit picture of the same size");
        } else {
            maskPixels = mask + kPixmapHeaderSize;
        }
    }
    const size_t step = static_cast<size_t>(PlainPixelBytes(h.flags));
    const size_t depthBytes = (h.flags & kPixDepth) ? 2 : 0;
    // Alpha follows depth and colour: a 565 pixel with both has it at byte 4 of 5.
    const size_t alphaAt = depthBytes + static_cast<size_t>(ColourBytes(format));
    const uint8_t* s = record + kPixmapHeaderSize;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i, s += step) {
        uint8_t* d = pixels.data() + 4 * i;
        DecodeColour(format, s + depthBytes, palette, d);
        // Plain alpha and mask bytes are already opacities and are not inverted as in blended
        // runs. Without the alpha flag, the fourth byte of BGRX is not read.
        if (h.flags & kPixAlpha) d[3] = s[alphaAt];
        else if (maskPixels) d[3] = maskPixels[i];
        else d[3] = 255;
    }
    return true;
}
