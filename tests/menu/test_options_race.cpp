// The controls screen over a running race: a binding changed there is what the player's truck
// answers to once the screen closes.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "gfx2d/CMode.h"
#include "menu/CMenuIds.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneGraphics.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "race/CDriverDatabase.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"

namespace {

using testsupport::RaceHarness;

constexpr int kKeyW = 17;
constexpr int kKeyUp = 200;

class OptionsOverARace : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    static void Deliver(CPlane& screen, int id)
    {
        GMessage m{};
        m.id = id;
        screen.OnMessage(m);
    }
    // The player's speed along the truck's forward axis (its body y axis).
    float ForwardSpeed() const
    {
        const CCar& car = *harness->level->playerCar;
        const Matrix34& pose = car.node->world;
        const GVector& v = car.dynamic.velocity;
        return v.x * pose.R.m[3] + v.y * pose.R.m[4] + v.z * pose.R.m[5];
    }

    std::unique_ptr<RaceHarness> harness;
};

TEST_F(OptionsOverARace, ABindingChangedOnTheControlsScreenDrivesThePlayersTruck)
{
    RaceHarness::Options options;
    options.gameMode = kFreeRun;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
    RaceHarness& h = *harness;
    ASSERT_TRUE(h.ready);
    int held = 0;
    h.keys = [&held](int, uint8_t* keys) {
        if (held) keys[held] = 0x80;
    };
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_NE(h.level->playerCar, nullptr);
    ASSERT_EQ(h.app->game.bindings[0][kCtlAccelerate], kKeyUp);

    // "Accelerate" of "Keyboard 1" rebound to W, as a player does it, then the screen is left.
    {
        std::unique_ptr<CPlane> screen(CMode::CreatePlane(h.app.get(), PLANE_MM_CONTROLS));
        auto* controls = dynamic_cast<CPlaneControls*>(screen.get());
        ASSERT_NE(controls, nullptr);
        ASSERT_EQ(controls->CurrentSet(), 0);
        Deliver(*controls, kMsgBindingRow0);   // the "Accelerate" row
        Deliver(*controls, kMsgBindingSet);
        h.app->game.keyState[kKeyW] = 0x80;
        Deliver(*controls, kMsgCaptureKey);
        h.app->game.keyState[kKeyW] = 0;
        ASSERT_EQ(controls->Binding(0, kCtlAccelerate), kKeyW);
        // Still the old binding while the screen is open.
        EXPECT_EQ(h.app->game.bindings[0][kCtlAccelerate], kKeyUp);
    }
    EXPECT_EQ(h.app->game.bindings[0][kCtlAccelerate], kKeyW);

    // Up no longer drives the truck; W does, forward.
    held = kKeyUp;
    h.Run(3.0f);
    EXPECT_LT(ForwardSpeed(), 0.5f);
    held = kKeyW;
    h.Run(3.0f);
    EXPECT_GT(ForwardSpeed(), 2.0f);
}

TEST_F(OptionsOverARace, LeavingTheGraphicsAppliesThemToTheRunningLevel)
{
    RaceHarness::Options options;
    options.gameMode = kFreeRun;
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
    RaceHarness& h = *harness;
    ASSERT_TRUE(h.ready);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_EQ(h.app->levelDesc.quality, 1);
    h.app->ReadRenderSettings();   // the null renderer starts without reading them
    ASSERT_EQ(h.app->activeRend->Settings().env, 1);
    gc->config.SetInt("rend", "quality", 60);
    {
        std::unique_ptr<CPlane> screen(CMode::CreatePlane(h.app.get(), PLANE_MM_GRAPHICS));
        auto* g = dynamic_cast<CPlaneGraphics*>(screen.get());
        ASSERT_NE(g, nullptr);
        // In a race the list starts with the view distance.
        ASSERT_STREQ(g->RowLabel(0)->GetText(), "View distance");
        g->RowSelector(0)->SetIndex(2);
        Deliver(*g, kMsgViewDistanceRight);
        EXPECT_EQ(h.app->drivers.quality, 2);
        g->RowSelector(g->RowOf(kMsgEnvironmentMapping))->SetIndex(0);
        Deliver(*g, kMsgEnvironmentMapping);
        EXPECT_EQ(h.app->activeRend->Settings().env, 1);   // not before the screen closes
    }
    EXPECT_EQ(h.app->activeRend->Settings().env, 0);
    EXPECT_FLOAT_EQ(h.app->qualityFactor, 0.6f);
    // The level's description is loaded again for the same level at the new view distance.
    EXPECT_EQ(h.app->levelDesc.quality, 2);
    EXPECT_EQ(h.app->levelDesc.levelKey, "demo");
    EXPECT_EQ(h.app->levelDesc.variantKey, "day");
    // The race goes on.
    h.Run(0.5f);
    EXPECT_EQ(h.app->liveLevel, h.level.get());
}

} // namespace
