// The demo truck on the demo level, headless: its library entry and catalogue entry read through
// the game's loaders, and the whole truck driven from a controls script.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoWorld.h"
#include "support/DemoTruckWorld.h"
#include "support/EngineTest.h"
#include "world/GObject.h"
#include "world/mesh/GMesh.h"

namespace {

using testsupport::DemoTruckWorld;

class DemoTruck : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir("demo"));
        ASSERT_TRUE(scene->loaded) << Warnings();
    }
    void TearDown() override
    {
        scene.reset();
        WarningLogTest::TearDown();
    }
    std::unique_ptr<DemoTruckWorld> scene;
};

GNode* Child(GNode* node, const char* name)
{
    for (GNode* c = node->FirstChild(); c; c = node->NextChild(c))
        if (c->Name() && std::strcmp(c->Name(), name) == 0) return c;
    return nullptr;
}

TEST_F(DemoTruck, LibraryEntryHasWhatTheTruckNeeds)
{
    EXPECT_EQ(scene->entry->file, kdata::kDemoTruckName);
    GNode* node = scene->world->Instantiate(scene->entry->file.c_str(), 0, 0);
    ASSERT_NE(node, nullptr);
    // The body collides.
    GNode* bodyNode = Child(node, "body");
    ASSERT_NE(bodyNode, nullptr);
    const auto* body = dynamic_cast<const GMesh*>(bodyNode->GetObject());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->HasCollision());
    // Each tyre's box gives the radius (half its height) and the width.
    for (const char* name : {"LF", "RF", "LB", "RB"}) {
        GNode* wheel = Child(node, name);
        ASSERT_NE(wheel, nullptr) << name;
        ASSERT_NE(wheel->GetObject(), nullptr) << name;
        const Box3& box = wheel->GetObject()->box;
        EXPECT_NEAR(0.5f * (box.maximum.z - box.minimum.z), kdata::kDemoTruckWheelRadius, 1e-4f) << name;
        EXPECT_NEAR(box.maximum.x - box.minimum.x, kdata::kDemoTruckWheelWidth, 1e-4f) << name;
        EXPECT_NEAR(std::abs(wheel->local.t.x), -kdata::kDemoTruckFrontWheel[0], 1e-5f) << name;
    }
    for (const char* name : {"F", "B"}) {
        GNode* axle = Child(node, name);
        ASSERT_NE(axle, nullptr) << name;
        ASSERT_NE(axle->GetObject(), nullptr) << name;
        const Box3& box = axle->GetObject()->box;
        EXPECT_NEAR(box.maximum.x - box.minimum.x, kdata::kDemoTruckAxleWidth, 1e-4f) << name;
    }
    GNode* engine = Child(node, "engine");
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->GetObject(), nullptr);
    EXPECT_TRUE(engine->GetObject()->IsKindOf(kObjPlacedEmitter));
}

// A clear stretch of the valley floor: 230 m straight ahead (+y) before the hills begin.
constexpr float kClearX = -70.0f, kClearY = -100.0f;

CarControls Holding(std::initializer_list<int> buttons)
{
    CarControls c;
    for (int b : buttons) c.button[b] = 1;
    return c;
}

testsupport::TruckScript Hold(std::initializer_list<int> buttons)
{
    const CarControls held = Holding(buttons);
    return [held](int, int, CarControls& c) { c = held; };
}

int WheelsTouching(const CCar& car)
{
    int n = 0;
    for (const CarWheel& w : car.wheels) n += w.contactState != 0 ? 1 : 0;
    return n;
}

