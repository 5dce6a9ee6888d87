/*
 * Carries a truck from its parameter block through its model to the tick, the frame and the
 * snapshot. In a tick PreSimulate works out wheels, forces and collisions, then Simulate
 * integrates and calls Update for gauges, turbo, effects and race progress; while rescueInProgress
 * is set, RescueMotion takes the place of all that physics. UpdateVisual turns the resulting
 * displacements and angles into node matrices. SetParams and Attach share massOffset, the shift
 * between the model's origin and the body's, so either may come first. SaveState and LoadState
 * must keep the same fields in the same order.
 */
#include "sim/CCar.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// The truck object: construction, parameters and re-centring, attachment to its model, the
// per-tick order of its work, the per-frame visuals and effects, turbo and the snapshot.

#include <algorithm>
#include <cmath>

#include "core/CProfileScope.h"
#include "core/GLog.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "sim/GroundMaterials.h"
#include "world/GNode.h"
#include "world/GTrack.h"
#include "world/GTriggerZone.h"
#include "world/GWorldContext.h"
#include "world/fx/GPlacedEmitter.h"
#include "world/fx/GWheelEmitter.h"
#include "world/light/GFlareLights.h"

namespace {

enum ProfileSection { kProfCarPhysics = 43, kProfCarPreSimulate = 44, kProfCarSimulate = 45 };

constexpr float kPi = 3.14159265358979f;
constexpr float kZoneTolerance = 2.0f;
// The order fixes a wheel's index everywhere: 0 and 1 turn by frontAngle, 2 and 3 by backAngle,
// and wheels 2 * a and 2 * a + 1 belong to axle a.
const char* const kWheelNames[kWheelCount] = {"LF", "RF", "LB", "RB"};
const char* const kAxleNames[2] = {"F", "B"};

GVector Add(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GVector Scale(const GVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Body to world: R v.
GVector ToWorld(const Matrix33& R, const GVector& v)
{
    return {R.m[0] * v.x + R.m[1] * v.y + R.m[2] * v.z, R.m[3] * v.x + R.m[4] * v.y + R.m[5] * v.z,
            R.m[6] * v.x + R.m[7] * v.y + R.m[8] * v.z};
}
GVector Row(const Matrix33& m, int i) { return {m.m[3 * i], m.m[3 * i + 1], m.m[3 * i + 2]}; }
// A row vector taken through a rotation of the row-vector convention: v R.
GVector RowTimes(const GVector& v, const Matrix33& R)
{
    // The transpose of ToWorld's product: node matrices keep their axes in rows, dynamic.R in
    // columns, so the two helpers can't be exchanged.
    return {v.x * R.m[0] + v.y * R.m[3] + v.z * R.m[6], v.x * R.m[1] + v.y * R.m[4] + v.z * R.m[7],
            v.x * R.m[2] + v.y * R.m[5] + v.z * R.m[8]};
}

// Rotations of the row-vector convention (rows are the turned axes).
Matrix33 TurnZ(float angle)
{
    // A quarter turn gives the rows (0, 1, 0), (-1, 0, 0), (0, 0, 1): a row vector along x comes
    // out along y.
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix33 m;
    m.Zero();
    m.m[0] = c, m.m[1] = s;
    m.m[3] = -s, m.m[4] = c;
    m.m[8] = 1.0f;
    return m;
}
Matrix33 TurnX(float angle)
{
    // Same convention as TurnZ: a positive quarter turn takes y to z.
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix33 m;
    m.Zero();
    m.m[0] = 1.0f;
    m.m[4] = c, m.m[5] = s;
    m.m[7] = -s, m.m[8] = c;
    return m;
}

int Axle(int wheel) { return wheel < 2 ? 0 : 1; }

// The snapshot's little-endian fields; both builds run on little-endian machines, but the bytes
// are put one by one so the layout never depends on it.
struct Writer {
    // Moves on with each field. The caller's buffer must hold GetStateSize() bytes, since nothing
    // here knows where it ends.
    uint8_t* p;
    void U32(uint32_t v)
    {
        // 0x11223344 goes out as 44 33 22 11.
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        // The bit pattern is copied, not the number converted, so a float comes back exactly as it
        // was, -0 included.
        uint32_t b;
        std::memcpy(&b, &f, 4);
        U32(b);
    }
    void U8(uint8_t v) { *p++ = v; }
    void Vec(const GVector& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Mat(const Matrix34& m)
    {
        for (float e : m.R.m) F32(e);
        Vec(m.t);
    }
    void Zeros(int n)
    {
        std::memset(p, 0, static_cast<size_t>(n));
        p += n;
    }
};

struct Reader {
    const uint8_t* p;
    uint32_t U32()
    {
        // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        p += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const uint32_t b = U32();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    uint8_t U8() { return *p++; }
    GVector Vec()
    {
        GVector v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    Matrix34 Mat()
    {
        Matrix34 m;
        for (float& e : m.R.m) e = F32();
        m.t = Vec();
        return m;
    }
    void Skip(int n) { p += n; }
};

// Bytes of one wheel's fields; the rest of its 164 bytes are zero.
constexpr int kWheelFieldBytes = 5 * 4 + 48 + 4 + 16 + 2 + 2 * 4 + 4 + 2 * 12 + 2 * 4;
// 20 + 48 + 4 + 16 + 2 + 8 + 4 + 24 + 8 = 134, in the order WriteWheel puts them, which leaves 30
// zero bytes of the 164. A new field must go into this sum, WriteWheel and ReadWheel together, or
// everything after the first wheel shifts.
static_assert(kWheelFieldBytes <= CarWheel::kStateSize);

void WriteWheel(Writer& w, const CarWheel& c)
{
    w.F32(c.displacement);
    w.F32(c.prevDisplacement);
    w.I32(c.contactState);
    w.F32(c.spinAngle);
    w.F32(c.spinRate);
    w.Mat(c.visual);
    w.I32(c.trackStrip);
    w.Vec(c.plane);
    w.F32(c.planeDistance);
    // After these two bytes the floats start at offset 90 of the record, not a multiple of 4; only
    // byte-wise access makes that harmless.
    w.U8(c.contact);
    w.U8(c.material);
    w.F32(c.skid);
    w.F32(c.soundLoad);
    w.F32(c.normalForce);
    w.Vec(c.tyreForce);
    w.Vec(c.slipVelocity);
    w.F32(c.soundLevel[0]);
    w.F32(c.soundLevel[1]);
    w.Zeros(CarWheel::kStateSize - kWheelFieldBytes);
}

void ReadWheel(Reader& r, CarWheel& c)
{
    c.displacement = r.F32();
    c.prevDisplacement = r.F32();
    c.contactState = r.I32();
    c.spinAngle = r.F32();
    c.spinRate = r.F32();
    c.visual = r.Mat();
    c.trackStrip = r.I32();
    c.plane = r.Vec();
    c.planeDistance = r.F32();
    c.contact = r.U8();
    c.material = r.U8();
    c.skid = r.F32();
    c.soundLoad = r.F32();
    c.normalForce = r.F32();
    c.tyreForce = r.Vec();
    c.slipVelocity = r.Vec();
    c.soundLevel[0] = r.F32();
    c.soundLevel[1] = r.F32();
    // Steps over the zero bytes so that the next wheel is read from its own start.
    r.Skip(CarWheel::kStateSize - kWheelFieldBytes);
}

// Two angles, four gear fields and ten floats: 16 values of 4 bytes.
constexpr int kDriveTrainBytes = 64;
// Eight fields stand before the wreckTaken table and six after it, all of 4 bytes.
constexpr int kRaceBytes = 8 * 4 + CCar::kMaxWrecks * 4 + 6 * 4;
constexpr int kControlStateBytes = 20;
// The flag, two vectors and three times take 4 + 24 + 12 = 40 bytes; the other 12 are rescueSpare.
constexpr int kRescueBytes = 52;
constexpr int kAutoRescueBytes = 32;
constexpr int kTransformBytes = 48;
// The lone 1 is stateByte. This sum must equal what SaveState writes after the base class's part,
// because GetStateSize reports it to whoever provides the buffer.
constexpr int kCarStateBytes = kWheelCount * CarWheel::kStateSize + kDriveTrainBytes + kRaceBytes + kControlStateBytes +
                               CarControls::kSize + 1 + kRescueBytes + kAutoRescueBytes + kTransformBytes;

const GameParams& DefaultGameParams()
{
    // Built on first use and shared by the trucks that have no world to take parameters from.
    static const GameParams defaults;
    return defaults;
}

} // namespace

// ---- construction ----

CCar::CCar(CRigidBodyWorld* world, const char* name, int id)
    : CRigidBody(world), driverName(name ? name : ""), driverId(id)
{
    // Every value at its default until a catalogue entry is given, so nothing reads garbage.
    SetCarParamDefaults(params);
    // These hold until SetParams puts the block's own mass and inertia in their place.
    state.mass = 1200.0f;
    state.inertia[0] = 1.0f;
    state.inertia[1] = 0.8f;
    state.inertia[2] = 1.6f;
    ComputeMassProperties();
    UpdateDerived();
    for (int i = 0; i < kWheelCount; ++i) {
        geometry[i].transform = IdentityMatrix34();
        wheels[i].visual = IdentityMatrix34();
        // -1 means no strip; UpdateEffects passes over such a wheel.
        wheels[i].trackStrip = -1;
    }
    snapshotTransform = IdentityMatrix34();
    controls = CarControls{};
    lastSample = CarControls{};
    for (auto& v : voices) v[0] = v[1] = -1;
    controllerKind = kControllerNone;
    aiPath = -1;
    ResetDriveTrain();
    SetController(kDriverNone, 0, kControllerNone);
}

CCar::~CCar() = default;

int CCar::Init(const CarParams& block, int entryWheelType)
{
    SetParams(block);
    wheelType = entryWheelType;
    rescueInProgress = 0;
    slowSince = 0.0f;
    lastAutoRescue = 0.0f;
    return 0;
}

// May be called again on a truck that is already placed and attached: the mass shift is applied as
// the difference from the one in force, so the same block given twice moves nothing.
void CCar::SetParams(const CarParams& block)
{
    params = block;
    state.mass = P(CP_PARAMS_M);
    state.inertia[0] = P(CP_PARAMS_BIT_XX);
    state.inertia[1] = P(CP_PARAMS_BIT_YY);
    state.inertia[2] = P(CP_PARAMS_BIT_ZZ);
    state.staticFriction = P(CP_BODY_FRIC_STATIC);
    state.dynamicFriction = P(CP_BODY_FRIC_DYNAMIC);
    state.elasticity = P(CP_BODY_ELASTICY);
    state.damageScale = P(CP_DAMAGE_AMOUNT);
    ComputeMassProperties();
    UpdateDerived();

    // The body origin sits at the displaced centre of mass; the model moves the other way so the
    // truck keeps its place in the world. The shift is in the truck's axes, so the body moves by
    // it turned into the world.
    const GVector target{0.0f, -P(CP_MASS_CENTRE_DISP_LONG), -P(CP_MASS_CENTRE_DISP_VERT)};
    // With a vertical displacement of 0.3 on a new truck, d is (0, 0, -0.3): the body rises by 0.3
    // along its own up axis and the model's parts sink by 0.3 within it. A later block with 0.5
    // gives only the remaining -0.2.
    const GVector d = Sub(target, massOffset);
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) {
        dynamic.position = Sub(dynamic.position, ToWorld(dynamic.R, d));
        // UpdateVisual builds the wheel and axle matrices from these rest values, not from the
        // nodes, so they must take the same shift as the children below; otherwise the next frame
        // would put the parts back at their former places.
        for (int i = 0; i < kWheelCount; ++i) {
            geometry[i].restPosition = Add(geometry[i].restPosition, d);
            geometry[i].restGround = Add(geometry[i].restGround, d);
            geometry[i].transform.t = Add(geometry[i].transform.t, d);
        }
        for (int a = 0; a < 2; ++a)
            if (axleNodes[a]) axleRest[a] = Add(axleRest[a], d);
        massOffset = target;
        if (node) {
            for (GNode* c = node->FirstChild(); c; c = node->NextChild(c)) c->local.t = Add(c->local.t, d);
            // The node follows the body at once; the children's world placement is unchanged.
            Matrix34 m;
            GetMatrix(m);
            node->local = m;
            node->UpdateWorldMatrix(node->Parent() ? &node->Parent()->world : nullptr);
            SetMatrix(m);
        }
    }
    SetParamsSounds();
}

// ---- the model ----

int CCar::Attach(GNode* target)
{
    // The node and the truck know each other even when a wheel is missing, so that IsValid can
    // name the model and a node deleted first never leaves the truck pointing at it.
    CControl::Attach(target);
    if (!target) return 0;
    // Comes before the wheels' matrices are read, so the rest positions below are already measured
    // from the displaced mass centre. The full offset is added on each call, so the model must
    // arrive with its children unshifted.
    for (GNode* c = target->FirstChild(); c; c = target->NextChild(c)) c->local.t = Add(c->local.t, massOffset);
    target->UpdateWorldMatrix(target->Parent() ? &target->Parent()->world : nullptr);

    for (int i = 0; i < kWheelCount; ++i) wheelNodes[i] = target->FindByName(kWheelNames[i]);
    engineNode = target->FindByName("engine");
    GObject* engineObject = engineNode ? engineNode->GetObject() : nullptr;
    engineEmitter = engineObject && engineObject->IsKindOf(kObjPlacedEmitter) ? dynamic_cast<GEmitter*>(engineObject)
                                                                               : nullptr;
    // A model without an engine emitter is still accepted. Both pointers end up null, and
    // UpdateEffects and UpdateVisual then leave the engine out.
    if (!engineEmitter) {
        engineNode = nullptr;
        LogWarning("No engine emiter for car %s", target->Name() ? target->Name() : "");
    }
    // With a wheel missing, the rigid body's own attachment, the strips, the emitters and the
    // axles are not set up; the children's shift above stays in place.
    for (GNode* w : wheelNodes)
        if (!w) return 0;

    CRigidBody::Attach(target);
    GWorldContext* app = target->app;
    GTrack* track = app ? app->track : nullptr;
    for (int i = 0; i < kWheelCount; ++i) {
        GNode* w = wheelNodes[i];
        const GObject* obj = w->GetObject();
        if (obj && !obj->BoxEmpty()) {
            wheelBoxMin[i] = obj->box.minimum;
            wheelBoxMax[i] = obj->box.maximum;
        } else {
            wheelBoxMin[i] = wheelBoxMax[i] = {0.0f, 0.0f, 0.0f};
        }
        CarWheelGeometry& g = geometry[i];
        g.transform = w->local;
        g.restPosition = w->local.t;
        // Half the height of the wheel's box: z from -0.4 to 0.4 gives 0.4, and a hub at z = 0.1
        // then has its ground point at -0.3. A wheel without a box gets radius 0.
        g.radius = (wheelBoxMax[i].z - wheelBoxMin[i].z) * 0.5f;
        g.restGround = {g.restPosition.x, g.restPosition.y, g.restPosition.z - g.radius};
        wheels[i] = CarWheel{};
        wheels[i].visual = w->local;
        wheels[i].trackStrip =
            track ? track->AddStrip(static_cast<int>(P(CP_WHEEL_TRACK_TYPE)), wheelBoxMin[i].x, wheelBoxMax[i].x) : -1;
    }

    for (int i = 0; i < kWheelCount; ++i) {
        const GVector lo = wheelBoxMin[i], hi = wheelBoxMax[i];
        const GVector centre = Scale(Add(lo, hi), 0.5f);
        Matrix34 place;
        place.R = geometry[i].transform.R;
        // The emitters start at the foot of the wheel: the middle of its box, lowered by one
        // radius. UpdateVisual moves them from there with the suspension.
        place.t = Add(geometry[i].transform.t, {centre.x, centre.y, centre.z - geometry[i].radius});
        for (int k = 0; k < 3; ++k) {
            auto* emitter = new GWheelEmitter(app);
            emitter->params.kind = k;
            emitter->params.halfWidth = (hi.x - lo.x) * 0.5f;
            // A third of the wheel's half length: a box 0.9 long gives 0.15, so particles start
            // close to the point of contact and not along the whole tyre.
            emitter->params.halfLength = (hi.y - lo.y) / 6.0f;
            emitter->params.round = 0;
            emitter->params.spread = 1.0f;
            if (k != kEmitSpark) emitter->params.intensity = 10.0f;
            auto* carrier = new GNode(app);
            carrier->SetObject(emitter);
            emitter->owner = carrier;
            carrier->local = place;
            target->AttachChild(carrier, 0);
            // Three emitters per wheel in one flat table: wheel 2 has entries 6, 7 and 8.
            // UpdateVisual counts on the same layout for carriers and emitters.
            wheelEmitters[3 * i + k] = emitter;
            wheelEmitterNodes[3 * i + k] = carrier;
        }
    }

    steerState[0] = steerState[1] = 0.0f;
    steerRate[0] = steerRate[1] = 0.0f;
    controlSpare = 0;

    for (int a = 0; a < 2; ++a) {
        axleNodes[a] = target->FindByName(kAxleNames[a]);
        // Stays at 1 for an axle whose object has no box. An axle missing from the model is no
        // error: its node stays null and it is passed over wherever axles are used.
        axleSlope[a] = 1.0f;
        if (!axleNodes[a]) continue;
        axleRest[a] = axleNodes[a]->local.t;
        const GObject* obj = axleNodes[a]->GetObject();
        if (obj && !obj->BoxEmpty()) {
            const float width = obj->box.maximum.x - obj->box.minimum.x;
            // The inverse width turns a height difference between the wheels into a slope; a box
            // of no width gives 0, an axle that never tilts, instead of a division by zero.
            axleSlope[a] = width != 0.0f ? 1.0f / width : 0.0f;
        }
    }

    target->PlaceObjects(nullptr, nullptr);
    target->BindResources();
    return 1;
}

// Goes on after the first missing wheel so that the log names them all, counted from 1.
int CCar::IsValid() const
{
    if (!node) {
        LogWarning("CAR: there is no car object");
        return 0;
    }
    int valid = 1;
    for (int i = 0; i < kWheelCount; ++i) {
        if (wheelNodes[i]) continue;
        LogWarning("CAR: no %d wheel in car %s", i + 1, node->Name() ? node->Name() : "");
        valid = 0;
    }
    return valid;
}

// Makes the truck visible and ends a rescue; position, damage and turbo charges are not touched
// here.
void CCar::Reset()
{
    if (node) node->SetVisible(1);
    rescueInProgress = 0;
    slowSince = 0.0f;
    if (flashLight) flashLight->Restart();
}

void CCar::UseTurbo(int pressed)
{
    // A press while the turbo runs costs nothing. The charge is spent at the start, and a
    // remainder such as 0.5 is used up to 0 rather than going negative.
    if (!pressed || turboCharges <= 0.0f || turboActive) return;
    turboCharges = std::max(turboCharges - 1.0f, 0.0f);
    turboActive = 1;
    turboStart = World() ? World()->SimClock() : 0.0f;
}

// ---- the tick ----

void CCar::PreSimulate(int tick, int, int last, int)
{
    CProfileScope scope(kProfCarPreSimulate);
    tickStamp = tick;
    // The tick is stamped even during a rescue, but contacts, forces and collisions wait until it
    // is over. Simulate tests the same flag, so the truck never integrates without this step's
    // work.
    if (rescueInProgress) return;
    CalculateWheelDistance(0);
    {
        CProfileScope physics(kProfCarPhysics);
        CarPhysics(last);
    }
    CollideWithTerrain();
    CollideWithObjects();
}

void CCar::Simulate(int, int, int, int)
{
    CProfileScope scope(kProfCarSimulate);
    // During a rescue the truck follows the rescue path instead of the physics.
    if (rescueInProgress) {
        RescueMotion();
        return;
    }
    // Must be taken before Integrate moves the body: Update hands the trigger zones both ends of
    // the tick's way.
    tickStartPosition = dynamic.position;
    Integrate(World() ? World()->Step() : CRigidBodyWorld::kStep);
    const GVector& p = dynamic.position;
    // A NaN or infinite coordinate leaves lastGoodPosition at the last finite place, and
    // hasGoodPosition stays unset until there has been one.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
        lastGoodPosition = p;
        hasGoodPosition = 1;
    }
    Update();
}

void CCar::Update()
{
    CRigidBodyWorld* w = World();
    const GameParams& gp = w ? w->Params() : DefaultGameParams();
    SyncNode();

    const float most = gp[GP_WHEEL_ROTATION_MAX];
    // spinRate counts turns per second, so a rate of 5 adds up to 10 pi radians over one second of
    // ticks. The limit holds back only the drawn angle; spinRate itself keeps its value.
    const float perTick = 2.0f * kPi / static_cast<float>(CRigidBodyWorld::kTicksPerSecond);
    for (CarWheel& wheel : wheels) wheel.spinAngle -= std::clamp(wheel.spinRate, -most, most) * perTick;

    const float clock = w ? w->SimClock() : 0.0f;
    // turboStart has two meanings: the start while the turbo runs, and its end afterwards, from
    // which the reload counts. With a turbo time of 3 s and a reload of 10 s, a last charge used
    // at 20 s runs out at 23 s and one charge is back at 33 s. Nothing reloads while a charge is
    // left.
    if (turboActive && clock - turboStart >= P(CP_TURBO_TIME)) {
        turboActive = 0;
        turboStart = clock;
    }
    if (!turboActive && turboCharges <= 0.0f && clock - turboStart >= P(CP_TURBO_RELOAD_TIME)) turboCharges = 1.0f;

    // Share of the old reading kept per tick. At a parameter of 1 it is 0.899, so a gauge at 0
    // with the truck at speed 20 shows 2.02 after one tick; at 0 only a thousandth of the
    // difference is taken.
    const float gs = 0.999f - 0.1f * gp[GP_GAUGE_SPEED];
    speedGauge = gs * speedGauge + (1.0f - gs) * Speed();
    const float gr = 0.999f - 0.1f * gp[GP_GAUGE_RPM];
    engineGauge = gr * engineGauge + (1.0f - gr) * engineSpeed;

    CCarRace* race = w ? w->race : nullptr;
    if (!race || !race->IsReplaying()) {
        Hook1();
        Hook2();
    }
    UpdateEffects();

    // The race rules, while racing; without a race mode the state is "racing". On a network
    // client they decide nothing: the server's states bring every truck's progress.
    const int gameState = race ? race->GameState() : GNetSession::kStateRacing;
    // Gauges, turbo and effects above run in the other states too; progress, trigger zones and the
    // damage check do not.
    if (gameState != GNetSession::kStateRacing) return;
    if (race) race->UpdateRaceProgress(*this);
    if (node && node->app)
        for (GTriggerZone* z = node->app->triggerZones; z; z = z->nextZone)
            z->Update(tickStartPosition, dynamic.position, kZoneTolerance);
    if (race) race->CheckDamage(*this);
}

// ---- visuals and effects ----

void CCar::WheelTrackFrame(int wheel, GVector& centre, GVector& side) const
{
    const CarWheelGeometry& g = geometry[wheel];
    const GVector axis = Row(g.transform.R, 2);
    const GVector local = Add(g.restPosition, Scale(axis, wheels[wheel].displacement));
    centre = Add(ToWorld(dynamic.R, local), dynamic.position);
    const float steer = Axle(wheel) == 0 ? frontAngle : backAngle;
    const GVector wheelX = ToWorld(dynamic.R, RowTimes(Row(g.transform.R, 0), TurnZ(-steer)));
    const GVector bodyX{dynamic.R.m[0], dynamic.R.m[3], dynamic.R.m[6]};
    // A wheel mirrored in the model has its x axis against the body's. Without the sign the two
    // axes would nearly cancel in the sum below.
    const float sign = Dot(wheelX, bodyX) < 0.0f ? -1.0f : 1.0f;
    // The mean of both axes gives the mark half the steering: at 0.4 rad the side lies 0.2 rad
    // from the body's and is cos 0.2 = 0.98 long.
    side = Scale(Add(bodyX, Scale(wheelX, sign)), 0.5f);
}

void CCar::UpdateEffects()
{
    GWorldContext* app = node ? node->app : nullptr;
    if (GTrack* track = app ? app->track : nullptr) {
        for (int i = 0; i < kWheelCount; ++i) {
            const CarWheel& c = wheels[i];
            if (c.trackStrip < 0) continue;
            GVector centre, side;
            WheelTrackFrame(i, centre, side);
            GTrackWheel mark;
            mark.strip = c.trackStrip;
            // How hard the tyre slides decides how dark its mark is.
            mark.speed = c.skid;
            mark.contact.normal = c.plane;
            mark.contact.planeDistance = c.planeDistance;
            mark.contact.inContact = c.contact;
            mark.contact.material = c.material;
            mark.contact.contactIndex = c.contact ? 0 : -1;
            // The point is handed over even when the wheel has no grip on the ground, marked as
            // lifted; during a rescue all wheels count as lifted.
            const int lift = c.contactState != 0 && c.contact && !rescueInProgress ? 0 : 1;
            track->AddPoint(mark, lift, centre, side);
        }
    }
    if (!engineEmitter || rescueInProgress) return;
    const float d = damage.GetDamage();
    // Run every tick, this settles at twice the square of the damage: 0.5 for damage 0.5, 2 for
    // damage 1. A change in damage therefore shows gradually.
    engineEmitter->params.intensity = d * d * 0.2f + 0.9f * engineEmitter->params.intensity;
    // 0 up to speed 5 and 1 from 27 on, which shrinks the particles to a fifth. At speed 16, f is
    // 0.5 and g 0.6, so full damage gives a start size of 0.6 * 0.95 = 0.57.
    const float f = std::clamp((Speed() - 5.0f) / 22.0f, 0.0f, 1.0f);
    const float g = 1.0f - 0.8f * f;
    engineEmitter->params.startSize = g * (0.45f * d + 0.5f);
    if (auto* placed = dynamic_cast<GPlacedEmitter*>(engineEmitter))
        placed->block[GParticleParams::SIZE_CHANGE] = g * (d + 1.0f) * 0.5f;
}

void CCar::UpdateVisual()
{
    if (!node) return;
    // Goes first, since the world matrices read from the carriers and the engine node below depend
    // on the truck's own node.
    CRigidBody::UpdateVisual();
    const Matrix33 steer[2] = {TurnZ(-frontAngle), TurnZ(-backAngle)};
    const float d = damage.GetDamage();
    for (int i = 0; i < kWheelCount; ++i) {
        const int a = Axle(i);
        const CarWheelGeometry& g = geometry[i];
        CarWheel& c = wheels[i];
        const float soft = P(a == 0 ? CP_WHEEL_SOFT_FRONT : CP_WHEEL_SOFT_BACK);
        // Height of the tyre's foot against the hub's rest place: displacement 0.1, radius 0.5 and
        // softness 0.05 give -0.35. With displacement and softness at 0 this is the place Attach
        // chose.
        const float s = c.displacement - g.radius + soft;
        const GVector boxCentre = Scale(Add(wheelBoxMin[i], wheelBoxMax[i]), 0.5f);
        for (int k = 0; k < 3; ++k) {
            GNode* carrier = wheelEmitterNodes[3 * i + k];
            if (!carrier) continue;
            Matrix34 m;
            m.R = g.transform.R;
            m.t = Add(g.transform.t, {boxCentre.x, boxCentre.y, boxCentre.z + s});
            carrier->SetLocalMatrix(m);
            if (wheelEmitters[3 * i + k]) wheelEmitters[3 * i + k]->SetMatrix(carrier->world);
        }

        Matrix34 m;
        // Row vectors pass through the product from left to right: the spin about the wheel's own
        // x axis, then the model's orientation, then the steering. With the spin last, a steered
        // wheel would tumble about the body's axis.
        m.R.Multiply(g.transform.R, steer[a]);
        m.R.Multiply(TurnX(c.spinAngle), m.R);
        m.t = {g.transform.t.x, g.transform.t.y, g.transform.t.z + c.displacement};
        // A parameter of 1 at full damage means 45 degrees; 0.4 at damage 0.5 gives 9. The bend
        // and the offset below change only the drawn wheel, not the steering angles.
        const float angle = d * P(a == 0 ? CP_WHEEL_DAMAGE_ANGLE_FRONT : CP_WHEEL_DAMAGE_ANGLE_BACK) * kPi / 4.0f;
        if (angle != 0.0f) m.R.Multiply(m.R, TurnZ(angle));
        m.t.z += d * P(a == 0 ? CP_WHEEL_DAMAGE_OFF_FRONT : CP_WHEEL_DAMAGE_OFF_BACK);
        if (wheelNodes[i]) wheelNodes[i]->SetLocalMatrix(m);
        c.visual = m;
    }
    for (int a = 0; a < 2; ++a) {
        if (!axleNodes[a]) continue;
        const float d0 = wheels[2 * a].displacement, d1 = wheels[2 * a + 1].displacement;
        Matrix34 m = IdentityMatrix34();
        // A shear rather than a turn, so the axle keeps its width. With displacements 0.1 and 0.3
        // on a box 2 wide, the slope is 0.1 and the middle rises 0.2, which puts the ends, 1 out
        // on either side, at 0.1 and 0.3.
        m.R.m[2] = (d1 - d0) * axleSlope[a];
        m.t = {axleRest[a].x, axleRest[a].y, axleRest[a].z + (d0 + d1) * 0.5f};
        axleNodes[a]->SetLocalMatrix(m);
    }
    if (engineEmitter && engineNode) engineEmitter->SetMatrix(engineNode->world);
}

void CCar::ShadowPlacement(GVector& offset, float& clipMin, float& clipMax) const
{
    offset = massOffset;
    clipMin = P(CP_SHADOW_CLIP_MIN);
    clipMax = P(CP_SHADOW_CLIP_MAX);
}

// The body's axes are the columns of dynamic.R: y points forward and z up.
GVector CCar::Forward() const { return {dynamic.R.m[1], dynamic.R.m[4], dynamic.R.m[7]}; }
GVector CCar::Up() const { return {dynamic.R.m[2], dynamic.R.m[5], dynamic.R.m[8]}; }

// ---- snapshot ----

int CCar::GetStateSize() const { return CRigidBody::GetStateSize() + kCarStateBytes; }

void CCar::SaveState(uint8_t** cursor) const
{
    // The base class's part comes first and moves the cursor; the truck's fields follow on, and
    // the cursor finally stands behind them, ready for the next object.
    CRigidBody::SaveState(cursor);
    Writer w{*cursor};
    for (const CarWheel& c : wheels) WriteWheel(w, c);

    w.F32(frontAngle);
    w.F32(backAngle);
    w.I32(gear);
    w.I32(prevGear);
    w.I32(targetGear);
    w.I32(forward);
    for (float v : {engineSpeed, engineTorque, clutch, shiftStart, driveTorque, driveWheelSpeed, throttle, frontBrake,
                    backBrake, handBrake})
        w.F32(v);

    w.I32(raceState);
    w.F32(finishTime);
    w.I32(turboActive);
    w.F32(turboCharges);
    w.F32(turboStart);
    w.I32(nextCheckpoint);
    w.I32(lastCheckpointTouched);
    w.F32(lastCheckpointTime);
    for (int32_t taken : wreckTaken) w.I32(taken);
    w.I32(wrecksTaken);
    w.I32(lap);
    w.F32(raceTime);
    w.F32(raceTimeReference);
    w.I32(rescueRequest);
    w.I32(damageWarningShown);

    w.F32(steerState[0]);
    w.F32(steerState[1]);
    w.F32(steerRate[0]);
    w.F32(steerRate[1]);
    w.I32(controlSpare);

    // CarControls writes its own layout through a plain pointer, so the cursor has to be moved on
    // by hand; LoadState does the same with Skip.
    controls.Write(w.p);
    w.p += CarControls::kSize;
    w.U8(stateByte);

    w.I32(rescueInProgress);
    w.Vec(rescueStart);
    w.Vec(rescueTarget);
    w.F32(rescueStartTime);
    w.F32(rescueDuration);
    w.F32(lastAutoRescue);
    for (int32_t v : rescueSpare) w.I32(v);

    w.I32(autoRescue.active);
    for (float v : {autoRescue.minSpeed, autoRescue.maxSpeed, autoRescue.upsideDownZ, autoRescue.timeUpsideDown,
                    autoRescue.timeTwoWheels, autoRescue.timeNoMove, autoRescue.timeSinceLast})
        w.F32(v);

    w.Mat(snapshotTransform);
    *cursor = w.p;
}

void CCar::LoadState(const uint8_t** cursor)
{
    CRigidBody::LoadState(cursor);
    Reader r{*cursor};
    // The gauges are not in the snapshot. They start from 0 and climb back to the real values
    // through the smoothing in Update.
    speedGauge = 0.0f;
    engineGauge = 0.0f;
    for (CarWheel& c : wheels) ReadWheel(r, c);

    frontAngle = r.F32();
    backAngle = r.F32();
    gear = r.I32();
    prevGear = r.I32();
    targetGear = r.I32();
    forward = r.I32();
    for (float* v : {&engineSpeed, &engineTorque, &clutch, &shiftStart, &driveTorque, &driveWheelSpeed, &throttle,
                     &frontBrake, &backBrake, &handBrake})
        *v = r.F32();

    raceState = r.I32();
    finishTime = r.F32();
    turboActive = r.I32();
    turboCharges = r.F32();
    turboStart = r.F32();
    nextCheckpoint = r.I32();
    lastCheckpointTouched = r.I32();
    lastCheckpointTime = r.F32();
    for (int32_t& taken : wreckTaken) taken = r.I32();
    wrecksTaken = r.I32();
    lap = r.I32();
    raceTime = r.F32();
    raceTimeReference = r.F32();
    rescueRequest = r.I32();
    damageWarningShown = r.I32();

    steerState[0] = r.F32();
    steerState[1] = r.F32();
    steerRate[0] = r.F32();
    steerRate[1] = r.F32();
    controlSpare = r.I32();

    controls.Read(r.p);
    r.Skip(CarControls::kSize);
    stateByte = r.U8();

    rescueInProgress = r.I32();
    rescueStart = r.Vec();
    rescueTarget = r.Vec();
    rescueStartTime = r.F32();
    rescueDuration = r.F32();
    lastAutoRescue = r.F32();
    for (int32_t& v : rescueSpare) v = r.I32();

    autoRescue.active = r.I32();
    for (float* v : {&autoRescue.minSpeed, &autoRescue.maxSpeed, &autoRescue.upsideDownZ, &autoRescue.timeUpsideDown,
                     &autoRescue.timeTwoWheels, &autoRescue.timeNoMove, &autoRescue.timeSinceLast})
        *v = r.F32();

    snapshotTransform = r.Mat();
    *cursor = r.p;

    // The game only restores snapshots it took, but a damaged one must not index past a table:
    // the fields with a range are held to it.
    HoldDriveTrainInRange();
    // Index maps the stored byte to a valid entry, since the material is later used to look up the
    // ground.
    for (CarWheel& c : wheels) c.material = static_cast<uint8_t>(GroundMaterialStore::Index(c.material));
    // The limits are the first and last race states, so a value outside them becomes the nearer
    // one.
    raceState = std::clamp(raceState, static_cast<int32_t>(kWaiting), static_cast<int32_t>(kLeft));
    nextCheckpoint = std::max(nextCheckpoint, 0);
    lap = std::max(lap, 1);
    // wreckTaken has kMaxWrecks entries, so the count may reach that number but not pass it; -3
    // becomes 0.
    wrecksTaken = std::clamp(wrecksTaken, 0, kMaxWrecks);
}
