// The simulation world without contacts: controls and their packed state, filing, gravity, the
// body's integration limits, damage and sounds, snapshots, and the level animation players.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SimScene.h"
#include "kdata/KAnimWriter.h"
#include "sim/CAnimControl.h"
#include "world/GTriggerZone.h"

namespace {

using kdata::KAnimKeysDesc;

TEST(Controls, DamageClampsAndResetKeepsTheSound)
{
    CDamage d;
    for (int i = 0; i < 3; ++i) d.AddDamage(0.3f);
    EXPECT_NEAR(d.GetDamage(), 0.9f, 1e-6f);
    d.AddDamage(0.3f);
    EXPECT_EQ(d.GetDamage(), 1.0f);
    d.AddDamage(-5.0f);
    EXPECT_EQ(d.GetDamage(), 0.0f);
    d.sound = 0x00020105u;
    d.lastSoundTime = 3.0f;
    d.AddDamage(0.5f);
    d.Reset();
    EXPECT_EQ(d.GetDamage(), 0.0f);
    EXPECT_EQ(d.lastSoundTime, 0.0f);
    EXPECT_EQ(d.sound, 0x00020105u);
}

// A placement set from outside (a truck put on its start) survives a frame drawn before the next
// step, as a network race draws while it waits for the other computers.
TEST(Controls, AFrameDrawnBeforeTheFirstStepKeepsThePlacement)
{
    GWorldContext context;
    GNode node(&context);
    CRigidBody body;
    body.Attach(&node);
    Matrix34 m = IdentityMatrix34();
    m.R.m[0] = 0.0f, m.R.m[1] = 1.0f, m.R.m[3] = -1.0f, m.R.m[4] = 0.0f;   // a quarter turn about z
    m.t = {3.0f, 4.0f, 0.0f};
    body.SetMatrix(m);
    node.SetLocalMatrix(m);
    body.UpdateVisual();
    Matrix34 back;
    body.GetMatrix(back);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.R.m[i], m.R.m[i], 1e-6f) << i;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(node.local.R.m[i], m.R.m[i], 1e-6f) << i;
    EXPECT_EQ(back.t.x, 3.0f);
}

TEST(Controls, KindsStateAndTheNodeLinkEitherWayRound)
{
    struct Truck : CRigidBody {
        int GetType() const override { return kCar; }
        int IsKindOf(int type) const override { return type == kCar || CRigidBody::IsKindOf(type); }
    };
    CControl plain;
    CRigidBody body;
    Truck truck;
    CAnimControl player;
    struct Kinds {
        const CControl* c;
        int type;
        bool kinds[5];
    } table[] = {
        {&plain, 0, {true, false, false, false, false}},
        {&body, 1, {false, true, false, false, false}},
        {&truck, 3, {false, true, false, true, false}},
        {&player, 4, {false, false, false, false, true}},
    };
    for (const Kinds& k : table) {
        EXPECT_EQ(k.c->GetType(), k.type);
        for (int t = 0; t < 5; ++t) EXPECT_EQ(k.c->IsKindOf(t) != 0, k.kinds[t]) << k.type << " " << t;
    }

    // A plain control's state is its flags word, little-endian, and nothing else.
    plain.flags = 0x01020304u;
    uint8_t bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    uint8_t* w = bytes;
    plain.SaveState(&w);
    EXPECT_EQ(w - bytes, plain.GetStateSize());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{4, 3, 2, 1, 0xEE, 0xEE}));
    plain.flags = 0;
    const uint8_t* r = bytes;
    plain.LoadState(&r);
    EXPECT_EQ(plain.flags, 0x01020304u);
    EXPECT_EQ(r - bytes, 4);

    EXPECT_EQ(plain.Attach(nullptr), 1);
    EXPECT_EQ(plain.node, nullptr);

    // Whichever goes first, the other forgets it.
    auto* first = new CControl;
    auto* node = new GNode;
    first->Attach(node);
    EXPECT_EQ(node->controller, first);
    delete first;
    EXPECT_EQ(node->controller, nullptr);
    auto* second = new CControl;
    second->Attach(node);
    // Attached elsewhere, the control lets go of the first node; set over, it lets go too.
    GNode other;
    second->Attach(&other);
    EXPECT_EQ(node->controller, nullptr);
    second->Attach(node);
    CControl third;
    node->SetController(&third);
    EXPECT_EQ(second->node, nullptr);
    EXPECT_EQ(third.node, node);
    delete node;
    EXPECT_EQ(third.node, nullptr);
    delete second;
}

