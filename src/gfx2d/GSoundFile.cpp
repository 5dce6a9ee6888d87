/*
 * Opens a sound archive, checks its header and tables against the file size, and reads sample
 * bytes from it on demand. Open decodes the fixed little-endian tables once, and sample data stays
 * in the file until ReadSample fetches it. Ids turn into table indexes by subtracting the base
 * from the header. The lookups rely on the open flag, which Open sets as its last step, so they
 * return null before a successful Open and after Close.
 */
#include "gfx2d/GSoundFile.h"

#include <climits>
#include <cstring>

#include "core/GLog.h"
#include "gfx2d/GByteOrder.h"
#include "gfx2d/GSetFile.h"
#include "sys/SysFile.h"

GSoundArchiveHeader GSoundArchiveHeader::Read(const uint8_t* b)
{
    GSoundArchiveHeader h;
    std::memcpy(h.tag, b, 8);
    std::memcpy(h.reserved8, b + 8, 12);
    h.setCount = static_cast<int32_t>(ReadLE32(b + 20));
    h.sampleCount = static_cast<int32_t>(ReadLE32(b + 24));
    h.sampleRecordCount = static_cast<int32_t>(ReadLE32(b + 28));
    h.sampleBase = ReadLE32(b + 32);
    h.setBase = ReadLE32(b + 36);
    return h;
}

GSampleRecord GSampleRecord::Read(const uint8_t* b)
{
    GSampleRecord r;
    r.format.reserved0 = ReadLE32(b);
    r.format.rate = ReadLE32(b + 4);
    r.format.bits = ReadLE16(b + 8);
    r.format.channels = ReadLE16(b + 10);
    r.format.reserved12 = ReadLE32(b + 12);
    r.offset = ReadLE32(b + 16);
    r.size = ReadLE32(b + 20);
    return r;
}

GSoundFile::~GSoundFile()
{
    Close();
}

// The header and tables keep their old contents; clearing the open flag is what makes the lookups
// stop answering.
void GSoundFile::Close()
{
    sys::CloseReadOnly(file);
    file = nullptr;
    open = false;
}

bool GSoundFile::Open(const char* path)
{
    Close();
    file = sys::OpenReadOnly(path);
    if (!file) return false;
    const uint64_t fileSize = sys::ReadOnlySize(file);

    uint8_t head[kSoundArchiveHeaderSize];
    if (sys::ReadAt(file, 0, head, sizeof head) != sizeof head || std::memcmp(head, kArchiveTag, 8) != 0) {
        Close();
        return false;
    }
    header = GSoundArchiveHeader::Read(head);
    // Must come before the tables are read: the counts are cast to unsigned 64-bit there, and a
    // negative one would become a huge size.
    if (header.setCount < 0 || header.sampleCount < 0 || header.sampleRecordCount < 0) {
        LogWarning("[GraphicServer] %s: negative count in the sound archive header", path);
        Close();
        return false;
    }
    if (header.sampleRecordCount != header.sampleCount)
        LogWarning("[GraphicServer] %s: %d sample ids but %d sample records; only ids with a record are read",
                   path, header.sampleCount, header.sampleRecordCount);

    // The sound-set table follows the header, the sample table follows it.
    std::vector<uint8_t> table;
    // Loads one whole table into the shared buffer, so its records must be decoded before the next
    // call overwrites them. The size is compared with the file before the buffer grows, which
    // keeps a false count from causing a huge allocation.
    auto readTable = [&](uint64_t at, int32_t count, size_t recordSize, const char* what, const char* message) {
        const uint64_t bytes = static_cast<uint64_t>(count) * recordSize;
        if (at + bytes > fileSize) {
            LogWarning("[GraphicServer] %s: the %s table runs past the end of the file", path, what);
            LogRaport("%s", message);
            return false;
        }
        table.resize(static_cast<size_t>(bytes));
        if (sys::ReadAt(file, at, table.data(), table.size()) != table.size()) {
            LogRaport("%s", message);
            return false;
        }
        return true;
    };
    const uint64_t setTableAt = kSoundArchiveHeaderSize;
    if (!readTable(setTableAt, header.setCount, kSoundSetRecordSize, "sound-set",
                   "[GraphicServer] Cannot read sound sets headers \n")) {
        Close();
        return false;
    }
    soundSets.resize(static_cast<size_t>(header.setCount));
    for (size_t i = 0; i < soundSets.size(); ++i) {
        soundSets[i].firstSample = ReadLE32(&table[i * kSoundSetRecordSize]);
        soundSets[i].endSample = ReadLE32(&table[i * kSoundSetRecordSize + 4]);
        if (soundSets[i].endSample < soundSets[i].firstSample) {
            LogWarning("[GraphicServer] %s: sound set %u ends before it starts; skipped", path,
                       static_cast<unsigned>(i));
            // The record stays in the vector, because removing it would shift the index of every
            // later set id.
            soundSets[i].usable = false;
        }
    }
    // With 2 sound sets the sample table starts at 40 + 2 * 8 = 56.
    const uint64_t sampleTableAt = setTableAt + static_cast<uint64_t>(header.setCount) * kSoundSetRecordSize;
    if (!readTable(sampleTableAt, header.sampleRecordCount, kSampleRecordSize, "sample",
                   "[GraphicServer] Cannot read sound headers \n")) {
        Close();
        return false;
    }
    samples.resize(static_cast<size_t>(header.sampleRecordCount));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = GSampleRecord::Read(&table[i * kSampleRecordSize]);
        // Summed in 64 bits, as offset and size together can exceed 32. Sizes above INT_MAX are
        // refused because ReadSample takes its offset and returns its count as int.
        const uint64_t end = static_cast<uint64_t>(samples[i].offset) + samples[i].size;
        if (end > fileSize || samples[i].size > INT_MAX) {
            LogWarning("[GraphicServer] %s: sample %u lies outside the file; skipped", path, static_cast<unsigned>(i));
            samples[i].usable = false;
        }
    }
    open = true;
    return true;
}

