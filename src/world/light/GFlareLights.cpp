/*
 * Draws small light effects by handing flares, coronas and a stretched particle to the view or the
 * renderer; nothing here lights geometry. The flash, fading and point lights first take their
 * node's position into camera space, and the first two then scale what they add by its distance.
 * Records are read and written at fixed byte offsets, and boxes are derived from them on loading.
 * The flash and billboard lights need binding before they draw, for a flare key and a material.
 */
#include "world/light/GFlareLights.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "core/GLog.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GFlare.h"
#include "world/GGizmo.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObjectRecord.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GLamp.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightRecordBytes.h"

using namespace lightmath;

namespace {

// Distance of a camera-space point as the light code measures it.
float CameraDistance(const GVector& pc)
{
    // Squared length times inverse square root gives the length: 25 * 1/5 = 5, within the
    // precision of the fast root.
    const float x = Dot(pc, pc);
    return x * FastInvSqrt(x);
}

GVector ReadColour(const uint8_t* b)
{
    return {lightbytes::F32(b), lightbytes::F32(b + 4), lightbytes::F32(b + 8)};
}

void WriteColour(uint8_t* b, const GVector& c)
{
    lightbytes::PutF32(b, c.x);
    lightbytes::PutF32(b + 4, c.y);
    lightbytes::PutF32(b + 8, c.z);
}

// The node's three axes to plus and minus `reach`, in white.
void DrawAxes(GWorldContext* app, GNode* node, float reach)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend || !node) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kWhite);
    // The count must match the vertices sent below: three axes with two ends each.
    rend->Begin(kPrimLines, 6);
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            float p[3] = {0.0f, 0.0f, 0.0f};
            p[axis] = sign * reach;
            rend->Vertex3f(p[0], p[1], p[2]);
        }
    rend->End();
    gizmo::End(*rend);
}

Box3 CubeBox(float half)
{
    // A negative size from a record would otherwise swap the box's minimum and maximum.
    const float h = std::abs(half);
    return {{-h, -h, -h}, {h, h, h}};
}

} // namespace

// ---- flash light ----

GFlashLight::GFlashLight(GWorldContext* application) : GAnimObject(application) {}

GObject* GFlashLight::Clone() const
{
    auto* copy = new GFlashLight(app);
    copy->CopyAnimFrom(*this);
    copy->restart = restart;
    copy->startTime = startTime;
    // The copy shares the source's flare key until its own BindResources draws a new one.
    copy->flareKey = flareKey;
    copy->colour = colour;
    copy->box = box;
    return copy;
}

int GFlashLight::BindResources(GNode*)
{
    flareKey = NextLightId();
    return 1;
}

int GFlashLight::Draw(GView* view, GNode* node)
{
    if (!view || !node) return 0;
    const float clock = app ? app->SimSeconds() : 0.0f;
    // The request is consumed by the first Draw that has a view and a node, so the flash lasts its
    // full time from when it is first drawn, not from when it was asked for.
    if (restart) {
        restart = 0;
        startTime = clock;
    }
    const float t = (clock - startTime) / kSeconds;
    // A clock set back ends the flash from the next frame on; this frame still shows it.
    if (t < 0.0f) startTime = clock - 100.0f;
    // v falls from 1 to 0 over kSeconds; past that the flash adds nothing until it is restarted.
    const float v = 1.0f - t;
    if (v < 0.0f) return 0;
    const GVector pc = CameraSpacePosition(app, view, node);
    const float d = CameraDistance(pc);
    // A light at the camera itself has no direction to show a flare in.
    if (!(d > 0.0f)) return 0;
    // The value passed before the colour uses the capped scale, the one after it the uncapped. At
    // distance 30 and v = 0.5, s is 0.5, giving 0.7 * 0.5 * 2 = 0.7 and 1.5 * 0.5 = 0.75. At
    // distance 5, s is 3 but m stops at 1.1.
    const float s = 15.0f / d;
    const float m = std::min(s, 1.1f);
    view->AddFlare(node->world.t, pc, flareKey, 6, 0.7f * m * (2.0f * v + 1.0f), colour, (v + 1.0f) * s,
                   node->Root());
    return 0;
}

// ---- fading light ----

void GFadingLightRecord::Read(const uint8_t* b)
{
    colour = ReadColour(b);
    radius = lightbytes::F32(b + 12);
    intensity = lightbytes::F32(b + 16);
    flareFlags = lightbytes::U32(b + 20);
}

// The offsets have to stay the same as in Read: colour at 0, radius at 12, intensity at 16, flags
// at 20.
void GFadingLightRecord::Write(uint8_t* b) const
{
    WriteColour(b, colour);
    lightbytes::PutF32(b + 12, radius);
    lightbytes::PutF32(b + 16, intensity);
    lightbytes::PutU32(b + 20, flareFlags);
}

GObject* GFadingLight::Clone() const
{
    auto* copy = new GFadingLight(app);
    copy->CopyAnimFrom(*this);
    copy->record = record;
    copy->box = box;
    return copy;
}

int GFadingLight::Load(GStream& stream)
{
    GObjectRecord r(GFadingLightRecord::kSize);
    if (!r.Read(stream, "Fading light")) return 0;
    record.Read(r.At(0));
    const uint32_t set = record.flareFlags & GFadingLightRecord::kSetMask;
    // An unknown flare set is only reported: the load still succeeds, so the corona can be shown.
    if (set >= static_cast<uint32_t>(kFlareSets))
        LogWarning("Fading light: flare set %u does not exist; it shows no flare", set);
    box = CubeBox(0.01f * record.radius);
    return 1;
}

