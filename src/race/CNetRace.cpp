#include "race/CNetRace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/GLog.h"
#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "sim/CarWheelMath.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/CarParams.h"
#include "world/GNode.h"
#include "world/GWorld.h"

using namespace wheelmath;

namespace {

constexpr int kRacing = CCar::kRacing;
constexpr float kMsPerTick = 1000.0f / static_cast<float>(CRigidBodyWorld::kTicksPerSecond);
// How fast the estimate of the server's clock gives way to later arrivals: a state that came
// sooner than any before moves it at once (it was held up least), later ones only a little each,
// so that a server which dropped a backlog is followed within a second or two.
constexpr double kClockGive = 0.1;
// A body at rest within this of where the server has it stays where it is.
constexpr float kRestDistance = 0.005f;

GVector Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

void Put(float out[3], const GVector& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Matrix33 Transposed(Matrix33 m) { return m.Transpose(); }

// The quaternion of a body-to-world rotation (through the node's rows, which are its transpose).
Quat ToQuat(const Matrix33& bodyToWorld)
{
    Quat q;
    q.FromMatrix(Transposed(bodyToWorld));
    return q;
}

Matrix33 FromQuat(const Quat& q)
{
    Matrix33 rows;
    q.ToMatrix(rows);
    return Transposed(rows);
}

Quat Normalised(Quat q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The rotation by `angle` about the unit axis, for column vectors.
Matrix33 AxisRotation(const GVector& a, float angle)
{
    const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    Matrix33 r;
    r.m[0] = c + t * a.x * a.x, r.m[1] = t * a.x * a.y - s * a.z, r.m[2] = t * a.x * a.z + s * a.y;
    r.m[3] = t * a.x * a.y + s * a.z, r.m[4] = c + t * a.y * a.y, r.m[5] = t * a.y * a.z - s * a.x;
    r.m[6] = t * a.x * a.z - s * a.y, r.m[7] = t * a.y * a.z + s * a.x, r.m[8] = c + t * a.z * a.z;
    return r;
}

GVector Lerp(const GVector& a, const GVector& b, float k) { return Add(a, Mul(Sub(b, a), k)); }

bool Asleep(const CRigidBody& body) { return (body.flags & CControl::kAsleep) != 0; }

// The drive train's and steering's reals, from a truck to its state or back: both name them alike.
template <class To, class From>
void CopyDriveTrain(To& to, const From& from)
{
    to.frontAngle = from.frontAngle;
    to.backAngle = from.backAngle;
    to.engineSpeed = from.engineSpeed;
    to.engineTorque = from.engineTorque;
    to.clutch = from.clutch;
    to.shiftStart = from.shiftStart;
    to.driveTorque = from.driveTorque;
    to.driveWheelSpeed = from.driveWheelSpeed;
    to.throttle = from.throttle;
    to.frontBrake = from.frontBrake;
    to.backBrake = from.backBrake;
    to.handBrake = from.handBrake;
}

// Within the box, each coordinate.
void InBox(float p[3], const Box3& box)
{
    p[0] = GNetHeld(p[0], box.minimum.x, box.maximum.x, 0.5f * (box.minimum.x + box.maximum.x));
    p[1] = GNetHeld(p[1], box.minimum.y, box.maximum.y, 0.5f * (box.minimum.y + box.maximum.y));
    p[2] = GNetHeld(p[2], box.minimum.z, box.maximum.z, 0.5f * (box.minimum.z + box.maximum.z));
}

// A vector no longer than `most`, in its own direction.
void NoLonger(float v[3], float most)
{
    for (int i = 0; i < 3; ++i) v[i] = GNetHeld(v[i], -1e30f, 1e30f);
    const double length = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                                    static_cast<double>(v[2]) * v[2]);
    if (length <= most) return;
    const double k = most / length;
    for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(v[i] * k);
}

// The race the session runs: the number every state is sent with and taken by.
int RaceOf(const GNetSession* session) { return session ? session->raceNumber : 0; }

// Whether sequence number a comes after b (numbers wrap at 256).
bool After(int a, int b) { return b < 0 || (((a - b) & 0xFF) != 0 && ((a - b) & 0xFF) < 128); }

} // namespace

// ---- taking states and putting them back ----

void CaptureBody(const CRigidBody& body, GNetBodyState& out)
{
    Put(out.position, body.dynamic.position);
    const Quat q = ToQuat(body.dynamic.R);
    out.rotation[0] = q.x, out.rotation[1] = q.y, out.rotation[2] = q.z, out.rotation[3] = q.w;
    Put(out.velocity, body.dynamic.velocity);
    Put(out.angularMomentum, body.dynamic.angularMomentum);
}

void CaptureTruck(const CCar& car, GNetTruckState& out)
{
    GNetBodyState motion;
    CaptureBody(car, motion);
    std::copy(std::begin(motion.position), std::end(motion.position), out.position);
    std::copy(std::begin(motion.rotation), std::end(motion.rotation), out.rotation);
    std::copy(std::begin(motion.velocity), std::end(motion.velocity), out.velocity);
    std::copy(std::begin(motion.angularMomentum), std::end(motion.angularMomentum), out.angularMomentum);
    CopyDriveTrain(out, car);
    out.gear = std::clamp(static_cast<int>(car.gear), -128, 127);
    out.prevGear = std::clamp(static_cast<int>(car.prevGear), -128, 127);
    out.targetGear = std::clamp(static_cast<int>(car.targetGear), -128, 127);
    out.forward = car.forward ? 1 : 0;
    for (int i = 0; i < kNetWheels; ++i) {
        const CarWheel& w = car.wheels[i];
        GNetWheelState& s = out.wheels[i];
        s.displacement = w.displacement;
        s.spinRate = w.spinRate;
        s.skid = static_cast<int>(std::clamp(w.skid, 0.0f, 1.0f) * 255.0f + 0.5f);
        s.material = std::min<int>(w.material, 24);
        s.contactState = std::clamp(static_cast<int>(w.contactState), 0, 2);
    }
    // A truck whose player is away has its controls let go by its own step: the clients hear
    // what its player's computer sent, so that it stands held on theirs too.
    const CarControls& controls = car.StandsHeld() ? car.lastSample : car.controls;
    for (int c = 0; c < kNetControlButtons; ++c) out.buttons[c] = controls.button[c] ? 1 : 0;
    for (int a = 0; a < 3; ++a) out.axes[a] = std::clamp(controls.axis[a], -1.0f, 1.0f);
    out.damage = std::clamp(car.damage.GetDamage(), 0.0f, 1.0f);
    out.raceState = std::clamp(static_cast<int>(car.raceState), 1, 5);
    out.lap = std::clamp(static_cast<int>(car.lap), 0, 255);
    out.nextCheckpoint = std::clamp(static_cast<int>(car.nextCheckpoint), 0, 0xFFFF);
    out.wrecksTaken = std::clamp(static_cast<int>(car.wrecksTaken), 0, 255);
    out.finishTime = car.finishTime;
    out.raceTime = car.raceTime;
    out.turboActive = car.turboActive ? 1 : 0;
    out.turboCharges = car.turboCharges;
    out.turboStart = car.turboStart;
    out.wrecks.assign(std::begin(car.wreckTaken), std::end(car.wreckTaken));
    out.rescuing = car.rescueInProgress ? 1 : 0;
    if (out.rescuing) {
        Put(out.rescueStart, car.rescueStart);
        Put(out.rescueTarget, car.rescueTarget);
        out.rescueStartTime = car.rescueStartTime;
        out.rescueDuration = car.rescueDuration;
    }
}

CNetMotion Extrapolate(const CRigidBody& body, const float position[3], const float rotation[4],
                       const float velocity[3], const float angularMomentum[3], int ticks)
{
    CNetMotion m;
    const float dt = static_cast<float>(ticks) * CRigidBodyWorld::kStep;
    m.velocity = Vec(velocity);
    m.angularMomentum = Vec(angularMomentum);
    m.position = Add(Vec(position), Mul(m.velocity, dt));
    const Matrix33 r = FromQuat(Normalised({rotation[0], rotation[1], rotation[2], rotation[3]}));
    // The angular velocity R Ib^-1 R^T L, with the local body's inertia.
    Matrix33 invWorld;
    invWorld.Multiply(r, body.statics.invInertia);
    invWorld.Multiply(invWorld, Transposed(r));
    const GVector omega = Rotate(invWorld, m.angularMomentum);
    const float rate = std::sqrt(Dot(omega, omega));
    m.rotation = r;
    if (rate > 0.0f && std::isfinite(rate) && dt != 0.0f) {
        Matrix33 turned;
        turned.Multiply(AxisRotation(Mul(omega, 1.0f / rate), rate * dt), r);
        m.rotation = FromQuat(Normalised(ToQuat(turned)));
    }
    return m;
}

void PullBody(CRigidBody& body, const CNetMotion& to, float k, float snapDistance)
{
    const GVector off = Sub(to.position, body.dynamic.position);
    // Far off (a rescue's end, a truck that went its own way while no state came), or a position
    // that is no number: there at once.
    if (!(Dot(off, off) <= snapDistance * snapDistance)) k = 1.0f;
    k = std::clamp(k, 0.0f, 1.0f);
    Quat a = ToQuat(body.dynamic.R);
    Quat b = ToQuat(to.rotation);
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    const Quat q = Normalised({a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k, a.w + (b.w - a.w) * k});
    Matrix34 m;
    q.ToMatrix(m.R);
    m.t = Add(body.dynamic.position, Mul(off, k));
    body.SetMatrix(m);
    body.dynamic.velocity = Lerp(body.dynamic.velocity, to.velocity, k);
    body.dynamic.angularMomentum = Lerp(body.dynamic.angularMomentum, to.angularMomentum, k);
    body.UpdateDerived();
    if (body.node) body.node->SetLocalMatrix(m);
}

// ---- the race ----

CNetRace::CNetRace(const Links& links) : m_links(links)
{
    GNetSession* session = m_links.session;
    if (session) {
        // The race's entrants in the world's order of their cars, which every computer shares.
        std::vector<GNetPlayerInfo*> players;
        for (GNetPlayerInfo& p : session->entrants)
            if (p.car) players.push_back(&p);
        std::unordered_map<const CControl*, size_t> order;
        if (m_links.world)
            for (size_t i = 0; i < m_links.world->Cars().size(); ++i) order[m_links.world->Cars()[i]] = i;
        std::stable_sort(players.begin(), players.end(), [&](const GNetPlayerInfo* a, const GNetPlayerInfo* b) {
            return order[static_cast<CControl*>(a->car)] < order[static_cast<CControl*>(b->car)];
        });
        for (GNetPlayerInfo* p : players) {
            Truck truck;
            truck.owner = p->ownerSessionId;
            truck.index = p->index;
            truck.car = p->car;
            m_trucks.push_back(truck);
        }
        if (session->IsClient()) session->SetRaceSink([this](int id, GNetMessage& packet) { Take(id, packet); });
    }
    if (m_links.world)
        for (CControl* c : m_links.world->Controls())
            if (c->IsKindOf(CControl::kRigidBody) && !c->IsKindOf(CControl::kCar)) {
                Body body;
                body.body = static_cast<CRigidBody*>(c);
                m_bodies.push_back(body);
            }
    MakeLevelBox();
}

GVector CNetRace::InLevel(const GVector& p) const
{
    float v[3] = {p.x, p.y, p.z};
    InBox(v, m_level);
    return Vec(v);
}

void CNetRace::MakeLevelBox()
{
    Box3& box = m_level;
    box.SetEmpty();
    auto extend = [&box](const GVector& p) {
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) box.Extend(p.x, p.y, p.z);
    };
    // The ground and the placed objects: the roots that collide and move with no body of their own.
    if (m_links.world && m_links.world->Scene())
        GWorld::ForEach(m_links.world->Scene()->Collidables(), [&](GNode* node) {
            if (!node || node->controller || !(node->flags & kNodeBoxValid)) return;
            extend(Sub(node->boxCentre, node->boxHalf));
            extend(Add(node->boxCentre, node->boxHalf));
        });
    // Every truck and object where the race begins.
    if (m_links.world)
        for (CControl* c : m_links.world->Controls())
            if (c->IsKindOf(CControl::kRigidBody)) extend(static_cast<CRigidBody*>(c)->dynamic.position);
    if (box.minimum.x > box.maximum.x) box.minimum = box.maximum = {0.0f, 0.0f, 0.0f};
    box.minimum = Sub(box.minimum, {kLevelMargin, kLevelMargin, kLevelMargin});
    box.maximum = Add(box.maximum, {kLevelMargin, kLevelMargin, kLevelMargin});
}

