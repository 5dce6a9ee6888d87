// The navigation graph on the loaded demo level: the race loads the level's graph, and the graph's
// generation reads the level's markers through the race's rules.
#include <algorithm>
#include <cmath>
#include <memory>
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
    std::unique_ptr<RaceHarness> harness;
};

TEST_F(AIGraphLevel, TheRaceLoadsTheLevelsGraphWhichStandsWhereGenerationPutsItsNodes)
{
    RaceHarness::Options options;
    options.gameMode = kDizozErevi;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
    ASSERT_TRUE(harness->ready);
    ASSERT_EQ(harness->Start(), 1) << Warnings();
    CRigidBodyWorld& bodies = harness->app->rigidBodies;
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

} // namespace
