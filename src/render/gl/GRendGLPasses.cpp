// The OpenGL material passes. The main pass draws the opaque material kinds of a view in up to
// three passes over the sorted materials: a kind that needs two textures takes both units at once
// where the card has two, and otherwise draws its second texture blended over the first in a
// later pass, which tests depth against the first but writes none. The blended pass follows with
// the tyre tracks, the projected shadows, the blended kinds and depth-sorted particles back to
// front, and the remaining particles.
#include <algorithm>
#include <bit>

#include "core/CProfileScope.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "render/gl/GLApi.h"
#include "render/gl/GRendGL.h"

namespace {

// Frame-profiler sections of the pass.
constexpr int kProfilePatches = 22;
constexpr int kProfileMain = 23;
// Opened around single primitives inside the patch sections, and reached from the blended pass
// too, since both passes share the patch drawing methods.
constexpr int kProfileMain2 = 24;
constexpr int kProfileTrack = 25;
constexpr int kProfileShadow = 26;
constexpr int kProfileSemi = 27;
constexpr int kProfileParticles = 28;

// Node flags the pass reads.
constexpr uint32_t kPatchClip = 0x1;           // the node crosses the view's edges
constexpr uint32_t kPatchNoEnv = 0x8;          // beyond 100 units: no environment map
// Makes a patch of an otherwise opaque kind blend by its colour's alpha; ignored for overlays.
constexpr uint32_t kPatchTranslucent = 0x80000;
// Either of the two bits is enough, since the flags are tested against both at once.
constexpr uint32_t kPatchUnlit = 0x400000 | 0x800000;
constexpr uint32_t kPatchNoFog = 0x2000000;
// Material flags: the second texture uses the second coordinate set.
constexpr int kMaterialSecondSet = 0x300;

// Combine modes (SetTextureEnvMode).
constexpr int kModulate = 0;
constexpr int kDecal = 1;
constexpr int kBlendTexture = 2;
constexpr int kReplace = 3;
constexpr int kAdd = 4;

// The mesh's primitive type codes.
const GLenum kMeshPrimitives[5] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};

// Triangles a primitive record draws: points and lines draw none.
int Faces(int type, int indices)
{
    // A list of 7 indices gives 2 triangles and drops the odd one; a strip or fan of 5 gives 3.
    // Strips and fans below 3 indices are held at 0, so the statistics never go down.
    if (type == 2) return indices / 3;
    if (type == 3 || type == 4) return std::max(indices - 2, 0);
    return 0;
}

// Walks the patch's primitive records in order: each one of a known type is counted and handed
// to `draw` with its OpenGL primitive, its first index and its index count.
template <class Draw> void ForEachPrimitive(const GRendPatch& p, GRendStatistics& statistics, Draw draw)
{
    // A record holds a count but no start, so the start of each record is the running sum of the
    // counts before it, from the patch's first index.
    int index = GRendPatchDesc::FirstIndex(p.patch);
    const int first = GRendPatchDesc::FirstGroup(p.patch);
    const int count = GRendPatchDesc::GroupCount(p.patch);
    for (int g = first; g < first + count; ++g) {
        const uint8_t* group = GRendPrimitiveGroup::At(p.groups, g);
        const int type = GRendPrimitiveGroup::Type(group);
        const int n = GRendPrimitiveGroup::IndexCount(group);
        // The type indexes a table of five, so an unknown one must not reach it.
        if (type >= 0 && type < 5) {
            ++statistics.subPatches;
            statistics.faces += Faces(type, n);
            draw(kMeshPrimitives[type], index, n);
        }
        // Skipped records advance the index as well; otherwise the records after them would draw
        // the wrong indices.
        index += n;
    }
}

} // namespace

