// The truck object on a small scene made in code: attachment to its model (wheels, engine,
// axles, emitters, tracks), validation, the re-centring on the centre of mass, wheel spin, turbo,
// the visuals and the snapshot.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "SimScene.h"
#include "kdata/KAnimWriter.h"
#include "kdata/KOccluderWriter.h"
#include "world/GChunkStream.h"
#include "sim/CCar.h"
#include "sim/GameParams.h"
#include "world/GTrack.h"
#include "world/GTriggerZone.h"
#include "world/fx/GPlacedEmitter.h"
#include "world/fx/GWheelEmitter.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Where the model's children sit, in the truck's axes.
const char* const kWheelNames[4] = {"LF", "RF", "LB", "RB"};
const GVector kWheelAt[4] = {{-0.8f, 1.2f, 0.4f}, {0.8f, 1.2f, 0.4f}, {-0.8f, -1.2f, 0.4f}, {0.8f, -1.2f, 0.4f}};

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct ModelOptions {
    bool engine = true;
    int missingWheel = -1;        // 0..3: that wheel node is left out
    float frontAxleWidth = 1.6f;  // < 0: no front axle object
};

class CarModel : public SimScene {
protected:
    void SetUp() override
    {
        SimScene::SetUp();
        world->context.track = &track;
        SetCarParamDefaults(params);
        bodies->params = &game;
    }
    void TearDown() override
    {
        world->context.track = nullptr;
        SimScene::TearDown();
    }

    GNode* Child(GNode* parent, const char* name, const GVector& at, GObject* object)
    {
        auto* n = new GNode(&world->context);
        n->SetName(name);
        if (object) n->SetObject(object);
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        n->local = m;
        parent->AttachChild(n, 0);
        return n;
    }

    // A plain object with a box: what the axles carry.
    GObject* BoxObject(const GVector& lo, const GVector& hi)
    {
        auto* o = new GObject(&world->context);
        o->box.minimum = lo;
        o->box.maximum = hi;
        return o;
    }

    // The truck model: a root at `place` with wheel nodes carrying a tyre-sized box mesh, axle
    // nodes and an "engine" node with a placed emitter.
    GNode* Model(const ModelOptions& o, const Matrix34& place)
    {
        if (!tyre) tyre = Mesh(kdata::DemoCrateMesh({-0.15f, -0.4f, -0.4f}, {0.15f, 0.4f, 0.4f}, "tyre"));
        auto* root = new GNode(&world->context);
        root->SetName("truck");
        root->local = place;
        root->UpdateWorldMatrix(nullptr);
        world->AddRoot(root);
        for (int i = 0; i < 4; ++i)
            if (i != o.missingWheel) Child(root, kWheelNames[i], kWheelAt[i], tyre);
        if (o.engine) Child(root, "engine", {0.0f, 1.6f, 0.9f}, new GPlacedEmitter(&world->context));
        GObject* front = o.frontAxleWidth >= 0.0f
                             ? BoxObject({-0.5f * o.frontAxleWidth, -0.1f, -0.1f}, {0.5f * o.frontAxleWidth, 0.1f, 0.1f})
                             : nullptr;
        Child(root, "F", {0.0f, 1.2f, 0.4f}, front);
        Child(root, "B", {0.0f, -1.2f, 0.4f}, BoxObject({-1.0f, -0.1f, -0.1f}, {1.0f, 0.1f, 0.1f}));
        return root;
    }

    // A truck on its model, handed to the world; null (and deleted) when it does not attach.
    CCar* Truck(const ModelOptions& o = {}, Matrix34 place = IdentityMatrix34())
    {
        auto* car = new CCar(bodies.get(), "Tester", 3);
        car->Init(params, 2);
        GNode* root = Model(o, place);
        attached = car->Attach(root);
        valid = car->IsValid();
        bodies->AddControl(car);
        return car;
    }

