#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writer of sound archives (".wmw"): sound sets and raw PCM samples with their wave formats.
// Every field is written little-endian, one by one.
namespace kdata {

struct KSample {
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint16_t channels = 1;
    std::vector<uint8_t> data;   // raw PCM in that format
};

// Stores a 16-bit sample value little-endian at sample index `index` (frame x channels + channel)
// of 16-bit PCM data.
inline void PutSample16(std::vector<uint8_t>& data, size_t index, int16_t value)
{
    data[index * 2] = static_cast<uint8_t>(value & 0xFF);
    data[index * 2 + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

struct KSoundSet {
    uint32_t firstSample = 0;
    uint32_t endSample = 0;   // one past the last
};

// Where the pieces of a built archive lie, so that tests can damage precise fields.
struct KSoundArchiveLayout {
    size_t setTable = 0;
    size_t sampleTable = 0;
    std::vector<size_t> sampleData;   // per sample
};

class KSoundArchiveWriter {
public:
    uint32_t sampleBase = 1;
    uint32_t setBase = 1;
    std::vector<KSample> samples;
    std::vector<KSoundSet> sets;

    uint32_t SampleId(int index) const { return sampleBase + static_cast<uint32_t>(index); }
    uint32_t SetId(int index) const { return setBase + static_cast<uint32_t>(index); }

    std::vector<uint8_t> Build(KSoundArchiveLayout* layout = nullptr) const;
    bool Write(const std::string& path, KSoundArchiveLayout* layout = nullptr) const;
};

} // namespace kdata