// Sets textures, combine modes and blending for one patch in one pass, and leaves in `out` what
// DrawPatch needs: the coordinate sets, the alpha flag, the translucency and the fade fraction.
// The return value steers the loop in DrawPatches: kDraw draws the patch, kSkipPatch passes over
// this one alone, and kSkipMaterial ends the walk over the material's remaining patches for this
// pass.
GRendGL::PatchPass::Step GRendGL::SetupPatchPass(const GRendMaterial& material, int kind, const GRendPatch& p,
                                                 int pass, int overlay, PatchPass& out)
{
    using Step = PatchPass::Step;
    out = PatchPass{};
    out.translucent = !overlay && (p.nodeFlags & kPatchTranslucent) ? 1 : 0;

    // Untextured: neither a texture nor a blend left behind by the patch before shows on it.
    auto untextured = [&] {
        // With no texture stage the patch shows its plain colours. Alpha test and blend are
        // switched off explicitly, because state persists from patch to patch.
        SetTextureStageCount(0);
        SetState(kStateAlphaTest, 0);
        SetState(kStateBlend, 0);
    };
    // A missing scene counts as textures being off.
    const int texturesActive = scene && scene->TexturesActive();
    if (!texturesActive || !p.uv) {
        // Later passes only layer textures, so such a patch has nothing more to draw; the other
        // patches of its material still do.
        if (pass != 0) return Step::kSkipPatch;
        untextured();
        out.c0 = p.uv;
        return Step::kDraw;
    }
    if ((kind >= 7 && kind <= 9) || kind < 0 || kind >= kRendMaterialKinds) {
        untextured();
        return Step::kDraw;
    }

    // Modulating multiplies the texture by the patch colours, which carry the light; replacing
    // ignores those colours and so shows the texture at full brightness.
    const int L = (p.nodeFlags & kPatchUnlit) || !settings.objectsLighted ? kReplace : kModulate;
    const int T = material.Texture();
    const int T2 = material.SubKey();
    const int G = level.glassTexture;
    const bool twoUnits = settings.textureStages >= 2;
    // The node flag makes this differ between patches of one material, so a reflection pass may be
    // empty for one patch and needed for the next.
    const bool envOn = settings.env && !(p.nodeFlags & kPatchNoEnv);
    const float* uv0 = p.uv;
    const float* uv1 = p.uv2;
    const float* uvE = static_cast<const float*>(p.nodeGenerated);
    // The material's id decides which coordinates its second texture follows. Without the flag,
    // both textures share the first set.
    const float* secondSet = (material.Id() & kMaterialSecondSet) ? uv1 : uv0;

    auto M = [&](int managed, int mode) { SetManagedTextureWithMode(managed, mode, 0.0f, 1.0f); };
    // Setting c1 here is what makes the drawing methods send a second coordinate set;
    // single-texture setups leave it as the reset above made it.
    auto P = [&](int a, int modeA, int b, int modeB, const float* c1) {
        SetManagedTexturePair(a, modeA, b, modeB, 0.0f, 1.0f);
        out.c1 = c1;
    };
    auto opaque = [&] {
        SetEnvColour(1);
        SetState(kStateAlphaTest, 0);
        SetState(kStateBlend, 0);
    };
    // A layer blended over what the earlier passes drew; it blends anyway, so the patch's own
    // translucency plays no part. envColour -1 leaves the unit's colour as it is.
    auto layer = [&](int envColour, int blendMode) {
        if (envColour >= 0) SetEnvColour(envColour);
        SetState(kStateBlend, 1);
        SetBlendMode(blendMode);
        SetState(kStateAlphaTest, 0);
        out.translucent = 0;
    };
    // The damage texture over the base, by its alpha.
    auto damageLayer = [&] {
        M(T2, L);
        layer(1, kBlendAlpha);
        out.c0 = uv0;
        out.hasAlpha = 1;
    };
    auto base = [&] {
        M(T, L);
        opaque();
        out.c0 = uv0;
    };
    // Callers pass the kind's distance from the first of its three: kind 28 gives 28 - 27 = 1, the
    // second environment texture. The clamp keeps the index inside the three entries.
    auto envMap = [&](int which) { return level.envTextures[std::clamp(which, 0, 2)]; };

    switch (kind) {
    case 3:
        if (pass != 0) return Step::kSkipMaterial;
        base();
        break;
    case 31:
        if (pass != 0) return Step::kSkipMaterial;
        M(T, L);
        // This kind cuts its holes by alpha test and does not blend, so it needs no depth sorting
        // and can be drawn with the opaque surfaces.
        SetEnvColour(1);
        SetState(kStateAlphaTest, 1);
        SetState(kStateBlend, 0);
        out.c0 = uv0;
        break;
    case 32:
        if (pass == 0)
            base();
        else if (pass == 1)
            damageLayer();
        else
            return Step::kSkipMaterial;
        break;
    case 0:
    case 1:
    case 2:
        // With two units the reflection is added inside the texture combine and one pass is
        // enough. With one unit the same sum is made in the frame buffer, by a second pass with
        // additive blending.
        if (twoUnits) {
            if (pass != 0) return Step::kSkipMaterial;
            P(T, L, envMap(kind), kAdd, uvE);
            opaque();
            out.c0 = uv0;
        } else if (pass == 0) {
            base();
        } else if (pass == 1) {
            M(envMap(kind), kDecal);
            layer(0, kBlendAdd);
            out.c0 = uvE;
        } else {
            return Step::kSkipMaterial;
        }
        break;
    case 27:
    case 28:
    case 29:
        // The damage layer must come after the reflection, so its pass number depends on the card:
        // pass 1 when two units have already joined base and reflection, pass 2 when the
        // reflection needs a pass of its own.
        if (twoUnits) {
            if (pass == 0) {
                if (envOn)
                    P(T, L, envMap(kind - 27), kAdd, uvE);
                else
                    M(T, L);
                opaque();
                out.c0 = uv0;
            } else if (pass == 1) {
                damageLayer();
            } else {
                return Step::kSkipMaterial;
            }
        } else if (pass == 0) {
            base();
        } else if (pass == 1) {
            // Only this patch is passed over: a nearer one of the same material may still have its
            // reflection to draw.
            if (!envOn) return Step::kSkipPatch;
            M(envMap(kind - 27), kDecal);
            layer(0, kBlendAdd);
            out.c0 = uvE;
        } else {
            damageLayer();
        }
        break;
    case 11:
    case 12:
    case 13: {
        // Glass: the level's glass texture, its reflection, then the material's own texture by
        // its alpha.
        auto ownTexture = [&] {
            M(T, L);
            layer(0, kBlendAlpha);
            SetAlphaRef(0.01f);
            out.c0 = uv0;
        };
        auto glassPair = [&](int second, const float* c1) {
            P(G, L, second, kBlendTexture, c1);
            SetEnvColour(0);
            SetState(kStateAlphaTest, 0);
            SetState(kStateBlend, 0);
            out.c0 = uv0;
        };
        // One unit needs three passes: glass, reflection, own texture. Two units draw glass and
        // reflection together and have the own texture left for pass 1.
        if (!twoUnits) {
            if (pass == 0) {
                M(G, L);
                opaque();
                out.c0 = uv0;
            } else if (pass == 1) {
                if (!envOn) return Step::kSkipPatch;
                M(envMap(kind - 11), kModulate);
                layer(0, kBlendAdd);
                out.c0 = uvE;
            } else {
                ownTexture();
            }
        } else if (envOn) {
            if (pass == 0)
                glassPair(envMap(kind - 11), uvE);
            else if (pass == 1)
                ownTexture();
            else
                return Step::kSkipMaterial;
        } else {
            if (pass != 0) return Step::kSkipMaterial;
            glassPair(T, uv0);
        }
        break;
    }
    case 5:
    case 6:
        if (twoUnits) {
            if (pass != 0) return kind == 5 ? Step::kSkipMaterial : Step::kSkipPatch;
            // The second texture multiplies the first and follows the second coordinate set. With
            // one unit this product is replaced below by a blend over the base, with a different
            // blend mode for kind 5 and kind 6.
            P(T, L, T2, kModulate, uv1);
            opaque();
            out.c0 = uv0;
        } else if (pass == 0) {
            M(T, L);
            if (kind == 6) SetEnvColour(1);
            SetState(kStateBlend, 0);
            SetState(kStateAlphaTest, 0);
            out.c0 = uv0;
        } else if (pass == 1) {
            if (kind == 5) {
                M(T2, kReplace);
                // Replacing takes colour and alpha from the texture alone, so the patch colour
                // does not matter here and the unit's colour can stay as it is.
                layer(-1, kBlendInverseAlpha);
            } else {
                M(T2, kModulate);
                layer(1, kBlendAlpha);
            }
            out.c0 = uv1;
        } else {
            return kind == 5 ? Step::kSkipMaterial : Step::kSkipPatch;
        }
        break;
    case 21:
    case 30:
        // Here the order is turned round: the reflection is the solid undercoat that writes depth,
        // and the material's own texture is blended over it in pass 1. Kind 30 adds damage in pass
        // 2.
        if (envOn) {
            if (pass == 0) {
                M(envMap(2), kDecal);
                SetEnvColour(0);
                SetState(kStateBlend, 0);
                SetState(kStateAlphaTest, 0);
                out.c0 = uvE;
            } else if (pass == 1) {
                M(T, L);
                layer(1, kBlendPremultiplied);
                out.c0 = uv0;
            } else if (kind == 30) {
                damageLayer();
            } else {
                return Step::kSkipMaterial;
            }
        } else if (pass == 0) {
            // The base is drawn first, so that it writes depth like every other surface.
            base();
        } else if (pass == 2 && kind == 30) {
            damageLayer();
        } else {
            // Reached in pass 1, and in pass 2 for kind 21. Nearer patches of the material may
            // still have layers to draw, so the walk goes on.
            return Step::kSkipPatch;
        }
        break;
    case 23:
        // A card preset can force the two-pass way through singleTextureOverlay even where two
        // units exist.
        if (twoUnits && !settings.singleTextureOverlay) {
            if (pass != 0) return Step::kSkipMaterial;
            P(T, L, T2, kDecal, secondSet);
            SetEnvColour(0);
            SetState(kStateAlphaTest, 0);
            SetState(kStateBlend, 0);
            out.c0 = uv0;
        } else if (pass == 0) {
            base();
        } else if (pass == 1) {
            M(T2, kReplace);
            layer(1, kBlendAlpha);
            out.c0 = secondSet;
        } else {
            return Step::kSkipMaterial;
        }
        break;
    case 24:
        // The second texture lies underneath and the material's own is blended over it by alpha.
        // It takes two passes whatever the number of units.
        if (pass == 0) {
            M(T2, kDecal);
            opaque();
            out.c0 = secondSet;
        } else if (pass == 1) {
            M(T, kModulate);
            layer(1, kBlendAlpha);
            out.c0 = uv0;
        } else {
            return Step::kSkipMaterial;
        }
        break;
    case 22: {
        if (pass > 1) return Step::kSkipMaterial;
        int current = -1, next = -1;
        // Yields the two frames to mix and how far the fade has gone. Pass 0 draws the current
        // frame solid, and pass 1 draws the next one over it with the fraction as its alpha.
        scene->GetBlendFrames(T, current, next, out.fraction);
        if (pass == 0) {
            SetTextureWithMode(current, L);
            opaque();
        } else {
            // The next frame shows by the fade's alpha, which the patch colour carries: the
            // texture is modulated even where the patch is unlit, since replacing would take
            // the frame's own alpha instead.
            SetTextureWithMode(next, kModulate);
            SetEnvColour(1);
            SetState(kStateAlphaTest, 0);
        }
        out.c0 = uv0;
        break;
    }
    // Blended kinds that get this far end the material's walk.
    default:
        // The blended kinds: drawn by the blended pass.
        return Step::kSkipMaterial;
    }
    return Step::kDraw;
}

