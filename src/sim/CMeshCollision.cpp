// The narrow phase between a moving body's collision mesh and another collidable mesh: the two
// box trees are walked against each other down to triangle pairs, each intersecting pair gives
// contact points, and every point an impulse added into the two collision records.
#include "sim/CMeshCollision.h"

#include <bit>
#include <cmath>
#include <utility>

#include "core/GMathUtil.h"
#include "gfx2d/GByteOrder.h"
#include "sim/GroundMaterials.h"
#include "world/CControl.h"
#include "world/GNode.h"
#include "world/mesh/GMesh.h"

namespace {

constexpr uint32_t kLeafBit = 0x80000000u;
constexpr uint8_t kNoBodyCollision = 0x80;
constexpr uint8_t kMaterialBits = 0x3F;
constexpr uint32_t kInnerNodeBytes = 28;   // word, centre, half size; a leaf is read by its word alone
constexpr float kAxisSlack = 1e-6f;         // keeps nearly parallel box axes from splitting hairs
constexpr float kMinSlideSpeed = 1e-7f;

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
GVector Add(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GVector Scale(const GVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
GVector Negate(const GVector& v) { return {-v.x, -v.y, -v.z}; }
GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Component(const GVector& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
// The row-vector rotation of a node matrix: v * R.
GVector Rotate(const Matrix34& m, const GVector& v)
{
    const float* r = m.R.m;
    return {v.x * r[0] + v.y * r[3] + v.z * r[6], v.x * r[1] + v.y * r[4] + v.z * r[7],
            v.x * r[2] + v.y * r[5] + v.z * r[8]};
}
GVector Transform(const Matrix34& m, const GVector& p) { return Add(Rotate(m, p), m.t); }
// An inertia tensor acting on a column vector.
GVector Apply(const Matrix33& m, const GVector& v)
{
    const float* e = m.m;
    return {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[3] * v.x + e[4] * v.y + e[5] * v.z,
            e[6] * v.x + e[7] * v.y + e[8] * v.z};
}
// A face normal in world space; a scaled node would otherwise scale every impulse with it.
GVector WorldNormal(const GNode& node, const GVector& n)
{
    GVector w = Rotate(node.world, n);
    w.Normalize();
    return w;
}

float Real(const uint8_t* p) { return std::bit_cast<float>(ReadLE32(p)); }

// A box tree as the walks read it. The loader checked every link; the bounds checks here keep a
// tree changed after loading from reading outside its bytes.
struct Tree {
    const GMesh* mesh = nullptr;
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;

    bool ReadWord(uint32_t at, uint32_t& word) const
    {
        if (at + 4ull > size) return false;
        word = ReadLE32(bytes + at);
        return true;
    }
    bool ReadBox(uint32_t at, GVector& centre, GVector& half) const
    {
        if (at + static_cast<uint64_t>(kInnerNodeBytes) > size) return false;
        const uint8_t* p = bytes + at + 4;
        centre = {Real(p), Real(p + 4), Real(p + 8)};
        half = {Real(p + 12), Real(p + 16), Real(p + 20)};
        return true;
    }
    static uint32_t FirstChild(uint32_t at) { return at + kInnerNodeBytes; }
    // The second child, or false when its link leaves the tree.
    bool SecondChild(uint32_t at, uint32_t word, uint32_t& second) const
    {
        const uint64_t s = static_cast<uint64_t>(at) + kInnerNodeBytes + word;
        if (s >= size) return false;
        second = static_cast<uint32_t>(s);
        return true;
    }
    bool Triangle(uint32_t word, uint32_t& triangle) const
    {
        triangle = word & ~kLeafBit;
        return triangle < static_cast<uint32_t>(mesh->triangleCount);
    }
};

// The node's collision mesh, or null when it has none (or none that can be walked).
const GMesh* CollisionMesh(GNode* node)
{
    if (!node) return nullptr;
    GObject* object = node->GetObject();
    if (!object || !object->IsKindOf(kObjMesh)) return nullptr;
    const auto* mesh = static_cast<const GMesh*>(object);
    if (!mesh->HasCollision() || mesh->tree.size() < 4) return nullptr;
    return mesh;
}

// What the triangle pair test gives: the contact points in the tree side's frame and the signed
// distances of each triangle's corners from the other's plane.
struct PairContact {
    int count = 0;
    GVector points[3];
    float du[3];   // the tree triangle's corners from the leaf triangle's plane
    float dv[3];   // the leaf triangle's corners from the tree triangle's plane
};

// Picks the corner alone on its side of the other plane and hands its two edges to
// TriTriInterval. Answers true when all three distances are 0 (the triangles are coplanar).
bool Intervals(const GVector p[3], const float q[3], const float d[3], float ends[2], GVector points[2])
{
    const float d0d1 = d[0] * d[1], d0d2 = d[0] * d[2];
    if (d0d1 > 0.0f)
        TriTriInterval(p[2], p[0], p[1], q[2], q[0], q[1], d[2], d[0], d[1], ends, points);
    else if (d0d2 > 0.0f)
        TriTriInterval(p[1], p[0], p[2], q[1], q[0], q[2], d[1], d[0], d[2], ends, points);
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f)
        TriTriInterval(p[0], p[1], p[2], q[0], q[1], q[2], d[0], d[1], d[2], ends, points);
    else if (d[1] != 0.0f)
        TriTriInterval(p[1], p[0], p[2], q[1], q[0], q[2], d[1], d[0], d[2], ends, points);
    else if (d[2] != 0.0f)
        TriTriInterval(p[2], p[0], p[1], q[2], q[0], q[1], d[2], d[0], d[1], ends, points);
    else
        return true;
    return false;
}

// The triangle test between leaf triangle v (normal nv) and tree triangle u (normal nu), both in
// the tree side's frame. Planes come from the stored normals, which are what the data promises
// to be the faces' orientation, and distances are used as they come: a corner lying exactly in
// the other plane is the only one that counts as touching.
bool TrianglePair(const GVector v[3], const GVector& nv, const GVector u[3], const GVector& nu, PairContact& out)
{
    // Faces turned the same way cannot be entering each other: one would have to be inside out.
    if (Dot(nv, nu) > 0.0f) return false;

    const float dPlaneV = -Dot(nv, v[0]);
    for (int k = 0; k < 3; ++k) out.du[k] = Dot(nv, u[k]) + dPlaneV;
    if (out.du[0] * out.du[1] > 0.0f && out.du[0] * out.du[2] > 0.0f) return false;

    const float dPlaneU = -Dot(nu, u[0]);
    for (int k = 0; k < 3; ++k) out.dv[k] = Dot(nu, v[k]) + dPlaneU;
    if (out.dv[0] * out.dv[1] > 0.0f && out.dv[0] * out.dv[2] > 0.0f) return false;

    // Both triangles are measured along the planes' common line by its largest coordinate.
    const GVector line = Cross(nv, nu);
    int axis = 0;
    float largest = std::fabs(line.x);
    if (std::fabs(line.y) > largest) {
        largest = std::fabs(line.y);
        axis = 1;
    }
    if (std::fabs(line.z) > largest) axis = 2;
    const float qv[3] = {Component(v[0], axis), Component(v[1], axis), Component(v[2], axis)};
    const float qu[3] = {Component(u[0], axis), Component(u[1], axis), Component(u[2], axis)};

    float endsV[2], endsU[2];
    GVector pointsV[2], pointsU[2];
    // The second triangle can only report coplanar when the stored normals disagree with the
    // corners; it is then handled as the first's coplanar case rather than with unset ends.
    if (Intervals(v, qv, out.dv, endsV, pointsV) || Intervals(u, qu, out.du, endsU, pointsU)) {
        out.count = TriTriCoplanar(nv, v[0], v[1], v[2], u[0], u[1], u[2], out.points);
        return out.count > 0;
    }

    int smallestV = 0, smallestU = 0;
    if (endsV[0] > endsV[1]) {
        std::swap(endsV[0], endsV[1]);
        smallestV = 1;
    }
    if (endsU[0] > endsU[1]) {
        std::swap(endsU[0], endsU[1]);
        smallestU = 1;
    }
    if (endsV[1] < endsU[0] || endsU[1] < endsV[0]) return false;

    // The common part of the two intervals: its ends come from whichever triangle bounds it.
    const GVector& lowV = pointsV[smallestV];
    const GVector& highV = pointsV[1 - smallestV];
    const GVector& lowU = pointsU[smallestU];
    const GVector& highU = pointsU[1 - smallestU];
    if (endsU[0] < endsV[0]) {
        out.points[0] = lowV;
        out.points[1] = endsU[1] < endsV[1] ? highU : highV;
    } else {
        out.points[0] = lowU;
        out.points[1] = endsU[1] > endsV[1] ? highV : highU;
    }
    out.count = 2;
    return true;
}

// A leaf triangle taken into the other tree's frame, with its extent along that frame's axes:
// the descent tests it against many boxes, and the extent does not change between them.
struct LeafTriangle {
    GVector v[3];
    GVector normal;
    float lo[3], hi[3];

    LeafTriangle(const GVector& v0, const GVector& v1, const GVector& v2, const GVector& n)
        : v{v0, v1, v2}, normal(n)
    {
        for (int k = 0; k < 3; ++k) {
            const float a = Component(v0, k), b = Component(v1, k), e = Component(v2, k);
            lo[k] = MinOf(a, MinOf(b, e));
            hi[k] = MaxOf(a, MaxOf(b, e));
        }
    }
};

// The leaf triangle's test against a box of the other tree: the box's own axes, then the
// triangle's plane, which must pass strictly between the box's nearest and furthest corners.
bool TriangleMeetsBox(const LeafTriangle& t, const GVector& centre, const GVector& half)
{
    for (int k = 0; k < 3; ++k) {
        const float c = Component(centre, k), h = Component(half, k);
        if (t.lo[k] - c > h || t.hi[k] - c < -h) return false;
    }
    const GVector& n = t.normal;
    const GVector furthest{n.x > 0.0f ? half.x : -half.x, n.y > 0.0f ? half.y : -half.y,
                           n.z > 0.0f ? half.z : -half.z};
    const float e = -Dot(n, Sub(t.v[0], centre));
    if (-Dot(n, furthest) + e > 0.0f) return false;
    if (Dot(n, furthest) + e <= 0.0f) return false;
    return true;
}

// Whether the mesh's triangle, in its own frame, reaches the axis-aligned box of that frame
// (centre c, half sizes h) on every axis.
bool TriangleNearBox(const GMesh& mesh, uint32_t tri, const GVector& c, const GVector& h)
{
    const GVector& p = mesh.TriangleVertex(tri, 0);
    const GVector& q = mesh.TriangleVertex(tri, 1);
    const GVector& r = mesh.TriangleVertex(tri, 2);
    for (int k = 0; k < 3; ++k) {
        const float a = Component(p, k), b = Component(q, k), e = Component(r, k);
        const float centre = Component(c, k), half = Component(h, k);
        if (MinOf(a, MinOf(b, e)) - centre > half || MaxOf(a, MaxOf(b, e)) - centre < -half) return false;
    }
    return true;
}

// How much work splitting a box saves: a surface-like measure, so the larger box is split first.
float SplitMeasure(const GVector& h) { return h.x * h.y + (h.x + h.y) * h.z; }

struct PendingPair {
    uint32_t a, b;   // node offsets in A's and B's trees
};

// One call's state: the two meshes and records, the relative transforms and the pending work.
struct MeshPairCall {
    GColRigidBody& a;
    const CMeshBodyValues& bodyA;
    GColRigidBody& b;
    const CMeshBodyValues* bodyB;   // null: b is a static object
    bool live = false;              // both bodies move
    Tree treeA, treeB;
    Matrix34 aToB, bToA;
    float rot[3][3];      // rot[i][j]: component i of B's axis j in A's frame
    float absRot[3][3];   // |rot| + slack
    PendingPair pending[kMeshPendingEntries];
    int count = 0;

    MeshPairCall(GColRigidBody& ra, const CMeshBodyValues& va, GColRigidBody& rb, const CMeshBodyValues* vb)
        : a(ra), bodyA(va), b(rb), bodyB(vb)
    {
    }

    bool Setup()
    {
        if (!a.node || !b.node || a.node == b.node) return false;
        treeA.mesh = CollisionMesh(a.node);
        treeB.mesh = CollisionMesh(b.node);
        if (!treeA.mesh || !treeB.mesh) return false;
        treeA.bytes = treeA.mesh->tree.data();
        treeA.size = treeA.mesh->tree.size();
        treeB.bytes = treeB.mesh->tree.data();
        treeB.size = treeB.mesh->tree.size();
        a.node->UpdateInverseWorld();
        b.node->UpdateInverseWorld();
        // A node squeezed flat has no frame to take the other mesh into.
        if (a.node->worldDeterminant == 0.0f || b.node->worldDeterminant == 0.0f) return false;
        aToB.Compose(b.node->inverseWorld, a.node->world);
        bToA.Compose(a.node->inverseWorld, b.node->world);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                rot[i][j] = bToA.R.m[3 * j + i];
                absRot[i][j] = std::fabs(rot[i][j]) + kAxisSlack;
            }
        return true;
    }

    bool Push(uint32_t nodeA, uint32_t nodeB)
    {
        if (count >= kMeshPendingEntries) return false;
        pending[count++] = {nodeA, nodeB};
        return true;
    }

    // B's box centre in A's frame, less A's: the separation along the boxes' axes.
    GVector Offset(const GVector& centreA, const GVector& centreB) const
    {
        return Sub(Transform(bToA, centreB), centreA);
    }

    // The boxes' own six axes, A's then B's. Equal distance and reach still overlap.
    bool SeparateOnFaces(const GVector& t, const GVector& ha, const GVector& hb) const
    {
        const float T[3] = {t.x, t.y, t.z};
        const float a3[3] = {ha.x, ha.y, ha.z};
        const float b3[3] = {hb.x, hb.y, hb.z};
        for (int i = 0; i < 3; ++i)
            if (std::fabs(T[i]) > a3[i] + b3[0] * absRot[i][0] + b3[1] * absRot[i][1] + b3[2] * absRot[i][2])
                return true;
        for (int j = 0; j < 3; ++j) {
            const float along = T[0] * rot[0][j] + T[1] * rot[1][j] + T[2] * rot[2][j];
            if (std::fabs(along) > a3[0] * absRot[0][j] + a3[1] * absRot[1][j] + a3[2] * absRot[2][j] + b3[j])
                return true;
        }
        return false;
    }

    // The nine edge-against-edge axes, spent on the roots only.
    bool SeparateOnEdges(const GVector& t, const GVector& ha, const GVector& hb) const
    {
        const float T[3] = {t.x, t.y, t.z};
        const float a3[3] = {ha.x, ha.y, ha.z};
        const float b3[3] = {hb.x, hb.y, hb.z};
        const float(&R)[3][3] = rot;
        const float(&Q)[3][3] = absRot;
        for (int i = 0; i < 3; ++i) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            for (int j = 0; j < 3; ++j) {
                const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                // Axis A_i x B_j.
                const float distance = std::fabs(T[i2] * R[i1][j] - T[i1] * R[i2][j]);
                const float reach = a3[i1] * Q[i2][j] + a3[i2] * Q[i1][j] + b3[j1] * Q[i][j2] + b3[j2] * Q[i][j1];
                if (distance > reach) return true;
            }
        }
        return false;
    }

    // ---- responses ----

    // The impulse of one contact point along n for relative velocity v of the pushed body
    // against the other; false when the point is not approaching.
    bool Impulse(const GVector& n, const GVector& v, float restitution, float friction, float inverseMasses,
                 const GVector& rA, const GVector* rB, GVector& impulse) const
    {
        const float vn = Dot(n, v);
        if (!(vn < 0.0f)) return false;
        GVector turn = Cross(Apply(bodyA.invInertiaWorld, Cross(rA, n)), rA);
        if (rB) turn = Add(turn, Cross(Apply(bodyB->invInertiaWorld, Cross(*rB, n)), *rB));
        const float k = inverseMasses + Dot(n, turn);
        // Two bodies that neither move nor turn under any impulse take none.
        if (!(k > 0.0f)) return false;
        const float j = vn * restitution / k;
        impulse = Scale(n, j);
        const GVector slide = Sub(v, Scale(n, vn));
        const float speed = FastSqrt(slide.LengthSq());
        if (speed > kMinSlideSpeed) impulse = Sub(impulse, Scale(slide, j * friction / speed));
        return true;
    }

    GVector VelocityAt(const CMeshBodyValues& body, const GVector& r) const
    {
        return Add(body.velocity, Cross(body.angularVelocity, r));
    }

    struct PassSums {
        GVector linear{0, 0, 0}, angularA{0, 0, 0}, angularB{0, 0, 0};
        int count = 0;
    };

    // Both bodies move: each point is pushed apart once along B's face (first pass) and once along
    // A's (second pass); the pass of the face that is entered more shallowly is kept.
    void LiveResponse(const GVector* points, int n, uint32_t triA, uint32_t triB, float mA, float mB)
    {
        const GVector normalA = WorldNormal(*a.node, treeA.mesh->triangleNormals[triA]);
        const GVector normalB = WorldNormal(*b.node, treeB.mesh->triangleNormals[triB]);
        const float restitution = -(1.0f + (bodyA.elasticity + bodyB->elasticity) * 0.5f);
        const float friction = bodyA.dynamicFriction * bodyB->dynamicFriction;
        const float inverseMasses = bodyA.invMass + bodyB->invMass;
        PassSums first, second;
        for (int i = 0; i < n; ++i) {
            const GVector rA = Sub(points[i], bodyA.position);
            const GVector rB = Sub(points[i], bodyB->position);
            const GVector v = Sub(VelocityAt(bodyA, rA), VelocityAt(*bodyB, rB));
            GVector j;
            if (Impulse(normalB, v, restitution, friction, inverseMasses, rA, &rB, j)) {
                first.linear = Add(first.linear, j);
                first.angularA = Add(first.angularA, Cross(rA, j));
                first.angularB = Add(first.angularB, Cross(rB, Negate(j)));
                ++first.count;
            }
            if (Impulse(normalA, Negate(v), restitution, friction, inverseMasses, rA, &rB, j)) {
                second.linear = Sub(second.linear, j);
                second.angularA = Add(second.angularA, Cross(rA, Negate(j)));
                second.angularB = Add(second.angularB, Cross(rB, j));
                ++second.count;
            }
        }
        // A body that does not push cars while awake gives a car nothing, yet still takes the
        // car's push.
        const bool updateA = !(bodyB->oneWay && a.ownerIsCar);
        const bool updateB = !(bodyA.oneWay && b.ownerIsCar);
        if (!updateA) first.count = 0;
        if (!updateB) second.count = 0;
        const PassSums* chosen = nullptr;
        if (first.count && second.count)
            chosen = mA > mB ? &first : &second;
        else if (first.count)
            chosen = &first;
        else if (second.count)
            chosen = &second;
        if (!chosen) return;
        if (updateA) {
            a.contactCount += chosen->count;
            a.impulseSum = Add(a.impulseSum, chosen->linear);
            a.angularImpulseSum = Add(a.angularImpulseSum, chosen->angularA);
        }
        if (updateB) {
            b.contactCount += chosen->count;
            b.impulseSum = Sub(b.impulseSum, chosen->linear);
            b.angularImpulseSum = Add(b.angularImpulseSum, chosen->angularB);
        }
    }

    // B does not move: A bounces off B's face with A's elasticity and slides with A's friction
    // times the ground material's, and the deepest approaching corner of A's triangle becomes the
    // record's position correction.
    void StaticResponse(const GVector* points, int n, uint32_t triB, const Matrix34& treeWorld,
                        const GVector cornersA[3], const float distancesA[3])
    {
        const GVector normal = WorldNormal(*b.node, treeB.mesh->triangleNormals[triB]);
        int material = treeB.mesh->triangleFlags[triB] & kMaterialBits;
        // Six bits name more materials than exist: the others read as the first.
        if (material >= kGroundMaterialCount) material = 0;
        const float friction = bodyA.dynamicFriction * g_groundMaterials.materials[material].wheel[MT_FRIC_DYNAMIC];
        const float restitution = -(1.0f + bodyA.elasticity);
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const GVector rA = Sub(points[i], bodyA.position);
            GVector j;
            if (!Impulse(normal, VelocityAt(bodyA, rA), restitution, friction, bodyA.invMass, rA, nullptr, j))
                continue;
            any = true;
            ++a.contactCount;
            a.impulseSum = Add(a.impulseSum, j);
            a.angularImpulseSum = Add(a.angularImpulseSum, Cross(rA, j));
            if (b.owner && bodyB) {
                ++b.contactCount;
                b.impulseSum = Sub(b.impulseSum, j);
                b.angularImpulseSum = Add(b.angularImpulseSum, Cross(Sub(points[i], bodyB->position), Negate(j)));
            }
        }
        if (!any) return;
        for (int k = 0; k < 3; ++k) {
            const float depth = -distancesA[k];
            if (!(depth > 0.0f)) continue;
            const GVector corner = Transform(treeWorld, cornersA[k]);
            const float s = -depth * Dot(normal, VelocityAt(bodyA, Sub(corner, bodyA.position)));
            if (s > a.depth) {
                a.depth = s;
                a.positionCorrection = Scale(normal, depth);
            }
        }
    }

