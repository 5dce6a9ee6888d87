#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"
#include "kdata/KAnimWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "world/GNode.h"
#include "world/GTriggerZone.h"
#include "world/GWorld.h"

namespace {

using kdata::KAnimKeysDesc;

GTriggerEntry Entry(const char* animation, const char* track, float delay = 0.0f, float jitter = 0.0f)
{
    GTriggerEntry e;
    // The names fill their fields without a terminator when they are that long.
    std::memcpy(e.animation, animation, std::min(std::strlen(animation), sizeof e.animation));
    std::memcpy(e.track, track, std::min(std::strlen(track), sizeof e.track));
    e.delay = delay;
    e.jitter = jitter;
    return e;
}

// A scene of two roots, "door" with its child "hinge" and "gate", and a motion file of two
// animations: "open" moves the door along x from 0 to 10 in one second (and turns its hinge);
// "shut" drives the gate.
class AnimationQueueTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        door = new GNode(&world.context);
        door->SetName("door");
        hinge = new GNode(&world.context);
        hinge->SetName("hinge");
        door->AttachChild(hinge, 0);
        gate = new GNode(&world.context);
        gate->SetName("gate");
        world.AddRoot(door);
        world.AddRoot(gate);
        bodies.SetScene(&world);

        KAnimKeysDesc hingeKeys{"hinge", {{0, 0, 0, 0}, {3, 0, 0, 6}}, {}, {}, {}, {}};
        KAnimKeysDesc unknown{"latch", {{0, 1, 1, 1}}, {}, {}, {}, {}};
        KAnimKeysDesc doorKeys{"door", {{0, 0, 0, 0}, {1, 10, 0, 0}}, {}, {}, {}, {hingeKeys, unknown}};
        KAnimKeysDesc gateKeys{"gate", {{0, 0, 5, 0}}, {}, {}, {}, {}};
        kdata::KAnimFileDesc file;
        file.animations.push_back({"open", {{"door", {}, 0, 0, {doorKeys}}}});
        file.animations.push_back({"shut", {{"gate", {}, 0, 0, {gateKeys}}}});
        motionPath = (logDir / "level.mv").string();
        ASSERT_TRUE(kdata::WriteAnimFile(motionPath, file));
        ASSERT_TRUE(bodies.LoadFile(motionPath.c_str()));
    }

    GWorld world;
    CRigidBodyWorld bodies;
    GNode* door = nullptr;
    GNode* hinge = nullptr;
    GNode* gate = nullptr;
    std::string motionPath;
};

TEST_F(AnimationQueueTest, StartsAtOnceWhatThePatternsName)
{
    struct Case {
        const char* animation;
        const char* track;
        int bound;   // nodes bound: door and hinge count two, the latch has no node
    } cases[] = {
        {"", "door", 2},       // an empty animation pattern matches every animation
        {"op*", "d?or", 2},
        {"shut", "door", 0},   // the track is not in that animation
        {"*", "*", 3},
        {"open", "", 0},       // an empty track pattern names no track
        {"close", "door", 0},
    };
    for (const Case& c : cases) {
        CRigidBodyWorld fresh;
        fresh.SetScene(&world);
        ASSERT_TRUE(fresh.LoadFile(motionPath.c_str()));
        GTriggerEntry e = Entry(c.animation, c.track);
        EXPECT_EQ(fresh.AddAnimation(&e), 1) << c.animation << " " << c.track;
        EXPECT_EQ(fresh.QueuedCount(), 0);
        EXPECT_EQ(fresh.PlayingCount(), c.bound) << c.animation << " " << c.track;
    }
    EXPECT_EQ(bodies.AddAnimation(nullptr), 0);
    EXPECT_EQ(bodies.PlayingCount(), 0);
}

TEST_F(AnimationQueueTest, PlaysTheKeysOnTheBoundNodesAndLetsGoAtTheEnd)
{
    bodies.StepAnimations(4.0f);
    GTriggerEntry e = Entry("open", "door");
    bodies.AddAnimation(&e);
    bodies.StepAnimations(4.5f);
    EXPECT_NEAR(door->local.t.x, 5.0f, 1e-4f);
    EXPECT_NEAR(hinge->local.t.z, 1.0f, 1e-4f);   // a third of its three seconds
    EXPECT_NEAR(hinge->world.t.x, 5.0f, 1e-4f);   // the child follows its parent
    bodies.StepAnimations(5.5f);
    EXPECT_NEAR(door->local.t.x, 10.0f, 1e-4f);
    EXPECT_EQ(bodies.PlayingCount(), 1);          // the hinge still has keys ahead
    bodies.StepAnimations(9.0f);
    EXPECT_NEAR(hinge->local.t.z, 6.0f, 1e-4f);
    EXPECT_EQ(bodies.PlayingCount(), 0);
    door->local.t.x = 3.0f;                       // nothing moves it any more
    bodies.StepAnimations(10.0f);
    EXPECT_EQ(door->local.t.x, 3.0f);
}

