/*
 * Turns a 128-byte lamp record into a beam and a corona. Load fills the record, and Rebuild
 * derives from it the beam widths, the fan tables and the helper outline. BindResources has to
 * follow a Rebuild, because Rebuild clears the material description and the beam is queued only
 * with a registered material id. Draw then works out the fan's positions and smoke coordinates for
 * the current camera and scales both effects by the level kept in the node's light-colour record.
 */
#include "world/light/GLamp.h"

#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GGizmo.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObjectRecord.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightRecordBytes.h"

using namespace lightmath;

namespace {
int g_nextLightId = 0;
} // namespace

// Ids start at 0 and are not handed back, so 0 is a real id and cannot stand for "none".
int NextLightId() { return g_nextLightId++; }

void GLampRecord::Read(const uint8_t* b)
{
    using lightbytes::F32;
    for (int i = 0; i < 3; ++i) colour[i] = F32(b + 4 * i);
    coronaSize = F32(b + 12);
    coronaIntensity = F32(b + 16);
    beamOn = lightbytes::U32(b + 20);
    // The eight corners of 12 bytes fill offsets 24 to 119: corner 7 starts at 24 + 84 = 108, and
    // beamIntensity follows at 120.
    for (int k = 0; k < 8; ++k) frustum[k] = {F32(b + 24 + 12 * k), F32(b + 28 + 12 * k), F32(b + 32 + 12 * k)};
    beamIntensity = F32(b + 120);
    lampFlags = lightbytes::U32(b + 124);
}

void GLampRecord::Write(uint8_t* b) const
{
    using lightbytes::PutF32;
    for (int i = 0; i < 3; ++i) PutF32(b + 4 * i, colour[i]);
    PutF32(b + 12, coronaSize);
    PutF32(b + 16, coronaIntensity);
    lightbytes::PutU32(b + 20, beamOn);
    for (int k = 0; k < 8; ++k) {
        PutF32(b + 24 + 12 * k, frustum[k].x);
        PutF32(b + 28 + 12 * k, frustum[k].y);
        PutF32(b + 32 + 12 * k, frustum[k].z);
    }
    PutF32(b + 120, beamIntensity);
    lightbytes::PutU32(b + 124, lampFlags);
}

GLamp::GLamp(GWorldContext* application) : GAnimObject(application) { Rebuild(); }

GObject* GLamp::Clone() const
{
    auto* copy = new GLamp(app);
    copy->CopyAnimFrom(*this);
    copy->record = record;
    // Rebuild restores the derived values but not the box, which is copied after it. The material
    // id is not copied either, so the clone queues no beam until its own BindResources.
    copy->Rebuild();
    copy->box = box;
    return copy;
}

int GLamp::Load(GStream& stream)
{
    GObjectRecord r(GLampRecord::kSize);
    if (!r.Read(stream, "Lamp")) return 0;
    record.Read(r.At(0));
    Rebuild();
    // The outline points come from Rebuild, so the box can only be taken after it.
    SetBoxFromPoints(helper, 12);
    return 1;
}

