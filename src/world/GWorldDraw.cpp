// The per-frame drawing of the world's views. The whole pass runs in single precision as the
// compiler emits it (SSE arithmetic, no fast-math), so there is no precision mode to set or
// restore around it.
#include <algorithm>
#include <cstdio>

#include "core/CProfileScope.h"
#include "render/GRend.h"
#include "world/fx/GEffect.h"
#include "world/fx/GEmitter.h"
#include "world/GLightCalc.h"
#include "world/GMeteo.h"
#include "world/GOccluderVolume.h"
#include "world/GShadow.h"
#include "world/GTrack.h"
#include "world/GWorld.h"

namespace {

// Sections of the frame profiler.
enum : int {
    // Sections nest: the culling of a view counts inside kProfDraw11, kProfDraw1 and kProfDraw as
    // well, so their times must not be added up.
    kProfDraw = 4,
    kProfDraw0 = 5,
    kProfDraw1 = 6,
    kProfDraw11 = 7,
    kProfDraw12 = 8,
    kProfDraw13 = 9,
    kProfDraw14 = 10,
    kProfDraw15 = 11,
    kProfDraw16 = 12,
    kProfDraw19 = 13,
    kProfDraw20 = 14,
    kProfDraw2 = 15,
    kProfCullNodes = 16,
    kProfCalcLights = 17,
    kProfRender = 18,
    kProfSmokeUpdate = 32,
    kProfSmokeDraw = 33,
};

// The part of a view the renderer reads: the camera transform and the frustum normals.
GRendView RendView(const GView& view)
{
    // The result is a copy, so it has to be taken after the view was updated; later changes to the
    // view do not reach it.
    GRendView r;
    r.camera = view.inversePose;
    for (int i = 0; i < 6; ++i) r.frustumNormals[i] = view.planeNormals[i];
    return r;
}

const float kInactiveFill[4] = {0.2f, 0.2f, 0.2f, 1.0f};

} // namespace

// Both arrays must hold at least count entries. The selectors follow from the normals alone, so
// they go stale as soon as a plane turns.
void WritePlaneSelectors(const GVector* normals, GPlaneSelector* selectors, int count)
{
    for (int i = 0; i < count; ++i) GOccluderVolume::SelectorsOf(normals[i], selectors[i].select);
}

// Refills the shared visible list from the start. CalcLights, Render and the helper pass read its
// first visibleCount entries; whatever lies behind them is left over from earlier calls.
void GWorld::CullNodes(GView* view)
{
    visibleCount = 0;
    const bool drawAll = context.Switch(kSwitchDrawAll);
    for (const GListNode* l = rootList; l; l = l->next) {
        GNode* root = l->node;
        // The draw-all switch brings back hidden roots but not disabled ones.
        if (root->flags & kNodeDisabled) continue;
        if ((root->flags & kNodeHidden) && !drawAll) continue;
        // A root appends at most itself, so one free slot is always enough.
        if (visibleCount == static_cast<int>(visible.size())) visible.resize(std::max<size_t>(64, 2 * visible.size()));
        // data() is read after the resize above, because growing (0 to 64, then 128, 256) may move
        // the array.
        root->AddIfVisible(view, visible.data(), visibleCount, static_cast<int>(visible.size()));
    }
    if (context.debugLine) {
        char line[32];
        std::snprintf(line, sizeof line, "Objects %d", visibleCount);
        context.debugLine(line);
    }
}

void GWorld::CalcLights(GView* view)
{
    const int depthFlag = context.Switch(kSwitchOptEnvAndMicro) ? 1 : 0;
    for (int i = 0; i < visibleCount; ++i) visible[i]->CalcLights(view, 0, depthFlag);
}

void GWorld::Render(GView* view)
{
    for (int i = 0; i < visibleCount; ++i) visible[i]->Draw(view, 0);
}