    // ---- walks ----

    // The leaf triangle tri of one side against the other side's subtree from node `from`.
    void DescendTriangle(bool leafIsA, uint32_t tri, uint32_t from)
    {
        const Tree& leafTree = leafIsA ? treeA : treeB;
        const Tree& other = leafIsA ? treeB : treeA;
        const GMesh& leafMesh = *leafTree.mesh;
        if (leafMesh.triangleFlags[tri] & kNoBodyCollision) return;
        const Matrix34& toTree = leafIsA ? aToB : bToA;
        const LeafTriangle leaf(Transform(toTree, leafMesh.TriangleVertex(tri, 0)),
                                Transform(toTree, leafMesh.TriangleVertex(tri, 1)),
                                Transform(toTree, leafMesh.TriangleVertex(tri, 2)),
                                Rotate(toTree, leafMesh.triangleNormals[tri]));

        // The descent's pending nodes sit above the pairs still waiting, in the column of the
        // tree it walks.
        const int base = count;
        auto push = [&](uint32_t node) {
            if (count >= kMeshPendingEntries) return;
            pending[count++] = leafIsA ? PendingPair{0, node} : PendingPair{node, 0};
        };
        push(from);
        while (count > base) {
            const PendingPair p = pending[--count];
            uint32_t at = leafIsA ? p.b : p.a;
            for (;;) {
                uint32_t word;
                if (!other.ReadWord(at, word)) break;
                if (word & kLeafBit) {
                    uint32_t u;
                    if (other.Triangle(word, u)) TrianglePairAt(leafIsA, tri, leaf.v, leaf.normal, u);
                    break;
                }
                GVector c, h;
                if (!other.ReadBox(at, c, h) || !TriangleMeetsBox(leaf, c, h)) break;
                uint32_t second;
                if (other.SecondChild(at, word, second)) push(second);
                at = Tree::FirstChild(at);
            }
        }
        count = base;
    }

