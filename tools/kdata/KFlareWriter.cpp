#include "KFlareWriter.h"

#include <algorithm>
#include <cmath>

#include "KSetArchiveWriter.h"
#include "core/GPortableMath.h"

namespace kdata {

namespace {

void PutVec(std::vector<uint8_t>& out, const KVec3& v)
{
    for (float f : v) PutF32(out, f);
}

// A white sprite whose alpha is `shape` of the distance from the centre (0 centre, 1 edge) and
// the angle, clamped to 0..1.
template <typename Shape>
TexturePicture Sprite(int side, Shape shape)
{
    return DrawTexture(side, side, 4, [=](int x, int y) {
        const float dx = (x + 0.5f) / side * 2.0f - 1.0f, dy = (y + 0.5f) / side * 2.0f - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = std::clamp(shape(r, PortableAtan2(dy, dx)), 0.0f, 1.0f);
        return (uint32_t(a * 255.0f + 0.5f) << 24) | 0xFFFFFFu;
    });
}

// 1 inside a band of half width w about radius c, falling off smoothly outside it.
float Band(float r, float c, float w)
{
    const float d = std::abs(r - c) / w;
    return d >= 1.0f ? 0.0f : 1.0f - d * d;
}

} // namespace

std::vector<uint8_t> FadingLightPayload(const KFadingLightDesc& desc)
{
    std::vector<uint8_t> out;
    PutVec(out, desc.colour);
    PutF32(out, desc.radius);
    PutF32(out, desc.intensity);
    PutU32(out, desc.flareFlags);
    return out;
}

std::vector<uint8_t> PointLightPayload(const KPointLightDesc& desc)
{
    std::vector<uint8_t> out;
    PutU32(out, desc.pointFlags);
    PutVec(out, desc.colour);
    PutF32(out, desc.size);
    PutF32(out, desc.intensity);
    return out;
}

std::vector<NamedPicture> FlarePictures(int side)
{
    constexpr float kSixth = 3.14159265f / 3.0f;
    return {
        // A six-sided disc, as a lens aperture leaves it, brighter at its rim.
        {"lf_wheel", Sprite(side, [](float r, float angle) {
             const float sector = std::fmod(std::abs(angle), kSixth) - kSixth / 2.0f;
             const float edge = 0.85f * PortableCos(kSixth / 2.0f) / PortableCos(sector);
             if (r >= edge) return 0.0f;
             return 0.35f + 0.4f * r / edge;
         })},
        // A soft round glow.
        {"lf_hallo", Sprite(side, [](float r, float) { return PortableExp(-6.0f * r * r) - 0.0025f; })},
        // A faint wide ring with a glow inside.
        {"lf_hallo2", Sprite(side, [](float r, float) { return 0.6f * Band(r, 0.7f, 0.25f) + 0.2f * (1.0f - r); })},
        // A thin bright ring.
        {"lf_rim", Sprite(side, [](float r, float) { return Band(r, 0.8f, 0.08f); })},
        // The corona: a hot centre in a long soft falloff.
        {"lf_glow", Sprite(side, [](float r, float) {
             return r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r) + 0.6f * PortableExp(-40.0f * r * r);
         })},
    };
}

} // namespace kdata
