/*
 * Serialises light, lamp and beam descriptions and a whole light cache into byte vectors,
 * appending the fields in a fixed order. The parameter block from LightParamsBytes goes into both
 * the light source and the beam light payloads, while the cache takes its light parameters as
 * ready bytes. DamagedLightCache first builds a good file with LightCacheFile, then cuts or
 * patches it at offsets worked out from the same record sizes, so a layout change has to be made
 * in both.
 */
#include "KLightWriter.h"

#include <algorithm>

#include "KSetArchiveWriter.h"

namespace kdata {
namespace {

void PutVec(std::vector<uint8_t>& out, const KVec3& v)
{
    for (float f : v) PutF32(out, f);
}

// Copies at most 31 bytes, so the field ends in a zero: a 40-byte name keeps its first 31, an
// empty one becomes 32 zeros.
void PutName32(std::vector<uint8_t>& out, const std::string& name)
{
    const size_t n = std::min<size_t>(name.size(), 31);
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), 32 - n, 0);
}

void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The append order is the layout: flags at byte 0, nine floats from 4, colour at 40, then four
// words from 52, 68 bytes in all. BeamLightPayload's 128 bytes depend on that total.
std::vector<uint8_t> LightParamsBytes(const KLightParamsDesc& d)
{
    std::vector<uint8_t> out;
    PutU32(out, d.flags);
    for (float f : {d.near, d.far, d.invRange, d.inner, d.outer, d.invCone, d.innerY, d.outerY, d.invConeY})
        PutF32(out, f);
    PutVec(out, d.colour);
    PutF32(out, d.intensity);
    PutU32(out, d.falloff);
    PutF32(out, d.wrap);
    PutU32(out, d.reserved);
    return out;
}

KLightSourceDesc FloodlightSource(float near, float far, float inner, float outer)
{
    KLightSourceDesc flood;
    // 0x20 stays clear, so LightSourcePayload writes this light as the bare parameters without a
    // name list.
    flood.params.flags = 2 | 0x10;
    flood.params.near = near;
    flood.params.far = far;
    flood.params.inner = inner;
    flood.params.outer = outer;
    flood.params.colour = {1.0f, 0.95f, 0.8f};
    flood.params.intensity = 1.6f;
    return flood;
}

std::vector<uint8_t> LightSourcePayload(const KLightSourceDesc& desc)
{
    std::vector<uint8_t> out = LightParamsBytes(desc.params);
    if (!(desc.params.flags & 0x20)) return out;
    std::vector<uint8_t> block;
    std::vector<uint32_t> offsets;
    for (const std::string& name : desc.names) {
        // Offsets count from the start of the text block, not of the payload: names "ab" and "c"
        // get 0 and 3, in a block of 5 bytes.
        offsets.push_back(static_cast<uint32_t>(block.size()));
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
    }
    PutU32(out, desc.mode);
    PutU32(out, static_cast<uint32_t>(desc.names.size()));
    PutU32(out, static_cast<uint32_t>(block.size()));
    for (uint32_t o : offsets) PutU32(out, o);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> LightPayload(const KLightDesc& desc)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(desc.lightKind));
    for (int i = 0; i < 3; ++i) PutF32(out, 0.0f);
    for (float f : desc.attenuation) PutF32(out, f);
    for (int i = 0; i < 3; ++i) PutF32(out, 1.0f);
    PutF32(out, desc.intensity);
    return out;
}

std::vector<uint8_t> LampPayload(const KLampDesc& desc)
{
    std::vector<uint8_t> out;
    PutVec(out, desc.colour);
    PutF32(out, desc.coronaSize);
    PutF32(out, desc.coronaIntensity);
    PutU32(out, desc.beamOn);
    for (const KVec3& c : desc.frustum) PutVec(out, c);
    PutF32(out, desc.beamIntensity);
    PutU32(out, desc.lampFlags);
    return out;
}

KLampDesc LampBeam(float nx, float ny, float fx, float fy, float length)
{
    // Each quad from (-x, +y) round through (+x, +y), (+x, -y), (-x, -y): the second corner holds
    // the positive half widths.
    KLampDesc d;
    d.frustum = {KVec3{-nx, ny, 0.0f}, KVec3{nx, ny, 0.0f}, KVec3{nx, -ny, 0.0f}, KVec3{-nx, -ny, 0.0f},
                 KVec3{-fx, fy, length}, KVec3{fx, fy, length}, KVec3{fx, -fy, length}, KVec3{-fx, -fy, length}};
    return d;
}