// Chooses the unit that the following coordinate array calls apply to. It does nothing for
// multitexture 0 and 3, where there is no second coordinate array to choose.
void GRendGL::SelectClientUnit(int unit)
{
    if (extensions.multitexture == 1)
        gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    else if (extensions.multitexture == 2)
        gl.SelectTextureCoordSetSGIS(kGLTexture0SGIS + unit);
}

void GRendGL::SendClipHint(int hint)
{
    // The last hint sent is remembered, so runs of patches with the same hint cost no driver
    // calls. Sending this hint elsewhere without updating clipHint would make later calls skip a
    // change that is needed.
    if (extensions.clipVolumeHint && hint != clipHint) {
        gl.Hint(GL_CLIP_VOLUME_CLIPPING_HINT_EXT, hint);
        clipHint = hint;
    }
}

void GRendGL::DrawPatch(const GRendPatch& p, int kind, int pass, const PatchPass& setup)
{
    // The fastest hint tells the driver it may leave out clipping, which suits geometry wholly
    // inside the view. A node that crosses the edges must not claim that.
    SendClipHint((p.nodeFlags & kPatchClip) ? GL_DONT_CARE : GL_FASTEST);
    SelectMatrix(p.matrixItem);
    int hasAlpha = setup.hasAlpha;
    // SetupPatchPass may have switched blending off for this patch, so translucency is applied
    // after it. The alpha flag must go with it, or the colours would be sent without their alpha.
    if (setup.translucent) {
        SetState(kStateBlend, 1);
        SetBlendMode(kBlendAlpha);
        hasAlpha = 1;
    }
    // The queue keeps the patch colour blue first; OpenGL takes red first.
    uint8_t colour[4] = {p.colour[2], p.colour[1], p.colour[0], p.colour[3]};
    const void* colours = p.nodeColours;
    // A fading texture ignores both node and patch colours: it is drawn in white, with the fade in
    // the alpha.
    if (kind == 22) {
        colours = nullptr;
        colour[0] = colour[1] = colour[2] = colour[3] = 255;
        if (pass == 0) {
            // The translucency branch above may just have switched blending on; the current frame
            // has to be solid for the next to fade in over it.
            SetState(kStateBlend, 0);
        } else {
            // A fraction of 0.25 gives 63.75, cut to 63. The clamp stops values outside 0 to 1
            // from wrapping round in the byte.
            colour[3] = static_cast<uint8_t>(std::clamp(static_cast<int>(setup.fraction * 255.0f), 0, 255));
            SetState(kStateBlend, 1);
            SetBlendMode(kBlendAlpha);
        }
    }
    ++statistics.patches;
    if (extensions.vertexArrays)
        DrawPatchArrays(p, setup, colours, colour, hasAlpha);
    else
        DrawPatchImmediate(p, setup, colours, colour, hasAlpha);
}

