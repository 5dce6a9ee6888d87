/*
 * Checks the walks over a node tree: culling against the frustum and occluder volumes, lighting,
 * drawing, and the upkeep of bounding boxes. Nodes get hand-placed boxes or counting objects, are
 * walked from the fixture's view, and are then judged by their visibility result, flags and draw
 * counts. Culling passes a bit mask from parent to child, and a cleared bit means the parent has
 * already settled that plane. The draw walk uses the flags that culling leaves behind and clears
 * them, so Cull has to run before Draw where visibility matters.
 */
#include <cmath>

#include "WorldFixture.h"
#include "world/CControl.h"
#include "world/GNodeData.h"
#include "world/GOccluderVolume.h"
#include "world/GView.h"

namespace {

// A camera at the origin looking along -z with a 100 x 100 viewport and a 90 degree field:
// the side planes are x = +-z and y = +-z, the near plane lies at depth 10, the far plane at 760.
struct WalkTest : WorldFixture {
    WalkTest() : view(&app)
    {
        view.SetPose(IdentityMatrix34());
        view.SetFov(90.0f);
        view.SetViewport(0, 0, 100, 100);
        view.Update(10.0f, 750.0f);
    }
    GView view;
};

TEST_F(WalkTest, BoxesAgainstEachFrustumPlane)
{
    // Bits 0 to 5 stand for near, left, right, far, bottom and top. A box wholly inside a plane
    // clears its bit for the children; only a plane it crosses stays set. The result is 0 inside,
    // 1 crossing, 2 outside.
    struct Case {
        const char* what;
        GVector centre;
        uint32_t result;
        uint32_t maskLeft;   // frustum bits still set for the children
    };
    const Case cases[] = {
        {"inside", {0, 0, -50}, 0, 0},
        {"straddles near", {0, 0, -10}, 1, 1u << 0},
        {"straddles left", {-50, 0, -50}, 1, 1u << 1},
        {"straddles right", {50, 0, -50}, 1, 1u << 2},
        {"straddles far", {0, 0, -760}, 1, 1u << 3},
        {"straddles bottom", {0, -50, -50}, 1, 1u << 4},
        {"straddles top", {0, 50, -50}, 1, 1u << 5},
        {"behind", {0, 0, 50}, 2, 0},
        {"beyond far", {0, 0, -800}, 2, 0},
        {"left", {-80, 0, -50}, 2, 0},
        {"above", {0, 80, -50}, 2, 0},
    };
    for (const Case& c : cases) {
        GNode* n = BoxNode(c.centre, {1, 1, 1});
        // One probe child per plane, outside that plane only: it is found outside exactly when
        // the parent still passes that plane's bit down.
        GNode* probes[6];
        const GVector outside[6] = {{0, 0, -5}, {-90, 0, -50}, {90, 0, -50}, {0, 0, -900}, {0, -90, -50}, {0, 90, -50}};
        for (int i = 0; i < 6; ++i) probes[i] = BoxNode(outside[i], {1, 1, 1}, n);
        n->flags |= kNodeSubtreeWorks;   // walk the children whatever the result
        // All bits set means that nothing has been settled yet, as for a root.
        n->Cull(&view, ~0u);
        EXPECT_EQ(n->VisibilityResult(), c.result) << c.what;
        if (c.result != 2) {
            // A probe whose bit was cleared reports 0 although it really lies outside that plane,
            // which proves the plane was not tested again. Parents found outside are left out,
            // since no mask is expected of them.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(probes[i]->VisibilityResult(), (c.maskLeft >> i) & 1 ? 2u : 0u) << c.what << " plane " << i;
        }
    }
}

TEST_F(WalkTest, HiddenChildrenAreMarkedOutsideUnlessDrawAll)
{
    for (float drawAll : {0.0f, 1.0f}) {
        switches[kSwitchDrawAll] = drawAll;
        // The parent crosses the left plane, while the children at x = -45 lie inside it, so a
        // result of 2 on the hidden child can come only from its being hidden.
        GNode* parent = BoxNode({-50, 0, -50}, {1, 1, 1});
        GNode* hidden = BoxNode({-45, 0, -50}, {1, 1, 1}, parent);
        GNode* below = BoxNode({-45, 0, -50}, {1, 1, 1}, hidden);
        hidden->SetVisible(0);
        below->flags |= 1;   // a stale result stays when the walk does not reach it
        EXPECT_NE(parent->Cull(&view, ~0u), 0);
        if (drawAll == 0.0f) {
            // The hidden child is marked outside without being tested, and the walk stops there,
            // so the node below it keeps its old 1.
            EXPECT_EQ(hidden->VisibilityResult(), 2u);
            EXPECT_EQ(below->VisibilityResult(), 1u);
        } else {
            EXPECT_EQ(hidden->VisibilityResult(), 0u);
            EXPECT_TRUE(hidden->flags & kNodeSeen);
        }
    }
}

// A volume hiding everything at z <= -100.
GOccluderVolume Wall()
{
    GOccluderVolume v;
    v.planeCount = 1;
    // A point is on the hidden side when normal x point is at least the distance: z = -200 gives
    // 200 against 100 and is hidden, z = -50 gives 50 and is not.
    v.SetPlane(0, {0, 0, -1}, 100.0f);
    v.active = 1;
    return v;
}

TEST_F(WalkTest, OccludersHideBoxesExceptThroughActiveHoles)
{
    GOccluderVolume wall = Wall();
    GOccluderVolume hole;
    hole.planeCount = 1;
    hole.SetPlane(0, {1, 0, 0}, -10.0f);   // x >= -10
    app.occluderVolumes = {&wall};
    // The count is kept apart from the list and must be set with it.
    app.activeOccluderCount = 1;

    // A hole works against its wall: a box wholly inside an active hole is visible again, and one
    // across the hole's edge counts as crossing.
    struct Case {
        const char* what;
        GVector centre;
        int holeActive;
        uint32_t result;
    };
    const Case cases[] = {
        {"in front of the wall", {0, 0, -50}, 0, 0},
        {"behind the wall", {0, 0, -200}, 0, 2},
        {"across the wall", {0, 0, -100}, 0, 1},
        {"behind, seen through the hole", {0, 0, -200}, 1, 0},
        {"behind, hole inactive", {0, 0, -200}, 0, 2},
        {"behind, across the hole's edge", {-10, 0, -200}, 1, 1},
    };
    for (const Case& c : cases) {
        wall.firstHole = c.holeActive ? &hole : nullptr;
        hole.active = c.holeActive;
        GNode* n = BoxNode(c.centre, {1, 1, 1});
        n->Cull(&view, ~0u);
        EXPECT_EQ(n->VisibilityResult(), c.result) << c.what;
    }
}

TEST_F(WalkTest, OccluderPlanesWithBitsAreClearedForTheChildren)
{
    // A volume owning mask bit 6: a parent wholly behind its plane clears the bit, so a child
    // in front of the wall (which alone would not be hidden) is not tested against it again.
    GOccluderVolume wall = Wall();
    // Bits 0 to 5 belong to the frustum, so 6 is the first one free for an occluder plane. The
    // first bit and the mask must agree.
    wall.firstPlaneBit = 6;
    wall.planeMask = 1u << 6;
    app.occluderVolumes = {&wall};
    app.activeOccluderCount = 1;
    // The mask is both input and output: the test clears the bits of planes the box is wholly
    // behind.
    uint32_t mask = ~0u;
    EXPECT_EQ(wall.TestBoxMasked({0, 0, -200}, {1, 1, 1}, mask), 2);
    EXPECT_FALSE(mask & (1u << 6));
    uint32_t fresh = ~0u;
    EXPECT_EQ(wall.TestBoxMasked({0, 0, -50}, {1, 1, 1}, fresh), 0);
    // The same box gives 0 with a fresh mask but 2 here, because the cleared bit carries over the
    // verdict of the parent.
    EXPECT_EQ(wall.TestBoxMasked({0, 0, -50}, {1, 1, 1}, mask), 2);
}

TEST_F(WalkTest, SphereNodesTestAtMostFourActiveVolumes)
{
    GOccluderVolume volumes[5] = {Wall(), Wall(), Wall(), Wall(), Wall()};
    for (GOccluderVolume& v : volumes) app.occluderVolumes.push_back(&v);
    app.activeOccluderCount = 5;
    struct Case {
        int activeIndex;   // the one active volume, -1 none
        uint32_t result;
    };
    // The limit counts places in the list, not active volumes: the wall at index 4 is the only
    // active one in its case and still goes untested. Index 3 is the last that can hide the node.
    for (Case c : {Case{-1, 0}, Case{4, 0}, Case{3, 2}, Case{0, 2}}) {
        for (int i = 0; i < 5; ++i) volumes[i].active = i == c.activeIndex;
        GNode* n = Node();
        n->SetLocalMatrix(Translation(0, 0, -200));
        // Only a radius is set and no box, so the node is tested as a sphere.
        n->radius = 1.0f;
        n->Cull(&view, ~0u);
        EXPECT_EQ(n->VisibilityResult(), c.result) << c.activeIndex;
    }
}

TEST_F(WalkTest, AnObjectBehindAPlaneItsNodeStraddlesIsNotDrawn)
{
    for (float x : {-100.0f, -45.0f}) {
        // The box spans x from -80 to -40, across the left plane at -50. The matrix set next moves
        // only the object, to -100 (wholly outside) or -45 (inside), so node and object can get
        // different answers.
        GNode* n = BoxNode({-60, 0, -50}, {20, 1, 1});
        n->SetLocalMatrix(Translation(x, 0, -50));
        auto* obj = new TestObject(&app);
        n->SetObject(obj);
        n->Cull(&view, ~0u);
        ASSERT_EQ(n->VisibilityResult(), 1u);
        EXPECT_EQ((n->flags & kNodeSeen) != 0, x == -45.0f);
        n->Draw(&view, 0);
        EXPECT_EQ(obj->draws, x == -45.0f ? 1 : 0);
        // Drawing clears the frame's flags even when the object was skipped, so no result leaks
        // into the next frame.
        EXPECT_EQ(n->flags & kNodeFrameBits, 0u);
    }
}

TEST_F(WalkTest, LightingAndDrawingWalksKeepTheMatrixStackBalanced)
{
    // Deeper than the renderer's stack: refused pushes are not popped.
    GNode* root = Node();
    GNode* n = root;
    std::vector<TestObject*> objects;
    // A level-0 shadow model: 12 directions, 12 extents.
    uint8_t key[48] = {};
    key[44] = 12;
    const std::vector<uint8_t> extents(12 * 16);
    for (int i = 0; i < 45; ++i) {
        n = Node(nullptr, n);
        n->SetLocalMatrix(Translation(0, 0, -1));
        objects.push_back(new TestObject(&app));
        n->SetObject(objects.back());
        n->flags |= kNodeShadowCaster;
        auto* caster = new GShadowCaster(&app);
        ASSERT_EQ(caster->Setup(key, extents.data()), 1);
        n->AddData(caster);
    }
    shadow.active = 1;
    rend.ResetQueues();
    ASSERT_EQ(rend.PushMatrix(IdentityMatrix34(), 0), 1);   // the camera's level
    root->CalcLights(&view, 1, 1);
    // Forty-five nested nodes overflow the stack. If a refused push were popped all the same, the
    // depth would end below the camera's level.
    EXPECT_EQ(rend.MatrixDepth(), 1);
    for (TestObject* o : objects) EXPECT_EQ(o->lit, 1);
    EXPECT_EQ(root->FirstChild()->matrixIndex, 1);
    EXPECT_EQ(root->Draw(&view, 1), 1);
    for (TestObject* o : objects) EXPECT_EQ(o->draws, 1);
    // Casters are queued at all depths, including those whose matrix push was refused.
    EXPECT_EQ(shadow.QueueLength(), 45);
}

TEST_F(WalkTest, HiddenAndInvisibleNodesAreNeitherLitNorDrawn)
{
    struct Case {
        uint32_t flags;
        float drawAll;
        int lit, drawn;
    };
    // The draw-all switch overrides hidden and invisible, for lighting as well as drawing. A
    // disabled node is still lit but not drawn.
    for (Case c : {Case{kNodeHidden, 0, 0, 0}, Case{kNodeHidden, 1, 1, 1}, Case{kNodeInvisible, 0, 0, 0},
                   Case{kNodeInvisible, 1, 1, 1}, Case{kNodeDisabled, 0, 1, 0}}) {
        switches[kSwitchDrawAll] = c.drawAll;
        GNode* n = Node();
        auto* obj = new TestObject(&app);
        n->SetObject(obj);
        n->flags |= c.flags;
        rend.ResetQueues();
        n->CalcLights(&view, 1, 0);
        n->Draw(&view, 1);
        EXPECT_EQ(obj->lit, c.lit) << std::hex << c.flags << " " << c.drawAll;
        EXPECT_EQ(obj->draws, c.drawn) << std::hex << c.flags << " " << c.drawAll;
        EXPECT_EQ(rend.MatrixDepth(), 0);
    }
}

TEST_F(WalkTest, WorldBoxRadiusIsTheFarthestCorner)
{
    GNode* n = Node();
    // The radius is measured from the node's origin, not from the centre of the box: the corner
    // (1, 2, 3) is sqrt(1 + 4 + 9) away.
    n->SetObject(new TestObject(&app, kObjBase, {{0, 0, 0}, {1, 2, 3}}));
    n->UpdateWorldBox();
    EXPECT_TRUE(n->flags & kNodeBoxValid);
    EXPECT_FLOAT_EQ(n->radius, std::sqrt(14.0f));
    EXPECT_FLOAT_EQ(n->boxCentre.z, 1.5f);

    // With no object anywhere in the subtree there is nothing to enclose, so the radius stays 0
    // and the box is not marked valid.
    GNode* empty = Node();
    Node(nullptr, empty);
    empty->UpdateBoundsTree();
    EXPECT_EQ(empty->radius, 0.0f);
    EXPECT_FALSE(empty->flags & kNodeBoxValid);
    Box3 local;
    empty->CalcBounds(local);
    EXPECT_EQ(empty->radius, 0.0f);
}

TEST_F(WalkTest, LocalBoundsTakeChildrenThroughTheirMatrices)
{
    GNode* parent = Node();
    GNode* child = Node(nullptr, parent);
    Matrix34 m = Translation(10, 0, 0);
    // These rows send a child point (x, y, z) to (10 - y, x, z). The box 0..2 by 0..1 by 0..1 thus
    // becomes x 9..10, y 0..2, z 0..1, with its farthest corner at (10, 2, 1).
    m.R = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    child->SetLocalMatrix(m);
    child->SetObject(new TestObject(&app, kObjBase, {{0, 0, 0}, {2, 1, 1}}));
    Box3 box;
    parent->CalcBounds(box);
    EXPECT_FLOAT_EQ(box.minimum.x, 9.0f);
    EXPECT_FLOAT_EQ(box.maximum.x, 10.0f);
    EXPECT_FLOAT_EQ(box.minimum.y, 0.0f);
    EXPECT_FLOAT_EQ(box.maximum.y, 2.0f);
    EXPECT_FLOAT_EQ(parent->radius, std::sqrt(100.0f + 4.0f + 1.0f));
}

TEST_F(WalkTest, RefreshBoundsStopsAtTheFirstUnchangedAncestor)
{
    GNode* top = Node();
    GNode* root = Node(nullptr, top);
    GNode* big = Node(nullptr, root);
    big->SetObject(new TestObject(&app, kObjBase, {{-100, -100, -100}, {100, 100, 100}}));
    GNode* mid = Node(nullptr, root);
    GNode* leaf = Node(nullptr, mid);
    auto* obj = new TestObject(&app);
    leaf->SetObject(obj);
    top->UpdateBoundsTree();
    EXPECT_FLOAT_EQ(mid->boxHalf.x, 1.0f);
    top->boxHalf.x = -7.0f;   // marks whether the walk reached it

    // The leaf and mid grow to 2, but root already reaches 100 because of big. Its box does not
    // change, so the walk ends there and the marker in top survives.
    obj->box = {{-2, -2, -2}, {2, 2, 2}};
    leaf->RefreshBounds();
    EXPECT_FLOAT_EQ(leaf->boxHalf.x, 2.0f);
    EXPECT_FLOAT_EQ(mid->boxHalf.x, 2.0f);
    EXPECT_FLOAT_EQ(root->boxHalf.x, 100.0f);
    EXPECT_FLOAT_EQ(top->boxHalf.x, -7.0f);
}

TEST_F(WalkTest, ControlledNodesUseACubeAroundTheirPosition)
{
    // The control does nothing; its presence alone makes the node count as controlled.
    struct Driver : CControl {
    } control;
    GNode* n = Node();
    n->SetLocalMatrix(Translation(5, 0, 0));
    n->SetObject(new TestObject(&app, kObjBase, {{0, 0, 0}, {1, 1, 1}}));
    n->SetController(&control);
    n->UpdateWorldBox();
    EXPECT_FALSE(n->flags & kNodeBoxValid);
    // The centre is the node's position 5, not the middle of the object's box at 5.5. A cube as
    // wide as the radius in each direction still holds the object when the controller turns it.
    EXPECT_FLOAT_EQ(n->boxCentre.x, 5.0f);
    EXPECT_FLOAT_EQ(n->boxHalf.y, n->radius);
}

} // namespace
