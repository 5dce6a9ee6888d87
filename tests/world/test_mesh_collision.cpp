// Collision data of meshes: the box tree walks, segment tests, collision queries of segments and
// wheels, and the reception of projected shadows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "MeshTest.h"
#include "kdata/KDemoMeshes.h"
#include "world/GSegment.h"
#include "world/GShadow.h"

using namespace kdata;

namespace {

// The demo terrain's mesh surface over (x, y): its grid of 40 cells of 15 units from -300, each
// cell's corners a (x0, y0), b (x1, y0), c (x0, y1), e (x1, y1) making the triangles a-b-c and
// c-b-e, with the valley's heights at the corners.
double DemoTerrainMeshHeight(float x, float y)
{
    const int i = std::clamp(static_cast<int>(std::floor((x + 300.0f) / 15.0f)), 0, 39);
    const int j = std::clamp(static_cast<int>(std::floor((y + 300.0f) / 15.0f)), 0, 39);
    const float x0 = -300.0f + 15.0f * static_cast<float>(i), y0 = -300.0f + 15.0f * static_cast<float>(j);
    const double fx = (x - x0) / 15.0, fy = (y - y0) / 15.0;
    const double ha = DemoValleyHeight(x0, y0), hb = DemoValleyHeight(x0 + 15.0f, y0);
    const double hc = DemoValleyHeight(x0, y0 + 15.0f), he = DemoValleyHeight(x0 + 15.0f, y0 + 15.0f);
    if (fx + fy <= 1.0) return ha + fx * (hb - ha) + fy * (hc - ha);
    return he + (1.0 - fx) * (hc - he) + (1.0 - fy) * (hb - he);
}

// One triangle of collision over the unit corner of the ground plane, normal +z, with a flag.
KMeshDesc Triangle(uint8_t flags = 1, bool withNormals = true)
{
    KMeshDesc d;
    d.positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    if (withNormals) d.normals.assign(3, {0, 0, 1});
    d.patches.push_back({0, 3, 0, {{2, {0, 1, 2}}}});
    d.withCollision = true;
    d.collision.triangles = {{0, 1, 2}};
    d.collision.flags = {flags};
    return d;
}

GSegment Segment(const GVector& a, const GVector& b)
{
    GSegment s;
    s.Set(a, b);
    return s;
}

GCollisionQuery SegmentQuery(const GVector& a, const GVector& b)
{
    GCollisionQuery q;
    q.segment.Set(a, b);
    q.bestNumerator = 1e11f;
    q.bestDenominator = 1.0f;
    return q;
}

float Fraction(const GCollisionQuery& q) { return q.bestNumerator / q.bestDenominator; }

GCollisionQuery WheelQuery(const GVector& centre, float radius, float halfWidth,
                           const GVector& up = {0, 0, 1}, const GVector& axle = {1, 0, 0})
{
    GCollisionQuery q;
    q.kind = GCollisionQuery::kWheel;
    q.point0 = centre;
    q.point1 = up;
    q.point2 = axle;
    q.radius = radius;
    q.radiusSq = radius * radius;
    q.halfWidth = halfWidth;
    return q;
}

} // namespace

