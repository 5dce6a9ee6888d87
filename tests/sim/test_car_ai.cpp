// The computer driver: the manoeuvre states, the steering rate, the target by game mode (the next
// checkpoint, the wreck choice, the duel look-ahead), the way to it without a path and round a
// truck standing in it.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sim/CarControlWorld.h"
#include "world/GCheckpoint.h"
#include "world/GNode.h"

namespace {

constexpr float kDeg = 57.29577951308232f;

class CarAI : public CarControlWorld {
protected:
    void SetUp() override
    {
        CarControlWorld::SetUp();
        car->node = &model;
        car->SetController(kDriverComputer, 0, kControllerNone);
        car->gear = 1;
        car->forward = 1;
        race.mode = CCarRace::kModeCircuitRace;
    }
    void TearDown() override
    {
        car->node = nullptr;
        CarControlWorld::TearDown();
    }

    // A gate (or wreck) standing at (x, y) whose x axis is turned `heading` radians from world x
    // towards -y (its y axis from +y towards +x), a box of half width `half` along its x axis.
    const GCheckpoint* Place(int group, float x, float y, float half = 10.0f, float heading = 0.0f)
    {
        auto object = std::make_unique<GCheckpoint>();
        const float c = std::cos(heading), s = std::sin(heading);
        Matrix34& m = object->worldMatrix;
        m = IdentityMatrix34();
        m.R.m[0] = c, m.R.m[1] = -s;
        m.R.m[3] = s, m.R.m[4] = c;
        m.t = {x, y, 0.0f};
        object->inverseWorld.Invert(m);
        object->boxFlag = 1;
        object->half = {half, 2.0f, 5.0f};
        object->group = group;
        race.objects[group].push_back(object.get());
        placed.push_back(std::move(object));
        return placed.back().get();
    }
    // The truck turned `heading` radians from +y towards +x.
    void Face(float heading)
    {
        const float c = std::cos(heading), s = std::sin(heading);
        float* m = car->dynamic.R.m;   // columns: the truck's axes in world space
        m[0] = c, m[1] = s, m[2] = 0.0f;
        m[3] = -s, m[4] = c, m[5] = 0.0f;
        m[6] = 0.0f, m[7] = 0.0f, m[8] = 1.0f;
    }
    float Throttle() const { return car->controls.axis[1]; }
    float Brake() const { return car->controls.axis[2]; }
    float Steering() const { return car->controls.axis[0]; }
    int HandBrake() const { return car->controls.button[kCtlHandBrake]; }
    // The bearing of a world point as the truck at the origin facing +y sees it, in degrees.
    static float BearingOf(const GVector& p) { return std::atan2(p.x, p.y) * kDeg; }
    float Rate(float speed) const
    {
        const float ss = car->P(CP_STEERING_WHEEL_FRONT_SPEED_SS);
        return car->P(CP_STEERING_WHEEL_FRONT_SPEED) / 200.0f *
               (std::min(speed / ss, 1.0f) * (car->P(CP_STEERING_WHEEL_FRONT_SPEED_SSM) - 1.0f) + 1.0f);
    }

    GNode model;
    std::vector<std::unique_ptr<GCheckpoint>> placed;
};

TEST_F(CarAI, FacingAwayStopsThenReversesWithReversedSteeringAndLeavesReverse)
{
    // Behind and a little to the right: the bearing is about 174 degrees.
    Place(0, 5.0f, -50.0f);
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 3);
    EXPECT_EQ(Throttle(), 0.0f);
    EXPECT_EQ(Brake(), 1.0f);
    EXPECT_EQ(HandBrake(), 0);
    // The truck turns to the target while it stops.
    EXPECT_GT(Steering(), 0.0f);
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 3);

    // The gearbox has gone into reverse: the truck backs at brake 0.5, steering the other way.
    car->forward = 0;
    const float before = Steering();
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 4);
    EXPECT_EQ(Throttle(), 0.0f);
    EXPECT_EQ(Brake(), 0.5f);
    EXPECT_EQ(HandBrake(), 0);
    EXPECT_NEAR(Steering(), before - Rate(0.0f), 1e-6f);

    // Turned round, the target lies within AI_ANGLE_A: the truck accelerates out of reverse.
    Face(3.14159265f);
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 0);
    EXPECT_EQ(Throttle(), 1.0f);
    EXPECT_EQ(Brake(), 0.0f);

    // In a forward gear again it simply drives on.
    car->forward = 1;
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 0);
    EXPECT_EQ(Throttle(), 1.0f);
    EXPECT_EQ(Brake(), 0.0f);
}