    // Leaf triangle tri (corners v and normal n in the tree side's frame) against the tree
    // side's triangle u.
    void TrianglePairAt(bool leafIsA, uint32_t tri, const GVector v[3], const GVector& n, uint32_t u)
    {
        const GMesh& treeMesh = leafIsA ? *treeB.mesh : *treeA.mesh;
        if (treeMesh.triangleFlags[u] & kNoBodyCollision) return;
        // Half the pairs a descent reaches face the same way: TrianglePair drops them by this
        // same test, here before their corners are read.
        if (Dot(n, treeMesh.triangleNormals[u]) > 0.0f) return;
        const GVector corners[3] = {treeMesh.TriangleVertex(u, 0), treeMesh.TriangleVertex(u, 1),
                                    treeMesh.TriangleVertex(u, 2)};
        PairContact contact;
        if (!TrianglePair(v, n, corners, treeMesh.triangleNormals[u], contact)) return;
        const Matrix34& treeWorld = leafIsA ? b.node->world : a.node->world;
        GVector points[3];
        for (int k = 0; k < contact.count; ++k) points[k] = Transform(treeWorld, contact.points[k]);

        const uint32_t triA = leafIsA ? tri : u;
        const uint32_t triB = leafIsA ? u : tri;
        // A's corners below B's face and B's below A's, whichever triangle was the leaf.
        const float* belowB = leafIsA ? contact.dv : contact.du;
        const float* belowA = leafIsA ? contact.du : contact.dv;
        if (live) {
            const float mA = MinOf(belowB[0], MinOf(belowB[1], belowB[2]));
            const float mB = MinOf(belowA[0], MinOf(belowA[1], belowA[2]));
            LiveResponse(points, contact.count, triA, triB, mA, mB);
        } else {
            StaticResponse(points, contact.count, triB, treeWorld, leafIsA ? v : corners, belowB);
        }
    }

