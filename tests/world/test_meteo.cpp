// Weather: the pool's amounts and shares, how they follow the level, the motion in the repeating
// cube, and what a view queues of it under shelters.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ParticleFixture.h"
#include "world/GMarkers.h"
#include "world/GMeteo.h"

namespace {

// The level's weather as the test sets it; a steady wind.
class TestMeteoLevel : public GMeteoLevel {
public:
    float MeteoRain() const override { return rain; }
    float MeteoSnow() const override { return snow; }
    float MeteoChangeSpeed() const override { return speed; }
    void GetWind(float, GVector& out) const override { out = wind; }
    const std::string& RainTextureName() const override { return rainName; }
    const std::string& SnowTextureName() const override { return snowName; }

    float rain = 0.0f;
    float snow = 0.0f;
    float speed = 0.3f;
    GVector wind{0.0f, 0.0f, 0.0f};
    std::string rainName;
    std::string snowName;
};

float Length(const GVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
GVector Minus(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The fixture's view at (0, -20, 2) looking along +y; no camera matrix is stored, so what the
// weather queues is in world space.
struct MeteoTest : ParticleFixture {
    MeteoTest()
    {
        meteo.level = &level;
        app.meteo = &meteo;
        app.simClock = &now;
        now = 5.0f;
    }
    void SetUp(float rain, float snow)
    {
        level.rain = rain;
        level.snow = snow;
        meteo.Setup(625, 50);
    }
    void Step(float dt)
    {
        now += dt;
        meteo.Update();
    }
    void RenderView()
    {
        rend.queued.clear();
        rend.ResetQueues();
        meteo.Render(view);
    }
    int FlaggedSnow() const
    {
        int n = 0;
        for (int i = 0; i < meteo.Count(); ++i) n += meteo.Particle(i).IsSnow();
        return n;
    }
    int Drawn() const
    {
        int n = 0;
        for (int i = 0; i < meteo.Count(); ++i) n += (meteo.Particle(i).word & GMeteoParticle::kDrawn) != 0;
        return n;
    }
    std::vector<GVector> Positions() const
    {
        std::vector<GVector> out;
        for (int i = 0; i < meteo.Count(); ++i) out.push_back(meteo.Particle(i).position);
        return out;
    }

    TestMeteoLevel level;
    GMeteo meteo{&app};
};

// The snow share follows METEO_SNOW / (METEO_RAIN + METEO_SNOW); the amount is their sum, at
// most the whole pool. Each new particle starts in the positive octant with its kind's values.
TEST_F(MeteoTest, SetupFillsThePoolToTheLevelsAmountsAndShares)
{
    struct Case {
        float rain, snow;
        int count, snowCount;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 625, 0}, {0.0f, 1.0f, 625, 625}, {0.5f, 0.5f, 625, 312},
        {1.0f, 1.0f, 625, 312}, {0.2f, 0.0f, 125, 0}, {0.0f, 0.0f, 0, 0}, {0.3f, 0.1f, 250, 62},
    };
    for (const Case& c : cases) {
        SetUp(c.rain, c.snow);
        SCOPED_TRACE(testing::Message() << "rain " << c.rain << " snow " << c.snow);
        EXPECT_EQ(meteo.Capacity(), 625);
        EXPECT_EQ(meteo.Count(), c.count);
        EXPECT_EQ(meteo.SnowCount(), c.snowCount);
        EXPECT_EQ(FlaggedSnow(), c.snowCount);
        for (int i = 0; i < meteo.Count(); ++i) {
            const GMeteoParticle& p = meteo.Particle(i);
            for (float v : {p.position.x, p.position.y, p.position.z}) {
                EXPECT_GE(v, 0.0f);
                EXPECT_LE(v, 25.0f);
            }
            EXPECT_EQ(p.word & ~0x1FFFFu, 0u);
            if (p.IsSnow()) {
                EXPECT_GE(p.size, 0.05f);
                EXPECT_LE(p.size, 0.15f);
                EXPECT_GE(p.AlphaByte(), 62);
                EXPECT_LE(p.AlphaByte(), 231);
                EXPECT_EQ(p.velocity.z, -0.5f);
            } else {
                EXPECT_GE(p.size, 0.009f - 1e-6f);
                EXPECT_LE(p.size, 0.03f + 1e-6f);
                EXPECT_EQ(p.AlphaByte(), 0);
                EXPECT_EQ(p.velocity.z, -10.0f);
            }
        }
    }
    EXPECT_GE(meteo.RainMaterial(), 0);
    EXPECT_GE(meteo.SnowMaterial(), 0);
}

TEST_F(MeteoTest, AmountsAndSharesFollowTheLevelGradually)
{
    SetUp(0.0f, 0.0f);
    level.rain = 1.0f;
    // The first update has no step yet: nothing moves, one particle comes.
    meteo.Update();
    EXPECT_EQ(meteo.Count(), 1);
    // 625 x 0.3 per second: 18 in a tenth of a second.
    Step(0.1f);
    EXPECT_EQ(meteo.Count(), 19);
    Step(10.0f);
    EXPECT_EQ(meteo.Count(), 625);
    EXPECT_EQ(meteo.SnowCount(), 0);

    // Turning to snow: as many change kind per second, keeping the pool full.
    level.rain = 0.0f;
    level.snow = 1.0f;
    Step(0.1f);
    EXPECT_EQ(meteo.SnowCount(), 18);
    EXPECT_EQ(FlaggedSnow(), 18);
    EXPECT_EQ(meteo.Count(), 625);
    Step(0.0f);   // a step of 0 still changes one
    EXPECT_EQ(meteo.SnowCount(), 19);
    level.speed = 10.0f;
    Step(1.0f);
    EXPECT_EQ(meteo.SnowCount(), 625);

    // Both at 0: the pool empties.
    level.snow = 0.0f;
    Step(1.0f);
    EXPECT_EQ(meteo.Count(), 0);
    EXPECT_EQ(meteo.SnowCount(), 0);
}

TEST_F(MeteoTest, ParticlesSeenInTheLastRenderAreRemovedLast)
{
    SetUp(0.2f, 0.0f);
    meteo.Update();
    RenderView();
    const int drawn = Drawn();
    ASSERT_GT(drawn, 0);
    ASSERT_GT(125 - drawn, 18);
    level.rain = 0.0f;
    Step(0.1f);
    EXPECT_EQ(meteo.Count(), 125 - 18);
    EXPECT_EQ(Drawn(), drawn);
}

TEST_F(MeteoTest, RainAndSnowMoveWithTheirFallTheSwirlAndTheWind)
{
    SetUp(0.5f, 0.5f);
    level.wind = {1.0f, -2.0f, 0.5f};
    meteo.Update();
    const std::vector<GVector> before = Positions();
    // A small step wraps nothing that starts inside the positive octant away from its faces.
    Step(0.01f);
    const float dt = 0.01f;
    int checked = 0;
    for (int i = 0; i < meteo.Count(); ++i) {
        const GMeteoParticle& p = meteo.Particle(i);
        if (before[i].z < 0.2f || before[i].x > 24.9f || before[i].y > 24.9f) continue;
        ++checked;
        const GVector moved = Minus(p.position, before[i]);
        // What is left after the fall and the wind is the swirl: 0.3 m/s across, along y for rain.
        const GVector swirl{moved.x / dt - p.velocity.x - 1.0f, moved.y / dt - p.velocity.y + 2.0f,
                            moved.z / dt - p.velocity.z - 0.5f};
        EXPECT_NEAR(Length(swirl), 0.3f, 2e-3f) << i;
        EXPECT_NEAR(swirl.z, 0.0f, 2e-3f) << i;
        if (!p.IsSnow()) {
            EXPECT_NEAR(swirl.y, 0.3f, 2e-3f) << i;
        }
    }
    EXPECT_GT(checked, 500);
    // The drift follows 0.03 x wind per second and is what the lamp beams scroll by.
    EXPECT_NEAR(meteo.drift.x, 0.03f * 0.01f, 1e-7f);
    EXPECT_NEAR(meteo.drift.y, -0.06f * 0.01f, 1e-7f);
    EXPECT_EQ(app.lamps.windDrift.x, meteo.drift.x);
}

// However long a step, every particle lands inside the cube and the drift inside its range.
TEST_F(MeteoTest, AnyStepWrapsIntoTheCube)
{
    SetUp(0.5f, 0.5f);
    level.wind = {30.0f, -30.0f, 7.0f};
    meteo.Update();
    for (float dt : {0.7f, 123.4f, 4000.0f}) {
        Step(dt);
        for (int i = 0; i < meteo.Count(); ++i)
            for (float v : {meteo.Particle(i).position.x, meteo.Particle(i).position.y, meteo.Particle(i).position.z}) {
                ASSERT_GE(v, -25.0f) << dt;
                ASSERT_LE(v, 25.0f) << dt;
            }
        for (float v : {meteo.drift.x, meteo.drift.y, meteo.drift.z}) {
            EXPECT_GE(v, -100.0f);
            EXPECT_LE(v, 100.0f);
        }
    }
}

// The first update of a later race moves nothing, whatever the clock of the last one read, and
// a clock set back moves nothing either.
TEST_F(MeteoTest, SetupForgetsThePreviousRacesClock)
{
    SetUp(0.5f, 0.5f);
    now = 2.0f;
    meteo.Update();
    now = 300.0f;
    meteo.Setup(625, 50);
    const std::vector<GVector> before = Positions();
    auto unmoved = [&] {
        const std::vector<GVector> after = Positions();
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].x, after[i].x) << i;
            EXPECT_EQ(before[i].z, after[i].z) << i;
        }
    };
    meteo.Update();
    unmoved();
    EXPECT_EQ(meteo.invDt, 0.0f);
    now = 100.0f;
    meteo.Update();
    unmoved();
}

