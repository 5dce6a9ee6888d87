// The demo level's bodies, loaded headless into a world with the rigid-body world: they are
// filed asleep where the level places them on the ground and stay there; the "start" part turns
// the vane from the first tick.
#include <cmath>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KSetArchiveWriter.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GWorld.h"

namespace {

// Fixture that writes the demo's object library, level and motion file into fresh directories,
// then loads them through the world's ordinary file path, so each test starts from newly built
// data and its own body world.
class DemoBodies : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        const auto objects = testsupport::FreshDir("obj");
        const auto levels = testsupport::FreshDir("world");
        ASSERT_TRUE(kdata::WriteBytes((objects / "demo.g").string(), kdata::BuildObjectLibrary(kdata::DemoObjectLibrary())));
        ASSERT_TRUE(kdata::WriteBytes((levels / "demo.hi").string(), kdata::BuildLevel(kdata::DemoLevel())));
        ASSERT_TRUE(kdata::WriteAnimFile((levels / "demo.mv").string(), kdata::DemoMotion()));
        world = std::make_unique<GWorld>();
        // The context has to be wired before LoadLevel: loading finds the registry, the
        // directories, the body world and the motion callback through it. The callback passes a
        // motion file's path on to the body world.
        world->context.registry = &registry;
        kdata::PointWorldAt(world->context, objects.string(), levels.string());
        world->context.physics = &bodies;
        world->context.loadMotionFile = [this](const char* path) { bodies.LoadFile(path); };
        bodies.SetScene(world.get());
        // As the race loads a level.
        bodies.Reset();
        world->OpenLibraries();
        world->CreateGlobalLight();
        ASSERT_EQ(world->LoadLevel("demo"), 1) << Warnings();
        bodies.SetGravity(1.0f);
        bodies.StartDefaultAnimation();
        bodies.SaveStates();
        bodies.LoadStates();
    }
    void TearDown() override
    {
        // The bodies member outlives the world reset here, so it is cleared while the level's
        // nodes still exist, and the context's pointer to it is dropped before the world goes.
        bodies.ClearWorld();
        world->context.physics = nullptr;
        world.reset();
        WarningLogTest::TearDown();
    }
    std::vector<CRigidBody*> Bodies() const
    {
        std::vector<CRigidBody*> out;
        // The kind test is what makes the static_cast valid, as the list may hold other controls
        // too.
        for (CControl* c : bodies.Controls())
            if (c->IsKindOf(CControl::kRigidBody)) out.push_back(static_cast<CRigidBody*>(c));
        return out;
    }
    // Searches root by root and returns the first match, or null if no root has a node of that
    // name.
    GNode* Vane() const
    {
        for (const GWorld::GListNode* l = world->Roots(); l; l = l->next)
            if (GNode* n = l->node->FindByName("vane")) return n;
        return nullptr;
    }

    // Declared before the world, whose context keeps its address, so it is destroyed after it.
    GNodeRegistry registry;
    std::unique_ptr<GWorld> world;
    CRigidBodyWorld bodies;
};

TEST_F(DemoBodies, FiledAsleepOnTheGroundAndStillAfterTenSeconds)
{
    const auto list = Bodies();
    ASSERT_EQ(list.size(), kdata::kDemoBodies.size());
    EXPECT_EQ(bodies.Sleeping().size(), list.size());
    for (const kdata::KDemoBody& b : kdata::kDemoBodies) {
        const CRigidBody* body = nullptr;
        // Bodies are paired with the table by node name, not by order; unnamed nodes are skipped.
        for (CRigidBody* c : list)
            if (c->node && c->node->Name() && b.name == c->node->Name()) body = c;
        ASSERT_NE(body, nullptr) << b.name;
        EXPECT_NEAR(body->dynamic.position.x, b.at[0], 1e-4f) << b.name;
        EXPECT_NEAR(body->dynamic.position.z, b.at[2], 1e-4f) << b.name;
        // Its base on the ground or on the box below.
        const float base = b.at[2] - b.half[2];
        // A base at a positive whole height, such as 1.0, counts as standing on a box and is taken
        // as it is; any other, 0 included, is held against the valley's height at that x and y.
        const float below = std::fmod(base, 1.0f) == 0.0f && base > 0.0f ? base : kdata::DemoValleyHeight(b.at[0], b.at[1]);
        EXPECT_NEAR(base, below, 0.02f) << b.name;
        EXPECT_EQ(body->statics.mass, b.mass);
        EXPECT_EQ(body->state.wakeSpeed, b.wakeSpeed);
    }
    std::vector<GVector> before;
    for (CRigidBody* c : list) before.push_back(c->dynamic.position);
    for (int tick = 1; tick <= 2000; ++tick) bodies.Simulate(tick, 1, 1, 0);
    bodies.UpdateVisuals();
    for (size_t i = 0; i < list.size(); ++i) {
        // Exact equality, since a body that stays asleep must not drift at all; only the node's
        // matrix gets a tolerance.
        EXPECT_EQ(list[i]->dynamic.position.z, before[i].z);
        EXPECT_NEAR(list[i]->node->world.t.z, before[i].z, 1e-4f);
    }
    EXPECT_EQ(bodies.Sleeping().size(), list.size());
}

TEST_F(DemoBodies, TheVaneTurnsAQuarterEveryTwoSeconds)
{
    GNode* vane = Vane();
    ASSERT_NE(vane, nullptr);
    int tick = 0;
    // The target is an absolute tick: the counter carries over, so the second call runs only the
    // ticks still missing. The nodes are updated once at the end, before their matrices are read.
    auto stepTo = [&](int target) {
        while (tick < target) bodies.Simulate(++tick, 1, 1, 0);
        bodies.UpdateVisuals();
    };
    // A quarter turn about z maps the vane's x axis (its first row) onto y.
    stepTo(static_cast<int>(kdata::kDemoVaneQuarter * CRigidBodyWorld::kTicksPerSecond));
    EXPECT_NEAR(vane->local.R.m[0], 0.0f, 1e-3f);
    // The absolute value accepts a turn in either direction.
    EXPECT_NEAR(std::fabs(vane->local.R.m[1]), 1.0f, 1e-3f);
    EXPECT_NEAR(vane->world.t.z, kdata::kDemoVaneAt[2], 1e-4f);
    stepTo(static_cast<int>(2.0f * kdata::kDemoVaneQuarter * CRigidBodyWorld::kTicksPerSecond));
    // After two quarters the x axis points backwards: cos 180 degrees = -1.
    EXPECT_NEAR(vane->local.R.m[0], -1.0f, 1e-3f);
}

}  // namespace
