// The navigation graph's optimiser on the demo level with one demo truck: which links a pass
// drives, how a drive is judged after each world step and what ends it, what a pass leaves in the
// link statistics and in the saved file, and the box at the end.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDevSwitches.h"
#include "race/CRaceRules.h"
#include "sim/CAIGraph.h"
#include "support/DemoTruckWorld.h"
#include "support/EngineTest.h"
#include "sys/SysMessageBox.h"

namespace {

using testsupport::DemoTruckWorld;

// The demo world as the optimiser's race: it records the switches set and the render settings'
// reloads.
class OptimiserWorld : public DemoTruckWorld {
public:
    using DemoTruckWorld::DemoTruckWorld;
    void SetSwitch(int which, float value) override { switches.emplace_back(which, value); }
    void ReadRenderSettings() override { ++reloads; }
    std::vector<std::pair<int, float>> switches;
    int reloads = 0;
};

class AIOptimizer : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        folder = testsupport::FreshDir("optimiser");
        scene = std::make_unique<OptimiserWorld>(folder);
        ASSERT_TRUE(scene->loaded) << Warnings();
        scene->bodies.params = &params;
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r.title + ": " + r.text);
            return sys::kIdOk;
        });
        graph().SetFilePath((folder / "demo.ai").string());
    }
    void TearDown() override
    {
        sys::SetMessageBoxSink(nullptr);
        scene.reset();
        WarningLogTest::TearDown();
    }
    CAIGraph& graph() { return scene->bodies.aiGraph; }
    CCar* AddTruck() { return scene->AddTruck(DemoTruckWorld::Place(0.0f, 0.0f, 0.0f, 0.0f)); }
    // A node `height` m above the ground at (x, y), facing +y.
    int Node(float x, float y, float height = 20.0f, int flags = 0)
    {
        Matrix34 m = DemoTruckWorld::Place(x, y, scene->GroundUnder(x, y) + height, 0.0f);
        return graph().AddNode(m, flags);
    }
    int Link(int from, int to)
    {
        const GVector& a = graph().Node(from).Position();
        const GVector& b = graph().Node(to).Position();
        const GVector d{b.x - a.x, b.y - a.y, b.z - a.z};
        return graph().AddLink(from, to, std::sqrt(d.LengthSq()));
    }
    // Steps the world once at the tick (the simulation clock is tick / 200 s).
    void StepAt(int tick) { scene->bodies.Simulate(tick, 1, 1, 0); }
    // The truck put where the body should be, at rest.
    void Put(CCar& car, const GVector& at)
    {
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        car.ResetDynamics();
        car.SetMatrix(m);
    }
    // The links in the order a pass visits them, as (source node, link) pairs, until the pass
    // ends: every drive closed at once as a failed one.
    std::vector<std::pair<int, int>> RunPass()
    {
        std::vector<std::pair<int, int>> visited;
        for (int guard = 0; graph().IsOptimizing() && guard < 100; ++guard) {
            visited.emplace_back(graph().optNode, graph().optLink);
            graph().NextOptimizeStep();
        }
        return visited;
    }

    std::filesystem::path folder;
    GameParams params;
    std::unique_ptr<OptimiserWorld> scene;
    std::vector<std::string> boxes;
};

const std::string kFinished = "Info: AI OPTimizing finished";