// The truck stands still and upright on all four wheels at (x, y): the model's origin, the ground
// under its middle, is on the ground (the body's origin is the centre of mass, the model's moved
// by the mass offset).
void ExpectRestingOnTheGround(const CCar& car, float x, float y)
{
    const GVector& p = car.dynamic.position;
    EXPECT_NEAR(p.x, x, 0.5f);
    EXPECT_NEAR(p.y, y, 0.5f);
    EXPECT_NEAR(p.z + car.massOffset.z, kdata::DemoValleyHeight(p.x, p.y), 0.3f);
    EXPECT_LT(car.Speed(), 0.1f);
    EXPECT_GT(car.Up().z, 0.95f);
    EXPECT_EQ(WheelsTouching(car), 4);
}

float Heading(const CCar& car)
{
    const GVector f = car.Forward();
    return std::atan2(f.x, f.y);   // from +y towards +x
}

TEST_F(DemoTruck, TheCataloguesTruckAttachesWithItsWheelsAndEngine)
{
    CCar* car = scene->AddTruck(DemoTruckWorld::Place(kClearX, kClearY, 0.0f, 0.0f));
    ASSERT_NE(car, nullptr) << Warnings();
    EXPECT_EQ(car->IsValid(), 1);
    EXPECT_NE(car->engineEmitter, nullptr);
    for (int i = 0; i < kWheelCount; ++i) {
        EXPECT_NE(car->wheelNodes[i], nullptr) << i;
        EXPECT_NEAR(car->geometry[i].radius, kdata::kDemoTruckWheelRadius, 1e-4f) << i;
    }
    EXPECT_NE(car->axleNodes[0], nullptr);
    EXPECT_NE(car->axleNodes[1], nullptr);
    EXPECT_NEAR(car->axleSlope[0], 1.0f / kdata::kDemoTruckAxleWidth, 1e-4f);
    EXPECT_EQ(Warnings().find("engine"), std::string::npos) << Warnings();
}

// Dropped from 1 m: standing on its four wheels within 3 s, then still; in neutral it stays put.
TEST_F(DemoTruck, DroppedOntoFlatGroundItSettlesAndStaysInNeutral)
{
    CCar* car = scene->AddTruck(DemoTruckWorld::Place(kClearX, kClearY, 0.0f, 0.0f), true, 1.0f);
    ASSERT_NE(car, nullptr) << Warnings();
    scene->Run(DemoTruckWorld::Ticks(3.0f));
    EXPECT_EQ(WheelsTouching(*car), 4);
    float fastest = 0.0f;
    const GVector rest = car->dynamic.position;
    for (int i = 0; i < DemoTruckWorld::Ticks(10.0f); ++i) {
        scene->Step();
        fastest = std::max(fastest, std::abs(car->dynamic.velocity.z));
        ASSERT_EQ(car->gear, 0) << "tick " << scene->tick;
    }
    EXPECT_LT(fastest, 0.01f);
    const GVector& p = car->dynamic.position;
    const float moved = std::sqrt((p.x - rest.x) * (p.x - rest.x) + (p.y - rest.y) * (p.y - rest.y) + (p.z - rest.z) * (p.z - rest.z));
    EXPECT_LT(moved, 0.01f);
    EXPECT_EQ(WheelsTouching(*car), 4);
}

// Full throttle in automatic: the gears go up one at a time and it passes 20 m/s; then full
// brake brings it to a stop.
TEST_F(DemoTruck, FullThrottleShiftsUpPastTwentyAndFullBrakeStopsIt)
{
    CCar* car = scene->AddTruck(DemoTruckWorld::Place(kClearX, kClearY, 0.0f, 0.0f));
    ASSERT_NE(car, nullptr) << Warnings();
    scene->Run(DemoTruckWorld::Ticks(1.0f));
    std::vector<int> gears{car->gear};
    float fastest = 0.0f;
    for (int i = 0; i < DemoTruckWorld::Ticks(20.0f) && fastest <= 20.0f; ++i) {
        scene->Step(Hold({kCtlAccelerate}));
        if (car->gear != gears.back()) gears.push_back(car->gear);
        fastest = std::max(fastest, car->Speed());
    }
    EXPECT_GT(fastest, 20.0f) << "after " << scene->tick << " ticks, in gear " << car->gear;
    ASSERT_GE(gears.size(), 3u);
    for (size_t i = 1; i < gears.size(); ++i) EXPECT_EQ(gears[i], gears[i - 1] + 1) << "shift " << i;
    // Along its own forward axis all the way.
    EXPECT_GT(car->dynamic.velocity.y, 19.0f);
    int stoppedAt = -1;
    for (int i = 0; i < DemoTruckWorld::Ticks(10.0f) && stoppedAt < 0; ++i) {
        scene->Step(Hold({kCtlBrake}));
        if (car->Speed() < 0.1f) stoppedAt = scene->tick;
    }
    EXPECT_GE(stoppedAt, 0) << "still at " << car->Speed() << " m/s";
}