using WorldTest = SimScene;

TEST_F(WorldTest, FilesPlainBodiesAsleepAndActivatesOnRequest)
{
    GRBodyState frozen;
    frozen.flags = GRBodyState::kFrozen;
    CRigidBody* a = Box({0, 0, 10});
    CRigidBody* b = Box({5, 0, 10}, {0.5f, 0.5f, 0.5f}, frozen);
    bodies->AddControl(nullptr);
    EXPECT_EQ(bodies->Controls().size(), 2u);
    EXPECT_EQ(bodies->Sleeping(), (std::vector<CControl*>{a, b}));
    EXPECT_TRUE(bodies->Active().empty());
    EXPECT_EQ(a->frozen, 0);
    EXPECT_EQ(b->frozen, 1);
    EXPECT_EQ(a->flags, CControl::kActivate | CControl::kAsleep);
    EXPECT_EQ(a->prevPosition.z, 10.5f);

    // Asleep and untouched, nothing moves it.
    Steps(50);
    EXPECT_EQ(a->dynamic.position.z, 10.5f);

    b->dynamic.velocity = {1, 2, 3};
    b->flags = CControl::kActivate;
    bodies->ActivateControl(b);
    EXPECT_EQ(bodies->Active(), (std::vector<CControl*>{b}));
    EXPECT_EQ(b->flags, 0u);
    EXPECT_EQ(b->frozen, 0);
    EXPECT_EQ(b->smoothedLinear.z, 3.0f);
    // Without the activate bit it goes nowhere, and its bits are cleared all the same.
    a->flags = CControl::kAsleep;
    bodies->ActivateControl(a);
    EXPECT_EQ(bodies->Active().size(), 1u);
    EXPECT_EQ(a->flags, 0u);
}

TEST_F(WorldTest, GravityFactorSetsTheFall)
{
    for (float factor : {0.0f, 0.5f, 1.0f}) {
        bodies->SetGravity(factor);
        EXPECT_FLOAT_EQ(bodies->GravityZ(), -9.81f * factor);
        EXPECT_FLOAT_EQ(world->context.GravityZ(), -9.81f * factor);
    }
    // Woken in the air (nothing below it), a body floats without gravity and falls with it.
    bodies->SetGravity(0.0f);
    CRigidBody* floating = Box({0, 0, 50});
    Throw(floating, {1, 0, 0});
    Steps(150);
    EXPECT_NEAR(floating->dynamic.position.z, 50.5f, 1e-4f);
    EXPECT_NEAR(floating->dynamic.position.x, 1.0f, 1e-3f);
    ASSERT_FALSE(Asleep(floating));
    bodies->SetGravity(0.5f);
    const float before = floating->dynamic.velocity.z;
    Steps(1);
    EXPECT_NEAR(floating->dynamic.velocity.z - before, -4.905f / 150.0f, 1e-5f);
}

TEST_F(WorldTest, IntegrationLimitsSpeedAndSpin)
{
    bodies->SetGravity(0.0f);
    CRigidBody* fast = Box({0, 0, 100});
    Throw(fast, {100, 0, 0});
    Steps(1);
    EXPECT_NEAR(std::sqrt(fast->dynamic.velocity.LengthSq()), 70.0f, 1e-3f);

    CRigidBody* spinning = Box({50, 0, 100});
    Throw(spinning, {0, 0, 0});
    // 20 rad/s about z for a body of inertia factor 1 and mass 500.
    spinning->dynamic.angularMomentum = {0, 0, 20.0f * 500.0f};
    spinning->UpdateDerived();
    Steps(1);
    EXPECT_NEAR(std::sqrt(spinning->derived.omega.LengthSq()), 10.0f, 1e-3f);
    EXPECT_NEAR(spinning->dynamic.angularMomentum.z, 10.0f * 500.0f, 0.5f);
}

