// Rigid bodies on the ground and against each other: landing and sleep, waking, the collision
// flags, pairs met once per step, and repeatable steps.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SimScene.h"

namespace {

class BodyTest : public SimScene {
protected:
    // Steps until the body files asleep; the steps taken, or -1 when it never did.
    int RunUntilAsleep(CRigidBody* body, int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            Steps(1);
            if (Asleep(body)) return i;
        }
        return -1;
    }
    float Base(const CRigidBody* body, float halfHeight = 0.5f) const { return body->dynamic.position.z - halfHeight; }
};

TEST_F(BodyTest, ThrownBoxLandsStopsAndSleepsOnTheGround)
{
    Ground();
    CRigidBody* box = Box({0, 0, 5});
    EXPECT_EQ(box->statics.mass, 500.0f);
    Throw(box, {0, 0, -5});
    float lowest = 100.0f;
    int slept = -1;
    for (int i = 1; i <= 3000 && slept < 0; ++i) {
        Steps(1);
        lowest = std::min(lowest, Base(box));
        if (Asleep(box)) slept = i;
    }
    ASSERT_GT(slept, 0) << "never slept; base at " << Base(box);
    EXPECT_NEAR(Base(box), 0.0f, 0.02f);
    EXPECT_GT(lowest, -0.1f);   // it never sank through
    EXPECT_NEAR(box->dynamic.position.x, 0.0f, 0.05f);
    // Asleep, it stays where it is.
    const GVector rest = box->dynamic.position;
    Steps(400);
    EXPECT_EQ(box->dynamic.position.z, rest.z);
    EXPECT_NEAR(box->node->world.t.z, rest.z, 1e-3f);
}

TEST_F(BodyTest, ABodyActivatedAtRestSleepsWhereItIs)
{
    Ground();
    CRigidBody* box = Box({2, 3, 0});
    Throw(box, {0, 0, 0});
    ASSERT_FALSE(Asleep(box));
    ASSERT_GT(RunUntilAsleep(box, 1500), 0);
    EXPECT_NEAR(Base(box), 0.0f, 0.02f);
    EXPECT_NEAR(box->dynamic.position.x, 2.0f, 0.02f);
    EXPECT_NEAR(box->dynamic.position.y, 3.0f, 0.02f);
}

TEST_F(BodyTest, CollisionFlagsLeaveOutTheTerrainOrTheOtherBodies)
{
    Ground();
    GRBodyState noTerrain;
    noTerrain.flags = GRBodyState::kNoTerrain;
    CRigidBody* sinker = Box({-5, 0, 5}, {0.5f, 0.5f, 0.5f}, noTerrain);
    Throw(sinker, {0, 0, -5});
    Steps(300);
    EXPECT_LT(Base(sinker), -3.0f);

    // A box with 0x8 falls through a resting box and lands on the ground under it.
    CRigidBody* resting = Box({5, 0, 0});
    GRBodyState ghost;
    ghost.flags = GRBodyState::kNoObjects;
    CRigidBody* falling = Box({5, 0, 3}, {0.5f, 0.5f, 0.5f}, ghost);
    Throw(falling, {0, 0, -5});
    ASSERT_GT(RunUntilAsleep(falling, 3000), 0);
    EXPECT_NEAR(Base(falling), 0.0f, 0.02f);
    EXPECT_TRUE(Asleep(resting));
    EXPECT_EQ(resting->record.contactCount, 0);
    EXPECT_NEAR(Base(resting), 0.0f, 1e-4f);
}

TEST_F(BodyTest, AWokenBodyMovesOnlyFromTheNextStepsImpulses)
{
    GRBodyState s;
    s.wakeSpeed = 2.0f;
    bodies->SetGravity(0.0f);
    CRigidBody* box = Box({0, 0, 50}, {0.5f, 0.5f, 0.5f}, s);
    // The hit that wakes it: a large push along x.
    box->record.contactCount = 2;
    box->record.impulseSum = {400, 0, 0};
    Steps(1);
    ASSERT_FALSE(Asleep(box));
    ASSERT_EQ(bodies->Active(), (std::vector<CControl*>{box}));
    EXPECT_EQ(box->dynamic.velocity.x, 0.0f);
    EXPECT_EQ(box->dynamic.velocity.z, 2.0f);
    EXPECT_NEAR(Base(box), 50.0f + 2.0f / 150.0f, 1e-4f);
    // The next step's contacts push it: 400 / 2 / step / 500 x step.
    box->record.contactCount = 2;
    box->record.impulseSum = {400, 0, 0};
    Steps(1);
    EXPECT_NEAR(box->dynamic.velocity.x, 0.4f, 1e-3f);
}