void GRendGL::DrawPatchArrays(const GRendPatch& p, const PatchPass& setup, const void* colours,
                              const uint8_t* colour, int hasAlpha)
{
    // The range matters to the lock, while the arrays start at the mesh's first vertex: a patch of
    // 20 vertices starting at 100 needs 120 array entries.
    const int firstVertex = GRendPatchDesc::FirstVertex(p.patch);
    const int vertexCount = GRendPatchDesc::VertexCount(p.patch);
    // The extension treats a lock of no vertices as an error, so an empty patch is not locked. The
    // same flag goes to EndClientArrays, so unlock calls match lock calls.
    const bool locked = extensions.compiledArrays && vertexCount > 0;
    if (locked) gl.LockArraysEXT(firstVertex, vertexCount);
    // The indices count from the mesh's first vertex, not the patch's.
    SetupVertexArrays(firstVertex + vertexCount, p.positions, setup.c0, setup.c1, colours, colour, hasAlpha);
    ForEachPrimitive(p, statistics, [&](GLenum primitive, int index, int n) {
        if (extensions.drawElements) {
            CProfileScope strip(kProfileMain2);
            gl.DrawElements(primitive, n, GL_UNSIGNED_SHORT, p.indices + index);
            return;
        }
        // Without DrawElements the same enabled arrays are read one index at a time.
        gl.Begin(primitive);
        for (int k = index; k < index + n; ++k) ArrayElement(p.indices[k]);
        gl.End();
    });
    EndClientArrays(locked);
}

