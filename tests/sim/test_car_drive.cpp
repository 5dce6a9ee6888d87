#include <cmath>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/CarParams.h"
#include "sim/GameParams.h"

// The truck's drive train and steering on a bare truck: nothing computes wheel forces here, so the
// engine speed and the speed of the truck are set by hand where a case needs them.

namespace {

constexpr float kPi = 3.14159265359f;
constexpr float kDeg = kPi / 180.0f;

class ScriptedRace : public CCarRace {
public:
    int GameState() override { return state; }
    int AllDrivenByComputer() override { return allByComputer; }
    int IsOptimizing() override { return optimizing; }
    int state = 3;
    int allByComputer = 0;
    int optimizing = 0;
};

class CarDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.race = &race;
        SetCarParamDefaults(car.params);
        car.dynamic.R.SetIdentity();
        car.ResetDriveTrain();
        car.raceState = CCar::kRacing;
        car.gearsAuto = 0;
    }

    // The world's clock moves one tick on.
    void Tick() { world.Simulate(++tick, 1, 1, 0); }
    void TickTo(int target)
    {
        while (tick < target) Tick();
    }
    // One drive-train update from the truck's own controls.
    void Drive(int analog = 0)
    {
        CarControls& c = car.controls;
        car.UpdateDriveTrain(analog, c.button[kCtlAccelerate], c.button[kCtlBrake], c.button[kCtlGearUp],
                             c.button[kCtlGearDown], c.axis[1], c.axis[2]);
    }
    void TickAndDrive(int analog = 0)
    {
        Tick();
        Drive(analog);
    }
    // Engaged in a gear, no change under way.
    void InGear(int forward, int gear, float engineSpeed)
    {
        car.forward = forward;
        car.gear = car.targetGear = car.prevGear = gear;
        car.clutch = 0.0f;
        car.engineSpeed = engineSpeed;
    }
    // The clutch rows as a read block has them (the defaults of a block never read are 0).
    void ReadClutchRows()
    {
        car.params[CP_CLUTCH_NEUTRAL_ON] = car.params[CP_CLUTCH_ON] = 0.005f;
        car.params[CP_CLUTCH_NEUTRAL_OFF] = car.params[CP_CLUTCH_OFF] = 0.2f;
    }
    void Press(int control, int pressed = 1) { car.controls.button[control] = static_cast<uint8_t>(pressed); }

    CRigidBodyWorld world;
    ScriptedRace race;
    CCar car{&world};
    int tick = 0;
};

// ---- gear selection ----

struct ShiftCase {
    const char* name;
    int automatic;
    int forward, gear;
    float engineSpeed;
    std::initializer_list<int> pressed;
    std::initializer_list<std::pair<int, float>> rows;
    float forwardSpeed;
    int wantForward, wantTarget;
};