TEST(SegmentBox, EntryPointsFromEitherEnd)
{
    const GVector lo{0, 0, 0}, hi{1, 1, 1};
    struct Case {
        const char* what;
        GVector a, b;
        int touches;
    };
    const Case cases[] = {
        {"start inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, 1},
        {"end inside", {-3, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1},
        {"through two faces", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 1},
        {"diagonal through a corner region", {-1, -1, -1}, {2, 2, 2}, 1},
        {"along a face plane", {-1, 1, 0.5f}, {2, 1, 0.5f}, 1},
        {"parallel, outside on another axis", {-1, 1.5f, 0.5f}, {2, 1.5f, 0.5f}, 0},
        {"pointing away", {-1, 0.5f, 0.5f}, {-3, 0.5f, 0.5f}, 0},
        {"stops short", {-3, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, 0},
        {"passes beside the corner", {-1, 0.5f, 0.5f}, {0.5f, 2.5f, 0.5f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GMesh::SegmentOverlapsBox(lo, hi, Segment(c.a, c.b)), c.touches) << c.what;
}

// The segment cases against one triangle with normal +z: TestSegment blocks a segment running
// along the normal, Collide reports one running against it.
TEST_F(MeshTest, SegmentCasesAgainstOneTriangle)
{
    GMesh* mesh = Load(MeshPayload(Triangle()));
    GNode* n = NodeWith(mesh);
    struct Case {
        const char* what;
        GVector a, b;
        int blocks;      // TestSegment answers 0
        int collides;    // Collide reports a hit
        float fraction;
    };
    const Case cases[] = {
        {"down, against the normal", {1, 1, 2}, {1, 1, -2}, 0, 1, 0.5f},
        {"up, along the normal", {1, 1, -2}, {1, 1, 2}, 1, 0, 0},
        {"beside the triangle", {3, 3, 2}, {3, 3, -2}, 0, 0, 0},
        {"through its edge", {2, 2, 1}, {2, 2, -3}, 0, 1, 0.25f},
        {"through its edge, upwards", {2, 2, -1}, {2, 2, 3}, 1, 0, 0},
        {"ends above the plane", {1, 1, 2}, {1, 1, 0.5f}, 0, 0, 0},
        {"starts on the plane", {1, 1, 0}, {1, 1, -2}, 0, 0, 0},
        {"parallel to the plane", {-1, 1, 0.5f}, {5, 1, 0.5f}, 0, 0, 0},
        {"slanted down", {-1, 1, 1}, {3, 1, -1}, 0, 1, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesh->TestSegment(n, Segment(c.a, c.b)), c.blocks ? 0 : 1) << c.what;
        GCollisionQuery q = SegmentQuery(c.a, c.b);
        mesh->Collide(n, q);
        EXPECT_EQ(q.hit, c.collides) << c.what;
        if (c.collides) {
            EXPECT_NEAR(Fraction(q), c.fraction, 1e-5f) << c.what;
            EXPECT_EQ(q.material, 1) << c.what;
            EXPECT_NEAR(q.normal.z, 1.0f, 1e-6f) << c.what;
            EXPECT_NEAR(q.planeDistance, 0.0f, 1e-6f) << c.what;
        }
    }
}

// Flag 0x40: no segment blocking, but still a collision (with the flag in the material bits).
// Meshes without normals or without collision data block nothing; Collide leaves the query.
TEST_F(MeshTest, FlaggedTrianglesAndMeshesWithoutData)
{
    const GVector up0{1, 1, -2}, up1{1, 1, 2};
    GMesh* flagged = Load(MeshPayload(Triangle(0x40 | 3)));
    GNode* f = NodeWith(flagged);
    EXPECT_EQ(flagged->TestSegment(f, Segment(up0, up1)), 1);
    GCollisionQuery q = SegmentQuery(up1, up0);
    flagged->Collide(f, q);
    EXPECT_EQ(q.hit, 1);
    EXPECT_EQ(q.material, 0x43);

    GMesh* bare = Load(MeshPayload(Triangle(1, false)));
    EXPECT_EQ(bare->TestSegment(NodeWith(bare), Segment(up0, up1)), 1);

    KMeshDesc d = Triangle();
    d.withCollision = false;
    GMesh* none = Load(MeshPayload(d));
    GNode* nn = NodeWith(none);
    EXPECT_EQ(none->TestSegment(nn, Segment(up0, up1)), 1);
    GCollisionQuery untouched = SegmentQuery(up1, up0);
    none->Collide(nn, untouched);
    EXPECT_EQ(untouched.hit, 0);
    EXPECT_EQ(untouched.bestNumerator, 1e11f);
}

// On the ground with a box: the nearest of several crossings wins, a nearer answer already held
// is kept, and the answer is given in world space for a moved and turned node.
TEST_F(MeshTest, CollideKeepsTheNearestHitInWorldSpace)
{
    GMesh* mesh = Load(MeshPayload(DemoGroundAndBox(16.0f, 4.0f)));
    GNode* n = NodeWith(mesh);
    GCollisionQuery q = SegmentQuery({0.5f, 0.5f, 10}, {0.5f, 0.5f, -10});
    mesh->Collide(n, q);
    ASSERT_EQ(q.hit, 1);
    EXPECT_NEAR(Fraction(q), 6.0f / 20.0f, 1e-5f);   // the box top at z 4, not the ground
    EXPECT_EQ(q.material, 2);

    GCollisionQuery nearer = SegmentQuery({0.5f, 0.5f, 10}, {0.5f, 0.5f, -10});
    nearer.bestNumerator = 0.1f;
    mesh->Collide(n, nearer);
    EXPECT_EQ(nearer.hit, 0);
    EXPECT_EQ(nearer.bestNumerator, 0.1f);

    // Turned a quarter about z and lifted by 3: the box's +x face now faces +y.
    Matrix34 m = IdentityMatrix34();
    m.R.m[0] = 0; m.R.m[1] = 1; m.R.m[3] = -1; m.R.m[4] = 0;
    m.t = {0, 0, 3};
    n->SetLocalMatrix(m);
    GCollisionQuery side = SegmentQuery({0.5f, 10, 5}, {0.5f, -10, 5});
    mesh->Collide(n, side);
    ASSERT_EQ(side.hit, 1);
    EXPECT_NEAR(Fraction(side), 8.0f / 20.0f, 1e-5f);
    EXPECT_NEAR(side.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(side.planeDistance, 2.0f, 1e-5f);
    GCollisionQuery ground = SegmentQuery({10, 10, 5}, {10, 10, -5});
    mesh->Collide(n, ground);
    ASSERT_EQ(ground.hit, 1);
    EXPECT_NEAR(ground.planeDistance, 3.0f, 1e-5f);
}

// Crossings of equal fraction keep the first triangle tried, and the triangles are tried from the
// last of the tree's order: of three triangles lying on each other, the ground material is the
// one of the triangle that the box walk collects last.
TEST_F(MeshTest, EqualCrossingsKeepTheTriangleLastInTheTreeOrder)
{
    KMeshDesc d = Triangle();
    d.collision.triangles = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    d.collision.flags = {3, 5, 7};
    GMesh* mesh = Load(MeshPayload(d));
    ASSERT_EQ(mesh->triangleCount, 3);
    GNode* n = NodeWith(mesh);
    GCollisionQuery q = SegmentQuery({1, 1, 5}, {1, 1, -5});
    mesh->Collide(n, q);
    ASSERT_EQ(q.hit, 1);
    EXPECT_NEAR(Fraction(q), 0.5f, 1e-6f);
    ASSERT_EQ(mesh->CollectTriangles({1, 1, 0}, {0, 0, 5}, 1), 3);
    const std::vector<uint32_t>& order = mesh->CollectedTriangles();
    EXPECT_NE(mesh->triangleFlags[order.front()], mesh->triangleFlags[order.back()]);
    EXPECT_EQ(q.material, mesh->triangleFlags[order.back()]);
}

// A terrain of 2048 triangles has a box tree many levels deep: vertical queries find its
// (planar) height everywhere, segments from below are blocked, and a short segment that starts
// inside a leaf's box still reaches that leaf.
TEST_F(MeshTest, DeepTreeAnswersVerticalQueries)
{
    auto height = [](float x, float y) { return 0.25f * x - 0.125f * y + 3.0f; };
    GMesh* mesh = Load(MeshPayload(PatchedTerrain(32, 2.0f, 8, height)));
    ASSERT_TRUE(mesh->HasCollision());
    GNode* n = NodeWith(mesh);
    for (float x : {-31.9f, -17.3f, 0.0f, 0.7f, 12.5f, 31.9f})
        for (float y : {-31.9f, -2.2f, 4.0f, 29.1f}) {
            GCollisionQuery q = SegmentQuery({x, y, 100}, {x, y, -100});
            mesh->Collide(n, q);
            ASSERT_EQ(q.hit, 1) << x << "," << y;
            EXPECT_NEAR(100.0f - 200.0f * Fraction(q), height(x, y), 1e-4f) << x << "," << y;
            EXPECT_EQ(mesh->TestSegment(n, Segment({x, y, -100}, {x, y, 100})), 0);
            GCollisionQuery shortOne = SegmentQuery({x, y, height(x, y) + 0.01f}, {x, y, height(x, y) - 0.01f});
            mesh->Collide(n, shortOne);
            EXPECT_EQ(shortOne.hit, 1) << x << "," << y;
        }
    GCollisionQuery outside = SegmentQuery({40, 0, 100}, {40, 0, -100});
    mesh->Collide(n, outside);
    EXPECT_EQ(outside.hit, 0);
}

// The demo's own terrain, hills and all: a vertical query anywhere, on a vertex or inside a cell
// on either side of its diagonal, lands on the plane of the triangle under the point.
TEST_F(MeshTest, VerticalQueriesFollowTheDemoTerrain)
{
    GMesh* mesh = Load(MeshPayload(DemoTerrainMesh()));
    ASSERT_TRUE(mesh->HasCollision());
    GNode* n = NodeWith(mesh);
    auto expected = DemoTerrainMeshHeight;
    struct Case {
        const char* what;
        float x, y;
    };
    const Case cases[] = {
        {"valley floor, centre", 0.0f, 0.0f},
        {"valley floor, in a cell", 37.3f, -81.6f},
        {"a vertex on the hills", -255.0f, 240.0f},
        {"where the slope starts", 160.2f, 40.7f},
        {"hills, below a cell's diagonal", 212.3f, -173.9f},
        {"hills, above a cell's diagonal", 223.8f, -162.1f},
        {"hills, on a cell's edge", -251.7f, 225.0f},
        {"near the corner", -296.5f, -291.2f},
        {"near the far edge", 299.4f, 13.7f},
    };
    const float top = 300.0f, bottom = -100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double want = expected(c.x, c.y);
        GCollisionQuery q = SegmentQuery({c.x, c.y, top}, {c.x, c.y, bottom});
        mesh->Collide(n, q);
        ASSERT_EQ(q.hit, 1);
        EXPECT_NEAR(top + (bottom - top) * Fraction(q), want, 1e-4);
    }
    // The cases reach well up the hills and the rim, so a flat answer could not pass.
    EXPECT_GT(expected(-296.5f, -291.2f), 25.0);
}

// The height grid only skips walks that could find nothing: random segments over the demo
// terrain (flying above it, crossing it, under it, leaving its extent, vertical) get the same
// segment tests and the same nearest hit, bit for bit, with the grid as with the tree alone, on
// the node as loaded and moved and turned. Most segments flying above must skip the walk, or the
// comparison would prove nothing about the grid.
TEST_F(MeshTest, HeightGridAnswersAsTheTreeWalk)
{
    GMesh* mesh = Load(MeshPayload(DemoTerrainMesh()));
    ASSERT_TRUE(mesh->HasCollision());
    ASSERT_FALSE(mesh->heightGrid.top.empty());
    const GMesh::HeightGrid grid = mesh->heightGrid;
    GNode* n = NodeWith(mesh);

    enum Kind { kAbove, kCrossing, kBelow, kOutside, kVertical, kKinds };
    const char* names[kKinds] = {"above", "crossing", "below", "outside", "vertical"};
    std::mt19937 rng(1234);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int skipped[kKinds] = {}, cases[kKinds] = {};

    Matrix34 turned = IdentityMatrix34();
    turned.R.m[0] = 0.6f; turned.R.m[1] = 0.8f; turned.R.m[3] = -0.8f; turned.R.m[4] = 0.6f;
    turned.t = {40, -25, 7};
    for (const Matrix34& m : {IdentityMatrix34(), turned}) {
        n->SetLocalMatrix(m);
        n->UpdateInverseWorld();
        for (int i = 0; i < 2000; ++i) {
            const Kind kind = static_cast<Kind>(i % kKinds);
            const float x = uniform(-295, 295), y = uniform(-295, 295);
            // The surface the mesh is, which between its corners is not quite the valley's curve.
            const float ground = static_cast<float>(DemoTerrainMeshHeight(x, y));
            const float step = uniform(0.05f, 3.0f);
            GVector a{x, y, 0}, b{x + uniform(-step, step), y + uniform(-step, step), 0};
            switch (kind) {
            case kAbove: a.z = ground + uniform(0.0f, 15.0f); b.z = a.z + uniform(-step, step); break;
            case kCrossing: a.z = ground + uniform(0.0f, 2.0f); b.z = ground - uniform(0.0f, 2.0f); break;
            case kBelow: a.z = ground - uniform(0.5f, 10.0f); b.z = a.z + uniform(-step, step); break;
            case kOutside:
                a.x = uniform(296, 310) * (i % 2 ? 1 : -1);
                a.z = DemoValleyHeight(std::clamp(a.x, -300.0f, 300.0f), y) + uniform(-1.0f, 5.0f);
                b = {a.x + uniform(-step, step), y, a.z - uniform(0.0f, 6.0f)};
                break;
            default: b = {x, y, ground - uniform(-3.0f, 3.0f)}; a.z = ground + uniform(-1.0f, 8.0f); break;
            }
            // Through the node's matrix, so that the mesh-space segment is the one drawn above.
            a = TransformPoint(n->world, a);
            b = TransformPoint(n->world, b);

            mesh->heightGrid = grid;
            n->UpdateInverseWorld();
            const GVector la = TransformPoint(n->inverseWorld, a), lb = TransformPoint(n->inverseWorld, b);
            const bool skips = mesh->SegmentClearsGround(la, lb);
            GCollisionQuery withGrid = SegmentQuery(a, b);
            mesh->Collide(n, withGrid);
            const int passesWithGrid = mesh->TestSegment(n, Segment(b, a));
            mesh->heightGrid = GMesh::HeightGrid{};
            GCollisionQuery walked = SegmentQuery(a, b);
            mesh->Collide(n, walked);
            const int passesWalked = mesh->TestSegment(n, Segment(b, a));

            SCOPED_TRACE(testing::Message() << names[kind] << " " << i);
            ASSERT_EQ(withGrid.hit, walked.hit);
            ASSERT_EQ(withGrid.bestNumerator, walked.bestNumerator);
            ASSERT_EQ(withGrid.bestDenominator, walked.bestDenominator);
            ASSERT_EQ(withGrid.material, walked.material);
            ASSERT_EQ(passesWithGrid, passesWalked);
            if (skips) {
                ASSERT_EQ(walked.hit, 0);
            }
            ++cases[kind];
            skipped[kind] += skips;
        }
    }
    EXPECT_GT(skipped[kAbove], cases[kAbove] / 2) << skipped[kAbove] << " of " << cases[kAbove];
    EXPECT_EQ(skipped[kCrossing], 0);
    EXPECT_EQ(skipped[kBelow], 0);
    mesh->heightGrid = grid;

    // A mesh of one triangle has no grid and still answers from its tree.
    GMesh* small = Load(MeshPayload(Triangle()));
    EXPECT_TRUE(small->heightGrid.top.empty());
    GCollisionQuery q = SegmentQuery({1, 1, 5}, {1, 1, -5});
    small->Collide(NodeWith(small), q);
    EXPECT_EQ(q.hit, 1);
}

// A cell's bound is never below any point of any triangle over the cell, thin and steep ones
// included: slivers standing on flat ground of 512 triangles over 0..10000 (64 cells from -1, a
// margin of 1, so (5000, 5000) is a cell corner) over cell corners, edges and centres. Every
// sampled point of the sliver lies under its cell's bound, and vertical segments from above down
// to just over the ground find the sliver with the grid as the tree walk alone does.
TEST_F(MeshTest, HeightGridStaysAboveThinAndSteepTriangles)
{
    const double cell = 10002.0 / 64.0;
    const double corner = 5000.0, edge = 5000.0 + 0.5 * cell, centre = 5000.0 + 0.5 * cell;
    const double r = std::sqrt(0.5);
    struct Sliver {
        const char* what;
        double cx, cy;   // where it stands
        double ux, uy;   // its long axis
        double length, width, rise;
        bool along;      // rising along its length (else across it, from its long edge)
    };
    const Sliver slivers[] = {
        {"over a corner, diagonal, rising across (30 x 2.5, 100 high)", corner, corner, r, -r, 30, 2.5, 100, false},
        {"over a corner, along x, rising across", corner, corner, 1, 0, 30, 2.5, 100, false},
        {"over a corner, rising along its length", corner, corner, r, r, 30, 1.0, 100, true},
        {"over a corner, a hair thin", corner, corner, r, -r, 30, 0.01, 40, false},
        {"over a corner, wide enough to count as a plane", corner, corner, r, -r, 30, 4.0, 100, false},
        {"over an edge's middle, across the edge", corner, edge, 1, 0, 30, 2.5, 100, false},
        {"over an edge's middle, along the edge", corner, edge, 0, 1, 30, 2.5, 100, false},
        {"over a cell's centre", centre, centre, r, -r, 30, 2.5, 100, false},
        {"standing upright over a corner", corner, corner, 1, 0, 30, 0.0, 100, false},
    };
    for (const Sliver& s : slivers) {
        SCOPED_TRACE(s.what);
        KMeshDesc d = PatchedTerrain(16, 625.0f, 16, [](float, float) { return 0.0f; });
        for (auto& p : d.positions) p[0] += 5000.0f, p[1] += 5000.0f;
        // Corners in double, the across axis v = (-uy, ux); the long edge low, 0.35 of the width
        // on the far side of the point it stands on; wound to face up, as the walk meets only a
        // triangle's front.
        const double vx = -s.uy, vy = s.ux, h = 0.5 * s.length;
        double corners[3][3];
        if (s.along) {
            const double w = 0.5 * s.width;
            const double c[3][3] = {{s.cx - h * s.ux + w * vx, s.cy - h * s.uy + w * vy, 0},
                                    {s.cx - h * s.ux - w * vx, s.cy - h * s.uy - w * vy, 0},
                                    {s.cx + h * s.ux, s.cy + h * s.uy, s.rise}};
            std::memcpy(corners, c, sizeof c);
        } else {
            const double a = 0.35 * s.width, b = s.width - a;
            const double c[3][3] = {{s.cx - a * vx - h * s.ux, s.cy - a * vy - h * s.uy, 0},
                                    {s.cx - a * vx + h * s.ux, s.cy - a * vy + h * s.uy, 0},
                                    {s.cx + b * vx, s.cy + b * vy, s.rise}};
            std::memcpy(corners, c, sizeof c);
        }
        const auto first = static_cast<uint16_t>(d.positions.size());
        GVector v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = {static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1]), static_cast<float>(corners[k][2])};
            d.positions.push_back({v[k].x, v[k].y, v[k].z});
            d.normals.push_back({0, 0, 1});
            d.uv1.push_back({0, 0});
        }
        d.collision.triangles.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2)});
        d.collision.flags.push_back(1);
        GMesh* mesh = Load(MeshPayload(d));
        ASSERT_TRUE(mesh->HasCollision());
        ASSERT_EQ(mesh->triangleCount, 513);
        const GMesh::HeightGrid grid = mesh->heightGrid;
        ASSERT_EQ(grid.gx, 64);
        ASSERT_NEAR(grid.minX, -1.0f, 1e-4f);
        GNode* n = NodeWith(mesh);

        int found = 0;
        constexpr int kSteps = 60;
        for (int i = 0; i <= kSteps; ++i)
            for (int j = 0; i + j <= kSteps; ++j) {
                const float a = static_cast<float>(i) / kSteps, b = static_cast<float>(j) / kSteps, c = 1.0f - a - b;
                const GVector p{a * v[0].x + b * v[1].x + c * v[2].x, a * v[0].y + b * v[1].y + c * v[2].y,
                                a * v[0].z + b * v[1].z + c * v[2].z};
                // The point's cell as the grid's lookup finds it.
                const int ci = static_cast<int>((p.x - grid.minX) * grid.cellsPerX);
                const int cj = static_cast<int>((p.y - grid.minY) * grid.cellsPerY);
                ASSERT_GE(grid.top[static_cast<size_t>(cj) * grid.gx + ci], p.z) << p.x << ", " << p.y;
            }
        // Vertical segments over the sliver (the three points beside the corner among
        // them) down to 2, over the flat ground's bound.
        std::vector<GVector> probes;
        for (double dd : {0.01, 0.1, 0.3}) probes.push_back({static_cast<float>(s.cx - dd), static_cast<float>(s.cy - dd), 0});
        for (int i = 1; i < 20; ++i)
            for (int j = 1; i + j < 20; ++j) {
                const float a = i / 20.0f, b = j / 20.0f, c = 1.0f - a - b;
                probes.push_back({a * v[0].x + b * v[1].x + c * v[2].x, a * v[0].y + b * v[1].y + c * v[2].y, 0});
            }
        for (const GVector& p : probes) {
            mesh->heightGrid = grid;
            GCollisionQuery withGrid = SegmentQuery({p.x, p.y, 150}, {p.x, p.y, 2});
            mesh->Collide(n, withGrid);
            mesh->heightGrid = GMesh::HeightGrid{};
            GCollisionQuery walked = SegmentQuery({p.x, p.y, 150}, {p.x, p.y, 2});
            mesh->Collide(n, walked);
            ASSERT_EQ(withGrid.hit, walked.hit) << p.x << ", " << p.y << ": " << 150 - 148 * Fraction(walked);
            ASSERT_EQ(withGrid.bestNumerator, walked.bestNumerator);
            found += walked.hit;
        }
        mesh->heightGrid = grid;
        // The probes found the sliver wherever it is not upright, so the comparison says something.
        if (s.width > 0.0) {
            EXPECT_GT(found, static_cast<int>(probes.size()) / 2) << found << " of " << probes.size();
        }
    }
}

