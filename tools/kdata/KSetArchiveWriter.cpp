/*
 * Turns picture descriptions into pixmap records and lays those records out, with palettes, fonts
 * and events, as one archive in memory. A description goes through EncodePixmap, which writes
 * plain pixels or run-length rows and puts the header in front; KSet then collects the finished
 * records and numbers them. Build appends the sections in file order to a single buffer and goes
 * back to patch the offsets that were not known when their fields were written. Sets must
 * therefore be complete before Build runs, and every position it keeps is an offset into that
 * buffer, not a pointer, because the buffer grows all the time.
 */
#include "kdata/KSetArchiveWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gfx2d/GPixmap.h"
#include "gfx2d/GSetFile.h"

namespace kdata {

void PutU8(std::vector<uint8_t>& out, uint8_t v)
{
    out.push_back(v);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    // Copying the bytes keeps the exact bit pattern; a cast to an integer would convert the number
    // instead.
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

void PatchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t v)
{
    // The checked access to the last byte throws std::out_of_range before anything is changed, so
    // a field that runs past the end is never half patched.
    bytes.at(at + 1);
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    bytes.at(at + 3);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes the buffered data, so a full disk may show up only here. The file is closed
    // even after a short write, and whatever was written stays on disk when the result is false.
    return std::fclose(f) == 0 && ok;
}

namespace {

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The record header of `desc` for `dataBytes` bytes of data.
void PutHeader(std::vector<uint8_t>& out, const KPixmapDesc& desc, uint16_t flags, size_t dataBytes)
{
    // The stored size counts the header as well as the data.
    PutU32(out, static_cast<uint32_t>(kPixmapHeaderSize + dataBytes));
    PutU16(out, flags);
    PutU16(out, desc.paletteId);
    // The hot spot is stored with a bias of 128 so that -128 .. 127 fits an unsigned byte: -5
    // becomes 123.
    PutU8(out, static_cast<uint8_t>(desc.hotX + 128));
    PutU8(out, static_cast<uint8_t>(desc.hotY + 128));
    PutU16(out, static_cast<uint16_t>(desc.width));
    PutU16(out, static_cast<uint16_t>(desc.height));
    PutU16(out, desc.layoutX);
    PutU16(out, desc.layoutY);
    PutU16(out, 0);
}

// The formats with colour take the opacity from the top byte of `argb` and ignore the `opacity`
// vector; the others read `opacity`. A pixel beyond the end of its vector counts as opaque.
uint8_t Opacity(const KPixmapDesc& desc, size_t i)
{
    const int format = desc.format;
    if (format == 15 || format == 16 || format == 24 || format == 32)
        return i < desc.argb.size() ? static_cast<uint8_t>(desc.argb[i] >> 24) : 255;
    return i < desc.opacity.size() ? desc.opacity[i] : 255;
}

// The colour part of pixel i (with its depth value first when the pixmap has depth).
void PutColour(std::vector<uint8_t>& out, const KPixmapDesc& desc, size_t i)
{
    // Missing depth, colour or index values are written as 0, so the number of bytes per pixel
    // stays the same when a vector is short.
    if (desc.depth) PutU16(out, i < desc.depthValues.size() ? desc.depthValues[i] : 0);
    const uint32_t c = i < desc.argb.size() ? desc.argb[i] : 0;
    const uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
    switch (desc.format) {
    case 0:
        break;
    case 8:
        PutU8(out, i < desc.index.size() ? desc.index[i] : 0);
        break;
    // Nothing is written here because a shadow pixel is only its darkening byte, which the callers
    // add.
    case 9:
        break;
    case 15:
        // Keeps the top five bits of each channel: 0xFF8040 gives 0x7C00 | 0x0200 | 0x0008 =
        // 0x7E08.
        PutU16(out, static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3)));
        break;
    case 16:
        // Green keeps six bits here, so 0xFF8040 gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        PutU16(out, static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)));
        break;
    case 24:
    case 32:
        // Only three bytes are written for format 32 too; the caller adds the fourth, which is
        // either an opacity, a transparency or a filler of 255.
        PutU8(out, b);
        PutU8(out, g);
        PutU8(out, r);
        break;
    default:
        PutU8(out, 0);
        break;
    }
}