void GRendGL::ArrayElement(int index)
{
    // Detection sets coreVertexArrays only when the core entry point exists; otherwise the arrays
    // came from the extension and its function must be used.
    if (extensions.coreVertexArrays)
        gl.ArrayElement(index);
    else
        gl.ArrayElementEXT(index);
}

// Undoes what an array draw enabled, so a later draw does not read through pointers to arrays that
// are no longer meant. Both units' coordinate arrays are switched off whichever were in use, which
// OpenGL allows, and unit 0 is left selected for the code that follows.
void GRendGL::EndClientArrays(bool locked)
{
    if (locked) gl.UnlockArraysEXT();
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
    SelectClientUnit(0);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (extensions.multitexture) {
        SelectClientUnit(1);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        SelectClientUnit(0);
    }
}

void GRendGL::DrawPatchImmediate(const GRendPatch& p, const PatchPass& setup, const void* colours,
                                 const uint8_t* colour, int hasAlpha)
{
    // OpenGL keeps the current colour from vertex to vertex, so a single colour is set once before
    // the primitives.
    if (!colours) gl.Color4ubv(colour);
    const bool floatColours = colours && UsesFloatColours() == 1;
    const auto* colourBytes = static_cast<const uint8_t*>(colours);
    const auto* colourFloats = static_cast<const float*>(colours);
    // Without a second set, or without multitexture, only the first coordinates are sent, through
    // the plain call.
    const bool twoSets = setup.c1 && extensions.multitexture;
    const float* c0 = setup.c0;
    const float* c1 = setup.c1;
    ForEachPrimitive(p, statistics, [&](GLenum primitive, int index, int n) {
        CProfileScope strip(kProfileMain2);
        gl.Begin(primitive);
        for (int k = index; k < index + n; ++k) {
            // Indices count from the mesh's first vertex, so they address positions, colours and
            // coordinates directly, without adding the patch's first vertex.
            const size_t i = p.indices[k];
            if (colours) {
                // The three-component calls set alpha to full, so an opaque patch ignores the
                // alpha stored in its vertices. The step stays four components either way, as the
                // stored layout does not change.
                if (floatColours)
                    (hasAlpha ? gl.Color4fv : gl.Color3fv)(colourFloats + 4 * i);
                else
                    (hasAlpha ? gl.Color4ubv : gl.Color3ubv)(colourBytes + 4 * i);
            }
            if (twoSets) {
                if (extensions.multitexture == 1) {
                    if (c0) gl.MultiTexCoord2fvARB(GL_TEXTURE0_ARB, c0 + 2 * i);
                    gl.MultiTexCoord2fvARB(GL_TEXTURE1_ARB, c1 + 2 * i);
                } else {
                    if (c0) gl.MultiTexCoord2fvSGIS(kGLTexture0SGIS, c0 + 2 * i);
                    gl.MultiTexCoord2fvSGIS(kGLTexture0SGIS + 1, c1 + 2 * i);
                }
            } else if (c0) {
                gl.TexCoord2fv(c0 + 2 * i);
            }
            gl.Vertex3fv(&p.positions[i].x);
        }
        gl.End();
    });
}

// The pass is the outer loop, so the first layer of all the opaque materials, with its depth, is
// complete before any second layer is blended on. A later layer then cannot show through a surface
// standing in front of it.
void GRendGL::DrawPatches(const GRendView*, int overlay)
{
    CProfileScope whole(kProfilePatches);
    // Overlays are never fogged, and a developer switch turns fog off for the rest.
    const int fog = !overlay && level.fog && !static_cast<int>(DevSwitch(kSwitchNoFog));
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 1);
    SetState(kStateCull, static_cast<int>(DevSwitch(kSwitchBothSides)) ? 0 : 1);
    if (!scene || !scene->TexturesActive()) {
        SetTextureStageCount(0);
        SetEnvColour(0);
        SetState(kStateAlphaTest, 0);
        SetState(kStateBlend, 0);
    }

    CProfileScope loops(kProfileMain);
    for (int pass = 0; pass < 3; ++pass) {
        for (int m = 0; m < SortedMaterialCount(); ++m) {
            const GRendMaterial& material = *SortedMaterial(m);
            // Kinds that belong to a depth list, numbered from 0, wait for the blended pass.
            if (MaterialKindDepthList(material.Kind()) >= 0) continue;
            // The patches of a material form a chain of indices into the patch queue, ended by a
            // negative one.
            for (int i = material.patchHead; i >= 0; i = Patch(i).next) {
                const GRendPatch& p = Patch(i);
                if (!p.patch || !p.groups || !p.indices || !p.positions) continue;
                SetState(kStateFog, fog && !(p.nodeFlags & kPatchNoFog));
                // The kind depends on the node's flags too, so patches of one material need not
                // all be drawn as the same kind.
                const int kind = PassKind(material.Kind(), p.nodeFlags);
                PatchPass setup;
                const PatchPass::Step step = SetupPatchPass(material, kind, p, pass, overlay, setup);
                // This leaves the patch chain alone; the next material is still visited in the
                // same pass.
                if (step == PatchPass::kSkipMaterial) break;
                if (step == PatchPass::kDraw) DrawPatch(p, kind, pass, setup);
            }
        }
        // From pass 1 on depth is tested but not written. The layers repeat the geometry of pass 0
        // at equal depth, and they pass because ReadDriverInfo sets the depth function to
        // less-or-equal; a strict less would drop them.
        SetState(kStateDepthWrite, 0);
    }
    loops.End();
    // An untextured patch may have left the stage count at 0, so one stage is restored.
    SetTextureStageCount(1);
}

