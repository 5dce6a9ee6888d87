#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Payloads of the strip effects' library chunks, from descriptions in code: the shock ring
// (type 23, 72 bytes), the trail (type 43, 88 bytes), the ribbon (type 45, 44 bytes) and the
// flag (type 46, 68 bytes). Texture names keep at most 32 bytes, without a terminator at 32.
namespace kdata {

struct KShockRingDesc {
    float radius = 20.0f;
    float halfHeight = 1.0f;
    int32_t segments = 20;
    std::string texture = "shock#10";   // empty: the default ring texture
};

struct KTrailDesc {
    float headWidth = 0.5f;
    float tailWidth = 1.0f;
    std::array<float, 4> headColour{1.0f, 1.0f, 1.0f, 1.0f};   // red, green, blue 0..1, alpha
    std::array<float, 4> tailColour{0.5f, 0.5f, 0.5f, 0.0f};
    int32_t points = 20;
    std::string texture = "ribbon";   // empty: the default trail texture
    float lifetime = 1.0f;            // seconds
};

std::vector<uint8_t> ShockRingPayload(const KShockRingDesc& desc);
std::vector<uint8_t> TrailPayload(const KTrailDesc& desc);
// The records with their default values.
std::vector<uint8_t> RibbonPayload();
std::vector<uint8_t> FlagPayload();

}  // namespace kdata
