// Mesh lighting: a directional term over the ambient colour, distance and node fading, the alpha
// of truck damage textures and environment-mapped coordinates, written per node.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/GRend.h"
#include "world/CControl.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"
#include "world/mesh/GMeshTarget.h"

namespace {

// One step of Newton's method from a bit-pattern guess: the per-vertex normalisations use it in
// place of a square root and a division.
float FastRsqrt(float s)
{
    // Subtracting the bits and halving roughly negates and halves the exponent: 4.0 gives a guess
    // of 0.5. Zero gives a huge but finite value, so scaling a zero vector by the result still
    // leaves zero.
    const uint32_t guess = (0xBE800000u - std::bit_cast<uint32_t>(s)) >> 1;
    const float y0 = std::bit_cast<float>(guess);
    // The constants 1.47 and 0.47 replace the usual 1.5 and 0.5. They still add up so that an
    // exact guess is kept, while an input of 2 gives about 0.7059 against the true 0.7071.
    return y0 * (1.47f - 0.47f * s * y0 * y0);
}

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// v taken through a rotation whose rows are first made unit length (row vectors: v R).
GVector RotateNormalised(const GVector& v, const Matrix33& r)
{
    // Dividing by each row's length removes the node's scale: with a first row of (2, 0, 0), the
    // vector (3, 0, 0) comes out unchanged. A zero row contributes nothing instead of dividing by
    // zero.
    GVector out{0, 0, 0};
    const float c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
        const float* row = r.m + 3 * i;
        const float len = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        const float s = len > 0.0f ? c[i] / len : 0.0f;
        out.x += s * row[0];
        out.y += s * row[1];
        out.z += s * row[2];
    }
    return out;
}

} // namespace

// Sphere-map coordinates of the reflected eye ray at vertex v; eye in the node's frame.
static void EnvironmentCoords(const GVector& eye, const Matrix33& worldRotation, const GVector& p, const GVector& n,
                              float& u, float& v)
{
    // Points from the vertex to the eye. Both are in the node's frame, so the normal can be used
    // without being transformed.
    GVector view{eye.x - p.x, eye.y - p.y, eye.z - p.z};
    const float inv = FastRsqrt(Dot(view, view));
    view = {view.x * inv, view.y * inv, view.z * inv};
    // Mirrors the view direction about the normal, r = 2(n.v)n - v, which relies on n having unit
    // length. Seen head-on, r is the normal itself.
    const float nv2 = 2.0f * Dot(n, view);
    const GVector r{nv2 * n.x - view.x, nv2 * n.y - view.y, nv2 * n.z - view.z};
    const GVector w = RotateNormalised(r, worldRotation);
    const float r2 = w.x * w.x + w.y * w.y;
    // A reflection along the z axis has no sideways direction, and the division by len below would
    // fail. Forward maps to the centre of the texture; backward or zero maps to the corner.
    if (r2 == 0.0f) {
        u = v = w.z > 0.0f ? 0.5f : 0.0f;
        return;
    }
    const float len = r2 * FastRsqrt(r2);
    // The distance from the centre grows with the angle from +z, and dividing by len leaves a pure
    // direction in w.x and w.y. For w = (1, 0, 0) the angle is pi/2, f is 0.46875 and the result
    // is u 0.5, v 0.03125.
    const float f = 15.0f / (16.0f * std::numbers::pi_v<float>) * std::atan2(len, w.z) / len;
    u = 0.5f + w.y * f;
    v = 0.5f - w.x * f;
}

