// Wheel contact: once per tick, before the wheel forces, every wheel finds how far its
// suspension is compressed, whether it touches the ground, on which material and on which plane,
// and how far the whole truck must be lifted when a wheel is pressed past its upper stop.
#include <algorithm>
#include <cmath>

#include "core/CProfileScope.h"
#include "core/GDevSwitches.h"
#include "core/GMathUtil.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/CarWheelMath.h"
#include "sim/GroundMaterials.h"
#include "world/GSegment.h"
#include "world/GWorld.h"
#include "world/fx/GWheelEmitter.h"

using namespace wheelmath;

namespace {

enum ProfileSection {
    kProfWheelDistance2 = 41,
    kProfWheelDistance3 = 42,
};

// Roots near a truck that its wheels' segments are tested against; more send them to all roots.
constexpr int kNearRoots = 32;

// A wheel pressed past its stop fires a burst of sparks that loses 30 % a tick.
constexpr float kSparkBurst = 10.0f;
constexpr float kSparkDecay = 0.7f;

// The suspension limits of the wheel's axle.
struct Travel {
    float down;   // d_down, negative: fully extended
    float up;     // d_up: fully compressed
    float soft;   // how far the tyre may sink into the ground
};

Travel AxleTravel(const CCar& car, int wheel)
{
    const bool front = wheel < 2;
    return {car.P(front ? CP_DISP_WHEEL_DOWN_FRONT : CP_DISP_WHEEL_DOWN_BACK),
            car.P(front ? CP_DISP_WHEEL_UP_FRONT : CP_DISP_WHEEL_UP_BACK),
            car.P(front ? CP_WHEEL_SOFT_FRONT : CP_WHEEL_SOFT_BACK)};
}

// The common start of a wheel's turn: the displacement kept as the previous one, no contact yet.
Travel StartWheelTurn(CCar& car, int wheel)
{
    CarWheel& w = car.wheels[wheel];
    w.prevDisplacement = w.displacement;
    w.contactState = 0;
    return AxleTravel(car, wheel);
}

float WorldStep(const CCar& car) { return car.World() ? car.World()->Step() : CRigidBodyWorld::kStep; }

GVector BodyToWorld(const CCar& car, const GVector& p) { return Add(Rotate(car.dynamic.R, p), car.dynamic.position); }

// The world answers the query; without a scene nothing is hit.
void Ask(const CCar& car, GCollisionQuery& query)
{
    GWorld* scene = car.World() ? car.World()->Scene() : nullptr;
    if (scene) scene->CollideQuery(query);
}

// The wheel is pressed `excess` past its upper stop: it rests on the stop, fires its sparks, and
// the truck will be lifted along the wheel's stored contact normal (its last contact's: the new
// plane is stored after this) by the largest excess of the tick, not by the sum.
void PressedPastStop(CCar& car, int wheel, float excess, float up)
{
    CarWheel& w = car.wheels[wheel];
    w.contactState = 1;
    if (excess * excess > car.wheelCorrection.LengthSq()) car.wheelCorrection = Mul(w.plane, excess);
    w.displacement = up;
    if (GWheelEmitter* sparks = car.wheelEmitters[3 * wheel + 2]) sparks->params.intensity = kSparkBurst;
}

void TakeContact(CarWheel& w, const GCollisionQuery& query)
{
    if (w.contactState != 1) w.contactState = 2;
    w.contact = 1;
    w.material = static_cast<uint8_t>(query.material);
    w.plane = query.normal;
    w.planeDistance = query.planeDistance;
}

void NoContact(CarWheel& w)
{
    w.contact = 0;
    w.material = 0;
}

void EndWheelTurn(CCar& car, int wheel)
{
    CarWheel& w = car.wheels[wheel];
    // Triangles carry seven flag bits but only 25 materials exist.
    w.material = static_cast<uint8_t>(GroundMaterialStore::Index(w.material));
    GWheelEmitter* smoke = car.wheelEmitters[3 * wheel];
    GWheelEmitter* sparks = car.wheelEmitters[3 * wheel + 2];
    if (smoke && sparks) sparks->params.intensity = std::min(sparks->params.intensity * kSparkDecay, kSparkBurst);
}

} // namespace

void CCar::CalculateWheelDistance(int)
{
    wheelCorrection = {0.0f, 0.0f, 0.0f};
    if (World() && World()->Switch(kSwitchNewWheels)) {
        CProfileScope scope(kProfWheelDistance3);
        CalculateWheelDistance3();
    } else {
        CProfileScope scope(kProfWheelDistance2);
        CalculateWheelDistance2();
    }
    dynamic.position = Add(dynamic.position, wheelCorrection);
}