TEST_F(WorldTest, MassZeroIsReportedAndMovesAsOneKilogram)
{
    const std::filesystem::path raport = logDir / "raport.txt";
    std::snprintf(gc->raportPath, sizeof gc->raportPath, "%s", raport.string().c_str());
    gc->raportEnabled = 1;
    GRBodyState s;
    s.mass = 0.0f;
    CRigidBody body;
    body.SetBodyState(s);
    LogCloseFiles();
    EXPECT_NE(testsupport::ReadFile(raport).find("ERROR: MASS = 0"), std::string::npos);
    EXPECT_EQ(body.statics.mass, 1.0f);
    EXPECT_EQ(body.statics.invMass, 1.0f);
    body.AddForce({3, 0, 0});
    body.Integrate(1.0f);
    EXPECT_NEAR(body.dynamic.velocity.x, 3.0f, 1e-6f);
}

// A body of kinds 1 and 3 that notes the damage it is given.
struct TestTruck : CRigidBody {
    using CRigidBody::CRigidBody;
    int GetType() const override { return kCar; }
    int IsKindOf(int type) const override { return type == kCar || CRigidBody::IsKindOf(type); }
    void AddDamage(float amount) override
    {
        taken += amount;
        CRigidBody::AddDamage(amount);
    }
    float taken = 0.0f;
};

void Hit(CRigidBody& body, float impulse)
{
    body.record.contactCount = 1;
    body.record.impulseSum = {impulse, 0, 0};
    body.ApplyCollisions();
}

TEST_F(WorldTest, DamageOfTrucksAndObjects)
{
    GameParams params;
    params[GP_DAMAGE_CAR_OBJECT_MIN] = 0.0f;
    params[GP_DAMAGE_CAR_OBJECT_AMOUNT] = 100.0f;
    bodies->params = &params;
    GRBodyState s;
    TestTruck fresh(bodies.get()), wrecked(bodies.get());
    fresh.SetBodyState(s);
    wrecked.SetBodyState(s);
    wrecked.damage.damage = 1.0f;
    Hit(fresh, 20.0f);
    Hit(wrecked, 20.0f);
    // By hand: Fo = 20 / (1 x 1/150) = 3000 N, ao = 6, dO = 100 x 6 x 0.00001.
    EXPECT_NEAR(fresh.taken, 0.006f, 2e-5f);
    EXPECT_NEAR(wrecked.taken / fresh.taken, 0.2f, 1e-5f);
    EXPECT_EQ(fresh.record.contactCount, 0);   // the record starts afresh

    // A plain body takes the acceleration itself: any hit of 1 m/s^2 or more wrecks it.
    CRigidBody crate(bodies.get());
    crate.SetBodyState(s);
    Hit(crate, 1.0f / 150.0f);   // ao = 1 / 500
    EXPECT_NEAR(crate.damage.GetDamage(), 0.002f, 1e-5f);
    Hit(crate, 10.0f);
    EXPECT_EQ(crate.damage.GetDamage(), 1.0f);
}

TEST(ObjectSounds, ChoiceByNamePrefixAndFirstHit)
{
    uint32_t random = 77u;
    std::set<int> hens;
    for (int i = 0; i < 64; ++i) hens.insert(ChooseObjectSound("obj_Hen03", 0.0f, &random));
    EXPECT_EQ(hens, (std::set<int>{252, 253}));
    const uint32_t before = random;
    EXPECT_EQ(ChooseObjectSound("obj_Hen03", 0.4f, &random), -1);   // first hit only
    EXPECT_EQ(random, before);                                     // and no draw for it
    EXPECT_EQ(ChooseObjectSound("obj_Cactus2", 1.0f, &random), 249);
    EXPECT_EQ(ChooseObjectSound("obj_Woodenfence", 0.5f, &random), 254);
    EXPECT_EQ(ChooseObjectSound("obj_hen", 0.0f, &random), -1);     // case-sensitive
    EXPECT_EQ(ChooseObjectSound("crate", 0.0f, &random), -1);
    EXPECT_EQ(ChooseObjectSound(nullptr, 0.0f, &random), -1);
    ASSERT_NE(FindObjectSound("obj_Outhouse_b"), nullptr);
    EXPECT_EQ(FindObjectSound("obj_Outhouse_b")->volumeParam, GP_SOUND_OUTHOUSE);
}