CNetRace::~CNetRace()
{
    if (m_links.session) m_links.session->SetRaceSink(nullptr);
}

bool CNetRace::IsServer() const { return m_links.session && m_links.session->IsServer(); }

bool CNetRace::IsClient() const { return m_links.session && m_links.session->IsClient(); }

float CNetRace::Pull() const
{
    // POS_INTERP: 1 takes the server's state at once, lower values move towards it over more steps.
    const float k = m_links.session ? m_links.session->params.values[NET_POS_INTERP] : 0.0f;
    return std::clamp(k, 0.01f, 1.0f);
}

int CNetRace::MaxExtrapolation() const
{
    // MAX_DELAY: the most ticks a state is carried on by its motion; older, the trucks go their
    // own way until the next one comes.
    const float ticks = m_links.session ? m_links.session->params.values[NET_MAX_DELAY] : 0.0f;
    return std::clamp(static_cast<int>(ticks), 50, 1000);
}

void CNetRace::Receive()
{
    GNetSession* session = m_links.session;
    if (!session) return;
    int id = 0;
    // The client's states go to Take through the session's sink as they are read.
    for (int guard = 0; guard < GNetSession::kDrainLimit && session->Receive(&id); ++guard) {
    }
}

void CNetRace::AfterSteps(int tick)
{
    if (IsServer()) {
        // On the interval's beat whatever the frames' length, so that about 20 go out a second.
        if (m_lastStateTick < 0 || tick - m_lastStateTick >= kStateInterval)
            SendState(tick, m_lastStateTick < 0 ? tick : tick - (tick - m_lastStateTick) % kStateInterval);
        return;
    }
    if (!IsClient()) return;
    // A frame that skipped the ticks it had no time for ends on a tick no step ran: the race
    // clocks shown are put on it, or they would lag a frame and then leap.
    if (tick != m_tick)
        for (Truck& truck : m_trucks)
            if (truck.haveState && truck.car) RunRaceTime(*truck.car, truck.state, tick);
    // The computer driving this computer's trucks (the developer's F6) changes their controls
    // every step: the server hears them as often as it sends its states.
    const bool computer = m_links.rules && m_links.rules->AllDrivenByComputer();
    if (m_lastKeysTick < 0 || tick - m_lastKeysTick >= (computer ? kStateInterval : kKeyRepeatTicks))
        RepeatKeys(tick, computer);
}