    void WalkBodyTrees()
    {
        uint32_t wordA, wordB;
        if (!treeA.ReadWord(0, wordA) || !treeB.ReadWord(0, wordB)) return;
        if (!(wordA & kLeafBit) && !(wordB & kLeafBit)) {
            GVector ca, ha, cb, hb;
            if (!treeA.ReadBox(0, ca, ha) || !treeB.ReadBox(0, cb, hb)) return;
            const GVector t = Offset(ca, cb);
            if (SeparateOnFaces(t, ha, hb) || SeparateOnEdges(t, ha, hb)) return;
        }
        Push(0, 0);
        while (count > 0) {
            PendingPair p = pending[--count];
            for (;;) {
                uint32_t tri;
                if (!treeA.ReadWord(p.a, wordA) || !treeB.ReadWord(p.b, wordB)) break;
                if (wordA & kLeafBit) {
                    if (treeA.Triangle(wordA, tri)) DescendTriangle(true, tri, p.b);
                    break;
                }
                if (wordB & kLeafBit) {
                    if (treeB.Triangle(wordB, tri)) DescendTriangle(false, tri, p.a);
                    break;
                }
                GVector ca, ha, cb, hb;
                if (!treeA.ReadBox(p.a, ca, ha) || !treeB.ReadBox(p.b, cb, hb)) break;
                if (SeparateOnFaces(Offset(ca, cb), ha, hb)) break;
                uint32_t second;
                if (SplitMeasure(hb) > SplitMeasure(ha)) {
                    if (treeB.SecondChild(p.b, wordB, second)) Push(p.a, second);
                    p.b = Tree::FirstChild(p.b);
                } else {
                    if (treeA.SecondChild(p.a, wordA, second)) Push(second, p.b);
                    p.a = Tree::FirstChild(p.a);
                }
            }
        }
    }

