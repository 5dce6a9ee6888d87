#include <cmath>

#include "WorldFixture.h"
#include "core/GMathUtil.h"
#include "world/GAnimObject.h"
#include "world/GNodeData.h"

namespace {

struct AnimObjectTest : WorldFixture {
    AnimObjectTest()
    {
        app.clockMs = [this] { return nowMs; };
    }
    // The level Animate writes into a fresh node for the object's record at clock `ms`.
    float LevelAt(GAnimObject& obj, uint64_t ms)
    {
        nowMs = ms;
        GNode* n = Node();
        obj.Animate(nullptr, n);
        auto* colour = dynamic_cast<GColourData*>(n->FindData(GNodeData::kColour));
        return colour ? colour->colour[0] : -99.0f;
    }
    uint64_t nowMs = 0;
};

TEST_F(AnimObjectTest, WaveformsByKind)
{
    GAnimObject obj(&app);
    obj.anim.phase = 0.0f;
    struct Case { int kind; uint64_t ms; float level; };
    const Case cases[] = {
        {0, 300, 1.0f},   {1, 250, 1.0f},   {1, 750, 0.0f},  {2, 250, 0.5f},  {2, 500, 1.0f},
        {2, 750, 0.5f},   {3, 250, 0.25f},  {4, 250, 0.75f}, {5, 499, 0.0f},  {5, 500, 1.0f},
        {8, 250, 0.25f},  {-1, 600, 0.6f},  // unknown kinds rise like a saw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.ms);
        obj.anim.kind = c.kind;
        EXPECT_NEAR(LevelAt(obj, c.ms), c.level, 1e-5f);
    }
    // The random kinds sum nine sines: with every harmonic a copy of the base sine at a
    // quarter cycle S = 9, so on/off gives 1 and smooth gives 1; at three quarters both give 0.
    for (auto& h : obj.anim.harmonics) h = {1.0f, 0.0f};
    obj.anim.kind = kAnimRandomOnOff;
    EXPECT_EQ(LevelAt(obj, 250), 1.0f);
    EXPECT_EQ(LevelAt(obj, 750), 0.0f);
    obj.anim.kind = kAnimRandomSmooth;
    EXPECT_NEAR(LevelAt(obj, 250), 1.0f, 1e-5f);
    EXPECT_NEAR(LevelAt(obj, 750), 0.0f, 1e-5f);
}

TEST_F(AnimObjectTest, FloorAmplitudeSpeedAndTheNodesRecord)
{
    GAnimObject obj(&app);
    obj.anim.phase = 0.0f;
    obj.anim.kind = kAnimSquare;
    obj.anim.floor = 1.0f;
    EXPECT_EQ(LevelAt(obj, 100), 1.0f);
    obj.anim.floor = 0.5f;
    obj.anim.amplitude = 2.0f;
    EXPECT_NEAR(LevelAt(obj, 100), 1.0f, 1e-6f);  // (0.5 + 0.5 x 0) x 2
    obj.anim.amplitude = 0.0f;
    EXPECT_EQ(LevelAt(obj, 600), 0.0f);
    // Backwards through negative fractions: a rising saw gives -0.25 a quarter second in.
    obj.anim = GAnimParams{kAnimRisingSaw, 1.0f, -1.0f, 0.0f, 0.0f, 0, {1, 1, 1}, {}};
    EXPECT_NEAR(LevelAt(obj, 250), -0.25f, 1e-5f);

    // A record made by someone else keeps its other values; only the first is written.
    GNode* n = Node();
    auto* own = new GColourData;
    own->colour[2] = 0.3f;
    n->AddData(own);
    obj.anim.speed = 1.0f;
    nowMs = 500;
    obj.Animate(nullptr, n);
    EXPECT_NEAR(own->colour[0], 0.5f, 1e-5f);
    EXPECT_EQ(own->colour[2], 0.3f);
}

TEST_F(AnimObjectTest, DefaultsDrawSeventeenValuesAndClonesPulseInStep)
{
    SeedRandom(1234);
    for (int i = 0; i < 17; ++i) Random();
    const int after = Random();
    SeedRandom(1234);
    GAnimObject obj(&app);
    EXPECT_EQ(Random(), after);
    EXPECT_EQ(obj.anim.harmonics[0].frequency, 1.0f);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GE(obj.anim.harmonics[i].frequency, 1.0f);
        EXPECT_LE(obj.anim.harmonics[i].frequency, 1.0f + i);
    }
    EXPECT_EQ(obj.anim.reserved[2], 1.0f);
    obj.anim.kind = kAnimRandomSmooth;
    std::unique_ptr<GObject> copy(obj.Clone());
    auto* twin = dynamic_cast<GAnimObject*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_TRUE(twin->IsKindOf(kObjAnimated));
    EXPECT_EQ(LevelAt(*twin, 1234), LevelAt(obj, 1234));
}

}  // namespace
