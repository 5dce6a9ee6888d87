/*
 * Keeps a ring effect's record together with the vertex strip and box sized from it. Loading
 * checks the record, then derives strip and box from it; binding registers the strip's material
 * and takes the node's transform. Strip arrays and box are derived only on loading or copying, so
 * code that edits the record later has to call BuildArrays itself.
 */
#include "world/fx/GShockRing.h"

#include <cstring>

#include "core/GLog.h"
#include "world/GNode.h"
#include "world/GObjectRecord.h"

GShockRing::GShockRing(GWorldContext* application) : GEffect(application)
{
    SetDefaults();
    std::memcpy(strip.desc.texture1, record.texture, sizeof record.texture);
    placement = IdentityMatrix34();
}

// Only the material description is copied; the clone builds its own arrays and needs its own
// BindResources to register a material.
GShockRing::GShockRing(const GShockRing& other) : GEffect(other), record(other.record), placement(other.placement)
{
    strip.desc = other.strip.desc;
    BuildArrays();
    SetBox();
}

GObject* GShockRing::Clone() const { return new GShockRing(*this); }

// Touches the record alone: strip.desc, the arrays and the box keep describing the earlier values.
void GShockRing::SetDefaults() { record = Record{}; }

int GShockRing::Load(GStream& stream)
{
    GObjectRecord r(kRecordSize);
    if (!r.Read(stream, "Shock ring")) return 0;
    const int32_t segments = r.I32(12);
    if (segments < 1 || segments > kMaxSegments) {
        LogWarning("Shock ring: %d segments is outside 1..%d; the ring is not loaded", segments, kMaxSegments);
        return 0;
    }
    record.radius = r.F32(0);
    record.spare = r.F32(4);
    record.halfHeight = r.F32(8);
    record.segments = segments;
    ReadEffectName(r, 16, record.texture);
    for (int i = 0; i < 6; ++i) record.extra[i] = r.F32(48 + 4 * static_cast<size_t>(i));
    std::memcpy(strip.desc.texture1, record.texture, sizeof record.texture);
    BuildArrays();
    SetBox();
    return 1;
}

void GShockRing::BuildArrays()
{
    // A count set in code outside the loadable range leaves the ring without arrays.
    if (record.segments < 1 || record.segments > kMaxSegments) {
        strip.Build(0);
        return;
    }
    const int n = record.segments;
    strip.Build(2 * n + 2);
    // The closing pair needs a texture coordinate of its own, hence n + 1 pairs: 20 segments give
    // 42 vertices.
    for (int i = 0; i <= n; ++i) {
        strip.uv[4 * static_cast<size_t>(i)] = static_cast<float>(i);
        strip.uv[4 * static_cast<size_t>(i) + 2] = static_cast<float>(i);
        strip.uv[4 * static_cast<size_t>(i) + 3] = 1.0f;
    }
}

void GShockRing::SetBox()
{
    const float r = record.radius, h = record.halfHeight;
    box.minimum = {-r, -r, -h};
    box.maximum = {r, r, h};
}

int GShockRing::BindResources(GNode* node)
{
    strip.Register(app, "shock#30", 0, 10);
    if (node) placement = node->world;
    return 1;
}