std::vector<uint8_t> PlainPixels(const KPixmapDesc& desc)
{
    std::vector<uint8_t> out;
    const size_t count = static_cast<size_t>(desc.width) * desc.height;
    const bool alpha = desc.alpha || desc.additive;
    for (size_t i = 0; i < count; ++i) {
        PutColour(out, desc, i);
        // Shadows store transparency, while the alpha byte of the other plain formats is the
        // opacity itself. In format 32 that byte takes the place of the 255 filler, so a pixel
        // stays four bytes long.
        if (desc.format == 9) PutU8(out, static_cast<uint8_t>(255 - Opacity(desc, i)));
        else if (alpha) PutU8(out, Opacity(desc, i));
        else if (desc.format == 32) PutU8(out, 255);
    }
    return out;
}

// Runs6 rows: transparent, opaque and blended stretches of at most 64 pixels.
std::vector<uint8_t> Runs6Row(const KPixmapDesc& desc, size_t first)
{
    std::vector<uint8_t> row;
    // Sorts a pixel by opacity into 0 transparent, 1 opaque or 2 blended; the number goes straight
    // into the top two bits of the run byte.
    auto kindOf = [&](int x) {
        uint8_t a = Opacity(desc, first + x);
        return a == 0 ? 0 : (a == 255 ? 1 : 2);
    };
    for (int x = 0; x < desc.width;) {
        const int kind = kindOf(x);
        int n = 1;
        while (x + n < desc.width && n < 64 && kindOf(x + n) == kind) ++n;
        // The low six bits hold the length less one, which is why a run stops at 64. A stretch of
        // 70 opaque pixels becomes a run of 64 (0x7F) and one of 6 (0x45).
        PutU8(row, static_cast<uint8_t>((kind << 6) | (n - 1)));
        for (int i = 0; i < n && kind != 0; ++i) {
            const size_t p = first + x + i;
            PutColour(row, desc, p);
            // Blended pixels carry transparency, the reverse of plain rows: opacity 200 is stored
            // as 55. Transparent runs have no pixel bytes at all.
            if (kind == 2) PutU8(row, static_cast<uint8_t>(255 - Opacity(desc, p)));
            else if (desc.format == 32) PutU8(row, 255);
        }
        x += n;
    }
    return row;
}

// Format 8 without alpha: repeats of three or more become one repeated index.
std::vector<uint8_t> IndexRuns7Row(const KPixmapDesc& desc, size_t first)
{
    std::vector<uint8_t> row;
    // Reads `index` directly, without the fallback PutColour has, so the vector must hold a value
    // for every pixel of the picture.
    auto at = [&](int x) { return desc.index[first + x]; };
    auto repeat = [&](int x) {
        int n = 1;
        while (x + n < desc.width && n < 128 && at(x + n) == at(x)) ++n;
        return n;
    };
    for (int x = 0; x < desc.width;) {
        int r = repeat(x);
        // A repeat costs two bytes whatever its length, so two equal pixels gain nothing over
        // being stored as they are. The top bit marks a repeat and the low seven bits hold its
        // length less one.
        if (r >= 3) {
            PutU8(row, static_cast<uint8_t>(0x80 | (r - 1)));
            PutU8(row, at(x));
            x += r;
            continue;
        }
        // Collects pixels up to the point where a repeat of three or more begins. The row 5 5 7 7
        // 7 7 gives 01 05 05 for the first two pixels and then 83 07 for the four sevens.
        int n = 0;
        while (x + n < desc.width && n < 128 && (n == 0 || repeat(x + n) < 3)) ++n;
        PutU8(row, static_cast<uint8_t>(n - 1));
        for (int i = 0; i < n; ++i) PutU8(row, at(x + i));
        x += n;
    }
    return row;
}