float* GFadingLight::GetColourData(GNode* node)
{
    GLightColour* c = LightColourOf(node);
    return c ? c->colour : nullptr;
}

int GFadingLight::Draw(GView* view, GNode* node)
{
    if (!view || !node || (record.flareFlags & GFadingLightRecord::kHidden)) return 0;
    const bool corona = record.flareFlags & GFadingLightRecord::kCorona;
    const GVector pc = CameraSpacePosition(app, view, node);
    const float d = CameraDistance(pc);
    const GVector lit = Mul(record.colour, record.intensity);
    const float halfSize = kCoronaScale * record.radius;
    // Far away only the corona is drawn, at full strength. This path returns before the node's
    // light colour is fetched.
    if (d > kFadeStart) {
        if (corona) view->AddCorona(pc, lit.x, lit.y, lit.z, halfSize, 0, 1.0f);
        return 1;
    }
    GLightColour* data = LightColourOf(node);
    // f is 0 at kFadeStart and 1 a distance of kFadeLength nearer. Halfway, at 0.5, the corona has
    // half its colour and the flare's size factor is 2. Nearer still f goes on past 1: the corona
    // is gone and the flare keeps growing.
    const float f = (kFadeStart - d) * (1.0f / kFadeLength);
    if (f < 1.0f && corona) {
        const GVector c = Mul(lit, 1.0f - f);
        view->AddCorona(pc, c.x, c.y, c.z, halfSize, 0, 1.0f);
    }
    // The node's own level scales the flare only; the corona uses the record's colour and
    // intensity.
    const float level = data->colour[0];
    view->AddFlare(node->world.t, pc, data->lightIndex, static_cast<int>(record.flareFlags & 0xFF),
                   f * level * record.intensity, record.colour,
                   (2.0f * f + 1.0f) * record.radius * level * record.intensity, node->Root());
    return 0;
}

void GFadingLight::DrawHelper(GView*, GNode* node) { DrawAxes(app, node, 10.0f * record.radius); }

// ---- point light ----

void GPointLightRecord::Read(const uint8_t* b)
{
    pointFlags = lightbytes::U32(b);
    colour = ReadColour(b + 4);
    size = lightbytes::F32(b + 16);
    intensity = lightbytes::F32(b + 20);
}

// The flags come first here and the colour starts at 4, unlike the fading light's record, so the
// two layouts cannot be exchanged.
void GPointLightRecord::Write(uint8_t* b) const
{
    lightbytes::PutU32(b, pointFlags);
    WriteColour(b + 4, colour);
    lightbytes::PutF32(b + 16, size);
    lightbytes::PutF32(b + 20, intensity);
}

GObject* GPointLight::Clone() const
{
    auto* copy = new GPointLight(app);
    copy->CopyAnimFrom(*this);
    copy->record = record;
    copy->box = box;
    return copy;
}

int GPointLight::Load(GStream& stream)
{
    GObjectRecord r(GPointLightRecord::kSize);
    if (!r.Read(stream, "Point light")) return 0;
    record.Read(r.At(0));
    box = CubeBox(record.size);
    return 1;
}

int GPointLight::Draw(GView* view, GNode* node)
{
    if (!view || !node) return 0;
    const float* data = GetColourData(node);
    // A node without colour data shows the light at its recorded intensity.
    const float level = data ? data[0] : 1.0f;
    const GVector pc = CameraSpacePosition(app, view, node);
    view->AddCorona(pc, record.colour.x, record.colour.y, record.colour.z, record.size,
                    (record.pointFlags & GPointLightRecord::kSecondPass) ? 1 : 0, record.intensity * level);
    return 0;
}

void GPointLight::DrawHelper(GView*, GNode* node) { DrawAxes(app, node, record.size); }

// ---- billboard light ----

GObject* GBillboardLight::Clone() const
{
    auto* copy = new GBillboardLight(app);
    copy->CopyAnimFrom(*this);
    std::copy(std::begin(words), std::end(words), copy->words);
    copy->material = material;
    // The registered id is copied with the material, so the clone can draw without being bound
    // again.
    copy->materialId = materialId;
    copy->box = box;
    return copy;
}

int GBillboardLight::BindResources(GNode*)
{
    TextManager* textures = app ? app->mesh.textures : nullptr;
    const std::string name = GMaterialDesc::Name(material.texture1);
    // Without a texture manager or a name the id is 0, and the material is registered all the
    // same.
    material.textureId1 = textures && !name.empty() ? textures->GetTextureId(name.c_str(), 0, 12) : 0;
    material.textureId2 = 0;
    material.materialFlags = 0;
    material.kind = 10;
    if (app && app->rend) materialId = app->rend->RegisterMaterial(&material);
    return 1;
}

int GBillboardLight::Draw(GView*, GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend || !node || materialId < 0) return 0;
    const float* m = rend->GetMatrix(node->matrixIndex)->m;
    // Half the length goes to each side of the centre: length 4 under an unrotated matrix at (1,
    // 2, 3) gives ends at (1, 2, 5) and (1, 2, 1).
    const float h = words[kLength] * 0.5f;
    // The matrix applied to (0, 0, h) and (0, 0, -h).
    const GVector axis{m[2] * h, m[6] * h, m[10] * h};
    // The translation is the fourth column of the row-ordered 3 by 4 matrix, and the z axis used
    // above is the third.
    const GVector centre{m[3], m[7], m[11]};
    rend->QueueParticle(materialId, words, 4, words[kWidth] * 0.5f, Add(centre, axis), Sub(centre, axis), 0.0f,
                        1.0f);
    return 0;
}