    // A trigger zone read from its library record and placed 6 m ahead of the origin on the
    // truck's way (+y); null when it does not load.
    std::unique_ptr<GTriggerZone> Zone(const kdata::KTriggerZoneDesc& desc)
    {
        auto zone = std::make_unique<GTriggerZone>(&world->context);
        GChunkStream chunk(kdata::TriggerZonePayload(desc));
        if (zone->Load(chunk) != 1) return nullptr;
        Matrix34 at = IdentityMatrix34();
        at.t = {0.0f, 6.0f, 0.0f};
        zone->Place(at);
        return zone;
    }

    GTrack track{nullptr};
    GameParams game;
    CarParams params;
    GMesh* tyre = nullptr;
    int attached = -1;
    int valid = -1;
};

TEST_F(CarModel, AttachFindsWheelsEngineAxlesAndMakesEmittersAndTracks)
{
    struct Case {
        const char* name;
        ModelOptions options;
        int attached, valid, engineWarnings;
        const char* wheelWarning;
        float frontSlope;
    } cases[] = {
        {"whole", {}, 1, 1, 0, nullptr, 1.0f / 1.6f},
        {"no engine", {false, -1, 1.6f}, 1, 1, 1, nullptr, 1.0f / 1.6f},
        {"zero-width axle", {true, -1, 0.0f}, 1, 1, 0, nullptr, 0.0f},
        {"axle without object", {true, -1, -1.0f}, 1, 1, 0, nullptr, 1.0f},
        {"missing LB", {true, 2, 1.6f}, 0, 0, 0, "CAR: no 3 wheel in car truck", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearWarnings();
        const int strips = track.StripCount();
        CCar* car = Truck(c.options);
        EXPECT_EQ(attached, c.attached);
        EXPECT_EQ(valid, c.valid);
        const std::string warnings = Warnings();
        EXPECT_EQ(Count(warnings, "No engine emiter for car truck"), c.engineWarnings) << warnings;
        EXPECT_EQ(car->engineEmitter == nullptr, c.engineWarnings == 1);
        if (c.wheelWarning) {
            EXPECT_EQ(Count(warnings, c.wheelWarning), 1) << warnings;
            EXPECT_EQ(Count(warnings, "CAR: no "), 1) << warnings;
            EXPECT_EQ(track.StripCount(), strips);   // nothing else was set up
            EXPECT_EQ(car->wheelEmitters[0], nullptr);
            continue;
        }
        EXPECT_EQ(Count(warnings, "CAR: "), 0) << warnings;
        EXPECT_NEAR(car->axleSlope[0], c.frontSlope, 1e-6f);
        EXPECT_NEAR(car->axleSlope[1], 0.5f, 1e-6f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(car->wheelNodes[i]->Name(), std::string(kWheelNames[i]));
            EXPECT_NEAR(car->geometry[i].radius, 0.4f, 1e-6f);
            EXPECT_NEAR(car->geometry[i].restGround.z, car->geometry[i].restPosition.z - 0.4f, 1e-6f);
            ASSERT_EQ(car->wheels[i].trackStrip, strips + i);
            EXPECT_NEAR(track.Strip(car->wheels[i].trackStrip)->edgeOffset0, -0.15f, 1e-6f);
            EXPECT_NEAR(track.Strip(car->wheels[i].trackStrip)->edgeOffset1, 0.15f, 1e-6f);
            for (int k = 0; k < 3; ++k) {
                GWheelEmitter* e = car->wheelEmitters[3 * i + k];
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->params.kind, k);
                EXPECT_NEAR(e->params.halfWidth, 0.15f, 1e-6f);
                EXPECT_NEAR(e->params.halfLength, 0.8f / 6.0f, 1e-6f);
                EXPECT_EQ(e->params.intensity, k == 2 ? 1.0f : 10.0f);
                EXPECT_EQ(car->wheelEmitterNodes[3 * i + k]->Parent(), car->node);
                EXPECT_EQ(e->owner, car->wheelEmitterNodes[3 * i + k]);
                // At the wheel's ground point.
                EXPECT_NEAR(car->wheelEmitterNodes[3 * i + k]->local.t.z, kWheelAt[i].z - 0.4f, 1e-5f);
            }
        }
        // A truck without engine smoke still runs its tick.
        for (int t = 0; t < 3; ++t) car->Update();
    }
}

