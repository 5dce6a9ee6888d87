/*
 * Checks whole frames of a world and the queries made against its roots: pass order, sky,
 * overlays, visible roots, light picking, segments, shadows and collisions. A renderer that writes
 * its calls to a text log, counting objects and a recording physics world are wired into the
 * world's context before the first view is added. Frame tests call Draw or DrawView and compare
 * the log; visibility-based queries need the Cull helper first, since they go over the roots the
 * last cull found. Collision queries use a separate list of collidable roots that AddRoot fills.
 */
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "world/CControl.h"
#include "world/light/GLight.h"
#include "world/GLodNode.h"
#include "world/GSegment.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {

// Logs the frame's passes in order: cameras, clears, fills, sky boxes and patch passes.
class DrawRend : public WorldRend {
public:
    int SetCamera(const GRect& viewport, float fov, float nearPlane, const Matrix34& camera, int a, int b) override
    {
        Log("Camera %g", fov);
        // Forwarding keeps the base class's recording of cameras working; the passes below are
        // only logged.
        return WorldRend::SetCamera(viewport, fov, nearPlane, camera, a, b);
    }
    // The arguments say whether colour and depth are cleared, so "Clear 0 1" keeps the picture and
    // resets depth alone.
    void Clear(int colour, int depth) override { Log("Clear %d %d", colour, depth); }
    void DrawFade(const float* c, float strength) override
    {
        Log("Fill %g %g %g %g at %g", c[0], c[1], c[2], c[3], strength);
    }
    void DrawSkyBox(const GRendView*, int depthTest) override { Log("Sky %d", depthTest); }
    void DrawPatches(const GRendView*, int reduced) override { Log("Patches %d", reduced); }
    void DrawPatchesBlended(const GRendView*, int reduced) override { Log("Blended %d", reduced); }

    int Count(const std::string& call) const { return static_cast<int>(std::count(log.begin(), log.end(), call)); }
    // Gives the position of the first matching call, or -1 if there is none. Check for -1 before
    // comparing two positions, since it would sort ahead of everything.
    int Index(const std::string& call) const
    {
        auto it = std::find(log.begin(), log.end(), call);
        return it == log.end() ? -1 : static_cast<int>(it - log.begin());
    }

    std::vector<std::string> log;

private:
    // The attribute counts the hidden this as argument 1, so the format is 2 and the values begin
    // at 3.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[96];
        va_list args;
        va_start(args, format);
        // A line longer than the buffer is cut off, not written past its end. %g drops trailing
        // zeros, so a field of 90.0 is logged as "Camera 90".
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        log.emplace_back(line);
    }
};

// A shadow receiver that refuses the shadow when told to, counting the offers.
class Receiver : public TestObject {
public:
    using TestObject::TestObject;
    int ReceiveShadow(const GShadowVolume&, const GVector*, GNode*) override
    {
        // Counted before the answer, so refused offers are included.
        ++offers;
        return refuses ? 0 : 1;
    }
    void Collide(GNode*, GCollisionQuery&) override { ++collisions; }
    int refuses = 0;
    int offers = 0;
    int collisions = 0;
};

// A physics world that records the nodes the triangle collision was asked about.
struct Physics : GPhysicsWorld {
    CRigidBodyBase* NewRigidBody() override { return nullptr; }
    void AddControl(CControl*) override {}
    // Only the second body is recorded: it is the candidate, and the first is the one asking. Both
    // kinds of mesh test share one list, so a test need not know which was chosen.
    void CollideObjectMeshes(GColRigidBody&, GColRigidBody& b) override { tested.push_back(b.node); }
    void CollideBodyMeshes(GColRigidBody&, GColRigidBody& b) override { tested.push_back(b.node); }
    std::vector<GNode*> tested;
};

