// The two material passes of a view: the opaque kinds (several passes where one texture stage
// cannot combine what a kind needs), then tyre tracks, shadows, the blended kinds and the
// depth-sorted particles back to front, then the remaining particles.
#include <algorithm>
#include <cstring>

#include "core/CProfileScope.h"
#include "core/GLog.h"
#include "render/d3d8/GRendDXDevice.h"
#include "render/d3d8/LogHResult.h"

namespace {

// Frame-profiler sections of the passes.
constexpr int kProfilePatches = 22;
constexpr int kProfileMain = 23;
// Times single primitive groups. Vertex buffer patches report here from the blended pass as well
// as from the opaque one.
constexpr int kProfileMain2 = 24;
constexpr int kProfileTrack = 25;
constexpr int kProfileShadow = 26;
constexpr int kProfileSemi = 27;
constexpr int kProfileParticles = 28;

// Bits tested in a patch's nodeFlags.
constexpr uint32_t kPatchClip = 0x1;
constexpr uint32_t kPatchNoEnv = 0x8;
constexpr uint32_t kPatchFade = 0x80000;
// Two bits, either of which is enough to make a patch unlit.
constexpr uint32_t kPatchUnlit = 0x400000 | 0x800000;
constexpr uint32_t kPatchNoFog = 0x2000000;

// Reads the bits as a float instead of converting the number: 0x3F000000 gives 0.5. The copy
// avoids an aliasing cast.
float PatchAlpha(uint32_t bits)
{
    float alpha;
    std::memcpy(&alpha, &bits, sizeof alpha);
    return alpha;
}

// Turns a group's type, 0 to 4, into the primitive that Begin takes. Other types give -1, and
// DrawImmediatePatch then skips the group.
int GroupPrimitive(int type)
{
    static const int kPrimitive[5] = {kPrimLineStrip, kPrimLines, kPrimTriangles,
                                      kPrimTriangleStrip, kPrimTriangleFan};
    return type >= 0 && type < 5 ? kPrimitive[type] : -1;
}

uint8_t ScaledByte(float value)
{
    const float scaled = value * 255.0f;
    // Written as a negated test so that a NaN also ends up as 0, before it can reach the cast.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    // Rounds to nearest: 0.5 becomes 127.5, then 128.
    return static_cast<uint8_t>(scaled + 0.5f);
}

} // namespace

int GRendDX::FogWanted(int reduced) const
{
    return !reduced && level.fog && !static_cast<int>(DevSwitch(kSwitchNoFog));
}

// ---- per-kind set-up ----

