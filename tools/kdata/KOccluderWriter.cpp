#include "KOccluderWriter.h"

#include "KMarkerWriter.h"
#include "KSetArchiveWriter.h"

namespace kdata {
namespace {

void PutPoint(std::vector<uint8_t>& out, const KPoint& p)
{
    for (float f : p) PutF32(out, f);
}

void PutZeros(std::vector<uint8_t>& out, size_t floats) { out.resize(out.size() + 4 * floats, 0); }

}  // namespace

std::vector<uint8_t> QuadOccluderPayload(const std::array<KPoint, 4>& corners, uint32_t reserved)
{
    std::vector<uint8_t> out;
    out.reserve(4 * (1 + 12 + 12 + 4));   // one allocation, written in place
    PutU32(out, reserved);
    PutZeros(out, 12);   // world corners
    for (const KPoint& c : corners) PutPoint(out, c);
    PutZeros(out, 4);    // world plane
    return out;
}

std::vector<uint8_t> BoxOccluderPayload(const std::array<KPoint, 8>& corners)
{
    std::vector<uint8_t> out;
    out.reserve(4 * (24 + 24 + 9 + 6));   // one allocation, written in place
    PutZeros(out, 24);   // world corners
    for (const KPoint& c : corners) PutPoint(out, c);
    PutZeros(out, 9 + 6);   // axes and face distances
    return out;
}

std::array<KPoint, 8> BoxOccluderCorners(const KPoint& lo, const KPoint& hi)
{
    // Around the z = lo face counter-clockwise seen from +z, then the same above it.
    return {{{lo[0], lo[1], lo[2]},
             {hi[0], lo[1], lo[2]},
             {hi[0], hi[1], lo[2]},
             {lo[0], hi[1], lo[2]},
             {lo[0], lo[1], hi[2]},
             {hi[0], lo[1], hi[2]},
             {hi[0], hi[1], hi[2]},
             {lo[0], hi[1], hi[2]}}};
}

std::vector<uint8_t> TriggerZonePayload(const KTriggerZoneDesc& desc)
{
    std::vector<uint8_t> out;
    PutU32(out, desc.box ? 1u : 0u);
    PutF32(out, desc.radius);
    PutPoint(out, desc.halfSize);
    PutU32(out, static_cast<uint32_t>(desc.countOverride >= 0 ? desc.countOverride
                                                              : static_cast<int32_t>(desc.entries.size())));
    for (const KTriggerEntryDesc& e : desc.entries) {
        PutU32(out, e.flags);
        PutF32(out, e.delay);
        PutF32(out, e.values[0]);
        PutF32(out, e.values[1]);
        PutF32(out, 0.0f);   // next time: the game's own
        PutF32(out, e.jitter);
        PutText32(out, e.animation);
        PutText32(out, e.track);
    }
    return out;
}

}  // namespace kdata
