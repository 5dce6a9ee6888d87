#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The computer drivers' navigation graph file (".ai") from a description, written field by field
// on its own so that the game's reader is tested against an independent writer. Counts may be
// overridden to make damaged files.
namespace kdata {

struct KAILinkDesc {
    int32_t target = 0;          // the target's record index, written as 16 bits
    float length = 0.0f;
    float timeSum = 0.0f;
    float damageSum = 0.0f;
    uint16_t successes = 0;
    uint16_t attempts = 0;
};

struct KAINodeDesc {
    int32_t flags = 0;                                   // not written in format 0
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};   // rows; not written in format 0
    std::array<float, 3> position{0, 0, 0};
    std::vector<KAILinkDesc> links;
    int32_t linkCountOverride = -1;                      // >= 0: written in place of links.size()
};

struct KAIGraphDesc {
    int32_t format = 100;                                // 0: the old format (positions only)
    std::vector<KAINodeDesc> nodes;
    int64_t nodeCountOverride = -1;                      // >= 0 or negative via `forceCount`
    bool forceCount = false;                             // write nodeCountOverride even when negative
};

std::vector<uint8_t> AIGraphFile(const KAIGraphDesc& desc);

}  // namespace kdata
