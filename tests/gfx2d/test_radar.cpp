// The radar: where cars and targets go around the player's car, and how it draws them.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "race/GRadarPlot.h"
#include "gfx2d/GfxFixture.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"

namespace {

constexpr float kPi = 3.14159265f;

class RadarPlotTest : public GfxTest {
protected:
    CCar* AddCar(float x, float y, float a = 0.0f, float b = 1.0f)
    {
        owned.push_back(std::make_unique<CCar>());
        CCar* c = owned.back().get();
        c->dynamic.position = {x, y, 0.0f};
        // The forward axis (body y) points along (a, b): the rotation's second column.
        c->dynamic.R.SetIdentity();
        c->dynamic.R.m[1] = a;
        c->dynamic.R.m[4] = b;
        cars.push_back(c);
        return c;
    }
    void AddItem(int group, float x, float y)
    {
        itemStore.push_back(std::make_unique<GCheckpoint>(GCheckpoint{x, y}));
        items.active[group].push_back(itemStore.back().get());
    }

    std::vector<std::unique_ptr<CCar>> owned;
    std::vector<CCar*> cars;
    std::vector<std::unique_ptr<GCheckpoint>> itemStore;
    GCheckpointGroups items;
    GRadarPlot plot;
};

TEST_F(RadarPlotTest, CarsArePlacedRelativeToThePlayerWithYDownAndTheirHeadings)
{
    CCar* player = AddCar(100.0f, 50.0f, 1.0f, 0.0f);
    AddCar(130.0f, 90.0f, 0.0f, -1.0f);
    AddCar(90.0f, 50.0f, 0.005f, -0.002f);   // no usable orientation
    plot.Update(*player, cars, items, -1, false);
    ASSERT_EQ(plot.CarCount(), 3);
    EXPECT_FLOAT_EQ(plot.Car(0).dx, 0.0f);
    EXPECT_FLOAT_EQ(plot.Car(0).dy, 0.0f);
    EXPECT_FLOAT_EQ(plot.Car(1).dx, 30.0f);
    EXPECT_FLOAT_EQ(plot.Car(1).dy, -40.0f);
    EXPECT_FLOAT_EQ(plot.Car(2).dx, -10.0f);
    EXPECT_NEAR(plot.CarHeading(0), kPi / 2, 1e-6f);
    EXPECT_NEAR(plot.CarHeading(1), kPi, 1e-6f);
    EXPECT_NEAR(plot.CarHeading(2), kPi / 2, 1e-6f);
    EXPECT_EQ(plot.TargetCount(), 0);
    EXPECT_EQ(plot.Highlight(), -1);
}

TEST_F(RadarPlotTest, TargetsFollowTheGameMode)
{
    CCar* player = AddCar(10.0f, 10.0f);
    AddItem(GCheckpointGroups::kCheckpoints, 20.0f, 30.0f);
    AddItem(GCheckpointGroups::kCheckpoints, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) AddItem(GCheckpointGroups::kWrecks, static_cast<float>(i), 10.0f);
    player->nextCheckpoint = 1;

    // Circuit race: every checkpoint; the player's next one highlighted only while racing.
    player->raceState = CCar::kWaiting;
    plot.Update(*player, cars, items, GRadarPlot::kCircuitRace, false);
    ASSERT_EQ(plot.TargetCount(), 2);
    EXPECT_FLOAT_EQ(plot.Target(0).dx, 10.0f);
    EXPECT_FLOAT_EQ(plot.Target(0).dy, -20.0f);
    EXPECT_EQ(plot.Highlight(), -1);
    player->raceState = CCar::kRacing;
    plot.Update(*player, cars, items, GRadarPlot::kCircuitRace, false);
    EXPECT_EQ(plot.Highlight(), 1);

    // Free run and the other modes keep what the last race mode gave.
    plot.Update(*player, cars, items, 2, false);
    EXPECT_EQ(plot.TargetCount(), 2);
    EXPECT_EQ(plot.Highlight(), 1);

    // Wreck race: the wrecks not taken, by the player's own table or by the shared one.
    for (int i = 0; i < 4; ++i) player->wreckTaken[i] = i == 0 || i == 3;
    items.wreckTaken = {0, 1};   // shorter than the group: the rest counts as not taken
    plot.Update(*player, cars, items, GRadarPlot::kWreckRace, false);
    ASSERT_EQ(plot.TargetCount(), 2);
    EXPECT_FLOAT_EQ(plot.Target(0).dx, -9.0f);
    EXPECT_FLOAT_EQ(plot.Target(1).dx, -8.0f);
    EXPECT_EQ(plot.Highlight(), -1);
    plot.Update(*player, cars, items, GRadarPlot::kWreckRace, true);
    ASSERT_EQ(plot.TargetCount(), 3);
    EXPECT_FLOAT_EQ(plot.Target(0).dx, -10.0f);
    EXPECT_FLOAT_EQ(plot.Target(1).dx, -8.0f);
    EXPECT_FLOAT_EQ(plot.Target(2).dx, -7.0f);
}

TEST_F(RadarPlotTest, RacesBeyondTheLimitsShowTheFirstCarsAndTargetsAndSaySoOnce)
{
    for (int i = 0; i < 40; ++i) AddCar(static_cast<float>(i), 0.0f);
    for (int i = 0; i < 350; ++i) AddItem(GCheckpointGroups::kCheckpoints, static_cast<float>(i), 0.0f);
    for (int round = 0; round < 3; ++round) plot.Update(*cars[0], cars, items, GRadarPlot::kCircuitRace, false);
    EXPECT_EQ(plot.CarCount(), GRadarPlot::kMaxCars);
    EXPECT_FLOAT_EQ(plot.Car(29).dx, 29.0f);
    EXPECT_EQ(plot.TargetCount(), GRadarPlot::kMaxTargets);
    EXPECT_FLOAT_EQ(plot.Target(299).dx, 299.0f);
    const std::string w = Warnings();
    EXPECT_NE(w.find("40 cars"), std::string::npos) << w;
    EXPECT_NE(w.find("350 targets"), std::string::npos) << w;
    EXPECT_EQ(w.find("40 cars"), w.rfind("40 cars"));
}

} // namespace