TEST_F(WorldTest, BodyStateRoundTrips)
{
    CRigidBody* body = Box({0, 0, 3});
    Throw(body, {1, 2, 3});
    body->dynamic.angularMomentum = {10, 20, 30};
    body->damage.damage = 0.25f;
    body->frozen = 1;
    body->flags = 0x2;
    std::vector<uint8_t> bytes(CRigidBody::kStateSize + 1, 0xCD);
    uint8_t* w = bytes.data();
    body->SaveState(&w);
    EXPECT_EQ(w - bytes.data(), 81);
    EXPECT_EQ(bytes[81], 0xCD);
    const Matrix33 R = body->dynamic.R;
    const GVector p = body->dynamic.position;

    CRigidBody copy(bodies.get());
    copy.SetBodyState(body->state);
    copy.AddForce({5, 5, 5});
    copy.record.contactCount = 4;
    const uint8_t* r = bytes.data();
    copy.LoadState(&r);
    EXPECT_EQ(r - bytes.data(), 81);
    EXPECT_EQ(std::memcmp(copy.dynamic.R.m, R.m, sizeof R.m), 0);
    EXPECT_EQ(copy.dynamic.position.z, p.z);
    EXPECT_EQ(copy.dynamic.velocity.y, 2.0f);
    EXPECT_EQ(copy.dynamic.angularMomentum.z, 30.0f);
    EXPECT_EQ(copy.damage.GetDamage(), 0.25f);
    EXPECT_EQ(copy.frozen, 1);
    EXPECT_EQ(copy.flags, 0x2u);
    EXPECT_EQ(copy.impulse.force.x, 0.0f);
    EXPECT_EQ(copy.record.contactCount, 0);
    // omega = Iw^-1 L: the default box has inertia 500 on each axis.
    EXPECT_NEAR(copy.derived.omega.z, 30.0f / 500.0f, 1e-6f);
}

TEST_F(WorldTest, SnapshotRestoresAndSavesTheSameBytesAgain)
{
    CRigidBody* a = Box({0, 0, 20});
    CRigidBody* b = Box({3, 0, 40});
    bodies->SaveStates();
    const std::vector<uint8_t> first = bodies->Snapshot();
    EXPECT_EQ(first.size(), 2u * 81u + 1u);
    Throw(a, {0, 0, -5});
    Throw(b, {1, 0, 0});
    Steps(30);
    EXPECT_LT(a->dynamic.position.z, 20.0f);
    bodies->LoadStates();
    EXPECT_EQ(a->dynamic.position.z, 20.5f);
    EXPECT_EQ(b->dynamic.velocity.x, 0.0f);
    EXPECT_EQ(bodies->Sleeping().size(), 2u);
    EXPECT_TRUE(bodies->Active().empty());
    EXPECT_NEAR(a->node->world.t.z, 20.5f, 1e-3f);
    bodies->SaveStates();
    EXPECT_EQ(bodies->Snapshot(), first);
    // The grid holds each body once, in the cell of its restored position.
    int found = 0;
    bodies->Grid().BeginQuery({0, 0, 20}, 50.0f);
    while (void* item = bodies->Grid().Next()) found += item == static_cast<CRigidBodyBase*>(a) ? 1 : 0;
    EXPECT_EQ(found, 1);
}

TEST_F(WorldTest, DropToGroundLooksOnlyUpward)
{
    Ground(50.0f, 20.0f);
    GVector p{3, 4, 0};
    bodies->DropToGround(nullptr, p);
    EXPECT_NEAR(p.z, 20.0f, 1e-3f);

    world->Clear();
    Ground(50.0f, -5.0f);
    GVector q{3, 4, 0};
    bodies->DropToGround(nullptr, q);
    EXPECT_EQ(q.z, 0.0f);
}

// ---- animation players ----

