/*
 * Keeps a table of alternative subtrees for one node and decides which of them is live. Animate
 * calls ChooseLevel, which turns the camera distance into currentLevel and a fade; Draw,
 * CalcLights, the name search and child iteration then follow that index. Walks that change
 * lasting state, such as resources or materials, go through the whole table, so levels that are
 * not shown get the change too. The collision walks use entry 0 whatever is shown.
 */
#include "world/GLodNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/GRend.h"
#include "world/CControl.h"
#include "world/GNodeData.h"
#include "world/GObject.h"
#include "world/GSegment.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorldContext.h"

namespace {

constexpr int kLevelGrowStep = 10;

// Only x is compared, so a box without width along x counts as empty.
bool Empty(const Box3& b) { return !(b.minimum.x < b.maximum.x); }

// Distance from the origin to the farthest corner of a local box.
float FarthestCorner(const Box3& b)
{
    // The larger magnitude on each axis picks the corner: x -1..1, y -2..1 and z -2..2 give (1, 2,
    // 2) and a result of 3.
    const float dx = std::max(std::fabs(b.minimum.x), std::fabs(b.maximum.x));
    const float dy = std::max(std::fabs(b.minimum.y), std::fabs(b.maximum.y));
    const float dz = std::max(std::fabs(b.minimum.z), std::fabs(b.maximum.z));
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// sqrt(d2) through one modified Newton step on the bit-level estimate of 1/sqrt(d2). The
// level ranges of the data are tuned to this estimate, so it is kept rather than sqrt.
float EstimateDistance(float d2)
{
    // Subtracting and shifting the bits negates and halves the exponent, a rough 1/sqrt(d2)
    // without a division. For d2 = 4 the guess y is 0.5 and the result 2; for d2 = 2 they are 0.75
    // and about 1.412, against a true 1.414. A d2 of 0 yields 0.
    uint32_t bits;
    std::memcpy(&bits, &d2, 4);
    const uint32_t ybits = (0xBE800000u - bits) >> 1;
    float y;
    std::memcpy(&y, &ybits, 4);
    return d2 * y * (1.47f - 0.47f * d2 * y * y);
}

} // namespace

GLodNode::GLodNode(GWorldContext* application) : GNode(application) { flags |= kNodeLod; }

// The levels are not in the child list, so they have to be deleted here.
GLodNode::~GLodNode() { DeleteLevels(); }

// Leaves the emptied entries in the table; CloneInto and MergeFrom reassign it straight
// afterwards.
void GLodNode::DeleteLevels()
{
    for (Level& l : levels) {
        GNode* n = l.node;
        l.node = nullptr;
        if (n) {
            n->parent = nullptr;  // not in the child list: nothing to unlink
            delete n;
        }
    }
}

void GLodNode::SetLevelCount(int n)
{
    if (n < 0) n = 0;
    // One entry beyond the levels serves as terminator. Capacity is rounded up to tens: n = 3
    // wants 4 entries and reserves 10, n = 10 wants 11 and reserves 20.
    const size_t wanted = static_cast<size_t>(n) + 1;
    if (wanted > levels.capacity())
        levels.reserve((wanted + kLevelGrowStep - 1) / kLevelGrowStep * kLevelGrowStep);
    // Entries dropped by shrinking take their nodes with them.
    for (size_t i = wanted; i < levels.size(); ++i)
        if (GNode* node = levels[i].node) {
            levels[i].node = nullptr;
            node->parent = nullptr;
            delete node;
        }
    levels.resize(wanted);
    if (currentLevel >= wanted) currentLevel = 0;
}

// The node now belongs to the table, and DeleteLevels will delete it. An index outside the table
// is ignored, so the table must be sized first.
void GLodNode::SetLevel(int i, GNode* node, float minimum, float maximum)
{
    if (i < 0 || i >= static_cast<int>(levels.size())) return;
    levels[i] = Level{node, minimum, maximum};
    if (node) node->parent = this;
}

GNode* GLodNode::CurrentLevelNode() const
{
    return currentLevel < levels.size() ? levels[currentLevel].node : nullptr;
}

GObject* GLodNode::GetObject() const
{
    const GNode* n = CurrentLevelNode();
    return n ? n->GetObject() : nullptr;
}

GObject* GLodNode::GetCoarseObject() const
{
    const int count = LevelCount();
    const GNode* n = count > 0 ? levels[count - 1].node : nullptr;
    return n ? n->GetObject() : nullptr;
}

GObject* GLodNode::GetFineObject() const
{
    const GNode* n = LevelCount() > 0 ? levels[0].node : nullptr;
    return n ? n->GetObject() : nullptr;
}

// The position is kept partly in inLevelChildren, so a node supports one iteration at a time, and
// currentLevel has to stay put until it ends. The level node itself is not yielded; walks that
// need it call it separately.
GNode* GLodNode::FirstChild() const
{
    inLevelChildren = 0;
    if (firstChild) return firstChild;
    // No own children: iteration goes straight on to the current level's.
    inLevelChildren = 1;
    GNode* level = CurrentLevelNode();
    return level ? level->FirstChild() : nullptr;
}

GNode* GLodNode::NextChild(GNode* child) const
{
    if (!child) return nullptr;
    GNode* level = CurrentLevelNode();
    if (!inLevelChildren) {
        // An own child without a sibling is the last one, and from there the level node does the
        // stepping.
        if (child->nextSibling) return child->nextSibling;
        inLevelChildren = 1;
        return level ? level->FirstChild() : nullptr;
    }
    return level ? level->NextChild(child) : nullptr;
}

// ---- the level choice ----

void GLodNode::ChooseLevel(GView* view)
{
    // With kNodeExternalLod the level comes from SetLodValue, and the camera has no say.
    if ((flags & kNodeExternalLod) || !view || levels.empty()) return;
    const GVector cam = view->GetPosition();
    const float dx = cam.x - world.t.x, dy = cam.y - world.t.y, dz = cam.z - world.t.z;
    const float distance = EstimateDistance(dx * dx + dy * dy + dz * dz) - radius;
    const int last = static_cast<int>(levels.size()) - 1;
    int i = 0;
    // The first level whose maximum exceeds the distance less its own radius wins. With maxima 50
    // and 200 and level radii of 10, a distance of 130 gives 120, so level 1 is taken. Past the
    // last maximum the search stops at the terminating entry.
    auto radiusOf = [this](int k) { return levels[k].node ? levels[k].node->radius : 0.0f; };
    while (i < last && !(distance - radiusOf(i) < levels[i].maximum)) ++i;
    // Forcing level 0 before the fade step keeps it at full strength, since that step requires i >
    // 0.
    if (app && app->Switch(kSwitchMaxQuality)) i = 0;
    float fadeNow = 1.0f;
    // Past its range the coarsest level stays current and loses 0.01 of fade per unit. In the
    // example above a distance of 230 overshoots 200 by 20, giving 0.8 on level 1; from 100 units
    // over, the terminating entry is current with fade 0.
    if (i == last && i > 0 && app && app->lodFade) {
        const float f = 1.0f - (distance - radiusOf(i - 1) - levels[i - 1].maximum) * 0.01f;
        if (f > 0.0f) {
            i = i - 1;
            fadeNow = f;
        } else {
            fadeNow = 0.0f;
        }
    }
    currentLevel = static_cast<uint8_t>(i);
    // currentLevel must be set first, because SetFade passes the factor on to the current level's
    // node.
    SetFade(fadeNow);
}

void GLodNode::SetLodValue(float value)
{
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->SetLodValue(value);
    if (!(flags & kNodeExternalLod)) {
        ForEachLevel([value](GNode* n) { n->SetLodValue(value); });
        return;
    }
    if (levels.empty()) return;
    const int last = static_cast<int>(levels.size()) - 1;
    // The maxima are inclusive here, unlike in ChooseLevel: with 10 and 20 a value of 10 picks
    // level 0, 10.5 level 1 and 25 the terminating entry.
    int j = 0;
    while (j < last && !(value <= levels[j].maximum)) ++j;
    currentLevel = static_cast<uint8_t>(j);
}

// ---- matrices, fade, names, bounds ----

void GLodNode::UpdateWorldMatrix(const Matrix34* parentWorld)
{
    // This node's world must be computed first, since the levels copy it and so share its space.
    // Their cached inverses no longer match and are marked invalid.
    ComputeWorld(parentWorld);
    ForEachLevel([this](GNode* n) {
        n->world = world;
        n->flags = (n->flags & ~kNodeInverseValid) | kNodeWorldChanged;
    });
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->UpdateWorldMatrix(&world);
}

void GLodNode::SetFade(float factor)
{
    GNode::SetFade(factor);
    if (GNode* level = CurrentLevelNode()) level->SetFade(factor);
}

GNode* GLodNode::FindByName(const char* wanted)
{
    if (GNode* found = GNode::FindByName(wanted)) return found;
    GNode* level = CurrentLevelNode();
    return level ? level->FindByName(wanted) : nullptr;
}

Box3 GLodNode::CalcBounds(Box3& out)
{
    GNode::CalcBounds(out);
    // Level boxes are merged without a transform because the levels share this node's space.
    ForEachLevel([&out](GNode* n) {
        Box3 levelBox;
        n->CalcBounds(levelBox);
        if (Empty(levelBox)) return;
        out.Extend(levelBox.minimum.x, levelBox.minimum.y, levelBox.minimum.z);
        out.Extend(levelBox.maximum.x, levelBox.maximum.y, levelBox.maximum.z);
    });
    radius = Empty(out) ? 0.0f : FarthestCorner(out);
    return out;
}

void GLodNode::UpdateWorldBox()
{
    GNode::UpdateWorldBox();
    if (controller) return;
    Box3 box;
    box.SetEmpty();
    if (flags & kNodeBoxValid) {
        box.Extend(boxCentre.x - boxHalf.x, boxCentre.y - boxHalf.y, boxCentre.z - boxHalf.z);
        box.Extend(boxCentre.x + boxHalf.x, boxCentre.y + boxHalf.y, boxCentre.z + boxHalf.z);
    }
    bool extended = false;
    ForEachLevel([&](GNode* n) {
        if (n->radius <= 0.0f) return;
        box.Extend(n->boxCentre.x - n->boxHalf.x, n->boxCentre.y - n->boxHalf.y, n->boxCentre.z - n->boxHalf.z);
        box.Extend(n->boxCentre.x + n->boxHalf.x, n->boxCentre.y + n->boxHalf.y, n->boxCentre.z + n->boxHalf.z);
        extended = true;
    });
    // When no level adds an extent, the base class's box and radius stand.
    if (!extended) return;
    box.Center(boxCentre);
    boxHalf.Set((box.maximum.x - box.minimum.x) * 0.5f, (box.maximum.y - box.minimum.y) * 0.5f,
                (box.maximum.z - box.minimum.z) * 0.5f);
    // The radius is measured from the node's position, not the box centre, to match the distance
    // in ChooseLevel. With world.t.x = 10 and the box spanning 8..15 in x, dx is 5.
    const float dx = std::max(std::fabs(box.minimum.x - world.t.x), std::fabs(box.maximum.x - world.t.x));
    const float dy = std::max(std::fabs(box.minimum.y - world.t.y), std::fabs(box.maximum.y - world.t.y));
    const float dz = std::max(std::fabs(box.minimum.z - world.t.z), std::fabs(box.maximum.z - world.t.z));
    radius = std::sqrt(dx * dx + dy * dy + dz * dz);
    flags |= kNodeBoxValid;
}

void GLodNode::UpdateBoundsTree()
{
    // The levels come before this node because UpdateWorldBox reads their boxes and radii.
    ForEachLevel([](GNode* n) { n->UpdateBoundsTree(); });
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->UpdateBoundsTree();
    UpdateWorldBox();
}

void GLodNode::EnableBoxTest()
{
    flags |= kNodeBoxValid;
    ForEachLevel([](GNode* n) { n->EnableBoxTest(); });
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->EnableBoxTest();
}

void GLodNode::DisableBoxTest()
{
    flags &= ~kNodeBoxValid;
    ForEachLevel([](GNode* n) { n->DisableBoxTest(); });
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->DisableBoxTest();
}

// ---- per-frame walks ----

void GLodNode::CalcLights(GView* view, int inside, int depthFlag)
{
    const bool drawAll = app && app->Switch(kSwitchDrawAll);
    if ((flags & kNodeHidden) && !drawAll) return;
    // A node without kNodeVisibility passes its subtree on as inside, which lifts the 0x2 test on
    // the children.
    const int in = inside || (flags & kNodeVisibility) == 0;
    const bool pushed = app && app->rend && app->rend->PushMatrix(local, flags) != 0;
    const int depth = depthFlag && !(flags & kNodeDisabled);
    if (app && app->rend) matrixIndex = static_cast<uint16_t>(app->rend->StoreMatrix());
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (in || !(c->flags & 0x2)) c->CalcLights(view, in, depth);
    if (GNode* level = CurrentLevelNode()) level->CalcLights(view, in, depth);
    if (pushed) app->rend->PopMatrix();
}

int GLodNode::Draw(GView* view, int inside)
{
    const bool drawAll = app && app->Switch(kSwitchDrawAll);
    if (((flags & kNodeHidden) && !drawAll) || (flags & kNodeDisabled)) return 0;
    const int in = inside || (flags & kNodeVisibility) == 0;
    // Used only for the shadow caster; kNodeInvisible does not stop the level or the children from
    // being drawn.
    const bool drawObject = (in || (flags & kNodeSeen)) && !((flags & kNodeInvisible) && !drawAll);
    GNode* level = CurrentLevelNode();
    int result = level ? level->Draw(view, in) : 0;
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if ((in || !(c->flags & 0x2)) && c->Draw(view, in)) result = 1;
    if ((flags & kNodeShadowCaster) && drawObject && app && app->shadow && app->shadow->active)
        if (auto* caster = static_cast<GShadowCaster*>(FindData(GNodeData::kShadowCaster)))
            app->shadow->QueueCaster(view, this, caster);
    flags &= ~kNodeFrameBits;
    return result;
}

int GLodNode::ReceiveShadow(const GShadowVolume& volume, const GVector* corners, int inside)
{
    const bool drawAll = app && app->Switch(kSwitchDrawAll);
    if (((flags & kNodeHidden) && !drawAll) || (flags & kNodeDisabled)) return 1;
    // No box or position pre-test: the levels' extents are not in the node's own.
    return ReceiveShadowBelow(volume, corners, inside || (flags & kNodeVisibility) == 0);
}

void GLodNode::Animate(GView* view, int inside)
{
    if (object) object->Animate(view, this);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->Animate(view, inside);
    // The children above were walked under the earlier level. Choosing at this point makes the new
    // level the one that is animated next and then drawn.
    ChooseLevel(view);
    if (GNode* level = CurrentLevelNode()) level->Animate(view, 1);
}

void GLodNode::ApplyAmbient()
{
    GNode::ApplyAmbient();
    ForEachLevel([](GNode* n) { n->ApplyAmbient(); });
}

// ---- walks that reach every level ----

void GLodNode::BindResources()
{
    GNode::BindResources();
    ForEachLevel([](GNode* n) { n->BindResources(); });
}

void GLodNode::RefreshRenderSettings()
{
    GNode::RefreshRenderSettings();
    ForEachLevel([](GNode* n) { n->RefreshRenderSettings(); });
}

void GLodNode::ReleaseDeviceResources()
{
    GNode::ReleaseDeviceResources();
    ForEachLevel([](GNode* n) { n->ReleaseDeviceResources(); });
}

void GLodNode::SetVisible(int visible)
{
    GNode::SetVisible(visible);
    ForEachLevel([visible](GNode* n) { n->SetVisible(visible); });
}

void GLodNode::SetMaterialSet(int16_t number)
{
    GNode::SetMaterialSet(number);
    ForEachLevel([number](GNode* n) { n->SetMaterialSet(number); });
}

int GLodNode::UpdateSubtreeFlags()
{
    int result = GNode::UpdateSubtreeFlags();
    ForEachLevel([&result](GNode* n) {
        // The loop does not stop at the first hit, so the remaining levels still get their own
        // flags updated.
        if (n->UpdateSubtreeFlags()) result = 1;
    });
    if (result) flags |= kNodeSubtreeWorks;
    return result;
}

void GLodNode::ApplyCollisionFlags()
{
    GNode::ApplyCollisionFlags();
    ForEachLevel([](GNode* n) { n->ApplyCollisionFlags(); });
}

void GLodNode::UnshareStatefulObjects()
{
    GNode::UnshareStatefulObjects();
    ForEachLevel([](GNode* n) { n->UnshareStatefulObjects(); });
}

void GLodNode::MakeObjectUnique(int recurse)
{
    GNode::MakeObjectUnique(recurse);
    ForEachLevel([recurse](GNode* n) { n->MakeObjectUnique(recurse); });
}

void GLodNode::ClearData()
{
    GNode::ClearData();
    ForEachLevel([](GNode* n) { n->ClearData(); });
}

int GLodNode::GatherLitMeshes(GLightEntry& entry, int inside)
{
    int result = GNode::GatherLitMeshes(entry, inside);
    // Levels that are not shown gather too, so the result does not depend on the camera distance.
    ForEachLevel([&](GNode* n) {
        if (n->GatherLitMeshes(entry, inside)) result = 1;
    });
    return result;
}

int GLodNode::UpdateCollidable()
{
    // The levels answer even for a disabled node.
    int result = GNode::UpdateCollidable();
    ForEachLevel([&result](GNode* n) {
        if (n->UpdateCollidable()) result = 1;
    });
    if (result) flags |= kNodeSubtreeCollidable;
    return result;
}

void GLodNode::PlaceObjects(const Matrix34* parentWorld, GObject* parentOccluder)
{
    GNode::PlaceObjects(parentWorld, parentOccluder);
    ForEachLevel([&](GNode* n) { n->PlaceObjects(parentWorld, parentOccluder); });
}

// ---- collision and segment tests: the finest level stands for the node ----

int GLodNode::TestSegment(GSegment& query)
{
    if (query.skip == this) return 1;
    if (!GNode::TestSegment(query)) return 0;
    // An allRoots query takes the finest level and so does not vary with the camera; others test
    // what is shown. Having no level answers 1, like a skipped node, while a 0 from the base test
    // has already ended the matter.
    GNode* level = query.allRoots ? (LevelCount() > 0 ? levels[0].node : nullptr) : CurrentLevelNode();
    return level ? level->TestSegment(query) : 1;
}

void GLodNode::CollideWithQuery(GCollisionQuery& query)
{
    GNode::CollideWithQuery(query);
    GNode* fine = LevelCount() > 0 ? levels[0].node : nullptr;
    if (fine && (fine->flags & kNodeSubtreeCollidable) && fine != query.segment.skip) fine->CollideWithQuery(query);
}

void GLodNode::CollideMesh(GColRigidBody& a, GColRigidBody& b)
{
    if (a.node == this) return;
    GNode::CollideMesh(a, b);
    GNode* fine = LevelCount() > 0 ? levels[0].node : nullptr;
    if (fine && (fine->flags & kNodeSubtreeCollidable)) fine->CollideMesh(a, b);
}

void GLodNode::CollideWithWorld(GColRigidBody& record)
{
    GNode::CollideWithWorld(record);
    if (LevelCount() > 0 && levels[0].node) levels[0].node->CollideWithWorld(record);
}

void GLodNode::CollideWithNode(GColRigidBody& record, GColRigidBody& arg, GNode* other)
{
    GNode::CollideWithNode(record, arg, other);
    if (LevelCount() > 0 && levels[0].node) levels[0].node->CollideWithNode(record, arg, other);
}

// ---- copies ----

GNode* GLodNode::Clone() const
{
    auto* copy = new GLodNode(app);
    CloneInto(copy);
    return copy;
}

void GLodNode::CloneInto(GNode* target) const
{
    GNode::CloneInto(target);
    auto* lod = dynamic_cast<GLodNode*>(target);
    if (!lod) return;
    // The old nodes must go before assign overwrites their pointers, and assign must size the
    // table before SetLevel fills it. Cloning gives each table nodes of its own.
    lod->DeleteLevels();
    lod->levels.assign(levels.size(), Level{});
    for (size_t i = 0; i < levels.size(); ++i) {
        GNode* copy = levels[i].node ? levels[i].node->Clone() : nullptr;
        lod->SetLevel(static_cast<int>(i), copy, levels[i].minimum, levels[i].maximum);
    }
    lod->currentLevel = currentLevel;
}

void GLodNode::MergeFrom(GNode* other)
{
    GNode::MergeFrom(other);
    auto* lod = dynamic_cast<GLodNode*>(other);
    // Merging a node with itself would delete the levels that are about to be cloned.
    if (!lod || lod == this) return;
    DeleteLevels();
    levels.assign(lod->levels.size(), Level{});
    for (size_t i = 0; i < lod->levels.size(); ++i) {
        GNode* copy = lod->levels[i].node ? lod->levels[i].node->Clone() : nullptr;
        SetLevel(static_cast<int>(i), copy, lod->levels[i].minimum, lod->levels[i].maximum);
    }
    if (currentLevel >= levels.size()) currentLevel = 0;
}