// The view is updated first because the selectors are computed from its plane normals. Only the
// first activeOccluderCount volumes get new selectors. Both callers run this before CullNodes.
void GWorld::PrepareView(GView* view)
{
    view->Update(0.0f, context.level.viewDistance, nullptr);
    GatherOccluders(view);
    WritePlaneSelectors(view->planeNormals, view->planeSelectors, 6);
    for (int i = 0; i < context.activeOccluderCount; ++i) context.occluderVolumes[i]->UpdateSelectors();
}

void GWorld::SunFlare(GView* view)
{
    const GVector d{lightDirection[0], lightDirection[1], lightDirection[2]};
    const GVector position{d.x * 10000.0f, d.y * 10000.0f, d.z * 10000.0f};
    // Each dot product takes three consecutive elements of R, which turns the light direction into
    // the camera's axes. The camera looks along negative z: with an identity pose, direction (0,
    // 0, -1) gives intensity 1 and (0, 0, 1) gives -1.
    const float* r = view->pose.R.m;
    const GVector v{d.x * r[0] + d.y * r[1] + d.z * r[2], d.x * r[3] + d.y * r[4] + d.z * r[5],
                    d.x * r[6] + d.y * r[7] + d.z * r[8]};
    // A sun behind the camera gets a negative intensity, which shows no flare.
    view->AddFlare(position, v, sunFlareKey, 0, -v.z, GVector{1.0f, 1.0f, 1.0f}, 1.0f, nullptr);
}