TEST_F(DemoTruck, RightTurnsItRight)
{
    CCar* car = scene->AddTruck(DemoTruckWorld::Place(kClearX, kClearY, 0.0f, 0.0f));
    ASSERT_NE(car, nullptr) << Warnings();
    scene->Run(DemoTruckWorld::Ticks(1.0f));
    scene->Run(DemoTruckWorld::Ticks(2.0f), Hold({kCtlAccelerate}));
    const float before = Heading(*car);
    scene->Run(DemoTruckWorld::Ticks(2.0f), Hold({kCtlAccelerate, kCtlRight}));
    // Turned clockwise seen from above (towards +x), and to the right of where it was going.
    EXPECT_GT(Heading(*car) - before, 0.2f);
    EXPECT_GT(car->dynamic.position.x, kClearX + 1.0f);
}

// On its roof it waits strictly more than the upside-down time, then is rescued where it lies:
// upright again.
TEST_F(DemoTruck, OnItsRoofItIsRescuedInPlaceAfterTheUpsideDownTime)
{
    Matrix34 place = DemoTruckWorld::Place(kClearX, kClearY, 0.0f, 0.0f);
    // Turned over about its forward axis.
    place.R.m[0] = -1.0f, place.R.m[8] = -1.0f;
    CCar* car = scene->AddTruck(place, true, 3.0f);
    ASSERT_NE(car, nullptr) << Warnings();
    const float limit = car->autoRescue.timeUpsideDown;
    ASSERT_GT(limit, 0.0f);
    ASSERT_EQ(car->autoRescue.active, 1);
    int slowFrom = -1, rescuedAt = -1;
    GVector lying{0, 0, 0};
    const int end = DemoTruckWorld::Ticks(limit + 10.0f);
    while (scene->tick < end && rescuedAt < 0) {
        scene->Step();
        if (car->rescueInProgress || car->Up().z > 0.0f) {
            rescuedAt = scene->tick;
            break;
        }
        if (car->speedGauge < car->autoRescue.minSpeed) {
            if (slowFrom < 0) slowFrom = scene->tick;
        } else {
            slowFrom = -1;
        }
        lying = car->dynamic.position;
    }
    ASSERT_GE(slowFrom, 0);
    ASSERT_GE(rescuedAt, 0) << "never rescued";
    const float waited = static_cast<float>(rescuedAt - slowFrom) / CRigidBodyWorld::kTicksPerSecond;
    EXPECT_GT(waited, limit);
    EXPECT_LE(waited, limit + 0.02f);
    scene->Run(DemoTruckWorld::Ticks(5.0f));
    EXPECT_GT(car->Up().z, 0.9f);
    EXPECT_NEAR(car->dynamic.position.x, lying.x, 1.0f);
    EXPECT_NEAR(car->dynamic.position.y, lying.y, 1.0f);
    EXPECT_EQ(WheelsTouching(*car), 4);
}

