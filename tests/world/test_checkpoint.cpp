/*
 * Checks a checkpoint from its 92-byte record through placement, cloning, drawing and destruction.
 * Loading fills the fields and the object box; SetWorldMatrix then stores the position and its
 * inverse, derives a box's radius and links the checkpoint at the head of its group's list. Those
 * list heads live in the shared context, so the tests read them there to see what placement and
 * destruction did. Contains depends on the values that placement sets.
 */
#include <cmath>
#include <cstring>
#include <memory>

#include "ObjectRecordTest.h"
#include "kdata/KMarkerWriter.h"
#include "world/GCheckpoint.h"

namespace {

class CheckpointTest : public ObjectRecordTest {
protected:
    // The cap of ten entries ends the walk if the links ever form a loop, so a broken list shows
    // up as a failed comparison instead of a hang.
    std::vector<GCheckpoint*> List(int group)
    {
        std::vector<GCheckpoint*> out;
        for (GCheckpoint* c = app.checkpointLists[group]; c && out.size() < 10; c = c->next) out.push_back(c);
        return out;
    }
    // The group is set before placement because SetWorldMatrix uses it to choose the list. The
    // caller owns the result until it is given to a node.
    GCheckpoint* Make(int group)
    {
        auto* c = new GCheckpoint(&app);
        c->group = group;
        return c;
    }
};

Matrix34 At(float x, float y, float z)
{
    Matrix34 m = IdentityMatrix34();
    m.t = {x, y, z};
    return m;
}

TEST_F(CheckpointTest, TheRecordReadsBack)
{
    kdata::KCheckpointDesc box{5, 1, "gate", 17, 10.0f, {3.0f, 4.0f, 12.0f}, "north"};
    box.textB.append(27, 'x');   // a text filling all 32 bytes, with no zero after it
    GCheckpoint c(&app);
    int64_t consumed = 0;
    std::vector<uint8_t> bytes = kdata::CheckpointPayload(box);
    ASSERT_EQ(bytes.size(), 92u);
    // A stray byte after the record shows that loading stops at 92 and leaves what follows unread.
    bytes.push_back(0x77);
    ASSERT_EQ(LoadFrom(c, bytes, &consumed), 1);
    EXPECT_EQ(consumed, 92);
    EXPECT_EQ(c.group, 5);
    EXPECT_EQ(c.boxFlag, 1);
    EXPECT_STREQ(c.textA, "gate");
    EXPECT_EQ(c.id, 17);
    // Loading keeps the radius as written, even for a box; placement is what replaces it.
    EXPECT_EQ(c.radius, 10.0f);
    EXPECT_EQ(c.half.z, 12.0f);
    // With no terminating zero in the field, a string comparison would run past its end, so the 32
    // bytes are compared directly.
    EXPECT_EQ(std::memcmp(c.textB, box.textB.data(), 32), 0);
    // A box's object box is its half sizes.
    EXPECT_EQ(c.box.minimum.x, -3.0f);
    EXPECT_EQ(c.box.maximum.y, 4.0f);
    EXPECT_EQ(c.box.maximum.z, 12.0f);

    // A sphere's is its radius on every axis.
    GCheckpoint sphere(&app);
    // The half sizes of 1 are stored in the record but play no part in a sphere's object box.
    ASSERT_EQ(LoadFrom(sphere, kdata::CheckpointPayload({0, 0, "", 3, 7.5f, {1.0f, 1.0f, 1.0f}, ""})), 1);
    EXPECT_EQ(sphere.box.minimum.z, -7.5f);
    EXPECT_EQ(sphere.box.maximum.x, 7.5f);
    EXPECT_TRUE(Warnings().empty());

    // One byte missing, a cut in the middle and an empty input must each fail, and each must raise
    // its own warning because the log is cleared first.
    for (size_t cut : {size_t{91}, size_t{40}, size_t{0}}) {
        SCOPED_TRACE(cut);
        ClearWarnings();
        GCheckpoint shortOne(&app);
        const std::vector<uint8_t> whole = kdata::CheckpointPayload(box);
        EXPECT_EQ(LoadFrom(shortOne, {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)}), 0);
        EXPECT_NE(Warnings().find("Checkpoint"), std::string::npos);
    }
}

