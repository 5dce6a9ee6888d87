#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "KLightWriter.h"
#include "KTextureSet.h"

// Payloads of the bright-point objects (types 33, 50 and 51) and the flare and corona sprites
// drawn in code.
namespace kdata {

struct KFadingLightDesc {   // type 33
    KVec3 colour{1.0f, 1.0f, 1.0f};   // red, green, blue
    float radius = 1.0f;
    float intensity = 1.0f;
    uint32_t flareFlags = 5 | 0x100;   // bits 0-7 flare set, 0x100 coronas, 0x200 hidden
};

struct KPointLightDesc {   // type 50
    uint32_t pointFlags = 0;           // 0x400: second corona pass
    KVec3 colour{1.0f, 1.0f, 1.0f};   // red, green, blue
    float size = 1.0f;
    float intensity = 1.0f;
};

std::vector<uint8_t> FadingLightPayload(const KFadingLightDesc& desc);   // 24 bytes
std::vector<uint8_t> PointLightPayload(const KPointLightDesc& desc);     // 24 bytes
// A billboard light's library entry carries no payload.
inline std::vector<uint8_t> BillboardLightPayload() { return {}; }

// The flare sprites "lf_wheel", "lf_hallo", "lf_hallo2", "lf_rim" and the corona "lf_glow":
// white shapes whose alpha carries the brightness, as additive sprites want.
struct NamedPicture {
    std::string name;
    TexturePicture picture;
};
std::vector<NamedPicture> FlarePictures(int side = 64);

} // namespace kdata
