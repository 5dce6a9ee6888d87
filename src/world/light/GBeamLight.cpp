/*
 * Simulates and draws a flickering ribbon between two fixed ends on the node's z axis. Rebuild
 * makes the points, the vertex arrays and the strip description from the arc settings; Animate
 * moves the inner points with the simulation clock; Draw smooths them, widens them towards the eye
 * and queues the strip. Points and arrays are sized by arcPoints, which the other methods use as
 * their bound. Binding belongs after Rebuild, because Rebuild resets the material description.
 */
#include "world/light/GBeamLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <ctime>

#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "core/GStream.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GNode.h"
#include "world/GObjectRecord.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightRecordBytes.h"

using namespace lightmath;

GBeamLight::GBeamLight(GWorldContext* application) : GAnimObject(application) { Rebuild(); }

// Rebuild gives the copy its own points and arrays, so its arc need not match the source's. The
// box is copied on its own because Rebuild does not set it. The material id is not copied, so the
// clone has to be bound before it can be drawn.
GObject* GBeamLight::Clone() const
{
    auto* copy = new GBeamLight(app);
    copy->CopyAnimFrom(*this);
    copy->arcLength = arcLength;
    copy->arcWidth = arcWidth;
    copy->arcReserved0 = arcReserved0;
    copy->arcPoints = arcPoints;
    std::memcpy(copy->arcReserved, arcReserved, sizeof arcReserved);
    std::memcpy(copy->arcTexture, arcTexture, sizeof arcTexture);
    std::memcpy(copy->lightRecord, lightRecord, sizeof lightRecord);
    copy->Rebuild();
    copy->box = box;
    return copy;
}

int GBeamLight::Load(GStream& stream)
{
    GObjectRecord r(kChunkSize);
    if (!r.Read(stream, "Beam light")) return 0;
    const int32_t n = r.I32(12);
    // The point count sizes every array of the beam: checked before anything is made.
    if (n < 0 || n > kMaxPoints) {
        LogWarning("Beam light with %d points (0..%d allowed) refused", n, kMaxPoints);
        return 0;
    }
    arcLength = r.F32(0);
    arcWidth = r.F32(4);
    arcReserved0 = r.F32(8);
    arcPoints = n;
    for (int i = 0; i < 3; ++i) arcReserved[i] = r.F32(16 + 4 * i);
    std::memcpy(arcTexture, r.At(28), sizeof arcTexture);
    std::memcpy(lightRecord, r.At(kArcSize), sizeof lightRecord);
    if (stream.IsLoading()) Rebuild();
    // Inner points wander up to half of arcWidth from the axis and the ribbon reaches another half
    // to each side, which together make arcWidth.
    box.minimum = {-arcWidth, -arcWidth, 0.0f};
    box.maximum = {arcWidth, arcWidth, arcLength};
    return 1;
}

float GBeamLight::Draw01()
{
    // The clamp holds the result in 0..1 whatever range the generator returns.
    return std::clamp(static_cast<float>(NextRandom(&randomState)) / 32768.0f, 0.0f, 1.0f);
}