// Rescue B: the nearest rescue point, taken turned by pi when the truck faces away from it; with
// no rescue point in place; with A held too, B all the same.
TEST_F(DemoTruck, RescueBTakesTheNearestPointOrRescuesInPlace)
{
    // The track's first rescue point (checkpoint group 2) and the way it faces.
    kdata::KDemoTrackPoint near{};
    for (const auto& p : kdata::DemoTrackPoints())
        if (p.group == 2) {
            near = p;
            break;
        }
    ASSERT_EQ(near.group, 2);
    const float pi = std::numbers::pi_v<float>;
    const float along = std::atan2(near.heading[0], near.heading[1]);   // as Heading measures it
    const float x0 = near.at[0] + 6.0f, y0 = near.at[1] - 4.0f;        // where the truck starts
    const struct {
        const char* name;
        float heading;
        bool points;
        std::initializer_list<int> buttons;
        float x, y, facing;   // where it ends and its heading
    } cases[] = {
        {"facing along the point", along + 0.3f, true, {kCtlRescueB}, near.at[0], near.at[1], along},
        {"facing away from it", along + 2.8f, true, {kCtlRescueB}, near.at[0], near.at[1], along + pi},
        {"A and B together", along + 0.3f, true, {kCtlRescueA, kCtlRescueB}, near.at[0], near.at[1], along},
        {"no rescue point", along + 0.3f, false, {kCtlRescueB}, x0, y0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir(std::string("rescue ") + c.name));
        ASSERT_TRUE(scene->loaded);
        scene->rescuePoints = c.points;
        CCar* car = scene->AddTruck(DemoTruckWorld::Place(x0, y0, 0.0f, c.heading));
        ASSERT_NE(car, nullptr) << Warnings();
        scene->Run(DemoTruckWorld::Ticks(1.0f));
        const CarControls press = Holding(c.buttons);
        scene->Step([&](int, int, CarControls& out) { out = press; });
        scene->Run(DemoTruckWorld::Ticks(4.0f));
        EXPECT_NEAR(car->dynamic.position.x, c.x, 0.5f);
        EXPECT_NEAR(car->dynamic.position.y, c.y, 0.5f);
        const float off = std::remainder(Heading(*car) - c.facing, 2.0f * std::numbers::pi_v<float>);
        if (c.points) {
            EXPECT_NEAR(off, 0.0f, 0.05f) << Heading(*car);
        }
        EXPECT_GT(car->Up().z, 0.95f);
        EXPECT_EQ(WheelsTouching(*car), 4);
    }
}