int GRendDX::SetupMaterialPass(const GRendMaterial& material, int pass, int secondSet,
                               uint32_t patchFlags, int reduced, int textured)
{
    // A result of 0 tells DrawPatches that there is nothing to draw for this material in this
    // pass; 1 means that the stages, blending and clip state are ready. Kinds differ in how many
    // passes they answer, so the caller simply counts up and asks.
    if (!device) return 0;
    const int texturesActive = scene && scene->TexturesActive();
    auto frame = [&](int managed) {
        return texturesActive ? scene->FrameTexture(managed, 0.0f, 1.0f) : -1;
    };
    // The combine mode for surfaces that may be lit: 0 when objects are lighted and the patch
    // carries neither unlit bit, otherwise 1.
    const int c0 = settings.objectsLighted && !(patchFlags & kPatchUnlit) ? 0 : 1;
    const bool fade = !reduced && (patchFlags & kPatchFade);
    const int B = material.Texture();
    const int S = material.SubKey();
    const int flagSet = (material.Id() & 0x300) ? 1 : 0;   // the second texture's coordinates
    const bool twoStages = settings.textureStages >= 2;
    IDirect3DDevice8* d = device;

    // Remembers that the pass covers what is behind it, which the fade at the end needs to know.
    bool opaque = false;
    auto stage0 = [&](int texture, int set, int combine) { BindTextureOnStage(0, set, combine, texture); };
    auto setOpaque = [&] {
        SetState(kStateBlend, 0);
        opaque = true;
    };
    auto blend = [&](int mode) {
        SetState(kStateBlend, 1);
        SetBlendMode(mode);
    };
    // A texture blended over what the passes before drew.
    auto layer = [&](int texture, int set, int combine, int mode) {
        stage0(texture, set, combine);
        blend(mode);
    };
    // The base texture, lit or not, covering what is there.
    auto opaqueBase = [&] {
        stage0(frame(B), 0, c0);
        setOpaque();
    };
    // Stage 1 combines its texture with what stage 0 made.
    auto stage1 = [&](int texture, int set, DWORD op, DWORD arg1, DWORD arg2) {
        // The texture is bound with combine -1 and the operation is then spelled out here. Alpha
        // is taken from the current value, so whatever stage 0 produced passes through unchanged.
        BindTextureOnStage(1, set, -1, texture);
        d->SetTextureStageState(1, D3DTSS_COLORARG1, arg1);
        d->SetTextureStageState(1, D3DTSS_COLORARG2, arg2);
        d->SetTextureStageState(1, D3DTSS_COLOROP, op);
        d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    };
    // Makes stage 0 hand on one source for colour and one for alpha, with no mixing. Its users
    // bind the texture with combine -1 first and then call this.
    auto selectOnStage0 = [&](DWORD colour, DWORD alpha) {
        d->SetTextureStageState(0, D3DTSS_COLORARG1, colour);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, alpha);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    };

    SetState(kStateAlphaTest, 0);
    int stages = 1;
    if (!texturesActive || !textured) {
        // Without textures or texture coordinates there is nothing to layer, so one pass in the
        // vertex colour is the whole material.
        if (pass != 0) return 0;
        stage0(frame(B), 0, -1);
        selectOnStage0(D3DTA_DIFFUSE, D3DTA_DIFFUSE);
        SetState(kStateBlend, 0);
        opaque = true;
    } else {
        // The switch goes by the kind that PassKind derives from the material and the patch flags,
        // so two patches of one material can take different branches.
        const int kind = PassKind(material.Kind(), patchFlags);
        const bool envOn = settings.env && !(patchFlags & kPatchNoEnv);
        auto env = [&](int which) { return frame(level.envTextures[which]); };

        switch (kind) {
        case 3:
        case 31:
            if (pass != 0) return 0;
            opaqueBase();
            break;
        case 32:
            if (pass == 0) {
                opaqueBase();
            } else if (pass == 1) {
                layer(frame(S), 0, c0, kBlendAlpha);
            } else {
                return 0;
            }
            break;
        case 0:
        case 1:
        case 2:
        case 27:
        case 28:
        case 29: {
            // Kinds 27 to 29 are 0 to 2 with a further texture on top, so both ranges share the
            // three environment textures: 28 uses number 1, just as kind 1 does.
            const int which = kind >= 27 ? kind - 27 : kind;
            const bool damaged = kind >= 27;
            if (twoStages) {
                if (pass == 0) {
                    stage0(frame(B), 0, c0);
                    // The environment is added to the base inside the same pass. With a single
                    // stage the same sum is made by an additive second pass, which pushes the
                    // damage layer from pass 1 to pass 2.
                    stage1(env(which), secondSet, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
                    stages = 2;
                    setOpaque();
                } else if (pass == 1 && damaged) {
                    layer(frame(S), 0, c0, kBlendAlpha);
                } else {
                    return 0;
                }
            } else if (pass == 0) {
                opaqueBase();
            } else if (pass == 1) {
                layer(env(which), secondSet, 0, kBlendAdd);
            } else if (pass == 2 && damaged) {
                layer(frame(S), 0, c0, kBlendAlpha);
            } else {
                return 0;
            }
            break;
        }
        case 5:
            if (pass == 0) {
                opaqueBase();
            } else if (pass == 1 && !twoStages) {
                layer(frame(S), 1, 1, kBlendInverseAlpha);
            } else {
                return 0;
            }
            break;
        case 11:
        case 12:
        case 13:
            if (pass == 0) {
                stage0(frame(level.glassTexture), 0, c0);
                setOpaque();
            } else if (pass == 1 && envOn) {
                layer(env(kind - 11), secondSet, 0, kBlendAdd);
            } else if ((pass == 1 && !envOn) || (pass == 2 && envOn)) {
                layer(frame(B), 0, c0, kBlendAlpha);
                SetAlphaRef(0.01f);
            } else {
                return 0;
            }
            break;
        case 21:
        case 30:
            // Only a single stage with the environment on needs two passes, with the environment
            // laid down first and the base over it. In the other cases the base alone is the whole
            // material.
            if (!envOn || twoStages) {
                if (pass != 0) return 0;
                opaqueBase();
            } else if (pass == 0) {
                stage0(env(2), secondSet, 0);
                setOpaque();
            } else if (pass == 1) {
                layer(frame(B), 0, c0, kBlendPremultiplied);
            } else {
                return 0;
            }
            break;
        case 22: {
            if (pass > 1) return 0;
            int current = -1, next = -1;
            float fraction = 0.0f;
            // Gives the two animation frames to mix and how far the second has come in.
            if (scene) scene->GetBlendFrames(B, current, next, fraction);
            if (pass == 0) {
                stage0(current, 0, -1);
                selectOnStage0(D3DTA_TEXTURE, D3DTA_TEXTURE);
                setOpaque();
            } else {
                // The current frame is already down at full strength, so blending the next one by
                // the fraction gives a cross-fade. A fraction of 0.25 becomes 63 after truncation,
                // so the next frame weighs about a quarter. The clamp keeps the value within the
                // byte that the colour macro takes.
                const int alpha = std::clamp(static_cast<int>(fraction * 255.0f), 0, 255);
                d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(alpha, 255, 255, 255));
                stage0(next, 0, -1);
                selectOnStage0(D3DTA_TEXTURE, D3DTA_TFACTOR);
                blend(kBlendAlpha);
            }
            break;
        }
        case 6:
        case 23: {
            // The second texture over the base: on a second stage in the same pass, or else in
            // a second pass. The detail texture (6) and the decal (23) weigh them differently.
            const bool detail = kind == 6;
            if (pass == 0) {
                stage0(frame(B), 0, c0);
                if (twoStages) {
                    // This operation weighs the first argument by the stage texture's alpha and
                    // the second by the rest, so swapping the arguments swaps their roles. At
                    // alpha 0.25 the detail kind keeps a quarter of the base, while the decal kind
                    // shows a quarter of the decal.
                    stage1(frame(S), flagSet, D3DTOP_BLENDTEXTUREALPHA,
                           detail ? D3DTA_CURRENT : D3DTA_TEXTURE,
                           detail ? D3DTA_TEXTURE : D3DTA_CURRENT);
                    stages = 2;
                }
                setOpaque();
            } else if (pass == 1 && !twoStages) {
                if (detail) {
                    stage0(frame(S), 1, 0);
                } else {
                    stage0(frame(S), flagSet, -1);
                    selectOnStage0(D3DTA_TEXTURE, D3DTA_TEXTURE);
                }
                blend(kBlendAlpha);
            } else {
                return 0;
            }
            break;
        }
        case 24:
            // The layers are the other way round here: the second texture is the opaque ground and
            // the base is blended over it.
            if (pass == 0) {
                stage0(frame(S), flagSet, -1);
                selectOnStage0(D3DTA_TEXTURE, D3DTA_TEXTURE);
                setOpaque();
            } else if (pass == 1) {
                layer(frame(B), 0, c0, kBlendAlpha);
            } else {
                return 0;
            }
            break;
        default: return 0;
        }
    }
    // Set for each pass, so that a second stage used by the material before does not carry over
    // into one that needs a single stage.
    SetTextureStageCount(stages);
    SetState(kStateClip, (patchFlags & kPatchClip) ? 1 : 0);
    // Must follow the switch, because setOpaque turns blending off. Only covering passes are
    // changed; the layers already have a blend mode of their own.
    if (fade && opaque) blend(kBlendAlpha);
    return 1;
}