// Has to run after every change of arcPoints, since Draw and Animate index the arrays by it
// unchecked. Three inner points make 5 points with the two ends, and 10 vertices. With no inner
// points the loop is skipped, so the division by n is never reached.
void GBeamLight::Rebuild()
{
    const int n = arcPoints;
    const float L = arcLength;
    points.assign(static_cast<size_t>(n) + 2, GBeamPoint{});
    points[0].rest = {0.0f, 0.0f, 0.0f};
    points[static_cast<size_t>(n) + 1].rest = {0.0f, 0.0f, L};
    // The seed follows the wall clock in seconds. It passes through a signed 64-bit integer
    // because converting a negative double straight to an unsigned type is undefined; the last
    // cast keeps the low 32 bits.
    const double seed = std::trunc(static_cast<double>(std::time(nullptr)) * 0.001 * -2147483648.0);
    randomState = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(seed)));
    for (int i = 1; i <= n; ++i) {
        GBeamPoint& p = points[static_cast<size_t>(i)];
        // The draws are used in the order z, y, x. Another order or number of draws would give a
        // different arc for the same seed.
        const float u1 = Draw01(), u2 = Draw01(), u3 = Draw01();
        p.rest = {u3 - 0.5f, u2 - 0.5f, (u1 - 0.5f + static_cast<float>(i + 1)) * L / static_cast<float>(n) + 1.0f};
        const float g1 = Draw01(), g2 = Draw01(), g3 = Draw01();
        p.velocity = {g3 - 0.5f, g2 - 0.5f, g1 - 0.5f};
        p.frameValue = static_cast<float>(NextRandom(&randomState) % 30);
        p.speed = 0.8f + 0.4f * Draw01();
    }
    lastUpdate = app ? app->SimSeconds() : 0.0f;

    const int vertices = 2 * n + 4;
    positions.assign(static_cast<size_t>(vertices), GVector{0, 0, 0});
    uv.assign(static_cast<size_t>(vertices) * 2, 0.0f);
    indices.resize(static_cast<size_t>(vertices));
    // Both vertices of pair j carry j along the ribbon, and 0 and 1 across it, so the coordinate
    // grows by one per segment whatever the segment's length.
    for (int j = 0; j < n + 2; ++j) {
        uv[4 * j] = static_cast<float>(j);
        uv[4 * j + 1] = 0.0f;
        uv[4 * j + 2] = static_cast<float>(j);
        uv[4 * j + 3] = 1.0f;
    }
    // The positions are already stored in strip order, two per point, so the indices simply count
    // up.
    for (int i = 0; i < vertices; ++i) indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    using lightbytes::PutU16;
    PutU16(patchDesc + 0, 0);
    PutU16(patchDesc + 2, 1);
    PutU16(patchDesc + 4, static_cast<uint16_t>(vertices));
    PutU16(patchDesc + 6, 0);
    PutU16(patchDesc + 8, 0);
    PutU16(patchDesc + 10, 0);
    PutU16(group + 0, 3);   // a triangle strip
    PutU16(group + 2, static_cast<uint16_t>(vertices));
    PutU16(group + 4, 0);
    PutU16(group + 6, static_cast<uint16_t>(vertices));
    material = GMaterialDesc{};
}

int GBeamLight::BindResources(GNode*)
{
    if (!app) return 1;
    if (TextManager* textures = app->mesh.textures) {
        char name[sizeof arcTexture + 1] = {};
        std::memcpy(name, arcTexture, sizeof arcTexture);   // the record need not end the name
        material.textureId1 = textures->GetTextureId(name[0] ? name : "ebeam#30", 0, 0);
    }
    material.textureId2 = 0;
    material.materialFlags = 0;
    material.kind = 10;
    if (app->rend) materialId = app->rend->RegisterMaterial(&material);
    return 1;
}

void GBeamLight::Animate(GView* view, GNode* node)
{
    GAnimObject::Animate(view, node);
    const float now = app ? app->SimSeconds() : 0.0f;
    const float dt = now - lastUpdate;
    // Stored even when the step is then skipped, so after the clock is set back the motion goes on
    // from the new time instead of waiting for the old one.
    lastUpdate = now;
    if (dt <= 0.00001f) return;
    const int n = arcPoints;
    // The slots divide the beam by n + 1, which leaves the fixed ends outside them. Length 10 with
    // 4 inner points gives slots of 2.
    const float slot = arcLength / static_cast<float>(n + 1);
    const float halfWidth = arcWidth * 0.5f;
    for (int i = 1; i <= n; ++i) {
        GBeamPoint& p = points[static_cast<size_t>(i)];
        p.rest = Add(p.rest, Mul(p.velocity, dt * 300.0f));
        p.rest.x = std::clamp(p.rest.x, -halfWidth, halfWidth);
        p.rest.y = std::clamp(p.rest.y, -halfWidth, halfWidth);
        // Each point may stray a quarter slot from its centre: with slots of 2, point 2 stays
        // within 3.5..4.5 and point 3 within 5.5..6.5. The gap between the ranges keeps the points
        // in order along the beam, so the strip does not fold back.
        const float centre = static_cast<float>(i) * slot;
        p.rest.z = std::clamp(p.rest.z, centre - 0.25f * slot, centre + 0.25f * slot);
        // The velocity takes a random walk: at a step of 0.02 seconds each component changes by up
        // to 1 either way and is then held within -1..1.
        for (float* v : {&p.velocity.x, &p.velocity.y, &p.velocity.z})
            *v = std::clamp(*v + dt * (Draw01() - 0.5f) * 100.0f, -1.0f, 1.0f);
        p.frameValue = dt * p.speed;
    }
}