TEST_F(AIOptimizer, APassDrivesEveryLinkInNodeOrderSavesAndShowsTheBoxOnce)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    const int a = Node(0, 0), b = Node(0, 30), c = Node(30, 30);
    const int ab = Link(a, b), ac = Link(a, c), bc = Link(b, c);

    for (auto [trials, passes] : {std::pair{1.0f, 1}, std::pair{2.9f, 2}}) {
        SCOPED_TRACE(trials);
        params[GP_AI_GRAPH_TRIALS] = trials;
        for (int l : {ab, ac, bc}) graph().Link(l).attempts = 0;
        boxes.clear();
        scene->switches.clear();
        scene->reloads = 0;
        std::filesystem::remove(graph().FilePath());

        graph().StartOptimize(0);
        ASSERT_EQ(graph().IsOptimizing(), 1);
        // The HUD goes for the run.
        ASSERT_FALSE(scene->switches.empty());
        EXPECT_EQ(scene->switches[0], std::make_pair(int{kSwitchNoHud}, 1.0f));
        std::vector<std::pair<int, int>> visited = RunPass();
        // Node a's links in list order (the newest first), then node b's; every pass alike.
        std::vector<std::pair<int, int>> expected;
        for (int p = 0; p < passes; ++p) expected.insert(expected.end(), {{a, ac}, {a, ab}, {b, bc}});
        EXPECT_EQ(visited, expected);
        for (int l : {ab, ac, bc}) EXPECT_EQ(graph().Link(l).attempts, passes);
        EXPECT_EQ(boxes, std::vector<std::string>{kFinished});
        EXPECT_EQ(scene->reloads, passes);
        EXPECT_TRUE(std::filesystem::exists(graph().FilePath()));
        // The truck waits at node 0.
        const GVector& at = graph().Node(0).Position();
        EXPECT_EQ(car->dynamic.position.x, at.x);
        EXPECT_EQ(car->dynamic.position.y, at.y);
        EXPECT_EQ(car->dynamic.position.z, at.z);
    }
}

TEST_F(AIOptimizer, WhatAPassTakesOnAndWhenNothingStarts)
{
    // No truck: nothing starts.
    const int a = Node(0, 0), b = Node(0, 30);
    const int ab = Link(a, b), ba = Link(b, a);
    graph().StartOptimize(0);
    EXPECT_EQ(graph().IsOptimizing(), 0);
    ASSERT_NE(AddTruck(), nullptr);

    // Updating skips the links that have a success, whatever their attempts.
    graph().Link(ab).successes = 2, graph().Link(ab).attempts = 5;
    graph().Link(ba).successes = 0, graph().Link(ba).attempts = 5;
    graph().StartOptimize(1);
    EXPECT_EQ(RunPass(), (std::vector<std::pair<int, int>>{{b, ba}}));
    EXPECT_EQ(graph().Link(ab).attempts, 5);
    EXPECT_EQ(graph().Link(ba).attempts, 6);
    EXPECT_EQ(boxes.size(), 1u);

    // Every link driven successfully: an update has nothing to drive and shows nothing.
    graph().Link(ba).successes = 1;
    boxes.clear();
    graph().StartOptimize(1);
    EXPECT_EQ(graph().IsOptimizing(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AIOptimizer, ADriveStartsAtTheLinksSourceFacingItsTargetWithATimeLimit)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    // Level with each other, 80 m apart.
    const float z = scene->GroundUnder(0, 0) + 20.0f;
    const int a = graph().AddNode(DemoTruckWorld::Place(0, 0, z, 0.0f), 0);
    const int b = graph().AddNode(DemoTruckWorld::Place(0, 80, z, 0.0f), 0);
    Link(a, b);
    for (auto [minSpeed, limit] : {std::pair{4.0f, 30.0f}, std::pair{8.0f, 20.0f},
                                   // No speed would give no limit: at least 0.1 m/s counts.
                                   std::pair{0.0f, 80.0f / 0.1f + 10.0f}}) {
        SCOPED_TRACE(minSpeed);
        params[GP_AI_GRAPH_MIN_SPEED] = minSpeed;
        graph().StartOptimize(0);
        ASSERT_EQ(graph().IsOptimizing(), 1);
        EXPECT_NEAR(graph().optTimeLimit, limit, limit * 1e-5f);
        graph().FinishOptimize(1);
    }
    // Put down at the source, 1.5 m low, facing the target, unharmed and in neutral.
    car->damage.AddDamage(0.5f);
    graph().StartOptimize(0);
    const GVector& from = graph().Node(a).Position();
    EXPECT_NEAR(car->dynamic.position.x, from.x, 1e-4f);
    EXPECT_NEAR(car->dynamic.position.y, from.y, 1e-4f);
    EXPECT_NEAR(car->dynamic.position.z, from.z - 1.5f, 1e-4f);
    EXPECT_NEAR(car->Forward().y, 1.0f, 1e-6f);
    EXPECT_NEAR(car->Up().z, 1.0f, 1e-6f);
    EXPECT_EQ(car->damage.GetDamage(), 0.0f);
    EXPECT_EQ(car->gear, 0);
    graph().FinishOptimize(1);
}

// A link with no horizontal direction starts from its node's own pose; a sloping one from a
// true rotation (a shortened side axis would scale the truck's body).
TEST_F(AIOptimizer, AZeroLengthOrUprightLinkStartsFromItsNodesPoseAndASlopingOneFromATrueRotation)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    const float heading = 1.0f;
    struct Row {
        GVector to;   // from the source
        bool ownPose;
    };
    for (const Row& row : {Row{{0, 0, 0}, true}, Row{{0, 0, 10}, true}, Row{{20, 20, 10}, false}}) {
        SCOPED_TRACE(row.to.x + row.to.z);
        graph().Clear();
        const Matrix34 m = DemoTruckWorld::Place(0, 0, scene->GroundUnder(0, 0) + 20.0f, heading);
        const int a = graph().AddNode(m, 0);
        const int b = graph().AddNode(DemoTruckWorld::Place(row.to.x, row.to.y, m.t.z + row.to.z, 0.0f), 0);
        Link(a, b);
        graph().StartOptimize(0);
        ASSERT_EQ(graph().IsOptimizing(), 1);
        const GVector forward = car->Forward();
        const float* r = car->dynamic.R.m;
        const GVector side{r[0], r[3], r[6]};
        if (row.ownPose) {
            EXPECT_NEAR(forward.x, std::sin(heading), 1e-5f);
            EXPECT_NEAR(forward.y, std::cos(heading), 1e-5f);
        } else {
            const float length = std::sqrt(row.to.LengthSq());
            EXPECT_NEAR(forward.x, row.to.x / length, 1e-5f);
            EXPECT_NEAR(forward.z, row.to.z / length, 1e-5f);
        }
        EXPECT_NEAR(side.LengthSq(), 1.0f, 1e-5f);
        EXPECT_NEAR(forward.LengthSq(), 1.0f, 1e-5f);
        EXPECT_NEAR(side.x * forward.x + side.y * forward.y + side.z * forward.z, 0.0f, 1e-5f);
        EXPECT_NEAR(car->Up().z, row.ownPose ? 1.0f : std::sqrt(1.0f - forward.z * forward.z),
                    1e-5f);
        graph().FinishOptimize(1);
    }
}

