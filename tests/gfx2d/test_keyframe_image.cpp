// Keyframe animations: evaluation between keys, plays and the finish message, blinking, and the
// saved state.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GKeyframeAnim.h"
#include "gfx2d/GfxFixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// Advances in steps of `step` seconds up to `until`; the finish messages handed out.
std::vector<float> Play(GKeyframeAnim& a, float until, float step)
{
    std::vector<float> finished;
    float t = 0.0f;
    while (t < until - 1e-4f) {
        t += step;
        const GKeyframeAnim::Step s = a.Advance(step);
        if (s.finishId != -1) {
            EXPECT_EQ(s.finishId, 777);
            EXPECT_EQ(s.arg1, 5);
            EXPECT_EQ(s.arg2, 6);
            finished.push_back(t);
        }
    }
    return finished;
}

TEST(KeyframeAnim, AFadeInRisesLinearlyThenRestsOnTheLastKey)
{
    GKeyframeAnim a;
    EXPECT_FLOAT_EQ(a.Evaluate().alpha, 1.0f);   // no keys: the default record
    a.FadeIn(0.5f);
    EXPECT_FLOAT_EQ(a.Evaluate().alpha, 0.0f);
    Play(a, 0.25f, 0.05f);
    EXPECT_NEAR(a.Evaluate().alpha, 0.5f, 1e-4f);
    Play(a, 0.30f, 0.05f);
    EXPECT_EQ(a.Plays(), 0);
    EXPECT_FLOAT_EQ(a.Evaluate().alpha, 1.0f);
    EXPECT_FALSE(a.Advance(1.0f).moved);   // no plays left: time stands
    EXPECT_FLOAT_EQ(a.Evaluate().alpha, 1.0f);

    a.FadeOut(2.0f);   // starts from the evaluated state, then 1 -> 0
    Play(a, 0.5f, 0.25f);
    EXPECT_NEAR(a.Evaluate().alpha, 0.75f, 1e-4f);
}

TEST(KeyframeAnim, InterpolationModesShapeTheWayBetweenKeys)
{
    struct Case {
        int mode;
        float at25;   // value a quarter of the way from 0 to 8
    } cases[] = {
        {GKeyframeAnim::kLinear, 2.0f},
        {GKeyframeAnim::kSmoothstep, 8.0f * 0.0625f * 2.5f},
        {GKeyframeAnim::kEaseIn, 0.5f},
        {GKeyframeAnim::kEaseOut, 4.0f},
    };
    for (const Case& c : cases) {
        GKeyframeAnim a;
        a.SetKeyframes(2, 4.0f, 1, c.mode);
        a.Keyframe(0).offsetX = 0.0f;
        a.Keyframe(1).offsetX = 8.0f;
        a.Keyframe(1).time = 4.0f;
        Play(a, 1.0f, 0.5f);
        EXPECT_NEAR(a.Evaluate().offsetX, c.at25, 1e-4f) << c.mode;
        EXPECT_NEAR(a.Evaluate().time, 1.0f, 1e-5f);
    }
    // Catmull-Rom passes through the keys and, on evenly spaced keys of a line, stays on it.
    GKeyframeAnim s;
    s.SetKeyframes(4, 3.0f, 1, GKeyframeAnim::kCatmullRom);
    for (int i = 0; i < 4; ++i) {
        s.Keyframe(i).time = static_cast<float>(i);
        s.Keyframe(i).angle = 2.0f * static_cast<float>(i);
    }
    s.Keyframe(2).scaleX = 3.0f;
    Play(s, 1.5f, 0.5f);
    EXPECT_NEAR(s.Evaluate().angle, 3.0f, 1e-4f);
    EXPECT_GT(s.Evaluate().scaleX, 2.0f);   // a curve through 1, 1, 3, 1 bulges past the midpoint
    Play(s, 0.5f, 0.5f);
    EXPECT_NEAR(s.Evaluate().scaleX, 3.0f, 1e-4f);
}