TEST_F(CarAI, TurnsOnTheHandBrakeAboveLowSpeedAndEasesOffBelowIt)
{
    const float a = 60.0f / kDeg;
    Place(0, 50.0f * std::sin(a), 50.0f * std::cos(a));
    const float low = params[GP_AI_SPEED_LOW];
    car->dynamic.velocity = {0.0f, low + 5.0f, 0.0f};
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 2);
    EXPECT_EQ(Throttle(), 0.0f);
    EXPECT_EQ(Brake(), 0.0f);
    EXPECT_EQ(HandBrake(), 1);

    car->dynamic.velocity = {0.0f, low / 2.0f, 0.0f};
    car->ProcessAI();
    EXPECT_EQ(car->aiState, 2);
    EXPECT_NEAR(Throttle(), 0.5f, 1e-6f);
    EXPECT_EQ(Brake(), 0.0f);
    EXPECT_EQ(HandBrake(), 0);
}

TEST_F(CarAI, SteeringTurnsAtARateThatGrowsWithSpeed)
{
    const float ss = car->P(CP_STEERING_WHEEL_FRONT_SPEED_SS);
    ASSERT_GT(ss, 0.0f);
    const float base = car->P(CP_STEERING_WHEEL_FRONT_SPEED) / 200.0f;
    const float full = base * car->P(CP_STEERING_WHEEL_FRONT_SPEED_SSM);
    // Far to the right, so the demand is a full turn and only the rate limits the axis.
    Place(0, 100.0f, 1.0f);
    for (auto [speed, expected] : {std::pair{0.0f, base}, std::pair{ss, full}, std::pair{3.0f * ss, full},
                                   std::pair{ss / 2.0f, (base + full) / 2.0f}}) {
        SCOPED_TRACE(speed);
        ASSERT_LT(expected, 0.5f);
        car->controls.axis[0] = 0.0f;
        car->dynamic.velocity = {0.0f, speed, 0.0f};
        car->ProcessAI();
        EXPECT_NEAR(Steering(), expected, 1e-6f);
    }
}

TEST_F(CarAI, ACheckpointDeadAheadGivesFullThrottleAndNoSteering)
{
    Place(0, 0.0f, 80.0f);
    car->controls.axis[2] = 1.0f;
    for (int tick = 0; tick < 20; ++tick) {
        car->ProcessAI();
        EXPECT_EQ(Throttle(), 1.0f);
        EXPECT_EQ(Brake(), 0.0f);
        EXPECT_EQ(Steering(), 0.0f);
        EXPECT_EQ(car->aiState, 0);
    }
    // The next checkpoint is the target: past the last there is none, and the controls stay.
    car->nextCheckpoint = 1;
    car->controls.axis[1] = 0.25f;
    car->ProcessAI();
    EXPECT_EQ(Throttle(), 0.25f);
}

// A wrecked truck stands on every brake, and so does a finished one, with its wheels straight
// whichever way it was steering as it crossed the line.
TEST_F(CarAI, AWreckedTruckBrakesAndAFinishedOneBrakesStraight)
{
    Place(0, 0.0f, 80.0f);
    car->raceState = CCar::kWrecked;
    car->ProcessAI();
    EXPECT_EQ(Throttle(), 0.0f);
    EXPECT_EQ(Brake(), 1.0f);
    EXPECT_EQ(HandBrake(), 1);
    car->raceState = CCar::kFinished;
    car->controls.axis[0] = -0.7f;
    car->controls.axis[1] = 1.0f;
    car->ProcessAI();
    EXPECT_EQ(Throttle(), 0.0f);
    EXPECT_EQ(Brake(), 1.0f);
    EXPECT_EQ(HandBrake(), 1);
    EXPECT_EQ(Steering(), 0.0f);
    // Without a model the driver does nothing at all.
    car->raceState = CCar::kRacing;
    car->node = nullptr;
    car->controls.axis[1] = 0.25f;
    car->ProcessAI();
    EXPECT_EQ(Throttle(), 0.25f);
    car->node = &model;
}

TEST_F(CarAI, WithoutAPathTheTruckDrivesStraightAtItsTarget)
{
    // The world's graph is empty: every path request fails.
    const GCheckpoint* next = Place(0, 40.0f, 30.0f);
    GVector target, steer;
    ASSERT_EQ(car->ChooseTarget(target, steer), 1);
    EXPECT_EQ(car->aiTargetNode, next);
    EXPECT_EQ(car->aiPath, -1);
    EXPECT_EQ(target.x, 40.0f);
    EXPECT_EQ(target.y, 30.0f);
    EXPECT_EQ(steer.x, 40.0f);
    EXPECT_EQ(steer.y, 30.0f);
}

