// The navigation graph's optimiser: the first truck of the race drives one link after the other
// under the computer driver, and each drive's outcome (arrived or not, how long, how damaged)
// goes into the link's statistics, which the path search weighs. The graph is saved after every
// pass.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GDevSwitches.h"
#include "render/GRend.h"
#include "sim/CAIGraph.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "sys/SysMessageBox.h"
#include "world/GMeteo.h"
#include "world/GShadow.h"
#include "world/GTrack.h"
#include "world/GWorld.h"

namespace {

constexpr int kNodeFromCheckpoint = 1;
constexpr float kPoseDrop = 1.5f;          // the truck is put down this far below the node
constexpr float kArrivalDistance = 7.0f;   // m, with a quarter of the height difference counted
constexpr float kTimeMargin = 10.0f;       // s beyond the slowest allowed drive
// A link must be driven at some speed: at 0 m/s a lost truck would keep its drive for ever.
constexpr float kLowestMinSpeed = 0.1f;

CCar* FirstCar(CRigidBodyWorld* world)
{
    if (!world || world->Cars().empty()) return nullptr;
    return static_cast<CCar*>(world->Cars().front());
}

// A count that stays at its largest value instead of wrapping to 0.
void CountUp(uint16_t& n)
{
    if (n < std::numeric_limits<uint16_t>::max()) ++n;
}

} // namespace

void CAIGraph::StartOptimize(int mode)
{
    if (!FirstCar(owner)) return;
    optSkipDriven = mode;
    optPassesLeft = static_cast<int32_t>(owner->Params()[GP_AI_GRAPH_TRIALS]);
    BeginOptimizePass();
}

void CAIGraph::BeginOptimizePass()
{
    int found = -1, source = -1;
    for (int n = 0; n < nodes.Count() && found < 0; ++n)
        for (int l = nodes[n].firstLink; l >= 0; l = links[l].next)
            if (!optSkipDriven || links[l].successes == 0) {
                found = l, source = n;
                break;
            }
    if (found < 0) return;
    optLink = found;
    optNode = source;
    optActive = 1;

    // The drives run many times faster than real time: the renderer's statistics start afresh,
    // and the HUD, the weather, the shadows and the tyre tracks stay off until the render
    // settings are read again at the pass's end (the HUD until switched back on).
    GWorld* scene = owner ? owner->Scene() : nullptr;
    if (scene) {
        GWorldContext& context = scene->context;
        if (context.rend) context.rend->statistics = GRendStatistics{};
        if (context.meteo) context.meteo->active = 0;
        if (context.shadow) context.shadow->active = 0;
        if (context.track) context.track->active = 0;
    }
    if (owner && owner->race) owner->race->SetSwitch(kSwitchNoHud, 1.0f);
    DriveLink();
}

void CAIGraph::DriveLink()
{
    CCar* car = FirstCar(owner);
    if (!car || optNode < 0 || optNode >= nodes.Count() || optLink < 0 || optLink >= links.Count()) return;
    const AINode& from = nodes[optNode];
    const int targetIndex = links[optLink].target;
    const GVector to = targetIndex >= 0 && targetIndex < nodes.Count() ? nodes[targetIndex].Position() : from.Position();
    const GVector& p = from.Position();
    const GVector delta{to.x - p.x, to.y - p.y, to.z - p.z};
    const float d = std::sqrt(delta.LengthSq());

    // Facing the target, level across: the side axis is the horizontal normal of the way and the
    // up axis completes the frame. A gate's node, and a way with no horizontal direction (a
    // zero-length or vertical link), keep the node's own orientation.
    Matrix34 pose = from.matrix;
    const float side = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    if (from.flags != kNodeFromCheckpoint && d > 0.0f && side > 0.0f) {
        const GVector u{delta.x / d, delta.y / d, delta.z / d};
        const GVector x{delta.y / side, -delta.x / side, 0.0f};
        float* m = pose.R.m;
        m[0] = x.x, m[1] = x.y, m[2] = x.z;
        m[3] = u.x, m[4] = u.y, m[5] = u.z;
        m[6] = x.y * u.z - x.z * u.y, m[7] = x.z * u.x - x.x * u.z, m[8] = x.x * u.y - x.y * u.x;
        pose.t = p;
    }
    pose.t.z -= kPoseDrop;

    car->ResetDynamics();
    car->SetMatrix(pose);
    car->ResetDriveTrain();
    car->damage.Reset();
    car->ShowDamage();
    car->aiState = 0;

    optDriveStart = owner->SimClock();
    const float minSpeed = std::max(owner->Params()[GP_AI_GRAPH_MIN_SPEED], kLowestMinSpeed);
    optTimeLimit = d / minSpeed + kTimeMargin;
}

void CAIGraph::CheckOptimizeStep()
{
    if (!optActive) return;
    CCar* car = FirstCar(owner);
    const AINode* target = GetTargetNode();
    if (!car || !target) return;
    const float now = owner->SimClock();
    const GVector& t = target->Position();
    const GVector& p = car->dynamic.position;
    const float dx = t.x - p.x, dy = t.y - p.y, dz = 0.25f * (t.z - p.z);
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kArrivalDistance) {
        AILink& link = links[optLink];
        CountUp(link.successes);
        link.timeSum += now - optDriveStart;
        link.damageSum += car->damage.GetDamage();
        NextOptimizeStep();
    }
    if (optActive && now - optDriveStart > optTimeLimit) NextOptimizeStep();
}

void CAIGraph::NextOptimizeStep()
{
    if (!optActive || optLink < 0 || optLink >= links.Count()) return;
    AILink& driven = links[optLink];
    CountUp(driven.attempts);
    driven.RecomputeStats();

    int next = driven.next;
    int source = optNode;
    for (;;) {
        while (next >= 0 && optSkipDriven && links[next].successes != 0) next = links[next].next;
        if (next >= 0) break;
        if (++source >= nodes.Count()) break;
        next = nodes[source].firstLink;
    }
    if (next < 0) {
        FinishOptimize(0);
        return;
    }
    optLink = next;
    optNode = source;
    DriveLink();
}

void CAIGraph::FinishOptimize(int force)
{
    Save();
    optActive = 0;
    if (owner && owner->race) owner->race->ReadRenderSettings();
    if (CCar* car = FirstCar(owner); car && nodes.Count() > 0) car->SetMatrix(nodes[0].matrix);

    optPassesLeft = force ? 0 : optPassesLeft - 1;
    if (optPassesLeft > 0) BeginOptimizePass();
    if (optPassesLeft <= 0) {
        optPassesLeft = 0;
        void* window = gc && gc->firstApp ? gc->firstApp->window : nullptr;
        sys::ShowMessageBox(window, "AI OPTimizing finished", "Info", sys::kMbOk);
    }
}

void CAIGraph::GetCurrentNodePos(GVector& out) const
{
    out = optNode >= 0 && optNode < nodes.Count() ? nodes[optNode].Position() : GVector{0.0f, 0.0f, 0.0f};
}

void CAIGraph::GetTargetNodePos(GVector& out) const
{
    const AINode* target = GetTargetNode();
    out = target ? target->Position() : GVector{0.0f, 0.0f, 0.0f};
}

const AINode* CAIGraph::GetTargetNode() const
{
    if (!optActive || optLink < 0 || optLink >= links.Count()) return nullptr;
    const int target = links[optLink].target;
    return target >= 0 && target < nodes.Count() ? &nodes[target] : nullptr;
}