// Roots "door" (with "hinge" and two children named "twin") and "gate", and a motion file:
// animation "open" with part "start" moving the door along x from 0 to 10 in one second and a
// part "swing" driving the twins; "shut" drives the gate.
class PlayerTest : public SimScene {
protected:
    void SetUp() override
    {
        SimScene::SetUp();
        door = Named("door", nullptr);
        hinge = Named("hinge", door);
        twin1 = Named("twin", door);
        twin2 = Named("twin", door);
        gate = Named("gate", nullptr);
        world->AddRoot(door);
        world->AddRoot(gate);

        KAnimKeysDesc hingeKeys{"hinge", {{0, 0, 0, 0}, {3, 0, 0, 6}}, {}, {}, {}, {}};
        KAnimKeysDesc latch{"latch", {{0, 1, 1, 1}}, {}, {}, {}, {}};
        KAnimKeysDesc doorKeys{"door", {{0, 0, 0, 0}, {1, 10, 0, 0}}, {}, {}, {}, {hingeKeys, latch}};
        KAnimKeysDesc twinKeys{"twin", {{0, 0, 7, 0}}, {}, {}, {}, {}};
        KAnimKeysDesc swingKeys{"door", {}, {}, {}, {}, {twinKeys}};
        KAnimKeysDesc gateKeys{"gate", {{0, 0, 5, 0}}, {}, {}, {}, {}};
        kdata::KAnimFileDesc file;
        file.animations.push_back({"open", {{"start", {}, 0, 0, {doorKeys}}, {"swing", {}, 0, 0, {swingKeys}}}});
        file.animations.push_back({"shut", {{"gate", {}, 0, 0, {gateKeys}}}});
        motionPath = (logDir / "level.mv").string();
        ASSERT_TRUE(kdata::WriteAnimFile(motionPath, file));
        ASSERT_TRUE(bodies->LoadFile(motionPath.c_str()));
    }
    GNode* Named(const char* name, GNode* parent)
    {
        auto* n = new GNode(&world->context);
        n->SetName(name);
        if (parent) parent->AttachChild(n, 0);
        return n;
    }
    std::vector<CAnimControl*> Players() const
    {
        std::vector<CAnimControl*> out;
        for (CControl* c : bodies->Controls())
            if (c->IsKindOf(CControl::kAnimPlayer)) out.push_back(static_cast<CAnimControl*>(c));
        return out;
    }
    static GTriggerEntry Entry(const char* animation, const char* part, float delay = 0.0f, float spread = 0.0f)
    {
        GTriggerEntry e;
        // The names fill their fields without a terminator when they are that long.
        std::memcpy(e.animation, animation, std::min(std::strlen(animation), sizeof e.animation));
        std::memcpy(e.track, part, std::min(std::strlen(part), sizeof e.track));
        e.delay = delay;
        e.jitter = spread;
        e.values[0] = 1.0f;
        e.triggerFlags = GTriggerEntry::kArmed;
        return e;
    }
    // Steps to the tick (one world step per tick, as the race does) and poses.
    void StepTo(int target)
    {
        while (tick < target) Steps(1);
        bodies->UpdateVisuals();
    }

    GNode *door = nullptr, *hinge = nullptr, *twin1 = nullptr, *twin2 = nullptr, *gate = nullptr;
    std::string motionPath;
};