// The valley is closed with room to spare: trucks held at full throttle at sixteen headings from
// the grid and from the hills' slope below the rim drive into the rim's wall at up to their top
// speed, head on or at a slant, from near by or from across the valley, and are held there by a
// margin, not by a hair: none gets past the wall's face, nor halfway up it, and rescued in place
// there (5 m up) they come down inside. Both builds round differently, and a truck that only
// just failed to get over on one build would get over on the other.
TEST_F(DemoTruck, AtFullThrottleNoTruckGetsOverTheValleysRim)
{
    Matrix34 grid;
    ASSERT_TRUE(scene->StartPlace(0, grid));
    const struct {
        const char* name;
        float x, y;
    } origins[] = {{"from the grid", grid.t.x, grid.t.y}, {"from the rim's slope", 250.0f, -40.0f}};
    constexpr int kHeadings = 16;
    constexpr float kRing = 12.0f;   // the trucks start this far round the point, side by side
    const float pi = std::numbers::pi_v<float>;
    float fastest = 0.0f;
    for (const auto& o : origins) {
        SCOPED_TRACE(o.name);
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir(std::string("rim ") + o.name));
        ASSERT_TRUE(scene->loaded);
        for (int k = 0; k < kHeadings; ++k) {
            const float heading = 2.0f * pi * static_cast<float>(k) / kHeadings;
            const float x = o.x + kRing * std::sin(heading), y = o.y + kRing * std::cos(heading);
            ASSERT_NE(scene->AddTruck(DemoTruckWorld::Place(x, y, 0.0f, heading)), nullptr) << Warnings();
        }
        scene->Run(DemoTruckWorld::Ticks(0.5f));
        // For each truck: the farthest out its middle got (on either axis), whether it came near
        // the wall, and the most it rose over the ground there on its own.
        std::vector<float> farthest(kHeadings, 0.0f), lifted(kHeadings, 0.0f);
        std::vector<bool> reached(kHeadings, false);
        auto step = [&](const CarControls& held, bool driving) {
            scene->Step([&](int, int, CarControls& c) { c = held; });
            for (int t = 0; t < kHeadings; ++t) {
                const CCar& car = *scene->trucks[static_cast<size_t>(t)];
                const GVector& p = car.dynamic.position;
                const float out = std::max(std::fabs(p.x), std::fabs(p.y)), ground = kdata::DemoValleyHeight(p.x, p.y);
                ASSERT_GT(p.z, ground - 2.0f) << "truck " << t << " under the ground at tick " << scene->tick;
                farthest[t] = std::max(farthest[t], out);
                fastest = std::max(fastest, car.Speed());
                if (driving && out > kdata::kDemoRimWallAt - 5.0f) {
                    reached[t] = true;
                    lifted[t] = std::max(lifted[t], p.z + car.massOffset.z - ground);
                }
            }
        };
        // Long enough to cross the valley and press on against the far wall.
        for (int i = 0; i < DemoTruckWorld::Ticks(30.0f); ++i) ASSERT_NO_FATAL_FAILURE(step(Holding({kCtlAccelerate}), true));
        ASSERT_NO_FATAL_FAILURE(step(Holding({kCtlRescueA}), false));
        for (int i = 0; i < DemoTruckWorld::Ticks(3.0f); ++i) ASSERT_NO_FATAL_FAILURE(step(Holding({kCtlAccelerate}), false));
        for (int t = 0; t < kHeadings; ++t) {
            SCOPED_TRACE("heading " + std::to_string(t * 360 / kHeadings));
            EXPECT_TRUE(reached[t]) << "never came to the wall";
            EXPECT_LT(farthest[t], kdata::kDemoRimWallAt);
            EXPECT_LT(lifted[t], 0.5f * kdata::kDemoRimWallHeight);
        }
    }
    // Some met the wall at the truck's top speed.
    EXPECT_GT(fastest, 30.0f);
}

// Off the world or fallen through it, a truck is brought back by either control and stands on the
// ground afterwards: B at the nearest rescue point; A where it is when there is ground over its
// place, else at the nearest rescue point too.
TEST_F(DemoTruck, OffTheValleyOrUnderItEitherRescueBringsItBackOntoTheGround)
{
    const struct {
        const char* name;
        GVector start;
        int button;
        bool inPlace;
    } cases[] = {
        {"beyond the edge, rescue A", {380.0f, 60.0f, 5.0f}, kCtlRescueA, false},
        {"beyond the edge, rescue B", {380.0f, 60.0f, 5.0f}, kCtlRescueB, false},
        {"under the valley floor, rescue A", {kClearX, kClearY, -30.0f}, kCtlRescueA, true},
        {"under the valley floor, rescue B", {kClearX, kClearY, -30.0f}, kCtlRescueB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir(std::string("lost ") + c.name));
        ASSERT_TRUE(scene->loaded);
        CCar* car = scene->AddTruck(DemoTruckWorld::Place(c.start.x, c.start.y, c.start.z, 0.0f), false);
        ASSERT_NE(car, nullptr) << Warnings();
        // Falling for a second and a half: below the valley floor's height, and falling fast.
        scene->Run(DemoTruckWorld::Ticks(1.5f));
        const GVector lost = car->dynamic.position;
        ASSERT_LT(lost.z, c.start.z - 5.0f);
        ASSERT_LT(lost.z, kdata::DemoValleyHeight(lost.x, lost.y) - 1.0f);
        // Where it should come back: over its place, or at the nearest rescue point.
        float x = lost.x, y = lost.y, best = 1e30f;
        if (!c.inPlace)
            for (const auto& p : kdata::DemoTrackPoints()) {
                const float dx = p.at[0] - lost.x, dy = p.at[1] - lost.y, dz = lost.z;
                if (p.group != 2 || dx * dx + dy * dy + dz * dz >= best) continue;
                best = dx * dx + dy * dy + dz * dz;
                x = p.at[0], y = p.at[1];
            }
        const CarControls press = Holding({c.button});
        scene->Step([&](int, int, CarControls& out) { out = press; });
        scene->Run(DemoTruckWorld::Ticks(5.0f));
        ExpectRestingOnTheGround(*car, x, y);
    }
}

