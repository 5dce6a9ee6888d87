#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Payloads of the occluder and trigger-zone object chunks, from descriptions in code (the bytes
// after the chunk header). World-space fields are written as zero: the game recomputes them
// when it places the object.
namespace kdata {

using KPoint = std::array<float, 3>;

// Type 15, 116 bytes: the quad's corners in the node's space, in outline order.
std::vector<uint8_t> QuadOccluderPayload(const std::array<KPoint, 4>& corners, uint32_t reserved = 0);
// Type 30, 252 bytes: eight corners, 0-3 around one face and 4-7 around the opposite one.
std::vector<uint8_t> BoxOccluderPayload(const std::array<KPoint, 8>& corners);
// The corners of the axis-aligned box lo..hi in the box occluder's numbering.
std::array<KPoint, 8> BoxOccluderCorners(const KPoint& lo, const KPoint& hi);

struct KTriggerEntryDesc {
    uint32_t flags = 0;    // bits 0-1: 0 on enter, 1 on leave, 2 repeat while inside, 3 never
    float delay = 0.0f;
    std::array<float, 2> values{0.0f, 1.0f};
    float jitter = 0.0f;
    std::string animation;  // at most 32 bytes; empty: every animation
    std::string track;
};

struct KTriggerZoneDesc {
    bool box = true;
    float radius = 1.0f;
    KPoint halfSize{1.0f, 1.0f, 1.0f};
    std::vector<KTriggerEntryDesc> entries;
    int32_t countOverride = -1;   // 0 or more: written instead of the true entry count
};

// Type 36: the 20-byte zone record, the entry count and 88 bytes per entry.
std::vector<uint8_t> TriggerZonePayload(const KTriggerZoneDesc& desc);

}  // namespace kdata
