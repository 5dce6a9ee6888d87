#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Payloads of the marker and checkpoint object chunks, from descriptions in code. A library
// writer wraps each into its chunk (type, size); these give the bytes after the chunk header.
namespace kdata {

struct KBoxVolumeDesc {
    std::array<float, 3> size{1.0f, 1.0f, 1.0f};   // the box spans 0..size
    float fadeMargin = 0.0f;
};

struct KSoundMarkerDesc {
    int32_t word0 = 0;
    uint32_t word1 = 0;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    std::array<uint32_t, 11> tail{};
};

struct KCheckpointDesc {
    int32_t group = 0;
    int32_t box = 0;   // nonzero: a box of the half sizes; else a sphere of the radius
    std::string textA;  // at most 32 bytes; shorter ones are padded with zeros
    int32_t id = 0;
    float radius = 10.0f;
    std::array<float, 3> half{0.0f, 0.0f, 0.0f};
    std::string textB;
};

// A fixed text field: the text's first 32 bytes, zero-padded.
void PutText32(std::vector<uint8_t>& out, const std::string& text);

std::vector<uint8_t> BoxVolumePayload(const KBoxVolumeDesc& desc);      // type 32, 16 bytes
std::vector<uint8_t> SoundMarkerPayload(const KSoundMarkerDesc& desc);  // type 42, 60 bytes
std::vector<uint8_t> DataMarkerPayload(const std::array<uint8_t, 56>& record = {});  // type 11
std::vector<uint8_t> CheckpointPayload(const KCheckpointDesc& desc);    // type 27, 92 bytes

}  // namespace kdata