TEST_F(CarAI, WreckChoice)
{
    race.mode = CCarRace::kModeDizozErevi;
    GVector target, steer, objective;

    // Of two uncontested wrecks at the same distance the earlier in the list is chosen.
    const GCheckpoint* right = Place(8, 30.0f, 0.0f);
    const GCheckpoint* left = Place(8, -30.0f, 0.0f);
    ASSERT_EQ(car->ChooseTarget(target, steer), 1);
    EXPECT_EQ(car->aiTargetNode, right);
    std::swap(race.objects[8][0], race.objects[8][1]);
    ASSERT_EQ(car->ChooseTarget(target, steer), 1);
    EXPECT_EQ(car->aiTargetNode, left);

    // A wreck another truck took is no driver's target; with WRECK_GLOBAL off the race place still
    // measures to it, as this truck could score it.
    race.objects[8] = {Place(8, 0.0f, 10.0f), Place(8, 0.0f, 50.0f)};
    race.takenByAll = {1, 0};
    params[GP_WRECK_GLOBAL] = 0.0f;
    ASSERT_EQ(car->ChooseTarget(target, steer), 1);
    EXPECT_EQ(target.y, 50.0f);
    ASSERT_EQ(car->FindNearestCheckpoint(objective), 1);
    EXPECT_EQ(objective.y, 10.0f);
    params[GP_WRECK_GLOBAL] = 1.0f;
    ASSERT_EQ(car->FindNearestCheckpoint(objective), 1);
    EXPECT_EQ(objective.y, 50.0f);
    // Every wreck taken: no target, no objective.
    race.takenByAll = {1, 1};
    EXPECT_EQ(car->ChooseTarget(target, steer), 0);
    EXPECT_EQ(car->FindNearestCheckpoint(objective), 0);
}

TEST_F(CarAI, AWreckAnotherRacingTruckIsWellAheadForIsLeftToIt)
{
    race.mode = CCarRace::kModeDizozErevi;
    params[GP_AI_WRECK_DIST] = 20.0f;
    race.objects[8] = {Place(8, 0.0f, 100.0f), Place(8, 0.0f, -150.0f)};
    auto* other = new CCar(&world, "other", 2);
    world.AddControl(other);
    other->SetMatrix(Matrix34{IdentityMatrix34().R, {0.0f, 50.0f, 0.0f}});
    GVector target, steer;
    for (auto [state, expectedY] : {std::pair{int{CCar::kRacing}, -150.0f}, std::pair{int{CCar::kWaiting}, 100.0f}}) {
        other->raceState = state;
        ASSERT_EQ(car->ChooseTarget(target, steer), 1);
        EXPECT_EQ(target.y, expectedY) << "other truck's state " << state;
    }
    // Both contested: the nearest untaken one after all.
    other->raceState = CCar::kRacing;
    race.objects[8] = {race.objects[8][0]};
    ASSERT_EQ(car->ChooseTarget(target, steer), 1);
    EXPECT_EQ(target.y, 100.0f);
}

// A truck standing in the way to the checkpoint dead ahead (at 80 m) is passed on the side the
// way already passes it; one that moves, stands beside the way, behind the truck, beyond the
// steering point or farther than the look along the way is left alone.
TEST_F(CarAI, SteersRoundATruckStandingInItsWay)
{
    const struct {
        const char* what;
        float checkpointY;
        GVector other;
        float otherSpeed;
        int side;   // the way it steers: 1 right, -1 left, 0 straight on
    } cases[] = {
        {"nobody in the way", 80.0f, {30.0f, 20.0f, 0.0f}, 0.0f, 0},
        {"standing on the line", 80.0f, {0.0f, 20.0f, 0.0f}, 0.0f, 1},
        {"standing left of the line", 80.0f, {-2.0f, 20.0f, 0.0f}, 0.0f, 1},
        {"standing right of the line", 80.0f, {2.0f, 20.0f, 0.0f}, 0.5f, -1},
        {"standing right in front", 80.0f, {-1.0f, 5.0f, 0.0f}, 0.0f, 1},
        {"moving on the line", 80.0f, {0.0f, 20.0f, 0.0f}, 5.0f, 0},
        {"standing beside the way", 80.0f, {5.0f, 20.0f, 0.0f}, 0.0f, 0},
        {"standing behind", 80.0f, {0.0f, -8.0f, 0.0f}, 0.0f, 0},
        {"standing past the checkpoint", 15.0f, {0.0f, 20.0f, 0.0f}, 0.0f, 0},
        {"standing farther than the look", 80.0f, {0.0f, 35.0f, 0.0f}, 0.0f, 0},
    };
    auto* other = new CCar(&world, "other", 2);
    world.AddControl(other);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        race.objects[0].clear();
        Place(0, 0.0f, c.checkpointY);
        other->SetMatrix(Matrix34{IdentityMatrix34().R, c.other});
        other->dynamic.velocity = {0.0f, c.otherSpeed, 0.0f};
        car->controls.axis[0] = 0.0f;
        car->aiState = 0;
        car->ProcessAI();
        if (c.side == 0) {
            EXPECT_EQ(Steering(), 0.0f);
        } else {
            EXPECT_GT(Steering() * static_cast<float>(c.side), 0.0f);
        }
    }
}