TEST_F(CarDrive, GearSelectionManualAndAutomatic)
{
    const ShiftCase cases[] = {
        // Manual: direction changes only between forward neutral and back gear 1.
        {"forward neutral, Gear Down: back 1", 0, 1, 0, 3000, {kCtlGearDown}, {}, 0, 0, 1},
        {"back 1, Gear UP: forward neutral", 0, 0, 1, 3000, {kCtlGearUp}, {}, 0, 1, 0},
        {"top forward gear, Gear UP: nothing", 0, 1, 5, 3000, {kCtlGearUp}, {}, 0, 1, 5},
        {"forward 2, Gear UP: 3", 0, 1, 2, 3000, {kCtlGearUp}, {}, 0, 1, 3},
        {"forward 3, Gear Down: 2", 0, 1, 3, 3000, {kCtlGearDown}, {}, 0, 1, 2},
        {"forward 2, both: nothing", 0, 1, 2, 3000, {kCtlGearUp, kCtlGearDown}, {}, 0, 1, 2},
        {"back 1, Gear Down, one back gear: nothing", 0, 0, 1, 3000, {kCtlGearDown}, {}, 0, 0, 1},
        {"back 1, Gear Down, three back gears: 2", 0, 0, 1, 3000, {kCtlGearDown}, {{CP_GEAR_BACK, 3}}, 0, 0, 2},
        {"back 2, Gear UP: 1", 0, 0, 2, 3000, {kCtlGearUp}, {{CP_GEAR_BACK, 3}}, 0, 0, 1},
        {"forward neutral, Gear UP, no forward gears: nothing", 0, 1, 0, 3000, {kCtlGearUp}, {{CP_GEAR_FRONT, 0}}, 0, 1, 0},
        {"forward neutral, Gear Down, no back gears: back 1 all the same", 0, 1, 0, 3000, {kCtlGearDown},
         {{CP_GEAR_BACK, 0}}, 0, 0, 1},
        {"pedals do not shift a manual gearbox", 0, 1, 0, 3000, {kCtlAccelerate}, {}, 0, 1, 0},
        // Automatic.
        {"standing, brake: back direction, neutral below first-up", 1, 1, 0, 1000, {kCtlBrake}, {}, 0, 0, 0},
        {"standing, brake at first-up: back 1", 1, 1, 0, 2000, {kCtlBrake}, {}, 0, 0, 1},
        {"standing backwards, accelerate at first-up: forward 1", 1, 0, 0, 2000, {kCtlAccelerate}, {}, 0, 1, 1},
        {"forward 2 at shift-up, fast enough: 3", 1, 1, 2, 6000, {kCtlAccelerate}, {{CP_GEAR_AUTO_FRONT_3_MIN, 10}}, 12, 1, 3},
        {"forward 2 at shift-up, too slow: stays", 1, 1, 2, 6000, {kCtlAccelerate}, {{CP_GEAR_AUTO_FRONT_3_MIN, 10}}, 8, 1, 2},
        {"forward top gear at shift-up: stays", 1, 1, 5, 6500, {kCtlAccelerate}, {}, 40, 1, 5},
        {"back 1 at shift-up, three back gears: 2", 1, 0, 1, 6000, {kCtlBrake},
         {{CP_GEAR_BACK, 3}, {CP_GEAR_AUTO_BACK_2_MIN, 3}}, -4, 0, 2},
        {"back 1 at shift-up, rolling forward: stays", 1, 0, 1, 6000, {kCtlBrake},
         {{CP_GEAR_BACK, 3}, {CP_GEAR_AUTO_BACK_2_MIN, 3}}, 4, 0, 1},
        {"forward 3 below shift-down: 2", 1, 1, 3, 3000, {kCtlAccelerate}, {}, 0, 1, 2},
        {"forward 1, brake: neutral", 1, 1, 1, 3000, {kCtlBrake}, {}, 0, 1, 0},
        {"forward 1 below first-down: neutral", 1, 1, 1, 950, {}, {}, 0, 1, 0},
        {"back 1, accelerate: neutral", 1, 0, 1, 3000, {kCtlAccelerate}, {}, 0, 0, 0},
        {"Gear UP does nothing in automatic", 1, 1, 2, 4000, {kCtlGearUp}, {}, 0, 1, 2},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        car.controls = CarControls{};
        for (const auto& [row, value] : c.rows) car.params[row] = value;
        car.gearsAuto = c.automatic;
        InGear(c.forward, c.gear, c.engineSpeed);
        car.dynamic.velocity = {0.0f, c.forwardSpeed, 0.0f};
        for (int control : c.pressed) Press(control);
        TickAndDrive();
        EXPECT_EQ(car.forward, c.wantForward);
        EXPECT_EQ(car.targetGear, c.wantTarget);
        EXPECT_EQ(car.gear, c.gear);   // the change has only begun
        if (c.wantTarget != c.gear) {
            EXPECT_EQ(car.shiftStart, world.SimClock());
        }
        // The gear requests are consumed.
        EXPECT_EQ(car.controls.button[kCtlGearUp], 0);
        EXPECT_EQ(car.controls.button[kCtlGearDown], 0);
    }
}

