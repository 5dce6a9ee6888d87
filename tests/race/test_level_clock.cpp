// The race clock: the fixed-step loop follows the millisecond clock at 200 ticks a second,
// restarts when the race start lies ahead, and drops the backlog of a long stall.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "race/CLevel.h"
#include "support/EngineTest.h"

namespace {

class LevelClockTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        app = new CGameApp;
        app->world.context.clockMs = [this] { return now; };
        level = std::make_unique<CLevel>(app);
        level->raceStartMs = 1000;
        level->currentTick = 0;
    }
    void TearDown() override
    {
        level.reset();
        delete app;
        WarningLogTest::TearDown();
    }
    // One frame's simulation at that clock reading; the steps it took.
    int At(uint64_t ms)
    {
        now = ms;
        return level->Simulate();
    }

    CGameApp* app = nullptr;
    std::unique_ptr<CLevel> level;
    uint64_t now = 1000;
};

TEST_F(LevelClockTest, TicksFollowTheElapsedTimeAtTwoHundredASecond)
{
    struct Step {
        uint64_t ms;
        int steps;
        uint32_t tick;
    };
    const Step frames[] = {
        {1000, 0, 0},     // the race has just started
        {1004, 0, 0},     // less than a tick's 5 ms: truncated
        {1050, 10, 10},
        {1053, 0, 10},
        {1100, 10, 20},
        {1100, 0, 20},    // the same moment again simulates nothing
        {1225, 25, 45},   // 25 steps are within the cap
    };
    for (const Step& f : frames) {
        SCOPED_TRACE(f.ms);
        EXPECT_EQ(At(f.ms), f.steps);
        EXPECT_EQ(level->currentTick, f.tick);
    }
    EXPECT_EQ(level->raceStartMs, 1000u);
    // The simulation clock advances with every step, before the step's tick goes up.
    EXPECT_FLOAT_EQ(app->SimulationClock(), 44.0f / 200.0f);
}

TEST_F(LevelClockTest, ARaceStartAheadOfTheClockRestartsItFromNow)
{
    level->raceStartMs = 5000;
    EXPECT_EQ(At(2000), 0);
    EXPECT_EQ(level->raceStartMs, 2000u);
    EXPECT_EQ(level->currentTick, 0u);
    EXPECT_EQ(At(2050), 10);
    EXPECT_EQ(level->currentTick, 10u);
}

TEST_F(LevelClockTest, ALongStallSimulatesTwentySixStepsAndDropsTheRest)
{
    // 10 s late: 2000 ticks are due, 26 are simulated, the start moves on by the other 1974.
    EXPECT_EQ(At(11000), 26);
    EXPECT_EQ(level->currentTick, 26u);
    EXPECT_EQ(level->raceStartMs, 1000u + 1974u * 5u);
    // The dropped time is never caught up: the next frames run at the normal pace.
    EXPECT_EQ(At(11000), 0);
    EXPECT_EQ(At(11010), 2);
    EXPECT_EQ(level->currentTick, 28u);
}

TEST_F(LevelClockTest, ATickAheadOfARestartedClockPullsTheStartBack)
{
    // The start is moved ahead after 20 ticks were run: the tick never goes back, and once the
    // capped frame has run the clock stands where the tick does.
    At(1100);
    level->raceStartMs = 9000;
    EXPECT_EQ(At(1100), 26);
    EXPECT_EQ(level->currentTick, 46u);
    EXPECT_EQ(At(1100), 0);
    EXPECT_EQ(At(1105), 1);
}

TEST_F(LevelClockTest, AQuitStopsTheSteps)
{
    level->quit = 1;
    EXPECT_EQ(At(1500), 0);
    EXPECT_EQ(level->currentTick, 0u);
}

} // namespace