// A rescue always ends, and on the ground: a truck 320 km off the valley at its level or 320 km
// under it goes to the nearest rescue point with either control, however far that is; one whose
// position is not a number goes back to where it last was (by B to the rescue point nearest
// that), and without such a place to the first rescue point, or without rescue points to its
// start position.
TEST_F(DemoTruck, ARescueFromFarAwayOrFromNowhereEndsOnTheGround)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    enum Expect { kNearestPoint, kWhereItStood, kFirstPoint, kStartPlace };
    const struct {
        const char* name;
        GVector start;    // where it is when the control is pressed
        bool stoodFirst;  // it stood on the clear floor for a second before
        bool points;
        int button;
        Expect expect;
    } cases[] = {
        {"320 km off at the valley's level, rescue A", {320000.0f, 60.0f, 5.0f}, false, true, kCtlRescueA, kNearestPoint},
        {"320 km off at the valley's level, rescue B", {320000.0f, 60.0f, 5.0f}, false, true, kCtlRescueB, kNearestPoint},
        {"320 km below the valley, rescue A", {kClearX, kClearY, -320000.0f}, false, true, kCtlRescueA, kNearestPoint},
        {"320 km below the valley, rescue B", {kClearX, kClearY, -320000.0f}, false, true, kCtlRescueB, kNearestPoint},
        {"no number after standing, rescue A", {nan, nan, nan}, true, true, kCtlRescueA, kWhereItStood},
        {"no number after standing, rescue B", {nan, nan, nan}, true, true, kCtlRescueB, kNearestPoint},
        {"no number from the start, rescue A", {nan, nan, nan}, false, true, kCtlRescueA, kFirstPoint},
        {"no number from the start, rescue B", {nan, 0.0f, 0.0f}, false, true, kCtlRescueB, kFirstPoint},
        {"no number and no rescue points, rescue A", {nan, nan, nan}, false, false, kCtlRescueA, kStartPlace},
        {"320 km off and no rescue points, rescue B", {320000.0f, 60.0f, 5.0f}, false, false, kCtlRescueB, kStartPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir(std::string("far ") + c.name));
        ASSERT_TRUE(scene->loaded);
        scene->rescuePoints = c.points;
        scene->startMarkers = true;
        CCar* car = scene->AddTruck(DemoTruckWorld::Place(kClearX, kClearY, 0.0f, 0.0f));
        ASSERT_NE(car, nullptr) << Warnings();
        if (c.stoodFirst) scene->Run(DemoTruckWorld::Ticks(1.0f));
        const GVector stood = car->dynamic.position;
        car->dynamic.position = c.start;
        // Where it should come back.
        GVector from = c.stoodFirst ? stood : c.start;
        float x = stood.x, y = stood.y;
        if (c.expect == kStartPlace) {
            Matrix34 slot;
            ASSERT_TRUE(scene->StartPlace(car->startSlot, slot));
            x = slot.t.x, y = slot.t.y;
        } else if (c.expect != kWhereItStood) {
            double best = -1.0;
            for (int i = 0; i < scene->RescuePointCount(); ++i) {
                GVector at{0, 0, 0};
                Matrix33 r;
                scene->RescuePoint(i, at, r);
                const double dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
                const double d = dx * dx + dy * dy + dz * dz;
                if (c.expect == kFirstPoint ? i == 0 : best < 0.0 || d < best) best = d, x = at.x, y = at.y;
            }
        }
        const CarControls press = Holding({c.button});
        scene->Step([&](int, int, CarControls& out) { out = press; });
        ASSERT_EQ(car->rescueInProgress, 0);   // no race: the truck is back at once
        scene->Run(DemoTruckWorld::Ticks(5.0f));
        ExpectRestingOnTheGround(*car, x, y);
    }
}

