/*
 * Decodes the fixed records of a set archive from little-endian bytes, reads checked ranges of the
 * open file, and turns ids into indices of the loaded tables. The record readers take a bare
 * pointer and check no length, so the caller must have the whole record in memory first. Lookups
 * answer -1 for an id outside the archive's range, which callers must test before indexing.
 */
#include "gfx2d/GSetFile.h"

#include <cstring>

#include "gfx2d/GByteOrder.h"
#include "sys/SysFile.h"

const char kArchiveTag[8] = {'m', 'a', 'g', 'i', 'c', ' ', ' ', '\0'};

// Needs 76 readable bytes. The tag is copied without being compared, so judging it is left to the
// caller.
GSetArchiveHeader GSetArchiveHeader::Read(const uint8_t* b)
{
    GSetArchiveHeader h;
    std::memcpy(h.tag, b, 8);
    h.version = ReadLE32(b + 8);
    h.reserved12 = ReadLE32(b + 12);
    h.reserved16 = ReadLE32(b + 16);
    // Counts become signed: 0xFFFFFFFF reads as -1, which the index lookups treat as an empty
    // range.
    h.metasetCount = static_cast<int32_t>(ReadLE32(b + 20));
    h.setCount = static_cast<int32_t>(ReadLE32(b + 24));
    h.paletteCount = static_cast<int32_t>(ReadLE32(b + 28));
    h.pixmapCount = static_cast<int32_t>(ReadLE32(b + 32));
    h.fontCount = static_cast<int32_t>(ReadLE32(b + 36));
    h.eventCount = static_cast<int32_t>(ReadLE32(b + 40));
    h.eventDataSize = static_cast<int32_t>(ReadLE32(b + 44));
    h.indirect = ReadLE32(b + 48);
    h.metasetBase = ReadLE32(b + 52);
    h.setBase = ReadLE32(b + 56);
    h.paletteBase = ReadLE32(b + 60);
    h.pixmapBase = ReadLE32(b + 64);
    h.fontBase = ReadLE32(b + 68);
    h.eventBase = ReadLE32(b + 72);
    return h;
}

GMetasetRecord GMetasetRecord::Read(const uint8_t* b)
{
    GMetasetRecord m;
    m.reserved0 = ReadLE32(b);
    m.depth = ReadLE32(b + 4);
    m.setTableOffset = ReadLE32(b + 8);
    m.reserved12 = ReadLE32(b + 12);
    m.indirectId = ReadLE32(b + 16);
    return m;
}

GSetRecord GSetRecord::Read(const uint8_t* b)
{
    GSetRecord s;
    // The order of this table is the file's order, since entry i is read from byte 4 * i:
    // firstPixmapId, entry 4, comes from byte 16. The record takes 48 bytes.
    uint32_t* fields[] = {&s.dataOffset, &s.storedSize, &s.size16, &s.size24,
                          &s.firstPixmapId, &s.firstAnimationId, &s.endId, &s.reserved28,
                          &s.indexCount, &s.animationCount, &s.recordCount, &s.reserved44};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) *fields[i] = ReadLE32(b + 4 * i);
    return s;
}

// Needs 592 bytes. Bytes 284 and 552 belong to the run-time fields and are stepped over, which is
// why the offsets jump there.
GFontHeader GFontHeader::Read(const uint8_t* b)
{
    GFontHeader f;
    std::memcpy(f.reserved0, b, 8);
    f.height = ReadLE32(b + 8);
    std::memcpy(f.reserved12, b + 12, 16);
    std::memcpy(f.advance, b + 28, 256);
    f.refCount = 0;   // run time; the file's value means nothing
    f.reserved286 = ReadLE16(b + 286);
    f.glyphSet = ReadLE32(b + 288);
    std::memcpy(f.glyph, b + 292, 256);
    f.reserved548 = ReadLE32(b + 548);
    f.firstGlyphId = 0;   // run time
    f.shadowFontId = ReadLE32(b + 556);
    std::memcpy(f.name, b + 560, 32);
    return f;
}

// Empties the four tinted tables and leaves the rest of the palette state as it is.
void GPaletteState::FreeTables()
{
    table15 = {};
    table16 = {};
    table24 = {};
    table32 = {};
}

void GSetState::Clear()
{
    *this = GSetState{};
}

GSetFile::~GSetFile()
{
    CloseFile();
}

void GSetFile::CloseFile()
{
    sys::CloseReadOnly(file);
    // With the handle nulled, a later Read fails at its first test instead of using a closed file.
    file = nullptr;
}

bool GSetFile::Read(uint64_t offset, void* buffer, size_t size) const
{
    // The order matters: once offset is known to be within the file, the subtraction cannot wrap,
    // and no sum can overflow. With 100 bytes, offset 90 and size 20 fail because only 10 remain.
    if (!file || offset > fileSize || size > fileSize - offset) return false;
    return sys::ReadAt(file, offset, buffer, size) == size;
}

namespace {

// Index of `id` in the range base + 1 .. base + count, or -1.
int IndexFromOne(uint32_t id, uint32_t base, int32_t count)
{
    if (id == 0 || count <= 0) return -1;
    // Widened to signed 64 bits so that an id below the base turns negative instead of wrapping.
    // With base 100 and count 5, ids 101 to 105 give 0 to 4.
    int64_t index = static_cast<int64_t>(id) - base - 1;
    return index >= 0 && index < count ? static_cast<int>(index) : -1;
}

} // namespace

int GSetFile::SetIndex(uint32_t setId) const
{
    int index = IndexFromOne(setId, header.setBase, header.setCount);
    // The header's count alone is not enough, as the vector may hold fewer records than it
    // announces.
    return index >= 0 && static_cast<size_t>(index) < setRecords.size() ? index : -1;
}

int GSetFile::FontIndex(uint32_t fontId) const
{
    int index = IndexFromOne(fontId, header.fontBase, header.fontCount);
    return index >= 0 && static_cast<size_t>(index) < fonts.size() ? index : -1;
}

int GSetFile::PaletteIndex(uint32_t paletteId) const
{
    if (paletteId == 0 || header.paletteCount <= 0) return -1;
    // Palette ids start at the base itself, unlike set and font ids: with base 100, id 100 is
    // index 0.
    int64_t index = static_cast<int64_t>(paletteId) - header.paletteBase;
    return index >= 0 && index < header.paletteCount && static_cast<size_t>(index) < palettes.size()
               ? static_cast<int>(index)
               : -1;
}