    void WalkObjectTree()
    {
        uint32_t wordA, wordB, tri;
        if (!treeA.ReadWord(0, wordA)) return;
        if (wordA & kLeafBit) {
            if (treeA.Triangle(wordA, tri)) DescendTriangle(true, tri, 0);
            return;
        }
        // A's root box as a box of B's frame: B's tree is then walked with three axes a box.
        GVector ca, ha;
        if (!treeA.ReadBox(0, ca, ha)) return;
        const GVector centre = Transform(aToB, ca);
        const float* r = aToB.R.m;
        const GVector half{ha.x * std::fabs(r[0]) + ha.y * std::fabs(r[3]) + ha.z * std::fabs(r[6]),
                           ha.x * std::fabs(r[1]) + ha.y * std::fabs(r[4]) + ha.z * std::fabs(r[7]),
                           ha.x * std::fabs(r[2]) + ha.y * std::fabs(r[5]) + ha.z * std::fabs(r[8])};
        // Rounding in the box and in the descent's transform is far below this, so a triangle
        // kept out by it could not have met any of A's triangles.
        const float slack = 0.001f + 1e-5f * (std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z) +
                                              half.x + half.y + half.z);
        const GVector reach{half.x + slack, half.y + slack, half.z + slack};
        Push(0, 0);
        while (count > 0) {
            PendingPair p = pending[--count];
            for (;;) {
                if (!treeB.ReadWord(p.b, wordB)) break;
                if (wordB & kLeafBit) {
                    // A leaf has no box of its own: the triangle's extent stands in for it, so
                    // the ground under a truck that its body clears costs no transform.
                    if (treeB.Triangle(wordB, tri) && TriangleNearBox(*treeB.mesh, tri, centre, reach))
                        DescendTriangle(false, tri, p.a);
                    break;
                }
                GVector cb, hb;
                if (!treeB.ReadBox(p.b, cb, hb)) break;
                if (std::fabs(centre.x - cb.x) > half.x + hb.x || std::fabs(centre.y - cb.y) > half.y + hb.y ||
                    std::fabs(centre.z - cb.z) > half.z + hb.z)
                    break;
                uint32_t second;
                if (treeB.SecondChild(p.b, wordB, second)) Push(p.a, second);
                p.b = Tree::FirstChild(p.b);
            }
        }
    }
};

} // namespace

