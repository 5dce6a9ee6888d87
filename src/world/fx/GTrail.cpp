/*
 * Keeps a short history of a node's world positions and turns it into a camera-facing ribbon.
 * Update ages the history, moves the newest point with the node and refits the box; Draw then
 * reads the history to fill positions, texture coordinates and colours and queues one strip. The
 * points and the strip arrays are shared between the two and must both match record.trailPoints,
 * which BuildArrays ensures. Binding has to come before drawing, as the strip is queued only with
 * a registered material.
 */
#include "world/fx/GTrail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObjectRecord.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GLightMath.h"

using namespace lightmath;

namespace {

// Float colours take 16 bytes a vertex, byte colours 4; the record is made for the larger, as
// the renderer's choice may change while the node lives.
constexpr size_t kColourBytes = 16;

} // namespace

GTrail::GTrail(GWorldContext* application) : GEffect(application)
{
    std::memcpy(strip.desc.texture1, record.texture, sizeof record.texture);
}

// lastPosition is not copied, so it stays at the origin and the box starts there. The history is
// not copied either: BuildArrays leaves it empty, and the clone gathers its own once it updates.
GTrail::GTrail(const GTrail& other) : GEffect(other), record(other.record), trailValue(other.trailValue)
{
    strip.desc = other.strip.desc;
    BuildArrays();
    box.SetEmpty();
    box.Extend(lastPosition.x, lastPosition.y, lastPosition.z);
}

GObject* GTrail::Clone() const { return new GTrail(*this); }

int GTrail::Load(GStream& stream)
{
    GObjectRecord r(kRecordSize);
    if (!r.Read(stream, "Trail")) return 0;
    const int32_t n = r.I32(48);
    if (n < 1 || n > kMaxPoints) {
        LogWarning("Trail: %d points is outside 1..%d; the trail is not loaded", n, kMaxPoints);
        return 0;
    }
    record.headWidth = r.F32(0);
    record.tailWidth = r.F32(4);
    record.spare = r.F32(8);
    record.spareWord = r.U32(12);
    for (int i = 0; i < 4; ++i) {
        record.headColour[i] = r.F32(16 + 4 * static_cast<size_t>(i));
        record.tailColour[i] = r.F32(32 + 4 * static_cast<size_t>(i));
    }
    record.trailPoints = n;
    ReadEffectName(r, 52, record.texture);
    record.trailLifetime = r.F32(84);
    std::memcpy(strip.desc.texture1, record.texture, sizeof record.texture);
    BuildArrays();
    box.Extend(lastPosition.x, lastPosition.y, lastPosition.z);
    UpdateNodeBox();
    return 1;
}

bool GTrail::CountValid() const { return record.trailPoints >= 1 && record.trailPoints <= kMaxPoints; }

// Sizes the history and the strip together, two vertices per point, and forgets all remembered
// points. The texture coordinate across the ribbon is fixed here, at 1 for the second vertex of
// each pair; the one along it depends on the live count, so Draw writes it.
void GTrail::BuildArrays()
{
    const int n = CountValid() ? record.trailPoints : 0;
    points.assign(static_cast<size_t>(n), GTrailPoint{});
    count = 0;
    strip.Build(2 * n);
    for (int i = 0; i < n; ++i) strip.uv[4 * static_cast<size_t>(i) + 2] = 1.0f;
}

int GTrail::BindResources(GNode* node)
{
    BindNode(node);
    strip.Register(app, "lbeam", 4, 25);
    if (node) lastPosition = node->WorldPosition();
    return 1;
}

void GTrail::Update()
{
    if (!CountValid()) return;
    const int n = record.trailPoints;
    // A point count changed in code is picked up here; making the arrays again also empties the
    // history.
    if (static_cast<int>(points.size()) != n || strip.VertexCount() != 2 * n) BuildArrays();
    if (effectNode) lastPosition = effectNode->WorldPosition();

    // The points are newest first, so the loop below takes expired ones off the end and can stop
    // at the first that is young enough. A pause as long as trailLifetime empties the history.
    const float now = app ? app->SimSeconds() : 0.0f;
    while (count > 0 && now - points[static_cast<size_t>(count - 1)].time >= record.trailLifetime) --count;
    // With a lifetime of 1 second and 20 points, a new point is taken once the newest is more than
    // 0.05 seconds old. With fewer than two points one is taken at once, since a ribbon needs two.
    if (count <= 1 || now - points[0].time > record.trailLifetime / static_cast<float>(n)) {
        // Dropping the oldest point of a full history leaves room for the shift by one; otherwise
        // the copy would end past the array.
        if (count == n) --count;
        std::copy_backward(points.begin(), points.begin() + count, points.begin() + count + 1);
        ++count;
        points[0].time = now;
    }
    // The newest point follows the node on every update, while the older ones stay where they were
    // when a newer point displaced them. Its length is measured again each time and freezes with
    // it.
    GTrailPoint& head = points[0];
    head.value = trailValue;
    head.position = lastPosition;
    if (count >= 2) {
        const GVector d = Sub(head.position, points[1].position);
        const float dd = Dot(d, d);
        head.length = dd * FastInvSqrt(dd);
    }

    box.SetEmpty();
    for (int i = 0; i < count; ++i) {
        const GVector& p = points[static_cast<size_t>(i)].position;
        box.Extend(p.x, p.y, p.z);
    }
    // The points' box ignores the ribbon's thickness, so it is widened by the head width on every
    // side.
    const float w = record.headWidth;
    box.minimum = Sub(box.minimum, {w, w, w});
    box.maximum = Add(box.maximum, {w, w, w});
    UpdateNodeBox();
}