TEST_F(CarDrive, AutomaticWhenTheOptionTheComputerOrTheGraphRunSaysSo)
{
    EXPECT_EQ(car.AutomaticGears(), 0);
    car.gearsAuto = 1;
    EXPECT_EQ(car.AutomaticGears(), 1);
    car.gearsAuto = 0;
    car.controlType = kDriverComputer;
    EXPECT_EQ(car.AutomaticGears(), 1);
    car.controlType = kDriverLocal;
    race.allByComputer = 1;
    EXPECT_EQ(car.AutomaticGears(), 1);
    // A truck driven from another computer shifts as its player chose, whatever the switch.
    car.controlType = kDriverRemote;
    EXPECT_EQ(car.AutomaticGears(), 0);
    car.controlType = kDriverLocal;
    race.allByComputer = 0;
    race.optimizing = 1;
    EXPECT_EQ(car.AutomaticGears(), 1);
    world.race = nullptr;
    EXPECT_EQ(car.AutomaticGears(), 0);
}

TEST_F(CarDrive, AutomaticStandingBrakeDrivesBackwards)
{
    ReadClutchRows();
    car.gearsAuto = 1;
    InGear(1, 0, 1000);
    Press(kCtlBrake);
    TickAndDrive();
    // Backwards the brake pedal is the throttle and the accelerator the brake.
    EXPECT_EQ(car.forward, 0);
    EXPECT_EQ(car.throttle, 1.0f);
    EXPECT_EQ(car.frontBrake, 0.0f);
    EXPECT_EQ(car.targetGear, 0);
    car.engineSpeed = 2000;
    for (int i = 0; i < 3; ++i) TickAndDrive();
    EXPECT_EQ(car.gear, 1);
    EXPECT_EQ(car.forward, 0);
    EXPECT_LT(car.driveTorque, 0.0f);
    EXPECT_LT(car.driveWheelSpeed, 0.0f);
    // The accelerator now brakes.
    Press(kCtlBrake, 0);
    Press(kCtlAccelerate);
    TickAndDrive();
    EXPECT_EQ(car.throttle, 0.0f);
    EXPECT_GT(car.frontBrake, 0.0f);
}

TEST_F(CarDrive, AnAutomaticChangeUpWaitsWhileBraking)
{
    ReadClutchRows();
    for (int automatic : {1, 0}) {
        SCOPED_TRACE(automatic ? "automatic" : "manual");
        SetUp();
        ReadClutchRows();
        car.controls = CarControls{};
        car.gearsAuto = automatic;
        InGear(1, 2, 6500);
        car.dynamic.velocity = {0.0f, 30.0f, 0.0f};
        car.targetGear = 3;
        car.shiftStart = world.SimClock();
        Press(kCtlHandBrake);
        TickAndDrive();
        EXPECT_EQ(car.clutch, 1.0f);
        EXPECT_EQ(car.gear, automatic ? 2 : 3);
        if (!automatic) continue;
        for (int i = 0; i < 3; ++i) TickAndDrive();
        EXPECT_EQ(car.clutch, 1.0f);
        EXPECT_EQ(car.gear, 2);
        Press(kCtlHandBrake, 0);
        TickAndDrive();
        EXPECT_EQ(car.gear, 3);
    }
}

TEST_F(CarDrive, AStallingEngineDropsAGearEvenInManual)
{
    InGear(1, 3, 850);
    Press(kCtlGearUp);
    TickAndDrive();
    EXPECT_EQ(car.targetGear, 2);
    EXPECT_EQ(car.controls.button[kCtlGearUp], 0);
    // The engine speed is kept at 0.9 of its lowest.
    EXPECT_FLOAT_EQ(car.engineSpeed, 900.0f);

    // Gear 1 does not stall away.
    InGear(1, 1, 850);
    TickAndDrive();
    EXPECT_EQ(car.targetGear, 1);

    // Stalling backwards with the automatic gearbox, the pedals still trade places.
    car.gearsAuto = 1;
    car.params[CP_GEAR_BACK] = 3;
    InGear(0, 3, 850);
    Press(kCtlBrake);
    TickAndDrive();
    EXPECT_EQ(car.targetGear, 2);
    EXPECT_EQ(car.throttle, 1.0f);
}