TEST_F(AIOptimizer, ArrivalIsWithinSevenMetresCountingAQuarterOfTheHeight)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    const int a = Node(0, 0), b = Node(0, 30, 40.0f);
    const int ab = Link(a, b);
    struct Row {
        GVector offset;
        bool arrives;
    };
    const Row rows[] = {{{6, 0, -10}, true}, {{0, 6.9f, 0}, true}, {{7.1f, 0, 0}, false}, {{0, 0, -29}, false}};
    int tick = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset.x + row.offset.y + row.offset.z);
        graph().Link(ab).successes = 0;
        graph().StartOptimize(0);
        const GVector& t = graph().Node(b).Position();
        Put(*car, {t.x + row.offset.x, t.y + row.offset.y, t.z + row.offset.z});
        StepAt(++tick);
        EXPECT_EQ(graph().Link(ab).successes, row.arrives ? 1 : 0);
        EXPECT_EQ(graph().IsOptimizing(), row.arrives ? 0 : 1);
        if (graph().IsOptimizing()) graph().FinishOptimize(1);
    }
}

TEST_F(AIOptimizer, ASuccessAndATimeOutMakeTheLinksStatistics)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    params[GP_AI_GRAPH_TRIALS] = 2.0f;
    const int a = Node(0, 0), b = Node(0, 40);
    const int ab = Link(a, b);
    graph().StartOptimize(0);
    const float start = graph().optDriveStart;
    // Twelve seconds later the truck is there with damage 0.1 (high in the air: nothing hits it).
    const GVector& t = graph().Node(b).Position();
    Put(*car, t);
    car->damage.Reset();
    car->damage.AddDamage(0.1f);
    const int arrival = static_cast<int>(std::lround((start + 12.0f) * 200.0f));
    StepAt(arrival);
    // The second pass drives it again, from its source, and times out.
    ASSERT_EQ(graph().IsOptimizing(), 1);
    EXPECT_EQ(graph().optDriveStart, 12.0f + start);
    StepAt(arrival + static_cast<int>(graph().optTimeLimit * 200.0f) - 1);
    EXPECT_EQ(graph().IsOptimizing(), 1);
    StepAt(arrival + static_cast<int>(graph().optTimeLimit * 200.0f) + 2);
    EXPECT_EQ(graph().IsOptimizing(), 0);
    const AILink& link = graph().Link(ab);
    EXPECT_EQ(link.successes, 1);
    EXPECT_EQ(link.attempts, 2);
    EXPECT_FLOAT_EQ(link.successRatio, 0.5f);
    EXPECT_FLOAT_EQ(link.averageTime, 12.0f);
    EXPECT_FLOAT_EQ(link.averageDamage, 0.1f);
    EXPECT_EQ(boxes, std::vector<std::string>{kFinished});
}