// ---- drawing patches ----

int GRendDX::DrawVertexBufferPatch(const GRendVBPatch& patch)
{
    static const D3DPRIMITIVETYPE kTypes[5] = {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_TRIANGLELIST,
                                               D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};
    if (!device || !patch.patch || !patch.groups) return 0;
    // The groups of a patch lie one after another in the index buffer, so only the first start is
    // stored and the rest follow from the counts.
    int start = GRendPatchDesc::FirstIndex(patch.patch);
    const int first = GRendPatchDesc::FirstGroup(patch.patch);
    const int count = GRendPatchDesc::GroupCount(patch.patch);
    for (int g = first; g < first + count; ++g) {
        const uint8_t* group = GRendPrimitiveGroup::At(patch.groups, g);
        const int type = GRendPrimitiveGroup::Type(group);
        const int indices = GRendPrimitiveGroup::IndexCount(group);
        // Derived from the index count: 12 indices make 6 lines, 4 separate triangles, or 10
        // triangles in a strip or fan. An unknown type, or a strip too short for a triangle, gives
        // no positive count and is not drawn.
        int primitives = 0;
        switch (type) {
        case 0: primitives = indices; break;
        case 1: primitives = indices / 2; break;
        case 2: primitives = indices / 3; break;
        case 3:
        case 4: primitives = indices - 2; break;
        default: break;
        }
        if (primitives > 0) {
            CProfileScope strip(kProfileMain2);
            const HRESULT hr = device->DrawIndexedPrimitive(
                kTypes[type], GRendPrimitiveGroup::MinIndex(group),
                GRendPrimitiveGroup::VertexCount(group), start, primitives);
            if (FAILED(hr)) {
                LogHResult(hr);
                return 0;
            }
        }
        // Advances for groups that were not drawn too, or every later group would read the wrong
        // indices.
        start += indices;
    }
    return 1;
}