// ---- server ----

void CNetRace::BuildState(int tick, GNetMessage& out)
{
    GNetRaceState state;
    state.tick = std::max(tick, 0);
    state.race = RaceOf(m_links.session);
    CRaceRules* rules = m_links.rules;
    if (rules && m_links.drivers) {
        const int wrecks = std::min(rules->ActiveCount(GCheckpointGroups::kWrecks), kNetMaxWrecks);
        state.wrecksTaken.assign(m_links.drivers->sharedWreckFlags, m_links.drivers->sharedWreckFlags + wrecks);
        state.wrecksTakenByAll = std::clamp(static_cast<int>(m_links.drivers->wrecksTakenByAll), 0, 255);
    }
    state.trucks.reserve(m_trucks.size());
    for (const Truck& truck : m_trucks) {
        if (!truck.car || state.trucks.size() >= kNetMaxTrucks) continue;
        GNetTruckState t;
        CaptureTruck(*truck.car, t);
        t.owner = truck.owner;
        t.index = truck.index;
        t.wrecks.resize(state.wrecksTaken.size());
        if (rules) {
            t.place = std::clamp(rules->GetRacePosition(*truck.car), -1, kNetMaxTrucks - 1);
            if (const auto* told = rules->ForwardedNotices(*truck.car))
                for (const CRaceRules::Forwarded& f : *told)
                    if (tick - f.tick <= kNoticeTicks) t.notices.push_back(f.notice);
        }
        state.trucks.push_back(std::move(t));
    }
    GNetBuild(out, m_links.session ? m_links.session->sessionId : 0, state);
}

