// Lens flares and coronas: the view's flare pool and corona queue, the world's checks and
// drawing, and the bright-point objects that feed them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kdata/KFlareWriter.h"
#include "support/EngineTest.h"
#include "world/GChunkFactory.h"
#include "world/GChunkStream.h"
#include "world/GNodeData.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/light/GFlareLights.h"
#include "world/light/GLamp.h"

namespace {

// Distances come from the fast inverse square root, good to about 0.2 percent.
constexpr float kFast = 5e-3f;

// Records the sprite calls of the flare drawing as one log of events, and the sprites.
class FlareRend : public WorldRend, public GRendScene {
public:
    // The renderer registers itself as its own scene, so texture lookups during the drawing come
    // back to the pass-through overrides below.
    FlareRend()
    {
        ReadConfig(1);
        SetScene(this);
    }
    // One drawn sprite, together with the texture that was bound when it was drawn. Without that,
    // the binding would have to be worked out from the event log.
    struct Sprite {
        GVector colour;
        float alpha;
        GVector centre;
        float halfSize;
        int texture;
    };
    void BeginWorldSprites() override { events.push_back("world"); }
    void EndWorldSprites() override { events.push_back("/world"); }
    void BeginOverlaySprites() override { events.push_back("overlay"); }
    void EndOverlaySprites() override { events.push_back("/overlay"); }
    void SetBlendMode(int mode) override { events.push_back("blend" + std::to_string(mode)); }
    void SetTexture(int texture) override
    {
        bound = texture;
        events.push_back("tex" + std::to_string(texture));
    }
    // Logged as "sprite", while the packed call logs "corona", so a test can tell flare elements
    // from coronas in the same event list.
    void DrawSprite(const GVector& colour, float alpha, const GVector& centre, float halfSize) override
    {
        sprites.push_back({colour, alpha, centre, halfSize, bound});
        events.push_back("sprite");
    }
    // The packed floats are the half size, three for the centre, three for the colour, and alpha
    // last. They are rearranged here so that both kinds of sprite can be checked through the same
    // struct.
    void DrawSpritePacked(const float* r, float) override
    {
        sprites.push_back({{r[4], r[5], r[6]}, r[7], {r[1], r[2], r[3]}, r[0], bound});
        events.push_back("corona");
    }
    // The scene hands managed textures through unchanged.
    int TexturesActive() override { return 1; }
    // Handing the number back unchanged lets a test choose a texture such as 77 and look for
    // "tex77" among the events.
    int FrameTexture(int managed, float, float) override { return managed; }
    void GetLighting(GVector&, GVector&) override {}
    int GetSky(GRendSky&) override { return 0; }
    void SetLens(int on) { settings.lens = on; }

    std::vector<std::string> events;
    std::vector<Sprite> sprites;
    // Starts at -1, so a sprite drawn before any texture is bound is recognisable.
    int bound = -1;
};

// Holds a world with one view and a hand-set clock. Tests offer flares or coronas to the view,
// call RenderLF, and then read the view's lists or the renderer's log.
struct FlareTest : testsupport::WarningLogTest {
    FlareTest()
    {
        // The renderer, the switches and the clock are put into the context before InitFlares and
        // AddView run, so whatever those set up already finds them there.
        world.context.rend = &rend;
        world.context.switches = switches;
        world.context.simClock = &clock;
        world.InitFlares();
        view = world.AddView(nullptr);
        view->SetPose(IdentityMatrix34());   // at the origin, looking along -z
        view->Update(0.0f, 750.0f);
    }
    // Counts by walking the list in use, so an instance that went back to the free list is not
    // included.
    int Active() const
    {
        int n = 0;
        for (GFlareInstance* f = view->flareHead; f; f = f->next) ++n;
        return n;
    }
    // Returns null when no instance in use has the key. Offering a key again refreshes its
    // instance, so a key occurs at most once in the list.
    GFlareInstance* Find(int key) const
    {
        for (GFlareInstance* f = view->flareHead; f; f = f->next)
            if (f->key == key) return f;
        return nullptr;
    }
    // A flare straight ahead of the camera, 20 units away.
    void Offer(int key, int set = 2, float intensity = 1.0f, GNode* node = nullptr, GVector dir = {0, 0, -1})
    {
        // The position stays at 20 units ahead whatever dir is, so a test can change the view
        // direction alone and leave the line of sight to the flare as it was.
        view->AddFlare({0, 0, -20}, dir, key, set, intensity, {1, 1, 1}, 1.0f, node);
    }
    // A root standing at `at` whose object answers segment tests as told.
    GNode* Blocker(const GVector& at, bool blocks)
    {
        // The object and the node are made with plain new and handed on, the object to the node
        // and the node to the world, so a test does not delete them.
        auto* object = new TestObject(&world.context);
        object->blocks = blocks ? 1 : 0;
        auto* n = new GNode(&world.context);
        n->SetObject(object);
        n->SetLocalMatrix(WorldFixture::Translation(at.x, at.y, at.z));
        world.AddRoot(n);
        n->PlaceObjects(nullptr, nullptr);
        // The box and the radius are written by hand after the placement, so that these are the
        // values that stand.
        n->boxCentre = at;
        n->boxHalf = {1, 1, 1};
        // A box with half extents of 1 has its corners √3 from the centre, so this radius just
        // encloses it.
        n->radius = std::sqrt(3.0f);
        n->flags |= kNodeBoxValid;
        return n;
    }