// Format 9: transparent stretches skipped, others as darkening bytes (255 - opacity).
std::vector<uint8_t> AlphaRuns7Row(const KPixmapDesc& desc, size_t first)
{
    std::vector<uint8_t> row;
    for (int x = 0; x < desc.width;) {
        const bool clear = Opacity(desc, first + x) == 0;
        int n = 1;
        while (x + n < desc.width && n < 128 && (Opacity(desc, first + x + n) == 0) == clear) ++n;
        // The top bit marks a skipped stretch, and the low seven bits hold the length less one.
        // Opacities 0 0 0 255 100 give 82 for the three clear pixels, then 01 00 9B for the other
        // two.
        PutU8(row, static_cast<uint8_t>((clear ? 0x80 : 0) | (n - 1)));
        for (int i = 0; i < n && !clear; ++i) PutU8(row, static_cast<uint8_t>(255 - Opacity(desc, first + x + i)));
        x += n;
    }
    return row;
}

// Format 8 value runs: each stretch of one value as a count and the value.
std::vector<uint8_t> ValueRunsRow(const KPixmapDesc& desc, size_t first)
{
    std::vector<uint8_t> row;
    for (int x = 0; x < desc.width;) {
        const uint8_t v = desc.index[first + x];
        int n = 1;
        while (x + n < desc.width && desc.index[first + x + n] == v) ++n;
        // A run has at least one pixel, so a first byte of 0 is free to announce the long form. Up
        // to 63 the count is the byte itself, with its top two bits clear.
        if (n < 64) {
            PutU8(row, static_cast<uint8_t>(n));
        } else if (n < 768) {
            // The top two bits hold the count's multiple of 256 plus one, and the next byte holds
            // the rest: 300 gives 80 2C, and 100 gives 40 64.
            PutU8(row, static_cast<uint8_t>((n / 256 + 1) << 6));
            PutU8(row, static_cast<uint8_t>(n % 256));
        } else {
            // From 768 on, a zero byte and a 16-bit count are used: 1000 gives 00 E8 03.
            PutU8(row, 0);
            PutU16(row, static_cast<uint16_t>(n));
        }
        PutU8(row, v);
        x += n;
    }
    return row;
}

} // namespace

uint16_t KPixmapDesc::Flags() const
{
    uint16_t flags = static_cast<uint16_t>(format & kPixFormatMask);
    if (alpha) flags |= kPixAlpha;
    if (additive) flags |= kPixAdditive;
    if (depth) flags |= kPixDepth;
    if (runLength) flags |= kPixRunLength;
    if (runLength && valueRuns) flags |= kPixValueRuns;
    return flags;
}

std::vector<uint8_t> PlainRecord(const KPixmapDesc& desc, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out;
    PutHeader(out, desc, static_cast<uint16_t>(desc.Flags() & ~kPixValueRuns), pixels.size());
    PutBytes(out, pixels);
    return out;
}

// The data begins with one offset more than there are rows, counted from the first row byte after
// the table. Rows of 3, 5 and 2 bytes give 0, 3, 8, 10, so a row's length is the difference
// between its offset and the next. The run-length flag is set whatever `desc` says.
std::vector<uint8_t> RunLengthRecord(const KPixmapDesc& desc, const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> data;
    uint32_t offset = 0;
    PutU32(data, 0);
    for (const auto& row : rows) {
        offset += static_cast<uint32_t>(row.size());
        PutU32(data, offset);
    }
    for (const auto& row : rows) PutBytes(data, row);
    std::vector<uint8_t> out;
    PutHeader(out, desc, static_cast<uint16_t>(desc.Flags() | kPixRunLength), data.size());
    PutBytes(out, data);
    return out;
}

