// The truck's wheels: how each finds the ground (both contact methods, the reaction types, the
// lift out of the ground, sparks, materials) and the forces they give (one wheel worked by hand:
// free rolling, drive shares, the Stribeck blend, the body brake, lifted wheels, a truck in the
// air), then a hand-built truck landing on its wheels.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "SimScene.h"
#include "core/CProfileScope.h"
#include "core/GDevSwitches.h"
#include "sim/CCar.h"
#include "sim/GroundMaterials.h"
#include "world/fx/GWheelEmitter.h"

namespace {

constexpr float kDt = 1.0f / 150.0f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kMass = 1000.0f;
constexpr float kRadius = 0.5f;
// The default travel: d_down -0.4, d_up 0.1, softness 0.05; the segment reaches
// softness + d_down - radius = -0.85 down the axis, and a hit at distance h below the rest
// position gives the displacement radius - softness - h = 0.45 - h.
constexpr float kDown = -0.4f;
constexpr float kUp = 0.1f;

class CarWheelsTest : public SimScene {
protected:
    void TearDown() override
    {
        DropTruck();
        SimScene::TearDown();
    }

    // The emitters belong to the tests that lend them.
    void DropTruck()
    {
        if (!car) return;
        for (GWheelEmitter*& e : car->wheelEmitters) e = nullptr;
        car.reset();
    }

    // A 1000 kg truck built by hand (the model's Attach is not used): wheels of radius 0.5 at
    // (+-0.8, +-1.2, z[i]) about the centre of mass, suspension along body z, axles along body x,
    // the default parameters, the body at `position` and level, every stored contact normal up.
    CCar& MakeTruck(const GVector& position, const float z[4] = nullptr)
    {
        DropTruck();
        car = std::make_unique<CCar>(bodies.get());
        SetCarParamDefaults(car->params);
        GRBodyState s;
        s.mass = kMass;
        s.inertia[0] = 1.5f;
        s.inertia[1] = 0.6f;
        s.inertia[2] = 1.8f;
        car->SetBodyState(s);
        car->dynamic.position = position;
        for (int i = 0; i < kWheelCount; ++i) {
            CarWheelGeometry& g = car->geometry[i];
            g.restPosition = {i % 2 ? 0.8f : -0.8f, i < 2 ? 1.2f : -1.2f, z ? z[i] : 0.0f};
            g.restGround = {g.restPosition.x, g.restPosition.y, g.restPosition.z - kRadius};
            g.transform = IdentityMatrix34();
            g.transform.t = g.restPosition;
            g.radius = kRadius;
            car->wheelBoxMin[i] = {-0.15f, -kRadius, -kRadius};
            car->wheelBoxMax[i] = {0.15f, kRadius, kRadius};
            car->wheels[i].plane = {0.0f, 0.0f, 1.0f};
        }
        car->UpdateDerived();
        return *car;
    }

    void UseMethod(int method)
    {
        switchValues[kSwitchNewWheels] = method == 3 ? 1.0f : 0.0f;
        bodies->switches = switchValues;
    }

    void SetAll(float displacement)
    {
        for (CarWheel& w : car->wheels) w.displacement = displacement;
    }