    float switches[kSwitchCount] = {};
    float clock = 1.0f;
    // Declared ahead of the world, so that the world and the nodes it holds are destroyed while
    // the renderer, the switches and the clock still exist.
    FlareRend rend;
    GWorld world;
    GView* view = nullptr;
};

// Reads the tables InitFlares built in the constructor, then runs it a second time to see what
// changes between levels.
TEST_F(FlareTest, SetsAreBuiltWithTheirBrightestComponent)
{
    const int counts[kFlareSets] = {10, 2, 1, 1, 5, 7, 7, 7};
    for (int s = 0; s < kFlareSets; ++s) {
        EXPECT_EQ(world.flareSets[s].count, counts[s]) << s;
        EXPECT_FLOAT_EQ(world.flareSets[s].maxColour, 1.0f) << s;
    }
    // Colours are stored multiplied by the intensity; the maximum is taken before.
    const GFlareElement& e = world.flareSets[1].elements[1];
    // The red of 10 over a maximum of 1 shows an intensity of 10, so the green of 2 was 0.2 before
    // the multiplication.
    EXPECT_FLOAT_EQ(e.colour[0], 10.0f);
    EXPECT_FLOAT_EQ(e.colour[1], 2.0f);
    EXPECT_EQ(e.maxColour, 1.0f);
    // Every level load gives the sun a new key.
    const int key = world.sunFlareKey;
    world.InitFlares();
    EXPECT_NE(world.sunFlareKey, key);
}

// Covers both ends of the intensity range and the difference between a new key and a known one.
TEST_F(FlareTest, AddFlareCapsTheIntensityAndKeepsTheSetsLowByte)
{
    // 0x105 has 5 in its low byte, which becomes the set. The intensity of 2 is cut to 1.3, while
    // the negative one in the next line gets no instance at all.
    Offer(1, 0x105, 2.0f);
    Offer(2, 2, -0.1f);
    ASSERT_NE(Find(1), nullptr);
    EXPECT_FLOAT_EQ(Find(1)->intensity, 1.3f);
    EXPECT_EQ(Find(1)->set, 5);
    EXPECT_EQ(Find(1)->createTime, 1.0f);
    EXPECT_EQ(Find(2), nullptr);

    // The same key later refreshes its instance rather than taking another.
    clock = 2.0f;
    Offer(1, 3, 0.5f);
    EXPECT_EQ(Active(), 1);
    EXPECT_FLOAT_EQ(Find(1)->intensity, 0.5f);
    EXPECT_EQ(Find(1)->refreshTime, 2.0f);
    // Refreshing moves refreshTime on and leaves createTime at the clock of the first offer.
    EXPECT_EQ(Find(1)->createTime, 1.0f);
}

// The first round fills the pool at clock 1. The second refreshes every key at clock 2 and then
// adds one more, which must be turned away instead of taking over an instance in use.
TEST_F(FlareTest, TheTwentyFirstKeyFindsNoInstance)
{
    for (int key = 0; key < GView::kFlarePool; ++key) Offer(key);
    clock = 2.0f;
    for (int key = 0; key <= GView::kFlarePool; ++key) Offer(key);
    EXPECT_EQ(Active(), GView::kFlarePool);
    EXPECT_EQ(Find(GView::kFlarePool), nullptr);
    for (int key = 0; key < GView::kFlarePool; ++key) EXPECT_EQ(Find(key)->refreshTime, 2.0f) << key;
    EXPECT_EQ(view->flareFree, nullptr);
}

// Runs the same six offers twice, first with the wall hiding all of them, then with the wall named
// as their own node. In the second round only the other reasons for dropping a flare remain.
TEST_F(FlareTest, ChecksReturnUnrefreshedFaintBehindAndHiddenFlares)
{
    // The wall stands at z = -10, half way between the camera at the origin and the flares at z =
    // -20.
    GNode* wall = Blocker({0, 0, -10}, true);
    world.CullNodes(view);
    // Makes sure that the wall counts as visible before the drawing is relied on to hide flares
    // behind it.
    ASSERT_EQ(world.VisibleCount(), 1);

    Offer(1);                                     // kept
    Offer(2, 2, 0.02f);                           // weight 0.02 is below 1/32
    Offer(3, 2, 0.04f);                           // just above it
    Offer(4, 2, 1.0f, nullptr, {0, 0, 0});        // not in front of the camera
    Offer(5, 2, 1.0f, nullptr, {0.5f, 0, 1});     // behind it
    Offer(6, 9, 1.0f);                            // no such set
    world.RenderLF(view);
    // The wall stands between the camera and every flare but the one it carries itself.
    EXPECT_EQ(Active(), 0);

    clock = 2.0f;
    // A flare is not hidden by the node that carries it, so naming the wall keeps it from
    // blocking. Offers 1 and 3 survive. The others fail on weight, on direction, or on a set
    // beyond the eight.
    Offer(1, 2, 1.0f, wall);
    Offer(2, 2, 0.02f, wall);
    Offer(3, 2, 0.04f, wall);
    Offer(4, 2, 1.0f, wall, {0, 0, 0});
    Offer(5, 2, 1.0f, wall, {0.5f, 0, 1});
    Offer(6, 9, 1.0f, wall);
    world.RenderLF(view);
    EXPECT_NE(Find(1), nullptr);
    EXPECT_EQ(Find(2), nullptr);
    // The weight of 0.04 lies just over 1/32 = 0.03125, and 0.02 just under it.
    EXPECT_NE(Find(3), nullptr);
    EXPECT_EQ(Find(4), nullptr);
    EXPECT_EQ(Find(5), nullptr);
    EXPECT_EQ(Find(6), nullptr);
    EXPECT_EQ(Active(), 2);
    EXPECT_EQ(Find(1)->drawnTime, 2.0f);

    // A light that stops offering its flare loses the instance at the next drawing.
    clock = 3.0f;
    // Only key 3 is offered at clock 3. The refreshTime of key 1 is still 2, which is how the
    // drawing knows that its light has stopped.
    Offer(3, 2, 0.04f, wall);
    world.RenderLF(view);
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_NE(Find(3), nullptr);
    // Walks the free list to show that dropped instances really went back: of the pool, all but
    // the one for key 3 must be there.
    int free = 0;
    for (GFlareInstance* f = view->flareFree; f; f = f->next) ++free;
    EXPECT_EQ(free, GView::kFlarePool - 1);
}

TEST_F(FlareTest, ElementsLieOnTheAxisThroughTheScreenCentreGroupedByTexture)
{
    // One set of three elements at 1, 0 and -1, each with its own texture.
    GFlareSet& set = world.flareSets[2];
    // Set 2 is built with a single element, so it is resized before the three test elements are
    // written.
    set.SetCount(3);
    const float white[3] = {1, 1, 1};
    const float positions[3] = {1.0f, 0.0f, -1.0f};
    for (int e = 0; e < 3; ++e) {
        set.elements[e].Init("lf_wheel", positions[e], 0.1f, white, 1.0f);
        // Replaces the texture that came with the name by a number of its own for each element.
        // The three elements share one name and could not be told apart in the log otherwise.
        set.elements[e].texture = 100 + e;
    }
    // The first light is off centre with size factor 2, the second straight ahead with factor 1.
    // Their differing intensities, 1.3 and 0.5, show which sprite belongs to which light.
    view->AddFlare({20, 10, -40}, {1, 0.5f, -2}, 1, 2, 1.3f, {1, 0.5f, 0.25f}, 2.0f, nullptr);
    view->AddFlare({0, 0, -40}, {0, 0, -4}, 2, 2, 0.5f, {1, 0.5f, 0.25f}, 1.0f, nullptr);
    world.RenderLF(view);

    // One bind per element, both lights' sprites under it; the newest light first.
    const std::vector<std::string> expected = {"overlay", "tex100", "sprite", "sprite", "tex101", "sprite",
                                               "sprite",  "tex102", "sprite", "sprite", "/overlay"};
    EXPECT_EQ(rend.events, expected);
    ASSERT_EQ(rend.sprites.size(), 6u);
    // Sprites come two to an element, so the second light has the even indices and the first the
    // odd ones. Along the axis, position 1 lies on the light, 0 at the screen centre, and -1
    // opposite the light.
    const struct {
        int sprite;
        GVector centre;
        float halfSize;
        GVector colour;
        float alpha;
    } cases[] = {
        // The light projects to (-2.2 x / z, -2.2 y / z) = (1.1, 0.55) on the plane at -2.2.
        {1, {1.1f, 0.55f, -2.2f}, 0.4f, {1.0f, 0.5f, 0.25f}, 1.3f},   // brightest component held at 1
        {3, {0.0f, 0.0f, -2.2f}, 0.4f, {1.0f, 0.5f, 0.25f}, 1.3f},
        {5, {-1.1f, -0.55f, -2.2f}, 0.4f, {1.0f, 0.5f, 0.25f}, 1.3f},
        {0, {0.0f, 0.0f, -2.2f}, 0.2f, {0.5f, 0.25f, 0.125f}, 0.5f},   // the light straight ahead
    };
    // An element size of 0.1 gives a half size of 0.4 at factor 2 and 0.2 at factor 1. At
    // intensity 1.3 the colour is scaled back until its largest component is 1, but alpha keeps
    // the 1.3.
    for (const auto& c : cases) {
        const FlareRend::Sprite& s = rend.sprites[c.sprite];
        EXPECT_NEAR(s.centre.x, c.centre.x, 1e-5f) << c.sprite;
        EXPECT_NEAR(s.centre.y, c.centre.y, 1e-5f) << c.sprite;
        EXPECT_FLOAT_EQ(s.centre.z, c.centre.z) << c.sprite;
        EXPECT_FLOAT_EQ(s.halfSize, c.halfSize) << c.sprite;
        EXPECT_FLOAT_EQ(s.colour.x, c.colour.x) << c.sprite;
        EXPECT_FLOAT_EQ(s.colour.y, c.colour.y) << c.sprite;
        EXPECT_FLOAT_EQ(s.colour.z, c.colour.z) << c.sprite;
        EXPECT_FLOAT_EQ(s.alpha, c.alpha) << c.sprite;
    }
}

// Covers the order in which queued coronas are drawn, the emptying of the queue, and its limit.
TEST_F(FlareTest, CoronasDrawInTwoPassesAndStopAtAThousand)
{
    world.glowTexture = 77;
    // The corona for pass 1 is queued first, so drawing in plain queue order would put it ahead of
    // the other two. Its alpha of 0.25 also differs from theirs.
    view->AddCorona({0, 0, -5}, 1, 0, 0, 0.5f, 1, 0.25f);
    view->AddCorona({1, 0, -5}, 0, 1, 0, 0.5f, 0, 1.0f);
    view->AddCorona({2, 0, -5}, 0, 0, 1, 0.5f, 0, 1.0f);
    world.RenderLF(view);
    // The texture is bound once for both passes, and the blend mode changes only between them.
    const std::vector<std::string> expected = {"world", "tex77", "corona", "corona", "blend2", "corona", "/world"};
    EXPECT_EQ(rend.events, expected);
    ASSERT_EQ(rend.sprites.size(), 3u);
    EXPECT_EQ(rend.sprites[0].centre.x, 1.0f);   // pass 0 in queue order
    EXPECT_EQ(rend.sprites[1].centre.x, 2.0f);
    EXPECT_EQ(rend.sprites[2].centre.x, 0.0f);   // then pass 1
    EXPECT_EQ(rend.sprites[2].alpha, 0.25f);
    EXPECT_EQ(rend.sprites[2].halfSize, 0.5f);

    // Apply empties the queue for the next frame. The loop below depends on that, because it
    // counts from zero up to the limit.
    view->Apply();
    EXPECT_EQ(view->coronaCount, 0);
    // Offers one corona more than fits. The x coordinate carries the index, so the last slot shows
    // that the extra one was dropped and did not overwrite it.
    for (int i = 0; i <= GView::kMaxCoronas; ++i) view->AddCorona({float(i), 0, -5}, 1, 1, 1, 1, 0, 1);
    EXPECT_EQ(view->coronaCount, GView::kMaxCoronas);
    EXPECT_EQ(view->coronas[GView::kMaxCoronas - 1].centre.x, float(GView::kMaxCoronas - 1));
}

// A frame's drawing offers the sun as flare set 0 with the cosine between the camera's line of
// sight and the sun as its intensity; a sun beside or behind the camera leaves no flare.
TEST_F(FlareTest, DrawingOffersTheSunsFlareWhenTheCameraFacesIt)
{
    // The camera looks along +x with z up; its rows are its axes, the third pointing back.
    Matrix34 pose = IdentityMatrix34();
    const float rows[9] = {0, -1, 0, 0, 0, 1, -1, 0, 0};
    std::copy(rows, rows + 9, pose.R.m);
    view->SetPose(pose);
    // viewDir is toSun expressed in the camera's axes and is left empty where no flare is
    // expected.
    struct Case {
        const char* what;
        GVector toSun;
        int sun;
        float intensity;   // 0: no flare left after the frame
        GVector viewDir;
    };
    // For the sun at (0.6, 0, 0.8) the cosine with the line of sight along +x is 0.6. The rows of
    // the pose turn it into (0, 0.8, -0.6), where the negative z means ahead.
    const Case cases[] = {
        {"straight ahead", {1, 0, 0}, 1, 1.0f, {0, 0, -1}},
        {"ahead and high", {0.6f, 0, 0.8f}, 1, 0.6f, {0, 0.8f, -0.6f}},
        {"overhead", {0, 0, 1}, 1, 0.0f, {}},
        {"behind and high", {-0.6f, 0, 0.8f}, 1, 0.0f, {}},
        {"ahead, level without sun", {1, 0, 0}, 0, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Moving the clock on makes the sun's flare from the case before out of date, so it cannot
        // pass for one offered in this frame.
        clock += 1.0f;
        rend.sprites.clear();
        world.context.level.sun = c.sun;
        world.lightDirection[0] = c.toSun.x;
        world.lightDirection[1] = c.toSun.y;
        world.lightDirection[2] = c.toSun.z;
        world.Draw();
        const GFlareInstance* f = Find(world.sunFlareKey);
        if (c.intensity == 0.0f) {
            // The list must be empty, not merely lack a new offer: a flare left by an earlier case
            // has to be returned during this frame.
            EXPECT_EQ(Active(), 0);
            EXPECT_TRUE(rend.sprites.empty());
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Active(), 1);
        EXPECT_EQ(f->set, 0);
        EXPECT_NEAR(f->intensity, c.intensity, 1e-5f);
        EXPECT_NEAR(f->viewDir.x, c.viewDir.x, 1e-5f);
        EXPECT_NEAR(f->viewDir.y, c.viewDir.y, 1e-5f);
        EXPECT_NEAR(f->viewDir.z, c.viewDir.z, 1e-5f);
        // The flare is placed 10000 units along the direction to the sun, and the camera stands at
        // the origin, so the direction scales straight into a position.
        EXPECT_NEAR(f->position.x, 10000.0f * c.toSun.x, 0.01f);
        EXPECT_NEAR(f->position.z, 10000.0f * c.toSun.z, 0.01f);
        EXPECT_EQ(f->node, nullptr);
        EXPECT_EQ(f->drawnTime, clock);
        EXPECT_FALSE(rend.sprites.empty());
    }
}

// With the lens setting off, an offered flare gets no instance. For the corona only the drawing is
// checked, and it must not even open a sprite pass.
TEST_F(FlareTest, LensOffQueuesAndDrawsNothing)
{
    rend.SetLens(0);
    Offer(1);
    EXPECT_EQ(Active(), 0);
    view->AddCorona({0, 0, -5}, 1, 1, 1, 1, 0, 1);
    world.RenderLF(view);
    EXPECT_TRUE(rend.events.empty());
    EXPECT_TRUE(rend.sprites.empty());
}

// ---- the objects ----

struct FlareLightTest : FlareTest {
    // A node of the object whose renderer matrix puts it `distance` units ahead of the camera.
    GNode* Place(GObject* object, float distance)
    {
        auto* n = new GNode(&world.context);
        n->SetObject(object);
        n->SetLocalMatrix(WorldFixture::Translation(0, 0, -distance));
        world.AddRoot(n);
        n->PlaceObjects(nullptr, nullptr);
        // Comes after the placement, so that the node ends up with the matrix item stored here.
        Move(n, distance);
        return n;
    }
    // Stores a new matrix and points the node at it, leaving the node's own local matrix as it
    // was. Only what is read through matrixIndex sees the new distance.
    void Move(GNode* n, float distance)
    {
        // Without clearing, the translation would be combined with the one pushed by an earlier
        // call, and the distances would add up.
        rend.ClearMatrixStack();
        rend.PushMatrix(WorldFixture::Translation(0, 0, -distance), 0);
        n->matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
    }
    // Hands back a plain pointer. It goes either to a node through Place or to an explicit
    // Release, depending on the test.
    template <typename T>
    T* Loaded(const std::vector<uint8_t>& payload)
    {
        auto* object = new T(&world.context);
        GChunkStream stream(payload);
        EXPECT_EQ(object->Load(stream), 1);
        return object;
    }
};

// Restart marks the start of the flash at the current clock, and each Draw then offers a flare
// whose strength v falls from 1 to 0 in 0.25 s.
TEST_F(FlareLightTest, FlashFadesOverAQuarterSecondAndEndsWhenTheClockGoesBack)
{
    auto* flash = new GFlashLight(&world.context);
    flash->BindResources(nullptr);
    GNode* node = Place(flash, 30.0f);   // s = 15 / 30 = 0.5
    clock = 10.0f;
    flash->Restart();
    // Half way, at 10.125, v is 0.5, so the intensity is 0.7 x 0.5 x 2 = 0.7 and the size factor
    // 1.5 x 0.5 = 0.75. The third frame lies just past the end.
    const struct {
        float clock;
        bool shown;
        float v;
    } frames[] = {{10.0f, true, 1.0f}, {10.125f, true, 0.5f}, {10.2501f, false, 0.0f}, {10.5f, false, 0.0f}};
    for (const auto& f : frames) {
        clock = f.clock;
        flash->Draw(view, node);
        GFlareInstance* i = Find(flash->flareKey);
        ASSERT_NE(i, nullptr);
        // No drawing of the view takes place between frames, so the instance stays in the list
        // once made. Whether this frame offered it shows only in refreshTime.
        EXPECT_EQ(i->refreshTime == clock, f.shown) << f.clock;
        if (!f.shown) continue;
        EXPECT_EQ(i->set, 6);
        EXPECT_NEAR(i->intensity, 0.7f * 0.5f * (2.0f * f.v + 1.0f), kFast) << f.clock;
        EXPECT_NEAR(i->sizeFactor, (f.v + 1.0f) * 0.5f, kFast) << f.clock;
        EXPECT_EQ(i->node, node);
    }

    // Set back during a flash: this frame shows v = 1.4, the next nothing.
    clock = 10.0f;
    flash->Restart();
    flash->Draw(view, node);
    // The clock is now 0.1 s before the start, so v = 1 + 0.1 / 0.25 = 1.4, more than a
    // forward-running flash can reach.
    clock = 9.9f;
    flash->Draw(view, node);
    EXPECT_NEAR(Find(flash->flareKey)->sizeFactor, 2.4f * 0.5f, kFast);
    EXPECT_FLOAT_EQ(Find(flash->flareKey)->intensity, 1.3f);   // 0.7 x 0.5 x 3.8, capped
    // The clock is still before the start, but the earlier step back has ended the flash, so
    // nothing is offered.
    clock = 9.95f;
    flash->Draw(view, node);
    EXPECT_NE(Find(flash->flareKey)->refreshTime, clock);

    // Near the camera m stops at 1.1; at the camera itself nothing is offered.
    Move(node, 10.0f);
    clock = 20.0f;
    flash->Restart();
    flash->Draw(view, node);
    // At 10 units s is 15 / 10 = 1.5, and the size factor uses it in full: (1 + 1) x 1.5 = 3. The
    // tolerance is widened because the error grows with the value.
    EXPECT_NEAR(Find(flash->flareKey)->sizeFactor, 2.0f * 1.5f, 6.0f * kFast);
    // At distance 0 the ratio 15 / distance has no value. The flash is only 0.01 s old here, so it
    // is the distance and not its age that stops the offer.
    Move(node, 0.0f);
    clock = 20.01f;
    flash->Draw(view, node);
    EXPECT_NE(Find(flash->flareKey)->refreshTime, clock);
}

// Checks the handover by distance: far away only a corona, in between both at half strength, and
// close up only a flare.
TEST_F(FlareLightTest, FadingLightTradesItsCoronaForAFlareAsTheCameraComesNear)
{
    kdata::KFadingLightDesc d;
    d.colour = {1.0f, 0.5f, 0.25f};
    d.radius = 0.5f;
    d.intensity = 2.0f;
    // The low byte picks flare set 5, as the instance's set confirms below.
    d.flareFlags = 5 | 0x100;
    auto* light = Loaded<GFadingLight>(kdata::FadingLightPayload(d));
    // The box extends a hundredth of the radius: 0.5 / 100 = 0.005.
    EXPECT_FLOAT_EQ(light->box.maximum.x, 0.005f);
    GNode* node = Place(light, 200.0f);
    GLightColour* level = LightColourOf(node);
    // The level belongs to the node, not to the light. In the expected values below it scales the
    // flare's intensity and size, while the corona does not depend on it.
    level->colour[0] = 0.8f;

    // The flare's share f fits (150 - distance) / 120: 60 / 120 = 0.5 at 90 units and 130 / 120 at
    // 20. At 200 units it would be negative, so there is no flare. Draw returns 1 only in that
    // case.
    const struct {
        float distance;
        int result;
        float coronaScale;   // of colour x intensity; negative: no corona
        float f;             // negative: no flare
    } cases[] = {{200.0f, 1, 1.0f, -1.0f}, {90.0f, 0, 0.5f, 0.5f}, {20.0f, 0, -1.0f, 130.0f / 120.0f}};
    for (const auto& c : cases) {
        clock += 1.0f;
        // Apply is not called between cases, so the corona queue is emptied by hand.
        view->coronaCount = 0;
        Move(node, c.distance);
        EXPECT_EQ(light->Draw(view, node), c.result) << c.distance;
        if (c.coronaScale < 0.0f) {
            EXPECT_EQ(view->coronaCount, 0) << c.distance;
        } else {
            ASSERT_EQ(view->coronaCount, 1) << c.distance;
            const GCorona& k = view->coronas[0];
            EXPECT_NEAR(k.colour[0], 2.0f * c.coronaScale, kFast) << c.distance;
            EXPECT_NEAR(k.colour[1], 1.0f * c.coronaScale, kFast) << c.distance;
            EXPECT_NEAR(k.colour[2], 0.5f * c.coronaScale, kFast) << c.distance;
            EXPECT_EQ(k.halfSize, 4.0f);
            EXPECT_EQ(k.pass, 0);
            EXPECT_NEAR(k.centre.z, -c.distance, 1e-3f);
        }
        GFlareInstance* i = Find(level->lightIndex);
        if (c.f < 0.0f) {
            // A null result can be expected only because this case runs first. Once a nearer case
            // has made the instance, it stays in the list for the rest of the test.
            EXPECT_EQ(i, nullptr) << c.distance;
            continue;
        }
        ASSERT_NE(i, nullptr) << c.distance;
        EXPECT_EQ(i->refreshTime, clock);
        EXPECT_EQ(i->set, 5);
        // At 90 units the intensity is 0.5 x 0.8 x 2 = 0.8. At 20 units it would be about 1.73 and
        // is held at 1.3, while the size factor is not capped and reaches about 2.53.
        EXPECT_NEAR(i->intensity, std::min(c.f * 0.8f * 2.0f, 1.3f), kFast) << c.distance;
        EXPECT_NEAR(i->sizeFactor, (2.0f * c.f + 1.0f) * 0.5f * 0.8f * 2.0f, kFast) << c.distance;
    }

    // Hidden: nothing at any distance.
    light->record.flareFlags |= 0x200;
    view->coronaCount = 0;
    for (float distance : {200.0f, 90.0f, 20.0f}) {
        clock += 1.0f;
        Move(node, distance);
        light->Draw(view, node);
        // The instance from the cases above is still in the list, so a hidden light is recognised
        // by a refreshTime that no longer follows the clock.
        EXPECT_NE(Find(level->lightIndex)->refreshTime, clock);
    }
    EXPECT_EQ(view->coronaCount, 0);
}

// The node's level goes into the corona's alpha and leaves the colour alone.
TEST_F(FlareLightTest, PointLightCoronaFollowsTheLevelAndPicksItsPass)
{
    kdata::KPointLightDesc d;
    // This is the only flag set, and the corona is expected in pass 1 because of it.
    d.pointFlags = 0x400;
    d.colour = {0.2f, 0.4f, 0.6f};
    d.size = 1.5f;
    d.intensity = 0.5f;
    auto* light = Loaded<GPointLight>(kdata::PointLightPayload(d));
    EXPECT_FLOAT_EQ(light->box.minimum.z, -1.5f);
    GNode* node = Place(light, 12.0f);
    // A level of 0 still queues a corona, with alpha 0. A level of 0.6 gives an alpha of 0.5 x 0.6
    // = 0.3.
    for (float level : {0.0f, 0.6f}) {
        view->coronaCount = 0;
        light->GetColourData(node)[0] = level;
        light->Draw(view, node);
        ASSERT_EQ(view->coronaCount, 1);
        const GCorona& k = view->coronas[0];
        EXPECT_FLOAT_EQ(k.colour[3], 0.5f * level);
        EXPECT_FLOAT_EQ(k.colour[2], 0.6f);
        EXPECT_EQ(k.halfSize, 1.5f);
        EXPECT_EQ(k.pass, 1);
    }
}

TEST_F(FlareLightTest, BillboardQueuesOneParticleAlongTheNodesAxis)
{
    auto* light = new GBillboardLight(&world.context);
    for (float w : light->words) EXPECT_EQ(w, 0.0f);
    // The type reads nothing it depends on from the chunk: an empty payload loads with success,
    // and the words are filled in by hand further down.
    GChunkStream empty(std::vector<uint8_t>{});
    EXPECT_EQ(light->Load(empty), 1);
    light->BindResources(nullptr);
    ASSERT_GE(light->materialId, 0);
    EXPECT_EQ(rend.Material(light->materialId).Kind(), 10);
    // Four words for the colour, then the length of 4 and the width of 0.6.
    const float words[6] = {1.0f, 0.8f, 0.5f, 1.0f, 4.0f, 0.6f};
    std::copy(words, words + 6, light->words);
    GNode* node = Place(light, 10.0f);
    light->Draw(view, node);
    ASSERT_EQ(rend.ParticleCount(), 1);
    const GRendParticle& p = rend.Particle(0);
    // The particle is centred on the node at z = -10 and reaches half the length of 4 to either
    // side, giving -8 and -12. Its size is half the width, 0.3.
    EXPECT_FLOAT_EQ(p.position.z, -8.0f);
    EXPECT_FLOAT_EQ(p.end.z, -12.0f);
    EXPECT_FLOAT_EQ(p.size, 0.3f);
    EXPECT_FLOAT_EQ(p.colour[1], 0.8f);
}

TEST_F(FlareLightTest, FactoryMakesEachTypeAndLoadersRefuseShortPayloads)
{
    for (int type : {kObjFlashLight, kObjFadingLight, kObjPointLight, kObjBillboardLight}) {
        GObject* made = chunkfactory::Create(type, &world.context);
        ASSERT_NE(made, nullptr) << type;
        EXPECT_EQ(made->GetType(), type);
        EXPECT_TRUE(made->IsKindOf(kObjAnimated));
        // The clone is freed by the unique_ptr, while the object from the factory is let go
        // through Release.
        std::unique_ptr<GObject> copy(made->Clone());
        EXPECT_EQ(copy->GetType(), type);
        made->Release();
    }
    for (GObject* object : std::initializer_list<GObject*>{new GFadingLight(&world.context),
                                                           new GPointLight(&world.context)}) {
        ClearWarnings();
        // 23 zero bytes are too few for either record, so both loads must return 0 and leave a
        // warning.
        GChunkStream shortStream(std::vector<uint8_t>(23, 0));
        EXPECT_EQ(object->Load(shortStream), 0) << object->GetType();
        EXPECT_NE(Warnings(), "") << object->GetType();
        object->Release();
    }

    // A flare set beyond the eight is reported at load and never drawn.
    ClearWarnings();
    kdata::KFadingLightDesc d;
    d.flareFlags = 40;
    // Loaded expects a result of 1, so the unknown set brings a warning but does not make the load
    // fail.
    auto* odd = Loaded<GFadingLight>(kdata::FadingLightPayload(d));
    EXPECT_NE(Warnings().find("flare set 40"), std::string::npos);
    auto* copy = static_cast<GFadingLight*>(odd->Clone());
    // The clone keeps the 40 exactly as it was loaded, so neither loading nor copying replaces it
    // with a valid set.
    EXPECT_EQ(copy->record.flareFlags, 40u);
    EXPECT_EQ(copy->box.maximum.x, odd->box.maximum.x);
    copy->Release();
    odd->Release();
}

} // namespace
