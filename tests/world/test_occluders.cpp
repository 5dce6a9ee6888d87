#include <algorithm>
#include <memory>
#include <vector>

#include "ObjectRecordTest.h"
#include "kdata/KOccluderWriter.h"
#include "world/GOccluders.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {

using kdata::KPoint;

Matrix34 At(float x, float y, float z)
{
    Matrix34 m = IdentityMatrix34();
    m.t = {x, y, z};
    return m;
}

// A square of half size s in the plane y = 0, centred on (cx, cz).
std::array<KPoint, 4> Square(float s, float cx = 0.0f, float cz = 0.0f)
{
    return {{{cx - s, 0.0f, cz - s}, {cx + s, 0.0f, cz - s}, {cx + s, 0.0f, cz + s}, {cx - s, 0.0f, cz + s}}};
}

Box3 BoxAt(const GVector& c, float h) { return {{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}}; }

class OccluderTest : public ObjectRecordTest {
protected:
    ~OccluderTest() override
    {
        // Holes before their owners, as a level's objects go.
        while (!quads.empty()) quads.pop_back();
    }
    GQuadOccluder& Quad(const std::array<KPoint, 4>& corners, const Matrix34& placement = IdentityMatrix34())
    {
        quads.push_back(std::make_unique<GQuadOccluder>(&app));
        GQuadOccluder& q = *quads.back();
        EXPECT_EQ(LoadFrom(q, kdata::QuadOccluderPayload(corners)), 1);
        q.Place(placement);
        return q;
    }
    // The volume of the quad for the camera with selectors, as the world's drawing prepares it.
    GOccluderVolume& Build(GQuadOccluder& q, const GVector& eye)
    {
        q.BuildVolume(eye);
        q.volume.UpdateSelectors();
        return q.volume;
    }
    std::vector<std::unique_ptr<GQuadOccluder>> quads;
};

TEST_F(OccluderTest, QuadHidesWhatLiesBehindItFromEitherSide)
{
    GQuadOccluder& wall = Quad(Square(2.0f), At(0.0f, 5.0f, 0.0f));   // the wall stands at y = 5
    EXPECT_FLOAT_EQ(std::fabs(wall.planeNormal.y), 1.0f);
    struct Case {
        GVector eye, box;
        float half;
        int answer;
    };
    const Case cases[] = {
        {{0, -5, 0}, {0, 8, 0}, 0.5f, 2},       // behind
        {{0, -5, 0}, {10, 8, 0}, 0.5f, 0},      // beside
        {{0, -5, 0}, {3, 10, 0}, 0.5f, 1},      // across the edge plane through x = 2 (x = 3 at y = 10)
        {{0, -5, 0}, {0, 2, 0}, 0.5f, 0},       // between the camera and the wall
        {{0, -5, 0}, {0, 5, 0}, 0.5f, 1},       // through the wall's own plane
        {{0, 15, 0}, {0, 2, 0}, 0.5f, 2},       // the camera on the other side
        {{0, 15, 0}, {0, 8, 0}, 0.5f, 0},
        {{0, 15, 0}, {-3, 0, 0}, 0.5f, 1},
    };
    for (const Case& c : cases) {
        const GOccluderVolume& v = Build(wall, c.eye);
        EXPECT_EQ(v.TestBox(BoxAt(c.box, c.half)), c.answer) << c.eye.y << " " << c.box.x << " " << c.box.y;
        // The sphere test and the masked box test of the node walk agree on whole answers.
        uint32_t mask = ~0u;
        EXPECT_EQ(v.TestBoxMasked(c.box, {c.half, c.half, c.half}, mask), c.answer);
    }
    EXPECT_EQ(wall.volume.planeCount, 5);
    EXPECT_EQ(wall.volume.active, 1);
}

