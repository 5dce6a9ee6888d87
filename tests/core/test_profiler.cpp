/*
 * Tests the section profiler through its global gProfiler. A CProfileScope adds ticks and one call
 * to a section, ProfilerSnapshot copies the totals into the last* arrays, and ProfilerFrameAt
 * stores a step in a ring whose span gives the window length. That state outlives a test, so the
 * tests that measure begin with ProfilerResetAt.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/CProfileScope.h"

namespace {

TEST(Profiler, ScopesAddTheirTicksAndCallsToTheSection)
{
    ProfilerResetAt(0);
    uint64_t first, second;
    {
        CProfileScope scope(7);
        // volatile keeps the compiler from removing the loop, so the scope has work to time.
        volatile int spin = 0;
        for (int i = 0; i < 1000; ++i) spin = spin + i;
        scope.End();
        first = scope.Ticks();
    }
    {
        CProfileScope scope(7);   // closed by the end of its scope
        (void)scope;
    }
    // The first scope was ended by hand and then destroyed as well; a count of 2 shows that its
    // destructor adds no second call.
    EXPECT_EQ(gProfiler.counts[7], 2u);
    EXPECT_GT(first, 0u);
    second = gProfiler.ticks[7] - first;
    EXPECT_EQ(gProfiler.ticks[7], first + second);
    EXPECT_EQ(gProfiler.counts[6], 0u);

    ProfilerSnapshot();
    EXPECT_EQ(gProfiler.lastCounts[7], 2u);
    EXPECT_EQ(gProfiler.lastTicks[7], gProfiler.ticks[7]);

    CProfileScope stray(kProfileSections);   // outside the table: measured, counted nowhere
    stray.End();
    EXPECT_EQ(gProfiler.counts[kProfileSections - 1], 0u);
}

TEST(Profiler, HistoryKeepsAboutOneSecond)
{
    ProfilerResetAt(5000);
    gProfiler.counts[3] = 9;
    ProfilerFrameAt(5400);   // the first step: the window is the time since the reset
    EXPECT_FLOAT_EQ(gProfiler.windowLength, 0.4f);
    EXPECT_FLOAT_EQ(gProfiler.windowReciprocal, 2.5f);
    EXPECT_EQ(gProfiler.historyCounts[gProfiler.writeIndex][3], 9u);

    // At 7000 the entry of 6000 is exactly 1000 ms old and still kept, while 5900 has been
    // dropped.
    for (uint64_t t = 5500; t <= 7000; t += 100) ProfilerFrameAt(t);
    EXPECT_EQ(gProfiler.historyTimes[gProfiler.readIndex], 6000u);
    EXPECT_FLOAT_EQ(gProfiler.windowLength, 1.0f);
}

TEST(Profiler, FullRingOverwritesTheOldestStep)
{
    ProfilerResetAt(0);
    for (int step = 1; step <= 500; ++step) ProfilerFrameAt(static_cast<uint64_t>(step));
    EXPECT_EQ(gProfiler.readIndex, (gProfiler.writeIndex + 1) % kProfileHistory);
    // The reset's entry has been written over; steps 1 .. 500 remain, 499 ms apart.
    EXPECT_EQ(gProfiler.historyTimes[gProfiler.readIndex], 1u);
    EXPECT_FLOAT_EQ(gProfiler.windowLength, 0.499f);
}

TEST(Profiler, AnEmptyWindowGivesNoInfiniteRate)
{
    ProfilerResetAt(100);
    // The reset's entry is 2900 ms old here and drops out, leaving a window of length 0.
    ProfilerFrameAt(3000);   // everything before is older than a second
    ProfilerFrameAt(3000);
    EXPECT_EQ(gProfiler.windowLength, 0.0f);
    EXPECT_EQ(gProfiler.windowReciprocal, 0.0f);
    EXPECT_TRUE(std::isfinite(gProfiler.windowReciprocal));
}

TEST(Profiler, SectionNames)
{
    EXPECT_STREQ(ProfilerSectionName(0), "rbWorld_Simulate");
    EXPECT_STREQ(ProfilerSectionName(40), "CCamera_Simulate");
    EXPECT_STREQ(ProfilerSectionName(47), "CRigidBodyWorld_Simulate");
    EXPECT_STREQ(ProfilerSectionName(48), "");
    EXPECT_STREQ(ProfilerSectionName(-1), "");
}

} // namespace
