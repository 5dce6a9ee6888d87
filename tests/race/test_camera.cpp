// The players' follow camera: its parameter table, its mode switches, the follow and rigid steps
// on the demo truck, the shake, its state, the free camera's keys and how the race binds it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "race/CCamera.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/CRecordBuffer.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/DemoTruckWorld.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "world/GView.h"

namespace {

using testsupport::DemoTruckWorld;
using testsupport::RaceHarness;

constexpr float kPi = 3.14159265f;

GVector Row(const Matrix33& m, int i) { return {m.m[3 * i], m.m[3 * i + 1], m.m[3 * i + 2]}; }
GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Len(const GVector& v) { return std::sqrt(Dot(v, v)); }
// The point in the axes of a pose (rows are its axes).
GVector InAxes(const Matrix34& m, const GVector& p)
{
    const GVector r = Sub(p, m.t);
    return {Dot(Row(m.R, 0), r), Dot(Row(m.R, 1), r), Dot(Row(m.R, 2), r)};
}
bool Finite(const Matrix34& m)
{
    for (float e : m.R.m)
        if (!std::isfinite(e)) return false;
    return std::isfinite(m.t.x) && std::isfinite(m.t.y) && std::isfinite(m.t.z);
}

// Every test starts from the table's defaults and leaves them so: the values are the program's.
class CameraParamsTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        ResetAll();
    }
    void TearDown() override
    {
        ResetAll();
        WarningLogTest::TearDown();
    }
    static void ResetAll()
    {
        for (auto& mode : CameraParams)
            for (auto& set : mode) ResetParams(kCameraParamTable, kCameraParamCount, set);
    }
    static void SetBoth(int mode, int row, float v)
    {
        CameraParams[mode][0][row] = v;
        CameraParams[mode][1][row] = v;
    }
};

// ---- parameters, modes and names ----

using CameraTable = CameraParamsTest;

TEST_F(CameraTable, ConfigurationValuesAreClampedPerSetAndMissingKeysWrittenBack)
{
    GConfig config;
    config.SetFloat2("cam", "camera 0back", "ZOOM", 500.0f);
    config.SetFloat2("cam", "camera 0back", "DMAX", -3.0f);
    config.SetFloat2("cam", "camera 0", "DIR", 12.5f);
    CameraParams[2][0][CAM_ZOOM] = 33.0f;   // an earlier edit: the load starts from the defaults
    LoadCameraMode(config, 2);
    EXPECT_FLOAT_EQ(CameraParams[2][1][CAM_ZOOM], 170.0f);
    EXPECT_FLOAT_EQ(CameraParams[2][1][CAM_DMAX], 0.0f);
    EXPECT_FLOAT_EQ(CameraParams[2][0][CAM_ZOOM], 60.0f);
    EXPECT_FLOAT_EQ(CameraParams[2][0][CAM_DIR], 12.5f);
    EXPECT_FLOAT_EQ(CameraParams[3][1][CAM_ZOOM], 60.0f);   // other modes untouched
    EXPECT_FLOAT_EQ(config.GetFloat2("cam", "camera 0", "DMINX", -1.0f), 10.0f);
    EXPECT_FLOAT_EQ(config.GetFloat2("cam", "camera 0back", "CS", -1.0f), 0.0f);

    // Saving writes both sets under the mode's names; loading every mode reads them back.
    CameraParams[0][1][CAM_TILT] = -0.25f;
    CameraParams[1][0][CAM_I] = 0.75f;
    SaveCameraMode(config, 0);
    SaveCameraMode(config, 1);
    EXPECT_FLOAT_EQ(config.GetFloat2("cam", "normalback", "TILT", 9.0f), -0.25f);
    ResetAll();
    LoadAllCameraModes(config);
    EXPECT_FLOAT_EQ(CameraParams[0][1][CAM_TILT], -0.25f);
    EXPECT_FLOAT_EQ(CameraParams[1][0][CAM_I], 0.75f);
    EXPECT_FLOAT_EQ(CameraParams[2][1][CAM_ZOOM], 170.0f);
}

