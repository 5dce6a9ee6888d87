// The race's set-up on a placed level: the lap from the level's checkpoint text, which groups
// each game mode activates, the random placement of items from the shared random state, the
// respawn, and the demo track as the game's loaders read it.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoWorld.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceSetup.h"
#include "race/GCheckpoint.h"
#include "support/EngineTest.h"
#include "world/GNode.h"
#include "world/GPolyline.h"
#include "world/GWorld.h"
#include "world/WorldFileFixture.h"

namespace {

// A world with checkpoints made in code, linked into their groups as a level places them.
class RaceSetupTest : public testsupport::WarningLogTest {
protected:
    GCheckpoint* Add(int group, int id, float x = 0.0f, float y = 0.0f)
    {
        auto c = std::make_unique<GCheckpoint>(&world.context);
        c->group = group;
        c->id = id;
        Matrix34 m = IdentityMatrix34();
        m.t = {x, y, 0.0f};
        c->SetWorldMatrix(m);
        owned.push_back(std::move(c));
        return owned.back().get();
    }
    CRaceSetup MakeSetup()
    {
        CRaceSetup setup(world, groups, &random);
        setup.bindMarker = [this](GCheckpoint& c) { marked.push_back(c.id); };
        return setup;
    }
    std::vector<int> LapIds() const
    {
        std::vector<int> ids;
        for (const GCheckpoint* c : groups.active[0]) ids.push_back(c->id);
        return ids;
    }
    int ActiveObjects(int group) const
    {
        int n = 0;
        for (GCheckpoint* c = world.context.checkpointLists[group]; c; c = c->next) n += c->IsActive();
        return n;
    }
    std::vector<const GCheckpoint*> Active(int group) const
    {
        return {groups.active[group].begin(), groups.active[group].end()};
    }