// ---- the blended pass ----

namespace {

// The 32 bits are read as a float, not converted: 0x3F000000 gives 0.5.
float PatchFade(uint32_t bits) { return std::bit_cast<float>(bits); }

} // namespace

// Draws one depth-sorted patch in a single step. The caller has blending and the depth test on
// already; this method sets the alpha test, blend mode, depth writing, fog and culling for every
// patch it draws, because neighbours in depth order can be of quite different kinds.
void GRendGL::DrawBlendedPatch(const GRendPatch& p, int overlay, int fog, int lighting)
{
    if (!p.patch || !p.groups || !p.indices || !p.positions) return;
    if (p.material < 0 || p.material >= MaterialCount()) return;
    const GRendMaterial& material = Material(p.material);
    // An unlit node overrides the lighting choice that the caller made for the whole pass.
    const int L2 = (p.nodeFlags & kPatchUnlit) ? kReplace : lighting;
    SendClipHint((p.nodeFlags & kPatchClip) ? GL_DONT_CARE : GL_FASTEST);
    SelectMatrix(p.matrixItem);
    const int translucent = !overlay && (p.nodeFlags & kPatchTranslucent) ? 1 : 0;

    const int T = material.Texture();
    const int T2 = material.SubKey();
    // Two textures at once only where the card has a second unit that is not a single-texture
    // board's.
    const bool multi = extensions.multitexture != 0 && !voodoo;
    PatchPass setup;
    setup.c0 = p.uv;
    auto M = [&](int managed, int mode) { SetManagedTextureWithMode(managed, mode, 0.0f, 1.0f); };
    auto P = [&](int a, int b, const float* c1) {
        SetManagedTexturePair(a, kModulate, b, kModulate, 0.0f, 1.0f);
        setup.c1 = c1;
    };
    auto states = [&](float reference, int blend, int depthWrite, int fogOn, int cull) {
        SetAlphaRef(reference);
        SetBlendMode(blend);
        SetState(kStateDepthWrite, depthWrite);
        SetState(kStateFog, fogOn);
        SetState(kStateCull, cull);
    };

    SetState(kStateAlphaTest, 1);
    switch (material.Kind()) {
    case 4:
    case 14:
        // The alpha threshold shrinks with the node's fade: a fade of 0.5 gives 0.15. A fixed
        // threshold would cut away a patch as its alpha sank below it. Of these two kinds only
        // kind 4 writes depth.
        states(PatchFade(p.nodeValue) * 0.3f, kBlendAlpha, material.Kind() == 4, fog, 1);
        M(T, L2);
        break;
    case 25:
        // 1/255 is the smallest byte alpha above zero, so the test drops hardly more than the
        // fully transparent texels.
        states(1.0f / 255.0f, kBlendAlpha, 0, fog, 1);
        M(T, L2);
        break;
    case 26:
        states(1.0f / 255.0f, kBlendAlpha, 0, fog, 1);
        if (multi && p.uv2)
            P(T, T2, p.uv2);
        else
            M(T, kModulate);
        break;
    case 18:
    case 19:
    case 20:
        // The level's reflection over the texture, by the first coordinates.
        states(0.03f, kBlendAdditive, 1, fog, 0);
        if (extensions.multitexture && p.uv2)
            P(T, level.envTextures[0], p.uv);
        else
            M(T, kModulate);
        break;
    case 10:
    case 15:
    case 16:
    case 17:
        // Fog is off here because additive blending would add the fog colour to the picture again
        // with every surface. Depth stays unwritten, so the order among such surfaces hides none
        // of them.
        states(0.01f, kBlendAdditive, 0, 0, 0);
        if (multi && p.uv2)
            P(T, T2, p.uv2);
        else
            M(T, kModulate);
        break;
    // Kinds without a case are neither drawn nor counted.
    default:
        return;
    }

    // The queue keeps the patch colour blue first; OpenGL takes red first.
    const uint8_t colour[4] = {p.colour[2], p.colour[1], p.colour[0], p.colour[3]};
    ++statistics.patches;
    if (extensions.vertexArrays) {
        DrawPatchArrays(p, setup, p.nodeColours, colour, translucent);
    } else if (p.uv) {
        DrawPatchImmediate(p, setup, p.nodeColours, colour, translucent);
    }
}