// ---- clutch ----

TEST_F(CarDrive, AChangeReleasesInOneTickAndEngagesOverTheEngageTime)
{
    // Whatever the tick the change begins on.
    for (int start : {5, 100, 54321}) {
        SCOPED_TRACE(start);
        SetUp();
        ReadClutchRows();
        car.controls = CarControls{};
        InGear(1, 1, 3000);
        TickTo(start - 1);
        Press(kCtlGearUp);
        TickAndDrive();
        EXPECT_EQ(car.targetGear, 2);
        EXPECT_EQ(car.gear, 1);
        EXPECT_EQ(car.clutch, 0.0f);

        TickAndDrive();   // fully released, switched
        EXPECT_EQ(car.clutch, 1.0f);
        EXPECT_EQ(car.gear, 2);
        EXPECT_EQ(car.prevGear, 1);
        // The engine keeps the wheels' speed.
        EXPECT_FLOAT_EQ(car.engineSpeed, 3000.0f * 3.5f / 4.4f);

        TickAndDrive();
        EXPECT_FLOAT_EQ(car.clutch, 0.95f);
        TickTo(start + 39);
        Drive();
        EXPECT_GT(car.clutch, 0.0f);
        // Engaged 0.2 s after the change began: 0.195 s after the switch.
        TickAndDrive();
        EXPECT_EQ(car.clutch, 0.0f);
    }

    // From neutral the release takes the neutral time: 0.02 s is four ticks.
    car.params[CP_CLUTCH_NEUTRAL_ON] = 0.02f;
    InGear(1, 0, 3000);
    Press(kCtlGearUp);
    TickAndDrive();
    ASSERT_EQ(car.targetGear, 1);
    for (int i = 0; i < 3; ++i) TickAndDrive();
    EXPECT_EQ(car.gear, 0);
    EXPECT_FLOAT_EQ(car.clutch, 0.75f);
    TickAndDrive();
    EXPECT_EQ(car.gear, 1);
}

TEST_F(CarDrive, AClutchTimeOfZeroCompletesThePhaseOnTheTickItBegins)
{
    // A block never read keeps clutch times of 0; the clock does not move between the calls.
    car.params[CP_CLUTCH_OFF] = car.params[CP_CLUTCH_NEUTRAL_OFF] = 0.0f;
    TickTo(5);
    InGear(1, 1, 3000);
    Press(kCtlGearUp);
    Drive();
    ASSERT_EQ(car.targetGear, 2);
    Drive();
    EXPECT_EQ(car.clutch, 1.0f);
    EXPECT_EQ(car.gear, 2);
    EXPECT_FLOAT_EQ(car.engineSpeed, 3000.0f * 3.5f / 4.4f);
    Drive();
    EXPECT_EQ(car.clutch, 0.0f);
    EXPECT_TRUE(std::isfinite(car.driveTorque));
    EXPECT_TRUE(std::isfinite(car.driveWheelSpeed));
    // And the next change goes through.
    Press(kCtlGearUp);
    Drive();
    Drive();
    EXPECT_EQ(car.gear, 3);
}

// ---- engine and drive ----