TEST(KeyframeAnim, KeysAtTheSameTimeGiveTheLaterOne)
{
    GKeyframeAnim a;
    a.SetKeyframes(4, 2.0f, 1, GKeyframeAnim::kLinear);
    const float times[] = {0, 1, 1, 2};
    const float values[] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i) {
        a.Keyframe(i).time = times[i];
        a.Keyframe(i).red = values[i];
    }
    Play(a, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(a.Evaluate().red, 20.0f);
    Play(a, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(a.Evaluate().red, 25.0f);
}

TEST(KeyframeAnim, ThreePlaysPostTheFinishMessageOnceAfterTheThirdSecond)
{
    GKeyframeAnim a;
    a.SetKeyframes(2, 1.0f, 3, GKeyframeAnim::kLinear);
    a.Keyframe(1).time = 1.0f;
    a.Keyframe(1).offsetY = 10.0f;
    a.SetFinishMessage(777, 5, 6);
    const auto finished = Play(a, 5.0f, 0.125f);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FLOAT_EQ(finished[0], 3.125f);
    EXPECT_EQ(a.FinishMessage(), -1);
    EXPECT_FLOAT_EQ(a.Evaluate().offsetY, 10.0f);
    // A later key lengthens the play.
    GKeyframeAnim b;
    b.SetKeyframes(2, 1.0f, 1, GKeyframeAnim::kLinear);
    b.Keyframe(1).time = 2.5f;
    Play(b, 2.0f, 0.5f);
    EXPECT_EQ(b.Plays(), 1);
    EXPECT_FLOAT_EQ(b.Duration(), 2.5f);
}

TEST(KeyframeAnim, BlinkPulsesSmoothlyOrSwitchesHard)
{
    // Rate pi: once every two seconds.
    struct Case {
        float clock;
        float smooth, hard;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.0f}, {0.4f, 0.6545085f, 1.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(BlinkFactor(c.clock, kPi, 0), c.smooth, 1e-4f) << c.clock;
        EXPECT_EQ(BlinkFactor(c.clock, kPi, 1), c.hard) << c.clock;
    }
}

class KeyframeStateTest : public GfxTest {};

TEST_F(KeyframeStateTest, ASavedStateReproducesTheAnimationAndBadStatesAreRefused)
{
    GKeyframeAnim a;
    a.SetKeyframes(3, 2.0f, 2, GKeyframeAnim::kSmoothstep);
    for (int i = 0; i < 3; ++i) {
        a.Keyframe(i).time = static_cast<float>(i);
        a.Keyframe(i).centreX = 5.0f * static_cast<float>(i);
        a.Keyframe(i).clipY1 = 100.0f + static_cast<float>(i);
    }
    a.Keyframe(2).blinkRate = 4.0f;
    a.SetFinishMessage(42, -3, 9);
    a.Advance(0.6f);
    ASSERT_EQ(a.GetStateSize(), 237u);
    std::vector<uint8_t> bytes(a.GetStateSize() + 8, 0xCD);
    uint8_t* w = bytes.data();
    a.SaveState(w);
    ASSERT_EQ(w - bytes.data(), 237);
    EXPECT_EQ(bytes[0], 3);      // key count, little-endian
    EXPECT_EQ(bytes[4], 2);      // the mode byte
    EXPECT_EQ(bytes[5], 2);      // plays

    GKeyframeAnim b;
    const uint8_t* r = bytes.data();
    ASSERT_EQ(b.LoadState(r, 237), 1);
    EXPECT_EQ(r - bytes.data(), 237);
    EXPECT_EQ(b.KeyCount(), 3);
    EXPECT_EQ(b.Mode(), GKeyframeAnim::kSmoothstep);
    EXPECT_EQ(b.FinishMessage(), 42);
    for (int step = 0; step < 8; ++step) {
        EXPECT_FLOAT_EQ(b.Evaluate().centreX, a.Evaluate().centreX) << step;
        EXPECT_FLOAT_EQ(b.Evaluate().clipY1, a.Evaluate().clipY1);
        const GKeyframeAnim::Step sa = a.Advance(0.4f), sb = b.Advance(0.4f);
        EXPECT_EQ(sa.finishId, sb.finishId);
        EXPECT_EQ(sa.arg1, sb.arg1);
        EXPECT_EQ(sa.arg2, sb.arg2);
    }

    // A key count that differs from the records, a record count the bytes cannot hold, a
    // truncated header and an unknown mode: refused, reported, nothing changed.
    struct Bad {
        size_t at;
        uint8_t value;
        size_t available;
        const char* message;
    } bad[] = {
        {0, 4, 237, "names 4 keys but holds 3"},
        {0, 2, 237, "names 2 keys but holds 3"},
        {13, 200, 237, "cannot hold"},
        {0, 3, 236, "cannot hold"},
        {0, 3, 20, "too short"},
        {4, 9, 237, "interpolation mode 9"},
    };
    for (const Bad& c : bad) {
        std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + 237);
        if (c.at == 13) copy[0] = c.value;   // both counts agree, the bytes are too few
        copy[c.at] = c.value;
        GKeyframeAnim fresh;
        fresh.FadeIn(1.0f);
        ClearLogs();
        const uint8_t* p = copy.data();
        EXPECT_EQ(fresh.LoadState(p, c.available), 0) << c.message;
        EXPECT_EQ(p, copy.data());
        EXPECT_EQ(fresh.KeyCount(), 2);
        EXPECT_NE(Warnings().find(c.message), std::string::npos) << Warnings();
    }
}

} // namespace
