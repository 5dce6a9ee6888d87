#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Writer of keyframe animation files ("gmove") from descriptions in code.
namespace kdata {

// A key set and the key sets below it: children[0] is the first child, each further child its
// predecessor's next sibling.
struct KAnimKeysDesc {
    std::string name;
    std::vector<std::array<float, 4>> position;  // time, x, y, z
    std::vector<std::array<float, 4>> scale;     // time, x, y, z
    std::vector<std::array<float, 5>> rotation;  // time, x, y, z, w
    std::vector<std::array<float, 5>> fourth;
    std::vector<KAnimKeysDesc> children;
};

struct KAnimTrackDesc {
    std::string name;
    std::array<uint8_t, 88> block{};
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    // The root key set and its siblings; empty for a track without keys.
    std::vector<KAnimKeysDesc> keys;
};

struct KAnimationDesc {
    std::string name;
    std::vector<KAnimTrackDesc> tracks;
};

struct KAnimFileDesc {
    std::vector<KAnimationDesc> animations;
    uint32_t headerValueA = 0;
    uint32_t headerValueB = 0;
};

// The file's bytes; names are written as given (tests use that to make damaged files).
std::vector<uint8_t> AnimFileBytes(const KAnimFileDesc& desc);
bool WriteAnimFile(const std::string& path, const KAnimFileDesc& desc);

}  // namespace kdata
