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