int GBeamLight::Draw(GView* view, GNode* node)
{
    if (!node) return 0;
    const float* r = GetColourData(node);
    const int last = arcPoints + 1;
    for (int j = 0; j <= last; ++j) {
        GBeamPoint& p = points[static_cast<size_t>(j)];
        // Inner points are averaged with their neighbours at weights 1, 2, 1: an offset of 0.04
        // between two points on the axis is drawn at 0.02. The neighbours' rest positions are
        // read, not their smoothed ones, so the result depends neither on loop order nor on
        // earlier frames.
        GVector local = p.rest;
        if (j > 0 && j < last)
            local = Mul(Add(Add(Mul(p.rest, 2.0f), points[static_cast<size_t>(j) - 1].rest),
                            points[static_cast<size_t>(j) + 1].rest),
                        0.25f);
        p.smoothed = ToWorldPoint(node->world, local);
    }
    const GVector e = view ? view->GetPosition() : GVector{0, 0, 0};
    auto P = [this](int j) { return points[static_cast<size_t>(j)].smoothed; };
    // side belongs to the segment that ends at point j, so it starts at 1, and all of them must
    // exist before the widths below, which also read the side of point j + 1.
    for (int j = 1; j <= last; ++j)
        points[static_cast<size_t>(j)].side = FastNormalize(Cross(Sub(P(j), e), Sub(P(j), P(j - 1))));
    // The end points have only one segment, so their direction is blended with that of the whole
    // beam.
    const GVector m = FastNormalize(Cross(Sub(P(last), e), Sub(P(last), P(0))));
    for (int j = 0; j <= last; ++j) {
        GVector w;
        // The ends are offset by a quarter of arcWidth and the inner points by half: at 0.1 the
        // ribbon is 0.1 wide inside and 0.05 at its ends.
        if (j == 0) w = Mul(FastNormalize(Add(m, points[1].side)), arcWidth * 0.25f);
        else if (j == last) w = Mul(FastNormalize(Add(m, points[static_cast<size_t>(last)].side)), arcWidth * 0.25f);
        else
            w = Mul(FastNormalize(Add(points[static_cast<size_t>(j)].side, points[static_cast<size_t>(j) + 1].side)),
                    arcWidth * 0.5f);
        positions[2 * static_cast<size_t>(j)] = Sub(P(j), w);
        positions[2 * static_cast<size_t>(j) + 1] = Add(P(j), w);
    }
    // The ribbon is shaped in world space, where the eye is, then taken into the node's space
    // and drawn with the node's matrix item: the renderer's item 0 is the camera's own space.
    Matrix34 toNode;
    toNode.Invert(node->world);
    for (GVector& v : positions) v = ToWorldPoint(toNode, v);
    GRend* rend = app ? app->rend : nullptr;
    if (rend && materialId >= 0) {
        rend->SetModulateColour(r[3], r[2], r[1], r[0]);
        const GRendNode rendNode{node->matrixIndex, node->flags, std::bit_cast<uint32_t>(1.0f)};
        rend->QueueMeshPatches(1, &materialId, 1, patchDesc, group, indices.data(), positions.data(), uv.data(),
                               nullptr, nullptr, rendNode);
    }
    return 1;
}