TEST_F(CameraTable, ModeSwitchesNamesAndValidity)
{
    struct Case {
        int from, operation, to;
    };
    const Case cases[] = {
        {5, CCamera::kNext, 2},     {2, CCamera::kPrevious, 5}, {0, CCamera::kNext, 1},
        {1, CCamera::kNext, 2},     {3, CCamera::kNext, 4},     {4, CCamera::kPrevious, 3},
        {0, CCamera::kPrevious, 5}, {1, CCamera::kPrevious, 5}, {4, CCamera::kFirstPlayer, 2},
        {2, CCamera::kLastPlayer, 5}, {3, CCamera::kFree, 0},   {3, CCamera::kTopDown, 1},
    };
    for (const Case& c : cases) {
        CCamera camera(nullptr);
        camera.mode = c.from;
        EXPECT_EQ(camera.SwitchMode(c.operation), 1);
        EXPECT_EQ(camera.mode, c.to) << c.from << " op " << c.operation;
        EXPECT_EQ(camera.changed, 1);
    }

    CCamera camera(nullptr);
    EXPECT_EQ(camera.mode, 2);
    EXPECT_EQ(camera.back, 0);
    EXPECT_EQ(camera.playerIndex, -1);
    EXPECT_EQ(camera.listIndex, -1);
    EXPECT_EQ(camera.GetType(), CControl::kCamera);
    const char* names[] = {"normal", "top-down", "camera 0", "camera 1", "camera 2", "camera 3"};
    for (int mode = 0; mode < kCameraModes; ++mode) {
        camera.mode = mode;
        camera.back = 0;
        EXPECT_STREQ(camera.GetModeName(), names[mode]);
        camera.back = 1;
        EXPECT_EQ(std::string(camera.GetModeName()), std::string(names[mode]) + "back");
    }

    // Without a car a player mode falls back to the free camera at the next step.
    camera.back = 0;
    camera.mode = 4;
    camera.Simulate(1, 1, 1, 0);
    EXPECT_EQ(camera.mode, 0);
    // Valid only with both a view and a car.
    EXPECT_EQ(camera.IsValid(), 0);
    GView view(nullptr);
    camera.SetView(&view);
    EXPECT_EQ(camera.IsValid(), 0);
    EXPECT_EQ(view.ownerCamera, &camera);
    EXPECT_EQ(view.mode, 7);
    camera.target = {3.0f, -4.0f, 1.0f};
    EXPECT_FLOAT_EQ(view.ownerCamera->ArrowDirection().y, -4.0f);
    camera.SetView(nullptr);
    EXPECT_EQ(view.ownerCamera, nullptr);
}

