// The per-frame walks of a scene tree (visibility, lighting, drawing, helpers, shadow reception)
// and the bounds walks that keep the spheres and boxes the visibility walk tests.
#include <algorithm>
#include <cmath>

#include "render/GRend.h"
#include "world/CControl.h"
#include "world/GLightCalc.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GObject.h"
#include "world/GOccluderVolume.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorldContext.h"

namespace {

// One bit for each of the six view planes, bit i for plane i. AddIfVisible starts Cull with all 32
// bits set, so the plane bits must be picked out before asking whether a plane is still undecided.
constexpr uint32_t kFrustumBits = 0x3F;

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Points are row vectors: r[0] to r[2] is where the local x axis goes, r[3] to r[5] the y axis,
// r[6] to r[8] the z axis. Given an inverse matrix it maps the other way, as GatherLitMeshes uses
// it.
GVector ToWorld(const Matrix34& m, const GVector& p)
{
    const float* r = m.R.m;
    return {p.x * r[0] + p.y * r[3] + p.z * r[6] + m.t.x, p.x * r[1] + p.y * r[4] + p.z * r[7] + m.t.y,
            p.x * r[2] + p.y * r[5] + p.z * r[8] + m.t.z};
}

bool Empty(const Box3& b) { return !(b.minimum.x < b.maximum.x); }

// Extends `box` by a box given as centre and half size.
void ExtendCentreHalf(Box3& box, const GVector& c, const GVector& h)
{
    box.Extend(c.x - h.x, c.y - h.y, c.z - h.z);
    box.Extend(c.x + h.x, c.y + h.y, c.z + h.z);
}

// Extends `box` by a min/max box taken through a matrix.
void ExtendTransformed(Box3& box, const Matrix34& m, const Box3& b)
{
    GVector c, h, wc, wh;
    b.Center(c);
    h.Set((b.maximum.x - b.minimum.x) * 0.5f, (b.maximum.y - b.minimum.y) * 0.5f, (b.maximum.z - b.minimum.z) * 0.5f);
    TransformBox(m, c, h, wc, wh);
    ExtendCentreHalf(box, wc, wh);
}

// The largest distance from p to a corner of the box.
float FarthestCorner(const Box3& b, const GVector& p)
{
    // Taking the farther face on each axis separately finds the farthest corner without visiting
    // all eight. With x from -1 to 3 and p.x = 0, dx is 3.
    const float dx = std::max(std::fabs(b.minimum.x - p.x), std::fabs(b.maximum.x - p.x));
    const float dy = std::max(std::fabs(b.minimum.y - p.y), std::fabs(b.maximum.y - p.y));
    const float dz = std::max(std::fabs(b.minimum.z - p.z), std::fabs(b.maximum.z - p.z));
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Cull leaves 0 in these bits for wholly visible, 1 for partly visible and 2 for out of view. A
// true answer lets a walk accept the whole subtree without reading the children's bits.
bool Inside(uint32_t flags) { return (flags & kNodeVisibility) == 0; }

// Pushes the node's local matrix on the renderer's stack; whether it was pushed, so the walk pops
// only what it pushed.
bool Push(GWorldContext* app, const GNode& n)
{
    return app && app->rend && app->rend->PushMatrix(n.local, n.flags) != 0;
}

void Pop(GWorldContext* app, bool pushed)
{
    if (pushed) app->rend->PopMatrix();
}

} // namespace

// ---- visibility ----

int GNode::Cull(GView* view, uint32_t planeMask)
{
    // The node's own state (0, 1 or 2) goes into its flags for the later walks, while the return
    // value only says whether something was found visible. The mask holds the planes that still
    // need testing and shrinks on the way down the tree.
    GWorldContext* context = app;
    const int volumeCount = context ? static_cast<int>(context->occluderVolumes.size()) : 0;
    const int activeVolumes = context ? std::min(context->activeOccluderCount, volumeCount) : 0;
    int result = 0;
    uint32_t mask = planeMask;

    if (flags & kNodeBoxValid) {
        bool outside = false;
        for (int i = 0; i < 6; ++i) {
            const uint32_t bit = 1u << i;
            // A cleared bit means an ancestor's box lay wholly in front of this plane, and this
            // box lies within that one.
            if (!(mask & bit)) continue;
            // e is how far the box reaches along the plane normal, f the signed distance of its
            // centre. With e = 2, f = -3 puts the whole box behind (-1 < 0), f = 1 straddles the
            // plane and keeps its bit, and f = 3 is wholly in front (1 > 0), so the children skip
            // that plane.
            const float e = Dot(view->planeAbsNormals[i], boxHalf);
            const float f = Dot(view->planeNormals[i], boxCentre) - view->planeDistances[i];
            if (f + e < 0.0f) {
                outside = true;
                break;
            }
            if (f - e > 0.0f) mask &= ~bit;
        }
        if (outside) {
            result = 2;
        } else {
            // The strongest answer of the volumes counts: 2 hides the node and ends the loop, 1
            // makes it partly visible even when every plane has been cleared.
            int occluded = 0;
            for (int v = 0; v < activeVolumes && occluded != 2; ++v)
                occluded = std::max(occluded, context->occluderVolumes[v]->TestBoxMasked(boxCentre, boxHalf, mask));
            if (occluded == 2)
                result = 2;
            else
                result = occluded == 1 || (mask & kFrustumBits) ? 1 : 0;
        }
    } else {
        // Without a valid box the sphere around the node's position decides. The mask is not
        // narrowed on this path, so the children test the same planes this node was given.
        result = view->TestSphere(world.t, radius);
        if (result != 2 && activeVolumes != 0) {
            int occluded = 0;
            const int tested = std::min(volumeCount, 4);
            for (int v = 0; v < tested && occluded != 2; ++v) {
                const GOccluderVolume* vol = context->occluderVolumes[v];
                if (vol->active) occluded = std::max(occluded, vol->TestSphere(world.t, radius));
            }
            // The worse of the two answers wins: a sphere wholly in view (0) but partly covered
            // (1) ends as 1, and a fully covered one as 2.
            result = std::max(result, occluded);
        }
    }

    flags = (flags & ~kNodeVisibility) | static_cast<uint32_t>(result);

    if (result != 2) {
        flags |= kNodeSeen;
        // A level-of-detail node picks its level wherever the walk meets it, so a root or a node
        // below a group on the view's edge follows the camera as well as one in plain view. Its
        // own object is tested here; the level's object is the level node's, walked below.
        ChooseLevel(view);
        if (GObject* obj = object) {
            obj->Animate(view, this);
            if (result == 1 && !(flags & kNodeWorks) && !obj->BoxEmpty()) {
                // The object's own box may lie behind a plane that the node's box straddles.
                GVector corners[8];
                // The bits of c choose the corner: c = 5 takes maximum x, minimum y and maximum z.
                for (int c = 0; c < 8; ++c)
                    corners[c] = ToWorld(world, {c & 1 ? obj->box.maximum.x : obj->box.minimum.x,
                                                 c & 2 ? obj->box.maximum.y : obj->box.minimum.y,
                                                 c & 4 ? obj->box.maximum.z : obj->box.minimum.z});
                // One plane with all eight corners on or behind it is enough to drop the object.
                // Only the seen flag goes; the node's result stays 1, so its children are still
                // walked.
                for (int i = 0; i < 6; ++i) {
                    int behind = 0;
                    for (const GVector& c : corners)
                        if (Dot(view->planeNormals[i], c) <= view->planeDistances[i]) ++behind;
                    if (behind == 8) {
                        flags &= ~kNodeSeen;
                        break;
                    }
                }
            }
            if ((flags & kNodeBoxValid) && (flags & kNodeSeen)) obj->CullParts(view, mask, this);
        }
    }

    const bool drawAll = DrawAll();
    GNode* level = CurrentLevelNode();
    // A node with kNodeSubtreeWorks has its children tested even when it is itself out of view,
    // and a single visible child then turns the answer from 0 to 1.
    if (result == 1 || (flags & kNodeSubtreeWorks)) {
        int any = result != 2;
        auto walk = [&](GNode* c) {
            if ((c->flags & kNodeHidden) && !drawAll) {
                // A hidden child is not culled, so its state is set to 2 here; otherwise an older
                // value would remain and later walks would read it.
                c->flags = (c->flags & ~kNodeVisibility) | 2u;
                return 0;
            }
            return c->Cull(view, mask);
        };
        for (GNode* c = firstChild; c; c = c->nextSibling)
            if (walk(c)) any = 1;
        // The level's answer does not count: the node's own result stands for it.
        if (level) walk(level);
        return any;
    }
    // The descendants' visibility bits are not rewritten on this path and may be old. The later
    // walks therefore pass `inside` down and ignore the children's bits once it is set.
    if (result == 0) {
        // Wholly visible: the subtree needs no tests, only its animation. The level node
        // animates its own children.
        for (GNode* c = firstChild; c; c = c->nextSibling) c->Animate(view, 1);
        if (level) level->Animate(view, 1);
    }
    return result != 2;
}

void GNode::AddIfVisible(GView* view, GNode** array, int& count, int capacity)
{
    // Cull comes first in the condition on purpose: with a full array the node is not listed, but
    // its flags are still brought up to date and its objects animated.
    if (Cull(view, ~0u) && count < capacity) array[count++] = this;
}

// ---- lighting, drawing, helpers ----

void GNode::CalcLights(GView* view, int inside, int depthFlag)
{
    // This return must stay ahead of the push, since the only pop is at the end.
    if ((flags & kNodeHidden) && !DrawAll()) return;
    const int in = inside || Inside(flags);
    const bool pushed = Push(app, *this);
    // Once a disabled node is met, the depth flags are no longer updated for it or for anything
    // below it.
    const int depth = depthFlag && !(flags & kNodeDisabled);
    GObject* obj = GetObject();
    if (obj && (in || (flags & kNodeSeen)) && (!(flags & kNodeInvisible) || DrawAll())) {
        // The matrix must be stored before UpdateLodFlags, which reads the depth back through
        // matrixIndex.
        if (app && app->rend) matrixIndex = static_cast<uint16_t>(app->rend->StoreMatrix());
        if (depth) obj->UpdateLodFlags(view, this);
        obj->CalcLights(view, this);
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (in || !(c->flags & 0x2)) c->CalcLights(view, in, depth);
    Pop(app, pushed);
}

void GNode::ApplyAmbient()
{
    // A node with a controller ends the walk, so neither its object nor its subtree gets the
    // ambient pass.
    if (controller) return;
    if (GObject* obj = GetObject()) obj->ApplyAmbient(this);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->ApplyAmbient();
}

int GNode::Draw(GView* view, int inside)
{
    const bool drawAll = DrawAll();
    if (((flags & kNodeHidden) && !drawAll) || (flags & kNodeDisabled)) return 0;
    const int in = inside || Inside(flags);
    const bool drawObject = (in || (flags & kNodeSeen)) && !((flags & kNodeInvisible) && !drawAll);
    GObject* obj = GetObject();
    int result = drawObject && obj ? obj->Draw(view, this) : 0;
    // Children marked out of view are still entered when they have kNodeSubtreeWorks, because Cull
    // may have found visible nodes beneath them. The result becomes 1 if any child drew something.
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (in || !(c->flags & 0x2) || (c->flags & kNodeSubtreeWorks))
            if (c->Draw(view, in)) result = 1;
    // A caster is queued only if its own object passed the visibility test above; visible children
    // do not count for it.
    if ((flags & kNodeShadowCaster) && drawObject && app && app->shadow && app->shadow->active)
        if (auto* caster = static_cast<GShadowCaster*>(FindData(GNodeData::kShadowCaster)))
            app->shadow->QueueCaster(view, this, caster);
    // The frame bits go last, after the object, the children and the shadow queue have had the
    // flags.
    flags &= ~kNodeFrameBits;
    return result;
}

void GNode::Animate(GView* view, int inside)
{
    if (GObject* obj = GetObject()) obj->Animate(view, this);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->Animate(view, inside);
}

void GNode::BindResources()
{
    if (GObject* obj = GetObject()) obj->BindResources(this);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->BindResources();
}

void GNode::RefreshRenderSettings()
{
    if (GObject* obj = GetObject()) obj->RefreshRenderSettings(this);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->RefreshRenderSettings();
}

void GNode::ReleaseDeviceResources()
{
    // The flag is set on every node of the subtree, including those whose object is not a mesh and
    // so releases nothing.
    flags |= kNodeWorldChanged;
    GObject* obj = GetObject();
    if (obj && obj->GetType() == kObjMesh) obj->ReleaseDeviceResources(this);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->ReleaseDeviceResources();
}

void GNode::DrawHelpers(GView* view, int arg, int inside)
{
    const bool drawAll = DrawAll();
    if (((flags & kNodeHidden) && !drawAll) || (flags & kNodeDisabled)) return;
    const bool pushed = Push(app, *this);
    const int in = inside || Inside(flags);
    GObject* obj = GetObject();
    // DrawAll does not override kNodeInvisible here, unlike in Draw: an invisible node shows no
    // helper, though its children may.
    if (obj && (in || (flags & kNodeSeen)) && app && app->Switch(kSwitchDummies) && !(flags & kNodeInvisible)) {
        if (app->rend) {
            app->rend->SetState(kStateBlend, 0);
            app->rend->SetTextureStageCount(0);
        }
        obj->DrawHelper(view, this);
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (in || !(c->flags & 0x2) || (c->flags & kNodeSubtreeWorks)) c->DrawHelpers(view, arg, in);
    flags &= ~kNodeFrameBits;
    Pop(app, pushed);
}

int GNode::ReceiveShadow(const GShadowVolume& volume, const GVector* corners, int inside)
{
    // A return of 1 means carry on and 0 means stop, so a node that is skipped has to answer 1 or
    // it would end the walk for its siblings.
    if ((flags & (kNodeHidden | kNodeDisabled)) || !(flags & kNodeBoxValid)) return 1;
    if (!(flags & kNodeSubtreeWorks))
        for (int i = 0; i < 3; ++i) {
            // The sphere is compared with three slabs, and missing one is enough to skip the
            // subtree. With d = 10, radius 2 and a slab from 13 to 20, 12 < 13 rejects the node.
            const float d = Dot(world.t, volume.directions[i]);
            if (d + radius < volume.minimum[i] || d - radius > volume.maximum[i]) return 1;
        }
    return ReceiveShadowBelow(volume, corners, inside || Inside(flags));
}

int GNode::ReceiveShadowBelow(const GShadowVolume& volume, const GVector* corners, int in)
{
    int result = 1;
    GObject* obj = GetObject();
    if (obj && (in || (flags & kNodeSeen)) && !(flags & kNodeInvisible))
        if (!obj->ReceiveShadow(volume, corners, this)) result = 0;
    // A 0 from the object or from a child passes straight up through all callers; the remaining
    // siblings are not visited.
    if (result)
        for (GNode* c = FirstChild(); c; c = NextChild(c))
            if ((in || !(c->flags & 0x2)) && !c->ReceiveShadow(volume, corners, in)) {
                result = 0;
                break;
            }
    flags &= ~kNodeFrameBits;
    return result;
}

// ---- bounds ----

Box3 GNode::CalcBounds(Box3& out)
{
    // The box is built in the node's own space, children first: each child returns a box in its
    // space, and its local matrix brings that into this one. An empty child adds nothing.
    out.SetEmpty();
    for (GNode* c = FirstChild(); c; c = NextChild(c)) {
        Box3 childBox;
        c->CalcBounds(childBox);
        if (!Empty(childBox)) ExtendTransformed(out, c->local, childBox);
    }
    GObject* obj = GetObject();
    if (obj && !Empty(obj->box)) {
        out.Extend(obj->box.minimum.x, obj->box.minimum.y, obj->box.minimum.z);
        out.Extend(obj->box.maximum.x, obj->box.maximum.y, obj->box.maximum.z);
    }
    // The radius is measured from the node's origin, not from the box centre. A box from (-1, -2,
    // -2) to (1, 2, 1) gives distances 1, 2 and 2, so a radius of 3. UpdateWorldBox writes the
    // same field from the world box.
    radius = Empty(out) ? 0.0f : FarthestCorner(out, {0.0f, 0.0f, 0.0f});
    return out;
}

void GNode::UpdateWorldBox()
{
    // Reads the children's world boxes as they stand, so those must be up to date before the call.
    Box3 box;
    box.SetEmpty();
    GObject* obj = GetObject();
    if (obj && !Empty(obj->box)) ExtendTransformed(box, world, obj->box);
    // Radius 0 marks a child with no bounds. Its box is zeroed at the world origin, and including
    // it would stretch this box to there.
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (c->radius != 0.0f) ExtendCentreHalf(box, c->boxCentre, c->boxHalf);
    if (Empty(box)) {
        boxCentre.Set(0.0f, 0.0f, 0.0f);
        boxHalf.Set(0.0f, 0.0f, 0.0f);
        radius = 0.0f;
        flags &= ~kNodeBoxValid;
    } else {
        // The sphere is centred on the node's position because Cull and ReceiveShadow test it
        // around world.t.
        radius = FarthestCorner(box, world.t);
        box.Center(boxCentre);
        boxHalf.Set((box.maximum.x - box.minimum.x) * 0.5f, (box.maximum.y - box.minimum.y) * 0.5f,
                    (box.maximum.z - box.minimum.z) * 0.5f);
        flags |= kNodeBoxValid;
    }
    // A controlled node gets a cube that holds its sphere, so it covers the contents however they
    // turn about the node's position. Clearing the valid flag sends Cull to the sphere test, while
    // the parent still takes in the cube.
    if (controller) {
        boxCentre = world.t;
        boxHalf.Set(radius, radius, radius);
        flags &= ~kNodeBoxValid;
    }
}

void GNode::UpdateBoundsTree()
{
    // Children come first because UpdateWorldBox builds from their boxes.
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->UpdateBoundsTree();
    UpdateWorldBox();
}

void GNode::RefreshBounds()
{
    auto same = [](const GNode* n, const GVector& c, const GVector& h) {
        return n->boxCentre.x == c.x && n->boxCentre.y == c.y && n->boxCentre.z == c.z && n->boxHalf.x == h.x &&
               n->boxHalf.y == h.y && n->boxHalf.z == h.z;
    };
    // The old box is copied before the update so that the loop can tell whether this node changed.
    GVector c = boxCentre, h = boxHalf;
    UpdateBoundsTree();
    GNode* n = this;
    // Each ancestor is rebuilt from its children's stored boxes without walking its other
    // subtrees. The climb ends at the root or at the first node whose box comes out exactly the
    // same.
    while (!same(n, c, h) && n->parent) {
        n = n->parent;
        c = n->boxCentre;
        h = n->boxHalf;
        n->UpdateWorldBox();
    }
}

// ---- static light gathering ----

int GNode::GatherLitMeshes(GLightEntry& entry, int inside)
{
    // Each early return here and below drops the whole subtree, not just this node: an excluded
    // name or a checkpoint object also keeps the light from everything beneath it.
    if (controller || (flags & kNodeDisabled) || !entry.source) return 0;
    const char* nodeName = Name();
    if (nodeName && entry.source->ExcludesName(nodeName)) return 0;
    const GVector lightPos = entry.node ? entry.node->world.t : GVector{0, 0, 0};
    if (!entry.source->Reaches(this, lightPos)) return 0;
    GObject* obj = GetObject();
    if (obj && obj->IsKindOf(kObjCheckpoint)) return 0;
    // Inclusion is inherited: once a name matches, all nodes below count as included unless one of
    // the returns above stops them.
    const int in = inside || (nodeName && entry.source->IncludesName(nodeName));
    if (in && obj && obj->GetType() == kObjMesh && app && app->lightCalc) {
        UpdateInverseWorld();
        // The light is held in the mesh's own space, so moving either the light or the mesh
        // changes this value. The inverse matrix must be refreshed first.
        const GVector local = ToWorld(inverseWorld, lightPos);
        // A mesh has one record per light entry, so a repeated walk finds the old record instead
        // of adding a second.
        GLitMesh* lit = entry.meshes;
        while (lit && lit->node != this) lit = lit->next;
        if (!lit) {
            lit = app->lightCalc->NewLitMesh();
            lit->node = this;
            lit->lightPos = local;
            lit->next = entry.meshes;
            entry.meshes = lit;
        }
        // The result is kept while the light stands in the same place relative to the mesh, and
        // marked for recalculation when any coordinate differs.
        if (lit->lightPos.x != local.x || lit->lightPos.y != local.y || lit->lightPos.z != local.z) lit->computed = 0;
        lit->lightPos = local;
        lit->used = 1;
    }
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->GatherLitMeshes(entry, in);
    return 1;
}