// Draws a particle as a quad facing the camera: it works in view space, so one depth for all four
// corners is enough. Particles with a key or material out of range are left out.
void GRendGL::DrawDepthParticle(GRendParticle& p)
{
    if (p.key < 0 || p.key >= ParticleKeyCount()) return;
    const GRendParticleKey& key = ParticleKey(p.key);
    if (key.material < 0 || key.material >= MaterialCount()) return;
    SelectMatrix(0);   // particles are in view space
    ApplyAnisotropy();
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(0.06f);
    SetManagedTextureWithMode(Material(key.material).Texture(), kModulate, p.phase, p.rate);
    SetState(kStateDepthWrite, 0);
    const float s = p.size;
    float top, bottom;
    // Style 5 is centred on its position and adds light. The others stand above it: with y = 1 and
    // s = 2, the quad runs from 2 to 6.
    if (key.style == 5) {
        SetBlendMode(kBlendAdditive);
        top = p.position.y + s;
        bottom = p.position.y - s;
    } else {
        // Standing on its position, a little towards the camera; the raised depth stays with
        // the particle for the rest of the frame.
        SetBlendMode(kBlendAlpha);
        p.position.z += 0.1f;
        top = p.position.y + 2.5f * s;
        bottom = p.position.y + 0.5f * s;
    }
    // Each row holds the side in x, then u, then v. The first two corners are the top edge, which
    // the c < 2 test below relies on; u runs from right to left.
    static const float kCorner[4][3] = {{1, 0, 0}, {-1, 1, 0}, {-1, 1, 1}, {1, 0, 1}};
    Begin(kPrimQuads, 4);
    for (int c = 0; c < 4; ++c) {
        // Light differs by corner and scales the colour but not the alpha, so shading does not
        // change how transparent the particle is.
        const float light = LightFactor(c);
        SetColourBytes(ColourByte(p.colour[2] * light), ColourByte(p.colour[1] * light),
                       ColourByte(p.colour[0] * light), ColourByte(p.colour[3]));
        u = kCorner[c][1];
        v = kCorner[c][2];
        Vertex3f(p.position.x + kCorner[c][0] * s, c < 2 ? top : bottom, p.position.z);
    }
    End();
}

// Tracks and shadows go first, since they darken or mark the opaque surfaces and must lie under
// everything translucent. This pass relies on the depth that DrawPatches has left behind.
void GRendGL::DrawPatchesBlended(const GRendView*, int overlay)
{
    SetTextureStageCount(1);
    SetTextureEnvMode(kModulate);
    SetEnvColour(0);
    SetState(kStateBlend, 1);
    const int fog = !overlay && level.fog && !static_cast<int>(DevSwitch(kSwitchNoFog));
    {
        CProfileScope track(kProfileTrack);
        DrawTrackStrips(overlay);
    }
    {
        CProfileScope shadow(kProfileShadow);
        DrawShadowTriangles(overlay);
    }
    // The track and shadow methods may return early or change these states, so the ones needed
    // below are set again in full.
    SetState(kStateDepthWrite, 0);
    SetEnvColour(0);
    SetState(kStateCull, 1);
    SetState(kStateBlend, 1);
    SetState(kStateDepthTest, 1);
    const int lighting = settings.objectsLighted ? kModulate : kReplace;

    CProfileScope semi(kProfileSemi);
    SendClipHint(0);
    // Each list is sorted and drawn on its own, so back-to-front order holds within a list, and
    // the whole of list 1 lies over list 0.
    for (int list = 0; list < 2; ++list) {
        SortByDepth(list);
        for (int i = 0; i < SortedDepthCount(); ++i) {
            const int32_t code = SortedDepth(i)->code;
            // One signed code names both sorts of entry: patches use their index, particles its
            // complement. So -1 is particle 0 and -4 is particle 3, and index 0 stays usable for
            // both.
            if (code < 0) {
                if (~code < ParticleCount()) DrawDepthParticle(Particle(~code));
            } else if (code < PatchCount()) {
                // Device-buffer patches are not made by this back end.
                DrawBlendedPatch(Patch(code), overlay, fog, lighting);
            }
        }
    }
    semi.End();
    ApplyAnisotropy();
    {
        CProfileScope particles(kProfileParticles);
        DrawParticles();
    }
    SendClipHint(0);
    LogGLErrors(4);
}

// ---- tyre tracks and shadows ----