std::vector<uint8_t> EncodePixmap(const KPixmapDesc& desc)
{
    if (!desc.runLength) return PlainRecord(desc, PlainPixels(desc));
    // The row encoding is chosen by GPixmap from the same flags that go into the header, so the
    // rows match what the record declares. Rows are encoded separately, and no run crosses from
    // one into the next.
    const GRowEncoding encoding = GPixmap::RowEncoding(desc.Flags());
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < desc.height; ++y) {
        const size_t first = static_cast<size_t>(y) * desc.width;
        switch (encoding) {
        case GRowEncoding::Runs6: rows.push_back(Runs6Row(desc, first)); break;
        case GRowEncoding::IndexRuns7: rows.push_back(IndexRuns7Row(desc, first)); break;
        case GRowEncoding::AlphaRuns7: rows.push_back(AlphaRuns7Row(desc, first)); break;
        case GRowEncoding::ValueRuns: rows.push_back(ValueRunsRow(desc, first)); break;
        }
    }
    return RunLengthRecord(desc, rows);
}

KPixmapDesc OpaquePicture(int width, int height, const std::function<uint32_t(int x, int y)>& rgb)
{
    KPixmapDesc d;
    d.format = 32;
    d.width = width;
    d.height = height;
    d.argb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) d.argb.push_back(0xFF000000u | (rgb(x, y) & 0xFFFFFFu));
    return d;
}

uint32_t MixRGB(uint32_t a, uint32_t b, float t)
{
    // With t clamped, each channel stays between its two end values and cannot spill into its
    // neighbour when shifted. Black and 0xFF8000 at 0.5 give 0x804000, since 127.5 rounds up to
    // 128.
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

KPixmapDesc AlphaPicture(int width, int height, const std::function<uint32_t(int x, int y)>& argb)
{
    KPixmapDesc d;
    d.format = 32;
    d.alpha = true;
    d.width = width;
    d.height = height;
    d.argb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    d.opacity.reserve(d.argb.capacity());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argb(x, y);
            d.argb.push_back(c);
            // Encoding this picture reads the opacity from `argb`; the separate copy has the form
            // EncodeMask takes.
            d.opacity.push_back(static_cast<uint8_t>(c >> 24));
        }
    return d;
}

std::vector<uint8_t> EncodeMask(int width, int height, const std::vector<uint8_t>& opacity)
{
    KPixmapDesc mask;
    mask.format = 8;
    mask.width = width;
    mask.height = height;
    // The opacities are stored as they come, so there must be exactly width x height of them.
    return PlainRecord(mask, opacity);
}

int KSet::AddPixmap(const std::vector<uint8_t>& record, const std::vector<uint8_t>* mask)
{
    records.push_back(record);
    Entry entry;
    // Taken after the push, the size is the record's number counted from 1, while the returned
    // entry number counts from 0. A first pixmap with a mask gets records 1 and 2 and entry 0; a
    // second without one gets record 3, mask 0 and entry 1.
    entry.colour = static_cast<uint16_t>(records.size());
    if (mask) {
        records.push_back(*mask);
        entry.mask = static_cast<uint16_t>(records.size());
    }
    entries.push_back(entry);
    return static_cast<int>(entries.size()) - 1;
}

// Animation ids follow the pixmap ids, so adding pixmaps later can move them; ask for an id only
// when the entries and `frameOnlyEntries` are final.
int KSet::AddAnimation(const std::vector<uint16_t>& frames)
{
    animations.push_back(frames);
    return static_cast<int>(animations.size()) - 1;
}