TEST_F(CarDrive, TheTorqueCurveIsContinuous)
{
    EXPECT_FLOAT_EQ(car.TorqueCurve(1000.0f), 1000.0f);   // ENGINE_TORQUE_START at the lowest speed
    EXPECT_FLOAT_EQ(car.TorqueCurve(2500.0f), 2500.0f);   // the plateau from its start ...
    EXPECT_FLOAT_EQ(car.TorqueCurve(5500.0f), 2500.0f);   // ... to its end
    EXPECT_FLOAT_EQ(car.TorqueCurve(7000.0f), 1800.0f);   // ENGINE_TORQUE_END at the highest speed
    EXPECT_NEAR(car.TorqueCurve(2499.9f), 2500.0f, 0.01f);
    EXPECT_NEAR(car.TorqueCurve(5500.1f), 2500.0f, 0.01f);
    EXPECT_NEAR(car.TorqueCurve(1000.01f), 1000.0f, 0.02f);
    EXPECT_NEAR(car.TorqueCurve(6999.9f), 1800.0f, 0.1f);
    // Rising to the plateau and falling after it.
    EXPECT_LT(car.TorqueCurve(1500.0f), car.TorqueCurve(2000.0f));
    EXPECT_GT(car.TorqueCurve(6000.0f), car.TorqueCurve(6500.0f));
    // Spans of no width give their outer torque.
    car.params[CP_ENGINE_TORQUE_START_RPH] = 1000.0f;
    car.params[CP_ENGINE_TORQUE_END_RPH] = 7000.0f;
    EXPECT_FLOAT_EQ(car.TorqueCurve(900.0f), 1000.0f);
    EXPECT_FLOAT_EQ(car.TorqueCurve(7100.0f), 1800.0f);
}

TEST_F(CarDrive, DriveTorqueAndWheelSpeed)
{
    const float ratio2 = 3.5f * 3.75f * 2.0f;
    InGear(1, 2, 3000);
    TickAndDrive();
    EXPECT_FLOAT_EQ(car.engineTorque, 2500.0f);
    EXPECT_FLOAT_EQ(car.driveTorque, 2500.0f * ratio2);
    EXPECT_FLOAT_EQ(car.driveWheelSpeed, 3000.0f / (ratio2 * 60.0f));

    // The turbo multiplies the torque by TURBO_MUL (3), not by the duration TURBO_TIME (5).
    car.turboActive = 1;
    TickAndDrive();
    EXPECT_FLOAT_EQ(car.engineTorque, 7500.0f);
    EXPECT_FLOAT_EQ(car.driveTorque, 7500.0f * ratio2);
    car.turboActive = 0;

    // Below the lowest engine speed the wheel speed is that of the lowest.
    InGear(1, 1, 950);
    TickAndDrive();
    EXPECT_FLOAT_EQ(car.driveWheelSpeed, 1000.0f / (4.4f * 3.75f * 2.0f * 60.0f));

    // Backwards both are negated.
    InGear(0, 1, 3000);
    TickAndDrive();
    EXPECT_FLOAT_EQ(car.driveTorque, -2500.0f * 4.4f * 3.75f * 2.0f);
    EXPECT_LT(car.driveWheelSpeed, 0.0f);

    // Neutral: no drive torque, the wheel speed kept.
    const float kept = car.driveWheelSpeed;
    InGear(1, 0, 3000);
    TickAndDrive();
    EXPECT_EQ(car.driveTorque, 0.0f);
    EXPECT_EQ(car.driveWheelSpeed, kept);

    // A gear whose ratio is 0 drives like neutral, and a change out of it keeps the engine speed.
    car.params[CP_GEAR_FRONT_2_RATIO] = 0.0f;
    car.params[CP_CLUTCH_ON] = 0.005f;
    InGear(1, 2, 3000);
    Press(kCtlGearUp);
    TickAndDrive();
    EXPECT_EQ(car.driveTorque, 0.0f);
    TickAndDrive();
    ASSERT_EQ(car.gear, 3);
    EXPECT_EQ(car.engineSpeed, 3000.0f);
    SetUp();

    // Waiting for the start, in gear: nothing drives.
    car.raceState = CCar::kWaiting;
    InGear(1, 2, 3000);
    TickAndDrive();
    EXPECT_EQ(car.engineTorque, 0.0f);
    EXPECT_EQ(car.driveTorque, 0.0f);
    EXPECT_EQ(car.driveWheelSpeed, 0.0f);
}

// ---- throttle and brakes ----