// A collision vertex near the end of the float range makes the mesh's extent, widened by the
// grid's margin, infinite: such a mesh gets no grid, and its segment tests go to the tree.
TEST_F(MeshTest, MeshWithoutAFiniteExtentGetsNoHeightGrid)
{
    for (float far : {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(far);
        KMeshDesc d = DemoTerrainMesh();
        d.positions[0][0] = far;
        d.positions[1][1] = far;
        GMesh* mesh = Load(MeshPayload(d));
        ASSERT_TRUE(mesh->HasCollision());
        EXPECT_TRUE(mesh->heightGrid.top.empty());
        EXPECT_FALSE(mesh->SegmentClearsGround({0, 0, 500}, {1, 1, 499}));
        GCollisionQuery q = SegmentQuery({10, 10, 500}, {10, 10, -500});
        mesh->Collide(NodeWith(mesh), q);
        EXPECT_EQ(q.hit, 1);
    }
}

// A box reaching more triangles than the old fixed list held collects every one of them, with
// its full number.
TEST_F(MeshTest, CollectedTriangleListGrowsPastTwentyThousand)
{
    GMesh* mesh = Load(MeshPayload(PatchedTerrain(128, 1.0f, 16, [](float, float) { return 0.0f; })));
    ASSERT_EQ(mesh->triangleCount, 32768);
    EXPECT_EQ(mesh->CollectTriangles({0, 0, 0}, {100, 100, 1}, 1), 32768);
    std::vector<uint32_t> got = mesh->CollectedTriangles();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got.front(), 0u);
    EXPECT_EQ(got.back(), 32767u);
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
}