void GRendGL::DrawTrackStrips(int overlay)
{
    // Tracks belong to the world, so an overlay view has none.
    if (overlay || StripCount() == 0) return;
    SetTextureStageCount(1);
    SelectMatrix(1);   // the camera: strips are in world space
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(1.0f / 255.0f);
    SetState(kStateBlend, 1);
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 0);
    SetBlendMode(kBlendAlpha);
    SetTextureEnvMode(kModulate);
    SetState(kStateCull, 1);
    const bool floats = UsesFloatColours() == 1;
    // Two rounds put all the strips of pass 0 beneath those of pass 1, whatever their order in the
    // queue.
    for (int kind = 0; kind < 2; ++kind) {
        SetManagedTexture(trackTexture, 0.0f, 1.0f);
        ApplyAnisotropy();
        for (int i = 0; i < StripCount(); ++i) {
            const GRendStrip& strip = Strip(i);
            if (strip.pass != kind) continue;
            // Every strip has arrays of its own, so the run starts at 0.
            DrawVertexRun(GL_TRIANGLE_STRIP, 0, strip.count, &strip.positions->x, strip.uv, strip.colours, floats);
        }
    }
}

// The triangles of all shadows share one set of arrays, cut into runs by texture. Nothing is drawn
// unless all the arrays are there.
void GRendGL::DrawShadowTriangles(int overlay)
{
    const GRendShadows& sh = shadows;
    if (overlay || !sh.enabled || sh.vertexCount <= 0 || !sh.runs || !sh.positions || !sh.uv || !sh.colours)
        return;
    SetTextureStageCount(1);
    SelectMatrix(1);
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(1.0f / 255.0f);
    SetState(kStateBlend, 1);
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 0);
    SetBlendMode(kBlendDarken);   // what lies below darkens by the triangles' alpha
    SetState(kStateCull, 1);
    SetEnvColour(1);
    SetTextureEnvMode(kModulate);
    int first = 0;
    // Runs are pairs of texture and vertex count: {7, 6, 9, 3} draws vertices 0 to 5 with texture
    // 7 and 6 to 8 with texture 9. The bound leaves out an odd word at the end.
    for (int r = 0; r + 1 < sh.runWords; r += 2) {
        const int n = sh.runs[r + 1];
        // Tested before drawing, so a run that is too long reads nothing past the arrays. The loop
        // stops there, since the starts of later runs build on this count.
        if (first + n > sh.vertexCount) {
            LogWarning("OpenGL: shadow runs name more vertices than the %d there are", sh.vertexCount);
            break;
        }
        SetTexture(sh.runs[r]);
        if (n > 0) DrawVertexRun(GL_TRIANGLES, first, n, sh.positions, sh.uv, sh.colours, true);
        first += n;
    }
}

// Draws a run of consecutive vertices from tightly packed arrays: three floats of position, two of
// texture coordinates and four colour components. Texture and blending are the caller's to set.
void GRendGL::DrawVertexRun(GLenum primitive, int first, int count, const float* positions, const float* uv,
                            const void* colours, bool floatColours)
{
    if (count <= 0) return;
    const auto* colourFloats = static_cast<const float*>(colours);
    const auto* colourBytes = static_cast<const uint8_t*>(colours);
    if (!extensions.vertexArrays) {
        gl.Begin(primitive);
        for (int k = first; k < first + count; ++k) {
            if (floatColours)
                gl.Color4fv(colourFloats + 4 * k);
            else
                gl.Color4ubv(colourBytes + 4 * k);
            gl.TexCoord2fv(uv + 2 * k);
            gl.Vertex3fv(positions + 3 * k);
        }
        gl.End();
        return;
    }
    // The pointers are set to the start of the arrays, not to the run, so the length covers the
    // vertices before it as well: a run of 3 from vertex 6 needs 9.
    const int total = first + count;
    const GLenum type = floatColours ? GL_FLOAT : GL_UNSIGNED_BYTE;
    // Four floats take 16 bytes, four byte components take 4.
    const GLsizei stride = floatColours ? 16 : 4;
    if (extensions.coreVertexArrays) {
        gl.VertexPointer(3, GL_FLOAT, 12, positions);
        gl.ColorPointer(4, type, stride, colours);
    } else {
        // The extension's pointer functions take the number of vertices as an extra argument,
        // which the core ones do not have.
        if (gl.VertexPointerEXT) gl.VertexPointerEXT(3, GL_FLOAT, 12, total, positions);
        if (gl.ColorPointerEXT) gl.ColorPointerEXT(4, type, stride, total, colours);
    }
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    SetTexCoordArray(0, total, uv);
    const bool locked = extensions.compiledArrays != 0;
    if (locked) gl.LockArraysEXT(0, total);
    if (extensions.drawArrays) {
        gl.DrawArrays(primitive, first, count);
    } else {
        gl.Begin(primitive);
        // Goes up to total, not count, because the elements are numbered from the start of the
        // arrays.
        for (int k = first; k < total; ++k) ArrayElement(k);
        gl.End();
    }
    EndClientArrays(locked);
}