TEST_F(BodyTest, FrozenBodiesWakeOnlyFromHardHitsWhenAllowed)
{
    struct Case {
        uint32_t flags;
        float threshold;
        bool wakes;
    } cases[] = {
        {GRBodyState::kFrozen, 1.0f, false},                                // never, however hard
        {GRBodyState::kFrozen | GRBodyState::kWakeOnHardHit, 1.0f, true},   // past the threshold
        {GRBodyState::kFrozen | GRBodyState::kWakeOnHardHit, 1e9f, false},  // below it
    };
    for (const Case& c : cases) {
        bodies->Reset();
        world->Clear();
        Ground();
        GRBodyState s;
        s.flags = c.flags;
        s.wakeThreshold = c.threshold;
        CRigidBody* frozen = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, s);
        CRigidBody* dropped = Box({0.2f, 0, 1.5f});
        Throw(dropped, {0, 0, -6});
        int woke = 0;
        std::vector<int> counts;
        for (int i = 0; i < 200 && !woke; ++i) {
            Steps(1);
            if (!Asleep(frozen)) woke = 1;
            counts.push_back(frozen->record.contactCount);
        }
        EXPECT_EQ(woke != 0, c.wakes) << c.flags << " " << c.threshold;
        if (!c.wakes) {
            // Nothing resets a frozen sleeper's count: it grows with every touch.
            EXPECT_GT(counts.back(), 0);
            EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
            EXPECT_EQ(frozen->dynamic.position.z, 0.5f);
        }
    }
}

TEST_F(BodyTest, AMovingBodySleepsFiveSecondsAfterItsLastContact)
{
    bodies->SetGravity(0.0f);
    CRigidBody* box = Box({0, 0, 50});
    Throw(box, {3, 0, 0});
    box->dynamic.angularMomentum = {0, 0, 500.0f};   // 1 rad/s: it keeps its angular measure up
    box->UpdateDerived();
    Steps(199 - tick);
    // A touch by another object in the step of tick 200.
    box->record.contactCount = 1;
    Steps(1);
    EXPECT_FLOAT_EQ(box->lastContactTime, 1.0f);
    Steps(1000);   // exactly 5 s after the touch: not more than 5
    EXPECT_FALSE(Asleep(box));
    Steps(1);
    EXPECT_TRUE(Asleep(box));
}

// Counts the body-against-body tests of each step and who made them.
class CountingWorld : public CRigidBodyWorld {
public:
    void CollideBodyMeshes(GColRigidBody& a, GColRigidBody& b) override
    {
        pairs.push_back({a.owner, b.owner});
        CRigidBodyWorld::CollideBodyMeshes(a, b);
    }
    std::vector<std::pair<CControl*, CControl*>> pairs;
};

TEST_F(BodyTest, TouchingBodiesMeetOncePerStep)
{
    bodies = std::make_unique<CountingWorld>();
    auto* counting = static_cast<CountingWorld*>(bodies.get());
    world->context.physics = bodies.get();
    bodies->SetScene(world.get());
    bodies->Reset();
    bodies->SetGravity(1.0f);
    Ground();
    CRigidBody* a = Box({0, 0, 0});
    CRigidBody* b = Box({1.0f, 0, 0});   // faces touching
    Throw(a, {0.5f, 0, 0});
    b->record.contactCount = 1;
    Steps(1);
    ASSERT_EQ(bodies->Active(), (std::vector<CControl*>{a, b}));
    for (int step = 0; step < 20; ++step) {
        counting->pairs.clear();
        Steps(1);
        if (bodies->Active().size() < 2) break;
        ASSERT_EQ(counting->pairs.size(), 1u) << step;
        EXPECT_EQ(counting->pairs[0].first, a);   // made by the body earlier in the list
        EXPECT_EQ(counting->pairs[0].second, b);
    }
}

// A stack of four boxes and a fifth thrown into it.
void BuildStack(SimWorld& s)
{
    s.Ground();
    for (int i = 0; i < 4; ++i) s.Box({0.02f * i, 0, 1.0f * i});
    CRigidBody* thrown = s.Box({-3, 0, 1.5f});
    s.Throw(thrown, {12, 0, 2});
}

TEST_F(BodyTest, TwoWorldsFromOneFixtureStepAlike)
{
    SimWorld other;
    other.Init(logDir / "other");
    BuildStack(*this);
    BuildStack(other);
    int differing = -1;
    for (int i = 0; i < 2000 && differing < 0; ++i) {
        Steps(1);
        other.Steps(1);
        bodies->SaveStates();
        other.bodies->SaveStates();
        if (bodies->Snapshot() != other.bodies->Snapshot()) differing = tick;
    }
    EXPECT_EQ(differing, -1);
    // Something did happen: the stack was struck.
    float moved = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const auto* box = static_cast<const CRigidBody*>(bodies->Controls()[static_cast<size_t>(i)]);
        moved = std::max(moved, std::fabs(box->dynamic.position.x - 0.02f * i));
    }
    EXPECT_GT(moved, 0.05f);
    other.Shutdown();
}

}  // namespace