std::vector<GNetBodyStates> CNetRace::BodyStates(int tick)
{
    std::vector<GNetBodyStates> packets;
    if (!m_links.world || m_bodies.empty()) return packets;
    std::unordered_map<const CControl*, size_t> index;
    for (size_t i = 0; i < m_bodies.size(); ++i) index[m_bodies[i].body] = i;
    for (const CControl* c : m_links.world->Active()) {
        const auto found = index.find(c);
        if (found != index.end()) m_bodies[found->second].lastAwakeTick = tick;
    }
    const int count = static_cast<int>(std::min<size_t>(m_bodies.size(), kNetMaxBodies));
    for (int i = 0; i < count; ++i) {
        const Body& b = m_bodies[static_cast<size_t>(i)];
        // Awake, or come to rest lately: the client may have missed where it stopped.
        if (b.lastAwakeTick < 0 || tick - b.lastAwakeTick > kRestTicks) continue;
        if (packets.empty() || packets.back().bodies.size() >= kNetMaxBodiesPerPacket) {
            packets.emplace_back();
            packets.back().tick = tick;
            packets.back().race = RaceOf(m_links.session);
            packets.back().bodyCount = count;
        }
        GNetBodyState s;
        s.index = i;
        s.awake = b.lastAwakeTick == tick ? 1 : 0;
        CaptureBody(*b.body, s);
        packets.back().bodies.push_back(s);
    }
    return packets;
}