TEST_F(MeteoTest, SwitchedOffTheWeatherNeitherMovesNorDraws)
{
    SetUp(1.0f, 0.0f);
    meteo.active = 0;
    meteo.Update();
    const std::vector<GVector> before = Positions();
    Step(1.0f);
    EXPECT_EQ(Positions()[0].z, before[0].z);
    RenderView();
    EXPECT_TRUE(rend.queued.empty());
}

// Copies lie within the sphere of half a cube around the camera and inside the planes through
// it; rain streaks from the drop back along its fall and the wind, snow is a single sprite.
TEST_F(MeteoTest, ViewsGetTheFieldAroundTheirCamera)
{
    SetUp(0.5f, 0.5f);
    level.wind = {2.0f, 0.0f, 0.0f};
    meteo.Update();
    Step(0.1f);
    RenderView();
    const GVector P{0.0f, -20.0f, 2.0f};
    int rain = 0, snow = 0;
    for (const auto& q : rend.queued) {
        const GVector r = Minus(q.position, P);
        EXPECT_LT(Length(r), 25.0f);
        // In front of the camera, within the sides of the view.
        EXPECT_GT(r.y, -q.size);
        for (int plane : {1, 2, 4, 5}) EXPECT_GE(Dot(view->planeNormals[plane], r), -q.size);
        EXPECT_GT(q.colour[3], 0.01f);
        EXPECT_LE(q.colour[3], 1.0f);
        if (q.kind == 0) {
            ++snow;
            EXPECT_EQ(q.material, meteo.SnowMaterial());
            EXPECT_EQ(Length(Minus(q.end, q.position)), 0.0f);
        } else {
            ++rain;
            ASSERT_EQ(q.kind, 1);
            EXPECT_EQ(q.material, meteo.RainMaterial());
            const GVector streak = Minus(q.position, q.end);
            // 0.1 s of fall (10 m/s) and wind (2 m/s) behind the drop; the camera stood still.
            EXPECT_NEAR(streak.z, -1.0f, 1e-4f);
            EXPECT_NEAR(streak.x, 0.2f, 2e-3f);
        }
    }
    // About half of the 5000 copies lies within the sphere and an eighth of those in the view:
    // far more than the few that a test through the far plane would leave.
    EXPECT_GT(rain, 100);
    EXPECT_GT(snow, 100);
}