// The duel's look-ahead on gate layouts, margins 0 so each gate opens its full width: the truck
// at the origin facing +y steers 100 m along the bearing it chose.
TEST_F(CarAI, DuelLookAheadThroughTheComingGates)
{
    race.mode = CCarRace::kModeRududAdozEvov;
    params[GP_AI_CRASH_MARGIN0] = 0.0f;
    params[GP_AI_CRASH_MARGIN1] = 0.0f;
    struct Gate {
        float x, y, half;
    };
    struct Layout {
        const char* what;
        std::vector<Gate> gates;
        int next;
        float bearing;
    };
    const float atan2_10_100 = std::atan2(10.0f, 100.0f) * kDeg;
    const Layout layouts[] = {
        {"straight ahead through one gate", {{0, 50, 10}}, 0, 0.0f},
        {"one gate off to the right: its near end", {{50, 50, 10}}, 0, std::atan2(40.0f, 50.0f) * kDeg},
        {"one gate off to the left: its near end", {{-50, 50, 10}}, 0, -std::atan2(40.0f, 50.0f) * kDeg},
        {"the second gate narrows the opening", {{0, 50, 20}, {30, 100, 20}}, 0, atan2_10_100},
        {"a second gate clear of the first closes it on its side", {{0, 50, 5}, {50, 50, 5}}, 0,
         std::atan2(5.0f, 50.0f) * kDeg},
        {"the gates already passed are not looked at", {{50, 50, 5}, {0, 50, 5}}, 1, 0.0f},
        {"past the last gate: straight ahead", {{50, 50, 5}}, 1, 0.0f},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        race.objects[0].clear();
        for (const Gate& g : layout.gates) Place(0, g.x, g.y, g.half);
        car->nextCheckpoint = layout.next;
        GVector target, steer;
        ASSERT_EQ(car->ChooseTarget(target, steer), 1);
        EXPECT_NEAR(BearingOf(steer), layout.bearing, 0.01f);
        EXPECT_NEAR(std::sqrt(steer.LengthSq()), 100.0f, 0.01f);
    }
    // A checkpoint without its object: no target, and the controls stay as they were.
    race.objects[0] = {race.objects[0][0], nullptr};
    car->nextCheckpoint = 0;
    GVector target, steer;
    EXPECT_EQ(car->ChooseTarget(target, steer), 0);
    // No checkpoints at all: no target either.
    race.objects[0].clear();
    EXPECT_EQ(car->ChooseTarget(target, steer), 0);
}

// While the optimiser's graph run is on, every truck is driven; while the every-truck switch is
// on, every truck this computer drives (not one driven from another computer, nor one without a
// driver); else a computer-driven truck only while misc/noAI is 0.
TEST_F(CarAI, WhoTheDriverDrives)
{
    EXPECT_EQ(car->RunsComputerDriver(), 1);
    world.noAI = 1;
    EXPECT_EQ(car->RunsComputerDriver(), 0);
    race.allByComputer = 1;
    EXPECT_EQ(car->RunsComputerDriver(), 1);
    race.allByComputer = 0;
    world.noAI = 0;
    car->SetController(kDriverLocal, 0, kControllerKeys0);
    EXPECT_EQ(car->RunsComputerDriver(), 0);
    race.allByComputer = 1;
    EXPECT_EQ(car->RunsComputerDriver(), 1);
    for (int type : {kDriverRemote, kDriverNone}) {
        car->SetController(type, 0, kControllerNone);
        EXPECT_EQ(car->RunsComputerDriver(), 0) << type;
    }
}

} // namespace