namespace {

// The pixmap index and the animations of a set's data.
std::vector<uint8_t> IndexAndAnimations(const KSet& set, std::vector<size_t>* animationOffsets)
{
    std::vector<uint8_t> out;
    for (const KSet::Entry& e : set.entries) {
        PutU16(out, 0);
        PutU16(out, e.colour);
        PutU16(out, e.mask);
    }
    for (const auto& frames : set.animations) {
        // Offsets count from the start of the set's data, and Build shifts them to file positions.
        // An entry takes 6 bytes, so with two entries the first animation lies at 12; with three
        // frames it is 16 bytes long and the next lies at 28.
        if (animationOffsets) animationOffsets->push_back(out.size());
        for (int i = 0; i < 4; ++i) PutU16(out, 0);
        PutU16(out, static_cast<uint16_t>(frames.size()));
        for (uint16_t f : frames) PutU16(out, f);
    }
    return out;
}

// Size of the set's data after its records are converted to `depth` bits.
uint32_t ConvertedSize(const KSet& set, size_t head, int depth)
{
    uint64_t total = head;
    std::vector<uint8_t> scratch;
    for (const auto& record : set.records) {
        scratch.clear();
        // A record that Convert refuses counts with its stored size. The converted bytes are
        // thrown away, since only their number is needed.
        total += GPixmap::Convert(record.data(), record.size(), depth, scratch) ? scratch.size() : record.size();
    }
    return static_cast<uint32_t>(total);
}

} // namespace

