/*
 * Moves one body through a simulation step in two stages that must run in order. PreSimulate adds
 * gravity to the force sum and gathers contacts into the record. Simulate then turns those
 * contacts into averaged forces, damage and sounds, integrates the motion, writes the node matrix
 * and tests for sleep. Contacts with other bodies go into both records, so a body's record may
 * already hold entries when its own PreSimulate begins; applying the collisions empties it. The
 * derived block follows the rotation, momentum and inertia, and has to be rebuilt when those are
 * replaced from outside a step.
 */
#include "sim/CRigidBody.h"

#include <cmath>
#include <cstring>

#include "core/CProfileScope.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "sound/GSound.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GWorld.h"

namespace {

enum ProfileSection {
    kProfTerrain = 34,
    kProfObjects = 35,
    kProfApply = 36,
    kProfIntegrate = 37,
    kProfPreSimulate = 38,
    kProfSimulate = 39,
};

// The search takes the first matching row, so a longer prefix would have to stand before a shorter
// one that also starts it. The count says how many ids are valid; the 0 in a one-sound row is
// never picked.
const CObjectSound kObjectSounds[] = {
    {"obj_Buffalo", 1, GP_SOUND_BUFFALO, 1, {248, 0}},
    {"obj_Cactus", 0, GP_SOUND_CACTUS, 1, {249, 0}},
    {"obj_Carwreck", 0, GP_SOUND_CARWRECKS, 2, {250, 251}},
    {"obj_Hen", 1, GP_SOUND_CHICKEN, 2, {252, 253}},
    {"obj_Watertower", 0, GP_SOUND_WATERTOWER, 1, {254, 0}},
    {"obj_Outhouse", 0, GP_SOUND_OUTHOUSE, 1, {254, 0}},
    {"obj_Woodenfence", 0, GP_SOUND_WOODFENCE, 1, {254, 0}},
};

// The length of a vector of squared length x, by one bit-pattern estimate of 1/sqrt(x) and one
// refinement: damage needs a magnitude, not an exact root.
float FastLength(float x)
{
    // For x = 4 the estimate is y = 0.5 and the refinement factor is 1, giving 2. For x = 2 it
    // starts at y = 0.75 and ends at about 1.412 instead of 1.414. Zero or negative input answers
    // 0.
    if (x <= 0.0f) return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const uint32_t yb = (0xBE800000u - bits) >> 1;
    float y;
    std::memcpy(&y, &yb, 4);
    return x * y * (1.47f - 0.47f * x * y * y);
}

GVector Mul(const Matrix33& m, const GVector& v)
{
    // The nine elements are stored row by row and v is a column vector. The node matrices use the
    // transposed convention, hence the transposes wherever a rotation passes between body and
    // node.
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
            m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

Matrix33 Transposed(Matrix33 m)
{
    m.Transpose();
    return m;
}

GVector Scaled(const GVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
GVector Plus(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GVector Minus(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
GVector Normalised(GVector v)
{
    v.Normalize();
    return v;
}

void PutBytes(uint8_t*& p, const void* src, int n)
{
    std::memcpy(p, src, static_cast<size_t>(n));
    p += n;
}

// Floats go out little-endian whatever the host; both builds run on little-endian machines, so
// the copy is the layout, and the static check below keeps it honest.
static_assert(sizeof(float) == 4);

void PutFloat(uint8_t*& p, float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(b >> (8 * i));
}

float GetFloat(const uint8_t*& p)
{
    // Each byte is widened before its shift, as shifting a promoted byte of 128 or more by 24
    // would overflow a signed int. The cursor moves on by 4.
    const uint32_t b = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

void PutVector(uint8_t*& p, const GVector& v)
{
    PutFloat(p, v.x);
    PutFloat(p, v.y);
    PutFloat(p, v.z);
}

GVector GetVector(const uint8_t*& p)
{
    GVector v;
    v.x = GetFloat(p);
    v.y = GetFloat(p);
    v.z = GetFloat(p);
    return v;
}

} // namespace

const CObjectSound* FindObjectSound(const char* nodeName)
{
    if (!nodeName) return nullptr;
    for (const CObjectSound& row : kObjectSounds)
        if (std::strncmp(nodeName, row.prefix, std::strlen(row.prefix)) == 0) return &row;
    return nullptr;
}

int ChooseObjectSound(const char* nodeName, float damage, uint32_t* random)
{
    const CObjectSound* row = FindObjectSound(nodeName);
    // This test comes before the draw, so a refused hit leaves the random stream where it was. A
    // row with a single id still draws once.
    if (!row || (row->firstHitOnly && damage != 0.0f)) return -1;
    // With two ids, a drawn value of 29 becomes 3 after the shift and picks index 1.
    return row->ids[(NextRandom(random) >> 3) % row->count];
}

// Until SetBodyState supplies a description, the body has the inertia of a unit cube of mass 1.
// The rotation and inverse inertia must be set before UpdateDerived, which multiplies them.
CRigidBody::CRigidBody(CRigidBodyWorld* world) : CRigidBodyBase(world)
{
    dynamic.R.SetIdentity();
    statics.inertia.SetIdentity();
    statics.inertia = Matrix33::Scaled(1.0f / 12.0f, statics.inertia);
    statics.invInertia.Invert(statics.inertia);
    UpdateDerived();
    damage.Reset();
    record.Init(this);
}

CRigidBody::~CRigidBody()
{
    // The cell is found from prevPosition because Integrate moves dynamic.position without
    // refiling the body. The grid hands items back as untyped pointers, so the base-class pointer
    // used here must be the same one it was filed under.
    if (inGrid && World()) {
        GCellGrid& grid = World()->Grid();
        grid.Remove(static_cast<CRigidBodyBase*>(this), grid.CellIndex(grid.CellOf(prevPosition)));
    }
}

CRigidBodyWorld* CRigidBody::World() const { return static_cast<CRigidBodyWorld*>(owner); }

// Besides taking the description, this puts the body at the origin, unrotated and at rest, so a
// placement has to be set afterwards. Damage and the frozen state are kept. The mass properties
// come before UpdateDerived, which reads the new inverse inertia.
void CRigidBody::SetBodyState(const GRBodyState& s)
{
    state = s;
    dynamic.R.SetIdentity();
    dynamic.position = {0, 0, 0};
    dynamic.velocity = {0, 0, 0};
    dynamic.angularMomentum = {0, 0, 0};
    ComputeMassProperties();
    UpdateDerived();
    ClearForces();
    record.Init(this);
    tickStamp = 0;
}

// The description's inertia is per unit of mass: a value of 0.5 with mass 200 gives 100. A zero
// mass is logged and replaced by 1 here to keep invMass finite, while state.mass stays 0.
void CRigidBody::ComputeMassProperties()
{
    float mass = state.mass;
    if (mass == 0.0f) {
        LogRaport("ERROR: MASS = 0");
        mass = 1.0f;
    }
    statics.mass = mass;
    statics.invMass = 1.0f / mass;
    statics.inertia.Zero();
    statics.inertia.m[0] = state.inertia[0] * mass;
    statics.inertia.m[4] = state.inertia[1] * mass;
    statics.inertia.m[8] = state.inertia[2] * mass;
    statics.invInertia.Invert(statics.inertia);
}

void CRigidBody::UpdateDerived()
{
    derived.Rt = Transposed(dynamic.R);
    // The body-frame inverse inertia is turned into world axes as R * Ib^-1 * R^T. The second
    // product has its destination as its left operand, so Multiply must cope with that.
    derived.invInertiaWorld.Multiply(dynamic.R, statics.invInertia);
    derived.invInertiaWorld.Multiply(derived.invInertiaWorld, derived.Rt);
    derived.omega = Mul(derived.invInertiaWorld, dynamic.angularMomentum);
}

int CRigidBody::Attach(GNode* target)
{
    // The body takes over the node's world placement, not its local one. A null target leaves the
    // body where it was.
    CControl::Attach(target);
    if (target) SetMatrix(target->world);
    return 1;
}

// The placement is read from the rotation itself, never from the per-step transpose: a rescue
// turns the body between steps, and a frame drawn then would hand the old rotation back through
// the node.
void CRigidBody::GetMatrix(Matrix34& out) const
{
    out.R = Matrix33::Scaled(statics.scale, Transposed(dynamic.R));
    out.t = dynamic.position;
}

// The scale is kept apart from the rotation: GetMatrix scales the rotation again, so a scaled
// rotation stored here would shrink the body by its scale once more with every frame that hands
// the node's matrix back (during a rescue, when no step re-orthonormalises it, by the square
// each frame, until the truck has no size and falls through the ground). A scale that differs
// from 1 only by rounding is 1: the rotation is then stored as given, so the steps that follow
// run exactly as they would from it, and nothing is scaled again.
void CRigidBody::SetMatrix(const Matrix34& m)
{
    // Only the first row is measured, so the scale is taken as uniform. A first row of (0, 2, 0)
    // gives scale 2 and is stored as (0, 1, 0); GetMatrix then returns (0, 2, 0) again.
    const float scale = std::sqrt(m.R.m[0] * m.R.m[0] + m.R.m[1] * m.R.m[1] + m.R.m[2] * m.R.m[2]);
    const bool unit = std::fabs(scale - 1.0f) < 1e-4f;
    statics.scale = unit ? 1.0f : scale;
    // A matrix of zero scale is stored as it is, which avoids the division by zero.
    const Matrix33 rotation = unit || scale <= 0.0f ? m.R : Matrix33::Scaled(1.0f / scale, m.R);
    dynamic.R = Transposed(rotation);
    derived.Rt = rotation;
    dynamic.position = m.t;
    if (inGrid && World()) {
        GCellGrid& grid = World()->Grid();
        const int from = grid.CellIndex(grid.CellOf(prevPosition));
        const int to = grid.CellIndex(grid.CellOf(dynamic.position));
        // The body enters the new cell only if it was really removed from the old one, so it
        // cannot end up filed twice.
        if (from != to && grid.Remove(static_cast<CRigidBodyBase*>(this), from))
            grid.Insert(static_cast<CRigidBodyBase*>(this), to);
    }
    // This keeps prevPosition matched to the cell the body is filed in, and keeps the jump from
    // counting as movement in UpdateSleepState.
    prevPosition = dynamic.position;
}

void CRigidBody::SetRotation(const Matrix33& r)
{
    // The transpose is kept in step, but the world inertia and omega hold their old values until
    // UpdateDerived or Integrate computes them again.
    dynamic.R = r;
    derived.Rt = Transposed(r);
}

void CRigidBody::UpdateVisual()
{
    if (!node) return;
    Matrix34 m;
    GetMatrix(m);
    node->SetLocalMatrix(m);
}

void CRigidBody::SyncNode()
{
    if (node) {
        Matrix34 m;
        m.R = Transposed(dynamic.R);
        m.t = dynamic.position;
        node->SetLocalMatrix(m);
    }
    // The sums have been used by now; left standing, they would push the body again in the next
    // step. They are cleared even without a node.
    ClearForces();
}

// The force acts through the centre of mass and adds no torque. It lasts until the next
// ClearForces.
void CRigidBody::AddForce(const GVector& f) { impulse.force = Plus(impulse.force, f); }

void CRigidBody::ShowDamage()
{
    if (node) node->SetLodValue(damage.GetDamage() * 100.0f);
}

void CRigidBody::ResetDynamics()
{
    dynamic.R.SetIdentity();
    dynamic.position = {0, 0, 0};
    dynamic.velocity = {0, 0, 0};
    dynamic.angularMomentum = {0, 0, 0};
}

void CRigidBody::SaveState(uint8_t** cursor) const
{
    CControl::SaveState(cursor);
    uint8_t* p = *cursor;
    // This part takes 77 bytes: 36 for the rotation, 36 for the three vectors, 1 for frozen and 4
    // for damage. That leaves 4 of kStateSize for the base class. LoadState must read in exactly
    // this order.
    for (float e : dynamic.R.m) PutFloat(p, e);
    PutVector(p, dynamic.position);
    PutVector(p, dynamic.velocity);
    PutVector(p, dynamic.angularMomentum);
    const uint8_t frozenByte = static_cast<uint8_t>(frozen & 0xFF);
    PutBytes(p, &frozenByte, 1);
    PutFloat(p, damage.damage);
    *cursor = p;
}

void CRigidBody::LoadState(const uint8_t** cursor)
{
    CControl::LoadState(cursor);
    const uint8_t* p = *cursor;
    for (float& e : dynamic.R.m) e = GetFloat(p);
    dynamic.position = GetVector(p);
    dynamic.velocity = GetVector(p);
    dynamic.angularMomentum = GetVector(p);
    frozen = *p++;
    damage.damage = GetFloat(p);
    *cursor = p;
    // The snapshot leaves out the derived block, so it is rebuilt from the loaded rotation and
    // momentum. Forces and contacts gathered before the load belong to another moment and are
    // dropped.
    UpdateDerived();
    ClearForces();
    record.Init(this);
    tickStamp = 0;
    lastContactTime = 0.0f;
}

CMeshBodyValues CRigidBody::MeshValues() const
{
    CMeshBodyValues v;
    v.position = dynamic.position;
    v.velocity = dynamic.velocity;
    v.angularVelocity = derived.omega;
    v.invInertiaWorld = derived.invInertiaWorld;
    v.invMass = statics.invMass;
    // Only the lowest bit of frozen counts here.
    v.frozen = frozen & 1;
    v.dynamicFriction = state.dynamicFriction;
    v.elasticity = state.elasticity;
    v.oneWay = (state.flags & GRBodyState::kPushesNoCars) ? 1 : 0;
    return v;
}

void CRigidBody::MakeIndependent()
{
    // SyncNode writes the body's world placement as the node's local matrix, which is right only
    // for a node without a parent. The scene and its registry are both optional.
    if (!node) return;
    if (node->Parent()) {
        node->Detach(1);
        node->DisableBoxTest();
        if (CRigidBodyWorld* w = World(); w && w->Scene()) {
            w->Scene()->AddRoot(node);
            if (GNodeRegistry* registry = w->Scene()->context.registry) registry->Add(node);
        }
    }
    if (state.flags & GRBodyState::kNoCarPush) state.flags |= GRBodyState::kPushesNoCars;
}

void CRigidBody::PreSimulate(int tick, int, int, int)
{
    CProfileScope scope(kProfPreSimulate);
    // The stamp marks this body as done for the tick. CollideWithObjects of a later body sees it
    // and skips the pair, which has already been tested from this side.
    tickStamp = tick;
    if (!node) {
        flags |= kAsleep;
        return;
    }
    if (node->Parent()) MakeIndependent();
    else if (state.flags & GRBodyState::kNoCarPush) state.flags |= GRBodyState::kPushesNoCars;
    const float g = World() ? World()->GravityZ() : GPhysicsWorld::kEarthGravityZ;
    // Gravity is added as a force, mass times g, so the division by mass in Integrate gives each
    // body the same fall.
    impulse.force.z += statics.mass * g;
    if (!(state.flags & GRBodyState::kNoTerrain)) CollideWithTerrain();
    if (!(state.flags & GRBodyState::kNoObjects)) {
        CProfileScope objects(kProfObjects);
        CollideWithObjects();
    }
}

void CRigidBody::CollideWithTerrain()
{
    CProfileScope scope(kProfTerrain);
    if (!node) return;
    // Bodies handled earlier in the tick may already have put contacts into this record. Their
    // count and sums are set aside so that the terrain contacts are averaged alone, then restored
    // at the end.
    const int count = record.contactCount;
    const GVector sum = record.impulseSum;
    const GVector angular = record.angularImpulseSum;
    record.contactCount = 0;
    record.impulseSum = {};
    record.angularImpulseSum = {};
    node->CollideWithWorld(record);
    const int n = record.contactCount;
    if (n > 0) {
        const float dt = World() ? World()->Step() : CRigidBodyWorld::kStep;
        // The mean impulse per contact, divided by the step, is the force. Four contacts summing
        // to 200 with a step of 0.01 give k = 25 and a force of 5000, as a mean of 50 over 0.01
        // does.
        const float k = 1.0f / (static_cast<float>(n) * dt);
        // This tells ApplyCollisions there is something to apply even when contactCount goes back
        // to 0.
        record.contacts = 1;
        record.terrainForce = Scaled(record.impulseSum, k);
        record.terrainTorque = Scaled(record.angularImpulseSum, k);
    }
    record.contactCount = count;
    record.impulseSum = sum;
    record.angularImpulseSum = angular;
}

void CRigidBody::CollideWithObjects()
{
    CRigidBodyWorld* w = World();
    if (!node || !w) return;
    GCellGrid& grid = w->Grid();
    grid.BeginQuery(dynamic.position, node->radius + 10.0f);
    while (void* item = grid.Next()) {
        auto* other = static_cast<CRigidBody*>(static_cast<CRigidBodyBase*>(item));
        // Equal stamps mean the other body has already tested this pair in the same tick; a second
        // test would enter the contacts twice. A body that has not run PreSimulate this tick keeps
        // an older stamp and is still tested.
        if (other == this || !other->node || other->tickStamp == tickStamp) continue;
        node->CollideWithNode(record, other->record, other->node);
    }
}

void CRigidBody::Simulate(int, int, int, int)
{
    CProfileScope scope(kProfSimulate);
    if (!node) return;
    // Integrate needs the gathered forces, so it runs before SyncNode clears them. The sleep test
    // comes last because it compares the new position with prevPosition.
    Integrate(World() ? World()->Step() : CRigidBodyWorld::kStep);
    SyncNode();
    UpdateSleepState();
}

void CRigidBody::Integrate(float dt)
{
    CProfileScope scope(kProfIntegrate);
    ApplyCollisions();
    // Velocity is updated first and the position then uses the new velocity (semi-implicit Euler),
    // which is steadier than moving with the old one.
    dynamic.velocity = Plus(dynamic.velocity, Scaled(impulse.force, dt * statics.invMass));
    dynamic.position = Plus(dynamic.position, Scaled(dynamic.velocity, dt));
    dynamic.angularMomentum = Plus(dynamic.angularMomentum, Scaled(impulse.torque, dt));
    derived.omega = Mul(derived.invInertiaWorld, dynamic.angularMomentum);

    const GVector w = Scaled(derived.omega, dt);
    Matrix33 W;
    // W is the cross-product matrix of the step's rotation, so W * R holds the change of each body
    // axis. With w = (0, 0, 0.1) the axis (1, 0, 0) becomes (1, 0.1, 0), slightly too long, which
    // is why the frame is rebuilt below.
    W.m[0] = 0.0f, W.m[1] = -w.z, W.m[2] = w.y;
    W.m[3] = w.z, W.m[4] = 0.0f, W.m[5] = -w.x;
    W.m[6] = -w.y, W.m[7] = w.x, W.m[8] = 0.0f;
    Matrix33 dR;
    dR.Multiply(W, dynamic.R);
    dynamic.R.AddAssign(dR);

    // Columns back to an orthonormal frame.
    Matrix33& R = dynamic.R;
    const GVector a = Normalised({R.m[0], R.m[3], R.m[6]});
    // The first column keeps its direction, the third is rebuilt at right angles to the first two,
    // and the second follows from both. The old third column is not used, and the result is
    // right-handed.
    const GVector c = Normalised(Cross(a, {R.m[1], R.m[4], R.m[7]}));
    const GVector b = Normalised(Cross(c, a));
    R.m[0] = a.x, R.m[3] = a.y, R.m[6] = a.z;
    R.m[1] = b.x, R.m[4] = b.y, R.m[7] = b.z;
    R.m[2] = c.x, R.m[5] = c.y, R.m[8] = c.z;

    derived.Rt = Transposed(R);
    derived.invInertiaWorld.Multiply(R, statics.invInertia);
    derived.invInertiaWorld.Multiply(derived.invInertiaWorld, derived.Rt);

    // Spin is limited to 10 radians per second: (0, 0, 25) has squared length 625 and becomes (0,
    // 0, 10). The momentum must be recomputed to match, since the next step derives omega from it
    // and would bring the old spin back.
    if (derived.omega.LengthSq() > 100.0f) {
        derived.omega.Normalize();
        derived.omega = Scaled(derived.omega, 10.0f);
        Matrix33 Iw;
        Iw.Multiply(R, statics.inertia);
        Iw.Multiply(Iw, derived.Rt);
        dynamic.angularMomentum = Mul(Iw, derived.omega);
    }
    // Speed is limited to 70, the root of 4900. The position has already moved with the unlimited
    // velocity, so the limit counts from the next step on.
    if (dynamic.velocity.LengthSq() > 4900.0f) {
        dynamic.velocity.Normalize();
        dynamic.velocity = Scaled(dynamic.velocity, 70.0f);
    }
}

void CRigidBody::ApplyCollisions()
{
    CProfileScope scope(kProfApply);
    CRigidBodyWorld* w = World();
    const float dt = w ? w->Step() : CRigidBodyWorld::kStep;
    GVector Fo{0, 0, 0};
    GVector To{0, 0, 0};
    const int n = record.contactCount;
    if (n > 0) {
        const float k = 1.0f / (static_cast<float>(n) * dt);
        Fo = Scaled(record.impulseSum, k);
        To = Scaled(record.angularImpulseSum, k);
        record.contacts = 1;
        // Only contacts with objects renew this time; terrain contact alone does not, and
        // UpdateSleepState relies on the difference.
        lastContactTime = w ? w->SimClock() : 0.0f;
    }
    if (record.contacts) {
        impulse.force = Plus(impulse.force, Plus(Fo, record.terrainForce));
        impulse.torque = Plus(impulse.torque, Plus(To, record.terrainTorque));
        // Dividing by mass makes both figures accelerations, so damage does not grow with weight
        // alone.
        float ao = FastLength(Fo.LengthSq()) * statics.invMass;
        float at = FastLength(record.terrainForce.LengthSq()) * statics.invMass;
        static GameParams defaults;
        const GameParams& gp = w ? w->Params() : defaults;
        const float frameClock = w ? w->FrameClock() : 0.0f;
        GSound* sound = w ? w->sound : nullptr;
        bool shown = false;
        if (IsKindOf(kCar)) {
            if (IsComputerDriven()) ao *= 0.5f;
            // The more damaged a truck is, the less a hit adds: the factor is 0.00001 at damage 0
            // and 0.000002 at damage 1. An acceleration of 20000 thus counts as 0.2 on an
            // undamaged truck.
            const float k = 0.00001f - 0.000008f * damage.GetDamage();
            ao *= k;
            at *= k;
            // The optimiser puts its truck down at each drive's start: the landing costs nothing,
            // on an object or on the ground.
            const bool landing = w && w->aiGraph.IsOptimizing() && w->SimClock() - w->aiGraph.optDriveStart <= 1.5f;
            // The minimum is given in thousandths and acts as a threshold: weaker hits come out at
            // or below 0 and do no damage.
            const float dO = gp[GP_DAMAGE_CAR_OBJECT_AMOUNT] * ao - 0.001f * gp[GP_DAMAGE_CAR_OBJECT_MIN];
            if (dO > 0.0f) {
                if (!landing) AddDamage(dO);
                shown = true;
            }
            // The object part of the loudness is held between 0 and 1, reaching 1 at a scaled hit
            // of 0.001. The terrain part is added without a limit: s = 0.4 and dT = 0.002 give
            // 0.9.
            float s = ao * 1000.0f;
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            const float dT = gp[GP_DAMAGE_CAR_TERRAIN_AMOUNT] * at - 0.001f * gp[GP_DAMAGE_CAR_TERRAIN_MIN];
            float v = s;
            if (dT > 0.0f) {
                if (!landing) AddDamage(dT);
                shown = true;
                v = s + 250.0f * dT;
            }
            const float volume = gp[GP_SOUND_COLLISION_SCALE1] * v + gp[GP_SOUND_COLLISION_SCALE2] * record.depth +
                                 gp[GP_SOUND_COLLISION_BIAS];
            PlayTruckCollisionSound(volume);
        } else {
            at *= 0.000005f;
            if (ao > 0.0f) {
                // The sound is chosen before AddDamage because first-hit-only rows need a damage
                // of exactly 0. A new sound also waits for the repeat delay and for the body's
                // previous sound to end.
                if (node && sound && w && frameClock - damage.lastSoundTime > gp[GP_SOUND_REPEAT_DELAY] &&
                    (damage.sound == CDamage::kNoSound || !sound->IsPlaying(damage.sound))) {
                    const CObjectSound* row = FindObjectSound(node->Name());
                    const int id = ChooseObjectSound(node->Name(), damage.GetDamage(), w->SoundRandom());
                    if (row && id >= 0) {
                        damage.sound = sound->Play(id, dynamic.position, gp[row->volumeParam], 0, 1);
                        damage.lastSoundTime = frameClock;
                    }
                }
                AddDamage(ao);
                shown = true;
            }
            // With amount 1, damageScale 2, minimum 50 and a scaled hit of 0.1, the damage is 0.2
            // - 0.05 = 0.15.
            const float dT =
                gp[GP_DAMAGE_OBJECT_TERRAIN_AMOUNT] * state.damageScale * at - 0.001f * gp[GP_DAMAGE_OBJECT_TERRAIN_MIN];
            if (dT > 0.0f) {
                AddDamage(dT);
                shown = true;
            }
        }
        if (shown) ShowDamage();
        // Overlap is removed by shifting the position directly, which adds no velocity.
        if (record.depth > 0.0f) dynamic.position = Plus(dynamic.position, record.positionCorrection);
    }
    // The record is emptied once its depth and correction have been read; otherwise the same
    // terrain force would be applied again in the next step.
    record.Init(this);
}

void CRigidBody::UpdateSleepState()
{
    // Both averages are slow, so one quiet moment, such as the top of a bounce, does not put the
    // body to sleep. The linear one starts at (10, 10, 10), which takes a motionless new body
    // about 628 steps to sink below the limit.
    smoothedLinear = Plus(Scaled(smoothedLinear, 0.99f), Scaled(Minus(dynamic.position, prevPosition), 0.01f));
    smoothedAngular = Plus(Scaled(smoothedAngular, 0.995f), Scaled(derived.omega, 0.005f));
    const float clock = World() ? World()->SimClock() : 0.0f;
    // Sleep has three causes: falling below -1000, both averages being nearly still, or, for
    // bodies that are not cars, more than 5 seconds on the simulation clock without an object
    // contact. The flag is only set here, never cleared.
    if (dynamic.position.z < -1000.0f ||
        (smoothedAngular.LengthSq() < 0.00001f && smoothedLinear.LengthSq() < 0.001f) ||
        (!IsKindOf(kCar) && clock - lastContactTime > 5.0f))
        flags |= kAsleep;
}
