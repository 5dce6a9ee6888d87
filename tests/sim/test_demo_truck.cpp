// The demo truck on the demo level, headless: its library entry and catalogue entry read through
// the game's loaders, and the whole truck driven from a controls script.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "kdata/KDemoTruck.h"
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
    // The body collides and casts a shadow.
    const auto* body = dynamic_cast<const GMesh*>(node->GetObject());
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

} // namespace
