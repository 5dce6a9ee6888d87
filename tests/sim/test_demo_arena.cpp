// The demo truck in the quarry arena, headless: the cliffs hold a truck driven at them at full
// throttle from every heading, and one thrown at them far faster than it can drive.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "kdata/KDemoArena.h"
#include "support/DemoTruckWorld.h"
#include "support/EngineTest.h"

namespace {

using testsupport::DemoTruckWorld;

class DemoArena : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        scene.reset();
        WarningLogTest::TearDown();
    }
    // A truck on the arena's floor at (x, y) facing `heading` (from +y towards +x), settled for a
    // second.
    CCar* Place(const std::string& name, float x, float y, float heading)
    {
        scene = std::make_unique<DemoTruckWorld>(testsupport::FreshDir(name), kdata::kDemoArenaName);
        EXPECT_TRUE(scene->loaded) << Warnings();
        if (!scene->loaded) return nullptr;
        CCar* car = scene->AddTruck(DemoTruckWorld::Place(x, y, 0.0f, heading));
        EXPECT_NE(car, nullptr) << Warnings();
        if (car) scene->Run(DemoTruckWorld::Ticks(1.0f));
        return car;
    }
    // Runs `seconds` holding the accelerate key; false (with a failure) as soon as the truck is
    // on the cliff tops or below the floor. The farthest it came towards the cliffs' top (floor
    // distance) and its top speed are kept.
    bool HoldThrottle(CCar& car, float seconds)
    {
        for (int i = 0; i < DemoTruckWorld::Ticks(seconds); ++i) {
            scene->Step([](int, int, CarControls& c) { c.button[kCtlAccelerate] = 1; });
            const GVector& p = car.dynamic.position;
            const float out = kdata::DemoArenaFloorDistance(p.x, p.y);
            farthest = std::max(farthest, out);
            fastest = std::max(fastest, car.Speed());
            if (out >= kdata::kDemoArenaCliffWidth || p.z < -1.0f) {
                ADD_FAILURE() << "tick " << scene->tick << ": out of the quarry at " << p.x << ", " << p.y << ", " << p.z;
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<DemoTruckWorld> scene;
    float farthest = -1e9f, fastest = 0.0f;
};

// Sixteen headings from the grid's outermost start and from the lap's east side: the truck runs
// into the cliffs at full speed, head on and at every slant, and keeps at it; it never climbs
// out of the quarry.
TEST_F(DemoArena, AtFullThrottleFromEveryHeadingNoTruckClimbsTheCliffs)
{
    const struct {
        const char* name;
        float x, y;
    } places[] = {{"grid", 0.0f, -kdata::kDemoArenaHalfY + 22.0f}, {"east lane", 70.0f, 0.0f}};
    float slowestTop = 1e9f, fastestTop = 0.0f;
    for (const auto& place : places)
        for (int k = 0; k < 16; ++k) {
            const float heading = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 16.0f;
            SCOPED_TRACE(std::string(place.name) + ", heading " + std::to_string(k) + "/16");
            farthest = -1e9f;
            fastest = 0.0f;
            CCar* car = Place("cliffs", place.x, place.y, heading);
            ASSERT_NE(car, nullptr);
            if (!HoldThrottle(*car, 12.0f)) continue;
            // It did reach the cliffs' foot (its middle within a truck's length of it), unless the
            // island or a rock stood in its way.
            const std::array<float, 2> from{place.x, place.y}, far{place.x + 400.0f * std::sin(heading), place.y + 400.0f * std::cos(heading)};
            if (kdata::WayClearance(from, far, kdata::DemoArenaObstacles()) > 2.0f) {
                EXPECT_GT(farthest, -4.5f);
                slowestTop = std::min(slowestTop, fastest);
                fastestTop = std::max(fastestTop, fastest);
            }
        }
    std::printf("the trucks that met the cliffs reached %.1f to %.1f m/s\n", slowestTop, fastestTop);
}

// Thrown at the cliffs at 40 m/s (half as fast again as the truck drives), head on and at a
// slant, the truck stays in the quarry.
TEST_F(DemoArena, ThrownAtTheCliffsFarFasterThanItDrivesItStaysIn)
{
    const float pi = std::numbers::pi_v<float>;
    const struct {
        const char* name;
        float heading;
    } cases[] = {{"head on", pi}, {"at a slant", 0.75f * pi}, {"glancing", 0.6f * pi}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        farthest = -1e9f;
        // Heading pi faces -y: 30 m before the bottom cliff.
        CCar* car = Place("thrown", 0.0f, -kdata::kDemoArenaHalfY + 30.0f, c.heading);
        ASSERT_NE(car, nullptr);
        const float* r = car->dynamic.R.m;
        car->dynamic.velocity = {40.0f * r[1], 40.0f * r[4], 0.0f};
        HoldThrottle(*car, 10.0f);
        EXPECT_GT(farthest, -4.5f);
    }
}

} // namespace