// Eight trucks on one script, twice: the snapshots of the whole world agree byte for byte at
// every tick, while the trucks run into each other and into the level's bodies.
TEST_F(DemoTruck, EightTrucksOnOneScriptRepeatByteForByte)
{
    auto second = std::make_unique<DemoTruckWorld>(testsupport::FreshDir("second"));
    ASSERT_TRUE(second->loaded);
    // Six in a ring round the stack of boxes, facing its middle; two aimed at the hens and the
    // fence.
    const float cx = -10.0f, cy = -30.0f;
    for (DemoTruckWorld* s : {scene.get(), second.get()}) {
        for (int i = 0; i < 6; ++i) {
            const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 3.0f;
            const float x = cx + 12.0f * std::sin(a), y = cy + 12.0f * std::cos(a);
            ASSERT_NE(s->AddTruck(DemoTruckWorld::Place(x, y, 0.0f, a + std::numbers::pi_v<float>)), nullptr) << Warnings();
        }
        ASSERT_NE(s->AddTruck(DemoTruckWorld::Place(8.0f, -40.0f, 0.0f, 0.0f)), nullptr);
        ASSERT_NE(s->AddTruck(DemoTruckWorld::Place(25.0f, -45.0f, 0.0f, 0.0f)), nullptr);
    }
    // Each truck drives on, steering now and then, and sometimes brakes or shifts by hand.
    const testsupport::TruckScript script = [](int tick, int truck, CarControls& c) {
        // Straight at the middle for the first two seconds.
        if (tick < 400) {
            c.button[kCtlAccelerate] = 1;
            return;
        }
        const uint32_t h = (static_cast<uint32_t>(tick / 150) * 2654435761u) ^ (static_cast<uint32_t>(truck) * 40503u);
        c.button[kCtlAccelerate] = (h % 5) != 0;
        c.button[kCtlBrake] = (h % 5) == 0;
        c.button[kCtlLeft] = (h >> 4) % 4 == 0;
        c.button[kCtlRight] = (h >> 4) % 4 == 1;
        c.button[kCtlGearUp] = (h >> 8) % 16 == 0;
        c.button[kCtlHandBrake] = (h >> 12) % 32 == 0;
    };
    const size_t sleeping = scene->bodies.Sleeping().size();
    float closest = 1e9f;
    size_t fewestAsleep = sleeping;
    for (int t = 0; t < 2000; ++t) {
        scene->Step(script);
        second->Step(script);
        scene->bodies.SaveStates();
        second->bodies.SaveStates();
        ASSERT_EQ(scene->bodies.Snapshot(), second->bodies.Snapshot()) << "tick " << scene->tick;
        fewestAsleep = std::min(fewestAsleep, scene->bodies.Sleeping().size());
        for (size_t i = 0; i < scene->trucks.size(); ++i)
            for (size_t j = i + 1; j < scene->trucks.size(); ++j) {
                const GVector& a = scene->trucks[i]->dynamic.position;
                const GVector& b = scene->trucks[j]->dynamic.position;
                closest = std::min(closest, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)));
            }
    }
    // Two trucks met (their bodies are 4.4 m long), and bodies of the level were knocked awake.
    EXPECT_LT(closest, 4.0f);
    EXPECT_LT(fewestAsleep, sleeping);
}

} // namespace