void GRendDX::DrawImmediatePatch(const GRendPatch& patch, int fade, int profile)
{
    if (!patch.patch || !patch.groups || !patch.indices || !patch.positions || !patch.uv) return;
    const uint8_t* colours = static_cast<const uint8_t*>(patch.nodeColours);
    // Without colours per node the whole patch takes one colour, set once before the first group.
    if (!colours) SetColourBytes(patch.colour[0], patch.colour[1], patch.colour[2], patch.colour[3]);
    int index = GRendPatchDesc::FirstIndex(patch.patch);
    const int first = GRendPatchDesc::FirstGroup(patch.patch);
    const int count = GRendPatchDesc::GroupCount(patch.patch);
    for (int g = first; g < first + count; ++g) {
        const uint8_t* group = GRendPrimitiveGroup::At(patch.groups, g);
        const int n = GRendPrimitiveGroup::IndexCount(group);
        const int primitive = GroupPrimitive(GRendPrimitiveGroup::Type(group));
        if (primitive >= 0) {
            CProfileScope strip(profile ? kProfileMain2 : -1);
            Begin(primitive, n);
            for (int k = 0; k < n; ++k) {
                const int i = patch.indices[index + k];
                if (colours) {
                    const uint8_t* c = colours + 4 * static_cast<size_t>(i);
                    // The node's alpha counts only while the patch is fading; otherwise the vertex
                    // is fully opaque whatever the node holds.
                    SetColourBytes(c[0], c[1], c[2], fade ? c[3] : 255);
                }
                u = patch.uv[2 * i];
                v = patch.uv[2 * i + 1];
                Vertex(patch.positions[i]);
            }
            End();
        }
        // Outside the test on purpose: the indices of a skipped group still have to be stepped
        // over.
        index += n;
    }
}

