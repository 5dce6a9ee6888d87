// Tyre tracks: marks laid from a wheel's contacts, their segments and limits, and what a view
// queues of them.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "ParticleFixture.h"
#include "world/GTrack.h"

namespace {

// Every ground leaves marks of one colour; the amount follows the speed as configured.
class TrackGround : public GTrackGround {
public:
    void TrackValues(int material, GTrackGroundValues& out) override
    {
        out = values;
        seen = material;
    }
    GTrackGroundValues values;
    int seen = -1;
};

// A world with one view at (0, -20, 2) looking along +y, a clock, and a track system with one
// strip of a wheel 0.4 wide rolling along +x on the ground z = 0 with its axle along +y.
struct TrackTest : ParticleFixture {
    TrackTest()
    {
        app.simClock = &now;
        app.track = &track;
        ground.values.colour[0] = 0.2f;
        ground.values.colour[1] = 0.4f;
        ground.values.colour[2] = 0.6f;
        ground.values.base = 0.5f;
        ground.values.most = 1.0f;
        ground.values.scale = 0.0f;
        track.ground = &ground;
        track.active = 1;
        track.LoadTextures(GTrack::kDefaultBudget);
        strip = track.AddStrip(0, -0.2f, 0.2f);
        wheel.strip = strip;
        wheel.contact.normal = {0.0f, 0.0f, 1.0f};
        wheel.contact.contactIndex = 0;
        wheel.contact.material = 30;   // out of range: read as the last material
    }

    // The wheel touches the ground at (x, y, 0.3) this frame.
    void Touch(float x, float y = 20.0f, int end = 0)
    {
        track.AddPoint(wheel, end, {x, y, 0.3f}, {0.0f, 1.0f, 0.0f});
        now += 0.02f;
    }
    // Pairs 2 m apart from x0 on, then the wheel lifts off.
    void Mark(int pairs, float x0 = 0.0f, float y = 20.0f)
    {
        for (int k = 0; k < pairs; ++k) Touch(x0 + 2.0f * k, y);
        Touch(0.0f, y, 1);
    }
    GTrackStrip& S() { return *track.Strip(strip); }
    float Alpha(int point) { return S().alphaFloats[point]; }
    void DrawView()
    {
        rend.ResetQueues();
        track.Draw(view);
    }

