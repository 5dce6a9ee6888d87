/*
 * Checks the functions that turn volumes, distances and sideways offsets into whole-number
 * attenuations and pans, and the one that turns an attenuation into a linear gain. Most tests walk
 * a table of inputs and expected results through one or two functions, with no sound device or
 * shared state, so their order does not matter. Expected values that are not round are computed in
 * double and cast to int, which pins truncation toward zero.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/GMathUtil.h"
#include "sound/GSoundLaws.h"

namespace {

// Comparisons with NaN are false, so a plain range check can let it through, and converting it to
// int is undefined; the tables pin a definite result instead.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SoundLaws, VoiceAttenuationTable)
{
    // The law is (min(group * factor, 1)^power - 1) * 10000. For 0.9 that gives -259.96, which
    // truncates to -259.
    struct Row {
        float group, factor, power;
        int expected;
    } rows[] = {
        {1.0f, 0.0625f, 0.25f, -5000},   // 0.0625^0.25 = 0.5
        {1.0f, 1.0f, 0.25f, 0},
        {0.25f, 0.25f, 0.25f, -5000},    // the product is what counts
        {1.0f, 2.0f, 0.25f, 0},          // louder than full stays full
        {1.0f, 0.0f, 0.25f, -9900},      // silence stops at the law's floor
        {1.0f, 0.25f, 1.0f, -7500},
        {1.0f, -0.5f, 0.25f, -9900},     // negative and NaN count as 0
        {kNaN, 1.0f, 0.25f, -9900},
        {1.0f, kNaN, 0.25f, -9900},
        {1.0f, 0.9f, 0.25f, static_cast<int>((std::pow(0.9, 0.25) - 1.0) * 10000.0)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VoiceAttenuation(r.group, r.factor, r.power), r.expected)
            << r.group << " x " << r.factor << " ^ " << r.power;
}

TEST(SoundLaws, PrimaryAndMusicAttenuationTables)
{
    // The same curve with two scales: 0.0625^0.25 - 1 = -0.5 gives -4500 for primary and -5000 for
    // music. At volume 0 music would reach -10000, so only its floor brings it to -9000.
    struct Row {
        float volume;
        int primary, music;
    } rows[] = {
        {1.0f, 0, 0},
        {0.0625f, -4500, -5000},
        {0.0f, -9000, -9000},   // both stop at -9000
        {-1.0f, -9000, -9000},
        {kNaN, -9000, -9000},
        {0.4f, static_cast<int>((std::pow(0.4, 0.25) - 1.0) * 9000.0),
         static_cast<int>((std::pow(0.4, 0.25) - 1.0) * 10000.0)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PrimaryAttenuation(r.volume, 0.25f), r.primary) << r.volume;
        EXPECT_EQ(MusicAttenuation(r.volume, 0.25f), r.music) << r.volume;
    }
}

TEST(SoundLaws, DistanceAttenuationTable)
{
    // The scale multiplies the result of the logarithm, not the distance: 100 m gives -7969, and
    // scale 0.5 gives -3984.
    struct Row {
        float distance, scale;
        int expected;
    } rows[] = {
        {0.0f, 1.0f, 0},      // at the listener
        {1.0f, 1.0f, 0},      // 3332 clamps to 0
        {3.8f, 1.0f, 0},
        {4.0f, 1.0f, static_cast<int>(3332.0 - 2454.0 * std::log(4.0))},
        {100.0f, 1.0f, static_cast<int>(3332.0 - 2454.0 * std::log(100.0))},
        {100.0f, 0.5f, static_cast<int>((3332.0 - 2454.0 * std::log(100.0)) * 0.5)},
        {1e9f, 1.0f, -9000},
        {-2.0f, 1.0f, 0},
        {kNaN, 1.0f, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(DistanceAttenuation(r.distance, r.scale), r.expected) << r.distance;
    EXPECT_LT(DistanceAttenuation(4.0f, 1.0f), 0);
    // Below zero from about 3.9 m on.
    EXPECT_EQ(DistanceAttenuation(3.88f, 1.0f), 0);
    EXPECT_LT(DistanceAttenuation(3.9f, 1.0f), 0);
}

TEST(SoundLaws, SoftwarePanFollowsTheSideAndSwapMirrors)
{
    // Squaring loses the sign of x, so the law has to put it back: -1 at distance 2 gives -250.
    // Scale 20 would give 20000 and is clamped to 10000.
    struct Row {
        float x, distance, scale;
        int expected;
    } rows[] = {
        {2.0f, 2.0f, 1.0f, 1000},     // straight to the right
        {-2.0f, 2.0f, 1.0f, -1000},   // straight to the left
        {1.0f, 2.0f, 1.0f, 250},      // (x / d)^2
        {-1.0f, 2.0f, 1.0f, -250},
        {0.0f, 5.0f, 1.0f, 0},        // ahead
        {0.2f, 0.2f, 1.0f, 0},        // within 0.25 m: centred
        {3.0f, 3.0f, 20.0f, 10000},   // clamped
        {-3.0f, 3.0f, 20.0f, -10000},
        {kNaN, 3.0f, 1.0f, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SoftwarePan(r.x, r.distance, r.scale, false), r.expected) << r.x << " at " << r.distance;
        EXPECT_EQ(SoftwarePan(r.x, r.distance, r.scale, true), -r.expected) << r.x << " at " << r.distance;
    }
}

TEST(SoundLaws, SoftwareVolumeAddsDistanceAndClampsAtMinus9000)
{
    EXPECT_EQ(SoftwareVolume(1.0f, 1.0f, 0.25f, 0), 0);
    EXPECT_EQ(SoftwareVolume(1.0f, 0.0625f, 0.25f, -1000), -6000);
    // -5000 from the volume and -8000 from the distance sum to -13000, which the floor raises to
    // -9000.
    EXPECT_EQ(SoftwareVolume(1.0f, 0.0625f, 0.25f, -8000), -9000);
    EXPECT_EQ(SoftwareVolume(kNaN, 1.0f, 0.25f, 0), -9000);
}

TEST(SoundLaws, AttenuationGainIsTenToTheHundredthsOverTwoThousand)
{
    EXPECT_FLOAT_EQ(AttenuationGain(0), 1.0f);
    EXPECT_NEAR(AttenuationGain(-2000), 0.1f, 1e-6f);
    EXPECT_NEAR(AttenuationGain(-600), 0.501187f, 1e-5f);
    // The formula alone would give 0.00001 here; full attenuation has to be exactly silent.
    EXPECT_EQ(AttenuationGain(-10000), 0.0f);
}

TEST(SoundLaws, FastSquareRootIsCloseEnoughToScaleAndCompare)
{
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    for (float x : {1e-4f, 0.0625f, 1.0f, 2.0f, 10000.0f, 3.5e7f}) {
        const float exact = std::sqrt(x);
        // The tolerance is relative, 0.7 % of the exact root, so one bound serves inputs from
        // 0.0001 to 35 million.
        EXPECT_NEAR(FastSqrt(x), exact, exact * 0.007f) << x;
    }
}

} // namespace
