/*
 * Checks a camera view against worked numbers and recorded renderer calls: frustum planes, near
 * plane, inverse pose, screen fades, camera modes, the overlay arrow, and the order in which a
 * world keeps its views. The fixture hands the view a fake physics world, a message queue and a
 * clock through the shared app context, so a test steers it through those or its setters. Sphere
 * tests depend on Update, which rebuilds the planes from pose, field and viewport; Apply then
 * sends the camera to the renderer and refreshes the near plane and inverse pose.
 */
#include <cmath>
#include <cstring>

#include "WorldFixture.h"
#include "core/GMessageQueue.h"
#include "support/EngineTest.h"
#include "world/CControl.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Follow cameras: each a view and the node of the body it follows.
struct Cameras : GPhysicsWorld {
    CRigidBodyBase* NewRigidBody() override { return nullptr; }
    void AddControl(CControl*) override {}
    int CameraCount() const override { return static_cast<int>(list.size()); }
    // The index is not checked, so a caller must stay below CameraCount().
    GView* CameraView(int i) const override { return list[i].first; }
    GNode* CameraFollowedNode(int i) const override { return list[i].second; }
    // Borrowed pointers: nothing here deletes the views or nodes. A test may pair a null view with
    // a node to show that such an entry is passed over.
    std::vector<std::pair<GView*, GNode*>> list;
};

struct ViewTest : WorldFixture {
    ViewTest() : view(&app)
    {
        app.physics = &cameras;
        app.queue = &queue;
        // The clock reads now on each call, so a test moves time forward simply by adding to it.
        app.clockMs = [this] { return now; };
        view.SetPose(IdentityMatrix34());
        view.SetFov(90.0f);
        view.SetViewport(0, 0, 100, 100);
        // Update comes last because it builds the planes from the pose, field and viewport set
        // above. The offset 0 puts the near plane through the camera.
        view.Update(0.0f, 750.0f);
    }
    Cameras cameras;
    GMessageQueue queue;
    uint64_t now = 0;
    GView view;
};

