// Rescue: a stuck or overturned truck is lifted out of the race, floats to a point above the
// ground and comes back upright after a time penalty, either where it was (A) or at the level's
// nearest rescue point (B). The automatic check asks for it when a truck stays slow too long.
#include <cmath>
#include <cstdio>

#include "core/GConfig.h"
#include "core/GLog.h"
#include "core/GTextFormat.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "world/GNode.h"
#include "world/GSegment.h"
#include "world/GTrack.h"
#include "world/GWorld.h"
#include "world/fx/GEmitter.h"
#include "world/fx/GWheelEmitter.h"

namespace {

constexpr const char* kRescueATitle = "RESCUE PENATLY %d SEC";
constexpr const char* kRescueBTitle = "RESCUE PENATLY %d   SEC";

const GameParams& ParamsOf(const CRigidBodyWorld* world)
{
    static const GameParams defaults;
    return world ? world->Params() : defaults;
}

float Now(const CRigidBodyWorld* world)
{
    return world ? world->SimClock() : 0.0f;
}

} // namespace

void CCar::LoadRescueSettings()
{
    const GameParams& gp = ParamsOf(World());
    // The computer drivers' rows follow the players' in the same order.
    const int base = controlType == kDriverComputer ? GP_RESCUE_AI_ACTIVE : GP_RESCUE_ACTIVE;
    static_assert(GP_RESCUE_TIME_LAST_RESCUE - GP_RESCUE_ACTIVE == 7 &&
                  GP_RESCUE_AI_TIME_LAST_RESCUE - GP_RESCUE_AI_ACTIVE == 7);
    autoRescue.active = gp[base] != 0.0f ? 1 : 0;
    autoRescue.minSpeed = gp[base + 1];
    autoRescue.maxSpeed = gp[base + 2];
    autoRescue.upsideDownZ = gp[base + 3];
    autoRescue.timeUpsideDown = gp[base + 4];
    autoRescue.timeTwoWheels = gp[base + 5];
    autoRescue.timeNoMove = gp[base + 6];
    autoRescue.timeSinceLast = gp[base + 7];
}

void CCar::CheckAutoRescue()
{
    const float now = Now(World());
    // A computer driver's truck on its side or back rocks against what it lies on, or crawls on
    // its lower wheels, without getting anywhere: it counts as stuck however fast its body moves
    // (else it could lie there for the rest of the race).
    const bool lying = LiesOnItsSide() && RunsComputerDriver();
    if (!autoRescue.active || rescueInProgress || requestA || requestB || (!lying && speedGauge >= autoRescue.minSpeed)) {
        slowSince = 0.0f;
        return;
    }
    if (slowSince == 0.0f) {
        slowSince = now;
        return;
    }
    float limit;
    if (Up().z < autoRescue.upsideDownZ) {
        limit = autoRescue.timeUpsideDown;
    } else {
        int touching = 0;
        for (const CarWheel& w : wheels) touching += w.contactState != 0 ? 1 : 0;
        limit = touching > 2 ? autoRescue.timeNoMove : autoRescue.timeTwoWheels;
    }
    // A limit of 0 switches that case off.
    if (limit == 0.0f || now - slowSince <= limit) return;
    // A truck that needs a second rescue soon after the first is moved to a rescue point.
    if (autoRescue.timeSinceLast == 0.0f || lastAutoRescue == 0.0f || now - lastAutoRescue >= autoRescue.timeSinceLast)
        requestA = 1;
    else
        requestB = 1;
    lastAutoRescue = now;
}

