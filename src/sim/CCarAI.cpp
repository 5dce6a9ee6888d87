// The computer driver: the target by game mode (the next checkpoint, a wreck, or a look-ahead
// through the duel gates), the path on the navigation graph towards it, and the manoeuvre state
// that turns the steering point into the truck's analogue controls.
#include <algorithm>
#include <cmath>

#include "core/CProfileScope.h"
#include "core/GMathUtil.h"
#include "sim/CAIGraph.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "world/GCheckpoint.h"
#include "world/GNode.h"

namespace {

constexpr int kProfProcessAI = 46;
constexpr float kDegrees = 57.29577951308232f;
constexpr int kCheckpointGroup = 0;
constexpr int kWreckGroup = 8;
constexpr float kLookAheadDistance = 100.0f;
constexpr int kNodeFromCheckpoint = 1;   // a graph node placed from a race checkpoint
constexpr float kHandBrakeBelow = 5.0f;  // m/s: a finished truck's hand brake goes on below it

enum Manoeuvre { kDecide = 0, kGo = 1, kTurn = 2, kStop = 3, kReverse = 4, kLeaveReverse = 5 };

float DistanceSq(const GVector& a, const GVector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Where a checkpoint or wreck stands: its node's world position, or the placement it was given
// (the race's rules measure to the same point).
GVector ObjectPosition(const GCheckpoint& object)
{
    return object.node ? object.node->WorldPosition() : object.worldMatrix.t;
}

// An angle difference in degrees folded into (-180, 180].
float Wrap180(float a)
{
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

// How far one has to turn clockwise (bearings grow clockwise) from a to reach b: [0, 360).
float Up(float a, float b)
{
    float d = std::fmod(b - a, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d;
}

bool Within(float x, float low, float high) { return Up(low, x) <= Up(low, high); }

// The bearing of a gate side mirrored to the front when it lies behind, clamped into the
// allowed cone and mirrored back: a gate is crossed within `cone` degrees of its axis, from
// whichever side the truck comes.
float ClampCone(float bearing, float cone)
{
    if (bearing > -90.0f && bearing < 90.0f) return std::clamp(bearing, -cone, cone);
    const float mirrored = Wrap180(bearing + 180.0f);
    return Wrap180(std::clamp(mirrored, -cone, cone) + 180.0f);
}

} // namespace

// ---- where the truck looks ----

namespace {

// The point's bearing in degrees in the truck's frame, from its forward (y) axis towards its x
// axis. The body rotation's columns are the truck's axes in world space.
float Bearing(const CCar& car, const GVector& point)
{
    const float* m = car.dynamic.R.m;
    const GVector& p = car.dynamic.position;
    const float dx = point.x - p.x, dy = point.y - p.y, dz = point.z - p.z;
    const float x = m[0] * dx + m[3] * dy + m[6] * dz;
    const float y = m[1] * dx + m[4] * dy + m[7] * dz;
    return std::atan2(x, y) * kDegrees;
}

// The point `distance` metres from the truck along the bearing in its own frame.
GVector AlongBearing(const CCar& car, float bearing, float distance)
{
    const float* m = car.dynamic.R.m;
    const GVector& p = car.dynamic.position;
    const float s = std::sin(bearing / kDegrees) * distance, c = std::cos(bearing / kDegrees) * distance;
    return {p.x + s * m[0] + c * m[1], p.y + s * m[3] + c * m[4], p.z + s * m[6] + c * m[7]};
}

// A truck standing in the way to the steering point, within this many metres ahead and closer
// to the way's line than kLaneHalfWidth, is passed kPassAside metres to its side. Standing: slower
// than kStandingSpeed (a player waiting at the start, a stuck or wrecked truck).
constexpr float kLaneReach = 30.0f;
constexpr float kLaneHalfWidth = 4.5f;
constexpr float kPassAside = 6.0f;
constexpr float kStandingSpeed = 1.0f;

// The steering point moved beside the nearest truck that stands in the way to it, on the side
// the way already passes it (the right when it stands on the line), so a computer driver goes
// round a standing truck instead of pushing it before it. A moving truck is left to the race.
void SteerRoundStandingTruck(const CCar& car, GVector& steer)
{
    const CRigidBodyWorld* w = car.World();
    if (!w) return;
    const GVector& p = car.dynamic.position;
    float dx = steer.x - p.x, dy = steer.y - p.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 1.0f)) return;
    dx /= length, dy /= length;
    const float reach = std::min(length, kLaneReach);
    const CCar* nearest = nullptr;
    float nearestAlong = 0.0f, nearestAside = 0.0f;
    for (const CControl* c : w->Cars()) {
        const auto& other = *static_cast<const CCar*>(c);
        if (&other == &car || other.rescueInProgress || !(other.Speed() < kStandingSpeed)) continue;
        const float rx = other.dynamic.position.x - p.x, ry = other.dynamic.position.y - p.y;
        const float along = rx * dx + ry * dy, aside = ry * dx - rx * dy;   // aside: to the left
        if (along <= 0.0f || along >= reach || std::fabs(aside) >= kLaneHalfWidth) continue;
        if (!nearest || along < nearestAlong) nearest = &other, nearestAlong = along, nearestAside = aside;
    }
    if (!nearest) return;
    const float side = nearestAside >= 0.0f ? -kPassAside : kPassAside;   // left of the way or on it: pass right
    const GVector& o = nearest->dynamic.position;
    steer = {o.x - side * dy, o.y + side * dx, o.z};
}

// The duel's look-ahead steers through the coming gates at full throttle: at the speed the
// truck gathers over a few gates it cannot turn as sharply as the next gate asks, slides wide of
// it and has to come round again, or tips over trying. The turn the steering bearing asks of the
// truck before the next gate (an arc turning `bearing` over the distance to the gate) is held to
// what its tyres give sideways: kCorneringGrip, in m/s^2. Above that speed the driver lifts off,
// and brakes above kCorneringBrake times it.
constexpr float kCorneringGrip = 7.0f;
constexpr float kCorneringBrake = 1.2f;
constexpr float kCorneringNearest = 10.0f;   // a gate closer than this counts at this distance

// The speed the truck takes its next gate at with the steering bearing (degrees) it has; 0 when
// it is not in a duel or has no gate ahead (no limit).
float DuelCorneringSpeed(const CCar& car, float bearing)
{
    const CRigidBodyWorld* w = car.World();
    CCarRace* race = w ? w->race : nullptr;
    if (!race || race->GraphGameMode() != CCarRace::kModeRududAdozEvov || w->Params()[GP_AI_CRASH_LIKE_CIRCUIT] != 0.0f)
        return 0.0f;
    if (car.nextCheckpoint < 0 || car.nextCheckpoint >= race->ActiveCount(kCheckpointGroup)) return 0.0f;
    const GCheckpoint* gate = race->ActiveObject(kCheckpointGroup, car.nextCheckpoint);
    const float turn = std::fabs(std::sin(bearing / kDegrees));
    if (!gate || turn < 1e-3f) return 0.0f;
    const float d = std::max(std::sqrt(DistanceSq(car.dynamic.position, ObjectPosition(*gate))), kCorneringNearest);
    // An arc turning by `bearing` over a chord d has the radius d / (2 sin bearing).
    return std::sqrt(kCorneringGrip * d / (2.0f * turn));
}

} // namespace

int CCar::RunsComputerDriver() const
{
    const CRigidBodyWorld* w = World();
    if (!w) return controlType == kDriverComputer;
    if (w->aiGraph.IsOptimizing()) return 1;
    if (SwitchedToComputer()) return 1;
    return w->noAI == 0 && controlType == kDriverComputer ? 1 : 0;
}

int CCar::SwitchedToComputer() const
{
    const CRigidBodyWorld* w = World();
    if (controlType != kDriverLocal && controlType != kDriverComputer) return 0;
    return w && w->race && w->race->AllDrivenByComputer() ? 1 : 0;
}

void CCar::ResetDriver()
{
    CRigidBodyWorld* w = World();
    if (aiPath >= 0 && w) w->aiGraph.FreePath(aiPath);
    aiPath = -1;
    aiTargetNode = nullptr;
    aiState = kDecide;
    aiTarget = {0.0f, 0.0f, 0.0f};
}

void CCar::ProcessAI()
{
    CProfileScope scope(kProfProcessAI);
    if (!node) return;
    float* axis = controls.axis;
    uint8_t& handBrakeByte = controls.button[kCtlHandBrake];
    if (raceState == kWrecked || raceState == kLeft) {
        axis[1] = 0.0f, axis[2] = 1.0f, handBrakeByte = 1;
        return;
    }
    // A finished truck brakes with its wheels straight, so it comes to a stand soon after the
    // line, rather than rolling on into the cliffs or whoever stands beyond. The hand brake
    // waits until it is slow: locked back wheels at speed swing the tail round, and a truck
    // sliding sideways trips over on the gravel or against a barrier.
    if (raceState == kFinished) {
        axis[0] = 0.0f, axis[1] = 0.0f, axis[2] = 1.0f;
        handBrakeByte = Speed() < kHandBrakeBelow ? 1 : 0;
        return;
    }
    // A truck on its side or back goes nowhere by its wheels: the driver lets go and brakes, so
    // it comes to rest and the automatic rescue (which waits for a truck to be slow) lifts it.
    // Driven on, a truck on its side crawls on its lower wheels and is never rescued.
    if (LiesOnItsSide()) {
        axis[0] = 0.0f, axis[1] = 0.0f, axis[2] = 1.0f, handBrakeByte = 1;
        return;
    }
    GVector target, steer;
    if (!ChooseTarget(target, steer)) return;
    SteerRoundStandingTruck(*this, steer);

    const GameParams& gp = World()->Params();
    const float h = Bearing(*this, steer);
    const bool ahead = gear > 0 && forward != 0;
    const float speed = Speed();
    if (target.x != aiTarget.x || target.y != aiTarget.y || target.z != aiTarget.z) {
        aiTarget = target;
        aiState = kDecide;
    }

    const float angleA = gp[GP_AI_ANGLE_A], angleB = gp[GP_AI_ANGLE_B], low = gp[GP_AI_SPEED_LOW];
    const float bearing = std::fabs(h);
    float demandAngle = h;
    // A state may hand over to another within the tick; every chain ends in a state that acts
    // (the guard only stops parameters that no chain was meant for).
    for (int guard = 0; guard < 8; ++guard) {
        bool acted = true;
        switch (aiState) {
        case kDecide:
            aiState = ahead ? (bearing < angleA ? kGo : kTurn) : (bearing < angleA ? kLeaveReverse : kReverse);
            acted = false;
            break;
        case kGo:
            axis[1] = 1.0f, axis[2] = 0.0f, handBrakeByte = 0;
            aiState = kDecide;
            break;
        case kTurn:
            if (speed > low) {
                axis[1] = 0.0f, axis[2] = 0.0f, handBrakeByte = 1;
            } else if (bearing >= angleB) {
                aiState = kStop;
                acted = false;
            } else if (bearing >= angleA) {
                axis[1] = low > 0.0f ? std::clamp(1.0f - speed / low, 0.0f, 1.0f) : 0.0f;
                axis[2] = 0.0f, handBrakeByte = 0;
            } else {
                aiState = kGo;
                acted = false;
            }
            break;
        case kStop:
            if (ahead) {
                axis[1] = 0.0f, axis[2] = 1.0f, handBrakeByte = 0;
            } else {
                aiState = kReverse;
                acted = false;
            }
            break;
        case kReverse:
            if (bearing < angleA) {
                aiState = kLeaveReverse;
                acted = false;
            } else {
                demandAngle = -h;
                axis[1] = 0.0f, axis[2] = 0.5f, handBrakeByte = 0;
            }
            break;
        case kLeaveReverse:
        default:
            if (ahead) {
                aiState = kDecide;
                acted = false;
            } else {
                demandAngle = -h;
                axis[1] = 1.0f, axis[2] = 0.0f, handBrakeByte = 0;
                aiState = kDecide;
            }
            break;
        }
        if (acted) break;
    }

    const float cornering = DuelCorneringSpeed(*this, h);
    if (cornering > 0.0f && speed > cornering && axis[1] > 0.0f && ahead) {
        axis[1] = 0.0f;
        if (speed > kCorneringBrake * cornering) axis[2] = 1.0f;
    }

    // The steering axis turns towards the demand at a rate that grows with speed; the demand is
    // the angle over the largest wheel angle at this speed.
    const float ss = P(CP_STEERING_WHEEL_FRONT_SPEED_SS), scale = P(CP_STEERING_WHEEL_FRONT_SPEED_SCALE);
    const float rateShare = ss > 0.0f ? std::min(speed / ss, 1.0f) : 1.0f;
    const float limitShare = scale > 0.0f ? std::min(speed / scale, 1.0f) : 1.0f;
    const float rate = P(CP_STEERING_WHEEL_FRONT_SPEED) / 200.0f *
                       (rateShare * (P(CP_STEERING_WHEEL_FRONT_SPEED_SSM) - 1.0f) + 1.0f);
    const float limit = P(CP_STEERING_WHEEL_FRONT_MAX) *
                        (limitShare * (P(CP_STEERING_WHEEL_FRONT_SPEED_SCALE_MAX) - 1.0f) + 1.0f);
    const float demand = limit != 0.0f ? std::clamp(demandAngle / limit, -1.0f, 1.0f) : 0.0f;
    const float current = axis[0] == axis[0] ? axis[0] : 0.0f;
    axis[0] = current + std::clamp(demand - current, -std::fabs(rate), std::fabs(rate));
}

// ---- targets ----

namespace {

// The wreck a computer driver goes for: the nearest untaken one that no other racing truck is
// well ahead for, else the nearest untaken one; -1 when every wreck is taken.
int ChooseWreck(const CCar& car, CCarRace& race, float wreckDist)
{
    const CRigidBodyWorld* w = car.World();
    const GVector& p = car.dynamic.position;
    const int count = std::min(race.ActiveCount(kWreckGroup), CCar::kMaxWrecks);
    int best = -1, nearest = -1;
    float bestD = 0.0f, nearestD = 0.0f;
    for (int i = 0; i < count; ++i) {
        const GCheckpoint* wreck = race.ActiveObject(kWreckGroup, i);
        if (!wreck || race.WreckTakenByAll(i)) continue;
        const GVector at = ObjectPosition(*wreck);
        const float d = DistanceSq(p, at);
        if (nearest < 0 || d < nearestD) nearest = i, nearestD = d;
        if (best >= 0 && d >= bestD) continue;
        bool contested = false;
        for (CControl* c : w ? w->Cars() : std::vector<CControl*>{}) {
            const CCar& other = *static_cast<const CCar*>(c);
            if (&other == &car || other.raceState != CCar::kRacing) continue;
            GVector u{at.x - other.dynamic.position.x, at.y - other.dynamic.position.y,
                      at.z - other.dynamic.position.z};
            const float length = std::sqrt(u.LengthSq());
            if (length > 0.0f) u = {u.x / length, u.y / length, u.z / length};
            const GVector lead{other.dynamic.position.x - p.x, other.dynamic.position.y - p.y,
                               other.dynamic.position.z - p.z};
            if (lead.x * u.x + lead.y * u.y + lead.z * u.z > wreckDist) {
                contested = true;
                break;
            }
        }
        if (!contested) best = i, bestD = d;
    }
    return best >= 0 ? best : nearest;
}

// The duel's look-ahead: the bearings through which the truck sees each coming gate (narrowed by
// a margin that grows with distance) are intersected gate after gate; the truck steers straight
// when the common opening holds straight ahead, else at its nearer end. 0 when a checkpoint of
// the list has no object.
int DuelLookAhead(const CCar& car, CCarRace& race, const GameParams& gp, GVector& steer)
{
    const int count = race.ActiveCount(kCheckpointGroup);
    const float m0 = gp[GP_AI_CRASH_MARGIN0], m1 = gp[GP_AI_CRASH_MARGIN1];
    const float marginDist = gp[GP_AI_CRASH_MARGIN_DIST];
    float low = 0.0f, high = 0.0f;
    bool first = true;
    for (int i = std::max(car.nextCheckpoint, 0); i < count; ++i) {
        const GCheckpoint* gate = race.ActiveObject(kCheckpointGroup, i);
        if (!gate) return 0;
        const GVector at = ObjectPosition(*gate);
        const float d = FastSqrt(DistanceSq(car.dynamic.position, at));
        const float share = marginDist > 0.0f ? std::min(d / marginDist, 1.0f) : 1.0f;
        const float margin = m0 + share * (m1 - m0);
        const float open = std::max(gate->half.x - margin, 0.0f);
        const float* x = gate->worldMatrix.R.m;   // first row: the gate's x axis
        const float b1 = Bearing(car, {at.x - open * x[0], at.y - open * x[1], at.z - open * x[2]});
        const float b2 = Bearing(car, {at.x + open * x[0], at.y + open * x[1], at.z + open * x[2]});
        // Clockwise from lo to hi, at most half a turn.
        const bool ordered = Wrap180(b2 - b1) >= 0.0f;
        const float lo = ordered ? b1 : b2, hi = ordered ? b2 : b1;
        if (first) {
            low = lo, high = hi;
            first = false;
        } else if (!Within(lo, low, high) && !Within(low, lo, hi)) {
            // No overlap: the opening closes at its end on the gate's side.
            if (Up(high, lo) < Up(hi, low)) low = high;
            else high = low;
        } else {
            if (Up(low, hi) < Up(low, high)) high = hi;
            if (Up(lo, high) < Up(low, high)) low = lo;
        }
        if (Wrap180(high - low) == 0.0f) break;
    }
    float bearing = 0.0f;
    if (!first && !Within(0.0f, low, high))
        bearing = std::fabs(Wrap180(high)) <= std::fabs(Wrap180(low)) ? high : low;
    steer = AlongBearing(car, bearing, kLookAheadDistance);
    return 1;
}

} // namespace

int CCar::ChooseTarget(GVector& target, GVector& steer)
{
    CRigidBodyWorld* w = World();
    if (!w) return 0;
    CAIGraph& graph = w->aiGraph;
    const GameParams& gp = w->Params();

    // The optimiser's drive: the target of the link being driven judges the drive, so the truck
    // heads for it (a gate's node through its approach point).
    if (graph.IsOptimizing()) {
        const AINode* node = graph.GetTargetNode();
        if (!node) return 0;
        target = node->matrix.t;
        if (node->flags == kNodeFromCheckpoint)
            SteerToTarget(steer, node->matrix, node->inverse);
        else
            steer = target;
        return 1;
    }

    CCarRace* race = w->race;
    const int mode = race ? race->GraphGameMode() : CCarRace::kModeFreeRun;
    if (mode == CCarRace::kModeRududAdozEvov && gp[GP_AI_CRASH_LIKE_CIRCUIT] == 0.0f) {
        if (race->ActiveCount(kCheckpointGroup) <= 0 || !DuelLookAhead(*this, *race, gp, steer)) return 0;
        // The look-ahead reports no target point: the manoeuvre carries on.
        target = aiTarget;
        return 1;
    }

    const GCheckpoint* object = nullptr;
    if (mode == CCarRace::kModeCircuitRace) {
        if (race && nextCheckpoint >= 0 && nextCheckpoint < race->ActiveCount(kCheckpointGroup))
            object = race->ActiveObject(kCheckpointGroup, nextCheckpoint);
    } else if (race) {
        const int wreck = ChooseWreck(*this, *race, gp[GP_AI_WRECK_DIST]);
        if (wreck >= 0) object = race->ActiveObject(kWreckGroup, wreck);
    }
    if (!object) return 0;

    target = ObjectPosition(*object);
    if (object != aiTargetNode) {
        if (aiPath >= 0) graph.FreePath(aiPath);
        aiTargetNode = object;
        aiPath = graph.FindPath(dynamic.position, target);
    }
    NextGraphTarget(steer);
    return 1;
}

void CCar::NextGraphTarget(GVector& out)
{
    if (!aiTargetNode) {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    const GVector goal = ObjectPosition(*aiTargetNode);
    CRigidBodyWorld* w = World();
    if (aiPath < 0 || !w) {
        out = goal;
        return;
    }
    CAIGraph& graph = w->aiGraph;
    if (graph.PathTarget(aiPath, dynamic.position, out)) return;
    // The truck left the corridor: plan again from here; without a path it drives straight at
    // the object.
    graph.FreePath(aiPath);
    aiPath = graph.FindPath(dynamic.position, goal);
    if (aiPath < 0 || !graph.PathTarget(aiPath, dynamic.position, out)) out = goal;
}

void CCar::SteerToTarget(GVector& out, const Matrix34& gate, const Matrix34& gateInverse) const
{
    const CRigidBodyWorld* w = World();
    static const GameParams defaults;
    const GameParams& gp = w ? w->Params() : defaults;
    const GVector& p = dynamic.position;
    const GVector local = TransformPoint(gateInverse, p);
    const float r = ClampCone(std::atan2(local.x, local.y) * kDegrees, gp[GP_AI_CIRCUIT_ANGLE]) / kDegrees;
    const float reach = std::min(FastSqrt(DistanceSq(p, gate.t)) * gp[GP_AI_CIRCUIT_DIST], gp[GP_AI_CIRCUIT_DIST_MAX]);
    const float c = reach * std::cos(r), s = reach * std::sin(r);
    const float* m = gate.R.m;   // rows: the gate's x, y and z axes
    out = {gate.t.x + c * m[3] + s * m[0], gate.t.y + c * m[4] + s * m[1], gate.t.z + c * m[5] + s * m[2]};
}

int CCar::FindNearestCheckpoint(GVector& out) const
{
    const CRigidBodyWorld* w = World();
    CCarRace* race = w ? w->race : nullptr;
    if (!race) return 0;
    const int mode = race->GraphGameMode();
    if (mode == CCarRace::kModeCircuitRace || mode == CCarRace::kModeRududAdozEvov) {
        if (nextCheckpoint < 0 || nextCheckpoint >= race->ActiveCount(kCheckpointGroup)) return 0;
        const GCheckpoint* next = race->ActiveObject(kCheckpointGroup, nextCheckpoint);
        if (!next) return 0;
        out = ObjectPosition(*next);
        return 1;
    }
    // With WRECK_GLOBAL off a truck may still score a wreck another took, so its own flags count.
    const bool global = w->Params()[GP_WRECK_GLOBAL] != 0.0f;
    const int count = std::min(race->ActiveCount(kWreckGroup), kMaxWrecks);
    int best = -1;
    float bestD = 0.0f;
    for (int i = 0; i < count; ++i) {
        const GCheckpoint* wreck = race->ActiveObject(kWreckGroup, i);
        if (!wreck || (global ? race->WreckTakenByAll(i) != 0 : wreckTaken[i] != 0)) continue;
        const GVector at = ObjectPosition(*wreck);
        const float d = DistanceSq(dynamic.position, at);
        if (best < 0 || d < bestD) best = i, bestD = d, out = at;
    }
    return best >= 0 ? 1 : 0;
}