void CNetRace::SendState(int tick, int beat)
{
    GNetSession* session = m_links.session;
    if (!session || session->clients.empty()) return;
    m_lastStateTick = beat;
    BuildState(tick, session->message);
    session->SendBuffer(nullptr);
    for (const GNetBodyStates& bodies : BodyStates(tick)) {
        GNetBuild(session->message, session->sessionId, bodies);
        session->SendBuffer(nullptr);
    }
}

// ---- client ----

void CNetRace::RepeatKeys(int tick, bool driven)
{
    GNetSession* session = m_links.session;
    if (!session || !m_links.world) return;
    m_lastKeysTick = tick;
    GNetClientKeys keys;
    keys.tick = tick;
    for (CControl* c : m_links.world->Cars()) {
        const CCar& car = *static_cast<CCar*>(c);
        if (car.controlType != kDriverLocal || keys.snapshots.size() >= kNetMaxLocalPlayers) continue;
        GNetClientKeys::Snapshot snapshot;
        snapshot.playerIndex = car.player;
        // The controls the truck drives by: its player's, or the computer driver's.
        (driven ? car.controls : car.lastSample).Write(snapshot.controls);
        keys.snapshots.push_back(snapshot);
    }
    if (keys.snapshots.empty()) return;
    GNetBuild(session->message, session->sessionId, keys);
    session->SendBuffer(nullptr);
}

void CNetRace::Take(int id, GNetMessage& packet)
{
    if (id == P_A_SERVER_POSITION) TakeState(packet);
    else if (id == P_A_SERVER_NODE_POSITION) TakeBodies(packet);
}

bool CNetRace::ServerRaceStart(uint64_t* startMs) const
{
    // A server gone, the race runs on this computer's clock from where it stood.
    if (!IsClient() || !m_haveClock || m_raceStartMs < 0.0) return false;
    *startMs = static_cast<uint64_t>(m_raceStartMs + 0.5);
    return true;
}

void CNetRace::TakeState(GNetMessage& packet)
{
    GNetRaceState state;
    if (!GNetParse(packet, state)) return;
    // A state older than one taken (a datagram that came late), or of another race than the one
    // running (the ended one, come after the restart), changes nothing.
    if (state.tick <= m_newestTick || state.race != RaceOf(m_links.session)) return;
    m_newestTick = state.tick;
    ++m_statesTaken;
    if (m_links.clock) {
        const double sample = static_cast<double>(m_links.clock()) - static_cast<double>(state.tick) * kMsPerTick;
        if (!m_haveClock || sample < m_raceStartMs) m_raceStartMs = sample;
        else m_raceStartMs += (sample - m_raceStartMs) * kClockGive;
        m_haveClock = true;
    }
    ApplyRaceWide(state);
    for (GNetTruckState& t : state.trucks) {
        for (Truck& truck : m_trucks) {
            if (truck.owner != t.owner || truck.index != t.index || !truck.car) continue;
            HoldTruckState(*truck.car, t);
            truck.state = std::move(t);
            truck.haveState = true;
            ApplyTruck(truck);
            break;
        }
    }
}

