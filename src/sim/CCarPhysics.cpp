// The truck's force model, once per tick after the wheel contact, the drive train and the
// steering: suspension with its bump stop, tyre forces from static and sliding friction blended
// by a Stribeck term, drive and brake forces, rolling resistance and the engine's load, summed
// into the body's force and torque.
#include <algorithm>
#include <cmath>

#include "core/GMathUtil.h"
#include "core/GParamDesc.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/CarWheelMath.h"
#include "sim/GameParams.h"
#include "sim/GroundMaterials.h"
#include "world/fx/GWheelEmitter.h"

using namespace wheelmath;

namespace {

constexpr float kTwoPi = 6.28318530718f;

float Clamp01(float x) { return Clamp(x, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float Length(const GVector& v) { return std::sqrt(v.LengthSq()); }

// The wheel values of a ground material: the world's store, or without one material 0's
// built-in values (the table's defaults).
const float* MaterialWheelValues(const CRigidBodyWorld* world, int material)
{
    if (world && world->materials) return (*world->materials)[material].wheel;
    static const float* const builtIn = [] {
        static float values[kWheelTerrainParamCount];
        ResetParams(kWheelTerrainTable, kWheelTerrainParamCount, values);
        return values;
    }();
    return builtIn;
}

// The wheel's contact goes to its three emitters, which pick their particles by its material.
void CopyContact(CCar& car, int wheel)
{
    const CarWheel& w = car.wheels[wheel];
    for (int k = 0; k < 3; ++k) {
        GWheelEmitter* e = car.wheelEmitters[3 * wheel + k];
        if (!e) continue;
        e->contact.normal = w.plane;
        e->contact.planeDistance = w.planeDistance;
        e->contact.inContact = w.contact;
        e->contact.material = w.material;
        e->contact.contactIndex = w.contact ? 0 : -1;
    }
}

} // namespace

void CCar::CarPhysics([[maybe_unused]] int lastStep)
{
    const CRigidBodyWorld* world = World();
    const float g = world ? world->GravityZ() : GPhysicsWorld::kEarthGravityZ;
    const float dt = world ? world->Step() : CRigidBodyWorld::kStep;
    const float soundInfluence = world ? world->Params()[GP_SOUND_FORCE_INFLUENCE] : 1.0f;
    const float m = statics.mass;
    const float weight = -g * m;
    const Matrix33& R = dynamic.R;
    const GVector v = dynamic.velocity;
    const GVector omega = derived.omega;
    const Matrix33& invInertia = derived.invInertiaWorld;
    const Matrix33& toBody = derived.Rt;

    // 1. Gravity; the truck's up axis.
    GVector F{0.0f, 0.0f, g * m};
    const GVector up = Rotate(R, {0.0f, 0.0f, 1.0f});

    bool anyContact = false;
    for (const CarWheel& w : wheels) anyContact = anyContact || w.contact;

    // 2. Downforce along the contact normals, growing with speed.
    if (P(CP_MAGIC_VERT_FORCE) != 0.0f && anyContact) {
        const float k = std::min(speedGauge / P(CP_MAGIC_VERT_FORCE_AT_SPEED), 1.0f) * P(CP_MAGIC_VERT_FORCE) *
                        weight * 0.25f;
        GVector normals{0.0f, 0.0f, 0.0f};
        for (const CarWheel& w : wheels)
            if (w.contact) normals = Add(normals, w.plane);
        F = Sub(F, Mul(normals, k));
    }

    // 3. Lever arms: where each suspension force acts, below the wheel centre; a wheel near the
    // centre of mass takes a small share of a stop impulse.
    GVector arm[kWheelCount];
    float weightOf[kWheelCount];
    float weightSum = 0.0f;
    for (int i = 0; i < kWheelCount; ++i) {
        const bool front = i < 2;
        const CarWheelGeometry& geo = geometry[i];
        const float d = wheels[i].displacement - geo.radius + P(front ? CP_WHEEL_SOFT_FRONT : CP_WHEEL_SOFT_BACK) +
                        P(front ? CP_SUSP_FORCE_POS_FRONT : CP_SUSP_FORCE_POS_BACK);
        arm[i] = Rotate(R, Add(geo.restPosition, Mul(Row(geo.transform.R, 2), d)));
        weightOf[i] = 1.0f / (Length(arm[i]) + 0.0001f);
        weightSum += weightOf[i];
    }

    // 4. What acts on the body from outside the wheels.
    const GVector external = Add(F, impulse.force);

    // 5. Drive shares: a lifted wheel's share moves to the wheels on the ground by TOR_DIST2.
    const float split = P(CP_TOR_DIST), moves = P(CP_TOR_DIST2);
    float share[kWheelCount] = {(1.0f - split) * 0.5f, (1.0f - split) * 0.5f, split * 0.5f, split * 0.5f};
    float grounded = 0.0f;
    for (int i = 0; i < kWheelCount; ++i)
        if (wheels[i].contact) grounded += share[i];
    if (grounded != 0.0f)
        for (float& s : share) s *= (1.0f - moves) + moves / grounded;

    // 6. Axle directions: body x turned by the axle's wheel angle.
    const float cosAxle[2] = {std::cos(frontAngle), std::cos(backAngle)};
    const GVector axle[2] = {Rotate(R, {cosAxle[0], -std::sin(frontAngle), 0.0f}),
                             Rotate(R, {cosAxle[1], -std::sin(backAngle), 0.0f})};

    // 7. Suspension: spring, damper and the stop impulse give each wheel's normal force.
    float normal[kWheelCount] = {};
    GVector tangential[kWheelCount] = {};
    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel& w = wheels[i];
        if (!w.contact) continue;
        const bool front = i < 2;
        const GVector& n = w.plane;
        const GVector p = Add(v, Cross(omega, arm[i]));
        const float vn = Dot(p, n);
        tangential[i] = Sub(p, Mul(n, vn));
        float J = 0.0f;
        if (vn <= 0.0f) {
            const float share = weightSum / weightOf[i];
            const float resistance =
                statics.invMass + Dot(n, Cross(Rotate(invInertia, Cross(arm[i], n)), arm[i]));
            J = -(1.0f + P(front ? CP_SUSP_COL_FRONT : CP_SUSP_COL_BACK)) * vn / (resistance * share * dt);
        }
        const float down = P(front ? CP_DISP_WHEEL_DOWN_FRONT : CP_DISP_WHEEL_DOWN_BACK);
        const float top = P(front ? CP_DISP_WHEEL_UP_FRONT : CP_DISP_WHEEL_UP_BACK);
        const float x = Clamp01((w.displacement - down) / (top - down));
        const float ds = w.displacement - w.prevDisplacement;
        const float rate = ds > 0.0f ? P(front ? CP_SUSP_RES_DOWN_FRONT : CP_SUSP_RES_DOWN_BACK)
                                     : P(front ? CP_SUSP_RES_UP_FRONT : CP_SUSP_RES_UP_BACK);
        float Fs = ds * rate * weight * 100.0f + x * P(front ? CP_SUSP_STIFF_FRONT : CP_SUSP_STIFF_BACK) * weight;
        const float cu = Dot(up, n);
        if (w.contactState == 1 && vn < 0.0f) {
            Fs = std::max(Fs, cu * J);
            rattle = P(CP_SOUND_RATTLE_SUPENSION);
        }
        // 1 - cu^2 is never negative for unit vectors; rounding must not make the root fail.
        normal[i] = std::sqrt(Fs * Fs + std::max(0.0f, 1.0f - cu * cu) * J * J);
    }

    // 8.
    float total = 0.0f;
    for (int i = 0; i < kWheelCount; ++i)
        if (wheels[i].contact) total += normal[i];
    const float invTotal = total != 0.0f ? 1.0f / total : 0.0f;

    // 9. Tyre forces, engine load, skid and emitters, wheel by wheel.
    const float direction = forward ? 1.0f : -1.0f;
    const float T = engineTorque;
    const float h = std::max(up.z, 0.0f);   // the turbo grips only while the truck is upright
    GVector torque{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel& w = wheels[i];
        GWheelEmitter* smoke = wheelEmitters[3 * i];
        GWheelEmitter* stones = wheelEmitters[3 * i + 1];
        if (!w.contact) {
            if (smoke) smoke->params.intensity *= 0.25f;
            if (stones) stones->params.intensity *= 0.25f;
            CopyContact(*this, i);
            w.normalForce = 0.0f;
            w.tyreForce = {0.0f, 0.0f, 0.0f};
            w.slipVelocity = {0.0f, 0.0f, 0.0f};
            continue;
        }
        const bool front = i < 2;
        const float Ni = normal[i];
        const GVector& n = w.plane;
        GVector Fn = Mul(n, Ni);
        const GVector Ft = Mul(Sub(external, Mul(n, Dot(external, n))), Ni * invTotal);

        GVector a = Cross(n, axle[front ? 0 : 1]);   // rolling direction
        a.Normalize();
        const GVector b = Cross(a, n);               // sideways
        const float ul = Dot(a, tangential[i]), us = Dot(b, tangential[i]);
        const float fa = Dot(a, Ft), fb = Dot(b, Ft);

        const float beta = front ? Clamp01(frontBrake) : Clamp01(backBrake + handBrake);
        float slip, Fmax, Flong;
        if (gear == 0) {
            slip = ul * beta;
            w.spinRate = (1.0f - beta) * ul / kTwoPi;
            Fmax = 4.0f * beta * weight;
            Flong = fa;
        } else {
            const float ca = cosAxle[front ? 0 : 1];
            const float D = share[i] * driveTorque * ca / kTwoPi;
            slip = ul - (kTwoPi * driveWheelSpeed / ca) * (1.0f - beta);
            if (engineSpeed < P(CP_ENGINE_MIN_RPH) && gear == 1)
                w.spinRate = (1.0f - beta) * ul / kTwoPi;
            else
                w.spinRate = (1.0f - beta) * driveWheelSpeed;
            Fmax = Lerp(D, 4.0f * beta * weight, beta);
            Flong = slip * Fmax > 0.0f ? Fmax : -Fmax;
        }

        const GVector Fq = Add(Mul(a, Flong), Mul(b, fb));   // demanded of the tyre
        const GVector vs = Add(Mul(a, slip), Mul(b, us));    // slip velocity
        const float slipSpeed = Length(vs);
        const float Np = std::max(Ni, 0.0f);
        const float* ground = MaterialWheelValues(world, w.material);

        // Static friction holds up to its limit.
        float limit = ground[MT_FRIC_STATIC] * P(CP_FRIC_STATIC) * Np;
        if (turboActive) limit *= (P(CP_TURBO_FRIC_STATIC) - 1.0f) * h + 1.0f;
        const float demanded = Length(Fq);
        const GVector Fst = demanded <= limit ? Mul(Fq, -1.0f) : Mul(Fq, -limit / demanded);

        // Sliding friction, with its viscous part.
        GVector Fdy{0.0f, 0.0f, 0.0f};
        if (slipSpeed > 0.001f) {
            float mu;
            if (turboActive)
                mu = ((P(CP_TURBO_FRIC_DYNAMIC) - 1.0f) * h + 1.0f) * ground[MT_FRIC_DYNAMIC] * P(CP_FRIC_DYNAMIC) +
                     (P(CP_TURBO_FRIC_VISCOUS) * h + ground[MT_FRIC_VISCOUS] + P(CP_FRIC_VISCOUS)) * slipSpeed * 0.1f;
            else
                mu = ground[MT_FRIC_DYNAMIC] * P(CP_FRIC_DYNAMIC) +
                     (ground[MT_FRIC_VISCOUS] + P(CP_FRIC_VISCOUS)) * slipSpeed * 0.1f;
            const float gk = mu * Np / slipSpeed;
            Fdy = Sub(Mul(a, -gk * slip), Mul(b, gk * P(CP_FRIC_DYNAMIC_SIDE_SCALE) * us));
        }

        // Stribeck: static friction at low slip speeds, sliding friction at high ones.
        const float st =
            std::exp(-std::pow(slipSpeed / P(CP_FRIC_STRIBECK_VELOCITY), P(CP_FRIC_STRIBECK_PARAM)));
        GVector Ff = Add(Fdy, Mul(Sub(Fst, Fdy), st));

        w.soundLoad = (Ni * invTotal - 0.25f) * soundInfluence + 0.25f;

        Ff = Mul(Ff, Clamp01(slipSpeed / P(CP_FRIC_SPEED_INFLUENCE)) * (P(CP_FRIC_SPEED_INFLUENCE_LEVEL) - 1.0f) +
                           1.0f);
        float fl = Dot(a, Ff);
        const float fs = Dot(b, Ff);

        // The engine feels the tyre's resistance through the clutch.
        float tau;
        if (gear == 0) {
            tau = Lerp(-(0.05f + 0.5f * beta) * T, 0.5f * T, throttle);
        } else {
            const float X = direction * slip >= 0.0f
                                ? Lerp((0.0025f + 0.2975f * beta) * fl, std::max(Fmax - fl, Fmax), throttle)
                                : Lerp(-(0.0075f + 0.8925f * beta) * fl, Fmax - fl, throttle);
            const float Y = direction * X;
            tau = Lerp(Lerp(Y, -0.2f * T, clutch), Lerp(Y, 0.1f * T, clutch), throttle);
        }
        engineSpeed += tau / P(CP_ENGINE_TORQUE_INERTIA);

        fl = Clamp(fl, -std::fabs(Fmax), std::fabs(Fmax));
        GVector Fw = Add(Mul(a, fl), Mul(b, fs));

        // Rolling resistance against the wheel's motion over the ground (g < 0 turns it back).
        const float rolling = ground[MT_ROLLING_FRICTION];
        if (rolling > 0.0f) {
            const GVector vp = Add(Mul(a, ul), Mul(b, us));
            const float vpSpeed = Length(vp);
            if (vpSpeed > 0.1f)
                Fw = Add(Fw, Mul(vp, Clamp01((vpSpeed - 0.1f) / 30.0f) * g * rolling * m * 0.25f / vpSpeed));
        }

        // The last tick of a drawn frame keeps the wheel's vertical support like every other tick:
        // dropping it there made the handling follow the frame rate, and at one tick a frame the
        // truck sank through the ground.
        const GVector Fi = Add(Fn, Fw);

        const float skid = Clamp01((slipSpeed * 0.1f - 0.5f) * Ni * invTotal * 4.0f);
        w.skid = skid;

        // Smoke and stones follow the wheel's speed over the ground and its skid, smoothed.
        const float vm = FastSqrt(tangential[i].LengthSq());
        if (smoke) {
            const float most = ground[MT_SMOKE_DEF];
            const float r = Clamp(vm / ground[MT_SMOKE_SPEED_SCALE] * most, 0.0f, most);
            const float Lc = smoke->params.intensity * 0.01f - r;
            smoke->params.intensity = ((1.0f - r) * ((skid - Lc) * 0.75f + Lc) + r) * 100.0f;
            smoke->params.baseVelocity = Rotate(toBody, Add(n, Mul(vs, 0.25f)));
        }
        if (stones) {
            const float most = ground[MT_STONE_DEF];
            const float r = Clamp(vm * most / ground[MT_STONE_SPEED_SCALE], 0.0f, most);
            const float Lc = stones->params.intensity * 0.05f - r;
            stones->params.intensity = ((1.0f - r) * ((skid - Lc) * 0.75f + Lc) + r) * 20.0f;
            stones->params.baseVelocity = Rotate(toBody, Add(Mul(n, 0.25f), Mul(vs, 0.1f)));
        }
        CopyContact(*this, i);

        w.normalForce = Ni;
        w.tyreForce = Rotate(toBody, Fw);
        w.slipVelocity = Rotate(toBody, vs);

        F = Add(F, Fi);
        torque = Add(torque, Cross(arm[i], Fi));
    }

    // 10.
    impulse.force = Add(impulse.force, F);
    impulse.torque = Add(impulse.torque, torque);

    // 11. The body brake: at most what stops the truck within this step.
    const float speed = Length(v);
    if (invTotal != 0.0f && frontBrake != 0.0f && P(CP_MAGIC_BRAKING_FORCE) != 0.0f && speed > 0.1f) {
        const float magnitude = std::min(frontBrake * weight * P(CP_MAGIC_BRAKING_FORCE), m * speed / dt);
        impulse.force = Add(impulse.force, Mul(v, -magnitude / speed));
    }

    // 12. The engine with nothing to drive.
    if (!anyContact) {
        const float tau =
            Lerp(-((frontBrake + backBrake + handBrake) * 0.5f + 0.05f) * T, 0.5f * T, throttle);
        engineSpeed += tau / P(CP_ENGINE_TORQUE_INERTIA);
    }

    // 13. Lifted wheels spin with their axle partner, or with the drive train.
    for (int pair = 0; pair < kWheelCount; pair += 2) {
        CarWheel& w0 = wheels[pair];
        CarWheel& w1 = wheels[pair + 1];
        if (w0.contact && !w1.contact) {
            w1.spinRate = w0.spinRate;
        } else if (!w0.contact && w1.contact) {
            w0.spinRate = w1.spinRate;
        } else if (!w0.contact && !w1.contact) {
            const float spin = gear == 0 ? (w0.spinRate + w1.spinRate) * 0.4995f : driveWheelSpeed;
            const float brake = pair == 0 ? frontBrake : std::min(backBrake + handBrake, 1.0f);
            w0.spinRate = w1.spinRate = spin * (1.0f - brake);
        }
    }

    // 14.
    rattle *= 1.0f - P(CP_SOUND_RATTLE_SUPENSION_DEC) * 0.015f;
}