TEST_F(AIOptimizer, DamageAndARescueRequestEndTheDriveAndAStopSavesWhatWasGathered)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    const int a = Node(0, 0), b = Node(0, 30), c = Node(30, 30);
    const int ab = Link(a, b), bc = Link(b, c), ca = Link(c, a);
    CRaceRules::Links links;
    links.world = &scene->bodies;
    CRaceRules rules(links);

    graph().StartOptimize(0);
    ASSERT_EQ(graph().optLink, ab);
    // Damage at the limit lets the drive go on; beyond it the drive ends as a failure.
    car->damage.AddDamage(params[GP_AI_GRAPH_MAX_DAMAGE]);
    rules.CheckDamage(*car);
    EXPECT_EQ(graph().optLink, ab);
    car->damage.AddDamage(0.01f);
    rules.CheckDamage(*car);
    EXPECT_EQ(graph().optLink, bc);
    EXPECT_EQ(graph().Link(ab).attempts, 1);
    EXPECT_EQ(graph().Link(ab).successes, 0);
    EXPECT_NE(car->raceState, CCar::kWrecked);

    // A rescue request ends the drive instead of rescuing the truck.
    car->FindRescuePoint();
    EXPECT_EQ(car->rescueInProgress, 0);
    EXPECT_EQ(graph().optLink, ca);
    EXPECT_EQ(graph().Link(bc).attempts, 1);

    // A stop saves the statistics so far and shows the box once.
    std::filesystem::remove(graph().FilePath());
    graph().FinishOptimize(1);
    EXPECT_EQ(graph().IsOptimizing(), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{kFinished});
    std::ifstream in(graph().FilePath(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CAIGraph saved;
    ASSERT_EQ(saved.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
    int attempts = 0;
    for (int l = 0; l < saved.LinkCount(); ++l) attempts += saved.Link(l).attempts;
    EXPECT_EQ(attempts, 2);
    // A restore clears the optimiser without saving.
    graph().StartOptimize(0);
    scene->bodies.SaveStates();
    scene->bodies.LoadStates();
    EXPECT_EQ(graph().IsOptimizing(), 0);
    EXPECT_EQ(boxes.size(), 1u);
}

// A truck that runs into another at speed, or lands on its roof, is damaged by the object or the
// ground, but not in the first 1.5 s of an optimiser's drive: the drive's start puts it down
// hard, which must not count against the link.
TEST_F(AIOptimizer, AHitInADrivesFirstSecondAndAHalfCostsNothing)
{
    // The optimiser's truck (the first) eight metres behind a standing one, on the valley floor.
    CCar* car = scene->AddTruck(DemoTruckWorld::Place(-40.0f, 32.0f, 0.0f, 0.0f));
    CCar* other = scene->AddTruck(DemoTruckWorld::Place(-40.0f, 40.0f, 0.0f, 0.0f));
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    Matrix34 carAt, otherAt;
    car->GetMatrix(carAt);
    other->GetMatrix(otherAt);
    // Four metres over its place, turned over (its x and z axes the other way).
    Matrix34 roofDown = carAt;
    for (int i : {0, 1, 2, 6, 7, 8}) roofDown.R.m[i] = -roofDown.R.m[i];
    roofDown.t.z += 4.0f;
    // A link far from the two, high in the air, so that the drive neither arrives nor lands.
    const int a = Node(-100, -100, 40.0f), b = Node(-100, -60, 40.0f);
    Link(a, b);
    struct Hit {
        const char* name;
        Matrix34 from;
        GVector velocity;
        bool done(const CCar& c) const { return velocity.y > 0.0f ? c.dynamic.velocity.y < 10.0f : c.dynamic.velocity.z > -5.0f; }
    };
    const Hit hits[] = {{"into the standing truck", carAt, {0.0f, 20.0f, 0.0f}},
                        {"roof first onto the ground", roofDown, {0.0f, 0.0f, -15.0f}}};
    struct Row {
        const char* name;
        bool optimising;
        float afterStart;   // s of simulation clock from the drive's start to the run-up
        bool damaged;
    };
    const Row rows[] = {{"in a race", false, 0.0f, true},
                        {"at a drive's start", true, 0.0f, false},
                        {"1.2 s into a drive", true, 1.2f, false},
                        {"2 s into a drive", true, 2.0f, true}};
    int tick = 0;
    for (const Hit& hit : hits)
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << hit.name << ", " << row.name);
            if (row.optimising) {
                graph().Link(0).successes = 0;
                graph().StartOptimize(0);
                ASSERT_EQ(graph().IsOptimizing(), 1);
                tick = static_cast<int>(std::lround((graph().optDriveStart + row.afterStart) * 200.0f));
            }
            for (auto [truck, at] : {std::pair{car, hit.from}, std::pair{other, otherAt}}) {
                truck->ResetDynamics();
                truck->SetMatrix(at);
                truck->damage.Reset();
            }
            car->dynamic.velocity = hit.velocity;
            for (int k = 0; k < 200 && !hit.done(*car); ++k) StepAt(++tick);
            EXPECT_TRUE(hit.done(*car)) << "nothing was hit";
            if (row.damaged)
                EXPECT_GT(car->damage.GetDamage(), 0.0f);
            else
                EXPECT_EQ(car->damage.GetDamage(), 0.0f);
            if (graph().IsOptimizing()) graph().FinishOptimize(1);
        }
}

} // namespace

namespace {

// A restart frees every path slot; the drivers must not keep handles to them, or two trucks could
// come to share one.
TEST_F(AIOptimizer, ARestoreFreesEveryDriversPathTargetAndManoeuvre)
{
    CCar* car = AddTruck();
    ASSERT_NE(car, nullptr);
    scene->bodies.SaveStates();
    const int a = Node(0, 0), b = Node(0, 30);
    AILink& link = graph().Link(Link(a, b));
    link.successes = link.attempts = 1;
    link.timeSum = 5.0f;
    link.RecomputeStats();
    car->aiPath = graph().FindPath(graph().Node(a).Position(), graph().Node(b).Position());
    ASSERT_GE(car->aiPath, 0);
    const int slot = car->aiPath;
    GCheckpoint wreck;
    car->aiTargetNode = &wreck;
    car->aiState = 3;

    scene->bodies.LoadStates();
    EXPECT_EQ(car->aiPath, -1);
    EXPECT_EQ(car->aiTargetNode, nullptr);
    EXPECT_EQ(car->aiState, 0);
    EXPECT_EQ(graph().Path(slot).inUse, 0);
}

} // namespace