namespace {

// The penalty of a running race (0 otherwise), announced on the truck's follow camera.
float Penalty(CCar& car, int row, const char* title)
{
    CRigidBodyWorld* w = car.World();
    CCarRace* race = w ? w->race : nullptr;
    if (!race || !race->IsRaceRunning()) return 0.0f;
    const float duration = ParamsOf(w)[row];
    if (race->HasCamera(car)) {
        const char* format = w->config ? w->config->GetText2("menu", "hud", title, title) : title;
        // The text comes from the configuration: used as a format only when it takes one number.
        if (!SameFormatArguments(format, title)) {
            LogWarning("Text menu/hud/%s: \"%s\" does not take the arguments of the English text; the English "
                       "text is used",
                       title, format);
            format = title;
        }
        char text[GConfigBase::kTextBufferSize];
        std::snprintf(text, sizeof text, format, static_cast<int>(std::trunc(duration + 0.5f)));
        race->ShowMessage(car, 0, 1, text, "", 1.0f);
    }
    return duration;
}

// How far up and down a rescue looks for ground at the truck's place: far past any level's
// hills, and more than a truck falls in the minutes before its player asks.
constexpr float kGroundProbe = 10000.0f;
// A truck whose body sinks into the ground still stands on it.
constexpr float kGroundSlack = 2.0f;

// The first surface the segment crosses going from `from` down to `to`, as a height; false when
// there is none.
bool SurfaceBetween(GWorld& scene, const GNode* skip, const GVector& from, float toZ, float& height)
{
    GCollisionQuery query;
    query.kind = GCollisionQuery::kSegment;
    query.segment.Set(from, {from.x, from.y, toZ});
    query.segment.skip = const_cast<GNode*>(skip);
    query.bestNumerator = 1e11f;
    query.bestDenominator = 1.0f;
    scene.CollideQuery(query);
    if (!query.hit || query.bestDenominator == 0.0f) return false;
    height = from.z + (toZ - from.z) * (query.bestNumerator / query.bestDenominator);
    return true;
}

bool IsNumber(const GVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The level's start position of the truck's slot (checkpoint group 1), if the race has one.
bool StartSlotPlace(CCar& car, GVector& place)
{
    CRigidBodyWorld* w = car.World();
    CCarRace* race = w ? w->race : nullptr;
    Matrix34 m;
    if (!race || !race->GraphMarker(1, car.startSlot, m) || !IsNumber(m.t)) return false;
    place = m.t;
    return true;
}

enum class GroundAt { kBelow, kAbove, kNone };

// Where the ground is at the truck's place: under it (or no world to ask, so as far as anyone
// can tell); only above it (it fell through), with that height; or nowhere (off the world).
GroundAt FindGround(const CCar& car, float& above)
{
    CRigidBodyWorld* w = car.World();
    GWorld* scene = w ? w->Scene() : nullptr;
    if (!scene) return GroundAt::kBelow;
    const GVector& p = car.dynamic.position;
    float height = 0.0f;
    if (SurfaceBetween(*scene, car.node, {p.x, p.y, p.z + kGroundSlack}, p.z - kGroundProbe, height))
        return GroundAt::kBelow;
    if (SurfaceBetween(*scene, car.node, {p.x, p.y, p.z + kGroundProbe}, p.z + kGroundSlack, height)) {
        above = height;
        return GroundAt::kAbove;
    }
    return GroundAt::kNone;
}

} // namespace

void CCar::StartRescue()
{
    CRigidBodyWorld* w = World();
    const int points = w && w->race ? w->race->RescuePointCount() : 0;
    // A position that is not a number is nowhere: the truck starts again from the last place it
    // had, else from the first rescue point (FindRescuePoint takes it for such a position), else
    // from its start position.
    if (!IsNumber(dynamic.position)) {
        GVector place{0, 0, 0};
        if (hasGoodPosition) {
            dynamic.position = lastGoodPosition;
        } else if (points > 0) {
            FindRescuePoint();
            return;
        } else if (StartSlotPlace(*this, place)) {
            dynamic.position = place;
        } else {
            dynamic.position = {0, 0, 0};
        }
    }
    // In place needs ground there: a truck in mid-air over nothing, or under the whole level,
    // goes to a rescue point instead, else to its start position. (FindRescuePoint calls back
    // here only when the level has no rescue point, so the two never call each other in turn.)
    float above = 0.0f;
    GroundAt ground = FindGround(*this, above);
    if (ground == GroundAt::kNone) {
        GVector place{0, 0, 0};
        if (points > 0) {
            FindRescuePoint();
            return;
        }
        if (StartSlotPlace(*this, place)) {
            dynamic.position = place;
            ground = FindGround(*this, above);
        }
    }
    const GVector f = Forward();
    float fx = f.x, fy = f.y;
    // Straight up or straight down there is no heading to keep, nor in a rotation that is not a
    // number: face +y.
    if (!std::isfinite(fx) || !std::isfinite(fy) || f.z == 1.0f || f.z == -1.0f || (fx == 0.0f && fy == 0.0f)) {
        fx = 0.0f;
        fy = 1.0f;
    }
    // The heading made unit length: the frames drawn during the penalty hand the rotation back
    // through the node, which reads a shorter axis as a scale and would shrink the truck away.
    const float length = std::sqrt(fx * fx + fy * fy);
    fx /= length;
    fy /= length;
    // Upright with that heading: columns side (fy, -fx, 0), forward (fx, fy, 0), up (0, 0, 1).
    Matrix33 r;
    r.m[0] = fy, r.m[1] = fx, r.m[2] = 0.0f;
    r.m[3] = -fx, r.m[4] = fy, r.m[5] = 0.0f;
    r.m[6] = 0.0f, r.m[7] = 0.0f, r.m[8] = 1.0f;
    SetRotation(r);
    const GVector& p = dynamic.position;
    // Fallen through the ground: it comes back up over the place where it went down.
    const float base = ground == GroundAt::kAbove ? above : p.z;
    rescueTarget = {p.x, p.y, base + 5.0f};
    rescueDuration = Penalty(*this, GP_RESCUE_A, kRescueATitle);
    ResetMotion();
}

void CCar::FindRescuePoint()
{
    CRigidBodyWorld* w = World();
    CCarRace* race = w ? w->race : nullptr;
    // A rescue request ends the optimiser's drive (a failed one) instead of rescuing the truck.
    const bool graphRun = w && w->aiGraph.IsOptimizing();
    if (graphRun || (race && race->IsOptimizing())) {
        requestA = requestB = 0;
        controls.button[kCtlRescueA] = controls.button[kCtlRescueB] = 0;
        if (graphRun) w->aiGraph.NextOptimizeStep();
        else race->OptimizerRescueStep(*this);
        return;
    }
    const int count = race ? race->RescuePointCount() : 0;
    int best = -1;
    double bestDistance = 0.0;
    GVector bestPosition{0, 0, 0};
    Matrix33 bestOrientation;
    bestOrientation.SetIdentity();
    // Measured from the last place that was a number when the position is not one; without such
    // a place every distance is not a number and the first point is taken.
    const GVector p = IsNumber(dynamic.position) || !hasGoodPosition ? dynamic.position : lastGoodPosition;
    // The nearest at any distance: a truck far off the level still gets a point. The distance
    // is summed in double, so that no truck is so far that every point is infinitely far.
    for (int i = 0; i < count; ++i) {
        GVector position{0, 0, 0};
        Matrix33 orientation;
        orientation.SetIdentity();
        race->RescuePoint(i, position, orientation);
        const double dx = position.x - p.x, dy = position.y - p.y, dz = position.z - p.z;
        const double d = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            bestPosition = position;
            bestOrientation = orientation;
        }
    }
    if (best < 0) {   // the level has no rescue point
        StartRescue();
        return;
    }
    rescueTarget = {bestPosition.x, bestPosition.y, bestPosition.z + 10.0f};
    // The point's rows are its axes; facing away from it, the truck takes it turned by pi about the
    // point's vertical axis so that it keeps roughly its heading.
    const GVector f = Forward();
    const float* o = bestOrientation.m;
    if (f.x * o[3] + f.y * o[4] + f.z * o[5] < 0.0f)
        for (int i = 0; i < 6; ++i) bestOrientation.m[i] = -bestOrientation.m[i];
    SetRotation(bestOrientation.Transpose());
    // The hidden truck floats from where it was: from a place that is a number.
    if (!IsNumber(dynamic.position)) dynamic.position = IsNumber(p) ? p : rescueTarget;
    rescueDuration = Penalty(*this, GP_RESCUE_B, kRescueBTitle);
    ResetMotion();
}