std::vector<uint8_t> KSetArchiveWriter::Build(KSetArchiveLayout* layout) const
{
    KSetArchiveLayout where;
    size_t setCount = 0;
    uint64_t firstId = UINT32_MAX, endId = 0;
    for (const KMetaset& m : metasets) {
        setCount = std::max(setCount, m.sets.size());
        for (const KSet& s : m.sets) {
            // An empty set would otherwise pull its `firstPixmapId` into the range although it
            // holds no ids.
            if (s.entries.empty() && s.animations.empty()) continue;
            firstId = std::min<uint64_t>(firstId, s.firstPixmapId);
            endId = std::max<uint64_t>(endId, s.EndId());
        }
    }
    uint32_t pixBase = pixmapBase, pixCount = pixmapCount;
    // Applies only when both fields were left at 0 and some set has ids. The range spans gaps:
    // sets covering 10 .. 14 and 40 .. 41 give base 10 and count 32.
    if (pixBase == 0 && pixCount == 0 && endId > firstId) {
        pixBase = static_cast<uint32_t>(firstId);
        pixCount = static_cast<uint32_t>(endId - firstId);
    }

    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i) PutU8(out, static_cast<uint8_t>("magic  "[i]));
    PutU32(out, version);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(metasets.size()));
    PutU32(out, static_cast<uint32_t>(setCount));
    PutU32(out, static_cast<uint32_t>(palettes.size()));
    PutU32(out, pixCount);
    PutU32(out, static_cast<uint32_t>(fonts.size()));
    PutU32(out, static_cast<uint32_t>(events.size()));
    PutU32(out, static_cast<uint32_t>(eventData.size()));
    PutU32(out, indirect);
    PutU32(out, metasetBase);
    PutU32(out, setBase);
    PutU32(out, paletteBase);
    PutU32(out, pixBase);
    PutU32(out, fontBase);
    PutU32(out, eventBase);

    where.eventTable = out.size();
    for (uint32_t e : events) PutU32(out, e);
    PutBytes(out, eventData);

    where.metasetRecords = out.size();
    std::vector<size_t> tableOffsetFields;
    for (const KMetaset& m : metasets) {
        PutU32(out, 0);
        PutU32(out, m.depth);
        // The set tables come later in the file, so the position of each offset field is
        // remembered and filled in by the last loop.
        tableOffsetFields.push_back(out.size());
        PutU32(out, 0);   // set-table offset, patched below
        PutU32(out, 0);
        PutU32(out, m.indirectId);
    }

    where.palettes = out.size();
    for (const KPalette& p : palettes) out.insert(out.end(), p.begin(), p.end());

    where.fontHeaders = out.size();
    for (const KFont& f : fonts) {
        for (int i = 0; i < 8; ++i) PutU8(out, 0);
        PutU32(out, f.height);
        for (int i = 0; i < 16; ++i) PutU8(out, 0);
        out.insert(out.end(), f.advance.begin(), f.advance.end());
        PutU16(out, 0);
        PutU16(out, 0);
        // The subtraction is unsigned, so a glyph set id of 0 is stored as 0xFFFFFFFF.
        PutU32(out, f.glyphSetId - 1);
        out.insert(out.end(), f.glyph.begin(), f.glyph.end());
        PutU32(out, 0);
        PutU32(out, 0);
        PutU32(out, f.shadowFontId);
        // The name field is padded with zeros to 32 bytes; a name of 32 characters or more fills
        // it and leaves no terminating zero.
        for (size_t i = 0; i < 32; ++i) PutU8(out, i < f.name.size() ? static_cast<uint8_t>(f.name[i]) : 0);
    }

    // Set tables, each followed by the data of its sets.
    where.setTables.assign(metasets.size(), 0);
    where.setData.resize(metasets.size());
    where.records.resize(metasets.size());
    where.animations.resize(metasets.size());
    for (size_t mi = 0; mi < metasets.size(); ++mi) {
        const KMetaset& m = metasets[mi];
        // A sharing metaset writes no table or data, and its lists in the layout stay empty.
        if (m.shareTableOf >= 0) continue;
        where.setTables[mi] = out.size();
        const size_t table = out.size();
        // Reserves the whole table first, so that its records lie together and each set's data can
        // be appended behind it. The records are patched in as the sizes become known.
        out.resize(out.size() + m.sets.size() * kSetRecordSize, 0);
        for (size_t si = 0; si < m.sets.size(); ++si) {
            const KSet& set = m.sets[si];
            std::vector<size_t> animationOffsets;
            const std::vector<uint8_t> head = IndexAndAnimations(set, &animationOffsets);
            const size_t dataAt = out.size();
            PutBytes(out, head);
            std::vector<size_t> recordOffsets;
            for (const auto& record : set.records) {
                recordOffsets.push_back(out.size());
                PutBytes(out, record);
            }
            for (size_t& a : animationOffsets) a += dataAt;
            where.setData[mi].push_back(dataAt);
            where.records[mi].push_back(recordOffsets);
            where.animations[mi].push_back(animationOffsets);

            const size_t at = table + si * kSetRecordSize;
            const uint32_t fields[12] = {static_cast<uint32_t>(dataAt),
                                         static_cast<uint32_t>(out.size() - dataAt),
                                         ConvertedSize(set, head.size(), m.depth == 15 ? 15 : 16),
                                         ConvertedSize(set, head.size(), 24),
                                         set.firstPixmapId,
                                         set.FirstAnimationId(),
                                         set.EndId(),
                                         0,
                                         static_cast<uint32_t>(set.entries.size()),
                                         static_cast<uint32_t>(set.animations.size()),
                                         static_cast<uint32_t>(set.records.size()),
                                         0};
            for (int f = 0; f < 12; ++f) PatchU32(out, at + 4 * f, fields[f]);
        }
    }
    // A second pass, because a metaset may share the table of one that comes after it. An owner
    // that itself shares must come earlier in the list, so that its offset is already resolved; an
    // owner number past the end leaves the offset at 0.
    for (size_t mi = 0; mi < metasets.size(); ++mi) {
        int owner = metasets[mi].shareTableOf >= 0 ? metasets[mi].shareTableOf : static_cast<int>(mi);
        if (owner < static_cast<int>(metasets.size())) where.setTables[mi] = where.setTables[owner];
        PatchU32(out, tableOffsetFields[mi], static_cast<uint32_t>(where.setTables[mi]));
    }
    if (layout) *layout = where;
    return out;
}

bool KSetArchiveWriter::Write(const std::string& path, KSetArchiveLayout* layout) const
{
    // Build runs before the file is opened, so `layout` is filled in even when writing fails.
    return WriteBytes(path, Build(layout));
}

} // namespace kdata