TEST_F(CarModel, WithoutANodeIsValidSaysSo)
{
    CCar car(bodies.get());
    EXPECT_EQ(car.IsValid(), 0);
    EXPECT_EQ(Count(Warnings(), "CAR: there is no car object"), 1);
}

TEST_F(CarModel, RecentringKeepsTheTruckInPlace)
{
    params[CP_MASS_CENTRE_DISP_LONG] = 0.3f;
    params[CP_MASS_CENTRE_DISP_VERT] = 0.2f;
    // Turned a quarter round, so the body's shift must be turned into the world too.
    Matrix34 place = IdentityMatrix34();
    place.R.m[0] = 0.0f, place.R.m[1] = 1.0f;
    place.R.m[3] = -1.0f, place.R.m[4] = 0.0f;
    place.t = {10.0f, 20.0f, 5.0f};
    CCar* car = Truck({}, place);
    ASSERT_EQ(attached, 1);
    EXPECT_NEAR(car->massOffset.y, -0.3f, 1e-6f);
    EXPECT_NEAR(car->massOffset.z, -0.2f, 1e-6f);
    // Attaching shifted the children by the offset.
    EXPECT_NEAR(car->wheelNodes[0]->local.t.y, 1.2f - 0.3f, 1e-6f);
    EXPECT_NEAR(car->geometry[0].restPosition.z, 0.4f - 0.2f, 1e-6f);

    struct Pose {
        GVector body;
        std::vector<GVector> childWorld, childLocal;
        GVector rest[4], axle[2];
    };
    auto pose = [&] {
        Pose p;
        p.body = car->dynamic.position;
        for (GNode* c = car->node->FirstChild(); c; c = car->node->NextChild(c)) {
            p.childWorld.push_back(c->world.t);
            p.childLocal.push_back(c->local.t);
        }
        for (int i = 0; i < 4; ++i) p.rest[i] = car->geometry[i].restPosition;
        p.axle[0] = car->axleRest[0], p.axle[1] = car->axleRest[1];
        return p;
    };
    auto same = [](const GVector& a, const GVector& b, float tol) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    };

    const Pose before = pose();
    car->SetParams(params);   // the same values again: nothing moves
    const Pose again = pose();
    same(again.body, before.body, 0.0f);
    for (size_t i = 0; i < before.childLocal.size(); ++i) same(again.childLocal[i], before.childLocal[i], 0.0f);
    for (int i = 0; i < 4; ++i) same(again.rest[i], before.rest[i], 0.0f);

    params[CP_MASS_CENTRE_DISP_LONG] = 0.5f;
    params[CP_MASS_CENTRE_DISP_VERT] = 0.1f;
    car->SetParams(params);
    const Pose after = pose();
    const GVector d{0.0f, -0.2f, 0.1f};   // new offset - old offset, truck axes
    // The body moves by -d turned into the world (its forward axis is the world's -x): (-0.2, 0, -0.1).
    same(after.body, {before.body.x - 0.2f, before.body.y, before.body.z - 0.1f}, 1e-5f);
    for (size_t i = 0; i < before.childLocal.size(); ++i) {
        same(after.childLocal[i], {before.childLocal[i].x + d.x, before.childLocal[i].y + d.y,
                                   before.childLocal[i].z + d.z}, 1e-5f);
        same(after.childWorld[i], before.childWorld[i], 1e-4f);   // the model stays where it was
    }
    for (int i = 0; i < 4; ++i) same(after.rest[i], {before.rest[i].x, before.rest[i].y - 0.2f, before.rest[i].z + 0.1f}, 1e-5f);
    for (int a = 0; a < 2; ++a) same(after.axle[a], {before.axle[a].x, before.axle[a].y - 0.2f, before.axle[a].z + 0.1f}, 1e-5f);
}