// A world with a recording renderer and one view at the origin looking along -z.
struct WorldDrawTest : ::testing::Test {
    WorldDrawTest()
    {
        world.context.rend = &rend;
        world.context.switches = switches;
        world.context.shadow = &shadow;
        world.context.physics = &physics;
        world.context.clockMs = [this] { return now; };
        // The view comes after the context is filled in, since views are made from it.
        view = AddView(0);
    }
    GView* AddView(int priority)
    {
        GView* v = world.AddView(nullptr);
        v->SetPose(IdentityMatrix34());
        v->SetFov(90.0f);
        v->SetViewport(0, 0, 100, 100);
        // The fixture's own view has priority 0, so views added with 1 come after it in a frame.
        v->SetPriority(priority);
        return v;
    }
    // A root of the world holding a counting object in a 2-unit box at `at`.
    GNode* Root(const GVector& at, TestObject* object = nullptr)
    {
        auto* n = new GNode(&world.context);
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        n->SetLocalMatrix(m);
        n->SetObject(object ? object : new TestObject(&world.context));
        // The box is given in world space and by hand, so culling does not depend on the object's
        // bounds. The radius 1.8 is just above sqrt(3) = 1.73, the distance from the centre to a
        // corner.
        n->boxCentre = at;
        n->boxHalf = {1, 1, 1};
        n->radius = 1.8f;
        n->flags |= kNodeBoxValid;
        world.AddRoot(n);
        return n;
    }
    // The cast is valid only for nodes whose object is a TestObject or derives from it, as Root
    // ensures.
    static TestObject* Obj(GNode* n) { return static_cast<TestObject*>(n->GetObject()); }
    void Cull()
    {
        // Culling reads the planes that Update builds, so the order matters. World::Draw is not
        // involved, which lets queries be tested without a frame.
        view->Update(0.0f, 900.0f);
        world.CullNodes(view);
    }

    float switches[kSwitchCount] = {};
    DrawRend rend;
    GShadow shadow;
    Physics physics;
    uint64_t now = 1000;
    // Declared after the renderer, shadow and physics it points to, so it is destroyed before
    // them.
    GWorld world;
    GView* view;
};

TEST_F(WorldDrawTest, InactiveWorldDrawsOnlyTheGreyFillAndEachViewsFade)
{
    GNode* root = Root({0, 0, -20});
    GView* second = AddView(1);
    const float black[4] = {0, 0, 0, 1};
    // Direction 1 starts at strength 0, and the clock does not move in this test; hence the "at 0"
    // in the log.
    second->StartFade(black, 1, 2.0f, 0);
    world.SetActive(0);
    EXPECT_EQ(world.Draw(), 1);

    const std::vector<std::string> expected = {
        "Camera 90", "Fill 0.2 0.2 0.2 1 at 1",                 // first view: fill, no fade running
        "Camera 90", "Fill 0.2 0.2 0.2 1 at 1", "Fill 0 0 0 1 at 0",   // second: fill, then its fade
    };
    EXPECT_EQ(rend.log, expected);
    // An inactive world does not reach its roots at all, though this one stands in full view.
    EXPECT_EQ(Obj(root)->draws, 0);
    EXPECT_EQ(Obj(root)->lit, 0);
}

TEST_F(WorldDrawTest, SkyBoxIsDrawnAfterOpaquePatchesOnlyWithoutDistanceFade)
{
    // The fade scale is 1 / (900 x (1 - alphaDistance)): 0.5 gives 1 / 450. At 1 the range would
    // be zero, so 0.0001 takes its place as divisor.
    struct Case {
        float alphaDistance;
        const char* sky;
        bool skyFirst;
        float fadeScale;
    };
    const Case cases[] = {
        {1.0f, "Sky 1", false, 1.0f / 0.0001f},
        {0.5f, "Sky 0", true, 1.0f / 450.0f},
        {0.0f, "Sky 0", true, 1.0f / 900.0f},
    };
    Root({0, 0, -20});
    for (const Case& c : cases) {
        rend.log.clear();
        world.context.level.alphaDistance = c.alphaDistance;
        world.Draw();
        SCOPED_TRACE(c.alphaDistance);
        EXPECT_EQ(rend.Count(c.sky), 1);
        // Exactly one sky pass may run, whichever depth argument it gets.
        EXPECT_EQ(rend.Count("Sky 0") + rend.Count("Sky 1"), 1);
        const int sky = rend.Index(c.sky), patches = rend.Index("Patches 0");
        // A missing patch pass would give -1 and make the order check below meaningless.
        ASSERT_GE(patches, 0);
        EXPECT_EQ(sky < patches, c.skyFirst);
        // The mesh fade reads the alpha-distance factor the frame stored.
        EXPECT_NEAR(world.context.mesh.fadeScale, c.fadeScale, c.fadeScale * 1e-3f);
        EXPECT_EQ(world.context.mesh.alphaDistance, c.alphaDistance);
    }
}