void GRendDX::DrawPatches(const GRendView* view, int reduced)
{
    if (!device) return;
    CProfileScope whole(kProfilePatches);
    const int fogWanted = FogWanted(reduced);
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 1);
    SetState(kStateCull, static_cast<int>(DevSwitch(kSwitchBothSides)) ? 0 : 1);

    CProfileScope loops(kProfileMain);
    // The pass is the outer loop, so the first layer of every opaque material is in the depth
    // buffer before any second layer is drawn over it.
    for (int pass = 0; pass < 4; ++pass) {
        for (int m = 0; m < SortedMaterialCount(); ++m) {
            const GRendMaterial& material = *SortedMaterial(m);
            // Materials that belong to a depth list are left to DrawPatchesBlended.
            if (MaterialKindDepthList(material.Kind()) >= 0) continue;
            bool nextMaterial = false;
            for (int i = material.vbPatchHead; i >= 0 && !nextMaterial; i = VBPatch(i).next) {
                const GRendVBPatch& p = VBPatch(i);
                SelectMatrix(p.matrixItem);
                SetState(kStateFog, fogWanted && !(p.nodeFlags & kPatchNoFog));
                // What the two arrays hold decides the set-up: a second coordinate set is used for
                // the environment when there is one, else the first generated choice, and without
                // the base set the patch is drawn untextured.
                int masks = 0;
                if (indexArrays.InUse(p.indexArray)) masks |= indexArrays[p.indexArray].mask;
                if (vertexArrays.InUse(p.vertexArray)) masks |= vertexArrays[p.vertexArray].mask;
                if (!SetupMaterialPass(material, pass, (masks & kDXUV1) ? 2 : 1, p.nodeFlags,
                                       reduced, (masks & kDXUV0) != 0)) {
                    // Besides ending this loop, the flag keeps the material's immediate patches
                    // from being drawn in this pass.
                    nextMaterial = true;
                    break;
                }
                if (!BindVertexArrays(p.indexArray, p.vertexArray) || !DrawVertexBufferPatch(p)) {
                    // Leaves depth writing off, as the normal way out does.
                    SetState(kStateDepthWrite, 0);
                    return;
                }
            }
            for (int i = material.patchHead; i >= 0 && !nextMaterial; i = Patch(i).next) {
                const GRendPatch& p = Patch(i);
                SelectMatrix(p.matrixItem);
                SetState(kStateFog, fogWanted && !(p.nodeFlags & kPatchNoFog));
                if (!SetupMaterialPass(material, pass, 1, p.nodeFlags, reduced, p.uv != nullptr))
                    break;
                const int fade = crossFade && !reduced && (p.nodeFlags & kPatchFade);
                DrawImmediatePatch(p, fade, 1);
            }
        }
        // Later passes test depth but never write it.
        SetState(kStateDepthWrite, 0);
    }
}

// ---- blended pass ----

int GRendDX::SetupBlendedMaterial(const GRendMaterial& material, uint32_t patchFlags, float alpha,
                                  int replace, int fogWanted)
{
    // These defaults serve the kinds not named below: additive, without fog or depth writing, and
    // seen from both sides.
    float reference = 0.01f;
    int mode = kBlendAdditive, depthWrite = 0, fog = 0, cull = 0, combine = 0;
    switch (material.Kind()) {
    case 4:
    case 14:
        // The threshold follows the patch's own alpha, so a patch fading out is not cut away as a
        // whole: at alpha 0.5 the reference is 0.15.
        reference = alpha * 0.3f;
        mode = kBlendAlpha;
        // Of these two kinds only 4 writes depth; 14 leaves the depth buffer alone.
        depthWrite = material.Kind() == 4;
        fog = fogWanted;
        cull = 1;
        combine = replace ? 1 : 0;
        break;
    case 25:
        reference = 1.0f / 255.0f;
        mode = kBlendAlpha;
        fog = fogWanted;
        cull = 1;
        combine = replace ? 1 : 0;
        break;
    case 18:
    case 19:
    case 20:
        reference = 0.03f;
        depthWrite = 1;
        fog = fogWanted;
        break;
    default: break;
    }
    // The caller has already turned the alpha test on. All the states are set for each item, since
    // its neighbour in the depth order may be of quite another kind.
    SetAlphaRef(reference);
    SetState(kStateBlend, 1);
    SetBlendMode(mode);
    SetState(kStateDepthWrite, depthWrite);
    SetState(kStateFog, fog);
    SetState(kStateCull, cull);
    const int texture = scene && scene->TexturesActive()
                            ? scene->FrameTexture(material.Texture(), 0.0f, 1.0f)
                            : -1;
    BindTextureOnStage(0, 0, combine, texture);
    SetTextureStageCount(1);
    return 1;
}