TEST_F(CarModel, WheelSpinIsLimitedByWheelRotationMax)
{
    game[GP_WHEEL_ROTATION_MAX] = 0.73f;
    CCar* car = Truck();
    const float rates[4] = {5.0f, 0.73f, -5.0f, 0.2f};
    const float turns[4] = {0.73f, 0.73f, -0.73f, 0.2f};
    for (int i = 0; i < 4; ++i) car->wheels[i].spinRate = rates[i], car->wheels[i].spinAngle = 1.0f;
    car->Update();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(car->wheels[i].spinAngle, 1.0f - turns[i] * 2.0f * kPi / 200.0f, 1e-6f) << i;
}

TEST_F(CarModel, TurboWithoutChargeWaitsForOneReloadedCharge)
{
    CCar* car = Truck();
    car->params[CP_TURBO_TIME] = 0.25f;
    car->params[CP_TURBO_RELOAD_TIME] = 0.5f;
    car->turboCharges = 0.0f;
    car->UseTurbo(1);
    EXPECT_EQ(car->turboActive, 0);
    EXPECT_EQ(car->turboCharges, 0.0f);

    Steps(99);   // clock 0.495 s
    EXPECT_EQ(car->turboCharges, 0.0f);
    Steps(1);    // 0.5 s
    EXPECT_EQ(car->turboCharges, 1.0f);
    Steps(300);
    EXPECT_EQ(car->turboCharges, 1.0f);   // never more than one

    car->UseTurbo(0);
    EXPECT_EQ(car->turboActive, 0);
    car->UseTurbo(1);   // at 2.0 s
    EXPECT_EQ(car->turboActive, 1);
    EXPECT_EQ(car->turboCharges, 0.0f);
    EXPECT_EQ(car->turboStart, 2.0f);
    car->UseTurbo(1);   // already active: nothing
    EXPECT_EQ(car->turboStart, 2.0f);
    Steps(49);
    EXPECT_EQ(car->turboActive, 1);
    Steps(1);   // 2.25 s: the turbo ends and its end starts the reload
    EXPECT_EQ(car->turboActive, 0);
    EXPECT_EQ(car->turboStart, 2.25f);
    Steps(99);
    EXPECT_EQ(car->turboCharges, 0.0f);
    Steps(1);
    EXPECT_EQ(car->turboCharges, 1.0f);
}

