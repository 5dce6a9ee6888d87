#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "sim/CMeshCollision.h"
#include "world/CControl.h"

class CCamera;
class CRigidBodyWorld;

// Mass properties that change only with the body description.
struct RBodyParamsStatic {
    Matrix33 inertia;       // body frame
    Matrix33 invInertia;    // zero for a singular inertia: the body does not rotate
    float mass = 1.0f;
    float invMass = 1.0f;
    float scale = 1.0f;     // length of the first row of the last matrix given to SetMatrix
};

// The motion a snapshot carries.
struct RBodyParamsDynamic {
    Matrix33 R;             // body frame to world: a body vector v goes to world as R v
    GVector position{0, 0, 0};
    GVector velocity{0, 0, 0};
    GVector angularMomentum{0, 0, 0};
};

// Derived once per step from the dynamic block.
struct RBodyParamsDynamicTemp {
    Matrix33 Rt;            // the rotation part of the node matrix
    Matrix33 invInertiaWorld;   // R Ib^-1 R^T
    GVector omega{0, 0, 0};
};

// Force and torque gathered during a step.
struct RBodyParamsImpulse {
    GVector force{0, 0, 0};
    GVector torque{0, 0, 0};
};

// One row of the collision sounds of static-looking bodies, found by node name prefix.
struct CObjectSound {
    const char* prefix;
    int firstHitOnly;       // plays only while the body is undamaged
    int volumeParam;        // game parameter row of its volume
    int count;
    int ids[2];
};
// The first row whose prefix starts the name (case-sensitive), or null.
const CObjectSound* FindObjectSound(const char* nodeName);
// The sound a hit on a body of that name with that damage plays: one of the row's ids, drawn
// from the stream; -1 when no row matches or a first-hit-only row's body is already damaged (no
// draw then).
int ChooseObjectSound(const char* nodeName, float damage, uint32_t* random);

// A scene node moved as a rigid body: mass and inertia, velocity and angular momentum, contacts
// with the terrain, the static objects and other bodies, damage and collision sounds, explicit
// integration over the world's step and the test that puts a resting body to sleep. The world
// owns the body and decides when it is active.
class CRigidBody : public CRigidBodyBase {
public:
    static constexpr int kStateSize = 81;

    explicit CRigidBody(CRigidBodyWorld* world = nullptr);
    ~CRigidBody() override;

    // ---- control operations ----
    int Attach(GNode* target) override;
    int IsKindOf(int type) const override { return type == kRigidBody || type == GetType(); }
    int GetType() const override { return kRigidBody; }
    void Simulate(int tick, int first, int last, int unused) override;
    void UpdateVisual() override;
    void GetMatrix(Matrix34& out) const override;
    void SetMatrix(const Matrix34& m) override;
    int GetStateSize() const override { return kStateSize; }
    void SaveState(uint8_t** cursor) const override;
    void LoadState(const uint8_t** cursor) override;

    // ---- rigid-body operations ----
    virtual void PreSimulate(int tick, int first, int last, int unused);
    virtual void SetPosition(const GVector& p) { dynamic.position = p; }
    virtual const GVector* GetPosition() const { return &dynamic.position; }
    // The body frame the next step's forces are taken in turns with it.
    virtual void SetRotation(const Matrix33& r);
    virtual void AddForce(const GVector& f);
    // The node's local matrix becomes (R^T, position) without the scale; force and torque 0.
    virtual void SyncNode();
    virtual void AddDamage(float amount) { damage.AddDamage(amount); }

    void SetBodyState(const GRBodyState& s) override;
    const GVector* Position() const override { return &dynamic.position; }

    void ComputeMassProperties();
    void UpdateDerived();
    void Integrate(float dt);
    void ApplyCollisions();
    void CollideWithTerrain();
    void CollideWithObjects();
    void UpdateSleepState();
    void ResetDynamics();
    void ClearForces() { impulse = {}; }
    // Shows the damage on the node as its external level-of-detail value (damage x 100).
    void ShowDamage();
    // Detaches a node that hangs under a parent (keeping its world placement) and makes it a root
    // of the world; a kNoCarPush body starts pushing no cars.
    void MakeIndependent();
    // What the triangle-level collision reads of this body.
    CMeshBodyValues MeshValues() const;
    CRigidBodyWorld* World() const;

    int frozen = 0;
    GVector smoothedLinear{10, 10, 10};
    GVector smoothedAngular{0, 0, 0};
    int tickStamp = 0;
    RBodyParamsStatic statics;
    RBodyParamsDynamic dynamic;
    GVector prevPosition{0, 0, 0};
    GVector prevVelocity{0, 0, 0};
    RBodyParamsDynamicTemp derived;
    RBodyParamsImpulse impulse;
    GRBodyState state;
    CDamage damage;
    CCamera* camera = nullptr;
    GColRigidBody record;
    float lastContactTime = 0.0f;
    int inGrid = 0;           // filed in the world's collision grid

protected:
    // A truck adds its own sound choice and driver kind; a plain body has neither.
    virtual int IsComputerDriven() const { return 0; }
    virtual void PlayTruckCollisionSound(float volume) {}
};