void CCar::ResetMotion()
{
    dynamic.velocity = {0, 0, 0};
    dynamic.angularMomentum = {0, 0, 0};
    prevVelocity = {0, 0, 0};
    statics.invInertia.Invert(statics.inertia);   // a singular inertia gives the zero matrix
    ClearForces();
    derived.omega = {0, 0, 0};
    derived.invInertiaWorld.SetIdentity();   // the next step derives it again

    BeginRescueMotion();

    rescueStart = dynamic.position;
    rescueStartTime = Now(World());
    requestA = requestB = 0;
    controls.button[kCtlRescueA] = controls.button[kCtlRescueB] = 0;
    ResetDriveTrain();
}

void CCar::BeginRescueMotion()
{
    rescueInProgress = 1;
    CRigidBodyWorld* w = World();
    GTrack* track = w && w->Scene() ? w->Scene()->context.track : nullptr;
    Matrix34 transform;
    transform.R = dynamic.R;
    transform.R.Transpose();
    transform.t = dynamic.position;
    for (int i = 0; i < kWheelCount; ++i) {
        CarWheel& wheel = wheels[i];
        wheel.spinRate = 0.0f;
        if (!wheelEmitters[3 * i]) continue;
        if (track && wheel.trackStrip >= 0) {
            GVector centre{0, 0, 0}, side{0, 0, 0};
            WheelTrackFrame(i, centre, side);
            GTrackWheel lifted;
            lifted.strip = wheel.trackStrip;
            track->AddPoint(lifted, 1, centre, side);
        }
        for (int k = 0; k < 3; ++k) {
            GWheelEmitter* e = wheelEmitters[3 * i + k];
            if (!e) continue;
            e->contact.inContact = 0;
            e->rate = 0.0f;
            e->SetMatrix(transform);
        }
    }
    if (engineEmitter) engineEmitter->rate = 0.0f;
    if (node) node->SetVisible(0);
}

void CCar::RescueMotion()
{
    CRigidBodyWorld* w = World();
    const float b = Now(w) - rescueStartTime;
    if (b >= rescueDuration || !(rescueDuration > 0.0f)) {
        dynamic.position = rescueTarget;
        dynamic.velocity = {0, 0, 0};
        prevVelocity = {0, 0, 0};
        ResetDriveTrain();
        Reset();
        return;
    }
    UpdateEffects();
    if (w && w->race) w->race->CheckDamage(*this);
    // Within the path whatever the clocks say: a network client's clock may lag its server's,
    // whose start time the rescue carries.
    const float t = b > 0.0f ? b / rescueDuration : 0.0f;
    dynamic.position = {rescueStart.x + (rescueTarget.x - rescueStart.x) * t,
                        rescueStart.y + (rescueTarget.y - rescueStart.y) * t,
                        rescueStart.z + (rescueTarget.z - rescueStart.z) * t};
    speedGauge = 0.0f;
    engineGauge = P(CP_ENGINE_MIN_RPH);
}