TEST_F(CarDrive, DigitalPedalsRampAndAnalogAxesAreKeptWithinRange)
{
    car.params[CP_BRAKE_HAND_SPEED] = 2.0f;
    Press(kCtlAccelerate);
    Press(kCtlBrake);
    Press(kCtlHandBrake);
    for (int i = 0; i < 50; ++i) TickAndDrive();
    EXPECT_EQ(car.throttle, 1.0f);
    EXPECT_NEAR(car.frontBrake, 0.25f, 1e-5f);   // BRAKE_SPEED 1 per second
    EXPECT_NEAR(car.backBrake, 0.25f, 1e-5f);
    EXPECT_NEAR(car.handBrake, 0.5f, 1e-5f);      // BRAKE_HAND_SPEED 2 per second
    for (int i = 0; i < 300; ++i) TickAndDrive();
    EXPECT_EQ(car.frontBrake, 1.0f);
    EXPECT_EQ(car.handBrake, 1.0f);
    Press(kCtlBrake, 0);
    Press(kCtlHandBrake, 0);
    for (int i = 0; i < 300; ++i) TickAndDrive();
    EXPECT_EQ(car.frontBrake, 0.0f);
    EXPECT_EQ(car.handBrake, 0.0f);

    // Analog: a brake axis above 1 gives exactly 1.
    car.controls.axis[1] = 0.4f;
    car.controls.axis[2] = 1.7f;
    TickAndDrive(1);
    EXPECT_FLOAT_EQ(car.throttle, 0.4f);
    EXPECT_EQ(car.frontBrake, 1.0f);
    EXPECT_EQ(car.backBrake, 1.0f);
    // Axes from another computer that are not numbers or out of range press nothing.
    car.controls.axis[1] = std::nanf("");
    car.controls.axis[2] = -3.0f;
    TickAndDrive(1);
    EXPECT_EQ(car.throttle, 0.0f);
    EXPECT_EQ(car.frontBrake, 0.0f);
    car.controls.axis[2] = std::nanf("");
    TickAndDrive(1);
    EXPECT_EQ(car.frontBrake, 0.0f);
}

TEST_F(CarDrive, EveryBrakeIsOnBeforeTheStartAndAfterTheEndDelay)
{
    // The level is loaded and the race not started.
    race.state = 2;
    TickAndDrive();
    EXPECT_EQ(car.frontBrake, 1.0f);
    EXPECT_EQ(car.backBrake, 1.0f);
    EXPECT_EQ(car.handBrake, 1.0f);

    // Finished at 1 s of the simulation clock: the pedals work for PLAYER_END_DELAY (2 s), the
    // frame clock aside.
    race.state = 3;
    float frameClock = 100.0f;
    world.frameClock = &frameClock;
    car.raceState = CCar::kFinished;
    car.finishTime = 1.0f;
    car.frontBrake = car.backBrake = car.handBrake = 0.0f;
    InGear(1, 2, 3000);
    TickTo(579);   // 2.895 s
    Drive();
    EXPECT_EQ(car.frontBrake, 0.0f);
    EXPECT_EQ(car.targetGear, 2);
    TickTo(620);   // 3.1 s
    Drive();
    EXPECT_EQ(car.frontBrake, 1.0f);
    EXPECT_EQ(car.handBrake, 1.0f);
    EXPECT_EQ(car.targetGear, 2);
    // The race over: neutral is asked for.
    race.state = 4;
    TickAndDrive();
    EXPECT_EQ(car.targetGear, 0);

    // While racing, a race-over session state alone changes nothing.
    SetUp();
    race.state = 4;
    InGear(1, 2, 3000);
    TickAndDrive();
    EXPECT_EQ(car.frontBrake, 0.0f);
    EXPECT_EQ(car.targetGear, 2);

    // A world without a race runs no race: nothing forces the brakes.
    world.race = nullptr;
    TickAndDrive();
    EXPECT_EQ(car.frontBrake, 0.0f);
}