TEST_F(WorldDrawTest, FrameOrderForTwoViews)
{
    GNode* root = Root({0, 0, -20});
    AddView(1);
    world.Draw();
    // Colour and depth are cleared once for the whole frame, and then each view runs its full set
    // of passes before the next begins. The closing depth clear lets overlays be drawn over the
    // finished scene.
    const std::vector<std::string> expected = {
        "Clear 1 1",
        "Camera 90", "Patches 0", "Sky 1", "Blended 0",
        "Camera 90", "Patches 0", "Sky 1", "Blended 0",
        "Clear 0 1",   // the overlay pass: no view has an overlay
    };
    EXPECT_EQ(rend.log, expected);
    // Lighting and drawing both run once per view, so two views give two of each.
    EXPECT_EQ(Obj(root)->draws, 2);
    EXPECT_EQ(Obj(root)->lit, 2);
}

TEST_F(WorldDrawTest, SkyObjectStandsAtEachViewsCameraUnturned)
{
    GNode* sky = Root({0, 0, -20});
    Matrix34 turned = IdentityMatrix34();
    // Swapping the x and y axes gives the node a rotation that the frame must remove.
    turned.R.m[0] = turned.R.m[4] = 0.0f;
    turned.R.m[1] = turned.R.m[3] = 1.0f;
    sky->SetLocalMatrix(turned);
    world.context.level.skyNode = sky;
    std::vector<GVector> seen;
    struct Watch : TestObject {
        using TestObject::TestObject;
        int Draw(GView*, GNode* node) override
        {
            // The position is taken during the draw because the same node is moved for each view,
            // and only the last place would be left after the frame.
            at->push_back(node->world.t);
            return 1;
        }
        std::vector<GVector>* at = nullptr;
    };
    auto* watch = new Watch(&world.context);
    watch->at = &seen;
    sky->SetObject(watch);
    GView* second = AddView(1);
    Matrix34 pose = IdentityMatrix34();
    pose.t = {0, 0, 5};
    second->SetPose(pose);
    world.Draw();
    // Two draws for two views also shows that the sky node, though it is a root, is not drawn a
    // second time with the others.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].z, 0.0f);
    EXPECT_EQ(seen[1].z, 5.0f);
    // The swapped axes are gone: the sky follows the camera's position but keeps an identity
    // rotation.
    EXPECT_EQ(sky->local.R.m[0], 1.0f);
    EXPECT_EQ(sky->local.R.m[1], 0.0f);
}

TEST_F(WorldDrawTest, NoHudNeitherPlacesNorDrawsOverlaysNorClearsDepthAgain)
{
    Root({0, 0, -20});
    auto* arrow = new GNode(&world.context);
    arrow->SetObject(new TestObject(&world.context));
    world.AddRoot(arrow);
    view->SetOverlay(arrow);

    for (int noHud : {0, 1}) {
        SCOPED_TRACE(noHud);
        switches[kSwitchNoHud] = static_cast<float>(noHud);
        // Back at the origin, so that any nonzero coordinate after the frame shows the overlay was
        // placed.
        arrow->SetLocalMatrix(IdentityMatrix34());
        Obj(arrow)->draws = 0;
        rend.log.clear();
        world.Draw();
        const bool placed = arrow->local.t.x != 0.0f || arrow->local.t.y != 0.0f || arrow->local.t.z != 0.0f;
        EXPECT_EQ(placed, !noHud);
        EXPECT_EQ(Obj(arrow)->draws, noHud ? 0 : 1);   // culling never draws it: it is disabled
        EXPECT_EQ(rend.Count("Clear 0 1"), noHud ? 0 : 1);
        EXPECT_EQ(rend.Count("Camera 30"), noHud ? 0 : 1);
        // The overlay pass runs the patch passes again with the reduced argument 1, which tells
        // them apart in the log from the scene's "Patches 0".
        EXPECT_EQ(rend.Count("Patches 1"), noHud ? 0 : 1);
        EXPECT_EQ(rend.Count("Blended 1"), noHud ? 0 : 1);
    }
}

