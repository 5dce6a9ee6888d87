#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys { struct ReadOnlyFile; }

// Sound archives (".wmw"): the file layout, read field by field, and the record of one
// registered archive. Samples are read at explicit offsets, so the music thread and the main
// thread can read the same archive at once without sharing a file position.

constexpr size_t kSoundArchiveHeaderSize = 40;
constexpr size_t kSoundSetRecordSize = 8;
constexpr size_t kSampleRecordSize = 24;

struct GSoundArchiveHeader {
    char tag[8] = {};
    uint8_t reserved8[12] = {};
    int32_t setCount = 0;
    int32_t sampleCount = 0;        // size of the sample id range
    int32_t sampleRecordCount = 0;  // records in the sample table
    uint32_t sampleBase = 0;
    uint32_t setBase = 0;

    static GSoundArchiveHeader Read(const uint8_t* bytes);   // kSoundArchiveHeaderSize bytes
};

// The wave format of a sample as the sound system builds its buffers from it.
struct GSampleFormat {
    uint32_t reserved0 = 0;
    uint32_t rate = 0;        // samples per second
    uint16_t bits = 0;        // per sample
    uint16_t channels = 0;
    uint32_t reserved12 = 0;
};

struct GSampleRecord {
    GSampleFormat format;
    uint32_t offset = 0;   // of the sample data in the file
    uint32_t size = 0;     // bytes
    bool usable = true;    // false when the data lies outside the file

    static GSampleRecord Read(const uint8_t* bytes);   // kSampleRecordSize bytes
};

struct GSoundSetRecord {
    uint32_t firstSample = 0;
    uint32_t endSample = 0;   // one past the last
    bool usable = true;       // false when the range is reversed
};

class GSoundFile {
public:
    GSoundFile() = default;
    virtual ~GSoundFile();
    GSoundFile(const GSoundFile&) = delete;
    GSoundFile& operator=(const GSoundFile&) = delete;

    // Reads the header and tables; on success the archive is open. Damaged tables are refused
    // and damaged sample records are kept but not usable, each with a warning.
    bool Open(const char* path);
    void Close();

    // Record of a sample id or sound-set id of this archive, or null.
    const GSampleRecord* Sample(uint32_t id) const;
    const GSoundSetRecord* SoundSet(uint32_t id) const;

    // Copies up to `max` bytes (-1: all) of sample `id` from byte `offset` within it; the
    // number of bytes copied, 0 when there is nothing to copy or the read fails.
    int ReadSample(uint32_t id, void* destination, int offset, int max) const;

    std::string name;
    sys::ReadOnlyFile* file = nullptr;
    bool open = false;
    GSoundArchiveHeader header;
    std::vector<GSampleRecord> samples;
    std::vector<GSoundSetRecord> soundSets;
};