TEST_F(CarDrive, ResetLeavesTheTruckInNeutralAtIdle)
{
    InGear(0, 2, 5000);
    car.targetGear = 1;
    car.frontAngle = car.backAngle = 0.3f;
    car.clutch = car.throttle = car.frontBrake = car.backBrake = car.handBrake = 0.5f;
    car.engineTorque = car.driveTorque = car.driveWheelSpeed = 7.0f;
    car.turboActive = 1;
    car.ResetDriveTrain();
    EXPECT_EQ(car.gear, 0);
    EXPECT_EQ(car.targetGear, 0);
    EXPECT_EQ(car.prevGear, 0);
    EXPECT_EQ(car.forward, 1);
    EXPECT_EQ(car.engineSpeed, 1000.0f);
    for (float v : {car.frontAngle, car.backAngle, car.clutch, car.throttle, car.frontBrake, car.backBrake,
                    car.handBrake, car.engineTorque, car.driveTorque, car.driveWheelSpeed})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(car.turboActive, 0);
}

// ---- steering ----

using CarSteering = CarDrive;

TEST_F(CarSteering, HoldingRightRampsThenTurnsAtTheAngularSpeedAndStopsAtTheLimit)
{
    car.steer4x4Auto = 0;
    Press(kCtlRight);
    for (int i = 0; i < 100; ++i) car.Steer(0);
    // After the 0.5 s ramp the rate is 45 degrees per second.
    EXPECT_NEAR(car.steerRate[0], 45.0f / 200.0f, 1e-4f);
    const float at100 = car.steerState[0];
    for (int i = 0; i < 100; ++i) car.Steer(0);
    EXPECT_NEAR(car.steerState[0] - at100, 22.5f, 0.02f);
    for (int i = 0; i < 200; ++i) car.Steer(0);
    EXPECT_FLOAT_EQ(car.frontAngle, 45.0f * kDeg);
    EXPECT_NEAR(car.steerState[0], 45.0f, 0.05f);
    EXPECT_EQ(car.backAngle, 0.0f);   // Manual 4x4: the back wheels have their own controls

    // Released, it returns by 0.05 of the position each tick.
    Press(kCtlRight, 0);
    const float held = car.steerState[0];
    car.Steer(0);
    EXPECT_FLOAT_EQ(car.steerState[0], held * 0.95f);
    car.Steer(0);
    EXPECT_FLOAT_EQ(car.steerState[0], held * 0.95f * 0.95f);
}

TEST_F(CarSteering, SteeringAgainstTheSideFirstPullsTowardTheCentre)
{
    car.steer4x4Auto = 0;
    Press(kCtlLeft);
    // The return (5 %) pulls further than a small rate step ...
    car.steerState[0] = 30.0f;
    car.steerRate[0] = 0.0f;
    car.Steer(0);
    EXPECT_FLOAT_EQ(car.steerState[0], 28.5f);
    // ... and a large rate step further than the return.
    car.steerState[0] = 30.0f;
    car.steerRate[0] = 2.0f;
    car.params[CP_STEERING_WHEEL_FRONT_SPEED] = 1000.0f;   // rate limit 5 per tick
    car.Steer(0);
    EXPECT_NEAR(car.steerState[0], 30.0f - 2.0f - 5.0f / 100.0f, 1e-4f);
}

TEST_F(CarSteering, WithoutARampTheRateJumps)
{
    car.params[CP_STEERING_WHEEL_FRONT_DELAY] = 0.0005f;
    Press(kCtlRight);
    car.Steer(0);
    EXPECT_FLOAT_EQ(car.steerRate[0], 45.0f / 200.0f);
    EXPECT_FLOAT_EQ(car.steerState[0], 45.0f / 200.0f);
}

TEST_F(CarSteering, LimitsScaleWithSpeed)
{
    car.steer4x4Auto = 0;
    car.params[CP_STEERING_WHEEL_FRONT_SPEED_SCALE_MAX] = 0.5f;
    // Past STEERING_WHEEL_FRONT_SPEED_SCALE (60 m/s) the limit is scaled whole ...
    car.dynamic.velocity = {0.0f, 70.0f, 0.0f};
    car.controls.axis[0] = 1.0f;
    car.Steer(1);
    EXPECT_FLOAT_EQ(car.frontAngle, 22.5f * kDeg);
    // ... half way by half (the fast root is within 0.7 %).
    car.dynamic.velocity = {0.0f, 30.0f, 0.0f};
    car.Steer(1);
    EXPECT_NEAR(car.frontAngle, 33.75f * kDeg, 0.2f * kDeg);
    // A speed row of 0 takes the scaled limit at every speed, at rest too.
    car.params[CP_STEERING_WHEEL_FRONT_SPEED_SCALE] = 0.0f;
    car.dynamic.velocity = {0.0f, 0.0f, 0.0f};
    car.Steer(1);
    EXPECT_FLOAT_EQ(car.frontAngle, 22.5f * kDeg);
    // A steering axis that is not a number steers straight.
    car.controls.axis[0] = std::nanf("");
    car.Steer(1);
    EXPECT_EQ(car.frontAngle, 0.0f);
}