// A segment down each suspension axis; the wheel follows the ground as SUSP_REACT_TYPE says.
void CCar::CalculateWheelDistance2()
{
    const float dt = WorldStep(*this);
    const float extension = P(CP_SUSP_REACT_TYPE_SPEED);
    const int reaction = static_cast<int>(P(CP_SUSP_REACT_TYPE));
    // The four segments hang from the body, which stays put until all four have asked: the
    // roots that none of them can reach are left out once for all four.
    GVector starts[kWheelCount], ends[kWheelCount];
    float reaches[kWheelCount];
    float radius = 0.0f;
    for (int i = 0; i < kWheelCount; ++i) {
        const CarWheelGeometry& g = geometry[i];
        const Travel travel = AxleTravel(*this, i);
        reaches[i] = travel.soft + travel.down - g.radius;   // negative: down the axis
        starts[i] = BodyToWorld(*this, g.restPosition);
        ends[i] = BodyToWorld(*this, Add(g.restPosition, Mul(Row(g.transform.R, 2), reaches[i])));
        radius = std::max({radius, std::sqrt(Sub(starts[i], dynamic.position).LengthSq()),
                           std::sqrt(Sub(ends[i], dynamic.position).LengthSq())});
    }
    GNode* near[kNearRoots];
    GWorld* scene = World() ? World()->Scene() : nullptr;
    const int nearCount = scene ? scene->QueryRootsNear(dynamic.position, radius, node, near, kNearRoots) : 0;

    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel& w = wheels[i];
        const CarWheelGeometry& g = geometry[i];
        const Travel travel = StartWheelTurn(*this, i);

        // Linear falls at the extension speed; Adaptively falls fast when compressed and slows
        // towards full extension.
        const auto fallen = [&]() {
            if (reaction == 1) return w.displacement - dt * extension;
            return w.displacement - ((w.displacement - travel.down + 0.05f) / (travel.up - travel.down + 0.05f)) *
                                        extension * dt;
        };

        const float reach = reaches[i];
        GCollisionQuery query;
        query.kind = GCollisionQuery::kSegment;
        query.segment.Set(starts[i], ends[i]);
        query.segment.skip = node;
        query.bestNumerator = 1e11f;
        query.bestDenominator = 1.0f;
        if (nearCount >= 0 && scene)
            scene->CollideQuery(query, near, nearCount);
        else
            Ask(*this, query);

        bool touches = false;
        if (query.hit && query.bestDenominator != 0.0f) {
            const float f = query.bestNumerator / query.bestDenominator;
            // The displacement at which the wheel, sunk by its softness, rests on the hit.
            const float c = f * reach + g.radius - travel.soft;
            if (c > w.displacement) {
                w.displacement = c;
                const float excess = c - travel.up;
                if (excess >= 0.0f) PressedPastStop(*this, i, excess, travel.up);
                touches = true;
            } else if (reaction == 0) {
                w.displacement = c;
            } else if (reaction == 1 || reaction == 2) {
                const float n = fallen();
                if (n > c) {
                    w.displacement = n;
                } else {
                    w.displacement = c;
                    touches = true;
                }
            }
        } else if (reaction == 0) {
            w.displacement = travel.down;
        } else if (reaction == 1 || reaction == 2) {
            w.displacement = std::max(fallen(), travel.down);
        }
        if (touches)
            TakeContact(w, query);
        else
            NoContact(w);
        EndWheelTurn(*this, i);
    }
}

// The suspension always extends; the wheel, a disc of its radius and width, is then pushed out
// of whatever it penetrates.
void CCar::CalculateWheelDistance3()
{
    const float dt = WorldStep(*this);
    const float extension = P(CP_SUSP_REACT_TYPE_SPEED);
    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel& w = wheels[i];
        const CarWheelGeometry& g = geometry[i];
        const Travel travel = StartWheelTurn(*this, i);
        w.displacement = Clamp(w.displacement - dt * extension, travel.down, travel.up);

        const GVector axis = Row(g.transform.R, 2);
        GCollisionQuery query;
        query.kind = GCollisionQuery::kWheel;
        query.point0 = BodyToWorld(*this, Add(g.restPosition, Mul(axis, w.displacement)));
        query.point1 = Rotate(dynamic.R, axis);
        query.point2 = Rotate(dynamic.R, Row(g.transform.R, 0));
        query.radius = g.radius - travel.soft;
        query.radiusSq = query.radius * query.radius;
        query.halfWidth = (wheelBoxMax[i].x - wheelBoxMin[i].x) * 0.5f;
        query.depth = -1e11f;
        query.segment.skip = node;
        Ask(*this, query);

        if (query.hit) {
            w.contactState = 2;
            w.displacement += query.depth;
            const float excess = w.displacement - travel.up;
            if (excess >= 0.0f) PressedPastStop(*this, i, excess, travel.up);
            TakeContact(w, query);
        } else {
            NoContact(w);
        }
        EndWheelTurn(*this, i);
    }
}