void GLamp::Rebuild()
{
    const GVector* c = record.frustum;
    nearHalf[0] = c[1].x;
    nearHalf[1] = c[1].y;
    farHalf[0] = c[5].x;
    farHalf[1] = c[5].y;
    length = c[5].z;
    // A beam without width has its apex at the lamp rather than at 0 / 0.
    const float nearSum = c[1].x + c[1].y, total = nearSum + c[5].x + c[5].y;
    // The fan's centre sits where the diagonals of the beam's trapezoid cross. With near half
    // sizes adding up to 0.2, far ones to 1.8 and a length of 10, f is 0.1 and the centre lies 1
    // unit from the lamp.
    const float f = total != 0.0f ? nearSum / total : 0.0f;
    apexDistance = f * length;

    using lightbytes::PutU16;
    PutU16(patchDesc + 0, 0);   // first index
    PutU16(patchDesc + 2, 1);   // one primitive
    PutU16(patchDesc + 4, 5);   // five vertices from vertex 0
    PutU16(patchDesc + 6, 0);
    PutU16(patchDesc + 8, 0);   // first primitive
    PutU16(patchDesc + 10, 0);  // material slot
    PutU16(group + 0, 4);       // a triangle fan
    PutU16(group + 2, 6);
    PutU16(group + 4, 0);
    PutU16(group + 6, 5);
    // Repeating vertex 1 at the end closes the fan: four triangles around vertex 0.
    static const uint16_t kFan[6] = {0, 1, 2, 3, 4, 1};
    for (int i = 0; i < 6; ++i) indices[i] = kFan[i];
    // One u, v pair per fan vertex, in the order Draw fills positions. v runs from 1 at the lamp
    // to 0 at the far end, so the centre gets 1 - f.
    const float coords[10] = {0.5f, 1.0f - f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 10; ++i) uv1[i] = coords[i];
    material = GMaterialDesc{};

    auto mix = [](const GVector& a, float wa, const GVector& b, float wb) {
        return Add(Mul(a, wa), Mul(b, wb));
    };
    // Points 0 to 5 lie on the near quad's edges and 6 to 11 at the same places on the far quad,
    // so point i faces point i + 6. DrawHelper's loops depend on this numbering.
    helper[0] = mix(c[0], 0.5f, c[3], 0.5f);
    helper[1] = mix(c[0], 0.75f, c[1], 0.25f);
    helper[2] = mix(c[0], 0.25f, c[1], 0.75f);
    helper[3] = mix(c[1], 0.5f, c[2], 0.5f);
    helper[4] = mix(c[2], 0.75f, c[3], 0.25f);
    helper[5] = mix(c[2], 0.25f, c[3], 0.75f);
    helper[6] = mix(c[4], 0.5f, c[7], 0.5f);
    helper[7] = mix(c[4], 0.75f, c[5], 0.25f);
    helper[8] = mix(c[4], 0.25f, c[5], 0.75f);
    helper[9] = mix(c[5], 0.5f, c[6], 0.5f);
    helper[10] = mix(c[6], 0.75f, c[7], 0.25f);
    helper[11] = mix(c[6], 0.25f, c[7], 0.75f);
}

int GLamp::BindResources(GNode*)
{
    if (!app) return 1;
    if (TextManager* textures = app->mesh.textures) {
        material.textureId1 = textures->GetTextureId("beam", 0, 12);
        material.textureId2 = textures->GetTextureId("smoky", 0, 0);
    }
    material.materialFlags = 0;
    material.kind = 10;
    // Without a renderer the id stays at -1, and Draw then skips the beam.
    if (app->rend) materialId = app->rend->RegisterMaterial(&material);
    return 1;
}

GLightColour* LightColourOf(GNode* node)
{
    if (!node) return nullptr;
    if (auto* found = dynamic_cast<GLightColour*>(node->FindData(GNodeData::kLightColour))) return found;
    // An id is drawn only when a record is made, so later calls for the same node find the same
    // record and id.
    auto* made = new GLightColour;
    made->lightIndex = NextLightId();
    node->AddData(made);
    return made;
}

GVector CameraSpacePosition(const GWorldContext* app, const GView* view, const GNode* node)
{
    if (app && app->rend) {
        const float* m = app->rend->GetMatrix(node->matrixIndex)->m;
        return {m[3], m[7], m[11]};
    }
    // This offset keeps the world's axes: its length is the camera distance, but it is not turned
    // into the view.
    return view ? Sub(node->world.t, view->GetPosition()) : node->world.t;
}

float* GLamp::GetColourData(GNode* node)
{
    GLightColour* c = LightColourOf(node);
    return c ? c->colour : nullptr;
}