TEST_F(CameraTable, TheClampsPullBackIntoTheSoftBandsAndSnapOnANarrowOne)
{
    CCamera camera(nullptr);
    const int m = camera.mode;
    // Defaults: distance 10 | 20 .. 30 | 40, DI0 0.5, DI1 1; elevation 10 | 20 .. 30 | 40, PUDI0
    // 0.5, PUDI1 0; pan 30 | 90, PI0 0.5, PI1 0.
    struct DistanceCase {
        float in, out;
    };
    for (const DistanceCase& c : {DistanceCase{25.0f, 25.0f}, DistanceCase{2.0f, 10.0f + 0.3f * 0.5f + 0.2f},
                                  DistanceCase{12.0f, 12.0f + 0.03f * 8.0f * 0.5f + 0.2f},
                                  DistanceCase{19.9f, 20.0f}, DistanceCase{38.0f, 38.0f - 0.03f * 8.0f * 0.5f - 0.2f},
                                  DistanceCase{90.0f, 40.0f - 0.3f * 0.5f - 0.2f}})
        EXPECT_NEAR(camera.ClampDistance(0, c.in), c.out, 1e-4f) << c.in;

    float pan = 100.0f, elev = 5.0f;
    camera.ClampAngles(0, pan, elev);
    EXPECT_NEAR(elev, 10.0f + 0.03f * 10.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(pan, 100.0f - (0.3f / 60.0f) * 70.0f * 0.5f, 1e-4f);   // no hard limit on the pan
    pan = -100.0f;
    elev = 44.0f;
    camera.ClampAngles(0, pan, elev);
    EXPECT_NEAR(pan, -(100.0f - (0.3f / 60.0f) * 70.0f * 0.5f), 1e-4f);
    EXPECT_NEAR(elev, 40.0f - 0.03f * 10.0f * 0.5f, 1e-4f);
    pan = 12.0f;
    elev = 25.0f;
    camera.ClampAngles(0, pan, elev);
    EXPECT_FLOAT_EQ(pan, 12.0f);
    EXPECT_FLOAT_EQ(elev, 25.0f);

    // A band of at most 0.01 snaps at once, where a wide band with no pull would leave it.
    CameraParams[m][0][CAM_DI0] = 0.0f;
    CameraParams[m][0][CAM_DI1] = 0.0f;
    CameraParams[m][0][CAM_DMIN] = 15.0f;
    EXPECT_FLOAT_EQ(camera.ClampDistance(0, 3.0f), 10.0f);
    CameraParams[m][0][CAM_DMIN] = 10.005f;
    EXPECT_FLOAT_EQ(camera.ClampDistance(0, 3.0f), 10.005f);
    CameraParams[m][0][CAM_DMIN] = 10.0f;
    EXPECT_FLOAT_EQ(camera.ClampDistance(0, 3.0f), 10.0f);
    // Not a number becomes 1 before the clamp.
    CameraParams[m][0][CAM_DMINX] = 0.0f;
    CameraParams[m][0][CAM_DMIN] = 0.0f;
    EXPECT_FLOAT_EQ(camera.ClampDistance(0, std::nanf("")), 1.0f);
    // The back set has its own values.
    EXPECT_NEAR(camera.ClampDistance(1, 2.0f), 10.0f + 0.3f * 0.5f + 0.2f, 1e-4f);
}

TEST(CameraAngles, LerpAngleTakesTheShortWayRound)
{
    EXPECT_NEAR(LerpAngle(0.5f, 0.2f, 0.6f), 0.4f, 1e-6f);
    EXPECT_NEAR(LerpAngle(0.5f, 3.0f, -3.0f), 3.0f + (2.0f * kPi - 6.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(LerpAngle(1.0f, 3.0f, -3.0f), -3.0f, 1e-5f);
    EXPECT_NEAR(LerpAngle(0.0f, -3.0f, 3.0f), -3.0f, 1e-6f);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        const float r = LerpAngle(t, 3.1f, -3.1f);
        EXPECT_LE(std::fabs(r), kPi + 1e-6f) << t;
    }
}

// ---- the steps on the demo truck ----

class CameraOnTruck : public CameraParamsTest {
protected:
    void SetUp() override
    {
        CameraParamsTest::SetUp();
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir("camera"));
        ASSERT_TRUE(scene->loaded) << Warnings();
        Matrix34 start;
        ASSERT_TRUE(scene->StartPlace(0, start));
        truck = scene->AddTruck(DemoTruckWorld::Place(start.t.x, start.t.y, 0.0f, 0.0f));
        ASSERT_NE(truck, nullptr);
        camera = new CCamera(nullptr);
        camera->SetView(&view);
        camera->SetCar(truck);
        scene->bodies.AddControl(camera);
        // Both sets start behind the truck and a little up, looking along +y.
        for (Matrix34& pose : camera->poses) {
            pose = IdentityMatrix34();
            pose.R.m[3] = 0, pose.R.m[4] = 0, pose.R.m[5] = 1;
            pose.R.m[6] = 0, pose.R.m[7] = -1, pose.R.m[8] = 0;
            pose.t = {truck->dynamic.position.x, truck->dynamic.position.y - 25.0f, truck->dynamic.position.z + 8.0f};
        }
    }
    void TearDown() override
    {
        scene.reset();
        CameraParamsTest::TearDown();
    }
    // The look-at point of a set as the follow step places it: ahead of (behind, for the back
    // set) the truck by the look-ahead and above it by DIRT.
    GVector LookAt(int set) const
    {
        Matrix34 m;
        truck->GetMatrix(m);
        GVector d = Row(m.R, 1);
        if (set) d = {-d.x, -d.y, -d.z};
        d.z = 0.0f;
        const float l = Len(d);
        d = {d.x / l, d.y / l, 0.0f};
        const float ahead = camera->lookAhead[set] * camera->Param(set, CAM_DIR);
        return {m.t.x + ahead * d.x, m.t.y + ahead * d.y, m.t.z + camera->Param(set, CAM_DIRT)};
    }

    std::unique_ptr<DemoTruckWorld> scene;
    CCar* truck = nullptr;
    CCamera* camera = nullptr;   // owned by the world
    GView view{nullptr};
};

TEST_F(CameraOnTruck, FollowsTheTruckRoundACircleWithinItsLimits)
{
    EXPECT_EQ(camera->IsValid(), 1);
    EXPECT_EQ(truck->camera, camera);
    EXPECT_EQ(camera->listIndex, 0);
    EXPECT_EQ(scene->bodies.CameraView(0), &view);
    EXPECT_EQ(scene->bodies.CameraFollowedNode(0), truck->node);
    const int m = camera->mode;
    const float dminx = camera->Param(0, CAM_DMINX), dmaxx = camera->Param(0, CAM_DMAXX);
    const float dmin = camera->Param(0, CAM_DMIN), dmax = camera->Param(0, CAM_DMAX);
    const float pdx = camera->Param(0, CAM_PDX), pux = camera->Param(0, CAM_PUX);
    // Round to the right at a steady 6 m/s or so.
    CCar* car = truck;
    auto circle = [car](int, int, CarControls& c) {
        c.button[kCtlAccelerate] = car->Speed() < 6.0f;
        c.button[kCtlRight] = car->Speed() > 3.0f;
    };
    const int ticks = DemoTruckWorld::Ticks(12.0f), settled = DemoTruckWorld::Ticks(3.0f);
    float turned = 0.0f, lastHeading = 0.0f;
    for (int t = 0; t < ticks; ++t) {
        scene->Step(circle);
        ASSERT_EQ(camera->mode, m);
        for (int set = 0; set < 2; ++set) {
            const Matrix34& pose = camera->poses[set];
            ASSERT_TRUE(Finite(pose)) << t;
            const GVector v = Sub(pose.t, LookAt(set));
            const float dist = Len(v);
            const float elev = std::asin(v.z / dist) * 180.0f / kPi;
            EXPECT_GE(dist, dminx - 0.5f) << "tick " << t << " set " << set;
            EXPECT_LE(dist, dmaxx + 0.5f) << "tick " << t << " set " << set;
            EXPECT_GE(elev, pdx - 0.5f) << "tick " << t << " set " << set;
            EXPECT_LE(elev, pux + 0.5f) << "tick " << t << " set " << set;
            if (t >= settled) {
                EXPECT_GE(dist, dmin - 0.5f) << "tick " << t << " set " << set;
                EXPECT_LE(dist, dmax + 0.5f) << "tick " << t << " set " << set;
            }
        }
        const GVector f = truck->Forward();
        const float heading = std::atan2(f.x, f.y);
        float step = heading - lastHeading;
        if (step > kPi) step -= 2.0f * kPi;
        if (step < -kPi) step += 2.0f * kPi;
        if (t > 0) turned += step;
        lastHeading = heading;
    }
    // It did drive round: more than half a turn.
    EXPECT_GT(std::fabs(turned), kPi);
    // The front set looks towards its look-at point. (Where round the truck it stands is soft:
    // the truck turns faster than the pan's pull brings the camera back behind it.)
    const GVector looking = Row(camera->poses[0].R, 2);   // backward: the view looks along its negation
    EXPECT_GT(-Dot(looking, Sub(LookAt(0), camera->poses[0].t)), 0.8f * Len(Sub(LookAt(0), camera->poses[0].t)));
    // The view shows the front set's pose with the set's field of view.
    camera->UpdateVisual();
    EXPECT_FLOAT_EQ(view.GetPose().t.x, camera->poses[0].t.x);
    EXPECT_FLOAT_EQ(view.fov, camera->Param(0, CAM_ZOOM));
}

TEST_F(CameraOnTruck, InertiaZeroTurnsOnlyAndInertiaOneMovesOnly)
{
    const int m = camera->mode;
    SetBoth(m, CAM_I, 0.0f);
    const GVector eye = camera->poses[0].t;
    for (int t = 0; t < 40; ++t) camera->Simulate(t, 1, 1, 0);
    EXPECT_EQ(camera->poses[0].t.x, eye.x);
    EXPECT_EQ(camera->poses[0].t.y, eye.y);
    EXPECT_EQ(camera->poses[0].t.z, eye.z);
    // The orientation took the solution: it now looks at the look-at point from where it stands.
    GVector toTarget = Sub(LookAt(0), eye);
    const float l = Len(toTarget);
    toTarget = {toTarget.x / l, toTarget.y / l, toTarget.z / l};
    const GVector backward = Row(camera->poses[0].R, 2);
    EXPECT_GT(-Dot(backward, toTarget), 0.999f);

    // With I = 1 the orientation stays and the position jumps to the solution.
    SetBoth(m, CAM_I, 1.0f);
    Matrix34 before = camera->poses[0];
    before.t = {eye.x + 30.0f, eye.y - 50.0f, eye.z + 30.0f};   // far out of the hard limits
    camera->poses[0] = before;
    camera->lead[0] = {0, 0, 0};
    camera->Simulate(100, 1, 1, 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(camera->poses[0].R.m[i], before.R.m[i], 1e-5f) << i;
    const float dist = Len(Sub(camera->poses[0].t, LookAt(0)));
    EXPECT_LE(dist, camera->Param(0, CAM_DMAXX) + 1e-3f);
    EXPECT_GE(dist, camera->Param(0, CAM_DMAX) - 1e-3f);
    // The lead is a quarter of the move.
    const GVector moved = Sub(camera->poses[0].t, before.t);
    EXPECT_NEAR(camera->lead[0].x, 0.25f * moved.x, 1e-4f);
    EXPECT_NEAR(camera->lead[0].z, 0.25f * moved.z, 1e-4f);
}

TEST_F(CameraOnTruck, TheRigidStepWithoutInertiaSitsOnTheMountAndTheBackSetLooksBack)
{
    const int m = camera->mode;
    SetBoth(m, CAM_RIGID, 1.0f);
    truck->params[CP_RIGID_LONG] = 1.5f;
    truck->params[CP_RIGID_HEIGHT] = 2.25f;
    truck->params[CP_RIGID_ANGLE] = 0.0f;
    for (int axis : {CP_RIGID_INERTIA_X, CP_RIGID_INERTIA_Y, CP_RIGID_INERTIA_Z}) truck->params[axis] = 0.0f;
    truck->dynamic.velocity = {1.0f, 2.0f, -0.5f};
    camera->Simulate(1, 1, 1, 0);
    Matrix34 car;
    truck->GetMatrix(car);
    for (int set = 0; set < 2; ++set) {
        const GVector local = InAxes(car, camera->poses[set].t);
        EXPECT_NEAR(local.x, 0.0f, 1e-4f) << set;
        EXPECT_NEAR(local.y, 1.5f, 1e-4f) << set;
        EXPECT_NEAR(local.z, 2.25f, 1e-4f) << set;
        EXPECT_FLOAT_EQ(camera->lead[set].y, 1.0f);
    }
    // The front set looks along the truck, the back set against it (within the tilt taken out).
    const GVector forward = Row(car.R, 1);
    EXPECT_GT(-Dot(Row(camera->poses[0].R, 2), forward), 0.95f);
    EXPECT_LT(-Dot(Row(camera->poses[1].R, 2), forward), -0.95f);
    // Upright either way.
    EXPECT_GT(Row(camera->poses[0].R, 1).z, 0.9f);
    EXPECT_GT(Row(camera->poses[1].R, 1).z, 0.9f);

    // With inertia it creeps toward the mount from where it was.
    truck->params[CP_RIGID_INERTIA_Y] = 0.5f;
    camera->poses[0].t = {car.t.x + 4.0f * forward.x, car.t.y + 4.0f * forward.y, car.t.z + 4.0f * forward.z};
    camera->Simulate(2, 1, 1, 0);
    EXPECT_NEAR(InAxes(car, camera->poses[0].t).y, (4.0f - 1.5f) * 0.5f + 1.5f, 1e-3f);
}

TEST_F(CameraOnTruck, TheTopDownCameraStandsAboveTheTruckAndTheFreeOneStays)
{
    camera->SwitchMode(CCamera::kTopDown);
    const Matrix34 backBefore = camera->poses[1];
    camera->poses[0].t.z = truck->dynamic.position.z + 100.0f;
    camera->Simulate(1, 1, 1, 0);
    Matrix34 car;
    truck->GetMatrix(car);
    EXPECT_FLOAT_EQ(camera->poses[0].t.x, car.t.x);
    EXPECT_FLOAT_EQ(camera->poses[0].t.y, car.t.y);
    EXPECT_NEAR(camera->poses[0].t.z - car.t.z, camera->ClampDistance(0, 100.0f), 1e-4f);
    EXPECT_FLOAT_EQ(camera->poses[0].R.m[0], 1.0f);
    EXPECT_FLOAT_EQ(camera->poses[0].R.m[8], 1.0f);
    EXPECT_EQ(std::memcmp(&camera->poses[1], &backBefore, sizeof backBefore), 0);

    camera->SwitchMode(CCamera::kFree);
    const Matrix34 frontBefore = camera->poses[0];
    scene->Run(20);
    EXPECT_EQ(std::memcmp(&camera->poses[0], &frontBefore, sizeof frontBefore), 0);
}

// A camera left beside a standing truck rests at the edge of its soft pan limit; after a rescue
// it swings back behind the truck, as it stands behind it at the start.
TEST_F(CameraOnTruck, AfterARescueTheCameraSwingsBackBehindTheStandingTruck)
{
    scene->Run(DemoTruckWorld::Ticks(1.0f));
    // How far round the truck the front set stands: 0 behind it, 90 beside it (degrees).
    auto round = [this] {
        Matrix34 m;
        truck->GetMatrix(m);
        const GVector local = InAxes(m, camera->poses[0].t);
        return std::atan2(std::fabs(local.x), -local.y) * 180.0f / kPi;
    };
    auto beside = [this] {
        Matrix34 m;
        truck->GetMatrix(m);
        const GVector right = Row(m.R, 0);
        for (Matrix34& pose : camera->poses)
            pose.t = {m.t.x + 22.0f * right.x, m.t.y + 22.0f * right.y, m.t.z + 8.0f};
        camera->lead[0] = camera->lead[1] = GVector{0, 0, 0};
    };
    const int twoSeconds = DemoTruckWorld::Ticks(2.0f);
    beside();
    ASSERT_GT(round(), 80.0f);
    scene->Run(twoSeconds);
    const float unrescued = round();
    EXPECT_GT(unrescued, camera->Param(0, CAM_P) - 1.0f) << "the soft limit alone brings it no nearer";

    beside();
    scene->Step([](int, int, CarControls& c) { c.button[kCtlRescueA] = 1; });
    scene->Run(twoSeconds);
    EXPECT_EQ(truck->rescueInProgress, 0);
    EXPECT_LT(round(), 5.0f) << "it stood " << unrescued << " degrees round without a rescue";
    EXPECT_EQ(camera->swingBehind, 0);
    // The swing is over: a camera put beside the truck again stays at the soft limit.
    beside();
    scene->Run(twoSeconds);
    EXPECT_GT(round(), camera->Param(0, CAM_P) - 1.0f);
}

// A camera exactly at its look-at point has no angles to measure: the set keeps its pose for the
// tick, and nothing that is not a number gets into it.
TEST_F(CameraOnTruck, ACameraAtItsLookAtPointKeepsItsPose)
{
    truck->derived.omega = {0, 0, 0};
    for (int set = 0; set < 2; ++set) camera->poses[set].t = LookAt(set);
    const Matrix34 front = camera->poses[0], back = camera->poses[1];
    camera->Simulate(1, 1, 1, 0);
    EXPECT_TRUE(Finite(camera->poses[0]));
    EXPECT_TRUE(Finite(camera->poses[1]));
    EXPECT_EQ(std::memcmp(&camera->poses[0], &front, sizeof front), 0);
    EXPECT_EQ(std::memcmp(&camera->poses[1], &back, sizeof back), 0);
    // The next ticks, once the camera is off the point, follow again.
    camera->poses[0].t.z += 5.0f;
    camera->Simulate(2, 1, 1, 0);
    EXPECT_TRUE(Finite(camera->poses[0]));
    EXPECT_NE(camera->poses[0].t.y, front.t.y);
}

TEST_F(CameraOnTruck, TheStateBringsBackPosesLeadsAndTargetWithTheShakeStill)
{
    scene->Run(30, [](int, int, CarControls& c) { c.button[kCtlAccelerate] = 1; });
    camera->target = {7.0f, -2.0f, 0.5f};
    camera->shakeOffset = {1.0f, 2.0f, 3.0f};
    camera->shakeVelocity = {-1.0f, 0.5f, 0.25f};
    ASSERT_EQ(camera->GetStateSize(), 4 + 132);
    std::vector<uint8_t> saved(static_cast<size_t>(camera->GetStateSize()) + 1, 0xEE);
    uint8_t* w = saved.data();
    camera->SaveState(&w);
    EXPECT_EQ(w - saved.data(), camera->GetStateSize());
    EXPECT_EQ(saved.back(), 0xEE);
    const Matrix34 p0 = camera->poses[0], p1 = camera->poses[1];
    const GVector l0 = camera->lead[0], l1 = camera->lead[1];

    scene->Run(30, [](int, int, CarControls& c) { c.button[kCtlLeft] = 1; });
    camera->target = {0, 0, 0};
    camera->SwitchMode(CCamera::kNext);
    camera->back = 1;
    const int liveMode = camera->mode;
    const uint8_t* r = saved.data();
    camera->LoadState(&r);
    EXPECT_EQ(r - saved.data(), camera->GetStateSize());
    EXPECT_EQ(std::memcmp(&camera->poses[0], &p0, sizeof p0), 0);
    EXPECT_EQ(std::memcmp(&camera->poses[1], &p1, sizeof p1), 0);
    EXPECT_EQ(camera->lead[0].x, l0.x);
    EXPECT_EQ(camera->lead[1].z, l1.z);
    EXPECT_EQ(camera->target.x, 7.0f);
    EXPECT_EQ(camera->target.y, -2.0f);
    EXPECT_EQ(camera->shakeOffset.x, 0.0f);
    EXPECT_EQ(camera->shakeOffset.z, 0.0f);
    EXPECT_EQ(camera->shakeVelocity.y, 0.0f);
    EXPECT_EQ(camera->mode, liveMode);
    EXPECT_EQ(camera->back, 1);
    // The pose the matrix operations see is the shown set's.
    Matrix34 shown;
    camera->GetMatrix(shown);
    EXPECT_EQ(std::memcmp(&shown, &p1, sizeof p1), 0);
}

// ---- in the race ----

class CameraInRace : public CameraParamsTest {
protected:
    RaceHarness& Started(const RaceHarness::Options& options = {})
    {
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("camrace"), options);
        EXPECT_TRUE(harness->ready);
        EXPECT_EQ(harness->Start(), 1) << Warnings();
        return *harness;
    }
    void TearDown() override
    {
        harness.reset();
        CameraParamsTest::TearDown();
    }
    CCamera* Camera() const
    {
        return harness->level->playerViews.empty() ? nullptr : harness->level->playerViews[0].camera;
    }
    std::unique_ptr<RaceHarness> harness;
};

TEST_F(CameraInRace, EachPlayerViewIsDrivenByItsFollowCamera)
{
    // The driver's preferred camera is the third player camera.
    RaceHarness::Options options;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("camrace"), options);
    ASSERT_TRUE(harness->ready);
    harness->app->drivers.GetPlayerDriver(0)->camera = 2;
    ASSERT_EQ(harness->Start(), 1) << Warnings();
    RaceHarness& h = *harness;
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    CCar* car = h.level->playerCar;
    ASSERT_NE(car, nullptr);
    CRigidBodyWorld& world = h.app->Bodies();
    EXPECT_EQ(camera->mode, 4);
    EXPECT_EQ(camera->car, car);
    EXPECT_EQ(car->camera, camera);
    EXPECT_EQ(camera->view, h.level->playerViews[0].view);
    EXPECT_EQ(camera->view->ownerCamera, camera);
    EXPECT_EQ(camera->playerIndex, 0);
    EXPECT_NE(camera->truckEntry, nullptr);
    EXPECT_EQ(camera->IsValid(), 1);
    ASSERT_EQ(world.CameraCount(), 1);
    EXPECT_EQ(world.Cameras()[0], camera);
    EXPECT_EQ(world.CameraView(0), camera->view);
    EXPECT_EQ(world.CameraFollowedNode(0), car->node);

    // Through the countdown and a few seconds on the accelerator the view stands behind the
    // truck at the follow distance, looking at it.
    h.keys = [](int, uint8_t* keys) { keys[200] = 0x80; };
    h.Run(10.0f);
    const Matrix34 pose = camera->view->GetPose();
    const GVector local = InAxes(car->node->world, pose.t);
    EXPECT_LT(local.y, -5.0f);
    const float dist = Len(Sub(pose.t, car->node->world.t));
    EXPECT_GE(dist, camera->Param(0, CAM_DMINX) - 1.0f);
    EXPECT_LE(dist, camera->Param(0, CAM_DMAXX) + camera->Param(0, CAM_DIR) + 1.0f);
    const GVector toCar = Sub(car->node->world.t, pose.t);
    EXPECT_GT(-Dot(Row(pose.R, 2), toCar), 0.8f * Len(toCar));

    // The truck's camera keys and the race's questions reach the camera.
    CRaceRules* rules = h.level->Rules();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->HasCamera(*car), 1);
    EXPECT_EQ(rules->IsCurrentCamera(*car), 1);
    rules->ChangeCamera(*car, CCamera::kNext);
    EXPECT_EQ(camera->mode, 5);
    EXPECT_EQ(h.app->drivers.GetPlayerDriver(0)->camera, 3);
    rules->ChangeCamera(*car, CCamera::kNext);
    EXPECT_EQ(camera->mode, 2);
    EXPECT_EQ(h.app->drivers.GetPlayerDriver(0)->camera, 0);
    // A computer's truck has no camera.
    for (CControl* c : world.Cars())
        if (c != car) {
            EXPECT_EQ(rules->HasCamera(*static_cast<CCar*>(c)), 0);
        }
}