void GRendDX::DrawDepthParticle(const GRendParticle& p)
{
    // Both indices are checked before use, so a particle with a bad key or material is dropped
    // without touching any state.
    if (p.key < 0 || p.key >= ParticleKeyCount()) return;
    const GRendParticleKey& key = ParticleKey(p.key);
    if (key.material < 0 || key.material >= MaterialCount()) return;
    SelectMatrix(0);   // particles are in camera space
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(0.03f);
    const int texture = scene && scene->TexturesActive()
                            ? scene->FrameTexture(Material(key.material).Texture(), p.phase, p.rate)
                            : -1;
    BindTextureOnStage(0, 0, 0, texture);
    SetTextureStageCount(1);
    SetState(kStateBlend, 1);
    float top, bottom, z = p.position.z;
    const float s = p.size;
    // Style 5 is a square centred on the position and writes depth. With y 10 and size 2 it spans
    // 8 to 12, while the other styles span 11 to 15.
    if (key.style == 5) {
        SetState(kStateDepthWrite, 1);
        SetBlendMode(kBlendAdditive);
        top = p.position.y + s;
        bottom = p.position.y - s;
    } else {
        // Standing on its position, a little towards the camera.
        SetState(kStateDepthWrite, 0);
        SetBlendMode(kBlendAlpha);
        z += 0.1f;
        top = p.position.y + 2.5f * s;
        bottom = p.position.y + 0.5f * s;
    }
    // For each corner: the side in x, then u and v. The first two corners are the top edge, which
    // the k < 2 test below relies on.
    static const float kCorner[4][3] = {{1, 0, 0}, {-1, 1, 0}, {-1, 1, 1}, {1, 0, 1}};
    Begin(kPrimQuads, 4);
    for (int k = 0; k < 4; ++k) {
        const float light = LightFactor(k);
        // The light factor can differ from corner to corner and scales the colour only, never the
        // alpha. The channels are passed in reverse of their stored order.
        SetColourBytes(ScaledByte(p.colour[2] * light), ScaledByte(p.colour[1] * light),
                       ScaledByte(p.colour[0] * light), ScaledByte(p.colour[3]));
        u = kCorner[k][1];
        v = kCorner[k][2];
        Vertex3f(p.position.x + kCorner[k][0] * s, k < 2 ? top : bottom, z);
    }
    End();
}

void GRendDX::DrawPatchesBlended(const GRendView* view, int reduced)
{
    if (!device) return;
    {
        CProfileScope track(kProfileTrack);
        DrawTrackStrips(reduced);
    }
    {
        CProfileScope shadow(kProfileShadow);
        DrawShadowTriangles(reduced);
    }
    // The tracks and shadows leave their own states behind, culling off among them, so the
    // starting point is set again here.
    SetState(kStateDepthWrite, 0);
    SetState(kStateCull, 1);
    SetState(kStateDepthTest, 1);
    selectedMatrix = -1;
    const int unlit = !settings.objectsLighted;
    const int fogWanted = FogWanted(reduced);

    CProfileScope semi(kProfileSemi);
    // The first list is drawn completely before the second; the depth order holds only within a
    // list.
    for (int list = 0; list < 2; ++list) {
        SortByDepth(list);
        for (int i = 0; i < SortedDepthCount(); ++i) {
            // One number names three sorts of item. Negative codes are particles, stored as the
            // complement so that particle 0 can be told apart: -1 is particle 0 and -5 is particle
            // 4. Codes from kRendVBPatchCode up are vertex buffer patches, and those between are
            // immediate patches.
            const int32_t code = SortedDepth(i)->code;
            if (code < 0) {
                DrawDepthParticle(Particle(~code));
                continue;
            }
            if (code >= kRendVBPatchCode) {
                const GRendVBPatch& p = VBPatch(code - kRendVBPatchCode);
                SelectMatrix(p.matrixItem);
                SetState(kStateAlphaTest, 1);
                SetupBlendedMaterial(Material(p.material), p.nodeFlags, PatchAlpha(p.nodeValue),
                                     (p.nodeFlags & kPatchUnlit) || unlit, fogWanted);
                // A failed draw ends the whole blended pass, including the particles that would
                // follow.
                if (!BindVertexArrays(p.indexArray, p.vertexArray) || !DrawVertexBufferPatch(p))
                    return;
            } else {
                const GRendPatch& p = Patch(code);
                SelectMatrix(p.matrixItem);
                SetState(kStateAlphaTest, 1);
                SetupBlendedMaterial(Material(p.material), p.nodeFlags, PatchAlpha(p.nodeValue),
                                     (p.nodeFlags & kPatchUnlit) || unlit, fogWanted);
                DrawImmediatePatch(p, crossFade && !reduced && (p.nodeFlags & kPatchFade), 0);
            }
        }
    }
    // Closed by hand so that the remaining particles are not counted in this section as well.
    semi.End();
    CProfileScope particles(kProfileParticles);
    DrawParticles();
}

