#pragma once
#include <cstdint>

#include "core/GMath.h"

class GNode;
class GView;
class GPhysicsWorld;
struct GTriggerEntry;

// The 48-byte body description that a physics node's parameter chunk carries and that a rigid
// body copies. Little-endian on disk, field by field in this order.
struct GRBodyState {
    enum : uint32_t {
        kPhysicsNode = 0x1,    // cloning the node creates a rigid body
        kInvisible = 0x2,
        kNoTerrain = 0x4,      // never touches the terrain and the static objects
        kNoObjects = 0x8,      // passes through other bodies
        kFrozen = 0x10,        // waits for a hit before it may move
        kWakeOnHardHit = 0x40, // a frozen body that a hard enough hit wakes
        kPushesNoCars = 0x80,  // set by the world while a kNoCarPush body is awake
        kNoCarPush = 0x100,    // while awake the body gives cars no impulse
    };
    float mass = 500.0f;                 // kg
    float inertia[3] = {1.0f, 1.0f, 1.0f};   // inertia factors per body axis
    float staticFriction = 1.0f;         // carried, not read by the collision response
    float dynamicFriction = 0.8f;
    float elasticity = 0.0f;
    float damageScale = 1.0f;
    uint32_t flags = 0;
    float wakeThreshold = 1000.0f;       // T of the hard-hit test
    float unused = 1.0f;
    float wakeSpeed = 0.0f;              // vertical speed (m/s) a body wakes with
};
static_assert(sizeof(GRBodyState) == 48);

// The damage of a body or truck and the collision sound last started for it.
struct CDamage {
    static constexpr uint32_t kNoSound = 0xFFFFFFFFu;

    float damage = 0.0f;            // 0 intact .. 1 wrecked
    float lastSoundTime = 0.0f;     // frame clock (s) of the last collision sound
    uint32_t sound = kNoSound;      // its sound handle (id low half, instance key high half)

    float GetDamage() const { return damage; }
    // Damage and sound time back to 0; the handle stays, so a sound still playing can still be
    // found and made louder.
    void Reset()
    {
        damage = 0.0f;
        lastSoundTime = 0.0f;
    }
    // Adds (or with a negative amount takes off) and keeps the damage within 0..1.
    void AddDamage(float amount)
    {
        damage += amount;
        if (damage < 0.0f) damage = 0.0f;
        if (damage > 1.0f) damage = 1.0f;
    }
};

// A simulation object that the rigid-body world owns and steps once per tick, and that may drive
// one scene node (the node's controller). The node hands every changed local matrix back through
// SetMatrix. The world knows a control only by its type id and its flags word.
class CControl {
public:
    // Type ids answered by GetType.
    enum { kControl = 0, kRigidBody = 1, kCamera = 2, kCar = 3, kAnimPlayer = 4 };
    // Flags: the world may file the control into its active lists (kActivate); the control asks
    // to leave them after the current step (kAsleep).
    enum : uint32_t { kActivate = 0x1, kAsleep = 0x2 };

    explicit CControl(GPhysicsWorld* world = nullptr) : owner(world) {}
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // ---- the sixteen operations, in slot order ----
    // Lets go of the node: the node no longer names this control its controller.
    virtual ~CControl();
    virtual void Reserved() {}
    // Stores the node and, when there is one, becomes its controller; 1.
    virtual int Attach(GNode* target);
    virtual int IsKindOf(int type) const { return type == GetType(); }
    virtual int GetType() const { return kControl; }
    virtual void Simulate(int tick, int first, int last, int unused) {}
    virtual void UpdateVisual() {}
    virtual int IsValid() const { return 1; }
    virtual void GetMatrix(Matrix34& out) const {}
    // Receives every new local matrix set on the driven node through GNode::SetLocalMatrix.
    virtual void SetMatrix(const Matrix34& local) {}
    // The bytes SaveState writes and LoadState reads: the flags word.
    virtual int GetStateSize() const { return 4; }
    // Writes (reads) exactly GetStateSize bytes at the cursor, unaligned and little-endian, and
    // moves the cursor past them. Derived classes write the base part first.
    virtual void SaveState(uint8_t** cursor) const;
    virtual void LoadState(const uint8_t** cursor);
    virtual void BeginRescueMotion() {}
    virtual void Reset() {}
    virtual void UpdateSound(const Matrix34& listener, float time) {}