    GWorld world;
    GCheckpointGroups groups;
    uint32_t random = 9431459u;
    std::vector<int> marked;
    std::vector<std::unique_ptr<GCheckpoint>> owned;   // go before the world's lists
};

TEST_F(RaceSetupTest, TheCheckpointTextMakesTheLapAndWarnsOfWhatItCannotUse)
{
    Add(0, 3), Add(0, 5), Add(0, 8), Add(0, 4), Add(0, 4);
    struct Case {
        const char* text;
        std::vector<int> lap;
        const char* warning;   // "" when none is expected
    } cases[] = {
        {"3, 5 (2.5), 8", {3, 5, 8}, ""},
        {" 8 ,8,3", {8, 8, 3}, ""},
        {"3;5", {3}, "CHECKPOINT DESC: Bad format should ',':;5"},
        {"3, 99", {3}, "CHECKPOINT DESC: Cannot find checkpoint with id:99"},
        {"4", {4}, "CHECKPOINT DESC: There are 2 checkpoint having id: 4"},
        {"x3", {}, "CHECKPOINT DESC: Bad format should be digit:x3"},
        {"3 (x), 5", {}, "CHECKPOINT DESC: Bad format should be digit:x), 5"},
        {"3 (2.5.1), 5", {}, "CHECKPOINT DESC: Bad format should be float number:2.5.1), 5"},
        {"3 (2.5 , 5", {}, "CHECKPOINT DESC: Bad format should be ')':, 5"},
        // Five objects: the sixth and seventh entries have no room and are refused.
        {"3,5,8,4,3,5,8", {3, 5, 8, 4, 3}, "CHECKPOINT DESC: 2 entries refused: the level has only 5 checkpoints"},
        {"", {}, "CHECKPOINT DESC: No checkpoints on list!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClearWarnings();
        CRaceSetup setup = MakeSetup();
        setup.SetupGameMode(kFreeRun, 0, 0, "");   // every object free, the lap empty
        setup.ParseCheckpointDesc(c.text);
        EXPECT_EQ(LapIds(), c.lap);
        EXPECT_EQ(groups.freeCount[0], 5 - static_cast<int>(c.lap.size()));
        EXPECT_LE(groups.active[0].size(), static_cast<size_t>(groups.capacity[0]));
        const std::string warnings = Warnings();
        if (*c.warning) EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        else EXPECT_EQ(warnings, "");
        // The lap's objects are active; with one object per id the others are not.
        for (const GCheckpoint* k : groups.active[0]) EXPECT_TRUE(k->IsActive());
    }
    // Of two objects with one id the lap takes the one first in the list.
    CRaceSetup setup = MakeSetup();
    setup.SetupGameMode(kFreeRun, 0, 0, "");
    setup.ParseCheckpointDesc("4");
    EXPECT_EQ(groups.active[0][0], world.context.checkpointLists[0]);
}

TEST_F(RaceSetupTest, ALapCountsAtMost29EntriesAndTheThirtiethStaysActiveUncounted)
{
    std::string text;
    for (int id = 1; id <= 31; ++id) {
        Add(0, id);
        text += std::to_string(id) + ",";
    }
    CRaceSetup setup = MakeSetup();
    setup.SetupGameMode(kFreeRun, 0, 0, "");
    setup.ParseCheckpointDesc(text.c_str());
    ASSERT_EQ(groups.active[0].size(), 29u);
    EXPECT_EQ(groups.active[0].back()->id, 29);
    EXPECT_EQ(ActiveObjects(0), 30);
    EXPECT_NE(Warnings().find("CHECKPOINT DESC: Too many checkpoints on list"), std::string::npos);
}

// The level of the mode table: three checkpoints placed out of order, two start positions, 12
// damage items, 3 rescue items and 6 wrecks.
TEST_F(RaceSetupTest, EachGameModeActivatesItsGroups)
{
    Add(0, 2, 0.0f, 50.0f), Add(0, 3, 50.0f, 50.0f), Add(0, 1, 0.0f, 0.0f);
    Add(1, 0), Add(1, 1);
    for (int i = 0; i < 12; ++i) Add(6, i);
    for (int i = 0; i < 3; ++i) Add(7, i);
    for (int i = 0; i < 6; ++i) Add(8, i);
    struct Case {
        const char* name;
        int mode, reverse, wrecksOption;
        const char* text;
        std::vector<int> lap;
        size_t markers, wrecks;
    } cases[] = {
        {"circuit, all checkpoints by id", kCircuitRace, 0, 2, "", {1, 2, 3}, 3, 0},
        {"circuit reversed", kCircuitRace, 1, 2, "", {3, 2, 1}, 3, 0},
        {"circuit from the text, reversed", kCircuitRace, 1, 2, "2, 1", {1, 2}, 0, 0},
        {"sprint ignores reverse, binds no marker", kRududAdozEvov, 1, 2, "", {1, 2, 3}, 0, 0},
        {"wreck hunt, option 0", kDizozErevi, 0, 0, "1,2,3", {}, 0, 5},
        {"wreck hunt, option 1: all six", kDizozErevi, 0, 1, "", {}, 0, 6},
        {"wreck hunt, unknown option", kDizozErevi, 0, 3, "", {}, 0, 0},
        {"free run", kFreeRun, 0, 2, "1,2,3", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        marked.clear();
        CRaceSetup setup = MakeSetup();
        const int entries = setup.SetupGameMode(c.mode, c.reverse, c.wrecksOption, c.text);
        EXPECT_EQ(entries, static_cast<int>(c.lap.size()));
        EXPECT_EQ(LapIds(), c.lap);
        EXPECT_EQ(ActiveObjects(0), static_cast<int>(std::min<size_t>(c.lap.size(), 3)));
        EXPECT_EQ(groups.currentCheckpoint, c.lap.empty() ? -1 : 0);
        EXPECT_EQ(marked.size(), c.markers);
        EXPECT_EQ(groups.active[1].size(), 0u);
        EXPECT_EQ(ActiveObjects(1), 0);
        EXPECT_EQ(groups.active[6].size(), 10u);
        EXPECT_EQ(groups.freeCount[6], 2);
        EXPECT_EQ(groups.active[7].size(), 3u);
        EXPECT_EQ(groups.active[8].size(), c.wrecks);
        EXPECT_EQ(ActiveObjects(8), static_cast<int>(c.wrecks));
        EXPECT_EQ(groups.freeCount[8], 6 - static_cast<int>(c.wrecks));

        // The lap modes draw the route through the lap; it lives on one world node per race.
        if (c.mode == kCircuitRace || c.mode == kRududAdozEvov) {
            ASSERT_NE(groups.routeLine, nullptr);
            EXPECT_TRUE(GWorld::InList(world.Roots(), groups.routeLine));
            EXPECT_FLOAT_EQ(groups.routeLine->radius, CRaceSetup::kRouteRadius);
            const auto* line = dynamic_cast<const GPolyline*>(groups.routeLine->GetObject());
            ASSERT_NE(line, nullptr);
            ASSERT_EQ(line->Points().size(), c.lap.size());
            for (size_t i = 0; i < c.lap.size(); ++i) {
                EXPECT_FLOAT_EQ(line->Points()[i].x, groups.active[0][i]->worldMatrix.t.x);
                EXPECT_FLOAT_EQ(line->Points()[i].y, groups.active[0][i]->worldMatrix.t.y);
            }
        }
    }
    int routeNodes = 0;
    GWorld::ForEach(world.Roots(), [&routeNodes](GNode* n) { routeNodes += n->GetObject() && n->GetObject()->GetType() == kObjPolyline; });
    EXPECT_EQ(routeNodes, 1);
}

TEST_F(RaceSetupTest, OneSharedRandomStateGivesOnePlacementAndIsSteppedByIt)
{
    for (int i = 0; i < 12; ++i) Add(6, i);
    for (int i = 0; i < 3; ++i) Add(7, i);
    for (int i = 0; i < 20; ++i) Add(8, i);
    auto placement = [this](uint32_t state) {
        random = state;
        MakeSetup().SetupGameMode(kDizozErevi, 0, 1, "");
        std::vector<int> ids;
        for (int g : {6, 7, 8})
            for (const GCheckpoint* c : groups.active[g]) ids.push_back(g * 100 + c->id);
        return ids;
    };
    const std::vector<int> first = placement(9431459u);
    const uint32_t after = random;
    EXPECT_EQ(placement(9431459u), first);
    EXPECT_EQ(random, after);
    EXPECT_NE(placement(12345u), first);
    // One step per placed object: 10 wrecks, 10 damage items and 3 rescue items.
    uint32_t stepped = 9431459u;
    for (int i = 0; i < 23; ++i) NextRandom(&stepped);
    EXPECT_EQ(after, stepped);
    // The active arrays follow the list order; every placed object is active, the rest free.
    placement(9431459u);
    for (int g : {6, 8}) {
        std::vector<const GCheckpoint*> inList;
        for (GCheckpoint* c = world.context.checkpointLists[g]; c; c = c->next)
            if (c->IsActive()) inList.push_back(c);
        EXPECT_EQ(Active(g), inList);
    }
    EXPECT_EQ(groups.freeCount[8], 10);
}

TEST_F(RaceSetupTest, PlacingAndRespawningKeepTheCounts)
{
    for (int i = 0; i < 12; ++i) Add(6, i);
    CRaceSetup setup = MakeSetup();
    setup.SetupGameMode(kFreeRun, 0, 0, "");
    ASSERT_EQ(groups.active[6].size(), 10u);
    // A group with more active objects than wanted is left as it is.
    EXPECT_EQ(setup.PlaceItems(6, 4), 0);
    EXPECT_EQ(groups.active[6].size(), 10u);
    // A full array has no room for a respawn.
    EXPECT_FALSE(setup.RespawnItem(6));
    // An item taken away leaves room: a free one comes back at the array's end.
    GCheckpoint* taken = groups.active[6][3];
    taken->SetActive(0);
    groups.active[6].erase(groups.active[6].begin() + 3);
    ++groups.freeCount[6];
    ASSERT_TRUE(setup.RespawnItem(6));
    EXPECT_EQ(groups.active[6].size(), 10u);
    EXPECT_EQ(groups.freeCount[6], 2);
    EXPECT_TRUE(groups.active[6].back()->IsActive());
    EXPECT_EQ(ActiveObjects(6), 10);
    // Placing more than the group holds takes every free one and grows the array.
    EXPECT_EQ(setup.PlaceItems(6, 50), 2);
    EXPECT_EQ(groups.active[6].size(), 12u);
    EXPECT_EQ(groups.capacity[6], 12);
    EXPECT_EQ(groups.freeCount[6], 0);
    EXPECT_FALSE(setup.RespawnItem(6));
}

// The demo valley as the game's world reads it, set up for a Circuit Race by the level
// description's checkpoint text when the world has placed the objects.
class DemoTrackTest : public WorldFileTest {
protected:
    void SetUp() override
    {
        WorldFileTest::SetUp();
        WriteLibrary("demo.g", kdata::DemoObjectLibrary());
        ASSERT_TRUE(kdata::WriteBytes((levels / "demo.hi").string(), kdata::BuildLevel(kdata::DemoLevel())));
        world->context.objectsPlaced = [this] {
            ++setups;
            CRaceSetup(*world, groups, &random).SetupGameMode(kCircuitRace, 0, 2, kdata::DemoCheckDesc().c_str());
        };
        world->OpenLibraries();
        world->CreateGlobalLight();
        ASSERT_EQ(world->LoadLevel(kdata::kDemoLevelName), 1) << Warnings();
    }
    std::vector<GCheckpoint*> Group(int g) const
    {
        std::vector<GCheckpoint*> out;
        for (GCheckpoint* c = world->context.checkpointLists[g]; c; c = c->next) out.push_back(c);
        return out;
    }
    static GVector At(const GCheckpoint* c) { return c->worldMatrix.t; }
    // Ground distance from p to the segment a-b.
    static float ToSegment(const GVector& p, const GVector& a, const GVector& b)
    {
        const float dx = b.x - a.x, dy = b.y - a.y;
        float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
    }
    // Every node of the level tree.
    static void Walk(GNode* node, std::vector<GNode*>& out)
    {
        out.push_back(node);
        for (GNode* c = node->FirstChild(); c; c = node->NextChild(c)) Walk(c, out);
    }

    GCheckpointGroups groups;
    uint32_t random = 9431459u;
    int setups = 0;
};

TEST_F(DemoTrackTest, TheValleyHasADrivableClosedLapWithItsGridItemsAndWrecks)
{
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(Warnings().find("CHECKPOINT DESC"), std::string::npos) << Warnings();
    const std::vector<GCheckpoint*>& lap = groups.active[0];
    ASSERT_EQ(lap.size(), static_cast<size_t>(kdata::kDemoLapCheckpoints));
    EXPECT_EQ(Group(0).size(), lap.size());
    EXPECT_EQ(groups.currentCheckpoint, 0);

    // The solid things placed on the valley floor, which the lap must keep clear of: every mesh
    // but the ground and the paved yard, which trucks drive on (the wall round the valley hangs
    // below the ground, not among them).
    std::vector<GNode*> nodes;
    ASSERT_NE(world->levelRoot, nullptr);
    Walk(world->levelRoot, nodes);
    std::vector<const GNode*> solids;
    for (const GNode* n : nodes) {
        const GObject* o = n->GetObject();
        const std::string name = n->Name() ? n->Name() : "";
        if (o && o->GetType() == kObjMesh && name != "terrain" && name != "yard") solids.push_back(n);
    }
    EXPECT_GE(solids.size(), 8u);

    // Each checkpoint is the next one's neighbour, the last leads back to the first, and every
    // leg runs over flat ground clear of what stands there.
    constexpr float kReach = 110.0f, kHalfTruck = 3.0f;
    for (size_t i = 0; i < lap.size(); ++i) {
        SCOPED_TRACE(i);
        const GCheckpoint* a = lap[i];
        const GCheckpoint* b = lap[(i + 1) % lap.size()];
        EXPECT_EQ(a->id, static_cast<int>(i) + 1);
        EXPECT_GE(a->radius, 10.0f);
        const GVector pa = At(a), pb = At(b);
        const float leg = std::hypot(pb.x - pa.x, pb.y - pa.y);
        EXPECT_GT(leg, 2.0f * a->radius);   // two separate gates, not one
        EXPECT_LE(leg, kReach);
        for (int s = 0; s <= 20; ++s) {
            const float t = s / 20.0f;
            EXPECT_LT(kdata::DemoValleyHeight(pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y)), 0.25f);
        }
        for (const GNode* n : solids)
            EXPECT_GT(ToSegment(n->world.t, pa, pb), n->radius + kHalfTruck) << n->Name();
    }

    // Eight start positions before the first checkpoint, each facing it, apart, outside every
    // checkpoint so the start passes none, and out of every other's straight way to it: no
    // truck's start puts it in another's path.
    const std::vector<GCheckpoint*> starts = Group(1);
    ASSERT_EQ(starts.size(), static_cast<size_t>(kdata::kDemoStartPositions));
    const GVector first = At(lap[0]);
    for (const GCheckpoint* s : starts) {
        SCOPED_TRACE(s->id);
        const GVector p = At(s);
        const float toFirst = std::hypot(first.x - p.x, first.y - p.y);
        EXPECT_LT(toFirst, 60.0f);
        const float facing = (s->worldMatrix.R.m[3] * (first.x - p.x) + s->worldMatrix.R.m[4] * (first.y - p.y)) / toFirst;
        EXPECT_GT(facing, 0.999f);
        EXPECT_LT(kdata::DemoValleyHeight(p.x, p.y), 0.25f);
        for (const GCheckpoint* c : lap) EXPECT_GT(std::hypot(p.x - At(c).x, p.y - At(c).y), c->radius + kHalfTruck);
        for (const GNode* n : solids) EXPECT_GT(ToSegment(n->world.t, p, first), n->radius + kHalfTruck) << n->Name();
        for (const GCheckpoint* o : starts) {
            if (o != s) {
                EXPECT_GT(ToSegment(At(o), p, first), 2.0f * kHalfTruck) << "start " << o->id << " in the way";
            }
        }
    }

    // Rescue points, items and wrecks as the set-up left them: 10 of the damage items out, every
    // rescue item, and no wreck outside the wreck hunt.
    EXPECT_EQ(Group(2).size(), static_cast<size_t>(kdata::kDemoRescuePoints));
    EXPECT_EQ(Group(6).size(), static_cast<size_t>(kdata::kDemoDamageItems));
    EXPECT_EQ(groups.active[6].size(), 10u);
    EXPECT_EQ(groups.active[7].size(), static_cast<size_t>(kdata::kDemoRescueItems));
    EXPECT_TRUE(groups.active[8].empty());
    // Wrecks enough for every wreck count of the hunt, spread over the valley: each on open,
    // nearly flat ground inside the hills, clear of what stands there, of the rescue items
    // (which would take a truck away) and of the other wrecks.
    const std::vector<GCheckpoint*> wrecks = Group(8);
    ASSERT_GE(wrecks.size(), 15u);
    for (const GCheckpoint* w : wrecks) {
        SCOPED_TRACE("wreck " + std::to_string(w->id));
        const GVector p = At(w);
        EXPECT_LT(std::hypot(p.x, p.y), 200.0f);
        EXPECT_NEAR(p.z, kdata::DemoValleyHeight(p.x, p.y), 0.01f);
        EXPECT_LT(std::fabs(kdata::DemoValleyHeight(p.x + 5.0f, p.y) - kdata::DemoValleyHeight(p.x - 5.0f, p.y)), 1.0f);
        EXPECT_LT(std::fabs(kdata::DemoValleyHeight(p.x, p.y + 5.0f) - kdata::DemoValleyHeight(p.x, p.y - 5.0f)), 1.0f);
        for (const GNode* n : solids)
            EXPECT_GT(std::hypot(p.x - n->world.t.x, p.y - n->world.t.y), n->radius + w->radius + kHalfTruck) << n->Name();
        for (const GCheckpoint* r : Group(7)) EXPECT_GT(std::hypot(p.x - At(r).x, p.y - At(r).y), 20.0f);
        for (const GCheckpoint* o : wrecks) {
            if (o != w) {
                EXPECT_GT(std::hypot(p.x - At(o).x, p.y - At(o).y), 25.0f) << "wreck " << o->id;
            }
        }
    }
    // The wreck hunt on the same level puts out as many as each option says, every one a wreck
    // of the level's, each once.
    for (int option = 0; option < 3; ++option) {
        SCOPED_TRACE("wrecks option " + std::to_string(option));
        CRaceSetup(*world, groups, &random).SetupGameMode(kDizozErevi, 0, option, "");
        const std::vector<GCheckpoint*>& out = groups.active[8];
        EXPECT_EQ(out.size(), static_cast<size_t>(CRaceSetup::kWrecksByOption[option]));
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(out[i]->IsActive());
            EXPECT_EQ(out[i]->group, 8);
            for (size_t j = 0; j < i; ++j) EXPECT_NE(out[i], out[j]);
        }
    }

    // The arrow and the checkpoint marker are in the library for the race to place.
    EXPECT_NE(world->FindPrototype("mm_arrow"), nullptr);
    EXPECT_NE(world->FindPrototype("kz_a_item_normal"), nullptr);
}

} // namespace