void CNetRace::HoldMotion(const CRigidBody& body, float position[3], float velocity[3], float angularMomentum[3]) const
{
    InBox(position, m_level);
    NoLonger(velocity, kMaxStateSpeed);
    // The spin the momentum gives the body as it lies now, within kMaxStateSpin.
    for (int i = 0; i < 3; ++i) angularMomentum[i] = GNetHeld(angularMomentum[i], -1e30f, 1e30f);
    const GVector omega = Rotate(body.derived.invInertiaWorld, Vec(angularMomentum));
    const float rate = std::sqrt(Dot(omega, omega));
    if (std::isfinite(rate) && rate > kMaxStateSpin) {
        const float k = kMaxStateSpin / rate;
        for (int i = 0; i < 3; ++i) angularMomentum[i] *= k;
    } else if (!std::isfinite(rate)) {
        for (int i = 0; i < 3; ++i) angularMomentum[i] = 0.0f;
    }
}

void CNetRace::HoldTruckState(const CCar& car, GNetTruckState& s) const
{
    HoldMotion(car, s.position, s.velocity, s.angularMomentum);
    constexpr float kQuarterTurn = 1.5707964f;
    s.frontAngle = GNetHeld(s.frontAngle, -kQuarterTurn, kQuarterTurn);
    s.backAngle = GNetHeld(s.backAngle, -kQuarterTurn, kQuarterTurn);
    const float maxEngine = car.P(CP_ENGINE_MAX_RPH);
    s.engineSpeed = GNetHeld(s.engineSpeed, 0.0f, maxEngine > 0.0f ? maxEngine : kMaxStateSpeed * 1000.0f);
    for (float* unit : {&s.clutch, &s.throttle, &s.frontBrake, &s.backBrake, &s.handBrake})
        *unit = GNetHeld(*unit, 0.0f, 1.0f);
    s.driveWheelSpeed = GNetHeld(s.driveWheelSpeed, -kMaxStateSpeed, kMaxStateSpeed);
    for (GNetWheelState& w : s.wheels) {
        // A wheel's travel is a fraction of a metre and its spin a truck's speed over its girth.
        w.displacement = GNetHeld(w.displacement, -2.0f, 2.0f);
        w.spinRate = GNetHeld(w.spinRate, -kMaxStateSpeed, kMaxStateSpeed);
    }
    s.axes[0] = GNetHeld(s.axes[0], -1.0f, 1.0f);
    s.axes[1] = GNetHeld(s.axes[1], 0.0f, 1.0f);
    s.axes[2] = GNetHeld(s.axes[2], 0.0f, 1.0f);
    // A place among the race's trucks (-1: none).
    s.place = std::clamp(s.place, -1, std::max(static_cast<int>(m_trucks.size()) - 1, 0));
    const int checkpoints = m_links.rules ? m_links.rules->ActiveCount(GCheckpointGroups::kCheckpoints) : 0;
    if (checkpoints > 0) s.nextCheckpoint = std::clamp(s.nextCheckpoint, 0, checkpoints - 1);
    s.wrecksTaken = std::clamp(s.wrecksTaken, 0, static_cast<int>(CCar::kMaxWrecks));
    s.turboCharges = std::max(s.turboCharges, 0.0f);
    // The times, which the results and the tables take: a race time no race could show (below
    // zero, past the longest race, none at all for a finish) is not taken, the truck keeps the
    // time this computer showed; a finish on the server's clock is one after its start.
    const bool finished = s.raceState == CCar::kFinished;
    if (!ARaceTime(s.raceTime, finished))
        s.raceTime = GNetHeld(car.raceTime, 0.0f, kLongestRaceTime);
    s.finishTime = GNetHeld(s.finishTime, 0.0f, std::numeric_limits<float>::max());
    if (s.rescuing) {
        InBox(s.rescueStart, m_level);
        InBox(s.rescueTarget, m_level);
        s.rescueDuration = GNetHeld(s.rescueDuration, 0.0f, kMaxRescueSeconds);
    }
}