// Brings a node's vertex colours, alpha and generated coordinates up to date. It first works out
// what changed, then opens the target once and writes alpha, damage alpha, colours and coordinates
// in that order. A mesh without normals is left untouched.
void GMesh::CalcLights(GView* view, GNode* node)
{
    if (normals.empty() || !node || !app || !app->rend) return;
    GRend* rend = app->rend;
    const GMeshContext& mc = app->mesh;
    const int set = ChooseSet(node);
    GMeshRenderData* data = GetRenderData(node);

    bool recompute = (data->flags & 2) != 0;
    if (node->flags & kNodeWorldChanged) {
        // The light is taken into the node's frame, so a moved node needs new colours even under
        // the same lights. The flag is used up here.
        node->flags &= ~kNodeWorldChanged;
        recompute = true;
    }
    GPickedLight picked[8];
    // The count is clamped because both picked and lightRefs hold eight entries.
    int lightCount = mc.pickLights ? std::clamp(mc.pickLights(node, picked, 8), 0, 8) : 0;
    bool changed = extra != lightCount;
    // Only the number of lights and their nodes, in order, are compared with the last call, whose
    // count is kept in extra. A new axis or intensity on the same light does not by itself cause a
    // recompute.
    for (int i = 0; i < lightCount && !changed; ++i) changed = lightRefs[i] != picked[i].node;
    if (changed) {
        for (int i = 0; i < 8; ++i) lightRefs[i] = i < lightCount ? picked[i].node : nullptr;
        extra = lightCount;
        recompute = true;
    }

    // Coordinates depend on the eye, so they are rewritten on each call that has a view, even when
    // the colours are unchanged.
    const bool envWanted = rend->Settings().env && needsGeneratedUV && view;

    // Distance fade: alpha = P.p + w over the node's view depth.
    bool distanceFade = false;
    GVector plane{0, 0, 0};
    float offset = 0.0f;
    // Alpha is (row value + viewDistance) x k, using the third row of the node's matrix. With
    // viewDistance 4096 and alphaDistance 0.5, k is 1/2048: a row value of -2048 gives 1, -3072
    // gives 0.5 and -4096 gives 0.
    if (mc.alphaDistance != 1.0f) {
        const float* m = rend->GetMatrix(node->matrixIndex)->m;
        const float k = mc.fadeScale;
        plane = {m[8] * k, m[9] * k, m[10] * k};
        offset = (m[11] + mc.viewDistance) * k;
        distanceFade = true;
        if (node->flags & kNodeBoxValid) {
            // The node's box is kept in world space: the plane is taken there through the inverse
            // world matrix before its least value over the box is found.
            node->UpdateInverseWorld();
            const float* ir = node->inverseWorld.R.m;
            const GVector wp{ir[0] * plane.x + ir[1] * plane.y + ir[2] * plane.z,
                             ir[3] * plane.x + ir[4] * plane.y + ir[5] * plane.z,
                             ir[6] * plane.x + ir[7] * plane.y + ir[8] * plane.z};
            const float wo = offset + Dot(plane, node->inverseWorld.t);
            // The least value over a box is the value at its centre less the reach of each half
            // size along the plane. A centre at 1.5 with a reach of 0.4 gives 1.1, so the whole
            // box is at full alpha and the per-vertex pass can be skipped.
            const float least = Dot(wp, node->boxCentre) + wo - (std::fabs(wp.x) * node->boxHalf.x +
                                                                 std::fabs(wp.y) * node->boxHalf.y +
                                                                 std::fabs(wp.z) * node->boxHalf.z);
            if (least > 1.0f) distanceFade = false;
        } else if (offset - node->radius * k > 1.0f) {
            // Without a valid box, the node's radius about its origin bounds the same value;
            // offset is the alpha at that origin.
            distanceFade = false;
        }
        if (node->flags & kNodeNoDistanceFade) distanceFade = false;
    }

    const float fade = node->fade;
    const bool damageOn = rend->Settings().damage != 0;
    // Bit 4 keeps the pass running once after a fade ends, so alpha can be put back to opaque.
    // Damage is written on each call because it may change without the node moving.
    const bool writing = recompute || distanceFade || fade != 1.0f || (data->flags & 4) || damageOn;
    if (!writing && !envWanted) return;

    GMeshTarget target;
    OpenTarget(data, envWanted, target);
    // OpenTarget may have found no place for coordinates, so the wish alone is not enough.
    const bool env = envWanted && target.coords;
    const int vc = vertexCount;

    if (writing) {
        if (distanceFade) {
            double sum = 0.0;
            for (int v = 0; v < vc; ++v) {
                const float a = Dot(plane, positions[v]) + offset;
                if (target.floats) {
                    const float c = std::clamp(a, 0.0f, 1.0f);
                    target.SetAlpha(v, c);
                    sum += c;
                } else {
                    const uint8_t b = GMeshTarget::Byte(a);
                    target.SetAlphaByte(v, b);
                    sum += b;
                }
            }
            // Byte alphas are summed as 0..255 and scaled back, so both formats give a mean in
            // 0..1.
            const float mean = vc ? static_cast<float>(target.floats ? sum / vc : sum / (vc * 255.0)) : 1.0f;
            if (fade != 1.0f) {
                const float f = std::clamp(fade, 0.0f, 1.0f);
                // A factor of 256 lets the shift by eight keep full alpha exact. At half fade the
                // scale is 128 and a byte of 200 becomes 100.
                const auto scale = static_cast<uint32_t>(256.0f * f);
                for (int v = 0; v < vc; ++v) {
                    if (target.floats)
                        target.SetAlpha(v, target.Alpha(v) * f);
                    else
                        target.SetAlphaByte(v, static_cast<uint8_t>((target.AlphaByte(v) * scale) >> 8));
                }
            }
            data->flags |= 4;
            node->flags |= kNodeTranslucent;
            node->opacity = mean * fade;
        } else if (fade == 1.0f) {
            // Bit 4 records that an earlier call wrote a fade, so the opaque reset happens once
            // and not on every call.
            if (data->flags & 4) {
                for (int v = 0; v < vc; ++v) {
                    if (target.floats)
                        target.SetAlpha(v, 1.0f);
                    else
                        target.SetAlphaByte(v, 255);
                }
                node->opacity = 1.0f;
                node->flags &= ~kNodeTranslucent;
                data->flags &= ~4u;
            }
        } else {
            const float f = std::clamp(fade, 0.0f, 1.0f);
            const auto b = static_cast<uint8_t>(255.0f * f);
            for (int v = 0; v < vc; ++v) {
                if (target.floats)
                    target.SetAlpha(v, fade);
                else
                    target.SetAlphaByte(v, b);
            }
            data->flags |= 4;
            node->flags |= kNodeTranslucent;
            node->opacity = fade;
        }

        if (damageOn) {
            CControl* body = nullptr;
            // The rigid body may control a parent, so the search climbs from the node and stops at
            // the first one found.
            for (GNode* n = node; n && !body; n = n->Parent())
                if (n->controller && n->controller->IsKindOf(CControl::kRigidBody)) body = n->controller;
            if (body && mc.bodyDamage) {
                const float damage = mc.bodyDamage(body);
                float a;
                if (mc.damageBinary == 0) {
                    const float t = mc.damageAt > 0.0f ? std::min(damage / mc.damageAt, 1.0f) : 1.0f;
                    // A bias curve: damage at half of damageAt gives damageBias x damageMax, and
                    // full damage gives damageMax. A bias of 0.5 makes it a straight line.
                    a = std::pow(mc.damageBias, std::log(t) / std::log(0.5f)) * mc.damageMax;
                } else {
                    a = damage > mc.damageLevel ? 1.0f : 0.0f;
                }
                // Clamped before the cast, because converting an out-of-range float to a byte is
                // undefined.
                const auto b = static_cast<uint8_t>(std::clamp(std::trunc(255.0f * a), 0.0f, 255.0f));
                // Comes after the fade pass, so on damage patches this alpha replaces the faded
                // one. Word 3 of a patch is its first vertex and word 2 its vertex count.
                for (int p = 0; p < patchCount; ++p) {
                    if (!GMaterialDesc::IsDamageKind(PatchMaterial(set, p).kind)) continue;
                    const uint16_t* w = Patch(p);
                    for (int v = w[3]; v < w[3] + w[2]; ++v) {
                        if (target.floats)
                            target.SetAlpha(v, a);
                        else
                            target.SetAlphaByte(v, b);
                    }
                }
            }
        }
    }

    GVector eye{0, 0, 0};
    if (env) {
        node->UpdateInverseWorld();
        eye = TransformPoint(node->inverseWorld, view->GetPosition());
    }
    auto coords = [&](int v) {
        float u, w;
        EnvironmentCoords(eye, node->world.R, positions[v], normals[v], u, w);
        target.SetCoords(v, u, w);
    };
    auto patchNeedsCoords = [&](int p) { return env && GMaterialDesc::NeedsNodeCoords(PatchMaterial(set, p).kind); };

    // The colours still hold, so only patches whose material needs generated coordinates are
    // visited.
    if (!recompute) {
        if (env)
            for (int p = 0; p < patchCount; ++p)
                if (patchNeedsCoords(p))
                    for (int v = Patch(p)[3]; v < Patch(p)[3] + Patch(p)[2]; ++v) coords(v);
    } else if (node->flags & kNodeFaceCamera) {
        // Camera-facing nodes take plain white and ignore both lights and ambient.
        static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
        for (int v = 0; v < vc; ++v) target.SetColour(v, kWhite);
    } else {
        float ambient[3];
        mc.Ambient(app->ambient, ambient);
        GVector light{0, 0, 0};
        if (lightCount > 0) {
            // The light's axis in the node's frame; no light leaves the ambient colour alone.
            node->UpdateInverseWorld();
            // Only the first, strongest light is shaded; the others matter just for the change
            // test above. Normalising the rows keeps a scaled node from brightening or dimming it.
            light = RotateNormalised(picked[0].axis, node->inverseWorld.R);
            light = {light.x * picked[0].intensity, light.y * picked[0].intensity, light.z * picked[0].intensity};
        }
        float diffuse[3];
        // Diffuse is what the light adds on top of ambient, never below zero. With ambient 0.5,
        // object light 1 and both scale and intensity 1, a vertex facing the light reaches 1.0 and
        // one with d = 0.5 gets 0.75.
        for (int c = 0; c < 3; ++c) diffuse[c] = std::max(mc.objectLight[c] - ambient[c], 0.0f) * node->lightScale;
        // Converted once for all unlit vertices. The bytes run blue, green, red, the reverse of
        // the float order.
        uint8_t ambientBytes[3] = {GMeshTarget::Byte(ambient[2]), GMeshTarget::Byte(ambient[1]),
                                   GMeshTarget::Byte(ambient[0])};
        for (int p = 0; p < patchCount; ++p) {
            const uint16_t* w = Patch(p);
            const bool withCoords = patchNeedsCoords(p);
            for (int v = w[3]; v < w[3] + w[2]; ++v) {
                const float d = Dot(normals[v], light);
                // Vertices turned away from the light fail this test, as do all of them when no
                // light was picked and the vector is zero; both keep the ambient colour.
                if (d > 0.0f) {
                    const float lit[3] = {ambient[0] + d * diffuse[0], ambient[1] + d * diffuse[1],
                                          ambient[2] + d * diffuse[2]};
                    target.SetColour(v, lit);
                } else if (target.floats) {
                    target.SetColour(v, ambient);
                } else {
                    target.SetColourBytes(v, ambientBytes);
                }
                if (withCoords) coords(v);
            }
        }
    }

    CloseTarget(data, target);
    // The colours are current again, so the next call can skip them unless something changes.
    data->flags &= ~2u;
}