TEST_F(CarModel, VisualsFollowSteeringSuspensionAndDamage)
{
    params[CP_WHEEL_SOFT_FRONT] = 0.05f;
    params[CP_WHEEL_DAMAGE_OFF_BACK] = -0.2f;
    CCar* car = Truck({true, -1, 0.0f});
    car->frontAngle = 0.3f;
    const float disp[4] = {0.1f, 0.3f, -0.1f, 0.1f};
    for (int i = 0; i < 4; ++i) car->wheels[i].displacement = disp[i];
    car->damage.damage = 0.5f;
    car->UpdateVisual();

    // The front left wheel: raised by its displacement and turned right (its forward axis leans
    // to +x).
    const Matrix34& lf = car->wheelNodes[0]->local;
    EXPECT_NEAR(lf.t.z, 0.4f + 0.1f, 1e-5f);
    EXPECT_NEAR(lf.R.m[3], std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(lf.R.m[4], std::cos(0.3f), 1e-5f);
    std::vector<float> visual(lf.R.m, lf.R.m + 9), kept(car->wheels[0].visual.R.m, car->wheels[0].visual.R.m + 9);
    EXPECT_EQ(visual, kept);
    // A back wheel goes straight and is lowered by damage x WHEEL_DAMAGE_OFF_BACK.
    EXPECT_NEAR(car->wheelNodes[2]->local.R.m[4], 1.0f, 1e-6f);
    EXPECT_NEAR(car->wheelNodes[2]->local.t.z, 0.4f - 0.1f - 0.1f, 1e-5f);
    // The emitters sit at the tyre's bottom: displacement - radius + softness.
    EXPECT_NEAR(car->wheelEmitterNodes[0]->local.t.z, 0.4f + 0.1f - 0.4f + 0.05f, 1e-5f);
    EXPECT_NEAR(car->wheelEmitters[0]->world.t.z, car->wheelEmitterNodes[0]->world.t.z, 1e-6f);
    // The zero-width front axle follows the mean height but never tilts; the back one tilts by
    // (d3 - d2) / width.
    EXPECT_NEAR(car->axleNodes[0]->local.t.z, 0.4f + 0.2f, 1e-5f);
    EXPECT_EQ(car->axleNodes[0]->local.R.m[2], 0.0f);
    EXPECT_NEAR(car->axleNodes[1]->local.t.z, 0.4f, 1e-5f);
    EXPECT_NEAR(car->axleNodes[1]->local.R.m[2], 0.2f * 0.5f, 1e-6f);
}

// What the race asks of a truck at the end of its tick, counted.
struct RaceLog : CCarRace {
    int GameState() override { return state; }
    int IsReplaying() override { return replaying; }
    int IsNetworkClient() override { return client; }
    void UpdateRaceProgress(CCar&) override { ++progress; }
    void CheckDamage(CCar&) override { ++damage; }
    void FeedCameraShake(CCar&) override { ++shakes; }
    int state = 3, replaying = 0, client = 0, progress = 0, damage = 0, shakes = 0;
};

TEST_F(CarModel, RaceRulesAndTriggerZonesRunOnlyWhileRacing)
{
    RaceLog race;
    bodies->race = &race;
    kdata::KTriggerZoneDesc desc;
    desc.entries.resize(1);
    desc.entries[0].delay = 1.0f;   // queued, so the start shows in the world's timed list
    const std::unique_ptr<GTriggerZone> zone = Zone(desc);
    ASSERT_TRUE(zone);

    CCar* car = Truck();
    car->dynamic.velocity = {0.0f, 15.0f, 0.0f};   // floats: the forces are not part of this test
    race.state = 2;                                 // not racing: neither rules nor zones
    Steps(150);                                     // 15 m/s x 1 s of physics: through the zone
    EXPECT_EQ(race.progress, 0);
    EXPECT_EQ(race.damage, 0);
    EXPECT_EQ(race.shakes, 150);   // the camera shake is fed whatever the state
    EXPECT_TRUE(bodies->TimedAnimations().empty());

    car->dynamic.position = {0.0f, 0.0f, 0.0f};
    race.state = 3;
    Steps(150);
    EXPECT_EQ(race.progress, 150);
    EXPECT_EQ(race.damage, 150);
    EXPECT_EQ(bodies->TimedAnimations().size(), 1u);   // entered once, within 2 m of its box

    // A network client's trucks pass their checkpoints and run their clocks as well.
    race.client = 1;
    Steps(10);
    EXPECT_EQ(race.progress, 160);
    EXPECT_EQ(race.damage, 160);
    bodies->race = nullptr;
}

// A truck passing a zone during its step starts an animation that binds many players at once:
// the lists the step walks stay where they are (the active list has a falling box after the
// truck), and the players join the other controls in time to pose from that tick.
TEST_F(CarModel, AZoneBindingManyPlayersDuringTheStepLeavesTheWalkedListsInPlace)
{
    kdata::KAnimFileDesc file;
    kdata::KAnimKeysDesc post{"post", {{0.0f, 0.0f, 0.0f, 3.0f}}, {}, {}, {}, {}};
    file.animations.push_back({"lift", {{"rise", {}, 0, 0, {post}}}});
    const std::string path = (logDir / "posts.mv").string();
    ASSERT_TRUE(kdata::WriteAnimFile(path, file));
    ASSERT_TRUE(bodies->LoadFile(path.c_str()));
    constexpr int kPosts = 40;
    std::vector<GNode*> posts;
    for (int i = 0; i < kPosts; ++i) {
        auto* n = new GNode(&world->context);
        n->SetName("post");
        world->AddRoot(n);
        posts.push_back(n);
    }
    kdata::KTriggerZoneDesc desc;
    desc.entries.resize(1);
    desc.entries[0].animation = "lift";
    desc.entries[0].track = "rise";
    desc.entries[0].values = {1.0f, 1.0f};
    const std::unique_ptr<GTriggerZone> zone = Zone(desc);
    ASSERT_TRUE(zone);

    CCar* car = Truck();
    CRigidBody* box = Box({30.0f, 0.0f, 200.0f});
    Throw(box, {5.0f, 0.0f, 20.0f});   // thrown up: it stays awake while the truck drives
    ASSERT_EQ(bodies->Active().size(), 2u);
    ASSERT_EQ(bodies->Active().front(), car);
    car->dynamic.velocity = {0.0f, 15.0f, 0.0f};
    int players = 0;
    for (int k = 0; k < 150 && players == 0; ++k) {
        Steps(1);
        for (CControl* c : bodies->Others()) players += c->IsKindOf(CControl::kAnimPlayer) ? 1 : 0;
    }
    EXPECT_EQ(players, kPosts);
    bodies->UpdateVisuals();
    for (GNode* n : posts) EXPECT_NEAR(n->local.t.z, 3.0f, 1e-5f);
    EXPECT_EQ(bodies->Active().size(), 2u);
}

TEST_F(CarModel, HooksAreSkippedWhileTheRaceReplays)
{
    struct Hooked : CCar {
        using CCar::CCar;
        void Hook1() override { ++calls; }
        void Hook2() override { ++calls; }
        int calls = 0;
    };
    RaceLog race;
    bodies->race = &race;
    Hooked car(bodies.get());
    car.Update();
    EXPECT_EQ(car.calls, 2);
    race.replaying = 1;
    car.Update();
    EXPECT_EQ(car.calls, 2);
    bodies->race = nullptr;
}

TEST_F(CarModel, EffectsMarkTheGroundUnderTouchingWheelsAndSmokeWithDamage)
{
    track.active = 1;
    CCar* car = Truck();
    // Wheel 0 touches and slides, wheel 1 touches without the contact state of this tick, the
    // back wheels are in the air.
    car->wheels[0].contactState = 2, car->wheels[0].contact = 1, car->wheels[0].skid = 1.0f;
    car->wheels[0].plane = {0.0f, 0.0f, 1.0f};
    car->wheels[1].contactState = 0, car->wheels[1].contact = 1, car->wheels[1].skid = 1.0f;
    car->damage.damage = 1.0f;
    car->engineEmitter->params.intensity = 0.0f;
    for (int t = 0; t < 3; ++t) {
        car->dynamic.position.y += 2.0f;   // far enough each time for a new pair of points
        car->UpdateEffects();
    }
    EXPECT_GT(track.Strip(car->wheels[0].trackStrip)->pointCount, 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(track.Strip(car->wheels[i].trackStrip)->pointCount, 0) << i;
    // rate = damage^2 x 0.2 + 0.9 x rate, three times from 0; at rest the sizes are 0.95 and 1.
    EXPECT_NEAR(car->engineEmitter->params.intensity, 0.2f * (1.0f + 0.9f + 0.81f), 1e-5f);
    EXPECT_NEAR(car->engineEmitter->params.startSize, 0.95f, 1e-6f);
    // At 27 m/s and above the smoke shrinks to a fifth.
    car->dynamic.velocity = {0.0f, 30.0f, 0.0f};
    car->UpdateEffects();
    EXPECT_NEAR(car->engineEmitter->params.startSize, 0.2f * 0.95f, 1e-6f);
    // During a rescue the wheels lift and the engine does not smoke.
    EXPECT_EQ(track.Strip(car->wheels[0].trackStrip)->ended, 0);
    car->rescueInProgress = 1;
    const float intensity = car->engineEmitter->params.intensity;
    car->UpdateEffects();
    EXPECT_EQ(car->engineEmitter->params.intensity, intensity);
    EXPECT_EQ(track.Strip(car->wheels[0].trackStrip)->ended, 1);
}

TEST_F(CarModel, ResetShowsTheTruckAndEndsTheRescue)
{
    CCar* car = Truck();
    car->node->SetVisible(0);
    car->rescueInProgress = 1;
    car->slowSince = 3.0f;
    car->Reset();
    EXPECT_EQ(car->node->flags & kNodeHidden, 0u);
    EXPECT_EQ(car->wheelNodes[3]->flags & kNodeHidden, 0u);
    EXPECT_EQ(car->rescueInProgress, 0);
    EXPECT_EQ(car->slowSince, 0.0f);
}

TEST_F(CarModel, ShadowTakesTheCentreOfMassOffsetAndClipRange)
{
    params[CP_MASS_CENTRE_DISP_LONG] = 0.25f;
    params[CP_SHADOW_CLIP_MIN] = -3.0f;
    params[CP_SHADOW_CLIP_MAX] = 12.0f;
    CCar* car = Truck();
    GVector offset;
    float lo = 0.0f, hi = 0.0f;
    static_cast<CControl*>(car)->ShadowPlacement(offset, lo, hi);
    EXPECT_EQ(offset.y, -0.25f);
    EXPECT_EQ(lo, -3.0f);
    EXPECT_EQ(hi, 12.0f);
}

TEST_F(CarModel, SnapshotRoundTripsAndZeroesGaugesAndPadding)
{
    CCar* car = Truck();
    car->wheels[2].displacement = -0.12f;
    car->wheels[3].material = 7;
    car->gear = 3;
    car->engineSpeed = 2500.0f;
    car->wreckTaken[57] = 1;
    car->lap = 2;
    car->turboCharges = 2.0f;
    car->steerRate[1] = 0.5f;
    car->stateByte = 0x5A;
    car->rescueStart = {1.0f, 2.0f, 3.0f};
    car->autoRescue.timeNoMove = 4.5f;
    car->snapshotTransform.t = {7.0f, 8.0f, 9.0f};
    car->speedGauge = 12.0f;
    car->engineGauge = 1800.0f;
    // Whatever the control struct holds in its padding, the snapshot carries zeros there, and of
    // byItself only its two bits. (Its axes are read back held to their range: these are within it.)
    std::memset(static_cast<void*>(&car->controls), 0xAB, sizeof car->controls);
    for (float& axis : car->controls.axis) axis = 0.25f;

    const int size = car->GetStateSize();
    EXPECT_EQ(size, 81 + 4 * 164 + 64 + (8 + 100 + 6) * 4 + 20 + 28 + 1 + 52 + 32 + 48);
    std::vector<uint8_t> first(static_cast<size_t>(size) + 8, 0xEE);
    uint8_t* out = first.data();
    car->SaveState(&out);
    EXPECT_EQ(out - first.data(), size);
    EXPECT_EQ(first[static_cast<size_t>(size)], 0xEE);   // nothing past the state
    const size_t padding = 81 + 4 * 164 + 64 + (8 + 100 + 6) * 4 + 20 + kCarControlCount;
    EXPECT_EQ(first[padding], 0xAB & CarControls::kByItselfBits);
    EXPECT_EQ(first[padding + 1], 0);

    CCar copy(bodies.get());
    copy.speedGauge = 5.0f;
    copy.engineGauge = 900.0f;
    const uint8_t* in = first.data();
    copy.LoadState(&in);
    EXPECT_EQ(in - first.data(), size);
    EXPECT_EQ(copy.speedGauge, 0.0f);
    EXPECT_EQ(copy.engineGauge, 0.0f);
    EXPECT_EQ(copy.wheels[2].displacement, -0.12f);
    EXPECT_EQ(copy.wheels[3].material, 7);
    EXPECT_EQ(copy.gear, 3);
    EXPECT_EQ(copy.engineSpeed, 2500.0f);
    EXPECT_EQ(copy.wreckTaken[57], 1);
    EXPECT_EQ(copy.lap, 2);
    EXPECT_EQ(copy.turboCharges, 2.0f);
    EXPECT_EQ(copy.steerRate[1], 0.5f);
    EXPECT_EQ(copy.stateByte, 0x5A);
    EXPECT_EQ(copy.rescueStart.z, 3.0f);
    EXPECT_EQ(copy.autoRescue.timeNoMove, 4.5f);
    EXPECT_EQ(copy.snapshotTransform.t.y, 8.0f);
    EXPECT_EQ(copy.dynamic.position.x, car->dynamic.position.x);

    std::vector<uint8_t> second(static_cast<size_t>(size) + 8, 0xEE);
    out = second.data();
    copy.SaveState(&out);
    EXPECT_EQ(second, first);

    // The world's snapshot sizes its buffer by GetStateSize: restoring gives the truck back.
    bodies->SaveStates();
    car->gear = 0;
    car->lap = 5;
    bodies->LoadStates();
    EXPECT_EQ(car->gear, 3);
    EXPECT_EQ(car->lap, 2);
    EXPECT_EQ(bodies->Cars().size(), 1u);
}

// A damaged snapshot: the fields that index tables or name a state come back within their
// ranges, and the drive train then runs on them without reading past the parameter table.
TEST_F(CarModel, ADamagedSnapshotIsHeldToItsRanges)
{
    struct Case {
        const char* what;
        int32_t gear, prevGear, targetGear, forward;
        int32_t wantGear, wantPrev, wantTarget, wantForward;
    } cases[] = {
        {"gears far below 0", -100000, -7, -1, 1, 0, 0, 0, 1},
        // Within the truck's own gearbox (five forward, one back), not only the table's rows.
        {"front gears past the gearbox", 9999, 8, 100, 1, 5, 7, 5, 1},
        {"back gears past the gearbox", 4, 99, 5, 0, 1, 3, 1, 0},
        {"a direction that is neither", 2, 1, 2, 17, 2, 1, 2, 1},
    };
    CCar* car = Truck();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car->gear = c.gear;
        car->prevGear = c.prevGear;
        car->targetGear = c.targetGear;
        car->forward = c.forward;
        car->engineSpeed = 1.0e6f;   // past every shift point: the gear rows are read
        car->wheels[1].material = 200;
        car->raceState = -3;
        car->nextCheckpoint = -5;
        car->lap = -2;
        car->wrecksTaken = 1 << 30;
        std::vector<uint8_t> bytes(static_cast<size_t>(car->GetStateSize()));
        uint8_t* out = bytes.data();
        car->SaveState(&out);

        CCar copy(bodies.get());
        const uint8_t* in = bytes.data();
        copy.LoadState(&in);
        EXPECT_EQ(copy.gear, c.wantGear);
        EXPECT_EQ(copy.prevGear, c.wantPrev);
        EXPECT_EQ(copy.targetGear, c.wantTarget);
        EXPECT_EQ(copy.forward, c.wantForward);
        EXPECT_EQ(copy.wheels[1].material, 0);
        EXPECT_EQ(copy.raceState, CCar::kWaiting);
        EXPECT_EQ(copy.nextCheckpoint, 0);
        EXPECT_EQ(copy.lap, 1);
        EXPECT_EQ(copy.wrecksTaken, CCar::kMaxWrecks);
        // Automatic and manual gearboxes both read the shift rows of the present gear.
        for (int automatic : {1, 0}) {
            copy.gearsAuto = automatic;
            uint8_t up = 1, down = 0;
            copy.UpdateDriveTrain(0, 1, 0, up, down, 0.0f, 0.0f);
        }
    }
}

} // namespace