// In a race a rescue to a rescue point turns the truck, and the camera may stand anywhere round
// it; once the truck stands at the point the camera stands behind it again, as at the start.
TEST_F(CameraInRace, AfterARescueToARescuePointTheViewStandsBehindTheTruck)
{
    RaceHarness& h = Started();
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    CCar* car = h.level->playerCar;
    h.keys = [](int, uint8_t* keys) { keys[200] = 0x80; };
    h.Run(9.0f);
    h.keys = nullptr;
    car->FindRescuePoint();
    ASSERT_EQ(car->rescueInProgress, 1);
    // Wherever the rescue put it, the camera stands beside the truck as the rescue begins.
    Matrix34 m;
    car->GetMatrix(m);
    const GVector right = Row(m.R, 0);
    for (Matrix34& pose : camera->poses) pose.t = {m.t.x + 22.0f * right.x, m.t.y + 22.0f * right.y, m.t.z + 8.0f};
    camera->lead[0] = camera->lead[1] = GVector{0, 0, 0};
    h.RunUntil([car] { return car->rescueInProgress == 0; }, 30.0f);
    ASSERT_EQ(car->rescueInProgress, 0);
    h.Run(4.0f);
    const Matrix34 pose = camera->view->GetPose();
    const GVector local = InAxes(car->node->world, pose.t);
    const float round = std::atan2(std::fabs(local.x), -local.y) * 180.0f / kPi;
    EXPECT_LT(round, 10.0f) << "local " << local.x << " " << local.y << " " << local.z;
}