const GSampleRecord* GSoundFile::Sample(uint32_t id) const
{
    // Id 0 never names a sample, even in an archive whose sample base is 0.
    if (!open || id == 0) return nullptr;
    // Signed 64-bit arithmetic lets an id below the base come out negative instead of wrapping:
    // base 1000 and id 998 give -2.
    const int64_t index = static_cast<int64_t>(id) - header.sampleBase;
    if (index < 0 || index >= header.sampleCount || index >= static_cast<int64_t>(samples.size()))
        return nullptr;
    return &samples[static_cast<size_t>(index)];
}

// Sets with a reversed range are returned too, so callers have to look at the usable flag.
const GSoundSetRecord* GSoundFile::SoundSet(uint32_t id) const
{
    if (!open) return nullptr;
    const int64_t index = static_cast<int64_t>(id) - header.setBase;
    if (index < 0 || index >= static_cast<int64_t>(soundSets.size())) return nullptr;
    return &soundSets[static_cast<size_t>(index)];
}

int GSoundFile::ReadSample(uint32_t id, void* destination, int offset, int max) const
{
    const GSampleRecord* sample = Sample(id);
    if (!sample || !sample->usable || !destination) return 0;
    // An offset equal to the size is the normal end of the data and returns 0 quietly; only a
    // negative or larger one is logged.
    if (offset < 0 || static_cast<uint32_t>(offset) >= sample->size) {
        if (offset < 0 || static_cast<uint32_t>(offset) > sample->size)
            LogWarning("[GraphicServer] Sound data offset %d lies outside sample %u (%u bytes)", offset, id,
                       sample->size);
        return 0;
    }
    // For a 1000-byte sample, offset 900 and max 256 give 100 bytes. A negative max leaves the
    // whole remainder.
    uint32_t n = sample->size - static_cast<uint32_t>(offset);
    if (max >= 0 && static_cast<uint32_t>(max) < n) n = static_cast<uint32_t>(max);
    const uint64_t position = static_cast<uint64_t>(sample->offset) + static_cast<uint32_t>(offset);
    if (n == 0) return 0;
    // A short read counts as a failure, so the caller never gets a partial count.
    if (sys::ReadAt(file, position, destination, n) != n) {
        LogRaport("[GraphicServer] Cannot read sound data (%d)", static_cast<int>(position));
        return 0;
    }
    return static_cast<int>(n);
}