TEST_F(WorldDrawTest, DrawAllShowsHiddenRootsButNeverDisabledOnes)
{
    GNode* plain = Root({0, 0, -20});
    // Three units to the side at depth 20 is well inside the 90 degree field, so only the flags
    // can keep these roots from being drawn.
    GNode* hidden = Root({3, 0, -20});
    hidden->flags |= kNodeHidden;
    GNode* disabled = Root({-3, 0, -20});
    disabled->flags |= kNodeDisabled;
    for (int drawAll : {0, 1}) {
        SCOPED_TRACE(drawAll);
        switches[kSwitchDrawAll] = static_cast<float>(drawAll);
        for (GNode* n : {plain, hidden, disabled}) Obj(n)->draws = 0;
        world.Draw();
        EXPECT_EQ(Obj(plain)->draws, 1);
        EXPECT_EQ(Obj(hidden)->draws, drawAll);
        EXPECT_EQ(Obj(disabled)->draws, 0);
        // The hidden root joins the visible list only under draw-all, and the disabled one never
        // does.
        EXPECT_EQ(world.VisibleCount(), 1 + drawAll);
    }
}

TEST_F(WorldDrawTest, VisibleArrayHoldsMoreThanTwoThousandRoots)
{
    std::vector<GNode*> roots;
    // A 50 x 50 grid from -25 to 24 in x and y. At depth 100 the field reaches 100 to each side,
    // so all of the roots are in view.
    for (int i = 0; i < 2500; ++i) roots.push_back(Root({static_cast<float>(i % 50) - 25.0f, static_cast<float>(i / 50) - 25.0f, -100}));
    std::vector<std::string> lines;
    world.context.debugLine = [&lines](const char* line) { lines.emplace_back(line); };
    world.Draw();
    EXPECT_EQ(world.VisibleCount(), 2500);
    int drawn = 0;
    for (GNode* n : roots) drawn += Obj(n)->draws;
    EXPECT_EQ(drawn, 2500);
    // The debug callback gets a single line for the frame, holding the visible count.
    EXPECT_EQ(lines, std::vector<std::string>{"Objects 2500"});
}

TEST_F(WorldDrawTest, DrawViewRunsOnePipelineWithoutOverlaysOrClearingColour)
{
    GNode* root = Root({0, 0, -20});
    GView* other = AddView(1);
    EXPECT_EQ(world.DrawView(other), 1);
    // Compared with Draw there is no colour clear, no sky box pass and no overlay pass. One camera
    // line shows that the other view is left alone.
    const std::vector<std::string> expected = {"Clear 0 1", "Camera 90", "Patches 0", "Blended 0"};
    EXPECT_EQ(rend.log, expected);
    EXPECT_EQ(Obj(root)->draws, 1);
}

TEST(PlaneSelectors, PositiveComponentsSelectTheFirstThreeBytes)
{
    const GVector normals[2] = {{1, -1, 0}, {-0.5f, 0.0f, 2.0f}};
    GPlaneSelector s[2];
    WritePlaneSelectors(normals, s, 2);
    // The last three bytes are the opposite of the first three. Zero does not count as positive:
    // (1, -1, 0) selects 1, 0, 0 and then 0, 1, 1.
    const uint8_t first[6] = {1, 0, 0, 0, 1, 1};
    const uint8_t second[6] = {0, 0, 1, 1, 1, 0};
    EXPECT_TRUE(std::equal(first, first + 6, s[0].select));
    EXPECT_TRUE(std::equal(second, second + 6, s[1].select));
}

// ---- light picking ----

struct PickTest : WorldDrawTest {
    // A registered light at `at`; local lights have kind 1.
    GNode* Light(int kind, float intensity, const GVector& at)
    {
        auto* light = new GLight(&world.context);
        light->lightKind = kind;
        light->intensity = intensity;
        light->attenuation[0] = 1.0f;
        light->attenuation[1] = 0.1f;
        light->attenuation[2] = 0.0f;
        auto* n = new GNode(&world.context);
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        n->SetLocalMatrix(m);
        n->SetObject(light);
        world.AddObject(n, 0);
        return n;
    }
};

TEST_F(PickTest, AFullArrayLooksAtNoFurtherLight)
{
    GNode* target = Root({0, 0, 0});
    GNode* weak = Light(1, 1.0f, {10, 0, 0});
    GNode* strong = Light(1, 10.0f, {0, 10, 0});
    // Heavier than the weak light, yet it is not chosen: the first two registered lights have
    // filled the array by the time it is reached. The result is still sorted, with the strong one
    // first.
    Light(1, 5.0f, {0, 0, 10});   // medium, registered last
    GNode* out[2] = {};
    ASSERT_EQ(world.PickLights(target, out, 2), 2);
    EXPECT_EQ(out[0], strong);
    EXPECT_EQ(out[1], weak);
}

