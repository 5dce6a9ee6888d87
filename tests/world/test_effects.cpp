// Strip effects: shock rings, trails, ribbons and flags, on a stepped simulation clock.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kdata/KEffectWriter.h"
#include "support/EngineTest.h"
#include "world/GChunkFactory.h"
#include "world/GChunkStream.h"
#include "world/GNodeData.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/fx/GEffect.h"
#include "world/fx/GShockRing.h"
#include "world/fx/GTrail.h"

namespace {

// The x, y and z differences go through one std::sqrt, so the result is never negative and
// swapping a and b leaves it unchanged.
float Distance(const GVector& a, const GVector& b)
{
    const GVector d{a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(d.LengthSq());
}

// The recording renderer with its colour format under the test's control.
class EffectRend : public WorldRend {
public:
    // Any trail drawn after this call writes its vertex colours in the chosen form. The colour
    // test decodes 16 bytes a vertex when it is on and 4 when it is off.
    void SetFloatColours(int on) { settings.floatColour = on; }
};

// A world with one view looking down from 10 units above the origin, a simulation clock the
// test steps, and the warning log.
class EffectTest : public testsupport::WarningLogTest {
protected:
    // The context receives the addresses of rend and now, not copies, so a test moves simulation
    // time simply by assigning to now. Writing through app changes world.context itself, because
    // app is a reference to it.
    void SetUp() override
    {
        WarningLogTest::SetUp();
        app.rend = &rend;
        app.simClock = &now;
        view = world.AddView(nullptr);
        Matrix34 pose = IdentityMatrix34();
        pose.t = {0.0f, 0.0f, 10.0f};
        view->SetPose(pose);
        node.world = IdentityMatrix34();
    }

    // The object the chunk factory makes for `type`, loaded from `payload`.
    template <class T>
    std::unique_ptr<T> Loaded(int type, const std::vector<uint8_t>& payload)
    {
        // The unique_ptr takes the raw pointer at once, so the early return and a failed load both
        // still free the object.
        std::unique_ptr<GObject> made(chunkfactory::Create(type, &app));
        EXPECT_NE(made, nullptr) << type;
        // A fatal ASSERT cannot be used in a function that returns a value, so the null case is
        // reported by EXPECT and handed on as null. Callers have to test for it before using the
        // result.
        if (!made) return nullptr;
        GChunkStream stream(payload);
        EXPECT_EQ(made->Load(stream), 1) << type;
        // The cast is unchecked, so T must be the class the factory makes for this type. A failed
        // load is reported above, yet the object is still returned.
        return std::unique_ptr<T>(static_cast<T*>(made.release()));
    }
    // Moves the node to `at`, sets the clock to `t` and updates the trail.
    void StepTo(GTrail& trail, float t, const GVector& at)
    {
        // Update takes no arguments and finds the time and the place through the context and the
        // bound node, so both are set before it is called.
        now = t;
        node.world.t = at;
        trail.Update();
    }

    // Members are destroyed in reverse order of declaration: the node goes first, while the world,
    // the renderer and the clock it can reach still exist. Keep node after app and app after
    // world, since each initialiser uses the one before.
    float now = 0.0f;
    EffectRend rend;
    GWorld world;
    GWorldContext& app = world.context;
    GView* view = nullptr;
    GNode node{&app};
};

} // namespace

// ---- loading, the factory and clones ----

TEST_F(EffectTest, TheFactoryMakesTheFourEffectTypesButNotTheBase)
{
    // The base type has no entry of its own and is reached only as a kind: the four types below
    // answer IsKindOf for it.
    EXPECT_FALSE(chunkfactory::Knows(kObjEffect));
    const int types[] = {kObjShockRing, kObjTrail, kObjRibbon, kObjFlag};
    for (int type : types) {
        std::unique_ptr<GObject> made(chunkfactory::Create(type, &app));
        ASSERT_NE(made, nullptr) << type;
        EXPECT_EQ(made->GetType(), type);
        EXPECT_TRUE(made->IsKindOf(kObjEffect));
        EXPECT_TRUE(made->IsKindOf(kObjAnimated));
        EXPECT_FALSE(made->IsKindOf(kObjEmitter));
    }
}

// Follows one ring from payload to strip, box and clone. The four segments are deliberately few,
// so that each expected number can be worked out by hand.
TEST_F(EffectTest, ARingLoadsItsStripAndBoxAndReadsAFullLengthNameNoFurther)
{
    kdata::KShockRingDesc desc;
    desc.radius = 6.0f;
    desc.halfHeight = 0.5f;
    desc.segments = 4;
    // The name has 32 characters, and the comparison below is exact. If reading ran on in search
    // of a terminator, extra characters would follow the last r and the comparison would fail.
    desc.texture = std::string(32, 'r');
    auto ring = Loaded<GShockRing>(kObjShockRing, kdata::ShockRingPayload(desc));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(GMaterialDesc::Name(ring->strip.desc.texture1), std::string(32, 'r'));
    // The description leaves this value alone, so 0.8 is a default that has to come through the
    // load intact.
    EXPECT_FLOAT_EQ(ring->record.extra[2], 0.8f);
    // Four segments need five pairs of vertices, because the last pair closes the ring: (4 + 1) x
    // 2 = 10.
    ASSERT_EQ(ring->strip.VertexCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ring->strip.indices[static_cast<size_t>(i)], i);
    // Texture coordinates (i, 0) and (i, 1) for each pair.
    EXPECT_EQ(ring->strip.uv[4 * 3], 3.0f);
    // Each pair takes four floats, so pair 3 begins at float 12 and floats 12 to 15 read 3, 0, 3,
    // 1.
    EXPECT_EQ(ring->strip.uv[4 * 3 + 1], 0.0f);
    EXPECT_EQ(ring->strip.uv[4 * 3 + 2], 3.0f);
    EXPECT_EQ(ring->strip.uv[4 * 3 + 3], 1.0f);
    // The radius of 6 bounds the ring in x and y, and the half height of 0.5 bounds it in z.
    EXPECT_EQ(ring->box.minimum.x, -6.0f);
    EXPECT_EQ(ring->box.maximum.y, 6.0f);
    EXPECT_EQ(ring->box.minimum.z, -0.5f);

    std::unique_ptr<GObject> copy(ring->Clone());
    auto& c = static_cast<GShockRing&>(*copy);
    EXPECT_EQ(c.record.segments, 4);
    EXPECT_EQ(c.strip.VertexCount(), 10);
    EXPECT_EQ(c.box.maximum.z, 0.5f);
    EXPECT_EQ(c.effectNode, nullptr);
}

TEST_F(EffectTest, RibbonAndFlagRecordsSurviveLoadAndClone)
{
    auto ribbon = Loaded<GRibbon>(kObjRibbon, kdata::RibbonPayload());
    auto flag = Loaded<GFlag>(kObjFlag, kdata::FlagPayload());
    ASSERT_TRUE(ribbon && flag);
    // The writers' defaults are the classes' own.
    EXPECT_EQ(std::memcmp(ribbon->record, GRibbon(&app).record, GRibbon::kRecordSize), 0);
    EXPECT_EQ(std::memcmp(flag->record, GFlag(&app).record, GFlag::kRecordSize), 0);
    // The record is changed after loading, so the clone can pass only by copying the live bytes. A
    // clone rebuilt from the defaults would not carry the R.
    ribbon->record[8] = 'R';
    std::unique_ptr<GObject> copy(ribbon->Clone());
    EXPECT_EQ(static_cast<GRibbon&>(*copy).record[8], 'R');
    // Both draws return 1, but they differ in what they remember: the ribbon keeps the node it was
    // drawn for, while the flag leaves effectNode null.
    EXPECT_EQ(flag->Draw(view, &node), 1);
    EXPECT_EQ(flag->effectNode, nullptr);
    EXPECT_EQ(ribbon->Draw(view, &node), 1);
    EXPECT_EQ(ribbon->effectNode, &node);
}

// Each case loads one damaged payload into a fresh object, then checks the return value, the text
// of the warning and, for rings and trails, that the record and the strip are as they were before
// the load.
TEST_F(EffectTest, DamagedPayloadsAreRefusedWithAWarningAndChangeNothing)
{
    auto ring = [](int segments) {
        kdata::KShockRingDesc d;
        d.segments = segments;
        return kdata::ShockRingPayload(d);
    };
    auto trail = [](int points) {
        kdata::KTrailDesc d;
        d.points = points;
        return kdata::TrailPayload(d);
    };
    // The vector is taken by value, so the caller's payload stays whole. One missing byte is the
    // smallest shortage there is, which tests the exact end of the record.
    auto cut = [](std::vector<uint8_t> bytes) {
        bytes.pop_back();
        return bytes;
    };
    // The counts sit at the edges of the range: zero, a negative number, one past the limit, and
    // 0x7FFFFFFF. The last would overflow a signed int if it were doubled for vertex pairs before
    // being checked.
    struct Case {
        const char* what;
        int type;
        std::vector<uint8_t> payload;
        const char* warning;
    } cases[] = {
        {"ring of no segments", kObjShockRing, ring(0), "0 segments"},
        {"ring of negative segments", kObjShockRing, ring(-7), "-7 segments"},
        {"ring past 16-bit indices", kObjShockRing, ring(GShockRing::kMaxSegments + 1), "segments is outside"},
        {"ring cut short", kObjShockRing, cut(ring(20)), "Shock ring: the library chunk ends"},
        {"trail of no points", kObjTrail, trail(0), "0 points"},
        {"trail of 2^31 - 1 points", kObjTrail, trail(0x7FFFFFFF), "points is outside"},
        {"trail past 16-bit indices", kObjTrail, trail(GTrail::kMaxPoints + 1), "points is outside"},
        {"trail cut short", kObjTrail, cut(trail(20)), "Trail: the library chunk ends"},
        {"ribbon cut short", kObjRibbon, cut(kdata::RibbonPayload()), "Ribbon: the library chunk ends"},
        {"flag cut short", kObjFlag, cut(kdata::FlagPayload()), "Flag: the library chunk ends"},
    };
    for (const Case& c : cases) {
        ClearWarnings();
        std::unique_ptr<GObject> made(chunkfactory::Create(c.type, &app));
        ASSERT_NE(made, nullptr);
        GChunkStream stream(c.payload);
        EXPECT_EQ(made->Load(stream), 0) << c.what;
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.what << ": " << Warnings();
        // The default count is 20, so a refused count that had been stored would show here. The
        // payloads cut short carry 20 themselves, and for them it is the empty strip that shows
        // nothing was built.
        if (auto* r = dynamic_cast<GShockRing*>(made.get())) {
            EXPECT_EQ(r->record.segments, 20) << c.what;
            EXPECT_EQ(r->strip.VertexCount(), 0) << c.what;
        }
        if (auto* t = dynamic_cast<GTrail*>(made.get())) {
            EXPECT_EQ(t->record.trailPoints, 20) << c.what;
            EXPECT_EQ(t->strip.VertexCount(), 0) << c.what;
        }
    }
}

// ---- binding ----

TEST_F(EffectTest, BindingRegistersTheTextureOrTheDefaultForAnEmptyName)
{
    // An empty name must come out of binding as the type's own default texture, and a given name
    // must stay as it is. The material kind depends on the effect type, not on the name.
    struct Case {
        int type;
        const char* name;
        const char* bound;
        int materialKind;
    } cases[] = {
        {kObjShockRing, "", "shock#30", 10},
        {kObjShockRing, "blast", "blast", 10},
        {kObjTrail, "", "lbeam", 25},
        {kObjTrail, "smear", "smear", 25},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload;
        if (c.type == kObjShockRing) {
            kdata::KShockRingDesc d;
            d.texture = c.name;
            payload = kdata::ShockRingPayload(d);
        } else {
            kdata::KTrailDesc d;
            d.texture = c.name;
            payload = kdata::TrailPayload(d);
        }
        std::unique_ptr<GObject> made(chunkfactory::Create(c.type, &app));
        GChunkStream stream(payload);
        ASSERT_EQ(made->Load(stream), 1);
        // The node is moved before binding because binding samples its position: the ring's
        // placement picks up z = 3 and the trail's last position y = 2.
        node.world.t = {1.0f, 2.0f, 3.0f};
        EXPECT_EQ(made->BindResources(&node), 1);
        // Both classes have a strip, but it is reached through the concrete type, hence a cast in
        // each branch. The reference is valid only while made lives, that is, within this pass of
        // the loop.
        GEffectStrip& strip = c.type == kObjShockRing ? static_cast<GShockRing&>(*made).strip
                                                      : static_cast<GTrail&>(*made).strip;
        EXPECT_EQ(GMaterialDesc::Name(strip.desc.texture1), c.bound);
        ASSERT_GE(strip.material, 0);
        EXPECT_EQ(rend.Material(strip.material).Kind(), c.materialKind);
        if (c.type == kObjShockRing) {
            EXPECT_EQ(static_cast<GShockRing&>(*made).placement.t.z, 3.0f);
        } else {
            auto& t = static_cast<GTrail&>(*made);
            EXPECT_EQ(t.effectNode, &node);
            EXPECT_TRUE(t.IsLive());
            EXPECT_EQ(t.lastPosition.y, 2.0f);
        }
    }
    EXPECT_EQ(app.liveEffects, nullptr) << "destroyed effects leave the list";
}

// Binding puts an effect at the head of the list, so a then b gives b, a. Binding a again must
// leave that order alone: linking it in a second time would point a at b and b at a, and a walk of
// the list would not end.
TEST_F(EffectTest, EffectsJoinTheListOnceAndClonesStartUnbound)
{
    GTrail a(&app), b(&app);
    a.BindResources(&node);
    b.BindResources(&node);
    a.BindResources(&node);
    EXPECT_EQ(app.liveEffects, &b);
    EXPECT_EQ(b.nextLive, &a);
    EXPECT_EQ(a.nextLive, nullptr);

    // The original is bound and on the list when it is cloned. The copy must not inherit the node
    // or the list membership, and it starts with no points and an empty box.
    std::unique_ptr<GObject> copy(a.Clone());
    auto& c = static_cast<GTrail&>(*copy);
    EXPECT_EQ(c.effectNode, nullptr);
    EXPECT_FALSE(c.IsLive());
    EXPECT_EQ(c.PointCount(), 0);
    EXPECT_EQ(c.box.minimum.x, 0.0f);
    EXPECT_EQ(c.box.maximum.x, 0.0f);
    {
        // The inner scope destroys this trail while it is the head, so its destructor has to hand
        // the head back to b. Otherwise the list would begin with a dead object.
        GTrail gone(&app);
        gone.BindResources(&node);
        EXPECT_EQ(app.liveEffects, &gone);
    }
    EXPECT_EQ(app.liveEffects, &b);
}

TEST_F(EffectTest, TheWorldUpdatesLiveEffectsOncePerFrameWhateverTheViews)
{
    // Overriding Update with a counter shows how often the world calls it without any effect being
    // drawn.
    struct Counting : GEffect {
        using GEffect::GEffect;
        void Update() override { ++updates; }
        int updates = 0;
    } effect(&app);
    effect.BindNode(&node);
    // Two views and two frames separate the possible rules: one update per frame gives 2, while
    // one update per view would give 4.
    for (GView* v : {view, world.AddView(nullptr)}) {
        v->SetFov(90.0f);
        v->SetViewport(0, 0, 100, 100);
    }
    world.Draw();
    world.Draw();
    EXPECT_EQ(effect.updates, 2);
}

// ---- trails ----

TEST_F(EffectTest, ATrailTakesAPointEachLifetimeOverPointsAndForgetsOlderOnes)
{
    GTrail trail(&app);
    trail.BuildArrays();
    trail.BindResources(&node);
    // 1 s over 20 points, the node moving at 1 m/s, updated every millisecond for 3 s.
    for (int ms = 0; ms <= 3000; ++ms) {
        const float t = static_cast<float>(ms) * 0.001f;
        StepTo(trail, t, {t, 0.0f, 0.0f});
    }
    // Points may not be older than 1 s and lie about 0.051 s apart, so 1 / 0.051 = 19.6 leaves
    // either 19 or 20 of them.
    const int n = trail.PointCount();
    EXPECT_GE(n, 19);
    EXPECT_LE(n, 20);
    EXPECT_FLOAT_EQ(trail.Point(0).position.x, now);
    for (int i = 0; i < n; ++i) {
        EXPECT_LT(now - trail.Point(i).time, 1.0f) << i;
        if (i > 0) {
            // The interval is 1 / 20 = 0.05 s and the clock moves in steps of 0.001 s, so a point
            // can come up to one step late. The upper bound of 0.0515 allows that step and some
            // float rounding.
            const float gap = trail.Point(i - 1).time - trail.Point(i).time;
            EXPECT_GT(gap, 0.05f) << i;
            EXPECT_LE(gap, 0.0515f) << i;
            // Each point's segment reaches its older neighbour.
            EXPECT_NEAR(trail.Point(i - 1).length,
                        Distance(trail.Point(i - 1).position, trail.Point(i).position), 0.001f);
        }
    }
    // The box holds every point, widened by the head width, and is the node's.
    EXPECT_NEAR(trail.box.maximum.x, now + 0.5f, 1e-5f);
    // The oldest point is the last one and, with the node moving along +x, also the one with the
    // smallest x.
    EXPECT_NEAR(trail.box.minimum.x, trail.Point(n - 1).position.x - 0.5f, 1e-5f);
    EXPECT_TRUE(node.flags & kNodeBoxValid);
    EXPECT_NEAR(node.boxCentre.x, (trail.box.minimum.x + trail.box.maximum.x) * 0.5f, 1e-5f);
    // All points lie at z = 0, so the half extent in z is nothing but the widening of 0.5.
    EXPECT_NEAR(node.boxHalf.z, 0.5f, 1e-6f);

    // Standing still for longer than the lifetime still keeps only points younger than it.
    for (int ms = 1; ms <= 1500; ms += 10) StepTo(trail, 3.0f + static_cast<float>(ms) * 0.001f, {3.0f, 0, 0});
    // The loop above ends at 3 + 1.491 s, so even the newest point made while moving is older than
    // the lifetime by now and has to be gone.
    EXPECT_LE(trail.PointCount(), 20);
    EXPECT_LT(now - trail.Point(trail.PointCount() - 1).time, 1.0f);
}

// Draws three short trails and reads the outcome from three places: the colours in the node's
// record, the positions and texture coordinates in the strip, and the patch queued in the
// renderer.
TEST_F(EffectTest, AShortTrailNeverReachesFullHeadColour)
{
    // Points at (0,0,0), (1,0,0) and (1,2,0): S = 1 + 4 = 5 below 25, so the head's weight is
    // S/25; at (0,0,0), (5,0,0), (5,6,0) S = 61 and the head takes its full colour.
    struct Case {
        GVector a, b, c;
        float headWeight;
        int floats;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, 0.2f, 1},
        {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, 0.2f, 0},
        {{0, 0, 0}, {5, 0, 0}, {5, 6, 0}, 1.0f, 1},
    };
    for (const Case& k : cases) {
        // The colour form is set before the draw, and the queues are emptied so that the patch
        // count of 1 below belongs to this case alone.
        rend.SetFloatColours(k.floats);
        rend.ResetQueues();
        // StepTo leaves the node at the last point of the case before, so it goes back to the
        // origin here.
        node.world = IdentityMatrix34();
        GTrail trail(&app);
        // The record is filled in before BuildArrays, which sizes the arrays from trailPoints. A
        // lifetime of 10 s keeps all three points alive through the 2 s of the test.
        trail.record.trailLifetime = 10.0f;
        trail.record.trailPoints = 10;
        trail.record.headWidth = 2.0f;
        trail.record.tailWidth = 1.0f;
        // The head is opaque red and the tail transparent blue, so red and alpha read directly as
        // the head's weight and blue as the tail's. No channel mixes the two.
        const float head[4] = {1.0f, 0.0f, 0.0f, 1.0f}, tail[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        std::memcpy(trail.record.headColour, head, sizeof head);
        std::memcpy(trail.record.tailColour, tail, sizeof tail);
        trail.BuildArrays();
        trail.BindResources(&node);
        StepTo(trail, 0.0f, k.a);
        StepTo(trail, 0.5f, k.b);
        StepTo(trail, 2.0f, k.c);
        ASSERT_EQ(trail.PointCount(), 3);
        EXPECT_EQ(trail.Draw(view, &node), 1);

        auto* data = static_cast<GMeshRenderData*>(node.FindData(GNodeData::kMeshRender));
        ASSERT_NE(data, nullptr);
        // The colours are sized for the capacity, 10 points x 2 vertices = 20, not for the three
        // points in use.
        EXPECT_EQ(data->vertexCount, 20);
        // Red and alpha carry the head's weight, blue the tail's, on both vertices of a point.
        auto rgba = [&](int vertex, int channel) {
            if (k.floats) {
                float v[4];
                std::memcpy(v, data->colours.get() + 16 * vertex, sizeof v);
                return v[channel];
            }
            // Byte colours are stored blue, green, red, alpha, so channel 0, red, is found in byte
            // 2 and channel 2, blue, in byte 0.
            const int order[4] = {2, 1, 0, 3};
            return data->colours[4 * static_cast<size_t>(vertex) + static_cast<size_t>(order[channel])] / 255.0f;
        };
        // One step of a byte is 1/255, about 0.004, so the byte form needs slightly more room than
        // the float form.
        const float tolerance = k.floats ? 0.01f : 0.012f;
        for (int vertex : {0, 1}) {
            EXPECT_NEAR(rgba(vertex, 0), k.headWeight, tolerance);
            EXPECT_NEAR(rgba(vertex, 2), 1.0f - k.headWeight, tolerance);
            EXPECT_NEAR(rgba(vertex, 3), k.headWeight, tolerance);
        }
        EXPECT_NEAR(rgba(4, 0), 0.0f, 1e-6f);   // the tail
        EXPECT_NEAR(rgba(5, 2), 1.0f, 1e-6f);

        // Widths from the tail's to (weight²) the head's, across the line of sight, and the
        // texture running from 1 at the head to 0 at the tail.
        const float w = k.headWeight * k.headWeight;
        // A head weight of 0.2 gives w = 0.04 and a width of 0.96 x 1 + 0.04 x 2 = 1.04. A weight
        // of 1 gives the full 2.
        const float headWidth = (1.0f - w) * 1.0f + w * 2.0f;
        // Strip positions are in the node's space, so they go through node.world before they are
        // compared with a world point. Each vertex lies a whole width from the point, which makes
        // the strip two widths across.
        EXPECT_NEAR(Distance(TransformPoint(node.world, trail.strip.positions[0]), k.c), headWidth, 0.02f);
        EXPECT_NEAR(Distance(TransformPoint(node.world, trail.strip.positions[1]), k.c), headWidth, 0.02f);
        EXPECT_NEAR(Distance(TransformPoint(node.world, trail.strip.positions[4]), k.a), 1.0f, 0.01f);
        // With four floats a pair, float 1 is the head's second coordinate and float 9 the tail's.
        // Float 10 is the first coordinate of the tail's second vertex, which is 1 on that side of
        // the strip.
        EXPECT_EQ(trail.strip.uv[1], 1.0f);
        EXPECT_EQ(trail.strip.uv[4 * 2 + 1], 0.0f);
        EXPECT_EQ(trail.strip.uv[4 * 2 + 2], 1.0f);

        // One strip of six indices, in the node's space, with the node's colours.
        ASSERT_EQ(rend.PatchCount(), 1);
        const GRendPatch& p = rend.Patch(0);
        EXPECT_EQ(p.material, trail.strip.material);
        EXPECT_EQ(p.matrixItem, node.matrixIndex);
        EXPECT_EQ(p.nodeColours, data->colours.get());
        EXPECT_EQ(GRendPrimitiveGroup::Type(static_cast<const uint8_t*>(p.groups)), 3);
        EXPECT_EQ(GRendPrimitiveGroup::IndexCount(static_cast<const uint8_t*>(p.groups)), 6);
        // The next case may use the other colour form, with a different number of bytes a vertex,
        // so it must not find this case's record on the node.
        node.ClearData();
    }
}

TEST_F(EffectTest, ATrailIsDrawnWhereItsPointsWereWhereverTheCameraAndTheNodeStand)
{
    // The node is turned a quarter about z as it moves, and the camera stands away from the
    // origin: through the patch's matrix item every point pair straddles its world point as
    // the camera sees it.
    Matrix34 pose = IdentityMatrix34();
    pose.t = {3.0f, -4.0f, 10.0f};
    view->SetPose(pose);
    Matrix34 inversePose;
    inversePose.Invert(pose);
    GTrail trail(&app);
    trail.record.trailLifetime = 10.0f;
    trail.record.trailPoints = 10;
    // Equal widths take the head's weight out of the geometry, leaving only the position to check.
    trail.record.headWidth = trail.record.tailWidth = 1.0f;
    trail.BuildArrays();
    trail.BindResources(&node);
    const GVector visited[] = {{0, 0, 0}, {5, 0, 0}, {5, 6, 0}};
    float t = 0.0f;
    // The steps fall at 1.5, 3 and 4.5 s, further apart than the interval of 10 / 10 = 1 s, so
    // each visited place becomes a point of its own.
    for (const GVector& at : visited) StepTo(trail, t += 1.5f, at);
    // The turn comes after the last update. The points were taken in world space, so drawing has
    // to undo this rotation or they would swing round with the node.
    node.world.R = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    // The node's matrix is stored before the draw because the patch refers to it by item, and
    // DrawnPoint later looks that item up.
    StoreNodeMatrix(rend, inversePose, node);
    ASSERT_EQ(trail.PointCount(), 3);
    EXPECT_EQ(trail.Draw(view, &node), 1);
    ASSERT_EQ(rend.PatchCount(), 1);
    const GRendPatch& patch = rend.Patch(0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GVector a = DrawnPoint(rend, patch.matrixItem, patch.positions[2 * i]);
        const GVector b = DrawnPoint(rend, patch.matrixItem, patch.positions[2 * i + 1]);
        // Pair 0 belongs to (5, 6, 0), which the camera at (3, -4, 10) sees at (2, 10, -10). The
        // midpoint of the two vertices is compared, so the width and its direction do not matter.
        const GVector want = TransformPoint(inversePose, visited[2 - i]);   // the newest first
        EXPECT_NEAR((a.x + b.x) / 2, want.x, 1e-4f);
        EXPECT_NEAR((a.y + b.y) / 2, want.y, 1e-4f);
        EXPECT_NEAR((a.z + b.z) / 2, want.z, 1e-4f);
    }
    node.ClearData();
}

TEST_F(EffectTest, ATrailOfOnePointOrABadCountDrawsNothingAndARecordOfAnotherSizeIsReplaced)
{
    GTrail trail(&app);
    trail.BindResources(&node);
    // The record is attached with 3 vertices, a size the trail cannot use. The default 20 points
    // need 40, and the same object must report that count after the draw.
    auto* foreign = new GMeshRenderData;
    foreign->vertexCount = 3;
    foreign->colours = std::make_unique<uint8_t[]>(3 * 4);
    node.AddData(foreign);
    StepTo(trail, 0.0f, {0, 0, 0});
    // A single point has no neighbour to form a segment with, so the draw succeeds without queuing
    // a patch. The colour record is resized all the same.
    EXPECT_EQ(trail.Draw(view, &node), 1);
    EXPECT_EQ(rend.PatchCount(), 0);
    EXPECT_EQ(foreign->vertexCount, 40);
    node.ClearData();

    // Counts set in code outside the loadable range leave the effect without arrays.
    for (int bad : {0, -3, GTrail::kMaxPoints + 1}) {
        // The count is written straight into the record, past the check made at load, so
        // BuildArrays has to refuse it. The two updates then run on a trail without arrays and
        // must add no points.
        trail.record.trailPoints = bad;
        trail.BuildArrays();
        StepTo(trail, 1.0f, {1, 0, 0});
        StepTo(trail, 2.0f, {2, 0, 0});
        EXPECT_EQ(trail.PointCount(), 0) << bad;
        EXPECT_EQ(trail.Draw(view, &node), 1);
        EXPECT_EQ(rend.PatchCount(), 0);
        // The same counts go to a ring, so one past the trail's limit has to lie outside the
        // ring's range as well.
        GShockRing ring(&app);
        ring.record.segments = bad;
        ring.BuildArrays();
        EXPECT_EQ(ring.strip.VertexCount(), 0) << bad;
    }
}