void TriTriInterval(const GVector& p0, const GVector& p1, const GVector& p2, float q0, float q1, float q2,
                    float d0, float d1, float d2, float ends[2], GVector points[2])
{
    float t = d0 / (d0 - d1);
    ends[0] = q0 + (q1 - q0) * t;
    points[0] = Add(p0, Scale(Sub(p1, p0), t));
    t = d0 / (d0 - d2);
    ends[1] = q0 + (q2 - q0) * t;
    points[1] = Add(p0, Scale(Sub(p2, p0), t));
}

int TriTriCoplanar(const GVector& n, const GVector& v0, const GVector& v1, const GVector& v2, const GVector& u0,
                   const GVector& u1, const GVector& u2, GVector out[3])
{
    // The coordinate plane where the triangles show the largest area.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i0, i1;
    if (ax > ay) {
        if (ax > az) {
            i0 = 1;
            i1 = 2;
        } else {
            i0 = 0;
            i1 = 1;
        }
    } else if (az > ay) {
        i0 = 0;
        i1 = 1;
    } else {
        i0 = 0;
        i1 = 2;
    }
    // Strictly inside: on the same side of all three edges, none of them through the point.
    auto inside = [i0, i1](const GVector& p, const GVector& c0, const GVector& c1, const GVector& c2) {
        const GVector* c[3] = {&c0, &c1, &c2};
        float d[3];
        for (int e = 0; e < 3; ++e) {
            const GVector& from = *c[e];
            const GVector& to = *c[(e + 1) % 3];
            const float a = Component(to, i1) - Component(from, i1);
            const float b = -(Component(to, i0) - Component(from, i0));
            const float k = -a * Component(from, i0) - b * Component(from, i1);
            d[e] = a * Component(p, i0) + b * Component(p, i1) + k;
        }
        return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f;
    };
    if (inside(v0, u0, u1, u2)) {
        out[0] = v0;
        out[1] = v1;
        out[2] = v2;
        return 3;
    }
    if (inside(u0, v0, v1, v2)) {
        out[0] = u0;
        out[1] = u1;
        out[2] = u2;
        return 3;
    }
    return 0;
}

void CollideBodyMeshes(GColRigidBody& a, const CMeshBodyValues& bodyA, GColRigidBody& b,
                       const CMeshBodyValues& bodyB)
{
    MeshPairCall call(a, bodyA, b, &bodyB);
    if (!call.Setup()) return;
    // A frozen body stands still for the impulse, as a static object does.
    call.live = b.owner && !bodyB.frozen;
    call.WalkBodyTrees();
}

void CollideObjectMeshes(GColRigidBody& a, const CMeshBodyValues& bodyA, GColRigidBody& b)
{
    MeshPairCall call(a, bodyA, b, nullptr);
    if (!call.Setup()) return;
    call.WalkObjectTree();
}