TEST_F(PickTest, GlobalLightLeadsThenLocalLightsByWeightEachOnce)
{
    GNode* target = Root({0, 0, 0});
    // Intensities 1, 2, 3, 4 at distances 10, 8, 6, 4: both factors raise the weight, so the
    // expected order is the reverse of this list.
    std::vector<GNode*> local;
    // Ascending weight: stronger and nearer in turn (Manhattan distance).
    for (int i = 0; i < 4; ++i) local.push_back(Light(1, 1.0f + i, {10.0f - 2 * i, 0, 0}));
    GNode* global = Light(0, 1.0f, {0, 0, 0});   // directional: goes to the front of the list
    GNode* out[8] = {};
    // There is room for eight, so the count of five also shows that no light is entered twice.
    ASSERT_EQ(world.PickLights(target, out, 8), 5);
    const std::vector<GNode*> expected = {global, local[3], local[2], local[1], local[0]};
    EXPECT_EQ(std::vector<GNode*>(out, out + 5), expected);
}

TEST_F(PickTest, EqualWeightsKeepListOrder)
{
    GNode* target = Root({0, 0, 0});
    GNode* a = Light(1, 2.0f, {4, 0, 0});
    // |4| and |-4| give the same distance, so only the order of registration can decide.
    GNode* b = Light(1, 2.0f, {0, -4, 0});   // same Manhattan distance, same weight
    GNode* out[4] = {};
    ASSERT_EQ(world.PickLights(target, out, 4), 2);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    // With no room the pick returns 0.
    EXPECT_EQ(world.PickLights(target, out, 0), 0);
}

TEST_F(PickTest, MeshLightingPicksThroughTheWorldWithAxisAndIntensity)
{
    GNode* target = Root({0, 0, 0});
    GNode* sun = Light(0, 0.75f, {0, 0, 0});
    Matrix34 m = IdentityMatrix34();
    // The z row becomes (0, 0.6, 0.8), already of length 1, and comes back unchanged as the picked
    // light's axis.
    m.R.m[6] = 0.0f;
    m.R.m[7] = 0.6f;
    m.R.m[8] = 0.8f;
    sun->SetLocalMatrix(m);
    GPickedLight picked[8];
    // The fixture never sets this hook; the world must have installed it for mesh lighting to
    // reach its lights.
    ASSERT_TRUE(world.context.mesh.pickLights);
    ASSERT_EQ(world.context.mesh.pickLights(target, picked, 8), 1);
    EXPECT_EQ(picked[0].node, sun);
    EXPECT_FLOAT_EQ(picked[0].axis.y, 0.6f);
    EXPECT_FLOAT_EQ(picked[0].axis.z, 0.8f);
    EXPECT_FLOAT_EQ(picked[0].intensity, 0.75f);
}

// ---- segments, shadows and collisions ----

TEST_F(WorldDrawTest, SegmentsTestVisibleRootsOrAllRoots)
{
    // Both blockers stand across the segment from (0, 0, 5) to (0, 0, -60); the second is
    // visible only through the first's flag, the third is behind the camera.
    GNode* front = Root({0, 0, -20});
    // Its box covers z from 2 to 4, behind a camera that looks along -z, so culling leaves it out
    // while the segment still runs through it.
    GNode* behind = Root({0, 0, 3});
    Obj(behind)->blocks = 1;
    Cull();
    ASSERT_EQ(world.VisibleCount(), 1);
    const GVector a{0, 0, 5}, b{0, 0, -60};
    // The last argument chooses the roots: 0 asks only those the last cull found visible, 1 asks
    // all of them.
    EXPECT_EQ(world.IsSegmentClear(a, b, nullptr, 0), 1);   // the blocker is not visible
    EXPECT_EQ(world.IsSegmentClear(a, b, nullptr, 1), 0);

    Obj(front)->blocks = 1;
    EXPECT_EQ(world.IsSegmentClear(a, b, nullptr, 0), 0);
    front->flags |= kNodeOverlay;   // overlays never block what the view sees
    EXPECT_EQ(world.IsSegmentClear(a, b, nullptr, 0), 1);
    // Still blocked, by the root behind the camera, whose blocking was switched on at the start.
    EXPECT_EQ(world.IsSegmentClear(a, b, nullptr, 1), 0);
    // A segment that misses both boxes.
    EXPECT_EQ(world.IsSegmentClear({10, 10, 5}, {10, 10, -60}, nullptr, 1), 1);
}