TEST_F(MeteoTest, StreaksLeanAlongTheWindRelativeToTheCamera)
{
    SetUp(1.0f, 0.0f);
    level.wind = {5.0f, 0.0f, 0.0f};
    meteo.Update();
    // A jump: the view was placed anew, so this render sees no camera speed.
    view->SetPosition(400.0f, -20.0f, 2.0f);
    LookAlongY(400.0f, -20.0f, 2.0f);
    Step(0.1f);
    RenderView();
    ASSERT_FALSE(rend.queued.empty());
    for (const auto& q : rend.queued) EXPECT_NEAR(q.position.x - q.end.x, 0.5f, 2e-3f);

    // Now driving at 30 m/s into the 5 m/s wind: relative to the camera 20 m/s, capped at 10.
    Step(0.1f);
    LookAlongY(397.0f, -20.0f, 2.0f);
    RenderView();
    ASSERT_FALSE(rend.queued.empty());
    for (const auto& q : rend.queued) EXPECT_NEAR(q.position.x - q.end.x, 1.0f, 2e-3f);
}

// Rain inside a shelter box is hidden; over its margin it fades out towards the box on every
// side, and beyond the margin the box does nothing.
TEST_F(MeteoTest, SheltersHideTheWeatherAndFadeItOverTheirMargin)
{
    SetUp(1.0f, 0.0f);
    meteo.Update();
    const GVector lo{-8.0f, -14.0f, -4.0f};
    const GVector size{16.0f, 12.0f, 10.0f};
    const float margin = 2.0f;
    auto inBox = [&](const GVector& w, float grow) {
        return w.x > lo.x - grow && w.x < lo.x + size.x + grow && w.y > lo.y - grow && w.y < lo.y + size.y + grow &&
               w.z > lo.z - grow && w.z < lo.z + size.z + grow;
    };
    RenderView();
    int insideBefore = 0;
    for (const auto& q : rend.queued) insideBefore += inBox(q.position, 0.0f);
    ASSERT_GT(insideBefore, 20);

    GBoxVolume box(&app);
    box.size = size;
    box.fadeMargin = margin;
    box.inverseMargin = 1.0f / margin;
    Matrix34 place = IdentityMatrix34();
    place.t = lo;
    box.Place(place);
    RenderView();
    int inMargin = 0, beyond = 0;
    for (const auto& q : rend.queued) {
        const GVector& w = q.position;
        ASSERT_FALSE(inBox(w, 0.0f)) << w.x << " " << w.y << " " << w.z;
        if (inBox(w, margin)) {
            ++inMargin;
            float qq = 1.0f;
            const float l[3] = {w.x - lo.x, w.y - lo.y, w.z - lo.z};
            const float s[3] = {size.x, size.y, size.z};
            for (int a = 0; a < 3; ++a) {
                const float d = l[a] < 0.0f ? -l[a] : l[a] > s[a] ? l[a] - s[a] : 0.0f;
                qq *= 1.0f - d / margin;
            }
            EXPECT_NEAR(q.colour[3], 1.0f - qq, 1e-4f);
        } else {
            beyond += q.colour[3] == 1.0f;
        }
    }
    EXPECT_GT(inMargin, 20);
    EXPECT_GT(beyond, 100);
}