TEST_F(AnimationQueueTest, QueuesWithTheJitteredDelay)
{
    bodies.StepAnimations(10.0f);
    const uint32_t seed = 4242u;
    uint32_t copy = seed;
    const int r = NextRandom(&copy) & 0xFF;
    const float due = 10.0f + 2.0f * (1.0f + (0.5f - r / 255.0f) * 0.8f);
    SeedRandom(seed);
    GTriggerEntry e = Entry("shut", "gate", 2.0f, 0.8f);
    EXPECT_EQ(bodies.AddAnimation(&e), 1);
    EXPECT_EQ(bodies.QueuedCount(), 1);
    e.track[0] = 'x';   // the queued instance keeps what the entry said when it was added
    bodies.StepAnimations(due - 0.01f);
    EXPECT_EQ(bodies.PlayingCount(), 0);
    bodies.StepAnimations(due);
    EXPECT_EQ(bodies.QueuedCount(), 0);
    EXPECT_EQ(bodies.PlayingCount(), 0);   // the gate's one key is over as soon as it starts
    EXPECT_NEAR(gate->local.t.y, 5.0f, 1e-4f);
}

TEST_F(AnimationQueueTest, RemovesEveryInstanceOfTheEntryOnly)
{
    GTriggerEntry a = Entry("open", "door", 1.0f);
    GTriggerEntry b = Entry("shut", "gate", 1.0f);
    bodies.AddAnimation(&a);
    bodies.AddAnimation(&b);
    bodies.AddAnimation(&a);
    bodies.RemoveAnimation(&a);
    EXPECT_EQ(bodies.QueuedCount(), 1);
    bodies.StepAnimations(2.0f);
    EXPECT_EQ(bodies.PlayingCount(), 0);
    EXPECT_NEAR(gate->local.t.y, 5.0f, 1e-4f);
    EXPECT_EQ(door->local.t.x, 0.0f);
}

TEST_F(AnimationQueueTest, ALevelWithoutMotionFileForgetsTheOldOneQuietly)
{
    GTriggerEntry delayed = Entry("open", "door", 1.0f);
    GTriggerEntry now = Entry("open", "door");
    bodies.AddAnimation(&delayed);
    bodies.AddAnimation(&now);
    EXPECT_FALSE(bodies.LoadFile((logDir / "missing.mv").string().c_str()));
    EXPECT_EQ(bodies.animations.Count(), 0);
    EXPECT_EQ(bodies.QueuedCount(), 0);
    EXPECT_EQ(bodies.PlayingCount(), 0);
    EXPECT_EQ(Warnings(), "");

    // A damaged file is reported.
    ASSERT_TRUE(kdata::WriteBytes(motionPath, {'x', 'y'}));
    EXPECT_FALSE(bodies.LoadFile(motionPath.c_str()));
    EXPECT_NE(Warnings().find("level.mv"), std::string::npos);
}

TEST(RigidBodyWorld, FilesControlsByTypeAndAttachesBodiesToTheirNodes)
{
    struct Truck : CControl {
        int IsKindOf(int type) const override { return type == kCar || type == kRigidBody; }
    };
    CRigidBodyWorld world;
    GNode node;
    node.world.R.SetIdentity();
    node.world.t = {1, 2, 3};
    CRigidBodyBase* body = world.NewRigidBody();
    EXPECT_EQ(body->Position(), nullptr);
    GRBodyState state;
    state.mass = 250.0f;
    body->SetBodyState(state);
    body->Attach(&node);
    ASSERT_NE(body->Position(), nullptr);
    EXPECT_EQ(body->Position()->z, 3.0f);
    EXPECT_EQ(node.controller, body);
    EXPECT_FLOAT_EQ(static_cast<CRigidBody*>(body)->inverseMass, 1.0f / 250.0f);
    world.AddControl(body);
    world.AddControl(new Truck);
    world.AddControl(nullptr);
    EXPECT_EQ(world.Controls().size(), 2u);
    ASSERT_EQ(world.Bodies().size(), 1u);
    EXPECT_EQ(world.Bodies()[0], body);
    EXPECT_EQ(world.Cars().size(), 1u);
    node.SetController(nullptr);
}

}  // namespace