void CNetRace::RunRaceTime(CCar& car, const GNetTruckState& s, int tick) const
{
    // Should the server go, this computer's rules run the truck's clock on from here.
    if (m_links.world) car.raceTimeReference = m_links.world->SimClock();
    const bool racing = !m_links.rules || m_links.rules->GameState() == GNetSession::kStateRacing;
    if (s.raceState != kRacing || !racing) {
        car.raceTime = s.raceTime;
        return;
    }
    // The time at this computer's tick: the state's, run on by the ticks since (or back by the
    // ticks this computer's clock is behind it), so that it moves with the client's own clock,
    // smoothly, however unevenly the states come.
    const int since = tick < 0 ? 0 : tick - m_newestTick;
    const float shown = std::max(0.0f, s.raceTime + static_cast<float>(since) / CRigidBodyWorld::kTicksPerSecond);
    // Run ahead of the server's (after a stall of the server's), the clock waits for the server's
    // to catch up rather than going back.
    car.raceTime = car.raceState == kRacing ? std::max(shown, car.raceTime) : shown;
}

void CNetRace::ApplyRaceWide(const GNetRaceState& state)
{
    if (CDriverDatabase* drivers = m_links.drivers) {
        for (size_t i = 0; i < std::size(drivers->sharedWreckFlags); ++i)
            drivers->sharedWreckFlags[i] = i < state.wrecksTaken.size() ? state.wrecksTaken[i] : 0;
        drivers->wrecksTakenByAll = state.wrecksTakenByAll;
    }
    if (GCheckpointGroups* groups = m_links.groups) {
        groups->wreckTaken.assign(state.wrecksTaken.begin(), state.wrecksTaken.end());
    }
}

void CNetRace::ApplyTruck(Truck& truck)
{
    CCar& car = *truck.car;
    const GNetTruckState& s = truck.state;
    const bool remote = car.controlType != kDriverLocal;
    if (remote) {
        // The drive train and controls it is driven by, so that it drives on as on the server
        // until the next state; its player's own truck keeps what its keys made of it.
        CopyDriveTrain(car, s);
        car.gear = s.gear;
        car.prevGear = s.prevGear;
        car.targetGear = s.targetGear;
        car.forward = s.forward;
        car.HoldDriveTrainInRange();
        for (int i = 0; i < kNetWheels; ++i) {
            car.wheels[i].displacement = s.wheels[i].displacement;
            car.wheels[i].spinRate = s.wheels[i].spinRate;
            car.wheels[i].skid = static_cast<float>(s.wheels[i].skid) / 255.0f;
            car.wheels[i].material = static_cast<uint8_t>(s.wheels[i].material);
            car.wheels[i].contactState = s.wheels[i].contactState;
        }
        CarControls controls;
        for (int c = 0; c < kNetControlButtons; ++c) controls.button[c] = s.buttons[c];
        // Rescues and cameras are the server's and the other player's, not this computer's.
        for (int c : {kCtlRescueA, kCtlRescueB, kCtlPrevCamera, kCtlNextCamera}) controls.button[c] = 0;
        for (int a = 0; a < 3; ++a) controls.axis[a] = s.axes[a];
        car.controls = controls;
        car.lastSample = controls;
    }
    // What the server's rules decided.
    if (car.damage.GetDamage() != s.damage) {
        car.damage.damage = s.damage;
        car.ShowDamage();
    }
    car.raceState = s.raceState;
    // A truck whose computer left stays out of the restarts too, as on the server.
    if (s.raceState == CCar::kLeft && m_links.rules && !m_links.rules->HasLeft(car)) m_links.rules->Depart(car);
    car.lap = s.lap;
    car.nextCheckpoint = s.nextCheckpoint;
    car.wrecksTaken = s.wrecksTaken;
    for (size_t i = 0; i < std::size(car.wreckTaken); ++i) car.wreckTaken[i] = i < s.wrecks.size() ? s.wrecks[i] : 0;
    car.finishTime = s.finishTime;
    RunRaceTime(car, s, m_tick);
    car.turboActive = s.turboActive;
    car.turboCharges = s.turboCharges;
    car.turboStart = s.turboStart;
    if (m_links.rules) m_links.rules->SetDecidedPlace(car, s.place);
    // A rescue the server began: the truck floats along the same path, on the same clock.
    if (s.rescuing && !car.rescueInProgress) {
        Matrix34 m;
        const Quat q = Normalised({s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]});
        q.ToMatrix(m.R);
        m.t = Vec(s.position);
        car.SetMatrix(m);
        car.dynamic.velocity = {0, 0, 0};
        car.dynamic.angularMomentum = {0, 0, 0};
        car.prevVelocity = {0, 0, 0};
        car.ClearForces();
        car.BeginRescueMotion();
        car.rescueStart = Vec(s.rescueStart);
        car.rescueTarget = Vec(s.rescueTarget);
        car.rescueStartTime = s.rescueStartTime;
        car.rescueDuration = s.rescueDuration;
        car.ResetDriveTrain();
    } else if (!s.rescuing && car.rescueInProgress) {
        // Over on the server: it ends here at the next step.
        car.rescueDuration = 0.0f;
    }
    // What the rules told this computer's player, once each.
    for (const GNetNotice& notice : s.notices) {
        if (!After(notice.sequence, truck.seenNotice)) continue;
        truck.seenNotice = notice.sequence;
        if (m_links.rules && !remote) m_links.rules->ShowNotice(car, notice);
    }
}

