#pragma once
#include <vector>

#include "core/GMath.h"
#include "sim/CAIGraph.h"
#include "world/CControl.h"
#include "world/GAnimSet.h"
#include "world/GNodeData.h"
#include "world/GTriggerZone.h"

class GNode;
class GWorld;

// A rigid body of a physics node. It keeps its parameter block, its pose and its velocities;
// the integration that moves it belongs to the simulation step.
class CRigidBody : public CRigidBodyBase {
public:
    int IsKindOf(int type) const override { return type == kRigidBody; }
    // Copies the block, puts the body at rest at the origin and recomputes its inverse mass
    // (0 for a body without mass: it never moves).
    void SetBodyState(const GRBodyState& state) override;
    // Becomes the node's controller and takes the node's world matrix as its pose.
    void Attach(GNode* node) override;
    const GVector* Position() const override { return node ? &pose.t : nullptr; }

    GRBodyState state;
    Matrix34 pose{};
    GVector velocity{0, 0, 0};
    GVector angularVelocity{0, 0, 0};
    float inverseMass = 0.0f;
    GNode* node = nullptr;
};

// The fixed-step simulation world of every simulated control. It is also the level's set of
// keyframe animations: trigger zones start them through the animation queue, which binds tracks
// to scene nodes by name and plays them on the nodes' local matrices.
class CRigidBodyWorld : public GAnimSet, public GPhysicsWorld {
public:
    static constexpr int kTicksPerSecond = 200;

    CRigidBodyWorld() = default;
    ~CRigidBodyWorld() override;

    CRigidBodyBase* NewRigidBody() override { return new CRigidBody; }
    // Takes ownership and files the control among the bodies or the trucks by its type.
    void AddControl(CControl* control) override;

    // The scene whose nodes animations bind to; null binds nothing.
    void SetScene(GWorld* world) { scene = world; }
    // Replaces the set with the level's motion file and forgets every queued and playing
    // instance (their nodes belonged to the level before). A level without a motion file simply
    // has no animations; a damaged one keeps what was read and is reported.
    bool LoadFile(const char* path) override;

    int AddAnimation(GTriggerEntry* entry) override;
    void RemoveAnimation(GTriggerEntry* entry) override;
    void SetGravity(const GVector& g) override { gravity = g; }
    GVector Gravity() const override { return gravity; }
    // Binds every track (whose name matches the entry's track pattern) of every animation (whose
    // name matches its animation pattern) to the scene nodes of the track's name and plays it
    // from the animation clock's present; answers the number of nodes bound.
    int StartAnimation(const GTriggerEntry& entry);
    // Advances the animation clock to `now` (seconds): starts the queued instances that are due
    // and sets the local matrices of every playing binding. A binding whose keys have all passed
    // is set to its last pose and dropped.
    void StepAnimations(float now);

    int QueuedCount() const { return static_cast<int>(queue.size()); }
    int PlayingCount() const { return static_cast<int>(playing.size()); }
    float AnimationClock() const { return clock; }
    const std::vector<CControl*>& Controls() const { return controls; }
    const std::vector<CControl*>& Bodies() const { return bodies; }
    const std::vector<CControl*>& Cars() const { return cars; }

    CAIGraph aiGraph;

private:
    struct Queued {
        const GTriggerEntry* key;
        GTriggerEntry entry;   // a copy: the zone may change its entry while this waits
        float due;
    };
    // One key set playing on one node; the children of a bound key set bind to the node's
    // children of the same names, each as a binding of its own.
    struct Binding {
        GNode* node;
        const GAnimKeys* keys;
        float start;
        float end;   // the last key time of the key set
    };
    void Bind(GNode* node, const GAnimKeys* keys);

    GWorld* scene = nullptr;
    float clock = 0.0f;
    GVector gravity{0.0f, 0.0f, kEarthGravityZ};
    std::vector<Queued> queue;
    std::vector<Binding> playing;
    std::vector<CControl*> controls;
    std::vector<CControl*> bodies;
    std::vector<CControl*> cars;
};