TEST_F(CameraInRace, AJoltShakesTheViewAcrossItsAxisOnly)
{
    RaceHarness& h = Started();
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    CCar* car = h.level->playerCar;
    h.app->gameParams[GP_SHAKE_PARAM2] = 2.0f;

    // The rules feed the velocity change of every tick into the spring.
    h.app->gameParams[GP_SHAKE_CAMERA] = 1.0f;
    car->prevVelocity = car->dynamic.velocity;
    car->prevVelocity.x += 3.0f;
    h.level->Rules()->FeedCameraShake(*car);
    EXPECT_GT(camera->shakeOffset.x, 0.0f);
    EXPECT_NEAR(camera->shakeVelocity.x, 3.0f * std::sqrt(3.0f) * 50.0f * 0.01f, 1e-3f);

    const Matrix34& pose = camera->poses[0];
    const GVector right = Row(pose.R, 0), backward = Row(pose.R, 2);
    // Along the view axis: the view stays where the pose is.
    camera->shakeOffset = {3.0f * backward.x, 3.0f * backward.y, 3.0f * backward.z};
    camera->UpdateVisual();
    EXPECT_NEAR(Len(Sub(camera->view->GetPose().t, pose.t)), 0.0f, 1e-4f);
    // Across it: moved by the offset x SHAKE_PARAM2 x 0.02.
    camera->shakeOffset = {3.0f * right.x, 3.0f * right.y, 3.0f * right.z};
    camera->UpdateVisual();
    const GVector moved = Sub(camera->view->GetPose().t, pose.t);
    EXPECT_NEAR(Dot(moved, right), 3.0f * 2.0f * 0.02f, 1e-4f);
    EXPECT_NEAR(Len(moved), 3.0f * 2.0f * 0.02f, 1e-4f);
    // The stored pose is not displaced, and with SHAKE_CAMERA off nothing moves.
    h.app->gameParams[GP_SHAKE_CAMERA] = 0.0f;
    camera->UpdateVisual();
    EXPECT_NEAR(Len(Sub(camera->view->GetPose().t, pose.t)), 0.0f, 1e-6f);
}