void CNetRace::TakeBodies(GNetMessage& packet)
{
    GNetBodyStates states;
    if (!GNetParse(packet, states)) return;
    if (states.bodyCount != static_cast<int>(m_bodies.size())) {
        // The level is not the server's: its objects cannot be matched.
        if (!m_bodyCountWarned)
            LogWarning("The server's level has %d moving objects, this one %d: they move here on their own.",
                       states.bodyCount, static_cast<int>(m_bodies.size()));
        m_bodyCountWarned = true;
        return;
    }
    // One state may come in several packets of the same tick; an older tick, or another race,
    // changes nothing.
    if (states.tick < m_newestBodiesTick || states.race != RaceOf(m_links.session)) return;
    m_newestBodiesTick = states.tick;
    for (const GNetBodyState& s : states.bodies) {
        Body& b = m_bodies[static_cast<size_t>(s.index)];
        b.target = s;
        HoldMotion(*b.body, b.target.position, b.target.velocity, b.target.angularMomentum);
        b.targetTick = states.tick;
        b.haveTarget = true;
    }
}

void CNetRace::ForgetStates()
{
    for (Truck& truck : m_trucks) truck.haveState = false;
    for (Body& body : m_bodies) body.haveTarget = false;
}

void CNetRace::AfterTick(int tick)
{
    if (!IsClient() || !m_links.world) return;
    const float k = Pull();
    const int most = MaxExtrapolation();
    m_tick = tick;
    for (Truck& truck : m_trucks) {
        if (!truck.haveState || !truck.car) continue;
        CCar& car = *truck.car;
        const GNetTruckState& s = truck.state;
        const int ahead = tick - m_newestTick;
        RunRaceTime(car, s, tick);
        if (car.rescueInProgress || s.rescuing || std::abs(ahead) > most) continue;
        CNetMotion to = Extrapolate(car, s.position, s.rotation, s.velocity, s.angularMomentum, ahead);
        to.position = InLevel(to.position);
        PullBody(car, to, k, kSnapDistance);
        // Woken with the motion it has now, which its sleep test measures from.
        if (Asleep(car)) m_links.world->Wake(car);
    }
    for (Body& b : m_bodies) {
        if (!b.haveTarget) continue;
        const GNetBodyState& s = b.target;
        const int ahead = s.awake ? std::clamp(tick - b.targetTick, -most, most) : 0;
        CNetMotion to = Extrapolate(*b.body, s.position, s.rotation, s.velocity, s.angularMomentum, ahead);
        to.position = InLevel(to.position);
        const GVector off = Sub(to.position, b.body->dynamic.position);
        if (!s.awake && Dot(off, off) <= kRestDistance * kRestDistance) {
            // At rest where the server has it: the object sleeps here too.
            b.haveTarget = false;
            continue;
        }
        PullBody(*b.body, to, k, kSnapDistance);
        if (!s.awake) {
            b.body->dynamic.velocity = {0, 0, 0};
            b.body->dynamic.angularMomentum = {0, 0, 0};
        }
        if (Asleep(*b.body)) m_links.world->Wake(*b.body);
    }
}
