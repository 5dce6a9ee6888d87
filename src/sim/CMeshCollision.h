#pragma once
#include "core/GMath.h"

struct GColRigidBody;

// What the triangle-level collision reads of a moving body. The rigid-body world fills it from
// the body (its per-step derived block and body description) before it calls the tests, so the
// narrow phase depends on nothing but these values and the two records.
struct CMeshBodyValues {
    GVector position{};
    GVector velocity{};
    GVector angularVelocity{};
    Matrix33 invInertiaWorld{};  // world inverse inertia, R * Ib^-1 * R^T
    float invMass = 0.0f;
    int frozen = 0;              // waits for its first hit
    float dynamicFriction = 0.8f;
    float elasticity = 0.0f;
    int oneWay = 0;              // body flag 0x80: awake after a hit under wake rule 0x100
};

// Triangle-level collision of record a's node (a moving body) against record b's node, whose
// owner is another body. Adds the contacts into both records.
void CollideBodyMeshes(GColRigidBody& a, const CMeshBodyValues& bodyA, GColRigidBody& b,
                       const CMeshBodyValues& bodyB);
// The same against a static object (b has no owner): only a is updated.
void CollideObjectMeshes(GColRigidBody& a, const CMeshBodyValues& bodyA, GColRigidBody& b);
