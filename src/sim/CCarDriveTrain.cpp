#include <algorithm>
#include <cmath>
#include <utility>

#include "core/GMathUtil.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

// The drive train: gear selection (automatic or as the player asks), the timed clutch cycle of a
// gear change, throttle and brakes, the engine's speed range and torque curve, and the drive
// torque and drive-wheel speed that the wheel forces turn into tyre forces.

namespace {

constexpr float kTicksPerSecond = static_cast<float>(CRigidBodyWorld::kTicksPerSecond);
constexpr float kHalfPi = 1.57079632679f;
constexpr int kMaxFrontGears = 7;
constexpr int kMaxBackGears = 3;

// A gear-count row as a whole number of gears, within the rows the table has for them.
int GearCount(float row, int most) { return SaturateInt(row + 0.1, 0, most); }

// The navigation graph's optimisation run drives every truck by computer (generation ends within
// its own call, so it never holds during a step).
int GraphRunActive(const CRigidBodyWorld* world)
{
    if (!world) return 0;
    if (world->aiGraph.IsOptimizing()) return 1;
    return world->race && world->race->IsOptimizing() ? 1 : 0;
}

// Moves a 0..1 level toward 1 (on) or 0 (off) by step, within [0, 1].
float Ramp(float level, int on, float step) { return Clamp(on ? level + step : level - step, 0.0f, 1.0f); }

// Share of a clutch phase that has run after t seconds of duration seconds, 0..1. A phase of no
// duration is over at once, even on the clock reading it began (where t / duration is 0 / 0).
float PhaseDone(float t, float duration)
{
    if (!(duration > 0.0f)) return 1.0f;
    return Clamp(t / duration, 0.0f, 1.0f);
}

}  // namespace

float CCar::GearRatio(int g) const
{
    if (g <= 0) return 0.0f;
    if (forward) return g <= kMaxFrontGears ? P(CP_GEAR_FRONT_1_RATIO + g - 1) : 0.0f;
    return g <= kMaxBackGears ? P(CP_GEAR_BACK_1_RATIO + g - 1) : 0.0f;
}

float CCar::TorqueCurve(float s) const
{
    const float lowest = P(CP_ENGINE_MIN_RPH), highest = P(CP_ENGINE_MAX_RPH);
    const float start = P(CP_ENGINE_TORQUE_START_RPH), end = P(CP_ENGINE_TORQUE_END_RPH);
    const float tMax = P(CP_ENGINE_TORQUE_MAX);
    // x runs 0 at the curve's outer end to 1 at the plateau; c blends the plateau torque in along
    // a quarter cosine so the curve meets the plateau without a step. A span of no width gives
    // its outer torque.
    auto blend = [tMax](float x, float outer) {
        const float c = std::cos((1.0f - Clamp(x, 0.0f, 1.0f)) * kHalfPi);
        return c * tMax + (1.0f - c) * outer;
    };
    if (s < start) {
        const float width = start - lowest;
        return blend(width > 0.0f ? (s - lowest) / width : 0.0f, P(CP_ENGINE_TORQUE_START));
    }
    if (s <= end) return tMax;
    const float width = highest - end;
    return blend(width > 0.0f ? (highest - s) / width : 0.0f, P(CP_ENGINE_TORQUE_END));
}

int CCar::AutomaticGears() const
{
    if (gearsAuto || controlType == kDriverComputer || (controls.byItself & CarControls::kGearsByThemselves)) return 1;
    if (SwitchedToComputer()) return 1;
    return GraphRunActive(World());
}

void CCar::RampPedals(int pressed)
{
    const float step = P(CP_BRAKE_SPEED) / kTicksPerSecond;
    frontBrake = Ramp(frontBrake, pressed, step);
    backBrake = Ramp(backBrake, pressed, step);
}