TEST_F(CarSteering, Auto4x4CounterSteersAtRestAndNotAtTheModeSpeed)
{
    car.steer4x4Auto = 1;
    // Digital at rest: as far as the front, the other way.
    Press(kCtlRight);
    for (int i = 0; i < 300; ++i) car.Steer(0);
    EXPECT_FLOAT_EQ(car.frontAngle, 45.0f * kDeg);
    EXPECT_FLOAT_EQ(car.backAngle, -car.frontAngle);
    // Analog at rest.
    car.controls.axis[0] = 0.5f;
    car.Steer(1);
    EXPECT_FLOAT_EQ(car.frontAngle, 22.5f * kDeg);
    EXPECT_FLOAT_EQ(car.backAngle, -22.5f * kDeg);
    // At STEERING_MODE_SPEED (10 m/s) the back wheels stay straight.
    car.dynamic.velocity = {0.0f, 10.5f, 0.0f};
    car.Steer(1);
    EXPECT_GT(car.frontAngle, 0.3f);
    EXPECT_EQ(car.backAngle, 0.0f);
    car.Steer(0);
    EXPECT_GT(car.frontAngle, 0.3f);
    EXPECT_EQ(car.backAngle, 0.0f);
    // Half way the smooth factor is 1/2.
    car.dynamic.velocity = {0.0f, 5.0f, 0.0f};
    car.controls.axis[0] = 0.5f;
    car.Steer(1);
    EXPECT_NEAR(car.backAngle, -0.5f * car.frontAngle, 0.01f);
}

TEST_F(CarSteering, Manual4x4SteersTheBackWithItsOwnControls)
{
    car.steer4x4Auto = 0;
    Press(kCtlBackLeft);
    for (int i = 0; i < 50; ++i) car.Steer(0);
    EXPECT_LT(car.backAngle, 0.0f);
    EXPECT_EQ(car.frontAngle, 0.0f);
    // Analog front, the back still on its controls.
    car.controls.axis[0] = 1.0f;
    const float back = car.steerState[1];
    car.Steer(1);
    EXPECT_FLOAT_EQ(car.frontAngle, 45.0f * kDeg);
    EXPECT_LT(car.steerState[1], back);
}

TEST_F(CarSteering, TheHandBrakeBlocksTheBackWheelsFromTurningFurther)
{
    car.steer4x4Auto = 1;
    // Analog axis values giving candidates of -0.3 and -0.1 rad at rest.
    const float toAxis = 1.0f / (45.0f * kDeg);
    struct Case {
        const char* name;
        float handBrake, block, candidate, want;
    };
    const Case cases[] = {
        {"blocked: a larger candidate is refused", 0.25f, 1, -0.3f, 0.2f},
        {"blocked: a smaller candidate is taken", 0.25f, 1, -0.1f, -0.1f},
        {"hand brake below 0.25: taken", 0.2f, 1, -0.3f, -0.3f},
        {"blocking off: taken", 1.0f, 0, -0.3f, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        car.handBrake = c.handBrake;
        car.params[CP_STEERING_MODE_BLOCK_WHEN_BRAKING] = c.block;
        car.backAngle = 0.2f;
        car.controls.axis[0] = -c.candidate * toAxis;
        car.Steer(1);
        EXPECT_NEAR(car.backAngle, c.want, 1e-5f);
    }
}

}  // namespace