TEST_F(ViewTest, SquareNinetyDegreeFrustum)
{
    // The expected result is 0 for a sphere wholly inside, 1 for one that crosses a plane and 2
    // for one wholly outside. At depth 50 the left plane is at x = -50: a centre at -49.5 is 0.5 /
    // sqrt(2) = 0.35 inside it, less than the radius 1, so it crosses; -52 is 1.41 outside, so
    // nothing of the sphere is left in view.
    struct Case {
        GVector centre;
        float radius;
        int expected;
    };
    // The near plane passes through the camera at the origin; the side planes are x = +-z, y = +-z.
    const Case cases[] = {
        {{0, 0, 0}, 1, 1},      {{0, 0, 5}, 1, 2},     {{0, 0, -50}, 1, 0},   {{-49.5f, 0, -50}, 1, 1},
        {{-52, 0, -50}, 1, 2},  {{0, 49.5f, -50}, 1, 1}, {{0, 0, -749.5f}, 1, 1}, {{0, 0, -752}, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.TestSphere(c.centre, c.radius), c.expected) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    // The side planes lean 45 degrees: their normals have equal parts along the axis and across it.
    EXPECT_NEAR(view.planeNormals[1].x, std::sqrt(0.5f), 1e-6f);
    // The negative z part makes the normal point inward: a point straight ahead, with negative z,
    // gets a positive distance from the left plane.
    EXPECT_NEAR(view.planeNormals[1].z, -std::sqrt(0.5f), 1e-6f);

    // A wide viewport keeps the horizontal angle: u = t x height / width.
    view.SetViewport(0, 0, 200, 100);
    // The new viewport reaches the planes only through this call. The vertical slope becomes 1 x
    // 100 / 200 = 0.5, so at depth 50 the top edge is at y = 25 and a sphere at y = 30 is out,
    // while x = 45 is still inside the edge at 50.
    view.Update(0.0f, 750.0f);
    EXPECT_EQ(view.TestSphere({0, 30, -50}, 1), 2);
    EXPECT_EQ(view.TestSphere({45, 0, -50}, 1), 0);
}

TEST_F(ViewTest, NearOffsetAndMaxQualityMoveTheFarPlane)
{
    // The first argument shifts both ends: near lies at depth 5 and far at 5 + 750 = 755. A sphere
    // of radius 0.5 at depth 754 ends at 754.5 and fits; one at 757 starts at 756.5 and is out.
    view.Update(5.0f, 750.0f);
    EXPECT_EQ(view.TestSphere({0, 0, -3}, 1), 2);
    EXPECT_EQ(view.TestSphere({0, 0, -754}, 0.5f), 0);
    EXPECT_EQ(view.TestSphere({0, 0, -757}, 0.5f), 2);
    // With this switch on, the far distance passed in is replaced by 10000, still shifted by the
    // near offset of 5. The switch takes effect at the next Update.
    switches[kSwitchMaxQuality] = 1;
    view.Update(5.0f, 750.0f);
    EXPECT_FLOAT_EQ(view.planeDistances[3], -10005.0f);
    EXPECT_EQ(view.TestSphere({0, 0, -9000}, 1), 0);
}

TEST_F(ViewTest, EachViewTakesItsNearPlaneFromItsOwnTruck)
{
    // Both views share one app and so one camera list; a view finds its followed node by looking
    // for itself in that list.
    GView second(&app);
    second.SetViewport(0, 0, 100, 100);
    GNode* near = Node();
    near->SetLocalMatrix(Translation(0, 0, -3));
    GNode* far = Node();
    far->SetLocalMatrix(Translation(100, 0, -10));
    GNode* mid = Node();
    mid->SetLocalMatrix(Translation(0, 0, -5));
    second.SetPosition(100, 0, 0);
    cameras.list = {{&view, near}, {&second, far}, {nullptr, mid}};
    view.Apply();
    EXPECT_FLOAT_EQ(view.nearPlane, 0.2f);   // 3 - 4 is below the least
    second.Apply();
    EXPECT_FLOAT_EQ(second.nearPlane, 2.0f);   // 10 - 4 is above the most
    // One camera is recorded for each Apply; the assertion stops the test before the indexed reads
    // below could run past the end.
    ASSERT_EQ(rend.cameras.size(), 2u);
    EXPECT_FLOAT_EQ(rend.cameras[0].nearPlane, 0.2f);
    EXPECT_FLOAT_EQ(rend.cameras[1].nearPlane, 2.0f);
    // The node is 5 away, and 5 - 4 = 1 lies between the limits 0.2 and 2, so the value is used
    // unclamped.
    cameras.list = {{&view, mid}};
    view.Apply();
    EXPECT_FLOAT_EQ(view.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(rend.cameras.back().fov, 90.0f);
    EXPECT_FLOAT_EQ(view.pixelScale, 0.2f / 50.0f);
    EXPECT_EQ(view.coronaCount, 0);
}

TEST_F(ViewTest, ApplyInvertsThePose)
{
    Matrix34 pose = Translation(1, 2, 3);
    pose.R = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    view.SetPose(pose);
    view.Apply();
    Matrix34 back;
    // The product of a pose and its inverse must be the identity, so the test needs no inverse
    // written out by hand.
    back.Compose(pose, view.inversePose);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.R.m[i], IdentityMatrix34().R.m[i], 1e-6f);
    EXPECT_NEAR(back.t.x, 0.0f, 1e-6f);

    pose.R = {{1, 0, 0, 2, 0, 0, 0, 0, 1}};   // singular
    view.SetPose(pose);
    view.Apply();
    const Matrix34 zero{};
    // A pose that cannot be inverted must give an all-zero matrix, not leave the inverse of the
    // previous Apply in place. The comparison is by bytes, so even a negative zero would fail.
    EXPECT_EQ(std::memcmp(&view.inversePose, &zero, sizeof zero), 0);
}

TEST_F(ViewTest, FadeRunsOnTheSixtyFourBitClockAndPostsItsMessage)
{
    // Past the 32-bit millisecond range: a 32-bit timer would have wrapped here.
    now = (uint64_t{1} << 32) + 500;
    const float black[4] = {0, 0, 0, 1};
    // Direction 0 runs the strength from 1 down to 0 over two seconds and direction 1 runs it up
    // from 0. After 1000 ms of 2000 the strength is therefore 0.5, and further down, 500 ms into
    // the upward fade, it is 0.25.
    view.StartFade(black, 0, 2.0f, 4321);
    view.Fade();
    now += 1000;
    view.Fade();
    ASSERT_EQ(rend.fades.size(), 2u);
    EXPECT_FLOAT_EQ(rend.fades[0], 1.0f);
    EXPECT_NEAR(rend.fades[1], 0.5f, 1e-3f);
    GMessage m;
    // The message belongs to the end of the fade, so halfway through the queue must still be
    // empty.
    EXPECT_EQ(queue.Get(m), 0);
    now += 1000;
    view.Fade();
    // At the full two seconds the call draws nothing; it clears the running flag and posts the
    // message instead.
    EXPECT_EQ(rend.fades.size(), 2u);
    EXPECT_EQ(view.fadeRunning, 0);
    ASSERT_NE(queue.Get(m), 0);
    EXPECT_EQ(m.id, 4321);
    view.Fade();   // stopped: nothing more
    EXPECT_EQ(queue.Get(m), 0);

    view.StartFade(black, 1, 2.0f, 0);
    view.Fade();
    now += 500;
    view.Fade();
    EXPECT_NEAR(rend.fades.back(), 0.25f, 1e-3f);
}

TEST_F(ViewTest, PresetModes)
{
    struct Case {
        int mode;
        GVector position;
        float rows[9];
    };
    const Case cases[] = {
        {7, {0, 0, 20}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {0, {0, 0, 20}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {14, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Field 60 and position 9 differ from the preset values, so a mode that failed to set them
        // would show up.
        view.SetFov(60.0f);
        view.SetPose(Translation(9, 9, 9));
        view.poseChanged = 0;
        view.SetMode(c.mode);
        EXPECT_EQ(view.mode, c.mode);
        EXPECT_EQ(view.poseChanged, 1);
        EXPECT_FLOAT_EQ(view.fov, 90.0f);
        EXPECT_FLOAT_EQ(view.pose.t.z, c.position.z);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(view.pose.R.m[i], c.rows[i], 1e-6f) << c.mode << " " << i;
    }
    view.SetFov(60.0f);
    view.SetPose(Translation(9, 9, 9));
    // Mode 3 is no preset: it is recorded, but the pose and field set just before stay as they
    // were.
    view.SetMode(3);
    EXPECT_EQ(view.mode, 3);
    EXPECT_FLOAT_EQ(view.fov, 60.0f);
    EXPECT_FLOAT_EQ(view.pose.t.x, 9.0f);
}

TEST_F(ViewTest, FreeCameraByMode)
{
    // The deltas are given before the scaling by 0.2, so 5 and 10 act as 1 and 2. In modes 10, 11,
    // 17 and 18 the expected translation is the sum of the scaled rows alone, and the old (1, 2,
    // 3) does not enter it. In mode 17, for example, X - 2Y = (0, 1, 0) + (2, 0, 0) = (2, 1, 0).
    struct Case {
        int mode;
        float dx, dy;
        GVector t;    // expected translation
        float fov;
    };
    // Pose: rows X = (0, 1, 0), Y = (-1, 0, 0), Z = (0, 0, 1) at (1, 2, 3); fov 50. Deltas are
    // scaled by 0.2 first.
    const Case cases[] = {
        {3, 5, 10, {1, 4, 7}, 50},        // + 2 x 1 along flattened X, + 2 x 2 along Z
        {4, 0, 10, {1, 2, 9}, 50},        // + 3 x 2 up
        {5, 50, 0, {1, 2, 3}, 50 * 1.01f},
        {12, -50, 0, {1, 2, 3}, 50 * 0.99f},
        {19, 50, 0, {1, 2, 3}, 50 * 1.1f},
        {10, 5, 10, {0, 1, 2}, 50},       // 1 X + 2 Z
        {11, 0, 10, {-2, 0, 0}, 50},      // 2 Y
        {17, 5, 10, {2, 1, 0}, 50},       // 1 X - 2 Y
        {18, 0, 10, {0, 0, 2}, 50},       // 2 Z
        {2, 5, 10, {1, 2, 3}, 50},
        {7, 5, 10, {1, 2, 3}, 50},
        {3, 0, 0, {1, 2, 3}, 50},         // no deltas, no effect
    };
    for (const Case& c : cases) {
        Matrix34 pose = Translation(1, 2, 3);
        pose.R = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};
        // Rotate changes the pose and the field in place, so both are set afresh for each case.
        view.SetPose(pose);
        view.SetFov(50.0f);
        // The field is written directly because SetMode would load a preset pose and field for a
        // mode such as 7.
        view.mode = c.mode;
        view.Rotate(c.dx, c.dy);
        EXPECT_NEAR(view.pose.t.x, c.t.x, 1e-5f) << c.mode;
        EXPECT_NEAR(view.pose.t.y, c.t.y, 1e-5f) << c.mode;
        EXPECT_NEAR(view.pose.t.z, c.t.z, 1e-5f) << c.mode;
        EXPECT_NEAR(view.fov, c.fov, 1e-4f) << c.mode;
    }
}

TEST_F(ViewTest, FreeCameraTurns)
{
    // Mode 1 turns in place: with dy 0, a = 0.01 x 0.2 x dx radians about the vertical axis.
    view.SetPose(Translation(1, 2, 3));
    view.mode = 1;
    // 0.01 x 0.2 x 500 = 1 radian, which is why the rows below hold the cosine and sine of 1.
    view.Rotate(500, 0);
    EXPECT_NEAR(view.pose.R.m[0], std::cos(1.0f), 1e-6f);
    EXPECT_NEAR(view.pose.R.m[1], -std::sin(1.0f), 1e-6f);
    EXPECT_NEAR(view.pose.R.m[3], std::sin(1.0f), 1e-6f);
    EXPECT_FLOAT_EQ(view.pose.t.x, 1.0f);

    // Modes 9 and 16 turn by the binary angle 100 x dx about the view axis (r of the angles).
    for (int mode : {9, 16}) {
        view.SetPose(Translation(1, 2, 3));
        view.mode = mode;
        view.Rotate(819.2f, 0);   // 100 x 163.84 = 16384: a quarter turn
        const Matrix34 r = MatrixFromAngles(0, 0, 16384);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(view.pose.R.m[i], r.R.m[i], 1e-5f) << mode;
        EXPECT_FLOAT_EQ(view.pose.t.z, 3.0f);
    }
    // Modes 8 and 15 from -100 dy and -100 dx; the truncated angle wraps as a 16-bit value.
    view.SetPose(IdentityMatrix34());
    view.mode = 8;
    // -819.2 x 0.2 x -100 = 16384, so a negative delta gives a positive quarter turn in the second
    // angle.
    view.Rotate(-819.2f, 0);
    const Matrix34 r = MatrixFromAngles(0, 16384, 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(view.pose.R.m[i], r.R.m[i], 1e-5f);
}

TEST_F(ViewTest, AnglesGiveTheDocumentedRows)
{
    const Matrix34 m = MatrixFromAngles(16384, 0, 0);   // p a quarter turn
    const float expected[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.R.m[i], expected[i], 1e-6f) << i;
    // The constructor's pose: r a quarter turn.
    GView fresh(&app);
    const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(fresh.pose.R.m[i], rows[i], 1e-6f) << i;
    EXPECT_EQ(fresh.flareFree, &fresh.flareInstances[0]);
    int pooled = 0;
    // Following the links to the null end shows that all pool entries are on the free list; a slot
    // left unlinked would make the count too small.
    for (GFlareInstance* f = fresh.flareFree; f; f = f->next) ++pooled;
    EXPECT_EQ(pooled, GView::kFlarePool);
}

// A camera that steers the arrow.
struct Owner : GViewOwner {
    GVector ArrowDirection() const override { return d; }
    GVector d{0, 0, 0};
};

TEST_F(ViewTest, OverlayDirectionsAlongAnAxisAreKept)
{
    // The view takes ownership of the arrow in SetOverlay, so the test never deletes it itself.
    GNode* arrow = new GNode(&app);
    view.SetOverlay(arrow);
    EXPECT_TRUE(arrow->flags & kNodeDisabled);
    EXPECT_TRUE(arrow->flags & kNodeHidden);
    Owner owner;
    view.ownerCamera = &owner;
    struct Case {
        GVector direction;
        GVector along;   // the arrow's y row
    };
    // The y row is the direction scaled to length 1: (3, 4, 0) / 5 = (0.6, 0.8, 0). A direction
    // without an x or y part, such as (0, 0, 1) or all zeros, falls back to (1, 0, 0).
    for (Case c : {Case{{0, 1, 0}, {0, 1, 0}}, Case{{0, -3, 0}, {0, -1, 0}}, Case{{2, 0, 0}, {1, 0, 0}},
                   Case{{0, 0, 1}, {1, 0, 0}}, Case{{0, 0, 0}, {1, 0, 0}}, Case{{3, 4, 0}, {0.6f, 0.8f, 0}}}) {
        owner.d = c.direction;
        view.PlaceOverlay();
        EXPECT_NEAR(arrow->local.R.m[3], c.along.x, 1e-5f) << c.direction.x << c.direction.y << c.direction.z;
        EXPECT_NEAR(arrow->local.R.m[4], c.along.y, 1e-5f) << c.direction.x << c.direction.y << c.direction.z;
    }
    // The anchor 1000 in front of the camera, 160 up, turned with the pose; plus the arrow vector.
    view.SetArrowVector({1, 2, 30});
    view.PlaceOverlay();
    EXPECT_NEAR(arrow->world.t.x, 1.0f, 1e-3f);
    EXPECT_NEAR(arrow->world.t.y, 162.0f, 1e-3f);
    // -997 is -1000 + 30 / 10: the third component of the arrow vector counts for a tenth, while
    // the first two are added in full.
    EXPECT_NEAR(arrow->world.t.z, -997.0f, 1e-3f);
    app.playType = 1;
    app.secondSplit = 1;
    view.PlaceOverlay();
    // With both split fields set the anchor stands 200 farther away: -1200 + 3.
    EXPECT_NEAR(arrow->world.t.z, -1197.0f, 1e-3f);
    view.SetOverlay(nullptr);   // the old arrow is deleted (the sanitizer sees a leak otherwise)
}

TEST_F(ViewTest, OverlayIsDrawnOverTheSceneThenHiddenAgain)
{
    GNode* arrow = new GNode(&app);
    auto* obj = new TestObject(&app);
    arrow->SetObject(obj);
    view.SetOverlay(arrow);
    // These values are told apart from each other so that the checks after the draw can show the
    // ambient colour was put back.
    app.ambient[0] = 0.1f;
    app.ambient[2] = 0.9f;
    rend.ResetQueues();
    EXPECT_EQ(view.DrawOverlay(), 1);
    EXPECT_EQ(obj->lit, 1);
    EXPECT_EQ(obj->draws, 1);
    ASSERT_EQ(rend.cameras.size(), 1u);
    // The overlay has its own narrow camera; the view's field of 90 is not used for it.
    EXPECT_FLOAT_EQ(rend.cameras[0].fov, 30.0f);
    EXPECT_FLOAT_EQ(rend.cameras[0].nearPlane, 100.0f);
    EXPECT_FLOAT_EQ(app.ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(app.ambient[2], 0.9f);
    EXPECT_TRUE(arrow->flags & kNodeDisabled);
    EXPECT_TRUE(arrow->flags & kNodeOverlay);
    EXPECT_TRUE(arrow->flags & kNodeHidden);
    view.SetOverlay(nullptr);
    GView bare(&app);
    EXPECT_EQ(bare.DrawOverlay(), 0);
}

TEST_F(ViewTest, WorldKeepsViewsInPriorityOrder)
{
    GWorld world;
    GView* a = world.AddView(nullptr);
    GView* b = world.AddView(nullptr);
    GView* c = world.AddView(nullptr);
    // The list is sorted by rising priority, and a view moves as soon as its priority changes.
    // Raising a to 9 below takes it past c, which has 5.
    b->SetPriority(-1);
    c->SetPriority(5);
    EXPECT_EQ(world.View(0), b);
    EXPECT_EQ(world.View(1), a);
    EXPECT_EQ(world.View(2), c);
    a->SetPriority(9);
    EXPECT_EQ(world.View(2), a);
}

class ViewWarningTest : public testsupport::WarningLogTest {};

TEST_F(ViewWarningTest, ViewportsWithoutAreaAreRefused)
{
    WorldRend rend;
    GWorldContext app;
    app.rend = &rend;
    GView view(&app);
    view.SetPose(IdentityMatrix34());
    view.SetFov(90.0f);
    // A valid Update and Apply come first, so there are good planes and a good scale for the
    // refused viewports to leave untouched.
    ASSERT_EQ(view.Update(0.0f, 750.0f), 1);
    view.Apply();
    const float before = view.planeDistances[3];
    const float scale = view.pixelScale;
    // The rectangles have no width, no height, and a right edge left of the left one (10 against
    // 50), as the last two numbers are a corner and not a size.
    for (GRect r : {GRect{0, 0, 0, 100}, GRect{0, 0, 100, 0}, GRect{50, 50, 10, 80}}) {
        ClearWarnings();
        view.SetViewport(r);
        // The moved pose and the short far distance would both change the planes if the refused
        // Update still rebuilt them.
        view.SetPose(WorldFixture::Translation(0, 0, 500));
        EXPECT_EQ(view.Update(0.0f, 10.0f), 0);
        view.Apply();
        EXPECT_FLOAT_EQ(view.planeDistances[3], before);
        EXPECT_FLOAT_EQ(view.pixelScale, scale);
        EXPECT_TRUE(std::isfinite(view.planeNormals[1].x));
        EXPECT_NE(Warnings().find("no area"), std::string::npos);
    }
    // Only the Apply before the loop reached the renderer; the three inside it sent no camera.
    EXPECT_EQ(rend.cameras.size(), 1u);
}

} // namespace
