// Rescue: the automatic check, rescue in place and at the nearest rescue point, the penalty and
// its message, and the path the hidden truck takes.
#include <cmath>

#include "CarControlWorld.h"
#include "world/GNode.h"
#include "world/GWorldContext.h"
#include "world/fx/GEmitter.h"
#include "world/fx/GWheelEmitter.h"

namespace {

class CarRescue : public CarControlWorld {
protected:
    void SetUp() override
    {
        CarControlWorld::SetUp();
        car->LoadRescueSettings();
        car->dynamic.position = {3.0f, 4.0f, 1.0f};
    }
    // Body axes as world columns: side x, forward y, up z.
    void Orient(const GVector& x, const GVector& y, const GVector& z)
    {
        float* m = car->dynamic.R.m;
        m[0] = x.x, m[1] = y.x, m[2] = z.x;
        m[3] = x.y, m[4] = y.y, m[5] = z.y;
        m[6] = x.z, m[7] = y.z, m[8] = z.z;
    }
    static GVector Column(const Matrix33& r, int c) { return {r.m[c], r.m[3 + c], r.m[6 + c]}; }
    void ExpectAxes(const GVector& side, const GVector& forward, const char* what)
    {
        const GVector s = Column(car->dynamic.R, 0), f = Column(car->dynamic.R, 1), u = Column(car->dynamic.R, 2);
        EXPECT_NEAR(s.x, side.x, 1e-6f) << what;
        EXPECT_NEAR(s.y, side.y, 1e-6f) << what;
        EXPECT_NEAR(s.z, side.z, 1e-6f) << what;
        EXPECT_NEAR(f.x, forward.x, 1e-6f) << what;
        EXPECT_NEAR(f.y, forward.y, 1e-6f) << what;
        EXPECT_NEAR(f.z, forward.z, 1e-6f) << what;
        EXPECT_NEAR(u.z, 1.0f, 1e-6f) << what;
    }
    void ExpectTarget(float x, float y, float z, const char* what)
    {
        EXPECT_EQ(car->rescueInProgress, 1) << what;
        EXPECT_FLOAT_EQ(car->rescueTarget.x, x) << what;
        EXPECT_FLOAT_EQ(car->rescueTarget.y, y) << what;
        EXPECT_FLOAT_EQ(car->rescueTarget.z, z) << what;
    }
    void Touching(int wheels)
    {
        for (int i = 0; i < kWheelCount; ++i) car->wheels[i].contactState = i < wheels ? 2 : 0;
    }
};

TEST_F(CarRescue, ATruckOnItsRoofAtRestIsRescuedInPlaceStrictlyAfterTheTimeUpsideDown)
{
    ASSERT_EQ(params[GP_RESCUE_TIME_UPSIDE_DOWN], 0.75f);
    Orient({-1, 0, 0}, {0, 1, 0}, {0, 0, -1});   // on its roof, still facing +y
    car->speedGauge = 0.0f;
    // Slow from tick 200 (1.0 s); at tick 350 exactly 0.75 s have passed.
    for (int tick = 200; tick <= 350; ++tick) {
        Clock(tick);
        car->UpdateDriver(tick);
        ASSERT_EQ(car->rescueInProgress, 0) << tick;
    }
    EXPECT_EQ(car->slowSince, 1.0f);
    Clock(351);
    car->UpdateDriver(351);
    ExpectTarget(3.0f, 4.0f, 6.0f, "in place");
    ExpectAxes({1, 0, 0}, {0, 1, 0}, "upright");
    EXPECT_EQ(car->lastAutoRescue, 351.0f / 200.0f);
    EXPECT_EQ(car->requestA, 0);   // consumed by the rescue
    EXPECT_EQ(car->rescueDuration, 0.0f);   // no race running: no penalty

    // No race: the next tick's rescue path puts it there at once.
    car->dynamic.velocity = {1, 2, 3};
    Clock(352);
    car->RescueMotion();
    EXPECT_FLOAT_EQ(car->dynamic.position.z, 6.0f);
    EXPECT_EQ(car->dynamic.velocity.LengthSq(), 0.0f);
}

TEST_F(CarRescue, WhichLimitAppliesAndAZeroLimitNeverRescues)
{
    struct Case {
        const char* what;
        bool upsideDown;
        int wheelsTouching;
        float speed;
        int requestTick;   // first tick with a request, 0 none within 20 s
    } cases[] = {
        {"four wheels, TIME_NO_MOVE 0", false, 4, 0.0f, 0},
        {"three wheels, TIME_NO_MOVE 0", false, 3, 0.0f, 0},
        {"two wheels, 1.2 s", false, 2, 0.0f, 200 + 240 + 1},
        {"upside down on its wheels' contacts", true, 4, 0.0f, 200 + 150 + 1},
        {"too fast to count as slow", true, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        car->slowSince = 0.0f;
        car->requestA = car->requestB = 0;
        car->lastAutoRescue = 0.0f;
        if (c.upsideDown) Orient({-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
        else Orient({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        Touching(c.wheelsTouching);
        car->speedGauge = c.speed;
        int first = 0;
        for (int tick = 200; tick < 200 + 4000 && !first; ++tick) {
            Clock(tick);
            car->CheckAutoRescue();
            if (car->requestA || car->requestB) first = tick;
        }
        EXPECT_EQ(first, c.requestTick) << c.what;
        if (first) {
            EXPECT_EQ(car->requestA, 1) << c.what;
        }
    }
}

TEST_F(CarRescue, ASecondAutomaticRescueWithinTheTimeSinceTheLastGoesToARescuePoint)
{
    ASSERT_EQ(params[GP_RESCUE_TIME_LAST_RESCUE], 5.0f);
    Touching(2);
    car->speedGauge = 0.0f;
    // Requests at the ticks the slow periods end; each is consumed as the rescue would.
    std::vector<std::pair<int, char>> made;
    for (int tick = 200; tick < 200 + 200 * 20 && made.size() < 4; ++tick) {
        Clock(tick);
        car->CheckAutoRescue();
        if (car->requestA || car->requestB) {
            // The rescue consumes the request, and its end clears the slow-since time.
            made.push_back({tick, car->requestA ? 'A' : 'B'});
            car->requestA = car->requestB = 0;
            car->slowSince = 0.0f;
        }
    }
    // 1.2 s slow each (plus the ticks that notice it): every one after the first comes within
    // 5 s of the one before.
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].second, 'A');
    EXPECT_EQ(made[1].second, 'B');
    EXPECT_EQ(made[2].second, 'B');
    EXPECT_EQ(made[3].second, 'B');

    // Beyond the time since the last one: in place again.
    car->lastAutoRescue = 1.0f;
    car->slowSince = 0.0f;
    for (int tick = 3000; tick < 3400 && !car->requestA && !car->requestB; ++tick) {
        Clock(tick);
        car->CheckAutoRescue();
    }
    EXPECT_EQ(car->requestA, 1);

    // The computer drivers' settings come from their own rows.
    car->controlType = kDriverComputer;
    car->LoadRescueSettings();
    EXPECT_EQ(car->autoRescue.timeUpsideDown, params[GP_RESCUE_AI_TIME_UPSIDE_DOWN]);
    EXPECT_EQ(car->autoRescue.timeNoMove, params[GP_RESCUE_AI_TIME_NO_MOVE]);
    EXPECT_EQ(car->autoRescue.upsideDownZ, params[GP_RESCUE_AI_ZANGLE]);
    params[GP_RESCUE_AI_ACTIVE] = 0.0f;
    car->LoadRescueSettings();
    EXPECT_EQ(car->autoRescue.active, 0);
}

TEST_F(CarRescue, InPlaceATruckPointingStraightUpOrDownFacesPlusY)
{
    struct Case {
        const char* what;
        GVector x, y, z;             // the truck's axes before
        GVector side, forward;       // after
    } cases[] = {
        {"nose straight up", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"nose straight down", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"on its side facing -x", {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}},
        {"tilted, the heading made unit length", {0.8f, -0.6f, 0}, {0.3f, 0.4f, 0.866f}, {0, 0, 1},
         {0.8f, -0.6f, 0}, {0.6f, 0.8f, 0}},
    };
    for (const Case& c : cases) {
        car->rescueInProgress = 0;
        Orient(c.x, c.y, c.z);
        car->StartRescue();
        ExpectAxes(c.side, c.forward, c.what);
        ExpectTarget(3.0f, 4.0f, 6.0f, c.what);
    }
}

TEST_F(CarRescue, RescueBTakesTheNearestPointTurnedWhenFacingAwayAndWithoutOneRescuesInPlace)
{
    // Without rescue points B is a rescue in place.
    car->controls.button[kCtlRescueB] = 1;
    car->ProcessControls();
    ExpectTarget(3.0f, 4.0f, 6.0f, "no points");
    EXPECT_EQ(car->controls.button[kCtlRescueB], 0);

    race.AddPoint({100, 0, 0}, 0, 1);
    race.AddPoint({10, 0, 2}, 1, 0);    // the nearest, facing +x
    race.AddPoint({-40, 30, 0}, 0, 1);
    struct Case {
        const char* what;
        GVector forward;       // the truck's heading before
        GVector side, after;   // its axes after
    } cases[] = {
        {"facing the point's way", {0.6f, 0.8f, 0}, {0, -1, 0}, {1, 0, 0}},
        {"facing away: turned by pi", {-0.6f, 0.8f, 0}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        car->rescueInProgress = 0;
        Orient({c.forward.y, -c.forward.x, 0}, c.forward, {0, 0, 1});
        car->controls.button[kCtlRescueB] = 1;
        car->ProcessControls();
        ExpectTarget(10.0f, 0.0f, 12.0f, c.what);
        ExpectAxes(c.side, c.after, c.what);
    }

    // A and B in the same tick: only B.
    car->rescueInProgress = 0;
    car->controls.button[kCtlRescueA] = 1;
    car->controls.button[kCtlRescueB] = 1;
    car->ProcessControls();
    ExpectTarget(10.0f, 0.0f, 12.0f, "A and B");
    EXPECT_EQ(car->controls.button[kCtlRescueA], 0);
    EXPECT_EQ(car->controls.button[kCtlRescueB], 0);

    // During a rescue both controls are dropped and nothing starts again.
    car->controls.button[kCtlRescueA] = 1;
    car->dynamic.position = {0, 0, 0};
    car->ProcessControls();
    EXPECT_EQ(car->controls.button[kCtlRescueA], 0);
    EXPECT_FLOAT_EQ(car->rescueTarget.z, 12.0f);

    // While the optimiser runs it takes its step instead.
    car->rescueInProgress = 0;
    race.optimizing = 1;
    car->requestB = 1;
    car->requestA = 1;
    car->ProcessControls();
    EXPECT_EQ(race.optimizerSteps, 1);
    EXPECT_EQ(car->rescueInProgress, 0);
    EXPECT_EQ(car->requestA + car->requestB, 0);
}

TEST_F(CarRescue, ThePenaltyOfARunningRaceIsAnnouncedInWholeSecondsAndTheTruckFloatsToItsTarget)
{
    race.running = 1;
    race.camera = 1;
    params[GP_RESCUE_A] = 1.5f;
    params[GP_RESCUE_B] = 2.4f;
    Clock(1000);
    car->StartRescue();
    EXPECT_EQ(car->rescueDuration, 1.5f);
    race.AddPoint({10, 0, 0}, 0, 1);
    car->rescueInProgress = 0;
    car->FindRescuePoint();
    EXPECT_EQ(car->rescueDuration, 2.4f);
    ASSERT_EQ(race.messages.size(), 2u);
    EXPECT_EQ(race.messages[0].text, "RESCUE PENATLY 2 SEC");
    EXPECT_EQ(race.messages[1].text, "RESCUE PENATLY 2   SEC");
    EXPECT_EQ(race.messages[0].style, 0);
    EXPECT_EQ(race.messages[0].colour, 1);
    EXPECT_EQ(race.messages[0].scale, 1.0f);

    // A translated text is used; one that would read other arguments is not.
    config.SetString2("menu", "hud", "RESCUE PENATLY %d SEC", "STRAFE %d S");
    car->StartRescue();
    config.SetString2("menu", "hud", "RESCUE PENATLY %d SEC", "STRAFE %s %d");
    car->StartRescue();
    ASSERT_EQ(race.messages.size(), 4u);
    EXPECT_EQ(race.messages[2].text, "STRAFE 2 S");
    EXPECT_EQ(race.messages[3].text, "RESCUE PENATLY 2 SEC");

    // Without a follow camera the penalty holds without a message.
    race.camera = 0;
    car->StartRescue();
    EXPECT_EQ(race.messages.size(), 4u);
    EXPECT_EQ(car->rescueDuration, 1.5f);

    // The path: from the start up to the target over the penalty, hidden, gauges at rest.
    const GVector start = car->rescueStart;
    car->params[CP_ENGINE_MIN_RPH] = 700.0f;
    car->speedGauge = 30.0f;
    Clock(1000 + 150);   // half of 1.5 s
    car->RescueMotion();
    EXPECT_FLOAT_EQ(car->dynamic.position.z, start.z + 2.5f);
    EXPECT_EQ(car->speedGauge, 0.0f);
    EXPECT_EQ(car->engineGauge, 700.0f);
    EXPECT_EQ(race.damageChecks, 1);
    Clock(1000 + 300);
    car->RescueMotion();
    EXPECT_FLOAT_EQ(car->dynamic.position.z, start.z + 5.0f);
    EXPECT_EQ(race.damageChecks, 1);
}

TEST_F(CarRescue, ATruckRescuedOffItsRoofWhileFramesAreDrawnComesBackUpright)
{
    // The race draws frames during the penalty: each one places the node from the body, and the
    // node hands a changed matrix back to the body.
    GWorldContext context;
    GNode truckNode(&context);
    truckNode.SetController(car.get());
    race.running = 1;
    params[GP_RESCUE_A] = 1.0f;
    params[GP_RESCUE_B] = 2.0f;
    race.AddPoint({40, 4, 0}, 0, 1);
    struct Case {
        const char* what;
        int b;
        GVector target;
        GVector forward, up;   // on its roof: flat, or nose down on a slope
    } cases[] = {
        {"in place", 0, {3, 4, 6}, {0, 1, 0}, {0, 0, -1}},
        {"in place, nose down", 0, {3, 4, 6}, {0, 0.8f, -0.6f}, {0, -0.6f, -0.8f}},
        {"at a rescue point", 1, {40, 4, 10}, {0, 1, 0}, {0, 0, -1}},
    };
    int tick = 400;
    for (const Case& c : cases) {
        car->dynamic.position = {3.0f, 4.0f, 1.0f};
        Orient({-1, 0, 0}, c.forward, c.up);
        car->UpdateDerived();                         // as the last step left it
        car->UpdateVisual();                          // and the last frame drew it
        (c.b ? car->requestB : car->requestA) = 1;
        Clock(++tick);
        car->UpdateDriver(tick);
        ASSERT_EQ(car->rescueInProgress, 1) << c.what;
        for (int n = 0; car->rescueInProgress && n < 1000; ++n) {
            Clock(++tick);
            car->UpdateDriver(tick);
            car->Simulate(tick, 1, 1, 0);
            car->UpdateVisual();
        }
        ASSERT_EQ(car->rescueInProgress, 0) << c.what;
        car->UpdateVisual();
        EXPECT_FLOAT_EQ(car->dynamic.position.x, c.target.x) << c.what;
        EXPECT_FLOAT_EQ(car->dynamic.position.z, c.target.z) << c.what;
        ExpectAxes({1, 0, 0}, {0, 1, 0}, c.what);
        EXPECT_NEAR(car->Up().z, 1.0f, 1e-6f) << c.what;
        // The node shows it upright, and the next step's physics sees it upright too.
        EXPECT_NEAR(truckNode.world.R.m[8], 1.0f, 1e-6f) << c.what;
        EXPECT_NEAR(car->derived.Rt.m[8], 1.0f, 1e-6f) << c.what;
        EXPECT_NEAR(car->derived.Rt.m[0], 1.0f, 1e-6f) << c.what;
        EXPECT_NEAR(car->statics.scale, 1.0f, 1e-6f) << c.what;   // its full size
    }
    truckNode.SetController(nullptr);
}

TEST_F(CarRescue, TheRescueStopsTheBodyAndHidesTheTruckAndItsEffects)
{
    GWorldContext context;
    GNode truckNode(&context);
    car->node = &truckNode;
    GWheelEmitter smoke(&context), stones(&context), sparks(&context);
    GWheelEmitter* emitters[3] = {&smoke, &stones, &sparks};
    GEmitter engine(&context);
    for (int k = 0; k < 3; ++k) {
        car->wheelEmitters[k] = emitters[k];
        emitters[k]->rate = 10.0f;
        emitters[k]->contact.inContact = 1;
    }
    car->engineEmitter = &engine;
    engine.rate = 3.0f;
    for (CarWheel& w : car->wheels) w.spinRate = 12.0f;
    car->dynamic.velocity = {5, 0, 0};
    car->dynamic.angularMomentum = {1, 2, 3};
    car->prevVelocity = {5, 0, 0};
    car->statics.inertia.Zero();   // singular: no rotation
    car->derived.omega = {1, 1, 1};
    car->controls.button[kCtlRescueA] = 1;
    car->requestB = 1;
    Clock(400);

    car->StartRescue();
    EXPECT_EQ(car->dynamic.velocity.LengthSq() + car->dynamic.angularMomentum.LengthSq() +
                  car->prevVelocity.LengthSq() + car->derived.omega.LengthSq(),
              0.0f);
    for (float e : car->statics.invInertia.m) EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(car->derived.invInertiaWorld.m[4], 1.0f);
    EXPECT_EQ(car->rescueStartTime, 2.0f);
    EXPECT_EQ(car->requestB, 0);
    EXPECT_EQ(car->controls.button[kCtlRescueA], 0);
    EXPECT_FLOAT_EQ(car->rescueStart.z, 1.0f);
    EXPECT_NE(truckNode.flags & kNodeHidden, 0u);
    for (const CarWheel& w : car->wheels) EXPECT_EQ(w.spinRate, 0.0f);
    for (const GWheelEmitter* e : emitters) {
        EXPECT_EQ(e->rate, 0.0f);
        EXPECT_EQ(e->contact.inContact, 0);
        EXPECT_FLOAT_EQ(e->world.t.x, 3.0f);   // the truck's transform
        EXPECT_FLOAT_EQ(e->world.t.y, 4.0f);
    }
    EXPECT_EQ(engine.rate, 0.0f);
    car->node = nullptr;
    for (GWheelEmitter*& e : car->wheelEmitters) e = nullptr;
    car->engineEmitter = nullptr;
}

} // namespace