void CCar::ResetDriveTrain()
{
    frontAngle = backAngle = 0.0f;
    gear = prevGear = targetGear = 0;
    forward = 1;
    engineSpeed = P(CP_ENGINE_MIN_RPH);
    engineTorque = clutch = 0.0f;
    driveTorque = driveWheelSpeed = 0.0f;
    throttle = frontBrake = backBrake = handBrake = 0.0f;
    turboActive = 0;
}

void CCar::HoldDriveTrainInRange()
{
    // The gears index the parameter table's ratio and shift rows: a damaged snapshot must not
    // reach past them, nor (a network state) a gear the truck's own gearbox does not have.
    forward = forward ? 1 : 0;
    const int most = forward ? kMaxFrontGears : kMaxBackGears;
    const int own = GearCount(P(forward ? CP_GEAR_FRONT : CP_GEAR_BACK), most);
    gear = std::clamp(gear, 0, own > 0 ? own : most);
    prevGear = std::clamp(prevGear, 0, most);
    targetGear = std::clamp(targetGear, 0, own > 0 ? own : most);
}

void CCar::UpdateDriveTrain(int analog, int accelerate, int brake, uint8_t& gearUp, uint8_t& gearDown,
                            float throttleAxis, float brakeAxis)
{
    const CRigidBodyWorld* world = World();
    CCarRace* race = world ? world->race : nullptr;
    const float now = world ? world->SimClock() : 0.0f;
    // An axis may come from another computer: it is held to 0..1, and one that is not a number
    // reads as 0.
    throttleAxis = Clamp(throttleAxis, 0.0f, 1.0f);
    brakeAxis = Clamp(brakeAxis, 0.0f, 1.0f);

    const int automatic = AutomaticGears();
    const int frontGears = GearCount(P(CP_GEAR_FRONT), kMaxFrontGears);
    const int backGears = GearCount(P(CP_GEAR_BACK), kMaxBackGears);
    const float lowest = P(CP_ENGINE_MIN_RPH);
    int requested = gear;

    // Gear selection. A stalling engine drops a gear whatever the gearbox.
    if (engineSpeed < 0.9f * lowest && gear > 1) {
        requested = gear - 1;
    } else if (automatic) {
        const int accelPedal = analog ? throttleAxis > 0.0f : accelerate != 0;
        const int brakePedal = analog ? brakeAxis > 0.0f : brake != 0;
        if (gear == 0) {
            if (accelPedal) forward = 1;
            else if (brakePedal) forward = 0;
            if (engineSpeed >= P(CP_GEAR_AUTO_FIRST_UP)) requested = 1;
        }
        if (engineSpeed >= P(CP_GEAR_AUTO_UP)) {
            const GVector f = Forward();
            const GVector& v = dynamic.velocity;
            const float along = v.x * f.x + v.y * f.y + v.z * f.z;
            if (forward) {
                if (gear < frontGears && along >= P(CP_GEAR_AUTO_FRONT_1_MIN + gear)) requested = gear + 1;
            } else if (gear < backGears && -along >= P(CP_GEAR_AUTO_BACK_1_MIN + gear)) {
                requested = gear + 1;
            }
        } else if (gear > 1 && engineSpeed < P(CP_GEAR_AUTO_DOWN)) {
            requested = gear - 1;
        } else if (gear == 1) {
            const int otherPedal = forward ? brakePedal : accelPedal;
            if (otherPedal || engineSpeed < P(CP_GEAR_AUTO_FIRST_DOWN)) requested = 0;
        }
    } else {
        // Manual: the gear of the present direction goes up with the control pointing away from
        // the other direction (Gear UP forward, Gear Down backward). Below the lowest gear the
        // direction turns, between forward neutral and back gear 1 only.
        const int away = forward ? gearUp : gearDown;
        const int toward = forward ? gearDown : gearUp;
        if (away) {
            if (!toward && gear < (forward ? frontGears : backGears)) requested = gear + 1;
        } else if (toward) {
            if (gear > (forward ? 0 : 1)) {
                requested = gear - 1;
            } else {
                forward = !forward;
                requested = forward ? 0 : 1;
            }
        }
    }

    // Going backwards with the automatic gearbox, the brake pedal drives and the accelerator
    // brakes.
    if (automatic && !forward) {
        std::swap(accelerate, brake);
        std::swap(throttleAxis, brakeAxis);
    }

    throttle = analog ? throttleAxis : (accelerate ? 1.0f : 0.0f);

    // Brakes. Once a finished or wrecked truck's delay has passed, for a truck whose computer
    // left or whose player is away, and while the level is loaded but the race not started,
    // every brake is on.
    const int gameState = race ? race->GameState() : GNetSession::kStateRacing;
    const float endDelay =
        world ? world->Params()[GP_PLAYER_END_DELAY] : kGameParamTable[GP_PLAYER_END_DELAY].def;
    const int over = ((raceState == kFinished || raceState == kWrecked) && now - finishTime > endDelay) ||
                     StandsHeld();
    int braking;
    if (over || gameState == GNetSession::kStateLoaded) {
        frontBrake = backBrake = handBrake = 1.0f;
        braking = 1;
        if (gameState == GNetSession::kStateOver) requested = 0;
    } else {
        const int handBrakePressed = controls.button[kCtlHandBrake] != 0;
        braking = brake || handBrakePressed;
        if (analog) frontBrake = backBrake = brakeAxis;
        else RampPedals(brake);
        handBrake = Ramp(handBrake, handBrakePressed, P(CP_BRAKE_HAND_SPEED) / kTicksPerSecond);
    }

    // Clutch and gear change, timed from the start of the change. Both clock readings are whole
    // ticks: counting the time between them in whole ticks keeps a phase's length in ticks free of
    // the clock's rounding (a one-tick release would otherwise take two ticks now and then).
    const float t = std::round((now - shiftStart) * kTicksPerSecond) / kTicksPerSecond;
    if (targetGear != gear) {
        // Releasing; the gear switches at full release. An automatic change up waits while the
        // truck brakes.
        clutch = PhaseDone(t, targetGear == 0 || gear == 0 ? P(CP_CLUTCH_NEUTRAL_ON) : P(CP_CLUTCH_ON));
        if (requested != targetGear && requested != gear) targetGear = requested;
        if (clutch == 1.0f && (targetGear < gear || !automatic || !braking)) {
            // The engine keeps the wheels' speed through the change.
            const float from = GearRatio(gear), to = GearRatio(targetGear);
            if (from != 0.0f && to != 0.0f) engineSpeed = engineSpeed * to / from;
            prevGear = gear;
            gear = targetGear;
        }
    } else if (clutch != 0.0f) {
        // Engaging.
        clutch = 1.0f - PhaseDone(t, prevGear == 0 || gear == 0 ? P(CP_CLUTCH_NEUTRAL_OFF) : P(CP_CLUTCH_OFF));
    } else if (requested != gear) {
        targetGear = requested;
        shiftStart = now;
    }

    // Engine speed range.
    engineSpeed = Clamp(engineSpeed, 0.9f * lowest, P(CP_ENGINE_MAX_RPH));

    // Torque at that speed.
    float torque = TorqueCurve(engineSpeed);
    if (turboActive) torque *= P(CP_TURBO_MUL);
    engineTorque = torque;

    // Drive torque and the wheel speed the engine implies; a truck waiting for the start has
    // none. A total ratio of 0 is neutral (the wheel speed keeps its last value).
    const float ratio = GearRatio(gear) * P(CP_DIFF_RATIO) * 2.0f;
    if (ratio == 0.0f) {
        driveTorque = 0.0f;
    } else if (raceState == kWaiting) {
        engineTorque = driveTorque = driveWheelSpeed = 0.0f;
    } else {
        const float sign = forward ? 1.0f : -1.0f;
        driveTorque = sign * torque * ratio;
        driveWheelSpeed = sign * std::max(engineSpeed, lowest) / (ratio * 60.0f);
    }

    // The gear requests are consumed.
    gearUp = 0;
    gearDown = 0;
}