    TrackGround ground;
    GTrack track{&app};
    GTrackWheel wheel;
    int strip = -1;
};

TEST_F(TrackTest, OneFrameOfContactLeavesNoMark)
{
    Touch(0.0f);
    Touch(0.0f, 20.0f, 1);
    EXPECT_EQ(S().segmentCount, 0);
    EXPECT_EQ(S().pointCount, 0);
    EXPECT_EQ(track.SegmentsUsed(), 0);
    DrawView();
    EXPECT_EQ(rend.StripCount(), 0);
    EXPECT_EQ(ground.seen, GTrackGround::kMaterialCount - 1);
}

TEST_F(TrackTest, MarkLiesOnTheGroundAcrossTheTravelAndFadesInAndOut)
{
    Mark(5);
    ASSERT_EQ(S().segmentCount, 1);
    const GTrackSegment& g = S().segments[0];
    EXPECT_EQ(g.first, 0);
    EXPECT_EQ(g.count, 10);
    EXPECT_TRUE(S().ended);
    for (int k = 0; k < 10; ++k) {
        const GVector& p = S().positions[k];
        EXPECT_NEAR(p.z, 0.02f, 1e-5f) << k;
        EXPECT_NEAR(p.x, 2.0f * (k / 2), 1e-5f) << k;
        // Every pair, the first included, has its edges on the same sides of the ribbon.
        EXPECT_NEAR(p.y, k % 2 == 0 ? 20.2f : 19.8f, 0.01f) << k;
        EXPECT_EQ(S().uvs[2 * k], static_cast<float>(k % 2)) << k;
        EXPECT_EQ(S().uvs[2 * k + 1], static_cast<float>(k / 2)) << k;
    }
    // Transparent at both ends; the running intensity rises towards 0.5 in between.
    for (int k : {0, 1, 8, 9}) EXPECT_EQ(Alpha(k), 0.0f) << k;
    EXPECT_FLOAT_EQ(Alpha(2), 0.25f);
    EXPECT_FLOAT_EQ(Alpha(4), 0.375f);
    EXPECT_FLOAT_EQ(S().colourFloats[4 * 2 + 1], 0.4f);
}

TEST_F(TrackTest, CloseWheelPositionsMoveTheNewestPairUntilItIsLeftBehind)
{
    Touch(0.0f);
    Touch(2.0f);
    Touch(2.5f);   // within 1.41 m of the last pair laid: it follows the wheel
    EXPECT_EQ(S().segments[0].count, 4);
    EXPECT_NEAR(S().positions[2].x, 2.5f, 1e-5f);
    Touch(4.0f);   // a new pair; the one that followed returns to where it was laid
    EXPECT_EQ(S().segments[0].count, 6);
    EXPECT_NEAR(S().positions[2].x, 2.0f, 1e-5f);
    EXPECT_NEAR(S().positions[4].x, 4.0f, 1e-5f);
}

TEST_F(TrackTest, LowIntensityEndsTheMark)
{
    Touch(0.0f);
    Touch(2.0f);
    ground.values.base = 0.02f;   // at the threshold
    Touch(4.0f);
    EXPECT_TRUE(S().ended);
    ASSERT_EQ(S().segmentCount, 1);
    EXPECT_EQ(S().segments[0].count, 4);
    EXPECT_EQ(Alpha(3), 0.0f);
}

TEST_F(TrackTest, LongMarkSplitsAfter42Pairs)
{
    for (int k = 0; k < 50; ++k) Touch(2.0f * k);
    ASSERT_EQ(S().segmentCount, 2);
    EXPECT_EQ(S().segments[0].count, 84);
    EXPECT_EQ(S().segments[1].first, 84);
    EXPECT_EQ(S().segments[1].count, 16);
    EXPECT_EQ(Alpha(82), 0.0f);    // the first ends transparent
    EXPECT_EQ(Alpha(84), 0.0f);    // the second starts so
    EXPECT_GT(Alpha(86), 0.0f);
    EXPECT_EQ(track.SegmentsUsed(), 2);
}

TEST_F(TrackTest, StripAndGlobalLimitsRecycleTheOldestMarks)
{
    // The 31st mark of a strip takes the place of its first.
    for (int m = 0; m < 31; ++m) Mark(2, 10.0f * m);
    ASSERT_EQ(S().segmentCount, 30);
    EXPECT_EQ(S().pointCount, 120);
    EXPECT_NEAR(S().positions[0].x, 10.0f, 1e-5f);
    EXPECT_EQ(S().segments[29].first, 116);
    EXPECT_EQ(track.SegmentsUsed(), 30);

    // A new segment that brings the count to the budget takes the first closed segment of the
    // first strip that has one, never a growing one.
    track.LoadTextures(3);
    strip = track.AddStrip(0, -0.2f, 0.2f);
    const int other = track.AddStrip(1, -0.2f, 0.2f);
    const GTrackStrip& o = *track.Strip(other);
    Mark(2, 0.0f);
    wheel.strip = other;
    Mark(2, 100.0f);
    EXPECT_EQ(track.SegmentsUsed(), 2);
    wheel.strip = strip;
    Touch(20.0f);
    Touch(22.0f);
    EXPECT_EQ(track.SegmentsUsed(), 2);
    ASSERT_EQ(S().segmentCount, 1);
    EXPECT_NEAR(S().positions[0].x, 20.0f, 1e-5f);
    wheel.strip = other;
    Mark(2, 200.0f);
    EXPECT_EQ(track.SegmentsUsed(), 2);
    EXPECT_EQ(S().segmentCount, 1);
    EXPECT_FALSE(S().ended);
    ASSERT_EQ(o.segmentCount, 1);
    EXPECT_NEAR(o.positions[0].x, 200.0f, 1e-5f);
}

TEST_F(TrackTest, ResetEmptiesEveryStripButKeepsThem)
{
    Mark(4);
    Touch(20.0f);
    Touch(22.0f);
    track.Reset();
    EXPECT_EQ(track.StripCount(), 1);
    EXPECT_EQ(S().segmentCount, 0);
    EXPECT_EQ(S().pointCount, 0);
    EXPECT_TRUE(S().ended);
    EXPECT_EQ(track.SegmentsUsed(), 0);
    DrawView();
    EXPECT_EQ(rend.StripCount(), 0);
    Mark(3);
    EXPECT_EQ(S().segments[0].count, 6);
}

TEST_F(TrackTest, AWheelOfAnUnknownStripLaysNothing)
{
    wheel.strip = 7;
    Touch(0.0f);
    Touch(2.0f);
    EXPECT_EQ(track.SegmentsUsed(), 0);
    EXPECT_EQ(S().segmentCount, 0);
}

// What a view queues: marks beyond 75 m or outside the view are not queued; nearer ones fade
// with distance, in both colour forms.
TEST_F(TrackTest, ViewQueuesVisibleMarksWithTheirDistanceFade)
{
    struct Case {
        float y;        // of the mark; the camera is at y = -20
        int floats;
        int queued;
    };
    const Case cases[] = {
        {20.0f, 1, 1}, {20.0f, 0, 1}, {60.0f, 1, 0}, {60.0f, 0, 0}, {-40.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " floats " << c.floats);
        rend.ResetQueues();
        track.LoadTextures(GTrack::kDefaultBudget);
        strip = track.AddStrip(1, -0.2f, 0.2f);
        S().floatColours = c.floats;   // as a renderer of float colours would have made it
        wheel.strip = strip;
        Mark(8, -7.0f, c.y);
        DrawView();
        ASSERT_EQ(rend.StripCount(), c.queued);
        if (!c.queued) continue;
        const GRendStrip& q = rend.Strip(0);
        EXPECT_EQ(q.pass, 1);
        EXPECT_EQ(q.count, 16);
        EXPECT_EQ(q.positions, S().positions);
        for (int k = 2; k < 14; ++k) {
            const GVector& p = S().positions[k];
            const float d2 = p.x * p.x + (p.y + 20.0f) * (p.y + 20.0f) + (p.z - 2.0f) * (p.z - 2.0f);
            const float fade = (5625.0f - d2) / 5625.0f;
            // Interpolated over chunks of ten points: close to the exact fade.
            if (c.floats) {
                const float a = reinterpret_cast<const float*>(q.colours)[4 * k + 3];
                EXPECT_NEAR(a, fade * Alpha(k), 0.01f) << k;
            } else {
                const int a = q.colours[4 * k + 3];
                EXPECT_NEAR(a, S().alphaBytes[k] * fade, 3.0f) << k;
            }
        }
        track.Reset();
    }
}

TEST_F(TrackTest, ByteColoursFollowTheRenderersOrder)
{
    Mark(3);
    // This renderer takes blue first.
    EXPECT_EQ(S().colourBytes[4 * 2 + 0], 153);
    EXPECT_EQ(S().colourBytes[4 * 2 + 1], 102);
    EXPECT_EQ(S().colourBytes[4 * 2 + 2], 51);
    EXPECT_EQ(S().colourBytes[4 * 2 + 3], 255);
    EXPECT_EQ(rend.trackTexture, 0);
    EXPECT_EQ(rend.Material(track.TrackMaterial(0)).Kind(), 3);
}

TEST_F(TrackTest, NothingIsLaidOrDrawnWhileSwitchedOff)
{
    Mark(3);
    track.active = 0;
    Mark(3, 50.0f);
    EXPECT_EQ(S().segmentCount, 1);
    DrawView();
    EXPECT_EQ(rend.StripCount(), 0);
}

} // namespace
