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
// owner is another body. Adds the contacts into both records: when b's body is frozen it counts
// as immovable for the impulse but still receives the opposite impulse, so the world can wake it.
// Nodes without a collision mesh, or squeezed flat, give nothing.
void CollideBodyMeshes(GColRigidBody& a, const CMeshBodyValues& bodyA, GColRigidBody& b,
                       const CMeshBodyValues& bodyB);
// The same against a static object (b has no owner): only a is updated, with the impulse sums,
// and the position correction and depth of its deepest approaching contact.
void CollideObjectMeshes(GColRigidBody& a, const CMeshBodyValues& bodyA, GColRigidBody& b);

// The pending work of one call lives in a fixed array on the stack: the tree-against-tree walk
// holds at most one pair per level of both trees, a triangle's descent one node per level of the
// other tree, and the loaders refuse trees deeper than 64 levels. A tree changed after loading
// that would need more loses the branches that do not fit.
constexpr int kMeshPendingEntries = 2 * 64 + 64;

// The coplanar case of the triangle test: with n the first triangle's normal, both triangles are
// projected onto the coordinate plane that drops n's largest component. When v0 lies strictly
// inside (u0, u1, u2) the contact points are v0, v1, v2; else when u0 lies strictly inside
// (v0, v1, v2) they are u0, u1, u2. Answers 3 after writing them into out, else 0 (edges that
// merely cross give no contact).
int TriTriCoplanar(const GVector& n, const GVector& v0, const GVector& v1, const GVector& v2, const GVector& u0,
                   const GVector& u1, const GVector& u2, GVector out[3]);

// Where the edges from p0 of a triangle cross the other triangle's plane: p0's signed distance d0
// and those of p1, p2 on the far side (or on the plane); q0..q2 are the corners' coordinates
// along the planes' common line. ends[0] and points[0] lie on edge p0-p1, ends[1] and points[1]
// on edge p0-p2.
void TriTriInterval(const GVector& p0, const GVector& p1, const GVector& p2, float q0, float q1, float q2,
                    float d0, float d1, float d2, float ends[2], GVector points[2]);