TEST_F(WorldDrawTest, ShadowsSkipTheCasterAndStopAtTheFirstRefusal)
{
    auto* casterObject = new Receiver(&world.context);
    // The caster would refuse its own shadow if asked, so a result of 1 proves that it was
    // skipped.
    casterObject->refuses = 1;
    GNode* caster = Root({0, 0, -20}, casterObject);
    auto* groundObject = new Receiver(&world.context);
    Root({4, 0, -20}, groundObject);
    Cull();
    ASSERT_EQ(world.VisibleCount(), 2);
    GShadowVolume volume{};
    for (int i = 0; i < 3; ++i) {
        volume.minimum[i] = -1.0f;
        volume.maximum[i] = 1.0f;
    }
    const GVector corners[8] = {};
    EXPECT_EQ(world.CastShadow(volume, corners, caster), 1);
    EXPECT_EQ(casterObject->offers, 0);
    EXPECT_EQ(groundObject->offers, 1);

    Cull();
    groundObject->refuses = 1;
    // One refusal makes the whole result 0.
    EXPECT_EQ(world.CastShadow(volume, corners, caster), 0);
    Cull();
    // Roots are listed newest first: the ground refuses before the caster is asked.
    EXPECT_EQ(world.CastShadow(volume, corners, nullptr), 0);
    // One offer for each of the three casts. In the last one no node is skipped, yet the caster is
    // not asked, since the refusal before it ended the loop.
    EXPECT_EQ(groundObject->offers, 3);
    EXPECT_EQ(casterObject->offers, 0);
}

