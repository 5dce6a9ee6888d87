// The navigation graph on the loaded demo level: the race loads the level's graph, and the graph's
// generation reads the level's markers through the race's rules.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kdata/KDemoAIGraph.h"
#include "kdata/KDemoTrack.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "sim/CAIGraph.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"

namespace {

using testsupport::RaceHarness;

class AIGraphLevel : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    // A wreck hunt on the demo level, loaded; its simulation world.
    CRigidBodyWorld& StartWreckHunt()
    {
        RaceHarness::Options options;
        options.gameMode = kDizozErevi;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
        EXPECT_TRUE(harness->ready);
        EXPECT_EQ(harness->Start(), 1) << Warnings();
        return harness->app->rigidBodies;
    }
    std::unique_ptr<RaceHarness> harness;
};

TEST_F(AIGraphLevel, TheRaceLoadsTheLevelsGraphWhichStandsWhereGenerationPutsItsNodes)
{
    CRigidBodyWorld& bodies = StartWreckHunt();
    ASSERT_FALSE(HasFailure());
    const CAIGraph& loaded = bodies.aiGraph;
    EXPECT_EQ(loaded.NodeCount(), kdata::kDemoRescuePoints + kdata::kDemoLapCheckpoints + kdata::kDemoWrecks +
                                      kdata::kDemoStartPositions);
    EXPECT_GT(loaded.LinkCount(), loaded.NodeCount());
    ASSERT_NE(bodies.race, nullptr);
    EXPECT_EQ(bodies.race->GraphGameMode(), kDizozErevi);
    EXPECT_EQ(bodies.race->GraphMarkerCount(0), kdata::kDemoLapCheckpoints);
    EXPECT_EQ(bodies.race->GraphMarkerCount(8), kdata::kDemoWrecks);
    Matrix34 m{};
    EXPECT_EQ(bodies.race->GraphMarker(0, kdata::kDemoLapCheckpoints, m), 0);

    // Generated afresh from the level's markers, the nodes are the loaded ones, group by group;
    // the shipped graph stands higher, where the optimiser's drives start above the ground.
    CAIGraph generated(&bodies);
    generated.PlaceNodes();
    ASSERT_EQ(generated.NodeCount(), loaded.NodeCount());
    for (int i = 0; i < loaded.NodeCount(); ++i) {
        const GVector p = loaded.Node(i).Position();
        int found = -1;
        for (int j = 0; j < generated.NodeCount() && found < 0; ++j)
            if (generated.Node(j).Position().x == p.x && generated.Node(j).Position().y == p.y &&
                std::abs(generated.Node(j).Position().z + kdata::kDemoAIGraphLift - p.z) < 1e-3f)
                found = j;
        ASSERT_GE(found, 0) << i;
        EXPECT_EQ(generated.Node(found).flags, loaded.Node(i).flags) << i;
    }
    EXPECT_EQ(Warnings().find("navigation graph"), std::string::npos) << Warnings();
}

// The loaded graph leads from every start position to every wreck and every checkpoint of the
// lap, and no path runs through another start position, where a truck may stand: the
// wreck hunt's wrecks are all within reach, and no computer driver's way off the grid leads
// through a truck still on it.
TEST_F(AIGraphLevel, FromEveryStartAPathLeadsToEveryWreckAndCheckpointPastNoOtherStart)
{
    CRigidBodyWorld& bodies = StartWreckHunt();
    ASSERT_FALSE(HasFailure());
    CAIGraph& graph = bodies.aiGraph;
    std::vector<GVector> starts, goals;
    Matrix34 m{};
    for (int i = 0; bodies.race->GraphMarker(1, i, m); ++i) starts.push_back(m.t);
    for (int i = 0; bodies.race->GraphMarker(8, i, m); ++i) goals.push_back(m.t);
    ASSERT_EQ(starts.size(), static_cast<size_t>(kdata::kDemoStartPositions));
    ASSERT_EQ(goals.size(), static_cast<size_t>(kdata::kDemoWrecks));
    for (int i = 0; bodies.race->GraphMarker(0, i, m); ++i) goals.push_back(m.t);
    for (size_t s = 0; s < starts.size(); ++s)
        for (size_t g = 0; g < goals.size(); ++g) {
            SCOPED_TRACE("start " + std::to_string(s) + ", goal " + std::to_string(g));
            const int slot = graph.FindPath(starts[s], goals[g]);
            ASSERT_GE(slot, 0);
            const AIPath& path = graph.Path(slot);
            ASSERT_GE(path.length, 2);
            EXPECT_EQ(graph.Node(path.nodes.front()).flags, 3);   // its own start
            for (int k = 1; k < path.length; ++k) EXPECT_NE(graph.Node(path.nodes[static_cast<size_t>(k)]).flags, 3) << k;
            const GVector goal = graph.Node(path.nodes.back()).Position();
            EXPECT_LT(std::hypot(goal.x - goals[g].x, goal.y - goals[g].y), 1.0f);
            graph.FreePath(slot);
        }
}

} // namespace