// ---- tyre tracks and shadows ----

void GRendDX::DrawTrackStrips(int reduced)
{
    if (!device || reduced || StripCount() == 0) return;
    SetTextureStageCount(1);
    SelectMatrix(1);
    SetState(kStateAlphaTest, 0);
    SetState(kStateBlend, 1);
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 0);
    SetBlendMode(kBlendAlpha);
    SetTextureEnvMode(0);
    // Strips marked for pass 0 all go down before those marked 1, so the second group blends over
    // the first.
    for (int pass = 0; pass < 2; ++pass) {
        SetManagedTexture(trackTexture, 0.0f, 1.0f);
        for (int s = 0; s < StripCount(); ++s) {
            const GRendStrip& strip = Strip(s);
            if (strip.pass != pass || strip.count <= 3) continue;
            // Strips of at most 10 vertices, each starting again at the last two of the one
            // before.
            for (int start = 0;;) {
                // With 18 vertices the pieces are 0 to 9 and 8 to 17. A full piece moves on by 8,
                // an even step, so the triangles keep their facing, and the last piece always has
                // at least 3 vertices.
                const int n = std::min(10, strip.count - start);
                Begin(kPrimTriangleStrip, n);
                for (int k = start; k < start + n; ++k) {
                    const uint8_t* c = strip.colours + 4 * k;
                    SetColourBytes(c[0], c[1], c[2], c[3]);
                    u = strip.uv[2 * k];
                    v = strip.uv[2 * k + 1];
                    Vertex(strip.positions[k]);
                }
                End();
                if (start + n >= strip.count) break;
                start += n - 2;
            }
        }
    }
}

void GRendDX::DrawShadowTriangles(int reduced)
{
    const GRendShadows& sh = shadows;
    if (!device || reduced || !sh.enabled || sh.vertexCount <= 0 || sh.runWords <= 0 || !sh.runs ||
        !sh.positions || !sh.colours || !sh.uv)
        return;
    SetTextureStageCount(1);
    SelectMatrix(1);
    SetState(kStateAlphaTest, 0);
    SetState(kStateBlend, 1);
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 0);
    SetBlendMode(kBlendDarken);
    SetState(kStateCull, 0);
    SetTextureEnvMode(0);
    int vertex = 0;
    // The runs are pairs of a texture and a vertex count; an odd word at the end is ignored.
    for (int g = 0; g + 1 < sh.runWords; g += 2) {
        const int texture = sh.runs[g];
        int n = sh.runs[g + 1];
        if (n <= 0) continue;
        // Checked before anything of the run is read. The runs before it are already drawn; this
        // one and those after it are dropped.
        if (vertex + n > sh.vertexCount) {
            LogWarning("GRendDX: shadow groups name more vertices than there are (%d)",
                       sh.vertexCount);
            return;
        }
        SetTexture(texture);
        // Whole triangles, in pieces the dynamic buffer holds.
        for (int done = 0; done < n;) {
            // Rounds the buffer size down to a multiple of three, so a cut never falls inside a
            // triangle: a size of 1000 would give pieces of 999.
            const int part = std::min(n - done, kDXDynamicVertices / 3 * 3);
            Begin(kPrimTriangles, part);
            for (int k = vertex + done; k < vertex + done + part; ++k) {
                // Only the alpha of the stored colour is used; the shadow itself is always black.
                SetColourBytes(0, 0, 0, ScaledByte(sh.colours[4 * k + 3]));
                u = sh.uv[2 * k];
                v = sh.uv[2 * k + 1];
                Vertex3f(sh.positions[3 * k], sh.positions[3 * k + 1], sh.positions[3 * k + 2]);
            }
            End();
            done += part;
        }
        // The runs share one vertex array, so the next run starts where this one ended.
        vertex += n;
    }
}
