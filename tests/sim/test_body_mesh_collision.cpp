// Triangle-level collision between a moving body's mesh and another mesh: the box-tree walks,
// the triangle pair test and the impulses added into the two collision records.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/GStream.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "sim/CMeshCollision.h"
#include "sim/GroundMaterials.h"
#include "support/EngineTest.h"
#include "world/CControl.h"
#include "world/GNode.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

using namespace kdata;

namespace {

using Corners = std::array<GVector, 3>;

// A body owner as the records see it: a plain body or a truck.
class Owner : public CControl {
public:
    explicit Owner(int car = 0) : car(car) {}
    int IsKindOf(int type) const override { return type == kRigidBody || (car && type == kCar); }
    int car;
};

Matrix34 Pose(const GVector& t, float aboutX = 0.0f, float aboutY = 0.0f)
{
    // Rows are the local axes in world space; x first turns about x, then about y.
    const float cx = std::cos(aboutX), sx = std::sin(aboutX), cy = std::cos(aboutY), sy = std::sin(aboutY);
    Matrix34 rx{{{1, 0, 0, 0, cx, sx, 0, -sx, cx}}, {0, 0, 0}};
    Matrix34 ry{{{cy, 0, -sy, 0, 1, 0, sy, 0, cy}}, {0, 0, 0}};
    Matrix34 m;
    m.Compose(ry, rx);
    m.t = t;
    return m;
}

// Collision triangles given in world space for a node placed at `pose`, with a tree built by the
// writer unless one is given.
KMeshDesc TrianglesAt(const Matrix34& pose, const std::vector<Corners>& triangles, std::vector<uint8_t> flags = {},
                      std::vector<KMeshTreeNode> tree = {})
{
    Matrix34 inverse;
    inverse.Invert(pose);
    KMeshDesc d;
    d.withCollision = true;
    for (const Corners& c : triangles) {
        const auto first = static_cast<uint16_t>(d.positions.size());
        for (const GVector& p : c) {
            const GVector q = TransformPoint(inverse, p);
            d.positions.push_back({q.x, q.y, q.z});
        }
        d.collision.triangles.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)});
    }
    d.collision.flags = std::move(flags);
    d.collision.tree = std::move(tree);
    return d;
}

CMeshBodyValues Body(const GVector& position, const GVector& velocity, float mass, float friction = 0.8f)
{
    CMeshBodyValues b;
    b.position = position;
    b.velocity = velocity;
    b.angularVelocity = {0, 0, 0};
    b.invInertiaWorld.SetIdentity();
    b.invInertiaWorld = Matrix33::Scaled(1.0f / mass, b.invInertiaWorld);
    b.invMass = 1.0f / mass;
    b.dynamicFriction = friction;
    return b;
}