TEST_F(CameraInRace, TheFreeCameraTurnsOnTheKeypadAndRecordsItsPoses)
{
    RaceHarness& h = Started();
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    CRecordBuffer& record = h.app->Record();
    record.recording = 1;
    const int before = record.Length();

    // In a player mode the keys do nothing.
    const Matrix34 start = camera->poses[0];
    h.app->game.keyState[75] = 0x80;   // keypad 4: sideways
    camera->ProcessFreeCamera();
    EXPECT_EQ(std::memcmp(&camera->poses[0], &start, sizeof start), 0);
    EXPECT_EQ(record.Length(), before);

    camera->SwitchMode(CCamera::kFree);
    camera->changed = 0;
    camera->ProcessFreeCamera();
    EXPECT_NE(std::memcmp(&camera->poses[0], &start, sizeof start), 0);
    EXPECT_EQ(camera->changed, 0);   // written out
    // One camera record: the race tick, both poses, the mode, the list index and the back flag.
    ASSERT_GT(record.Length(), before);
    int offset = 0;
    CRecordBuffer::Record rec;
    bool found = false;
    while (record.Next(&offset, rec))
        if (rec.type == CCamera::kRecordType) {
            found = true;
            ASSERT_EQ(rec.length, CCamera::kRecordPayload);
            float first;
            std::memcpy(&first, rec.payload, 4);
            EXPECT_EQ(first, camera->poses[0].R.m[0]);
            int32_t mode;
            std::memcpy(&mode, rec.payload + 96, 4);
            EXPECT_EQ(mode, 0);
        }
    EXPECT_TRUE(found);
    // The view shows the turned pose.
    EXPECT_EQ(std::memcmp(&camera->view->pose, &camera->poses[0], sizeof(Matrix34)), 0);

    // Pointer moves in the queue turn it too, and are taken.
    h.app->game.keyState[75] = 0;
    const Matrix34 turned = camera->poses[0];
    h.app->queue.Post(110, 15, -4);
    h.app->queue.Post(110, 5, 0);
    camera->ProcessFreeCamera();
    EXPECT_NE(std::memcmp(&camera->poses[0], &turned, sizeof turned), 0);
    GMessage left{};
    EXPECT_EQ(h.app->queue.TakeFirst(left, 110), 0);

    // While the stream plays back nothing turns.
    record.playing = 1;
    const Matrix34 still = camera->poses[0];
    h.app->game.keyState[77] = 0x80;
    camera->ProcessFreeCamera();
    EXPECT_EQ(std::memcmp(&camera->poses[0], &still, sizeof still), 0);
    record.playing = 0;
    record.recording = 0;
    h.app->game.keyState[77] = 0;
}

}  // namespace