    std::unique_ptr<CCar> car;
    float switchValues[kSwitchCount] = {};
};

TEST_F(CarWheelsTest, LinearExtendsAtItsSpeedInTheAirWithoutContact)
{
    Ground();
    MakeTruck({0, 0, 10});
    car->params[CP_SUSP_REACT_TYPE] = 1;
    car->params[CP_SUSP_REACT_TYPE_SPEED] = 1.0f;
    int done = 0;
    for (int tick : {1, 2, 30, 59, 60, 61, 100}) {
        for (; done < tick; ++done) car->CalculateWheelDistance(0);
        for (const CarWheel& w : car->wheels) {
            EXPECT_NEAR(w.displacement, std::max(-tick / 150.0f, kDown), 1e-5f) << tick;
            EXPECT_EQ(w.contact, 0) << tick;
            EXPECT_EQ(w.contactState, 0) << tick;
        }
    }
    EXPECT_EQ(car->dynamic.position.z, 10.0f);
}

TEST_F(CarWheelsTest, InstantDropsInOneTickAndTouchesOnlyWhenPushedUp)
{
    Ground();
    MakeTruck({0, 0, 10});
    car->params[CP_SUSP_REACT_TYPE] = 0;
    car->CalculateWheelDistance(0);
    for (const CarWheel& w : car->wheels) {
        EXPECT_EQ(w.displacement, kDown);
        EXPECT_EQ(w.contact, 0);
    }

    // Over ground 0.6 below the rest positions the wheel drops onto it at once: -0.15.
    MakeTruck({0, 0, 0.6f});
    car->params[CP_SUSP_REACT_TYPE] = 0;
    for (int tick = 0; tick < 2; ++tick) {
        car->CalculateWheelDistance(0);
        for (const CarWheel& w : car->wheels) {
            EXPECT_NEAR(w.displacement, -0.15f, 1e-5f);
            EXPECT_EQ(w.contact, 0) << "resting on the ground it has dropped to";
            EXPECT_EQ(w.contactState, 0);
        }
    }
    // The ground pushes it up by 0.05: contact.
    car->dynamic.position.z = 0.55f;
    car->CalculateWheelDistance(0);
    for (const CarWheel& w : car->wheels) {
        EXPECT_NEAR(w.displacement, -0.1f, 1e-5f);
        EXPECT_NEAR(w.prevDisplacement, -0.15f, 1e-5f);
        EXPECT_EQ(w.contact, 1);
        EXPECT_EQ(w.contactState, 2);
        EXPECT_EQ(w.material, 1);
        EXPECT_NEAR(w.plane.z, 1.0f, 1e-6f);
        EXPECT_NEAR(w.planeDistance, 0.0f, 1e-6f);
    }
}

// The adaptive step is (d - d_down + 0.05) / (d_up - d_down + 0.05) of the full one: whole at
// the upper stop, about 0.05 / 0.55 of it near full extension, and never below d_down.
TEST_F(CarWheelsTest, AdaptivelySlowsAsItNearsFullExtension)
{
    Ground();
    MakeTruck({0, 0, 10});
    car->params[CP_SUSP_REACT_TYPE] = 2;
    car->params[CP_SUSP_REACT_TYPE_SPEED] = 1.0f;
    struct Case {
        float from;
        float ofFullStep;
    };
    const Case cases[] = {{kUp, 1.0f}, {0.0f, 0.45f / 0.55f}, {-0.3f, 0.15f / 0.55f}, {kDown + 0.002f, 0.052f / 0.55f}};
    for (const Case& c : cases) {
        SetAll(c.from);
        car->CalculateWheelDistance(0);
        EXPECT_NEAR((c.from - car->wheels[0].displacement) / kDt, c.ofFullStep, 2e-4f) << c.from;
        EXPECT_EQ(car->wheels[0].contact, 0);
    }
    EXPECT_NEAR(cases[3].ofFullStep, 0.05f / (kUp - kDown + 0.05f), 0.004f);
    SetAll(kDown);
    car->CalculateWheelDistance(0);
    EXPECT_EQ(car->wheels[0].displacement, kDown);
}

// Wheels 0 and 1 land 0.1 and 0.3 past their upper stops: the truck is lifted once, by 0.3,
// along wheel 1's contact normal stored before this tick; both rest on their stops, and wheel 1
// fires a spark burst that decays by 30 % a tick. Both methods agree on a level ground.
TEST_F(CarWheelsTest, LandingPastTheStopsLiftsByTheLargestExcessAlongThatWheelsNormal)
{
    Ground();
    const float heights[4] = {0.25f, 0.05f, 0.5f, 0.5f};   // displacements 0.2 and 0.4 for 0 and 1
    for (int method : {2, 3}) {
        UseMethod(method);
        MakeTruck({0, 0, 0}, heights);
        car->wheels[1].plane = {0.6f, 0.0f, 0.8f};
        car->wheels[2].plane = car->wheels[3].plane = {0.0f, 0.6f, 0.8f};
        GWheelEmitter smoke1(&world->context), sparks1(&world->context), sparks0(&world->context);
        car->wheelEmitters[3 * 1 + 0] = &smoke1;
        car->wheelEmitters[3 * 1 + 2] = &sparks1;
        car->wheelEmitters[3 * 0 + 2] = &sparks0;   // no smoke emitter: no burst handling
        sparks0.params.intensity = 3.0f;
        sparks1.params.intensity = 0.0f;

        car->CalculateWheelDistance(0);
        EXPECT_NEAR(car->wheelCorrection.x, 0.18f, 1e-5f) << method;
        EXPECT_NEAR(car->wheelCorrection.y, 0.0f, 1e-6f) << method;
        EXPECT_NEAR(car->wheelCorrection.z, 0.24f, 1e-5f) << method;
        EXPECT_NEAR(car->dynamic.position.x, 0.18f, 1e-5f) << method;
        EXPECT_NEAR(car->dynamic.position.z, 0.24f, 1e-5f) << method;
        for (int i : {0, 1}) {
            const CarWheel& w = car->wheels[i];
            EXPECT_EQ(w.contactState, 1) << method << " wheel " << i;
            EXPECT_EQ(w.displacement, kUp) << method << " wheel " << i;
            EXPECT_EQ(w.contact, 1) << method << " wheel " << i;
            EXPECT_NEAR(w.plane.z, 1.0f, 1e-6f) << "the new plane is stored after the lift";
        }
        for (int i : {2, 3}) EXPECT_EQ(car->wheels[i].contact, 0) << method << " wheel " << i;
        EXPECT_NEAR(sparks1.params.intensity, 7.0f, 1e-5f) << method;
        EXPECT_EQ(sparks0.params.intensity, 10.0f) << method;

        // Lifted clear of the ground: no correction, the burst decays.
        car->dynamic.position = {0, 0, 5};
        car->CalculateWheelDistance(0);
        EXPECT_EQ(car->wheelCorrection.LengthSq(), 0.0f);
        EXPECT_EQ(car->dynamic.position.z, 5.0f);
        EXPECT_NEAR(sparks1.params.intensity, 4.9f, 1e-5f) << method;
        EXPECT_EQ(sparks0.params.intensity, 10.0f) << method;
        DropTruck();
    }
}

TEST_F(CarWheelsTest, MaterialsPastTheTableReadAsZeroInBothMethods)
{
    struct Case {
        uint8_t flag;
        int material;
    };
    const Case cases[] = {{7, 7}, {24, 24}, {25, 0}, {30, 0}, {0x7F, 0}};
    int scene = 0;
    for (const Case& c : cases)
        for (int method : {2, 3}) {
            DropTruck();
            Shutdown();
            Init(logDir / ("scene" + std::to_string(++scene)));
            Ground(100.0f, 0.0f, c.flag);
            UseMethod(method);
            MakeTruck({0, 0, 0.6f});
            SetAll(kDown);
            car->CalculateWheelDistance(0);
            EXPECT_EQ(car->wheels[2].contact, 1) << int(c.flag) << " method " << method;
            EXPECT_EQ(car->wheels[2].material, c.material) << int(c.flag) << " method " << method;
        }
}

// NONE keeps the displacement where it was in the segment method, in the air and over a hollow;
// the wheel method extends whatever the type says. The developer switch chooses the method and
// each has its profiler section.
TEST_F(CarWheelsTest, ReactionTypeNoneFreezesOnlyTheSegmentMethod)
{
    Ground();
    struct Case {
        int method;
        float height;
        float after;
        int section;
    };
    const Case cases[] = {
        {2, 10.0f, -0.1f, 41},
        {2, 0.6f, -0.1f, 41},   // the ground would put it at -0.15
        {3, 10.0f, -0.1f - kDt, 42},
    };
    for (const Case& c : cases) {
        UseMethod(c.method);
        MakeTruck({0, 0, c.height});
        car->params[CP_SUSP_REACT_TYPE] = 3;
        SetAll(-0.1f);
        const uint64_t calls = gProfiler.counts[c.section];
        car->CalculateWheelDistance(0);
        EXPECT_NEAR(car->wheels[0].displacement, c.after, 1e-6f) << c.method << " at " << c.height;
        EXPECT_EQ(car->wheels[0].contact, 0);
        EXPECT_EQ(gProfiler.counts[c.section], calls + 1) << ProfilerSectionName(c.section);
    }
    EXPECT_STREQ(ProfilerSectionName(41), "CCar_CalculateWheelDistance2");
    EXPECT_STREQ(ProfilerSectionName(42), "CCar_CalculateWheelDistance3");
}

// The truck's own node is a collidable square 0.3 below its wheels; the ground is 0.6 below.
TEST_F(CarWheelsTest, TheTrucksOwnNodeIsNeverHit)
{
    Ground();
    GNode* own = Ground(100.0f, 0.3f, 9);
    for (int method : {2, 3}) {
        UseMethod(method);
        MakeTruck({0, 0, 0.6f});
        car->CControl::Attach(own);
        SetAll(kDown);
        car->CalculateWheelDistance(0);
        for (const CarWheel& w : car->wheels) {
            EXPECT_EQ(w.contact, 1) << method;
            EXPECT_EQ(w.material, 1) << method;
            EXPECT_NEAR(w.displacement, -0.15f, 1e-5f) << method;
        }
        DropTruck();
    }
}

// ---- wheel forces ----

class CarForcesTest : public CarWheelsTest {
protected:
    // The truck of MakeTruck standing still, nothing in contact, the drive train idle.
    CCar& Standing()
    {
        MakeTruck({0, 0, 1});
        car->gear = 0;
        car->forward = 1;
        car->engineSpeed = 2000.0f;
        return *car;
    }
    // The wheel touches level ground, half way through its travel, at rest.
    void Touch(int wheel, float displacement = -0.15f)
    {
        CarWheel& w = car->wheels[wheel];
        w.contact = 1;
        w.contactState = 2;
        w.plane = {0.0f, 0.0f, 1.0f};
        w.planeDistance = 0.0f;
        w.displacement = w.prevDisplacement = displacement;
    }
    float Weight() const { return kMass * 9.81f; }
};

// In neutral without brakes the tyre gives no force along its rolling direction and the wheel
// spins at its ground speed; braked, the tyre holds the truck back. The lifted partner on its
// axle takes the spin.
TEST_F(CarForcesTest, FreeRollingInNeutral)
{
    for (float brake : {0.0f, 1.0f}) {
        Standing();
        Touch(0);
        car->dynamic.velocity = {0.0f, 5.0f, 0.0f};
        car->frontBrake = brake;
        car->CarPhysics(0);
        const CarWheel& w = car->wheels[0];
        ASSERT_GT(w.normalForce, 0.1f * Weight());
        if (brake == 0.0f) {
            EXPECT_NEAR(w.tyreForce.y, 0.0f, 1e-3f);
            EXPECT_NEAR(w.spinRate, 5.0f / kTwoPi, 1e-5f);
        } else {
            EXPECT_LT(w.tyreForce.y, -0.5f * w.normalForce);
            EXPECT_EQ(w.spinRate, 0.0f);
        }
        EXPECT_EQ(car->wheels[1].spinRate, w.spinRate);
        EXPECT_EQ(car->wheels[2].spinRate, 0.0f);
    }
}

// A 4x4 (TOR_DIST 0.5) in gear at rest with only its front wheels down: each front tyre pushes
// with its share of the drive torque, half of it when the lifted wheels' shares move over
// (TOR_DIST2 1), a quarter when they do not (0).
TEST_F(CarForcesTest, LiftedWheelsSharesMoveByTorDist2)
{
    const float torque = 200.0f;
    struct Case {
        float moves;
        float share;
    };
    for (const Case& c : {Case{1.0f, 0.5f}, Case{0.0f, 0.25f}, Case{0.5f, 0.375f}}) {
        Standing();
        Touch(0);
        Touch(1);
        car->params[CP_TOR_DIST] = 0.5f;
        car->params[CP_TOR_DIST2] = c.moves;
        car->gear = 1;
        car->driveTorque = torque;
        car->CarPhysics(0);
        for (int i : {0, 1}) EXPECT_NEAR(car->wheels[i].tyreForce.y, c.share * torque / kTwoPi, 1e-3f) << c.moves;
    }
}

// Sliding sideways with no other force on the tyre, its side force is -mu N (1 - st): with
// FRIC_STRIBECK_PARAM 0 the blend st is exp(-1) at every slip speed.
TEST_F(CarForcesTest, StribeckExponentZeroBlendsAtExpMinusOne)
{
    struct Case {
        float exponent;
        float slip;
        float blend;
    };
    const Case cases[] = {
        {0.0f, 0.01f, std::exp(-1.0f)}, {0.0f, 0.3f, std::exp(-1.0f)}, {0.0f, 2.0f, std::exp(-1.0f)},
        {0.0f, 15.0f, std::exp(-1.0f)}, {1.0f, 0.1f, std::exp(-0.5f)}, {1.0f, 2.0f, std::exp(-10.0f)},
    };
    for (const Case& c : cases) {
        Standing();
        Touch(0);
        car->params[CP_FRIC_DYNAMIC] = 1.0f;
        car->params[CP_FRIC_STRIBECK_VELOCITY] = 0.2f;
        car->params[CP_FRIC_STRIBECK_PARAM] = c.exponent;
        car->params[CP_FRIC_SPEED_INFLUENCE_LEVEL] = 1.0f;
        car->dynamic.velocity = {c.slip, 0.0f, 0.0f};
        car->CarPhysics(0);
        const CarWheel& w = car->wheels[0];
        EXPECT_NEAR(1.0f + w.tyreForce.x / w.normalForce, c.blend, 1e-4f) << c.exponent << " at " << c.slip;
        EXPECT_NEAR(w.slipVelocity.x, c.slip, 1e-6f);
    }
}

// The body brake adds at most what stops the truck within the step, and nothing at a crawl.
TEST_F(CarForcesTest, BodyBrakeNeverReversesTheVelocity)
{
    struct Case {
        float speed;
        float force;   // of the body brake, against the motion
    };
    const float W = Weight();
    const Case cases[] = {{5.0f, 10.0f * W}, {0.5f, kMass * 0.5f / kDt}, {0.05f, 0.0f}};
    for (const Case& c : cases) {
        float along[2];
        for (int on = 0; on < 2; ++on) {
            Standing();
            for (int i = 0; i < kWheelCount; ++i) Touch(i);
            car->dynamic.velocity = {0.0f, c.speed, 0.0f};
            car->frontBrake = 1.0f;
            car->params[CP_MAGIC_BRAKING_FORCE] = on ? 10.0f : 0.0f;
            car->CarPhysics(0);
            along[on] = car->impulse.force.y;
        }
        const float brake = along[0] - along[1];
        EXPECT_NEAR(brake, c.force, c.force * 1e-4f + 1e-2f) << c.speed;
        EXPECT_GE(c.speed - brake * kDt / kMass, -1e-4f) << c.speed;
    }
}

// In the air each axle's wheels follow the drive train less their brake; the back axle's brake
// is the back brake and the hand brake together, at most 1.
TEST_F(CarForcesTest, LiftedWheelsSpinWithTheDriveTrainLessTheirBrakes)
{
    struct Case {
        float front, back, hand;
        float frontSpin, backSpin;
    };
    const Case cases[] = {
        {0, 0, 0, 10, 10}, {0, 1, 1, 10, 0}, {0, 0.5f, 0, 10, 5}, {0.25f, 0.6f, 0.6f, 7.5f, 0}, {1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Standing();
        car->gear = 1;
        car->driveWheelSpeed = 10.0f;
        car->frontBrake = c.front;
        car->backBrake = c.back;
        car->handBrake = c.hand;
        car->CarPhysics(0);
        EXPECT_NEAR(car->wheels[0].spinRate, c.frontSpin, 1e-5f);
        EXPECT_NEAR(car->wheels[1].spinRate, c.frontSpin, 1e-5f);
        EXPECT_NEAR(car->wheels[2].spinRate, c.backSpin, 1e-5f) << c.back << " + " << c.hand;
        EXPECT_NEAR(car->wheels[3].spinRate, c.backSpin, 1e-5f);
        EXPECT_GE(car->wheels[2].spinRate, 0.0f);
    }
    // In neutral they keep (almost all of) their own spin.
    Standing();
    car->wheels[2].spinRate = 4.0f;
    car->wheels[3].spinRate = 2.0f;
    car->CarPhysics(0);
    EXPECT_NEAR(car->wheels[2].spinRate, 6.0f * 0.4995f, 1e-5f);
}

// Moving and turning in the air, the step adds gravity alone; the engine runs down against its
// own drag and the brakes.
TEST_F(CarForcesTest, ATruckInTheAirGetsOnlyGravity)
{
    Standing();
    car->dynamic.velocity = {3.0f, 4.0f, -2.0f};
    car->dynamic.angularMomentum = {100.0f, -50.0f, 20.0f};
    car->UpdateDerived();
    car->params[CP_MAGIC_BRAKING_FORCE] = 5.0f;
    car->params[CP_MAGIC_VERT_FORCE] = 2.0f;
    car->speedGauge = 30.0f;
    car->engineTorque = 300.0f;
    car->throttle = 0.2f;
    car->frontBrake = car->backBrake = 0.5f;
    car->CarPhysics(0);
    EXPECT_EQ(car->impulse.force.x, 0.0f);
    EXPECT_EQ(car->impulse.force.y, 0.0f);
    EXPECT_FLOAT_EQ(car->impulse.force.z, -Weight());
    EXPECT_EQ(car->impulse.torque.LengthSq(), 0.0f);
    // tau = lerp(-(1.0 x 0.5 + 0.05) x 300, 150, 0.2) = -102, over the inertia 25.
    EXPECT_NEAR(car->engineSpeed, 2000.0f - 102.0f / 25.0f, 1e-3f);
}

// A wheel on its upper stop moving into the ground at 2 m/s takes the stop impulse in place of
// its spring force, and sets the rattle; the last tick of a frame keeps the wheels' vertical
// support, so the handling does not follow the frame rate.
TEST_F(CarForcesTest, StopImpulseAndLastStep)
{
    // Every arm is (+-0.8, +-1.2, -0.35), so each wheel's share factor is 4; for wheel 0
    // n . ((Iw (r x n)) x r) = 0.0008 x 1.2 + (0.8 / 600) x 0.8 = 0.00202667, and
    // J = 1.72 x 2 / ((0.001 + 0.00202667) x 4 x dt) = 42621.
    const float J = 1.72f * 2.0f / ((0.001f + 0.00202667f) * 4.0f * kDt);
    float spring = 0.0f;
    for (int state : {2, 1}) {
        Standing();
        SetAll(kUp);
        Touch(0, kUp);
        car->wheels[0].contactState = state;
        car->dynamic.velocity = {0.0f, 0.0f, -2.0f};
        car->CarPhysics(0);
        if (state == 2) {
            spring = car->wheels[0].normalForce;
            EXPECT_NEAR(spring, car->P(CP_SUSP_STIFF_FRONT) * Weight(), 1e-2f);
            EXPECT_EQ(car->rattle, 0.0f);
        } else {
            EXPECT_NEAR(car->wheels[0].normalForce, J, J * 1e-4f);
            EXPECT_GT(J, 5.0f * spring);
            // Set by the hit, then decayed once at the end of the step.
            const float decay = 1.0f - car->P(CP_SOUND_RATTLE_SUPENSION_DEC) * 0.015f;
            EXPECT_NEAR(car->rattle, car->P(CP_SOUND_RATTLE_SUPENSION) * decay, 1e-5f);
        }
    }
    for (int last : {0, 1}) {
        Standing();
        for (int i = 0; i < kWheelCount; ++i) Touch(i);
        car->CarPhysics(last);
        const float support = car->impulse.force.z + Weight();
        EXPECT_NEAR(support, 4.0f * car->wheels[0].normalForce, 1e-1f) << "last step " << last;
        EXPECT_GT(support, 0.0f);
    }
}

// The world's ground materials and game parameters reach the tyres, the emitters and the sound:
// wheel 0 rolls freely at 5 m/s over material 2, whose rolling friction holds it back and whose
// smoke and stone amounts set its emitters; wheel 1 is lifted.
TEST_F(CarForcesTest, GroundMaterialDrivesRollingEmittersAndSound)
{
    auto store = std::make_unique<GroundMaterialStore>();
    for (int i = 0; i < kGroundMaterialCount; ++i) store->SetMaterialDefaults(i);
    float* ground = store->materials[2].wheel;
    ground[MT_ROLLING_FRICTION] = 2.0f;
    ground[MT_SMOKE_DEF] = 0.4f;
    ground[MT_SMOKE_SPEED_SCALE] = 10.0f;
    ground[MT_STONE_DEF] = 0.3f;
    ground[MT_STONE_SPEED_SCALE] = 5.0f;
    GameParams game;
    game[GP_SOUND_FORCE_INFLUENCE] = 0.5f;

    std::unique_ptr<GWheelEmitter> owned[6];
    for (auto& e : owned) e = std::make_unique<GWheelEmitter>(&world->context);
    const auto emitters = [&](int k) -> GWheelEmitter& { return *owned[k]; };
    for (int materials = 0; materials < 2; ++materials) {
        bodies->materials = materials ? store.get() : nullptr;
        bodies->params = materials ? &game : nullptr;
        Standing();
        Touch(0);
        car->wheels[0].material = 2;
        car->dynamic.velocity = {0.0f, 5.0f, 0.0f};
        for (int k = 0; k < 6; ++k) {
            emitters(k).params.intensity = 10.0f;
            car->wheelEmitters[k] = owned[k].get();
        }
        car->CarPhysics(0);
        const CarWheel& w = car->wheels[0];
        if (!materials) {
            // Material 0's built-in values: no rolling friction, no smoke, no stones.
            EXPECT_NEAR(w.tyreForce.y, 0.0f, 1e-3f);
            EXPECT_NEAR(emitters(0).params.intensity, (0.1f * 0.25f) * 100.0f, 1e-3f);
            EXPECT_NEAR(emitters(1).params.intensity, (0.5f * 0.25f) * 20.0f, 1e-3f);
            EXPECT_FLOAT_EQ(w.soundLoad, 1.0f);
            continue;
        }
        // clamp01((5 - 0.1) / 30) x g x 2 x 1000 x 0.25 against the motion.
        EXPECT_NEAR(w.tyreForce.y, (4.9f / 30.0f) * -9.81f * 2.0f * 1000.0f * 0.25f, 0.5f);
        // Smoke level r = 5 / 10 x 0.4 = 0.2 (by the fast root, within 0.7 %), no skid:
        // ((1 - r) x ((0 - Lc) x 0.75 + Lc) + r) x 100 with Lc = 10 x 0.01 - r gives 18.
        EXPECT_NEAR(emitters(0).params.intensity, 18.0f, 0.2f);
        // Stones: r = 5 x 0.3 / 5 = 0.3, Lc = 10 x 0.05 - 0.3: 6.7.
        EXPECT_NEAR(emitters(1).params.intensity, 6.7f, 0.1f);
        EXPECT_NEAR(emitters(0).params.baseVelocity.z, 1.0f, 1e-5f);
        EXPECT_NEAR(emitters(1).params.baseVelocity.z, 0.25f, 1e-5f);
        EXPECT_EQ(w.skid, 0.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(emitters(k).contact.inContact, 1);
            EXPECT_EQ(emitters(k).contact.material, 2);
            EXPECT_EQ(emitters(k).contact.contactIndex, 0);
            EXPECT_EQ(emitters(k).contact.normal.z, 1.0f);
        }
        // The only wheel down carries everything: (1 - 0.25) x 0.5 + 0.25.
        EXPECT_FLOAT_EQ(w.soundLoad, 0.625f);
        // The lifted wheel's smoke and stones fade to a quarter and lose the ground.
        EXPECT_EQ(emitters(3).params.intensity, 2.5f);
        EXPECT_EQ(emitters(4).params.intensity, 2.5f);
        EXPECT_EQ(emitters(5).params.intensity, 10.0f);
        for (int k = 3; k < 6; ++k) {
            EXPECT_EQ(emitters(k).contact.inContact, 0);
            EXPECT_EQ(emitters(k).contact.contactIndex, -1);
        }
    }
    DropTruck();
    bodies->materials = nullptr;
    bodies->params = nullptr;
}

// The wheel contact and the forces together: a truck dropped 0.3 m settles level on its four
// wheels with the springs carrying its weight.
TEST_F(CarForcesTest, AHandBuiltTruckSettlesOnItsWheels)
{
    Ground();
    MakeTruck({0, 0, 0.25f + 0.3f});
    for (int tick = 0; tick < 600; ++tick) {
        car->CalculateWheelDistance(0);
        car->CarPhysics(0);
        car->Integrate(kDt);
        car->ClearForces();
    }
    for (const CarWheel& w : car->wheels) {
        EXPECT_EQ(w.contact, 1);
        // Four springs of 0.8 weights at full travel carry the weight at 1/3.2 of the travel.
        EXPECT_NEAR(w.displacement, kDown + (kUp - kDown) / 3.2f, 0.01f);
    }
    EXPECT_LT(std::fabs(car->dynamic.velocity.z), 0.01f);
    EXPECT_NEAR(car->dynamic.position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(car->dynamic.position.y, 0.0f, 1e-3f);
    EXPECT_GT(car->Up().z, 0.9999f);
}

} // namespace
