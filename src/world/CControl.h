#pragma once
#include "core/GMath.h"

class GNode;
class GView;
struct GRBodyState;
struct GTriggerEntry;

// A simulation object that can drive a scene node (the node's controller). The simulation's
// controls derive from it; the world only hands them new local matrices and asks their type.
class CControl {
public:
    // Type ids answered by IsKindOf.
    enum { kRigidBody = 1, kCar = 3 };

    virtual ~CControl() = default;
    // Receives every new local matrix set on the driven node through GNode::SetLocalMatrix.
    virtual void SetMatrix(const Matrix34& local) {}
    // Nonzero for the control's own type and the types it derives from.
    virtual int IsKindOf(int type) const { return 0; }
    // A truck's projected shadow: the offset of its shadow's centre in the truck's own axes and
    // the near and far ends of the projection along the light.
    virtual void ShadowPlacement(GVector& offset, float& clipMin, float& clipMax) const
    {
        offset = {0.0f, 0.0f, 0.0f};
        clipMin = -2.0f;
        clipMax = 15.0f;
    }
};

// A rigid body as the world creates it for a physics node that is cloned.
class CRigidBodyBase : public CControl {
public:
    // Copies the parameter block, resets rotation, position and velocities and recomputes the
    // mass properties.
    virtual void SetBodyState(const GRBodyState& state) = 0;
    // Attaches the body to the node and takes the node's world matrix as its pose.
    virtual void Attach(GNode* node) = 0;
    // The body's position in world space (the cell grid files bodies by it); null before the
    // body has one.
    virtual const GVector* Position() const { return nullptr; }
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
    // The animation queue of trigger zones: starts the entry's animations and tracks at once, or
    // queues them with a randomised delay when the entry's delay is above 0; 0 for a null entry.
    virtual int AddAnimation(GTriggerEntry* entry) { return 0; }
    // Drops every queued instance keyed by the entry.
    virtual void RemoveAnimation(GTriggerEntry* entry) {}
    // Gravity in m/s^2: the level sets it, stones and sparks fall by it.
    virtual void SetGravity(const GVector& g) {}
    virtual GVector Gravity() const { return {0.0f, 0.0f, kEarthGravityZ}; }
    static constexpr float kEarthGravityZ = -9.81f;
};
