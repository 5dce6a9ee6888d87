/*
 * Packs strip effect descriptions into byte records by appending fields strictly in record order,
 * so moving one line shifts what follows it. The ring and the trail mix described values with
 * constants, while the ribbon and the flag are constant throughout. The functions share the name
 * packing but no state.
 */
#include "KEffectWriter.h"

#include <algorithm>
#include <numbers>

#include "KSetArchiveWriter.h"

namespace kdata {
namespace {

// Cuts or zero-fills to exactly 32 bytes so that later fields keep their offsets: "ribbon" gives 6
// letters and 26 zeros.
void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    const size_t n = std::min<size_t>(name.size(), 32);
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), 32 - n, 0);
}

} // namespace

std::vector<uint8_t> ShockRingPayload(const KShockRingDesc& d)
{
    std::vector<uint8_t> out;
    PutF32(out, d.radius);
    PutF32(out, 2.0f);
    PutF32(out, d.halfHeight);
    PutU32(out, static_cast<uint32_t>(d.segments));
    PutName(out, d.texture);
    for (float f : {1.0f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f}) PutF32(out, f);
    return out;
}

// The sizes add up as 16 for the first four words, 32 for the colours, 4 for the points, 32 for
// the name and 4 for the lifetime: 88.
std::vector<uint8_t> TrailPayload(const KTrailDesc& d)
{
    std::vector<uint8_t> out;
    PutF32(out, d.headWidth);
    PutF32(out, d.tailWidth);
    PutF32(out, 1.0f);
    PutU32(out, 0);
    for (float f : d.headColour) PutF32(out, f);
    for (float f : d.tailColour) PutF32(out, f);
    PutU32(out, static_cast<uint32_t>(d.points));
    PutName(out, d.texture);
    PutF32(out, d.lifetime);
    return out;
}

std::vector<uint8_t> RibbonPayload()
{
    std::vector<uint8_t> out;
    PutF32(out, 3.0f);
    PutF32(out, std::numbers::pi_v<float> / 6.0f);
    PutName(out, "ribbon");
    PutF32(out, 1.0f);
    return out;
}

std::vector<uint8_t> FlagPayload()
{
    std::vector<uint8_t> out;
    PutU32(out, 4);
    PutU32(out, 4);
    PutF32(out, 1.2f);
    PutF32(out, 1.2f);
    out.insert(out.end(), 8, 0);
    PutName(out, "flag");
    for (int i = 0; i < 3; ++i) PutF32(out, 1.0f);
    return out;
}

}  // namespace kdata