    // A truck's projected shadow: the offset of its shadow's centre in the truck's own axes and
    // the near and far ends of the projection along the light.
    virtual void ShadowPlacement(GVector& offset, float& clipMin, float& clipMax) const
    {
        offset = {0.0f, 0.0f, 0.0f};
        clipMin = -2.0f;
        clipMax = 15.0f;
    }

    // The node is being deleted: the control drives nothing from now on.
    void NodeGone() { node = nullptr; }

    GPhysicsWorld* owner = nullptr;
    uint32_t flags = kActivate;
    GNode* node = nullptr;
};

// A rigid body as the world creates it for a physics node that is cloned.
class CRigidBodyBase : public CControl {
public:
    using CControl::CControl;
    // Copies the parameter block, resets rotation, position and velocities and recomputes the
    // mass properties.
    virtual void SetBodyState(const GRBodyState& state) = 0;
    // The body's position in world space (the cell grid files bodies by it); null before the
    // body has one.
    virtual const GVector* Position() const { return nullptr; }
};

// A follow camera as the rigid-body world sees it (the race implements it): the world reads its
// free-camera keys once a tick, numbers it in its camera list, and asks for the view it drives
// and the body it follows (the view's near plane, the sound listener).
class CCameraBase : public CControl {
public:
    using CControl::CControl;
    int GetType() const override { return kCamera; }
    // The developer's free-camera input; the world calls it for its current camera only.
    virtual void ProcessFreeCamera() {}
    // The driven view and the followed body's scene node; null when there is none.
    virtual GView* View() const { return nullptr; }
    virtual GNode* FollowedNode() const { return nullptr; }
    // The camera's index in the world's camera list; -1 before the world adds it.
    virtual void SetListIndex(int index) {}
};

// The collision record of one body as the world's collision walks see it: the owner body (null
// for a static object) and the node under test, written before each triangle test. The mesh
// collision adds its contacts into the sums; the body turns them into motion after its steps.
struct GColRigidBody {
    CControl* owner = nullptr;
    int ownerIsCar = 0;
    int contacts = 0;             // the step had terrain or object contacts
    GNode* node = nullptr;
    int contactCount = 0;
    GVector impulseSum{};
    GVector angularImpulseSum{};
    GVector terrainForce{};
    GVector terrainTorque{};
    GVector positionCorrection{}; // contact normal times the deepest static contact's depth
    float depth = 0.0f;           // that contact's depth times its approach speed; 0 for none

    // Starts a step's record for the owner; the position correction is kept as it was.
    void Init(CControl* body)
    {
        owner = body;
        ownerIsCar = body && body->IsKindOf(CControl::kCar) ? 1 : 0;
        contacts = 0;
        node = nullptr;
        contactCount = 0;
        impulseSum = {};
        angularImpulseSum = {};
        terrainForce = {};
        terrainTorque = {};
        depth = 0.0f;
    }
};

// What the world calls of the rigid-body world: creating bodies for cloned physics nodes, adding
// controls, the triangle-level collision tests and the follow cameras' list. The simulation's
// rigid-body world implements it.
class GPhysicsWorld {
public:
    virtual ~GPhysicsWorld() = default;
    // A new rigid body with its default body state, owned by the caller until AddControl.
    virtual CRigidBodyBase* NewRigidBody() = 0;
    // Appends the control and files it by type; the physics world owns it afterwards.
    virtual void AddControl(CControl* control) = 0;
    // Triangle-level collision of record a's node against record b's node; b has an owner body.
    virtual void CollideBodyMeshes(GColRigidBody& a, GColRigidBody& b) {}
    // The same against a static object (b without owner).
    virtual void CollideObjectMeshes(GColRigidBody& a, GColRigidBody& b) {}
    // The follow cameras: each camera's view (null when it has none) and the scene node of the
    // body it follows (null when none).
    virtual int CameraCount() const { return 0; }
    virtual GView* CameraView(int camera) const { return nullptr; }
    virtual GNode* CameraFollowedNode(int camera) const { return nullptr; }
    // Starts the instance's animations at once, or schedules them with a spread delay when its
    // delay is above 0; 0 for a null instance.
    virtual int AddAnimation(GTriggerEntry* entry) { return 0; }
    // Drops every scheduled start of the instance and lets its players forget it.
    virtual void RemoveAnimation(GTriggerEntry* entry) {}
    // Gravity in m/s^2: the level sets it, stones and sparks fall by it.
    virtual void SetGravity(const GVector& g) {}
    virtual GVector Gravity() const { return {0.0f, 0.0f, kEarthGravityZ}; }
    static constexpr float kEarthGravityZ = -9.81f;
};