TEST_F(OccluderTest, HolesLetThroughWhatLiesInsideThem)
{
    GQuadOccluder& wall = Quad(Square(4.0f), At(0.0f, 5.0f, 0.0f));
    GQuadOccluder& window = Quad(Square(1.0f), At(0.0f, 5.0f, 0.0f));
    wall.AddHole(&window);
    wall.AddHole(&window);   // already a hole: nothing changes
    EXPECT_EQ(wall.volume.firstHole, &window.volume);
    EXPECT_EQ(window.volume.nextHole, nullptr);
    EXPECT_EQ(window.owner, &wall);

    const GOccluderVolume& v = Build(wall, {0, -5, 0});
    EXPECT_EQ(window.volume.active, 1);   // holes are built with their owner
    EXPECT_EQ(v.TestBox(BoxAt({0, 7, 0}, 0.2f)), 0);    // wholly inside the window's volume
    EXPECT_EQ(v.TestBox(BoxAt({1.2f, 7, 0}, 0.3f)), 1); // partly inside it
    EXPECT_EQ(v.TestBox(BoxAt({3, 7, 0}, 0.3f)), 2);    // behind the wall beside the window
}

TEST_F(OccluderTest, HoleAndOwnerLinksSurviveDestructionAndReplacement)
{
    GQuadOccluder& wall = Quad(Square(4.0f));
    GQuadOccluder& a = Quad(Square(1.0f, -2.0f));
    GQuadOccluder& b = Quad(Square(1.0f, 2.0f));
    wall.AddHole(&a);
    wall.AddHole(&b);
    // Placing again does not link an occluder twice: the list stays finite.
    wall.Place(IdentityMatrix34());
    int listed = 0;
    for (GQuadOccluder* q = app.quadOccluders; q && listed < 10; q = q->nextQuad) ++listed;
    EXPECT_EQ(listed, 3);

    // A hole destroyed first leaves its owner's lists; the owner's destruction frees the others.
    quads.erase(quads.begin() + 2);   // b
    EXPECT_EQ(wall.firstHoleOccluder, &a);
    EXPECT_EQ(wall.volume.firstHole, &a.volume);
    EXPECT_EQ(a.nextHoleOccluder, nullptr);
    EXPECT_EQ(a.volume.nextHole, nullptr);
    quads.erase(quads.begin());   // the wall
    EXPECT_EQ(a.owner, nullptr);
    EXPECT_EQ(app.quadOccluders, &a);
    EXPECT_EQ(a.nextQuad, nullptr);
}

// Box occluders placed again, at the head of the list or behind it, stay listed once and
// take the new placement; each leaves the list when destroyed, whatever its place in it.
TEST_F(OccluderTest, BoxOccluderPlacedAgainIsListedOnceAndLeavesWhenDestroyed)
{
    std::vector<std::unique_ptr<GBoxOccluder>> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(std::make_unique<GBoxOccluder>(&app));
        ASSERT_EQ(LoadFrom(*boxes.back(), kdata::BoxOccluderPayload(kdata::BoxOccluderCorners({-1, -1, -1}, {1, 1, 1}))),
                  1);
        boxes.back()->Place(IdentityMatrix34());
    }
    auto listed = [this] {
        std::vector<GBoxOccluder*> out;
        for (GBoxOccluder* b = app.boxOccluders; b && out.size() < 10; b = b->nextBox) out.push_back(b);
        return out;
    };
    GBoxOccluder* a = boxes[0].get();
    GBoxOccluder* b = boxes[1].get();
    GBoxOccluder* c = boxes[2].get();
    EXPECT_EQ(listed(), (std::vector<GBoxOccluder*>{c, b, a}));
    c->Place(At(0.0f, 5.0f, 0.0f));    // already the head
    a->Place(At(0.0f, -5.0f, 0.0f));   // from the tail
    b->Place(At(5.0f, 0.0f, 0.0f));    // from the middle
    EXPECT_EQ(listed(), (std::vector<GBoxOccluder*>{b, a, c}));
    EXPECT_FLOAT_EQ(a->worldCorners[0].y + a->worldCorners[6].y, -10.0f);   // centred on y = -5

    boxes[1].reset();   // b, the head
    EXPECT_EQ(listed(), (std::vector<GBoxOccluder*>{a, c}));
    boxes[2].reset();   // c, the tail
    EXPECT_EQ(listed(), (std::vector<GBoxOccluder*>{a}));
    EXPECT_EQ(a->nextBox, nullptr);
    boxes[0].reset();
    EXPECT_EQ(app.boxOccluders, nullptr);
}

