// The demo's quarry arena as the world loads it: its ground, gate posts, obstacles and floodlights
// placed without a missing object, its gates, start positions and rescue points in their groups,
// and a lap a truck can drive: every gate's opening on the floor and clear, each leg clear of
// what stands on the floor, and a grid from which every truck has the first gate ahead and no
// other truck in its way.
#include <cmath>
#include <string>
#include <vector>

#include "WorldFileFixture.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoWorld.h"
#include "world/GCheckpoint.h"
#include "world/GNode.h"

namespace {

using Point = std::array<float, 2>;

class ArenaLevel : public WorldFileTest {
protected:
    void SetUp() override
    {
        WorldFileTest::SetUp();
        // The valley's library too: the quarry places its rocks and trees.
        ASSERT_TRUE(kdata::WriteDemoWorld(objects.string(), nullptr));
        ASSERT_TRUE(kdata::WriteDemoArena(objects.string(), nullptr));
        kdata::PointWorldAt(world->context, objects.string(), objects.string());
        world->OpenLibraries();
        world->CreateGlobalLight();
        ASSERT_EQ(world->LoadLevel(kdata::kDemoArenaName), 1) << Warnings();
    }
    std::vector<GCheckpoint*> Group(int group) const
    {
        std::vector<GCheckpoint*> out;
        for (GCheckpoint* c = world->context.checkpointLists[group]; c; c = c->next) out.push_back(c);
        return out;
    }
    // The group-0 gates in lap order (by id).
    std::vector<GCheckpoint*> Gates() const
    {
        std::vector<GCheckpoint*> gates = Group(0);
        std::sort(gates.begin(), gates.end(), [](const GCheckpoint* a, const GCheckpoint* b) { return a->id < b->id; });
        return gates;
    }
    static Point At(const GCheckpoint& c) { return {c.worldMatrix.t.x, c.worldMatrix.t.y}; }
    // A point `across` metres along the checkpoint's x axis and `along` along its y axis.
    static Point Off(const GCheckpoint& c, float across, float along)
    {
        const float* r = c.worldMatrix.R.m;
        return {c.worldMatrix.t.x + across * r[0] + along * r[3], c.worldMatrix.t.y + across * r[1] + along * r[4]};
    }
};

TEST_F(ArenaLevel, EverythingIsPlacedAndTheGroupsHoldTheGatesStartsAndRescuePoints)
{
    EXPECT_EQ(Warnings(), "");
    // The ground collides and climbs into the cliffs at the floor's edge.
    GNode* ground = nullptr;
    for (const GWorld::GListNode* l = world->Roots(); l; l = l->next)
        if (l->node->Name() && std::string(l->node->Name()) == "quarry ground") ground = l->node;
    ASSERT_NE(ground, nullptr);
    EXPECT_NE(ground->flags & kNodeCollidable, 0u);
    EXPECT_FLOAT_EQ(kdata::DemoArenaHeight(0.0f, kdata::kDemoArenaHalfY), 0.0f);
    EXPECT_FLOAT_EQ(kdata::DemoArenaHeight(0.0f, kdata::kDemoArenaHalfY + kdata::kDemoArenaCliffWidth),
                    kdata::kDemoArenaCliffHeight);

    // Nine box gates with ids 1 to 9, each between its posts; eight starts; a rescue point a leg.
    const std::vector<GCheckpoint*> gates = Gates();
    ASSERT_EQ(gates.size(), static_cast<size_t>(kdata::kDemoArenaGates));
    for (size_t i = 0; i < gates.size(); ++i) {
        const GCheckpoint& g = *gates[i];
        EXPECT_EQ(g.id, static_cast<int>(i) + 1);
        EXPECT_EQ(g.boxFlag, 1);
        EXPECT_FLOAT_EQ(g.half.x, kdata::kDemoArenaGateHalf[0]);
        EXPECT_FLOAT_EQ(g.half.y, kdata::kDemoArenaGateHalf[1]);
        GNode* posts = world->levelRoot->FindByName(("quarry posts" + std::to_string(i + 1)).c_str());
        ASSERT_NE(posts, nullptr) << i;
        EXPECT_NE(posts->GetObject(), nullptr) << i;
        EXPECT_NEAR(posts->world.t.x, g.worldMatrix.t.x, 1e-4f) << i;
        EXPECT_NEAR(posts->world.t.y, g.worldMatrix.t.y, 1e-4f) << i;
    }
    EXPECT_EQ(Group(1).size(), static_cast<size_t>(kdata::kDemoArenaStarts));
    EXPECT_EQ(Group(2).size(), static_cast<size_t>(kdata::kDemoArenaRescuePoints));
    for (const char* name : {"quarry island", "quarry barrier", "quarry tyres1", "rock1", "tree1", "quarry mast1", "quarry floodlight2"}) {
        GNode* node = world->levelRoot->FindByName(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_NE(node->GetObject(), nullptr) << name;
    }
}

// The lap as a truck drives it: every gate's opening lies on the floor well clear of the cliffs
// and of everything that stands there, each leg (gate to gate, and from each start to the first gate) keeps well clear
// of the obstacles, no start stands in a gate, and every truck on the grid has the first gate
// ahead and no other truck across the way it drives there.
TEST_F(ArenaLevel, TheLapCanBeDrivenFromEveryStart)
{
    const std::vector<GCheckpoint*> gates = Gates();
    ASSERT_EQ(gates.size(), static_cast<size_t>(kdata::kDemoArenaGates));
    const std::vector<kdata::KDemoObstacle> obstacles = kdata::DemoArenaObstacles();
    const float open = kdata::kDemoArenaGateHalf[0];
    for (size_t i = 0; i < gates.size(); ++i) {
        SCOPED_TRACE("gate " + std::to_string(i + 1));
        const GCheckpoint& g = *gates[i];
        // A truck that slides wide of a gate, or cuts inside it, has room before it meets the
        // cliffs or anything on the floor.
        for (const float side : {-open, open}) {
            const Point end = Off(g, side, 0.0f);
            EXPECT_LT(kdata::DemoArenaFloorDistance(end[0], end[1]), -10.0f) << side;
        }
        EXPECT_GE(kdata::WayClearance(Off(g, -open, 0.0f), Off(g, open, 0.0f), obstacles), 10.0f);
        // To the next gate, with room to pass on either side of the straight way.
        if (i + 1 < gates.size()) {
            EXPECT_GE(kdata::WayClearance(At(g), At(*gates[i + 1]), obstacles), 8.0f);
        }
    }
    const std::vector<GCheckpoint*> starts = Group(1);
    ASSERT_EQ(starts.size(), static_cast<size_t>(kdata::kDemoArenaStarts));
    const GCheckpoint& first = *gates.front();
    for (const GCheckpoint* s : starts) {
        SCOPED_TRACE("start " + std::to_string(s->id));
        for (const GCheckpoint* g : gates) EXPECT_FALSE(g->Contains(s->worldMatrix.t, 2.0f)) << "gate " << g->id;
        // The first gate lies ahead, less than half a right angle off the truck's heading.
        const float* r = s->worldMatrix.R.m;
        const float dx = first.worldMatrix.t.x - s->worldMatrix.t.x, dy = first.worldMatrix.t.y - s->worldMatrix.t.y;
        const float ahead = dx * r[3] + dy * r[4], aside = dx * r[0] + dy * r[1];
        EXPECT_GT(ahead, 20.0f);
        EXPECT_LT(std::fabs(aside), ahead);
        EXPECT_GE(kdata::WayClearance(At(*s), At(first), obstacles), 8.0f);
        // Every other truck stays a truck's width (2.2 m) and more off the way to the gate's
        // middle, which a computer driver far from a gate steers for.
        for (const GCheckpoint* o : starts) {
            if (o == s) continue;
            const kdata::KDemoObstacle other{At(*o), At(*o), 2.2f};
            EXPECT_GE(kdata::WayClearance(At(*s), At(first), {other}), 0.0f) << "start " << o->id;
        }
    }
}

} // namespace