// Only the four shelters nearest the camera count.
TEST_F(MeteoTest, OnlyTheFourNearestSheltersCount)
{
    SetUp(1.0f, 0.0f);
    meteo.Update();
    std::vector<std::unique_ptr<GBoxVolume>> boxes;
    auto addBox = [&](const GVector& at, const GVector& size) {
        auto b = std::make_unique<GBoxVolume>(&app);
        b->size = size;
        b->fadeMargin = 0.0f;
        Matrix34 place = IdentityMatrix34();
        place.t = at;
        b->Place(place);
        boxes.push_back(std::move(b));
    };
    // Four small boxes near the camera, and a large one farther away in front.
    for (int k = 0; k < 4; ++k) addBox({-1.0f + 0.5f * k, -19.0f, 2.0f}, {0.2f, 0.2f, 0.2f});
    addBox({-8.0f, -12.0f, -3.0f}, {16.0f, 16.0f, 16.0f});
    RenderView();
    int inLarge = 0;
    for (const auto& q : rend.queued) {
        const GVector& w = q.position;
        inLarge += w.x > -8.0f && w.x < 8.0f && w.y > -12.0f && w.y < 4.0f && w.z > -3.0f && w.z < 13.0f;
    }
    EXPECT_GT(inLarge, 100);
    // With one of the near ones gone, the large box shelters.
    boxes[0].reset();
    RenderView();
    inLarge = 0;
    for (const auto& q : rend.queued) {
        const GVector& w = q.position;
        inLarge += w.x > -8.0f && w.x < 8.0f && w.y > -12.0f && w.y < 4.0f && w.z > -3.0f && w.z < 13.0f;
    }
    EXPECT_EQ(inLarge, 0);
}

} // namespace
