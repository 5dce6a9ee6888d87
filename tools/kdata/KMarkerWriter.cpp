/*
 * Builds the marker and checkpoint payloads by appending fields in a fixed order, so moving a line
 * changes the layout. CheckpointPayload writes both the radius and the half sizes whichever shape
 * box selects, which keeps its size at 92 bytes.
 */
#include "KMarkerWriter.h"

#include <algorithm>
#include <cstring>

#include "KSetArchiveWriter.h"

namespace kdata {

// A text of 32 bytes or more fills the field with no ending zero, so a reader has to stop at 32;
// "abc" is followed by 29 zeros.
void PutText32(std::vector<uint8_t>& out, const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), 32);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), 32 - n, 0);
}

std::vector<uint8_t> BoxVolumePayload(const KBoxVolumeDesc& desc)
{
    std::vector<uint8_t> out;
    for (float f : desc.size) PutF32(out, f);
    PutF32(out, desc.fadeMargin);
    return out;
}

std::vector<uint8_t> SoundMarkerPayload(const KSoundMarkerDesc& desc)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(desc.word0));
    PutU32(out, desc.word1);
    PutF32(out, desc.innerRadius);
    PutF32(out, desc.outerRadius);
    for (uint32_t w : desc.tail) PutU32(out, w);
    return out;
}

std::vector<uint8_t> DataMarkerPayload(const std::array<uint8_t, 56>& record)
{
    return {record.begin(), record.end()};
}

std::vector<uint8_t> CheckpointPayload(const KCheckpointDesc& desc)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(desc.group));
    PutU32(out, static_cast<uint32_t>(desc.box));
    PutText32(out, desc.textA);
    PutU32(out, static_cast<uint32_t>(desc.id));
    PutF32(out, desc.radius);
    for (float f : desc.half) PutF32(out, f);
    PutText32(out, desc.textB);
    return out;
}

}  // namespace kdata