std::vector<uint8_t> BeamLightPayload(const KBeamLightDesc& desc)
{
    std::vector<uint8_t> out;
    PutF32(out, desc.length);
    PutF32(out, desc.width);
    PutF32(out, 0.0f);
    PutU32(out, static_cast<uint32_t>(desc.points));
    for (int i = 0; i < 3; ++i) PutF32(out, 0.0f);
    PutName32(out, desc.texture);
    const std::vector<uint8_t> light = LightParamsBytes(desc.light);
    out.insert(out.end(), light.begin(), light.end());
    return out;
}

std::vector<uint8_t> LightCacheFile(const KLightCacheDesc& desc)
{
    std::vector<uint8_t> out = {'l', 'i', 'g', 'h', 't', 0, 0, 0};
    // A packedFlag of 0 or more is written as given, even if it disagrees with the packed list; a
    // negative one is derived from that list.
    const int packedFlag = desc.packedFlag >= 0 ? desc.packedFlag : (desc.packed.empty() ? 0 : 1);
    PutU32(out, static_cast<uint32_t>(packedFlag));
    PutU32(out, static_cast<uint32_t>(desc.lights.size()));
    PutU32(out, static_cast<uint32_t>(desc.meshes.size()));
    uint32_t dataSize = 0;
    for (const KCacheMesh& m : desc.meshes) dataSize += static_cast<uint32_t>(m.bytes.size());
    PutU32(out, dataSize);
    for (const KCacheLight& l : desc.lights) {
        std::vector<uint8_t> params = l.params;
        // Holds the light record at 80 bytes, position included: shorter parameters gain zeros,
        // longer ones are cut.
        params.resize(68, 0);
        out.insert(out.end(), params.begin(), params.end());
        PutVec(out, l.position);
    }
    // Offsets count from the start of the data block, in the order the bytes are appended below.
    // Sizes 10, 0 and 6 give offsets 0, 10 and 10.
    uint32_t offset = 0;
    for (const KCacheMesh& m : desc.meshes) {
        PutName32(out, m.name);
        PutVec(out, m.lightPos);
        PutU32(out, m.light);
        PutU32(out, offset);
        PutU32(out, static_cast<uint32_t>(m.bytes.size()));
        offset += static_cast<uint32_t>(m.bytes.size());
    }
    for (const KCacheMesh& m : desc.meshes) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    PutU32(out, static_cast<uint32_t>(desc.packed.size()));
    for (const KCachePacked& p : desc.packed) {
        PutName32(out, p.name);
        PutVec(out, p.position);
        // The count is in vertices but the whole vector is appended, so its size has to be a
        // multiple of 3.
        PutU32(out, static_cast<uint32_t>(p.colours.size() / 3));
        out.insert(out.end(), p.colours.begin(), p.colours.end());
    }
    return out;
}

std::vector<uint8_t> DamagedLightCache(const KLightCacheDesc& valid, KCacheDamage damage)
{
    std::vector<uint8_t> out = LightCacheFile(valid);
    // End of the mesh records, where the data block begins: one light and two meshes give 24 + 80
    // + 112 = 216.
    const size_t records = 24 + 80 * valid.lights.size() + 56 * valid.meshes.size();
    size_t dataSize = 0;
    for (const KCacheMesh& m : valid.meshes) dataSize += m.bytes.size();
    switch (damage) {
    case KCacheDamage::kCutInHeader: out.resize(std::min<size_t>(out.size(), 13)); break;
    case KCacheDamage::kCutInRecords: out.resize(std::min(out.size(), records - 20)); break;
    case KCacheDamage::kCutInData: out.resize(std::min(out.size(), records + dataSize / 2)); break;
    // The file has at least 28 bytes, so this cannot underflow; without packed records it cuts
    // their count instead.
    case KCacheDamage::kCutInPacked: out.resize(out.size() - 2); break;
    case KCacheDamage::kHugeCounts:
        SetU32(out, 12, 0x10000000u);
        SetU32(out, 16, 0x7FFFFFFFu);
        SetU32(out, 20, 0xFFFFFFF0u);
        break;
    case KCacheDamage::kBadMeshRecord:
        // Without meshes the file comes back unchanged. In a mesh record the light index is at
        // byte 44, after name and position, and the offset at 48.
        if (!valid.meshes.empty()) {
            SetU32(out, 24 + 80 * valid.lights.size() + 48, 0xFFFFFF00u);   // first record's offset
            if (valid.meshes.size() > 1) SetU32(out, 24 + 80 * valid.lights.size() + 56 + 44, 1000);   // light index
        }
        break;
    }
    return out;
}

}  // namespace kdata