int GLamp::Draw(GView* view, GNode* node)
{
    if (!app || !node || !app->lamps.lightBeams) return 0;
    // GetColourData gives null only for a null node, which the test above has ruled out.
    const float level = GetColourData(node)[0];
    GRend* rend = app->rend;
    const GVector q = CameraSpacePosition(app, view, node);
    const float distanceSq = Dot(q, q);
    const float distance = distanceSq * FastInvSqrt(distanceSq);
    if (distance > kMaxDistance) return 1;

    const float alphaLevel = level;
    if (record.beamOn) {
        // Full strength up to 60 units, then a straight fall to nothing at 300: at 180 units the
        // factor is 120 / 240 = 0.5.
        const float fade = distance <= kFullDistance ? 1.0f : (kMaxDistance - distance) * (1.0f / 240.0f);
        float s = record.beamIntensity;
        const auto& lamps = app->lamps;
        // Fog can only lower the beam's strength. When it brings it to zero, or when both fog
        // ranges are equal, the call ends here and the corona is left out too.
        if (lamps.fog && -q.z > lamps.fogRange0) {
            const float view = app->mesh.viewDistance != 0.0f ? app->mesh.viewDistance : 1.0f;
            const float range = lamps.fogRange1 - lamps.fogRange0;
            const float k = range != 0.0f ? s * (lamps.fogRange1 + q.z / view) / range : 0.0f;
            if (k <= 0.0f) return 0;
            if (k < s) s = k;
        }
        const float alpha = node->fade * alphaLevel * s * fade;
        const GVector X = Row(node->world.R, 0), Y = Row(node->world.R, 1), Z = Row(node->world.R, 2);
        const GVector p = node->world.t;
        const GVector e = view ? view->GetPosition() : GVector{0, 0, 0};
        // Perpendicular to both the line of sight and the beam's axis, so the flat fan turns about
        // its axis to face the camera.
        const GVector side = FastNormalize(Cross(Sub(p, e), Z));
        const float a = Dot(X, side), b = Dot(Y, side);
        // The half width seen from this side, blended by the squares of the side's components. For
        // a = 0.6, b = 0.8 and half sizes 1 and 2 it is 0.36 + 1.28 = 1.64.
        const float w0 = a * a * nearHalf[0] + b * b * nearHalf[1];
        const float w1 = a * a * farHalf[0] + b * b * farHalf[1];
        // The fan lies in the lamp's own space (its axis z, the side across the view in its x-y
        // plane) and is drawn with the lamp node's matrix, the way the node's meshes are: the
        // renderer's matrix item 0 is the camera's own space, not the world's.
        const GVector localSide{a, b, 0.0f};
        const GVector far{0.0f, 0.0f, length};
        positions[0] = {0.0f, 0.0f, apexDistance};
        positions[1] = Mul(localSide, -w0);
        positions[2] = Sub(far, Mul(localSide, w1));
        positions[3] = Add(far, Mul(localSide, w1));
        positions[4] = Mul(localSide, w0);
        // The smoke drifts through the beam in world space.
        const GVector& drift = lamps.windDrift;
        for (int i = 0; i < 5; ++i) {
            const GVector w = Add(p, Add(Add(Mul(X, positions[i].x), Mul(Y, positions[i].y)), Mul(Z, positions[i].z)));
            // Only world x and z count, at one texture unit per 5 world units: x = 10 with a drift
            // of 0.5 gives 2.5.
            uv2[2 * i] = drift.x + 0.2f * w.x;
            uv2[2 * i + 1] = drift.z + 0.2f * w.z;
        }
        if (rend && materialId >= 0) {
            // Colours are stored blue, green, red.
            rend->SetModulateColour(record.colour[2], record.colour[1], record.colour[0], alpha);
            const GRendNode rendNode{node->matrixIndex, node->flags, std::bit_cast<uint32_t>(1.0f)};
            rend->QueueMeshPatches(1, &materialId, 1, patchDesc, group, indices, positions, uv1, uv2, nullptr,
                                   rendNode);
        }
    }
    // The corona does not need beamOn and takes neither the distance fade nor the fog factor. The
    // shift by 10 brings kSecondPass (0x400) down to 0 or 1.
    if ((record.lampFlags & GLampRecord::kCorona) && view) {
        // The same colour order as the beam: red, green, blue.
        view->AddCorona(q, record.colour[2], record.colour[1], record.colour[0], record.coronaSize * kCoronaScale,
                        (record.lampFlags >> 10) & 1, record.coronaIntensity * alphaLevel);
    }
    return 1;
}

void GLamp::DrawHelper(GView*, GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend || !node) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kWhite);
    // Each loop joins two near points to the two far points facing them, giving one lengthwise
    // section of the beam.
    static const int kLoops[3][4] = {{0, 3, 9, 6}, {1, 4, 10, 7}, {2, 5, 11, 8}};
    for (const auto& loop : kLoops) {
        rend->Begin(kPrimLineLoop, 4);
        for (int i : loop) rend->Vertex(helper[i]);
        rend->End();
    }
    gizmo::End(*rend);
}