int GWorld::Draw()
{
    CProfileScope whole(kProfDraw);
    GRend* rend = context.rend;
    if (!rend) return 1;
    // Read once, so that placing the overlays and drawing them at the end agree within the frame.
    const bool noHud = context.Switch(kSwitchNoHud);

    {
        CProfileScope draw0(kProfDraw0);
        // An inactive world draws no nodes and no overlays: each view is filled and faded, and the
        // frame ends before the fade distance or the shadows are touched.
        if (!active) {
            for (auto& v : m_views) {
                rend->ResetQueues();
                v->Apply();
                rend->DrawFade(kInactiveFill, 1.0f);
                v->Fade();
            }
            return 1;
        }
        if (!noHud)
            for (auto& v : m_views) v->PlaceOverlay();
        context.mesh.SetFadeDistance(context.level.alphaDistance, context.level.viewDistance);
        if (context.shadow) context.shadow->BeginFrame();
        rend->Clear(1, 1);
    }

    {
        CProfileScope draw1(kProfDraw1);
        // Fading objects blend with what is already drawn, so at 0.8, say, the sky box has to come
        // first. Only at exactly 1.0 can it wait for the opaque patches.
        const bool skyLater = context.level.alphaDistance == 1.0f;
        bool firstView = true;
        for (auto& vp : m_views) {
            GView* view = vp.get();
            rend->ResetQueues();
            // Moved for each view, so that in split screen the sky is centred on the camera being
            // drawn. The identity rotation keeps it still while the camera turns, and doing it
            // before the culling lets the cull see the new place.
            if (GNode* sky = context.level.skyNode) {
                Matrix34 m = IdentityMatrix34();
                m.t = view->GetPosition();
                sky->SetLocalMatrix(m);
            }
            PrepareView(view);

            GRendView rv;
            {
                CProfileScope draw11(kProfDraw11);
                view->Apply();
                rv = RendView(*view);
                if (!skyLater) rend->DrawSkyBox(&rv, 0);
                rend->ComputeLightFactors(rv);
                CProfileScope cull(kProfCullNodes);
                CullNodes(view);
            }
            {
                CProfileScope draw12(kProfDraw12);
                if (context.lightCalc) context.lightCalc->UpdateLightColors(view);
                CProfileScope lights(kProfCalcLights);
                CalcLights(view);
            }
            {
                CProfileScope draw13(kProfDraw13);
                {
                    CProfileScope render(kProfRender);
                    Render(view);
                }
                if (context.level.sun) SunFlare(view);
                rend->SortMaterials();
            }
            {
                CProfileScope draw14(kProfDraw14);
                rend->CollectBlendedPatches();
                rend->DrawPatches(&rv, 0);
                if (skyLater) rend->DrawSkyBox(&rv, 1);
            }
            // Weather, emitters and effects advance once per frame however many views there are;
            // without the test a split screen would step them twice. With no views at all nothing
            // advances.
            if (firstView) {
                CProfileScope draw15(kProfDraw15);
                if (context.meteo) context.meteo->Update();
                CProfileScope smoke(kProfSmokeUpdate);
                for (GEmitter* e = context.liveEmitters; e; e = e->nextLive) e->Update();
                for (GEffect* e = context.liveEffects; e; e = e->nextLive) e->Update();
            }
            {
                CProfileScope draw16(kProfDraw16);
                if (context.meteo) context.meteo->Render(view);
                if (context.track) context.track->Draw(view);
            }
            {
                CProfileScope smoke(kProfSmokeDraw);
                for (GEmitter* e = context.liveEmitters; e; e = e->nextLive) e->DrawParticles(view);
            }
            rend->CollectParticles();
            {
                CProfileScope draw19(kProfDraw19);
                if (context.shadow) context.shadow->Calc(view);
            }
            {
                CProfileScope draw20(kProfDraw20);
                rend->DrawPatchesBlended(&rv, 0);
                if (context.Switch(kSwitchDummies)) {
                    // This fills the visible list a second time, so with a debug line installed
                    // the object count is reported again for this view.
                    CullNodes(view);
                    rend->SetState(kStateDepthWrite, 1);
                    rend->SetState(kStateDepthTest, 1);
                    rend->SetState(kStateCull, 0);
                    rend->SetColour(0xFFFFFFFFu);
                    rend->SetBlendMode(kBlendAlpha);
                    for (int i = 0; i < visibleCount; ++i) visible[i]->DrawHelpers(view, 1, 0);
                    if (context.drawAIDebug) context.drawAIDebug(view);
                }
                RenderLF(view);
                view->Fade();
            }
            firstView = false;
        }
    }

    // The overlays wait until every view's scene is finished, and their patches go out with pass 1
    // instead of 0. The queues are emptied before the first view and after each drawn one, so no
    // view repeats another's patches.
    if (!noHud) {
        CProfileScope draw2(kProfDraw2);
        rend->Clear(0, 1);
        rend->ResetQueues();
        for (auto& v : m_views) {
            if (!v->DrawOverlay()) continue;
            const GRendView rv = RendView(*v);
            rend->SortMaterials();
            rend->CollectBlendedPatches();
            rend->DrawPatches(&rv, 1);
            rend->DrawPatchesBlended(&rv, 1);
            rend->ResetQueues();
        }
    }
    return 1;
}

// Draws a single view outside the frame loop: no sky box, weather, particles, sun flare or
// overlay, and no test of active. It does not set the fade distance either, so the meshes use the
// last one set. A null view or renderer draws nothing and still returns 1.
int GWorld::DrawView(GView* view)
{
    GRend* rend = context.rend;
    if (!view || !rend) return 1;
    if (context.shadow) context.shadow->BeginFrame();
    rend->ResetQueues();
    PrepareView(view);
    CullNodes(view);
    rend->Clear(0, 1);
    view->Apply();
    const GRendView rv = RendView(*view);
    CalcLights(view);
    Render(view);
    rend->SortMaterials();
    // Unlike in Draw, the track and the shadows come before the patches are collected and drawn.
    if (context.track) context.track->Draw(view);
    if (context.shadow) context.shadow->Calc(view);
    rend->CollectBlendedPatches();
    rend->DrawPatches(&rv, 0);
    rend->DrawPatchesBlended(&rv, 0);
    RenderLF(view);
    view->Fade();
    return 1;
}
