#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Payloads of the light objects (types 10, 12, 37, 38) and the light cache file, from
// descriptions in code. A library writer wraps each payload into its chunk (type, size).
namespace kdata {

using KVec3 = std::array<float, 3>;

// The 68-byte light parameters, as authored (angles in radians; the derived words are written as
// given, the game recomputes them).
struct KLightParamsDesc {
    uint32_t flags = 0;   // shape in bits 0-2, 0x8 from an emitter, 0x10 shadows, 0x20 name list
    float near = 1.0f, far = 10.0f, invRange = 0.0f;
    float inner = 0.0f, outer = 0.0f, invCone = 0.0f;
    float innerY = 0.0f, outerY = 0.0f, invConeY = 0.0f;
    KVec3 colour{1.0f, 1.0f, 1.0f};   // c0 red
    float intensity = 1.0f;
    uint32_t falloff = 0;
    float wrap = 0.0f;
    uint32_t reserved = 0;
};

struct KLightSourceDesc {
    KLightParamsDesc params;
    // Written when params.flags has 0x20: mode bit 0 include list, else exclude list.
    uint32_t mode = 0;
    std::vector<std::string> names;
};

struct KLightDesc {   // type 10
    int32_t lightKind = 1;
    std::array<float, 3> attenuation{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
};

struct KLampDesc {   // type 12
    KVec3 colour{1.0f, 1.0f, 1.0f};   // blue, green, red
    float coronaSize = 2.0f;
    float coronaIntensity = 1.0f;
    uint32_t beamOn = 1;
    std::array<KVec3, 8> frustum{};   // near quad c0..c3, far quad c4..c7
    float beamIntensity = 1.0f;
    uint32_t lampFlags = 0x100;       // 0x100 corona, 0x200 light child, 0x400 second pass
};

struct KBeamLightDesc {   // type 38
    float length = 4.0f;
    float width = 0.5f;
    int32_t points = 6;
    std::string texture;   // empty: the game's default
    KLightParamsDesc light;
};

std::vector<uint8_t> LightParamsBytes(const KLightParamsDesc& desc);
std::vector<uint8_t> LightSourcePayload(const KLightSourceDesc& desc);   // type 37
// A warm white floodlight that casts shadows: a spot along its -z axis from `near` to `far`,
// full within `inner` radians of its axis and fading out to `outer`.
KLightSourceDesc FloodlightSource(float near, float far, float inner, float outer);
std::vector<uint8_t> LightPayload(const KLightDesc& desc);               // type 10, 44 bytes
std::vector<uint8_t> LampPayload(const KLampDesc& desc);                 // type 12, 128 bytes
std::vector<uint8_t> BeamLightPayload(const KBeamLightDesc& desc);       // type 38, 128 bytes
// A lamp whose beam opens from a near quad of half sizes (nx, ny) to a far quad of (fx, fy) at
// the distance length along +z.
KLampDesc LampBeam(float nx, float ny, float fx, float fy, float length);

// The light cache file.
struct KCacheLight {
    std::vector<uint8_t> params;   // 68 bytes, as the game holds them (prepared)
    KVec3 position{};
};
struct KCacheMesh {
    std::string name;
    KVec3 lightPos{};
    uint32_t light = 0;
    std::vector<uint8_t> bytes;   // one per vertex, or empty
};
struct KCachePacked {
    std::string name;
    KVec3 position{};
    std::vector<uint8_t> colours;   // 3 per vertex
};
struct KLightCacheDesc {
    std::vector<KCacheLight> lights;
    std::vector<KCacheMesh> meshes;
    std::vector<KCachePacked> packed;
    int packedFlag = -1;   // -1: 1 when there are packed records
};

std::vector<uint8_t> LightCacheFile(const KLightCacheDesc& desc);

// Damaged caches for the reader's tests and fuzz seeds.
enum class KCacheDamage {
    kCutInHeader,     // ends inside the header
    kCutInRecords,    // ends inside the mesh records
    kCutInData,       // ends inside the data block
    kCutInPacked,     // ends inside a packed record
    kHugeCounts,      // counts far beyond the file
    kBadMeshRecord,   // a mesh record whose bytes pass the data block, another naming no light
};
std::vector<uint8_t> DamagedLightCache(const KLightCacheDesc& valid, KCacheDamage damage);

}  // namespace kdata