TEST_F(OccluderTest, BoxOccluderVolumeFollowsTheFacesTheCameraSees)
{
    GBoxOccluder box(&app);
    ASSERT_EQ(LoadFrom(box, kdata::BoxOccluderPayload(kdata::BoxOccluderCorners({-1, -1, -1}, {1, 1, 1}))), 1);
    EXPECT_FLOAT_EQ(box.box.maximum.z, 1.0f);
    box.Place(At(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(app.boxOccluders, &box);
    struct Case {
        GVector eye;
        int volumes, planes, edges;
        GVector hidden, seen;
    };
    const Case cases[] = {
        {{0, -10, 0}, 1, 5, 4, {0, 5, 0}, {3, 5, 0}},          // one face
        {{10, -10, 0}, 1, 8, 6, {-4, 4, 0}, {0, 5, 0}},        // two faces, edge-on
        {{10, 10, 10}, 1, 9, 6, {-3, -3, -3}, {-3, -3, 3}},    // corner-on
        {{-10, -10, -10}, 1, 9, 6, {3, 3, 3}, {-3, 3, 3}},
        {{0.5f, 0, 0}, 0, 0, 0, {}, {}},                       // inside: nothing hidden
    };
    for (const Case& c : cases) {
        ASSERT_EQ(box.BuildVolumes(c.eye), c.volumes);
        EXPECT_EQ(box.volumeCount, c.volumes);
        if (!c.volumes) continue;
        GOccluderVolume& v = box.volumes[0];
        v.UpdateSelectors();
        EXPECT_EQ(v.planeCount, c.planes);
        EXPECT_EQ(v.edgeCount, c.edges);
        EXPECT_EQ(v.TestBox(BoxAt(c.hidden, 0.2f)), 2) << c.eye.x << " " << c.eye.y;
        EXPECT_EQ(v.TestBox(BoxAt(c.seen, 0.2f)), 0) << c.eye.x << " " << c.eye.y;
        EXPECT_GT(v.rankMetric, 0.0f);
    }
    // Corner-on from (+,+,+): the outline is every corner but (1,1,1) and (-1,-1,-1).
    box.BuildVolumes({10, 10, 10});
    for (int i = 0; i < 6; ++i) {
        const GVector& c = box.volumes[0].corners[i];
        const float sum = c.x + c.y + c.z;
        EXPECT_TRUE(sum == 1.0f || sum == -1.0f) << i;
    }
}

TEST(OccluderPlaneBits, HandedOutInRankOrderUntilOneDoesNotFit)
{
    struct Case {
        std::vector<int> planes;
        std::vector<int> firstBits;   // -1: left out
        int active;
    };
    const Case cases[] = {
        {{5, 9, 9, 3, 5}, {6, 11, 20, 29, -1}, 4},
        {{5, 9, 9, 4, 3}, {6, 11, 20, -1, -1}, 3},   // after the first misfit nothing is given out
        {{5, 5, 5, 5, 5, 5}, {6, 11, 16, 21, 26, -1}, 5},
        {{9, 9, 8}, {6, 15, 24}, 3},
    };
    for (const Case& c : cases) {
        std::vector<GOccluderVolume> volumes(c.planes.size());
        std::vector<GOccluderVolume*> list;
        for (size_t i = 0; i < volumes.size(); ++i) {
            volumes[i].planeCount = c.planes[i];
            list.push_back(&volumes[i]);
        }
        EXPECT_EQ(AssignPlaneBits(list.data(), static_cast<int>(list.size())), c.active);
        for (size_t i = 0; i < volumes.size(); ++i) {
            EXPECT_EQ(volumes[i].firstPlaneBit, c.firstBits[i]) << i;
            const uint32_t expected =
                c.firstBits[i] < 0 ? 0u : ((1u << c.planes[i]) - 1u) << c.firstBits[i];
            EXPECT_EQ(volumes[i].planeMask, expected) << i;
        }
    }
    GOccluderVolume a, b;
    a.rankMetric = 1.0f;
    b.rankMetric = 2.0f;
    EXPECT_LT(CompareOccluderRank(&a, &b), 0);
    EXPECT_GT(CompareOccluderRank(&b, &a), 0);
    b.rankMetric = 1.0f;
    EXPECT_NE(CompareOccluderRank(&a, &b), 0);
}

// A world whose library holds a wall with a window and a building-sized box, placed as a level
// places them.
class OccluderGatherTest : public ::testing::Test {
protected:
    OccluderGatherTest()
    {
        view = world.AddView(nullptr);
        view->SetPose(IdentityMatrix34());   // at the origin, looking along -z
        view->SetFov(90.0f);
        view->SetViewport(0, 0, 100, 100);
        view->Update(1.0f, 750.0f);
    }
    GNode* Place(GObject* object, const Matrix34& at, GNode* parent = nullptr)
    {
        GNode* n = new GNode(&world.context);
        n->SetObject(object);
        n->SetLocalMatrix(at);
        if (parent)
            parent->AttachChild(n, 0);
        else
            roots.emplace_back(n);
        return n;
    }
    GQuadOccluder* QuadFacingCamera(float s)
    {
        auto* q = new GQuadOccluder(&world.context);
        // A square in the plane z = 0 of the node.
        const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
        for (int i = 0; i < 4; ++i) q->localCorners[i] = {corners[i][0], corners[i][1], 0.0f};
        return q;
    }
    GWorld world;
    GView* view = nullptr;
    std::vector<std::unique_ptr<GNode>> roots;   // go before the world: their objects leave its lists
};

TEST_F(OccluderGatherTest, RanksVolumesAndLeavesOutThoseWithoutBits)
{
    // Six walls at one distance, each smaller than the last: the largest on screen ranks first.
    std::vector<GQuadOccluder*> walls;
    for (float size : {10.0f, 6.0f, 4.0f, 2.5f, 1.5f, 1.0f}) {
        walls.push_back(QuadFacingCamera(size));
        Place(walls.back(), At(0.0f, 0.0f, -10.0f))->PlaceObjects(nullptr, nullptr);
    }
    GBoxOccluder* inside = new GBoxOccluder(&world.context);   // the camera stands inside it
    for (int i = 0; i < 8; ++i)
        inside->localCorners[i] = {i == 1 || i == 2 || i == 5 || i == 6 ? 1.0f : -1.0f,
                                   i == 2 || i == 3 || i == 6 || i == 7 ? 1.0f : -1.0f, i < 4 ? -1.0f : 1.0f};
    Place(inside, IdentityMatrix34())->PlaceObjects(nullptr, nullptr);

    EXPECT_EQ(world.GatherOccluders(view), 6);
    const auto& volumes = world.context.occluderVolumes;
    ASSERT_EQ(volumes.size(), 6u);
    EXPECT_EQ(world.context.activeOccluderCount, 5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(volumes[i], &walls[i]->volume) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(volumes[i]->firstPlaneBit, 6 + 5 * i);
    EXPECT_EQ(volumes[5]->firstPlaneBit, -1);
    EXPECT_TRUE(std::is_sorted(volumes.begin(), volumes.end(), [](auto* a, auto* b) { return a->rankMetric < b->rankMetric; }));

    // A destroyed occluder's volume leaves the list at once; the others keep their bits.
    roots.erase(roots.begin());   // the largest wall
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_EQ(volumes[0], &walls[1]->volume);
    EXPECT_EQ(world.context.activeOccluderCount, 4);
}

TEST_F(OccluderGatherTest, NodeBehindTheWallIsCulledUnlessSeenThroughTheWindow)
{
    GQuadOccluder* wall = QuadFacingCamera(5.0f);
    GNode* wallNode = Place(wall, At(0.0f, 0.0f, -10.0f));
    GQuadOccluder* window = QuadFacingCamera(1.0f);
    Place(window, At(3.0f, 0.0f, 0.0f), wallNode);   // a window right of centre
    wallNode->PlaceObjects(nullptr, nullptr);
    EXPECT_EQ(window->owner, wall);

    world.GatherOccluders(view);
    ASSERT_EQ(world.context.activeOccluderCount, 1);   // the window is gathered only as a hole
    for (GOccluderVolume* v : world.context.occluderVolumes) v->UpdateSelectors();

    struct Case {
        GVector centre;
        int result;
    };
    const Case cases[] = {
        {{-2.0f, 0.0f, -30.0f}, 2},   // behind the wall
        {{9.0f, 0.0f, -30.0f}, 0},    // behind the window (x 3 +- 1 at z -10 is x 9 +- 3 at -30)
        {{6.0f, 0.0f, -30.0f}, 1},    // across the window's edge
        {{20.0f, 0.0f, -30.0f}, 0},   // beside the wall
    };
    for (const Case& c : cases) {
        GNode* building = Place(new TestObject(&world.context), At(c.centre.x, c.centre.y, c.centre.z));
        building->boxCentre = c.centre;
        building->boxHalf = {1.0f, 1.0f, 1.0f};
        building->radius = 1.8f;
        building->flags |= kNodeBoxValid;
        building->Cull(view, ~0u);
        EXPECT_EQ(static_cast<int>(building->flags & 3), c.result) << c.centre.x;
    }
}

TEST_F(OccluderTest, HelpersDrawOutlinesAndTheBuiltVolume)
{
    GQuadOccluder& quad = Quad(Square(1.0f));
    const Drawing q = Draw(quad);
    EXPECT_EQ(q.primitives, (std::vector<int>{kPrimLineLoop, kPrimLineLoop}));
    EXPECT_EQ(q.colours, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}));
    ASSERT_EQ(q.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(q.vertices[1].x, q.vertices[6].x);   // the second loop runs backwards
    EXPECT_FLOAT_EQ(q.vertices[1].z, q.vertices[6].z);

    GBoxOccluder box(&app);
    ASSERT_EQ(LoadFrom(box, kdata::BoxOccluderPayload(kdata::BoxOccluderCorners({-1, -1, -1}, {1, 1, 1}))), 1);
    box.Place(IdentityMatrix34());
    EXPECT_EQ(Draw(box).primitives.size(), 6u);   // no volume built yet: faces only
    box.BuildVolumes({10, 10, 10});
    const Drawing b = Draw(box);
    ASSERT_EQ(b.primitives.size(), 7u);
    EXPECT_EQ(b.counts.back(), 6);
    EXPECT_EQ(b.colours.back(), 0xFF33FF33u);
}

TEST_F(OccluderTest, ShortPayloadsAreRefusedWithAWarning)
{
    std::vector<uint8_t> quad = kdata::QuadOccluderPayload(Square(1.0f));
    std::vector<uint8_t> box = kdata::BoxOccluderPayload(kdata::BoxOccluderCorners({0, 0, 0}, {1, 1, 1}));
    EXPECT_EQ(quad.size(), 116u);
    EXPECT_EQ(box.size(), 252u);
    quad.pop_back();
    box.resize(200);
    GQuadOccluder q(&app);
    GBoxOccluder b(&app);
    EXPECT_EQ(LoadFrom(q, quad), 0);
    EXPECT_EQ(LoadFrom(b, box), 0);
    EXPECT_NE(Warnings().find("Quad occluder"), std::string::npos);
    EXPECT_NE(Warnings().find("Box occluder"), std::string::npos);
}

} // namespace