TEST_F(CheckpointTest, PlacementTakesTheMatrixAndTheBoxRadius)
{
    GCheckpoint c(&app);
    ASSERT_EQ(LoadFrom(c, kdata::CheckpointPayload({0, 1, "", 1, 10.0f, {3.0f, 4.0f, 12.0f}, ""})), 1);
    c.SetWorldMatrix(At(100, 200, 5));
    // The radius of 10 from the record gives way to the half diagonal: sqrt(9 + 16 + 144) = 13.
    EXPECT_EQ(c.radius, 13.0f);
    EXPECT_EQ(c.x, 100.0f);
    EXPECT_EQ(c.y, 200.0f);
    EXPECT_EQ(c.inverseWorld.t.x, -100.0f);
    // Local (3.5, 0, 0): within margin 2, outside margin 0.
    EXPECT_TRUE(c.Contains({103.5f, 200, 5}, 2.0f));
    EXPECT_FALSE(c.Contains({103.5f, 200, 5}, 0.0f));
    // Near the corner (-3, -4, -12): the corner itself lies on the sphere, which is outside.
    EXPECT_TRUE(c.Contains({97.0f, 196, -6.9f}, 0.0f));
    // The point must pass both the box and the sphere test. At z -6.9 the local offset is (-3, -4,
    // -11.9), about 12.91 from the centre and so inside 13, while at -7 the distance is exactly
    // 13. Lying on a box face still counts as inside.
    EXPECT_FALSE(c.Contains({97.0f, 196, -7.0f}, 0.0f));

    // A sphere keeps its radius and tests only the distance.
    GCheckpoint sphere(&app);
    sphere.radius = 5.0f;
    sphere.half = {1, 1, 1};
    sphere.SetWorldMatrix(At(0, 0, 0));
    EXPECT_EQ(sphere.radius, 5.0f);
    EXPECT_TRUE(sphere.Contains({4.9f, 0, 0}, 0.0f));
    // The comparison is strict, so a point at exactly the radius is outside. A margin adds to the
    // radius: 5.5 is less than 5 + 1.
    EXPECT_FALSE(sphere.Contains({5.0f, 0, 0}, 0.0f));
    EXPECT_TRUE(sphere.Contains({5.5f, 0, 0}, 1.0f));
}

TEST_F(CheckpointTest, GroupListsAcrossPlacementAndDestruction)
{
    GCheckpoint* a = Make(0);
    GCheckpoint* b = Make(0);
    GCheckpoint* item = Make(7);
    a->SetWorldMatrix(At(1, 0, 0));
    b->SetWorldMatrix(At(2, 0, 0));
    item->SetWorldMatrix(At(3, 0, 0));
    EXPECT_EQ(List(0), (std::vector<GCheckpoint*>{b, a}));
    EXPECT_EQ(List(7), std::vector<GCheckpoint*>{item});
    // Placed again, a checkpoint is linked once, at the head.
    a->SetWorldMatrix(At(1, 1, 0));
    EXPECT_EQ(List(0), (std::vector<GCheckpoint*>{a, b}));
    // After the lists are emptied for a new placement, each links itself again.
    for (GCheckpoint*& head : app.checkpointLists) head = nullptr;
    // Clearing the heads leaves the checkpoints' own links as they were, so placement must cope
    // with a checkpoint that still has old link values but is in no list.
    b->SetWorldMatrix(At(2, 0, 0));
    a->SetWorldMatrix(At(1, 0, 0));
    EXPECT_EQ(List(0), (std::vector<GCheckpoint*>{a, b}));
    EXPECT_EQ(b->next, nullptr);

    // Destruction unlinks, even when the group changed after placement.
    b->group = 3;
    // Looking in list 3 would miss it and leave a freed pointer in list 0.
    delete b;
    EXPECT_EQ(List(0), std::vector<GCheckpoint*>{a});
    delete a;
    EXPECT_TRUE(List(0).empty());
    // This one was not placed again after the heads were cleared, so it is destroyed while its
    // list is already empty.
    delete item;
    EXPECT_TRUE(List(7).empty());
}

TEST_F(CheckpointTest, AGroupOutsideTheNineJoinsNoList)
{
    // -1 lies just below the valid range and 9 just above it, since groups run from 0 to 8.
    for (int group : {-1, 9, 1000}) {
        SCOPED_TRACE(group);
        ClearWarnings();
        std::unique_ptr<GCheckpoint> c(Make(group));
        c->SetWorldMatrix(At(4, 5, 6));
        // The matrix is still taken when the group is refused.
        EXPECT_EQ(c->x, 4.0f);
        EXPECT_FALSE(c->IsLinked());
        for (int g = 0; g < GWorldContext::kCheckpointGroups; ++g) EXPECT_TRUE(List(g).empty());
        EXPECT_NE(Warnings().find("joins no list"), std::string::npos);
    }
}