// Wheels: the depth the disc must rise along its suspension to leave the ground, on flat and
// sloping ground; none when it hangs clear; a node squeezed flat is left out.
TEST_F(MeshTest, WheelQueriesGiveTheDepthAlongTheSuspension)
{
    GMesh* flat = Load(MeshPayload(DemoGroundAndBox(16.0f, 2.0f)));
    GNode* n = NodeWith(flat);
    GCollisionQuery q = WheelQuery({5, 5, 0.3f}, 0.5f, 0.2f);
    flat->Collide(n, q);
    ASSERT_EQ(q.hit, 1);
    EXPECT_NEAR(q.depth, 0.2f, 1e-5f);
    EXPECT_EQ(q.material, 1);
    EXPECT_NEAR(q.normal.z, 1.0f, 1e-6f);

    GCollisionQuery clear = WheelQuery({5, 5, 0.6f}, 0.5f, 0.2f);
    flat->Collide(n, clear);
    EXPECT_EQ(clear.hit, 0);
    EXPECT_EQ(clear.depth, -1e11f);

    // Half on the box (top at z 2): the box pushes deeper than the ground.
    GCollisionQuery onBox = WheelQuery({0.5f, 0, 2.1f}, 0.5f, 0.2f);
    flat->Collide(n, onBox);
    ASSERT_EQ(onBox.hit, 1);
    EXPECT_NEAR(onBox.depth, 0.4f, 1e-5f);
    EXPECT_EQ(onBox.material, 2);

    // Ground rising along y by 1 in 2; the wheel rolls along y (axle x).
    GMesh* slope = Load(MeshPayload(PatchedTerrain(8, 2.0f, 4, [](float, float y) { return 0.5f * y; })));
    GNode* s = NodeWith(slope);
    GCollisionQuery up = WheelQuery({0.3f, 1.0f, 0.6f}, 0.5f, 0.2f);
    slope->Collide(s, up);
    ASSERT_EQ(up.hit, 1);
    const float k = std::sqrt(1.25f);
    const float distance = (0.6f - 0.5f * 1.0f) / k;   // centre above the plane, along its normal
    EXPECT_NEAR(up.depth, (0.5f - distance) * k, 1e-4f);
    EXPECT_NEAR(up.normal.y, -0.5f / k, 1e-5f);

    Matrix34 squeezed = IdentityMatrix34();
    squeezed.R.m[8] = 0.0f;
    n->SetLocalMatrix(squeezed);
    GCollisionQuery skipped = WheelQuery({5, 5, 0.0f}, 0.5f, 0.2f);
    flat->Collide(n, skipped);
    EXPECT_EQ(skipped.hit, 0);
    GCollisionQuery segment = SegmentQuery({1, 1, 2}, {1, 1, -2});
    flat->Collide(n, segment);
    EXPECT_EQ(segment.hit, 0);
}