TEST_F(PlayerTest, WhichPartsMakePlayersAndWhatTheyBind)
{
    struct Case {
        const char* animation;
        const char* part;
        int players;
        int bindings;   // over all players
    } cases[] = {
        {"", "start", 1, 2},        // empty animation pattern is "*"; the latch has no node
        {"op*", "s?art", 1, 2},
        {"*", "nothing", 0, 0},     // no matching part: no player
        {"shut", "gate", 1, 1},
        {"open", "swing", 1, 2},    // the swing binds the door and the first twin only
        {"close", "start", 0, 0},
    };
    for (const Case& c : cases) {
        bodies->Reset();
        GTriggerEntry e = Entry(c.animation, c.part);
        EXPECT_EQ(bodies->AddAnimation(&e), 1);
        const auto players = Players();
        EXPECT_EQ(static_cast<int>(players.size()), c.players) << c.animation << " " << c.part;
        int bound = 0;
        for (CAnimControl* p : players) bound += static_cast<int>(p->bindings.size());
        EXPECT_EQ(bound, c.bindings) << c.animation << " " << c.part;
        if (!players.empty()) {
            EXPECT_FALSE(e.Armed());
        }
    }
    EXPECT_EQ(bodies->AddAnimation(nullptr), 0);

    // Of twin children only the first is bound.
    bodies->Reset();
    GTriggerEntry swing = Entry("open", "swing");
    bodies->AddAnimation(&swing);
    StepTo(5);
    EXPECT_NEAR(twin1->local.t.y, 7.0f, 1e-4f);
    EXPECT_EQ(twin2->local.t.y, 0.0f);

    // A node whose name is not the root key set's gets a player that poses nothing.
    GNode* stranger = Named("door", nullptr);
    world->AddRoot(stranger);
    CAnimControl* player = nullptr;
    const auto* part = (*(*bodies->animations.At(0))->tracks.At(0));
    bodies->BindAnimation(&swing, gate, part);
    for (CAnimControl* p : Players()) player = p;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->node, gate);
    EXPECT_TRUE(player->bindings.empty());
}

TEST_F(PlayerTest, DoorReachesItsKeyPosesAtTheirTicks)
{
    StepTo(40);
    GTriggerEntry e = Entry("open", "start");
    bodies->AddAnimation(&e);   // started at tick 40
    StepTo(140);                // half a second later
    EXPECT_NEAR(door->local.t.x, 5.0f, 1e-3f);
    EXPECT_NEAR(hinge->local.t.z, 1.0f, 1e-3f);   // a third of its three seconds
    EXPECT_NEAR(hinge->world.t.x, 5.0f, 1e-3f);   // the child follows its parent
    StepTo(240);
    EXPECT_NEAR(door->local.t.x, 10.0f, 1e-3f);
    StepTo(640);
    EXPECT_NEAR(hinge->local.t.z, 6.0f, 1e-3f);

    // Speed 2 plays twice as fast. A reset world counts its ticks from 0 again, as a new level's.
    bodies->Reset();
    tick = 0;
    GTriggerEntry fast = Entry("open", "start");
    fast.values[0] = 2.0f;
    bodies->AddAnimation(&fast);
    const int from = tick;
    StepTo(from + 50);
    EXPECT_NEAR(door->local.t.x, 5.0f, 1e-3f);
}

// A world emptied for a new level starts its clock again: what is read before its first step
// (an animation's start, the race's clocks) belongs to the new level, not to the last one.
TEST_F(PlayerTest, AResetWorldsClockStartsAgain)
{
    StepTo(300);
    ASSERT_EQ(bodies->CurrentTick(), 300);
    ASSERT_GT(bodies->SimClock(), 1.0f);
    bodies->Reset();
    EXPECT_EQ(bodies->CurrentTick(), 0);
    EXPECT_EQ(bodies->SimClock(), 0.0f);
}

TEST_F(PlayerTest, DelayedStartsAreDueByTicks)
{
    StepTo(1000);
    GTriggerEntry e = Entry("shut", "gate", 2.0f);
    bodies->AddAnimation(&e);
    ASSERT_EQ(bodies->TimedAnimations().size(), 1u);
    EXPECT_EQ(bodies->TimedAnimations()[0].due, 1400);
    StepTo(1400);
    EXPECT_TRUE(Players().empty());   // due equal to the tick waits one more
    StepTo(1401);
    ASSERT_EQ(Players().size(), 1u);
    EXPECT_EQ(Players()[0]->startTime, 1401.0f);
    EXPECT_TRUE(bodies->TimedAnimations().empty());
    EXPECT_NEAR(gate->local.t.y, 5.0f, 1e-4f);
}