TEST_F(CheckpointTest, ACloneKeepsTheRecordButNotItsPlace)
{
    GCheckpoint c(&app);
    ASSERT_EQ(LoadFrom(c, kdata::CheckpointPayload({2, 1, "alpha", 9, 4.0f, {1.0f, 2.0f, 2.0f}, "omega"})), 1);
    c.SetWorldMatrix(At(10, 20, 30));
    GNode carrier(&app);
    EXPECT_EQ(c.BindResources(&carrier), 1);
    EXPECT_EQ(c.node, &carrier);
    c.SetActive(1);

    std::unique_ptr<GCheckpoint> copy(static_cast<GCheckpoint*>(c.Clone()));
    EXPECT_EQ(copy->group, 2);
    EXPECT_EQ(copy->boxFlag, 1);
    EXPECT_STREQ(copy->textA, "alpha");
    EXPECT_STREQ(copy->textB, "omega");
    EXPECT_EQ(copy->id, 9);
    // Placement had already turned the loaded 4 into sqrt(1 + 4 + 4) = 3, and the clone copies
    // that derived value.
    EXPECT_EQ(copy->radius, 3.0f);
    EXPECT_EQ(copy->half.y, 2.0f);
    EXPECT_EQ(copy->worldMatrix.t.z, 30.0f);
    EXPECT_EQ(copy->inverseWorld.t.z, -30.0f);
    EXPECT_EQ(copy->box.maximum.y, 2.0f);
    // The clone copies the matrices, but its node, active state and list membership start out
    // empty, so it must be placed before it appears in group 2.
    EXPECT_EQ(copy->node, nullptr);
    EXPECT_EQ(copy->IsActive(), 0);
    EXPECT_FALSE(copy->IsLinked());
    EXPECT_EQ(List(2), std::vector<GCheckpoint*>{&c});
    // Destroying a clone that was never linked must not disturb the original's entry.
    copy.reset();
    EXPECT_EQ(List(2), std::vector<GCheckpoint*>{&c});
}

TEST_F(CheckpointTest, GizmoColourByGroup)
{
    struct Case {
        int group;
        uint32_t colour;
    };
    // Groups 0 to 4 have colours of their own; the rest share one, whether valid, such as 5 and 8,
    // or out of range, such as -1.
    const Case cases[] = {{0, 0xFF00FF00u}, {1, 0xFFFF0000u}, {2, 0xFF0000FFu}, {3, 0xFFFF00FFu},
                          {4, 0xFFFFFFFFu}, {5, 0xFF000000u}, {8, 0xFF000000u}, {-1, 0xFF000000u}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.group);
        GCheckpoint c(&app);
        c.group = k.group;
        c.radius = 6.0f;
        const Drawing sphere = Draw(c);
        EXPECT_EQ(sphere.colours, std::vector<uint32_t>{k.colour});
        EXPECT_EQ(sphere.primitives, std::vector<int>{kPrimLineStrip});
        // Eleven vertices in a strip make ten segments, each vertex at the radius from the centre
        // in the xy plane.
        ASSERT_EQ(sphere.vertices.size(), 11u);
        for (const GVector& v : sphere.vertices) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 6.0f, 1e-5f);
        // Drawing a second time must give the same output, so a draw may not change what the next
        // one produces.
        EXPECT_EQ(Draw(c), sphere);

        c.boxFlag = 1;
        c.half = {1, 2, 3};
        const Drawing box = Draw(c);
        EXPECT_EQ(box.colours, std::vector<uint32_t>{k.colour});
        EXPECT_EQ(box.primitives, std::vector<int>{kPrimLines});
        // A box has twelve edges, and a line list takes two vertices for each.
        ASSERT_EQ(box.vertices.size(), 24u);
        for (const GVector& v : box.vertices) EXPECT_EQ(std::fabs(v.z), 3.0f);
    }
}

TEST_F(CheckpointTest, PlacingATreeLinksItsCheckpoints)
{
    std::unique_ptr<GNode> root(new GNode(&app));
    root->SetLocalMatrix(At(50, 0, 0));
    auto* gate = new GNode(&app);
    root->AttachChild(gate, 0);
    gate->SetLocalMatrix(At(0, 7, 0));
    GCheckpoint* c = Make(0);
    gate->SetObject(c);
    // Placement combines the matrices down the tree: the root's (50, 0, 0) and the gate's local
    // (0, 7, 0) put the checkpoint at (50, 7, 0).
    root->PlaceObjects(nullptr, nullptr);
    EXPECT_EQ(List(0), std::vector<GCheckpoint*>{c});
    EXPECT_EQ(c->node, gate);
    EXPECT_EQ(c->x, 50.0f);
    EXPECT_EQ(c->y, 7.0f);
    // The node owns the object: freeing the tree takes it out of the list.
    root.reset();
    EXPECT_TRUE(List(0).empty());
}

} // namespace