// The node walk hands a query to every collidable child except the one to skip.
TEST_F(MeshTest, CollideWithQuerySkipsTheQueryNode)
{
    GMesh* mesh = Load(MeshPayload(Triangle(5)));
    GNode* root = NodeWith(nullptr);
    root->flags |= kNodeSubtreeCollidable;
    root->radius = 10.0f;
    auto* low = new GNode(&app);
    auto* high = new GNode(&app);
    root->AttachChild(low, 0);
    root->AttachChild(high, 0);
    for (GNode* c : {low, high}) {
        c->SetObject(mesh);
        c->flags |= kNodeCollidable | kNodeSubtreeCollidable;
        c->radius = 10.0f;
    }
    Matrix34 lift = IdentityMatrix34();
    lift.t = {0, 0, 1};
    high->SetLocalMatrix(lift);
    for (GNode* skip : {static_cast<GNode*>(nullptr), high}) {
        GCollisionQuery q = SegmentQuery({1, 1, 3}, {1, 1, -1});
        q.segment.skip = skip;
        root->CollideWithQuery(q);
        ASSERT_EQ(q.hit, 1);
        EXPECT_NEAR(Fraction(q), skip ? 0.75f : 0.5f, 1e-5f);
    }
}

// A wheel query visits only subtrees whose bounding sphere its disc can reach, as a segment
// query does: a mesh left outside its node's sphere is not asked, nor are a rejected node's
// children.
TEST_F(MeshTest, WheelQueryRejectsSubtreesOutsideTheirSphere)
{
    GMesh* mesh = Load(MeshPayload(Triangle(5)));
    GNode* root = NodeWith(nullptr);
    root->flags |= kNodeSubtreeCollidable;
    auto* child = new GNode(&app);
    root->AttachChild(child, 0);
    child->SetObject(mesh);
    child->flags |= kNodeCollidable | kNodeSubtreeCollidable;
    child->radius = 100.0f;
    // The wheel (radius 0.5, half width 0.2: it reaches sqrt(0.29) = 0.539 from its centre)
    // presses 0.2 into the triangle; the root sits at the origin, 2.083 from (2, 0.5, 0.3).
    struct Case {
        const char* what;
        float rootRadius;
        GVector centre;
        int hit;
    };
    const Case cases[] = {
        {"well inside the sphere", 10.0f, {2, 0.5f, 0.3f}, 1},
        {"disc edge just reaches the sphere", 1.56f, {2, 0.5f, 0.3f}, 1},
        {"disc just short of the sphere", 1.53f, {2, 0.5f, 0.3f}, 0},
        {"centre inside a small sphere", 0.8f, {0.5f, 0.5f, 0.3f}, 1},
        {"far from a small sphere", 0.8f, {3, 0.5f, 0.3f}, 0},
    };
    for (const Case& c : cases) {
        root->radius = c.rootRadius;
        GCollisionQuery q = WheelQuery(c.centre, 0.5f, 0.2f);
        q.depth = -1e11f;
        root->CollideWithQuery(q);
        EXPECT_EQ(q.hit, c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(q.depth, 0.2f, 1e-5f) << c.what;
            EXPECT_EQ(q.material, 5) << c.what;
        }
    }
}

