#include <algorithm>
#include <cmath>

#include "core/GMathUtil.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

// Steering: the front and back wheel angles from the steering controls. Digital controls move a
// per-axle angle state with momentum; a wheel device or the computer driver sets the front angle
// from the steering axis. The largest angle, the angular speed, its build-up and the return to
// centre all change with the truck's speed.

namespace {

constexpr float kTicksPerSecond = static_cast<float>(CRigidBodyWorld::kTicksPerSecond);
constexpr float kDegToRad = 3.14159265359f / 180.0f;
constexpr float kHalfPi = 1.57079632679f;

// value x (1 + (factor - 1) x the share of speedRow reached), the share at most 1. A speed row of
// 0 applies the factor at every speed, standing still included (instead of 0 / 0 at rest).
float SpeedScaled(float value, float speed, float speedRow, float factor)
{
    const float share = speedRow > 0.0f ? std::min(speed / speedRow, 1.0f) : 1.0f;
    return value * (share * (factor - 1.0f) + 1.0f);
}

// A steering position in degrees, within its limit, as a wheel angle in radians.
float WheelAngle(float degrees, float limit)
{
    return Clamp(Clamp(degrees, -limit, limit) * kDegToRad, -kHalfPi, kHalfPi);
}

// The truck's speed as the steering weighs it (the fast estimate: it only scales).
float SteeringSpeed(const CCar& car) { return FastSqrt(car.dynamic.velocity.LengthSq()); }

// The largest angle of an axle (0 front, 1 back) at that speed, degrees. The back axle's rows
// follow each front row.
float AxleLimit(const CCar& car, int axle, float speed)
{
    return SpeedScaled(car.P(CP_STEERING_WHEEL_FRONT_MAX + axle), speed,
                       car.P(CP_STEERING_WHEEL_FRONT_SPEED_SCALE + axle),
                       car.P(CP_STEERING_WHEEL_FRONT_SPEED_SCALE_MAX + axle));
}

}  // namespace

float CCar::SteerAxle(int axle, float& state, float& rate, int decrease, int increase)
{
    const int a = axle ? 1 : 0;
    const float speed = SteeringSpeed(*this);
    const float limit = AxleLimit(*this, a, speed);
    const float rateLimit = SpeedScaled(P(CP_STEERING_WHEEL_FRONT_SPEED + a) / kTicksPerSecond, speed,
                                        P(CP_STEERING_WHEEL_FRONT_SPEED_SS + a), P(CP_STEERING_WHEEL_FRONT_SPEED_SSM + a));
    const float z = SpeedScaled(P(CP_STEERING_WHEEL_ZERO_POS_SPEED) * 0.05f, speed,
                                P(CP_STEERING_WHEEL_ZERO_POS_SPEED_SS), P(CP_STEERING_WHEEL_ZERO_POS_SPEED_SSM));

    if (!decrease && !increase) {
        // Released: back toward the centre, losing momentum.
        state *= 1.0f - z;
        rate *= 1.0f - z;
    } else {
        const float ramp = P(CP_STEERING_WHEEL_FRONT_DELAY + a);
        if (ramp < 0.001f) {
            rate = rateLimit;
        } else {
            rate += SpeedScaled(rateLimit / (kTicksPerSecond * ramp), speed, P(CP_STEERING_WHEEL_FRONT_DELAY_SS + a),
                                P(CP_STEERING_WHEEL_FRONT_DELAY_SSM + a));
            if (rate > rateLimit) rate = (1.0f - z) * rateLimit + z * rate;
        }
        // Steering against the present side first pulls toward the centre, by the larger of the
        // return and the rate step. Past the limit the state falls back toward it.
        if (decrease) {
            if (state > 0.0f) state = std::min((1.0f - z) * state, state - rate);
            else if (state > -limit) state -= rate;
            if (state < -limit) state = z * state - (1.0f - z) * limit;
        }
        if (increase) {
            if (state < 0.0f) state = std::max((1.0f - z) * state, state + rate);
            else if (state < limit) state += rate;
            if (state > limit) state = (1.0f - z) * limit + z * state;
        }
    }
    return WheelAngle(state, limit);
}

void CCar::Steer(int analog)
{
    const float speed = SteeringSpeed(*this);
    // The automatic back-wheel steering fades out smoothly up to the mode speed.
    const float j = Clamp(speed / P(CP_STEERING_MODE_SPEED), 0.0f, 1.0f);
    const float f = (1.0f - j) * (1.0f - j) * (3.0f - 2.0f * (1.0f - j));
    const uint8_t* b = controls.button;
    const int backByItself = BackWheelsSteerThemselves();

    float candidate = 0.0f;
    if (analog) {
        // The axis may come from another computer: a value that is not a number steers straight.
        const float axis = controls.axis[0] == controls.axis[0] ? controls.axis[0] : 0.0f;
        const float front = AxleLimit(*this, 0, speed);
        frontAngle = WheelAngle(axis * front, front);
        if (backByItself) {
            const float back = AxleLimit(*this, 1, speed);
            candidate = f * WheelAngle(-axis * back, back);
        } else {
            backAngle = SteerAxle(1, steerState[1], steerRate[1], b[kCtlBackLeft], b[kCtlBackRight]);
        }
    } else {
        frontAngle = SteerAxle(0, steerState[0], steerRate[0], b[kCtlLeft], b[kCtlRight]);
        if (backByItself)
            candidate = f * SteerAxle(1, steerState[1], steerRate[1], b[kCtlRight], b[kCtlLeft]);
        else
            backAngle = SteerAxle(1, steerState[1], steerRate[1], b[kCtlBackLeft], b[kCtlBackRight]);
    }

    // While the hand brake is applied (and the truck blocks then) the back wheels can only
    // straighten.
    if (backByItself && (handBrake < 0.25f || P(CP_STEERING_MODE_BLOCK_WHEN_BRAKING) == 0.0f ||
                         std::fabs(candidate) < std::fabs(backAngle)))
        backAngle = candidate;
}