TEST_F(PlayerTest, SpreadScalesTheDelayByStepsOf1Over255)
{
    std::vector<GTriggerEntry> entries(600, Entry("shut", "gate", 1.0f, 1.0f));
    for (GTriggerEntry& e : entries) bodies->AddAnimation(&e);
    std::set<int> dues;
    for (const auto& t : bodies->TimedAnimations()) dues.insert(t.due);
    // Every due tick is int((1 + (0.5 - r/255)) x 200) for a byte r.
    std::set<int> possible;
    for (int r = 0; r < 256; ++r) possible.insert(static_cast<int>((1.0f + (0.5f - r / 255.0f) * 1.0f) * 200.0f));
    for (int d : dues) EXPECT_TRUE(possible.count(d)) << d;
    EXPECT_LE(*dues.begin(), 102);
    EXPECT_GE(*dues.rbegin(), 298);
    EXPECT_GE(*dues.begin(), 100);
    EXPECT_LE(*dues.rbegin(), 300);
}

TEST_F(PlayerTest, RemoveDropsQueuedStartsAndKeysButKeepsPlayers)
{
    GTriggerEntry a = Entry("open", "start");
    GTriggerEntry b = Entry("shut", "gate", 1.0f);
    bodies->AddAnimation(&a);
    a.delay = 1.0f;
    bodies->AddAnimation(&a);
    bodies->AddAnimation(&b);
    bodies->AddAnimation(&a);
    bodies->RemoveAnimation(&a);
    ASSERT_EQ(bodies->TimedAnimations().size(), 1u);
    EXPECT_EQ(bodies->TimedAnimations()[0].instance, &b);
    ASSERT_EQ(Players().size(), 1u);
    EXPECT_EQ(Players()[0]->instance, nullptr);
    StepTo(100);
    EXPECT_NEAR(door->local.t.x, 5.0f, 1e-3f);   // still playing
}

TEST_F(PlayerTest, RestoreDropsWhatTheRaceAddedAndRearmsIt)
{
    bodies->StartDefaultAnimation();
    ASSERT_EQ(Players().size(), 1u);
    EXPECT_EQ(Players()[0]->instance, nullptr);   // the default instance lived for the call only
    bodies->SaveStates();
    bodies->LoadStates();
    StepTo(100);
    EXPECT_NEAR(door->local.t.x, 5.0f, 1e-3f);

    // During the race a zone starts the gate and queues another start.
    GTriggerEntry now = Entry("shut", "gate");
    GTriggerEntry later = Entry("shut", "gate", 5.0f);
    bodies->AddAnimation(&now);
    bodies->AddAnimation(&later);
    StepTo(101);
    EXPECT_NEAR(gate->local.t.y, 5.0f, 1e-4f);
    EXPECT_FALSE(now.Armed());
    EXPECT_EQ(Players().size(), 2u);

    bodies->LoadStates();
    EXPECT_EQ(Players().size(), 1u);
    EXPECT_EQ(gate->local.t.y, 5.0f);   // posed at its time 0, which is its only key
    EXPECT_TRUE(now.Armed());
    EXPECT_TRUE(bodies->TimedAnimations().empty());
    bodies->SaveStates();
}

TEST_F(PlayerTest, ReloadingTheSetLeavesPlayersWithNothingToPose)
{
    bodies->StartDefaultAnimation();
    StepTo(100);
    EXPECT_NEAR(door->local.t.x, 5.0f, 1e-3f);
    ASSERT_TRUE(bodies->LoadFile(motionPath.c_str()));
    EXPECT_TRUE(std::none_of(bodies->Others().begin(), bodies->Others().end(),
                             [](CControl* c) { return c->IsKindOf(CControl::kAnimPlayer); }));
    EXPECT_TRUE(Players()[0]->bindings.empty());
    bodies->UpdateVisuals();
    StepTo(200);
}

TEST_F(PlayerTest, ALevelWithoutMotionFileIsQuiet)
{
    EXPECT_FALSE(bodies->LoadFile((logDir / "missing.mv").string().c_str()));
    EXPECT_EQ(bodies->animations.Count(), 0);
    EXPECT_EQ(Warnings(), "");
    ASSERT_TRUE(kdata::WriteBytes(motionPath, {'x', 'y'}));
    EXPECT_FALSE(bodies->LoadFile(motionPath.c_str()));
    EXPECT_NE(Warnings().find("level.mv"), std::string::npos);
}

}  // namespace