// ---- shadow reception ----

class MeshShadowTest : public MeshTest {
protected:
    MeshShadowTest() { app.shadow = &shadow; }

    // u and v run 0..1 over x and y in -4..4; w runs 0..1 from z = top down to z = top - 4.
    static GShadowVolume Volume(float top = 2.0f)
    {
        GShadowVolume v{};
        v.planeNormals[0] = {0.125f, 0, 0};
        v.planeDistances[0] = 0.5f;
        v.planeNormals[1] = {0, 0.125f, 0};
        v.planeDistances[1] = 0.5f;
        v.planeNormals[2] = {0, 0, -0.25f};
        v.planeDistances[2] = 0.25f * top;
        v.directions[2] = {0, 0, -0.25f};
        return v;
    }
    static void Corners(float top, GVector out[8])
    {
        for (int c = 0; c < 8; ++c)
            out[c] = {c & 1 ? 4.0f : -4.0f, c & 2 ? 4.0f : -4.0f, c & 4 ? top - 4.0f : top};
    }
    int Receive(GMesh* mesh, GNode* n, float top = 2.0f)
    {
        GVector corners[8];
        Corners(top, corners);
        return mesh->ReceiveShadow(Volume(top), corners, n);
    }

    GShadow shadow;
};

TEST_F(MeshShadowTest, GroundInsideTheVolumeTakesLiftedFadingTriangles)
{
    KMeshDesc d = Triangle();
    d.positions = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    GMesh* mesh = Load(MeshPayload(d));
    GNode* n = NodeWith(mesh);
    EXPECT_EQ(Receive(mesh, n), 1);
    GShadowLists& lists = shadow.lists;
    ASSERT_EQ(lists.vertexCount, 3);
    EXPECT_NEAR(lists.positions[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(lists.positions[0].z, 0.02f, 1e-6f);   // 0.01 along the normal, then 0.01 up
    EXPECT_NEAR(lists.texCoords[0], 0.375f, 1e-6f);
    EXPECT_NEAR(lists.texCoords[1], 0.375f, 1e-6f);
    EXPECT_NEAR(lists.Alpha(0), 0.5f, 1e-6f);           // w 0.5 at z 0

    // The visited vertices were forgotten: the same pass again gives the same triangle.
    EXPECT_EQ(Receive(mesh, n), 1);
    ASSERT_EQ(lists.vertexCount, 6);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lists.positions[3 + i].y, lists.positions[i].y);
}

TEST_F(MeshShadowTest, ClippingAndRejection)
{
    struct Case {
        const char* what;
        std::vector<std::array<float, 3>> positions;
        uint8_t flags;
        int vertices;
        int answer;
    };
    // With top 2: w = (2 - z) / 4, so z 6 gives w -1 and z 0 gives 0.5.
    const Case cases[] = {
        {"three w below 0: dropped", {{-1, -1, 3}, {1, -1, 3}, {-1, 1, 3}}, 1, 0, 1},
        {"one w -1, two 0.5: two triangles", {{-1, -1, 6}, {1, -1, 0}, {-1, 1, 0}}, 1, 6, 1},
        {"two w -1, one 0.5: shrunk", {{-1, -1, 6}, {1, -1, 6}, {-1, 1, 0}}, 1, 3, 1},
        {"one beyond the far end: two triangles", {{-1, -1, -6}, {1, -1, 0}, {-1, 1, 0}}, 1, 6, 1},
        {"across both ends: a pentagon", {{-1, -1, 6}, {1, -1, 0}, {-1, 1, -6}}, 1, 9, 1},
        {"facing away from the light", {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}}, 1, 0, 1},
        {"flag 0x40 takes no shadow", {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, 0x41, 0, 1},
        {"beside the image", {{5, -1, 0}, {7, -1, 0}, {5, 1, 0}}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        KMeshDesc d = Triangle(c.flags);
        d.positions = c.positions;
        GMesh* mesh = Load(MeshPayload(d));
        shadow.lists.vertexCount = 0;
        EXPECT_EQ(Receive(mesh, NodeWith(mesh)), c.answer) << c.what;
        ASSERT_EQ(shadow.lists.vertexCount, c.vertices) << c.what;
        for (int v = 0; v < shadow.lists.vertexCount; ++v) {
            EXPECT_GE(shadow.lists.Alpha(v), -1e-6f) << c.what;
            EXPECT_LE(shadow.lists.Alpha(v), 1.0f + 1e-6f) << c.what;
        }
    }
}

// The lists' end: past 14988 vertices the mesh answers 0 (the caller stops offering the volume);
// a mesh without collision data receives nothing and lets the walk go on.
TEST_F(MeshShadowTest, FullListsStopTheWalkAMeshWithoutDataDoesNot)
{
    KMeshDesc d = Triangle();
    d.positions = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    GMesh* mesh = Load(MeshPayload(d));
    GNode* n = NodeWith(mesh);
    shadow.lists.vertexCount = 14985;
    EXPECT_EQ(Receive(mesh, n), 1);
    EXPECT_EQ(shadow.lists.vertexCount, 14988);
    EXPECT_EQ(Receive(mesh, n), 0);
    EXPECT_EQ(shadow.lists.vertexCount, 14991);
    EXPECT_EQ(Receive(mesh, n), 0);   // full: nothing more is appended
    EXPECT_EQ(shadow.lists.vertexCount, 14991);

    d.withCollision = false;
    GMesh* none = Load(MeshPayload(d));
    shadow.lists.vertexCount = 0;
    EXPECT_EQ(Receive(none, NodeWith(none)), 1);
    EXPECT_EQ(shadow.lists.vertexCount, 0);
}