GMeshRenderData* GTrail::RenderData(GNode* node) const
{
    const int vertices = 2 * record.trailPoints;
    auto* data = static_cast<GMeshRenderData*>(node->FindData(GNodeData::kMeshRender));
    if (!data) data = static_cast<GMeshRenderData*>(node->AddData(new GMeshRenderData));
    // A record made for another point count (or by another object) would be written past.
    if (!data->colours || data->vertexCount != vertices) {
        // Sized for every point the trail can hold, not just the live ones, so a growing history
        // needs no new allocation.
        data->colours = std::make_unique<uint8_t[]>(static_cast<size_t>(vertices) * kColourBytes);
        data->vertexCount = vertices;
    }
    return data;
}

int GTrail::Draw(GView* view, GNode* node)
{
    BindNode(node);
    if (!node || !app) return 1;
    if (!CountValid()) return 1;
    GMeshRenderData* data = RenderData(node);
    if (count < 2 || strip.VertexCount() != 2 * record.trailPoints) return 1;

    // Squared segment lengths are summed, so long segments weigh more in the taper than short
    // ones. The scale is 1 / total but never above 1 / 25: a trail with a total of 10 reaches only
    // 0.4 at its head and so keeps mostly the tail's look.
    float total = 0.0f;
    for (int i = 0; i + 1 < count; ++i) total += points[static_cast<size_t>(i)].length * points[static_cast<size_t>(i)].length;
    const float k = total >= 25.0f ? 1.0f / total : 0.04f;

    const GVector& p0 = points[0].position;
    const GVector eye = view ? view->GetPosition() : GVector{0.0f, 0.0f, 0.0f};
    // One sideways direction, taken from the newest segment and the line from the eye to the head,
    // serves the whole ribbon.
    const GVector side = FastNormalize(Cross(Sub(p0, eye), Sub(points[1].position, p0)));

    GRend* rend = app->rend;
    const bool floats = rend && rend->UsesFloatColours();
    // Byte colours go blue, green, red, alpha unless the renderer reads them the other way.
    const int red = rend && rend->UsesRgbByteOrder() ? 0 : 2;
    const Record& r = record;
    float before = 0.0f;
    for (int i = 0; i < count; ++i) {
        const GTrailPoint& p = points[static_cast<size_t>(i)];
        // c is 1 at the head of a long enough trail and 0 at the oldest point. With a total of 50,
        // a point with 25 before it has c = 0.5; head width 0.5 and tail width 1.0 then give 0.75
        // * 1.0 + 0.25 * 0.5 = 0.875. That is the offset to each side, so the ribbon is twice as
        // wide.
        const float c = (total - before) * k;
        const float width = (1.0f - c * c) * r.tailWidth + c * c * r.headWidth;
        const size_t v = 2 * static_cast<size_t>(i);
        strip.positions[v] = Sub(p.position, Mul(side, width));
        strip.positions[v + 1] = Add(p.position, Mul(side, width));
        // The division needs at least two points, which the early return above ensures.
        const float along = 1.0f - static_cast<float>(i) / static_cast<float>(count - 1);
        strip.uv[2 * v + 1] = along;
        strip.uv[2 * v + 3] = along;

        // The width uses c squared, but the colours blend linearly, so a c below zero would push
        // them past the tail colour.
        const float b = std::max(c, 0.0f);
        float rgba[4];
        for (int ch = 0; ch < 3; ++ch) rgba[ch] = (1.0f - b) * r.tailColour[ch] + b * r.headColour[ch];
        rgba[3] = ((1.0f - b) * r.tailColour[3] + b * r.headColour[3]) * p.value;
        // Both vertices of a pair get the same colour. The stride is 16 bytes for floats and 4 for
        // bytes, in a buffer made large enough for either.
        for (size_t corner = 0; corner < 2; ++corner) {
            if (floats) {
                std::memcpy(data->colours.get() + (v + corner) * 16, rgba, sizeof rgba);
            } else {
                uint8_t* out = data->colours.get() + (v + corner) * 4;
                out[red] = ColourByte(rgba[0]);
                out[1] = ColourByte(rgba[1]);
                out[2 - red] = ColourByte(rgba[2]);
                out[3] = ColourByte(rgba[3]);
            }
        }
        before += p.length * p.length;
    }

    // Only the live points' vertices were filled this time; the rest of the strip holds old values
    // and must stay out of the drawn range.
    strip.SetDrawnVertices(2 * count);
    // The trail is remembered in world space and drawn in its node's, with the node's matrix
    // item: the renderer's item 0 is the camera's own space, not the world's.
    Matrix34 toNode;
    toNode.Invert(node->world);
    for (int v = 0; v < 2 * count; ++v) strip.positions[static_cast<size_t>(v)] = ToWorldPoint(toNode, strip.positions[static_cast<size_t>(v)]);
    if (rend && strip.material >= 0) {
        // At full opacity.
        const float opacity = 1.0f;
        uint32_t opacityBits;
        std::memcpy(&opacityBits, &opacity, sizeof opacityBits);
        const GRendNodeBuffers buffers{-1, nullptr, data->colours.get()};
        const GRendNode rendNode{node->matrixIndex, node->flags, opacityBits};
        rend->QueueMeshPatches(1, &strip.material, 1, strip.patch, strip.group, strip.indices.data(),
                               strip.positions.data(), strip.uv.data(), nullptr, &buffers, rendNode);
    }
    return 1;
}