TEST_F(WorldDrawTest, CollisionQueriesFilterRootsByFlagsAndOwnNode)
{
    // A root flagged for physics still answers queries but is left out of the object collision,
    // and the asking node is left out of both.
    struct Case {
        uint32_t flags;
        bool own;
        bool query;    // CollideQuery reaches it
        bool object;   // CollideWithObjects reaches it
    };
    const Case cases[] = {
        {kNodeCollidable, false, true, true},
        {kNodeCollidable, true, false, false},
        {kNodeCollidable | kNodePhysics, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each case starts without the roots of the one before, so the recorded nodes can come
        // only from this case.
        world.Clear();
        physics.tested.clear();
        auto* object = new Receiver(&world.context);
        auto* n = new GNode(&world.context);
        n->SetObject(object);
        n->radius = 5.0f;
        n->flags |= c.flags;
        world.AddRoot(n);   // collidable: also on the collidable list
        ASSERT_TRUE(n->flags & kNodeSubtreeCollidable);
        // A root without the collidable flag. The exact comparison of the tested nodes below would
        // fail if it were ever asked.
        auto* loose = new GNode(&world.context);
        loose->SetObject(new Receiver(&world.context));
        world.AddRoot(loose);

        GCollisionQuery query;
        query.kind = 1;
        query.segment.skip = c.own ? n : nullptr;
        world.CollideQuery(query);
        EXPECT_EQ(object->collisions, c.query ? 1 : 0);

        GNode body(&world.context);
        // Body and root are both at the origin with radii 1 and 5, so they overlap and distance
        // cannot be the reason for a missing test.
        body.radius = 1.0f;
        GColRigidBody record;
        record.node = c.own ? n : &body;
        world.CollideWithObjects(record);
        EXPECT_EQ(physics.tested, c.object ? std::vector<GNode*>{n} : std::vector<GNode*>{});
    }
    // A root whose subtree lost its collision flag is not asked, though still listed.
    world.Clear();
    auto* object = new Receiver(&world.context);
    auto* n = new GNode(&world.context);
    n->SetObject(object);
    n->flags |= kNodeCollidable;
    world.AddRoot(n);
    // Cleared after AddRoot, so the root is already on the collidable list and only the check made
    // during the query can turn it away.
    n->flags &= ~kNodeSubtreeCollidable;
    GCollisionQuery query;
    query.kind = 1;
    world.CollideQuery(query);
    EXPECT_EQ(object->collisions, 0);
}

// A truck asks for the roots near it once and its wheels' segments then go to those alone: every
// segment within the sphere must reach the same roots as it does through the whole list.
TEST_F(WorldDrawTest, SegmentsWithinASphereReachTheSameRootsThroughItsNearRoots)
{
    world.Clear();
    auto collidable = [&](GNode* n, float x) {
        Matrix34 m = IdentityMatrix34();
        m.t = {x, 0.0f, 0.0f};
        n->SetLocalMatrix(m);
        n->radius = 1.8f;
        // The flag must be set before AddRoot, which puts the node on the collidable list by
        // looking at it.
        n->flags |= kNodeCollidable;
        world.AddRoot(n);
        return n;
    };
    // Sphere of radius 2 at the origin: roots at 3 and 3.79 can be touched by a segment end at
    // x = 2; those at 5.5 and 40 cannot.
    const float xs[] = {0.0f, 3.0f, 3.79f, 5.5f, 40.0f};
    std::vector<Receiver*> objects;
    std::vector<GNode*> nodes;
    for (float x : xs) {
        auto* n = new GNode(&world.context);
        objects.push_back(new Receiver(&world.context));
        n->SetObject(objects.back());
        nodes.push_back(collidable(n, x));
    }
    // A level-of-detail root asks its finest level even when its own sphere is far away.
    auto* lod = new GLodNode(&world.context);
    lod->SetLevelCount(1);
    auto* level = new GNode(&world.context);
    level->SetObject(new Receiver(&world.context));
    level->flags |= kNodeCollidable;
    lod->SetLevel(0, level, 0.0f, 100.0f);
    // At 90 its own sphere is far out of reach, yet it is expected among the near roots.
    collidable(lod, 90.0f);

    const GVector centre{0.0f, 0.0f, 0.0f};
    GNode* near[8];
    const int count = world.QueryRootsNear(centre, 2.0f, nodes[0], near, 8);
    // A count of -1 means the roots did not fit; taking it as 0 keeps the range valid and lets the
    // comparison fail cleanly.
    std::vector<GNode*> got(near, near + std::max(count, 0));
    // Both lists are sorted by address because only the set of roots is compared, not its order.
    std::sort(got.begin(), got.end());
    std::vector<GNode*> want{nodes[1], nodes[2], lod};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);   // the skipped root, the far ones excepted
    // With nothing skipped there are four candidates, the roots at 0, 3 and 3.79 and the
    // level-of-detail one, for two places.
    EXPECT_EQ(world.QueryRootsNear(centre, 2.0f, nullptr, near, 2), -1);   // more than fit

    // Sends one segment through the near roots or the whole list and returns the collision counts
    // in the order of xs. The counters are zeroed first, so two runs can be compared directly. The
    // level-of-detail root's object is not among those counted.
    auto reached = [&](const GSegment& segment, bool nearOnly) {
        for (Receiver* o : objects) o->collisions = 0;
        GCollisionQuery query;
        query.kind = GCollisionQuery::kSegment;
        query.segment = segment;
        if (nearOnly)
            world.CollideQuery(query, near, count);
        else
            world.CollideQuery(query);
        std::vector<int> hits;
        for (Receiver* o : objects) hits.push_back(o->collisions);
        return hits;
    };
    int reachedOne = 0;
    for (int k = 0; k < 64; ++k) {
        // Ends on the sphere's surface and inside it, all round.
        const float a = 0.1f * static_cast<float>(k), b = 0.37f * static_cast<float>(k);
        // The second end stays inside the sphere: its radius grows from 0.5 to 0.5 + 0.02 x 63 =
        // 1.76.
        const float r0 = 2.0f, r1 = 0.5f + 0.02f * static_cast<float>(k);
        GSegment segment;
        // This must be the node skipped when the near roots were gathered; otherwise the full list
        // would reach a root that the near list lacks.
        segment.skip = nodes[0];
        segment.Set({r0 * std::cos(a), r0 * std::sin(a) * std::cos(b), r0 * std::sin(a) * std::sin(b)},
                    {r1 * std::cos(b), r1 * std::sin(b), 0.0f});
        SCOPED_TRACE(k);
        const std::vector<int> all = reached(segment, false);
        EXPECT_EQ(reached(segment, true), all);
        // Counts hits on the roots at 3 and 3.79, since the comparison would also hold if no
        // segment ever hit anything.
        reachedOne += all[1] + all[2];
    }
    EXPECT_GT(reachedOne, 0);   // some segments really reach the near roots
}

} // namespace