// A vertical triangle in the plane y = 0 reaching half a metre below z = 0: it crosses the ground
// between x = -2/3 and x = 2/3, and its two lower corners sit 0.5 deep.
const Corners kBlade{{{-1, 0, -0.5f}, {1, 0, -0.5f}, {0, 0, 1}}};
// A large ground triangle at z = 0 facing up.
const Corners kGround{{{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}};

// Test triangles, world space.
const Corners kFar{{{50, 50, 50}, {51, 50, 50}, {50, 51, 50}}};   // flagged 0x80 where trees need a second leaf
const Corners kTallBlade{{{-1, 0, -1}, {1, 0, -1}, {0, 0, 2}}};  // crosses z = 0.35 at x = -0.55 .. 0.55
const Corners kHighGround{{{-3, -3, 0.35f}, {3, -3, 0.35f}, {0, 3, 0.35f}}};
const Corners kShiftedBlade{{{0.5f, 0, -0.5f}, {2.5f, 0, -0.5f}, {1.5f, 0, 1}}};
// Tilted through the ground along y = 0 between x = -0.5 and 0.5, facing down (against the
// ground) or up (with it); its normal is (0, 2, -4) / |(0, 2, -4)| when facing down.
const Corners kTiltedAgainst{{{-1, -1, -0.5f}, {0, 1, 0.5f}, {1, -1, -0.5f}}};
const Corners kTiltedWith{{{-1, -1, -0.5f}, {1, -1, -0.5f}, {0, 1, 0.5f}}};
// A narrow ground strip whose corners lie at most 0.09 below the tilted triangle's face.
const Corners kSmallGround{{{-2, -0.2f, 0}, {2, -0.2f, 0}, {0, 0.3f, 0}}};
// Triangles in the ground plane: facing down, and their twins facing up.
const Corners kSmallDown{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
const Corners kSmallUp{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
const Corners kBigDown{{{-10, -10, 0}, {0, 10, 0}, {10, -10, 0}}};
const Corners kInnerUp{{{0.2f, 0.2f, 0}, {1.2f, 0.2f, 0}, {0.2f, 1.2f, 0}}};

KMeshTreeNode Leaf(int triangle) { return KMeshTreeNode{triangle, {}, {}, {}}; }
KMeshTreeNode Inner(std::array<float, 3> centre, std::array<float, 3> half, KMeshTreeNode first,
                    KMeshTreeNode second)
{
    return KMeshTreeNode{-1, centre, half, {std::move(first), std::move(second)}};
}
// A tree of one box over the mesh's triangle 0 and its flagged twin 1.
std::vector<KMeshTreeNode> OneBox(std::array<float, 3> centre, std::array<float, 3> half)
{
    return {Inner(centre, half, Leaf(0), Leaf(1))};
}

CMeshBodyValues Frozen(CMeshBodyValues b, int oneWay = 0)
{
    b.frozen = 1;
    b.oneWay = oneWay;
    return b;
}
CMeshBodyValues Spinning(CMeshBodyValues b, const GVector& omega)
{
    b.angularVelocity = omega;
    return b;
}
CMeshBodyValues OneWay(CMeshBodyValues b)
{
    b.oneWay = 1;
    return b;
}

class BodyMeshCollisionTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        for (int m = 0; m < kGroundMaterialCount; ++m) saved[m] = g_groundMaterials.materials[m].wheel[MT_FRIC_DYNAMIC];
        for (int m = 0; m < kGroundMaterialCount; ++m) g_groundMaterials.materials[m].wheel[MT_FRIC_DYNAMIC] = 1.0f;
    }
    void TearDown() override
    {
        for (int m = 0; m < kGroundMaterialCount; ++m) g_groundMaterials.materials[m].wheel[MT_FRIC_DYNAMIC] = saved[m];
        nodes.clear();
        for (GMesh* m : meshes) m->Release();
        meshes.clear();
        WarningLogTest::TearDown();
    }

    GMesh* Load(const KMeshDesc& desc)
    {
        const std::string path = (logDir / "mesh.bin").string();
        EXPECT_TRUE(WriteBytes(path, MeshPayload(desc)));
        auto* mesh = new GMesh(&app);
        mesh->Retain();
        meshes.push_back(mesh);
        GFileStream stream;
        stream.Open(path.c_str(), 1);
        EXPECT_EQ(mesh->Load(stream), 1);
        EXPECT_TRUE(mesh->HasCollision());
        return mesh;
    }
    // A root node showing the mesh at the pose.
    GNode* Place(const KMeshDesc& desc, const Matrix34& pose)
    {
        auto* n = new GNode(&app);
        nodes.emplace_back(n);
        n->SetObject(Load(desc));
        n->local = pose;
        n->UpdateWorldMatrix(nullptr);
        return n;
    }
    static GColRigidBody Record(CControl* owner, GNode* node)
    {
        GColRigidBody r;
        r.Init(owner);
        r.node = node;
        return r;
    }

    GWorldContext app;
    float saved[kGroundMaterialCount] = {};
    std::vector<std::unique_ptr<GNode>> nodes;
    std::vector<GMesh*> meshes;
};

GVector Add(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GVector Scale(const GVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void ExpectVector(const GVector& got, const GVector& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

} // namespace

// A 500 kg body centred at (0.5, 0, 0.25) slides at 1 m/s along x and sinks at 2 m/s into the
// ground. Each of the two contact points (x = -2/3 and 2/3) gets j = 2 / k with
// k = (1 + rx^2) / 500, and friction 0.8 x 0.5 against the slide.
TEST_F(BodyMeshCollisionTest, BodyLandingOnStaticGroundGetsImpulsesAndDepth)
{
    g_groundMaterials.materials[3].wheel[MT_FRIC_DYNAMIC] = 0.5f;
    Owner owner;
    GColRigidBody a = Record(&owner, Place(TrianglesAt(Pose({0, 0, 0}), {kBlade}), Pose({0, 0, 0})));
    GColRigidBody b = Record(nullptr, Place(TrianglesAt(Pose({0, 0, 0}), {kGround}, {3}), Pose({0, 0, 0})));
    const CMeshBodyValues body = Body({0.5f, 0, 0.25f}, {1, 0, -2}, 500.0f);

    CollideObjectMeshes(a, body, b);

    EXPECT_EQ(a.contactCount, 2);
    // The slide's length is the fast estimate, within 0.7 % of 1.
    ExpectVector(a.impulseSum, {-558.60f, 0, 1396.50f}, 4.0f, "impulse");
    ExpectVector(a.angularImpulseSum, {0, 471.61f, 0}, 3.5f, "angular impulse");
    // The lower corners are 0.5 deep and approach at 2 m/s.
    EXPECT_NEAR(a.depth, 1.0f, 1e-5f);
    ExpectVector(a.positionCorrection, {0, 0, 0.5f}, 1e-5f, "correction");
    EXPECT_EQ(b.contactCount, 0);
}

// The same blade on a 1000 kg ground body centred at (0, 0, -1): both bodies share each impulse
// (k = 1/500 + 1/1000 + rxA^2/500 + rxB^2/1000), friction is 0.8 x 0.8, and the ground's record
// takes the opposite push. The blade's own face is met edge-on, so its pass gives nothing.
TEST_F(BodyMeshCollisionTest, TwoBodiesShareTheImpulseAlongTheEnteredFace)
{
    Owner ownerA, ownerB;
    GColRigidBody a = Record(&ownerA, Place(TrianglesAt(Pose({0, 0, 0}), {kBlade}), Pose({0, 0, 0})));
    GColRigidBody b = Record(&ownerB, Place(TrianglesAt(Pose({0, 0, 0}), {kGround}), Pose({0, 0, 0})));

    CollideBodyMeshes(a, Body({0.5f, 0, 0.25f}, {1, 0, -2}, 500.0f), b, Body({0, 0, -1}, {0, 0, 0}, 1000.0f));

    EXPECT_EQ(a.contactCount, 2);
    EXPECT_EQ(b.contactCount, 2);
    ExpectVector(a.impulseSum, {-573.28f, 0, 895.75f}, 4.0f, "A impulse");
    ExpectVector(a.angularImpulseSum, {0, 426.46f, 0}, 3.0f, "A angular impulse");
    ExpectVector(b.impulseSum, {573.28f, 0, -895.75f}, 4.0f, "B impulse");
    ExpectVector(b.angularImpulseSum, {0, 738.02f, 0}, 5.0f, "B angular impulse");
    // Contacts between two moving bodies leave the correction to the terrain.
    EXPECT_EQ(a.depth, 0.0f);
    EXPECT_EQ(b.depth, 0.0f);
}

// One row per rule of the narrow phase. Bodies: A weighs 500 kg and sinks at 2 m/s, B weighs
// 1000 kg and rests; inverse inertias are 1/mass. Expected sums are worked out by hand from the
// contact points the geometry gives (each noted), with k = 1/mA (+ 1/mB) + the turning terms.
TEST_F(BodyMeshCollisionTest, EdgeCases)
{
    struct Sums {
        int count;
        GVector impulse, angular;
    };
    struct Row {
        const char* what;
        bool bodies;   // CollideBodyMeshes, else CollideObjectMeshes
        Matrix34 poseA, poseB;
        std::vector<Corners> trianglesA;
        std::vector<uint8_t> flagsA;
        std::vector<KMeshTreeNode> treeA;
        std::vector<Corners> trianglesB;
        std::vector<uint8_t> flagsB;
        std::vector<KMeshTreeNode> treeB;
        CMeshBodyValues bodyA, bodyB;
        int carA, carB;
        Sums a, b;
        float depth;
        GVector correction;
    };
    const Matrix34 still = Pose({0, 0, 0});
    // Two sticks crossing at right angles, 0.35 apart along z: the boxes are apart along the
    // cross product of their long axes only, while their triangles (not inside them) cross.
    const Matrix34 stickA = Pose({0, 0, 0}, 0.7853982f);
    const Matrix34 stickB = Pose({0, 0, 0.35f}, 0.0f, 0.7853982f);
    const std::array<float, 3> zero{0, 0, 0}, big{5, 5, 5};
    const KMeshTreeNode boxA = Inner(zero, {2, 0.1f, 0.1f}, Leaf(0), Leaf(1));
    const KMeshTreeNode boxB = Inner(zero, {0.1f, 2, 0.1f}, Leaf(0), Leaf(1));
    const CMeshBodyValues bladeBody = Body({0.5f, 0, 0.25f}, {0, 0, -2}, 500.0f);
    const CMeshBodyValues ground = Body({0, 0, -1}, {0, 0, 0}, 1000.0f);
    const CMeshBodyValues tilted = Body({0, 0, 0}, {0, 0, -2}, 500.0f);
    const CMeshBodyValues flat = Body({0.25f, 0.25f, 0.5f}, {0, 0, -2}, 500.0f);
    const GVector kept{7, 7, 7};
    g_groundMaterials.materials[0].wheel[MT_FRIC_DYNAMIC] = 0.25f;
    g_groundMaterials.materials[24].wheel[MT_FRIC_DYNAMIC] = 0.5f;
    const Sums none{0, {0, 0, 0}, {0, 0, 0}};
    // The blade at rest on the ground: points (-2/3, 0, 0) and (2/3, 0, 0), corners 0.5 deep.
    const Sums bladeStatic{2, {0, 0, 1396.50f}, {0, 331.96f, 0}};
    // The tilted triangle on the strip, pushed along its own face (the second pass).
    const Sums tiltedOnA{2, {0, 113.42f, 1069.37f}, {0, 0, 0}};
    const Sums tiltedOnB{2, {0, -113.42f, -1069.37f}, {113.42f, 0, 0}};

    const Row rows[] = {
        {"boxes apart only along an edge axis at the roots: nothing", true, stickA, stickB, {kTallBlade, kFar},
         {0, 0x80}, {boxA}, {kHighGround, kFar}, {0, 0x80}, {boxB}, Body({0, 0, 0}, {0, 0, -2}, 500.0f),
         Body({0, 0, 0.35f}, {0, 0, 0}, 1000.0f), 0, 0, none, none, 0.0f, kept},
        // Points (+-0.55, 0, 0.35).
        {"the same boxes below the roots meet on their face axes", true, stickA, stickB, {kTallBlade, kFar},
         {0, 0x80}, {Inner(zero, big, boxA, Leaf(1))}, {kHighGround, kFar}, {0, 0x80},
         {Inner(zero, big, boxB, Leaf(1))}, Body({0, 0, 0}, {0, 0, -2}, 500.0f),
         Body({0, 0, 0.35f}, {0, 0, 0}, 1000.0f), 0, 0, {2, {0, 0, 1023.67f}, {0, 0, 0}},
         {2, {0, 0, -1023.67f}, {0, 0, 0}}, 0.0f, kept},
        // B's box reaches x = 1.5 exactly where A's ends; points (1.5 -+ 2/3, 0, 0).
        {"box distance equal to the reach overlaps", true, still, still, {kShiftedBlade, kFar}, {0, 0x80},
         OneBox(zero, {1.5f, 1, 1}), {kGround, kFar}, {0, 0x80}, OneBox({1.5f, 0, 0}, {0, 0.04f, 0.04f}),
         Body({2, 0, 0.25f}, {0, 0, -2}, 500.0f), ground, 0, 0, {2, {0, 0, 569.75f}, {0, 320.63f, 0}},
         {2, {0, 0, -569.75f}, {0, 818.88f, 0}}, 0.0f, kept},
        {"box distance equal to the reach overlaps against an object", false, still, still, {kShiftedBlade, kFar},
         {0, 0x80}, OneBox(zero, {1.5f, 1, 1}), {kGround, kFar}, {0, 0x80}, OneBox({3, 0, 0}, {1.5f, 1, 1}),
         Body({2, 0, 0.25f}, {0, 0, -2}, 500.0f), {}, 0, 0, {2, {0, 0, 1396.50f}, {0, 331.96f, 0}}, none, 1.0f,
         {0, 0, 0.5f}},
        {"a triangle's plane touching a box's furthest corner is apart", false, still, still, {kBlade}, {}, {},
         {kGround, kFar}, {0, 0x80}, OneBox({0, 1, 0}, {5, 1, 5}), bladeBody, {}, 0, 0, none, none, 0.0f, kept},
        {"a triangle's plane just inside a box meets it", false, still, still, {kBlade}, {}, {}, {kGround, kFar},
         {0, 0x80}, OneBox({0, 0.999f, 0}, {5, 1, 5}), bladeBody, {}, 0, 0, bladeStatic, none, 1.0f, {0, 0, 0.5f}},
        {"a triangle's corner on a box's face meets it", false, still, still, {kBlade}, {}, {}, {kGround, kFar},
         {0, 0x80}, OneBox({2, 0, 0}, {1, 1, 5}), bladeBody, {}, 0, 0, bladeStatic, none, 1.0f, {0, 0, 0.5f}},
        {"faces turned the same way never collide", true, still, still, {kTiltedWith}, {}, {}, {kGround}, {}, {},
         tilted, ground, 0, 0, none, none, 0.0f, kept},
        // Points (+-0.5, 0, 0); A's corners reach 0.5 below the ground, the ground's 4.47 below A.
        {"deeper below A's face: B's face pass", true, still, still, {kTiltedAgainst}, {}, {}, {kGround}, {}, {},
         tilted, ground, 0, 0, {2, {0, 0, 1066.67f}, {0, 0, 0}}, {2, {0, 0, -1066.67f}, {0, 0, 0}}, 0.0f, kept},
        {"mA <= mB: A's face pass", true, still, still, {kTiltedAgainst}, {}, {}, {kSmallGround}, {}, {}, tilted,
         ground, 0, 0, tiltedOnA, tiltedOnB, 0.0f, kept},
        {"a car gets nothing from a one-way body, which takes the car's push", true, still, still,
         {kTiltedAgainst}, {}, {}, {kSmallGround}, {}, {}, tilted, OneWay(ground), 1, 0, none, tiltedOnB, 0.0f,
         kept},
        {"a one-way body pushes a plain body", true, still, still, {kTiltedAgainst}, {}, {}, {kSmallGround}, {},
         {}, tilted, OneWay(ground), 0, 0, tiltedOnA, tiltedOnB, 0.0f, kept},
        {"a one-way body gives a car nothing and takes its push", true, still, still, {kTiltedAgainst}, {}, {},
         {kSmallGround}, {}, {}, OneWay(tilted), ground, 0, 1, {2, {0, 0, 1066.67f}, {0, 0, 0}}, none, 0.0f, kept},
        // Static response; B's record takes the opposite push about its own centre.
        {"a frozen body is immovable and takes the opposite sums", true, still, still, {kBlade}, {}, {},
         {kGround}, {}, {}, bladeBody, Frozen(ground), 0, 0, bladeStatic, {2, {0, 0, -1396.50f}, {0, 366.30f, 0}},
         1.0f, {0, 0, 0.5f}},
        {"a frozen one-way body still pushes a car", true, still, still, {kBlade}, {}, {}, {kGround}, {}, {},
         bladeBody, Frozen(ground, 1), 1, 0, bladeStatic, {2, {0, 0, -1396.50f}, {0, 366.30f, 0}}, 1.0f,
         {0, 0, 0.5f}},
        {"a resting contact writes no depth", false, still, still, {kBlade}, {}, {}, {kGround}, {}, {},
         Body({0.5f, 0, 0.25f}, {0, 0, 0}, 500.0f), {}, 0, 0, none, none, 0.0f, kept},
        // Rising at 2.1 m/s and turning at 3 rad/s about y: the contact points part (0.1 m/s at
        // x = 2/3), while the corner at x = 1 still sinks at 0.9 m/s.
        {"a contact that parts writes no depth, though a corner sinks", false, still, still, {kBlade}, {}, {},
         {kGround}, {}, {}, Spinning(Body({0, 0, 0}, {0, 0, 2.1f}, 500.0f), {0, 3, 0}), {}, 0, 0, none, none, 0.0f,
         kept},
        // Sliding at 1 m/s along x: friction 0.8 x the material's (0.5 for 24, 0.25 for 0).
        {"ground material 24", false, still, still, {kBlade}, {}, {}, {kGround}, {24}, {},
         Body({0.5f, 0, 0.25f}, {1, 0, -2}, 500.0f), {}, 0, 0, {2, {-558.60f, 0, 1396.50f}, {0, 471.61f, 0}}, none,
         1.0f, {0, 0, 0.5f}},
        {"a ground material above 24 reads as material 0", false, still, still, {kBlade}, {}, {}, {kGround}, {30},
         {}, Body({0.5f, 0, 0.25f}, {1, 0, -2}, 500.0f), {}, 0, 0, {2, {-279.30f, 0, 1396.50f}, {0, 401.78f, 0}},
         none, 1.0f, {0, 0, 0.5f}},
        {"identical coplanar triangles: nothing", false, still, still, {kSmallDown}, {}, {}, {kSmallUp}, {}, {},
         flat, {}, 0, 0, none, none, 0.0f, kept},
        // Points: A's corners; corners in the plane are not below it, so no depth.
        {"coplanar, A inside B: A's corners", false, still, still, {kSmallDown}, {}, {}, {kGround}, {}, {}, flat,
         {}, 0, 0, {3, {0, 0, 2119.66f}, {85.47f, -85.47f, 0}}, none, 0.0f, kept},
        {"coplanar, B inside A: B's corners", false, still, still, {kBigDown}, {}, {}, {kInnerUp}, {}, {}, flat,
         {}, 0, 0, {3, {0, 0, 2044.89f}, {422.69f, -422.69f, 0}}, none, 0.0f, kept},
        {"a ground triangle flagged 0x80 never collides", false, still, still, {kBlade}, {}, {}, {kGround}, {0x80},
         {}, bladeBody, {}, 0, 0, none, none, 0.0f, kept},
        {"a body triangle flagged 0x80 never collides", true, still, still, {kBlade}, {0x80}, {}, {kGround}, {}, {},
         bladeBody, ground, 0, 0, none, none, 0.0f, kept},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Owner ownerA(row.carA), ownerB(row.carB);
        GColRigidBody a = Record(&ownerA, Place(TrianglesAt(row.poseA, row.trianglesA, row.flagsA, row.treeA), row.poseA));
        GColRigidBody b = Record(row.bodies ? &ownerB : nullptr,
                                 Place(TrianglesAt(row.poseB, row.trianglesB, row.flagsB, row.treeB), row.poseB));
        a.positionCorrection = kept;
        if (row.bodies)
            CollideBodyMeshes(a, row.bodyA, b, row.bodyB);
        else
            CollideObjectMeshes(a, row.bodyA, b);
        const Sums* want[2] = {&row.a, &row.b};
        const GColRigidBody* got[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            const float scale = std::fabs(want[k]->impulse.z) + std::fabs(want[k]->impulse.y) + 1.0f;
            EXPECT_EQ(got[k]->contactCount, want[k]->count) << "record " << k;
            ExpectVector(got[k]->impulseSum, want[k]->impulse, 0.003f * scale, k ? "B impulse" : "A impulse");
            ExpectVector(got[k]->angularImpulseSum, want[k]->angular, 0.003f * scale, k ? "B angular" : "A angular");
        }
        EXPECT_NEAR(a.depth, row.depth, 1e-4f);
        ExpectVector(a.positionCorrection, row.correction, 1e-4f, "correction");
        EXPECT_EQ(b.depth, 0.0f);
    }
}

namespace {

// The twelve triangles of a cube of half size h about the origin, faces turned outwards, taken
// through `pose` into world space.
std::vector<Corners> Cube(float h, const Matrix34& pose)
{
    std::vector<Corners> out;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            GVector c[4];
            const float uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = sign * h;
                p[u] = uv[k][0] * h;
                p[v] = uv[k][1] * h * sign;   // mirrored on the far side, so both faces wind outwards
                c[k] = TransformPoint(pose, {p[0], p[1], p[2]});
            }
            out.push_back({c[0], c[1], c[2]});
            out.push_back({c[0], c[2], c[3]});
        }
    return out;
}

// A chain of `levels` boxes, each over leaf `level` and the next box; the last box's first child
// is leaf `levels`. Boxes are cubes about the origin of half size first, first - step, ...
KMeshTreeNode Chain(int level, int levels, float first, float step)
{
    const float h = first - step * static_cast<float>(level);
    KMeshTreeNode next = level + 1 == levels ? Leaf(levels) : Chain(level + 1, levels, first, step);
    return Inner({0, 0, 0}, {h, h, h}, std::move(next), Leaf(level));
}

} // namespace

// A turned cube sunk by a corner into a flat terrain of 512 triangles, walked once as against a
// static object and once as against a frozen body: two different walks through the writer's
// trees must reach the same triangle pairs and so the same sums, and the frozen body takes the
// opposite of them.
TEST_F(BodyMeshCollisionTest, BothWalksFindTheSameContactsOnTerrain)
{
    const Matrix34 pose = Pose({0.3f, 0.2f, 0.62f}, 0.3f, 0.5f);
    const KMeshDesc terrain = PatchedTerrain(16, 1.0f, 8, [](float, float) { return 0.0f; }, 2);
    GNode* cubeNode = Place(TrianglesAt(pose, Cube(0.5f, pose)), pose);
    GNode* groundNode = Place(terrain, Pose({0, 0, 0}));
    CMeshBodyValues body = Body(pose.t, {0.5f, 0, -1}, 500.0f);
    body.angularVelocity = {0, 0, 1};
    g_groundMaterials.materials[2].wheel[MT_FRIC_DYNAMIC] = 0.5f;
    Owner owner, groundOwner;

    GColRigidBody a1 = Record(&owner, cubeNode);
    GColRigidBody object = Record(nullptr, groundNode);
    CollideObjectMeshes(a1, body, object);

    GColRigidBody a2 = Record(&owner, cubeNode);
    GColRigidBody frozen = Record(&groundOwner, groundNode);
    const CMeshBodyValues groundBody = Frozen(Body({0, 0, 0}, {0, 0, 0}, 1000.0f));
    CollideBodyMeshes(a2, body, frozen, groundBody);

    ASSERT_GT(a1.contactCount, 0);
    EXPECT_EQ(a1.contactCount % 2, 0);
    EXPECT_GT(a1.impulseSum.z, 0.0f);
    EXPECT_GT(a1.depth, 0.0f);
    // The correction pushes straight up by the deepest corner's depth.
    EXPECT_NEAR(a1.positionCorrection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a1.positionCorrection.y, 0.0f, 1e-6f);
    EXPECT_GT(a1.positionCorrection.z, 0.05f);
    EXPECT_LT(a1.positionCorrection.z, 0.2f);

    EXPECT_EQ(a2.contactCount, a1.contactCount);
    const float tolerance = 1e-3f * std::fabs(a1.impulseSum.z);
    ExpectVector(a2.impulseSum, a1.impulseSum, tolerance, "impulse");
    ExpectVector(a2.angularImpulseSum, a1.angularImpulseSum, tolerance, "angular impulse");
    EXPECT_NEAR(a2.depth, a1.depth, 1e-5f);
    ExpectVector(a2.positionCorrection, a1.positionCorrection, 1e-5f, "correction");
    EXPECT_EQ(object.contactCount, 0);
    EXPECT_EQ(frozen.contactCount, a1.contactCount);
    ExpectVector(frozen.impulseSum, Scale(a1.impulseSum, -1.0f), tolerance, "frozen impulse");
    // About the frozen body's centre (the origin) the opposite push turns it the other way,
    // offset by where the cube's centre lies.
    const GVector offsetTurn = Cross(pose.t, a1.impulseSum);
    ExpectVector(frozen.angularImpulseSum, Sub(Scale(a1.angularImpulseSum, -1.0f), offsetTurn), 2 * tolerance,
                 "frozen angular impulse");
}

// Two turned cubes overlapping while they close at 3 m/s: every impulse one takes the other takes
// back, so the linear sums cancel and the angular sums differ only by the lever between the
// centres.
TEST_F(BodyMeshCollisionTest, MovingCubesTakeOppositeImpulses)
{
    const Matrix34 poseA = Pose({0, 0, 0.9f}, 0.4f, 0.7f);
    const Matrix34 poseB = Pose({0.1f, 0.05f, 0}, -0.2f, 0.1f);
    Owner ownerA, ownerB;
    GColRigidBody a = Record(&ownerA, Place(TrianglesAt(poseA, Cube(0.5f, poseA)), poseA));
    GColRigidBody b = Record(&ownerB, Place(TrianglesAt(poseB, Cube(0.5f, poseB)), poseB));
    CMeshBodyValues bodyA = Body(poseA.t, {0.3f, 0, -2}, 500.0f);
    bodyA.angularVelocity = {0.5f, 0, 0};
    const CMeshBodyValues bodyB = Body(poseB.t, {0, 0, 1}, 800.0f);

    CollideBodyMeshes(a, bodyA, b, bodyB);

    ASSERT_GT(a.contactCount, 0);
    EXPECT_EQ(b.contactCount, a.contactCount);
    EXPECT_GT(a.impulseSum.z, 0.0f);
    const float tolerance = 1e-4f * std::fabs(a.impulseSum.z) + 1e-3f;
    ExpectVector(b.impulseSum, Scale(a.impulseSum, -1.0f), tolerance, "linear");
    const GVector lever = Cross(Sub(poseA.t, poseB.t), a.impulseSum);
    ExpectVector(b.angularImpulseSum, Scale(Add(a.angularImpulseSum, lever), -1.0f), 10 * tolerance, "angular");
    EXPECT_EQ(a.depth, 0.0f);
}

// Two trees as deep as the loader allows (64 levels, 65 copies of one triangle each), with boxes
// that alternate in size so the walk splits one tree, then the other, all the way down: more
// than a hundred pairs wait at the bottom. Every one of the 65 x 65 triangle pairs must be met,
// each as often as a single pair of the same triangles.
TEST_F(BodyMeshCollisionTest, TreesAtTheDepthLimitMeetEveryTrianglePair)
{
    constexpr int kLevels = 64;
    const Matrix34 still = Pose({0, 0, 0});
    const CMeshBodyValues bodyA = Body({0.5f, 0, 0.25f}, {0, 0, -2}, 500.0f);
    const CMeshBodyValues bodyB = Body({0, 0, -1}, {0, 0, 0}, 1000.0f);
    Owner ownerA, ownerB;

    GColRigidBody singleA = Record(&ownerA, Place(TrianglesAt(still, {kBlade}), still));
    GColRigidBody singleB = Record(&ownerB, Place(TrianglesAt(still, {kGround}), still));
    CollideBodyMeshes(singleA, bodyA, singleB, bodyB);
    ASSERT_EQ(singleA.contactCount, 2);

    const std::vector<Corners> blades(kLevels + 1, kBlade), grounds(kLevels + 1, kGround);
    GColRigidBody a = Record(&ownerA, Place(TrianglesAt(still, blades, {}, {Chain(0, kLevels, 300, 2)}), still));
    GColRigidBody b = Record(&ownerB, Place(TrianglesAt(still, grounds, {}, {Chain(0, kLevels, 299, 2)}), still));
    CollideBodyMeshes(a, bodyA, b, bodyB);

    constexpr int kPairs = (kLevels + 1) * (kLevels + 1);
    EXPECT_EQ(a.contactCount, kPairs * 2);
    EXPECT_EQ(b.contactCount, kPairs * 2);
    ExpectVector(a.impulseSum, Scale(singleA.impulseSum, kPairs), 1e-3f * kPairs * singleA.impulseSum.z, "impulse");
}

// A tree lengthened past the loader's limit after loading: the walk drops what does not fit in
// its work array instead of writing past it, and still finds contacts.
TEST_F(BodyMeshCollisionTest, TreeDeeperThanTheLimitLosesBranchesOnly)
{
    constexpr int kLevels = 120;
    const Matrix34 still = Pose({0, 0, 0});
    Owner ownerA, ownerB;
    const std::vector<Corners> blades(kLevels + 1, kBlade), grounds(kLevels + 1, kGround);
    const KMeshDesc deepA = TrianglesAt(still, blades, {}, {Chain(0, kLevels, 300, 2)});
    const KMeshDesc deepB = TrianglesAt(still, grounds, {}, {Chain(0, kLevels, 299, 2)});
    // Loaded with the writer's own trees, then given the deep ones.
    KMeshDesc plainA = deepA, plainB = deepB;
    plainA.collision.tree.clear();
    plainB.collision.tree.clear();
    GNode* nodeA = Place(plainA, still);
    GNode* nodeB = Place(plainB, still);
    for (auto [node, desc] : {std::pair{nodeA, &deepA}, std::pair{nodeB, &deepB}}) {
        const std::vector<uint8_t> block = MeshCollisionBlock(desc->positions, desc->collision);
        auto* mesh = static_cast<GMesh*>(node->GetObject());
        mesh->tree.assign(block.begin() + 2080 + 19 * (kLevels + 1), block.end());
        mesh->treeSize = static_cast<int32_t>(mesh->tree.size());
    }
    GColRigidBody a = Record(&ownerA, nodeA);
    GColRigidBody b = Record(&ownerB, nodeB);

    CollideBodyMeshes(a, Body({0.5f, 0, 0.25f}, {0, 0, -2}, 500.0f), b, Body({0, 0, -1}, {0, 0, 0}, 1000.0f));

    EXPECT_GT(a.contactCount, 0);
    EXPECT_LT(a.contactCount, 2 * (kLevels + 1) * (kLevels + 1));
    EXPECT_EQ(b.contactCount, a.contactCount);
}
