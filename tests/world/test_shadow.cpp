// Projected shadows: the direction tables, models shared by key and their strips, and what Calc
// hands the receivers and the renderer frame after frame.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "kdata/KTextureFolder.h"
#include "kdata/KShadowWriter.h"
#include "render/image/GTextureRecord.h"
#include "render/image/TextManager.h"
#include "support/EngineTest.h"
#include "world/CControl.h"
#include "world/GNodeData.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {

using kdata::KShadowModelDesc;

// Hands out texture handles from `next` on and keeps what each upload received.
class ShadowRend : public WorldRend {
public:
    int CreateTextures(int* textures, int, int count) override
    {
        for (int i = 0; i < count; ++i) textures[i] = next++;
        return 1;
    }
    int UploadTextureLevels(int texture, const GTextureRecord* record, const GTextureImage* image,
                            uint8_t* pixels) override
    {
        uploads.push_back({texture, record->kind, image->pixelType,
                           std::vector<uint8_t>(pixels, pixels + image->width * image->height)});
        return 1;
    }
    void DeleteTextures(const int* textures, int count) override
    {
        for (int i = 0; i < count; ++i) deleted.push_back(textures[i]);
    }
    struct Upload {
        int texture, kind, pixelType;
        std::vector<uint8_t> level0;
    };
    int next = 200;
    std::vector<Upload> uploads;
    std::vector<int> deleted;
};


// Ground that takes every volume offered: it keeps the last one and appends `perOffer` vertices
// of full strength.
class Ground : public TestObject {
public:
    Ground(GWorldContext* app, GShadow* s) : TestObject(app), shadow(s) {}
    int ReceiveShadow(const GShadowVolume& v, const GVector* c, GNode*) override
    {
        ++offers;
        volume = v;
        for (int i = 0; i < 8; ++i) corners[i] = c[i];
        for (int i = 0; i < perOffer; ++i)
            if (!shadow->lists.Append({static_cast<float>(offers), 0.0f, 0.0f}, 0.5f, 0.5f, 1.0f)) return 0;
        return shadow->lists.Full() ? 0 : 1;
    }
    GShadow* shadow;
    int perOffer = 3;
    int offers = 0;
    GShadowVolume volume{};
    GVector corners[8]{};
};

// A truck as the shadows see it.
class Truck : public CControl {
public:
    int IsKindOf(int type) const override { return type == kCar; }
    void ShadowPlacement(GVector& o, float& clipMin, float& clipMax) const override
    {
        o = offset;
        clipMin = -1.0f;
        clipMax = 30.0f;
    }
    GVector offset{0.0f, 2.0f, 0.0f};
};

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A world with a view at the origin looking along -z, a sun, a ground root under it that takes
// every shadow, a texture folder with a strip of a unit box and a shadow system over them.
struct ProjectedShadowTest : testsupport::WarningLogTest {
    void SetUp() override
    {
        WarningLogTest::SetUp();
        folder = testsupport::FreshDir("shadow strips");
        owner.folder = folder.string();
        world.context.rend = &rend;
        world.context.shadow = &shadow;
        world.context.mesh.textures = &textures;
        for (float& a : world.context.ambient) a = 0.0f;
        shadow.app = &world.context;
        shadow.InitTables();
        shadow.ReadConfig();
        view = world.AddView(nullptr);
        view->SetPose(IdentityMatrix34());
        view->SetFov(90.0f);
        view->SetViewport(0, 0, 100, 100);
        world.CreateGlobalLight();
        SetSun({0.0f, 0.0f, 1.0f});
        ground = new Ground(&world.context, &shadow);
        GNode* g = new GNode(&world.context);
        g->SetObject(ground);
        g->boxCentre = {0.0f, 0.0f, -60.0f};
        g->boxHalf = {200.0f, 200.0f, 60.0f};
        g->radius = 300.0f;
        g->flags |= kNodeBoxValid;
        world.AddRoot(g);
        box.name = "sh_box";
        box.level = 1;
        box.frameSize = 8;
        box.boxes = {{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}};
    }
    void TearDown() override
    {
        world.Clear();
        WarningLogTest::TearDown();
    }

    void SetSun(GVector d)
    {
        d.Normalize();
        Matrix34 m = IdentityMatrix34();
        m.R.m[6] = d.x, m.R.m[7] = d.y, m.R.m[8] = d.z;
        world.globalLight->SetLocalMatrix(m);
    }
    // Writes the model's strip and lets the texture manager find it.
    void WriteStrip(const KShadowModelDesc& d)
    {
        ASSERT_FALSE(kdata::WriteShadowStrip(folder.string(), d.name, kdata::DrawShadowStrip(d)).empty());
        textures.ScanTextureFolders();
    }
    // A root at `at` carrying a caster of the model.
    GNode* Caster(const GVector& at, const KShadowModelDesc& d)
    {
        auto* n = new GNode(&world.context);
        n->SetObject(new TestObject(&world.context));
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        n->SetLocalMatrix(m);
        std::vector<uint8_t>& payload = payloads[d.name];
        if (payload.empty()) payload = kdata::ShadowModelPayload(d, kdata::DrawShadowStrip(d));
        auto* c = new GShadowCaster(&world.context);
        EXPECT_EQ(c->Setup(payload.data(), payload.data() + 48), 1);
        n->AddData(c);
        n->flags |= kNodeShadowCaster;
        world.AddRoot(n);
        return n;
    }
    static GShadowCaster* Of(GNode* n) { return static_cast<GShadowCaster*>(n->FindData(GNodeData::kShadowCaster)); }
    void Move(GNode* n, const GVector& at)
    {
        Matrix34 m = n->local;
        m.t = at;
        n->SetLocalMatrix(m);
    }
    // One frame: the casters are queued and projected for the view.
    void Frame(std::initializer_list<GNode*> casters)
    {
        view->Update(0.0f, 900.0f);
        world.CullNodes(view);
        shadow.BeginFrame();
        for (GNode* n : casters) shadow.QueueCaster(view, n, Of(n));
        shadow.Calc(view);
    }
    float Alpha(int vertex) const { return shadow.lists.Alpha(vertex); }

    std::filesystem::path folder;
    kdata::KFolderTextures owner;
    TextManager textures{&owner};
    ShadowRend rend;
    GShadow shadow;
    GWorld world;
    GView* view = nullptr;
    Ground* ground = nullptr;
    KShadowModelDesc box;
    std::map<std::string, std::vector<uint8_t>> payloads;
};

TEST(ShadowTables, EveryLevelHasItsFramesAndThreshold)
{
    struct Case {
        int directions, general, symmetric;
        float threshold;
    };
    const Case cases[10] = {{12, 6, 6, 0.44721f},      {42, 21, 19, 0.85065f},   {92, 46, 46, 0.93267f},
                            {162, 81, 63, 0.96194f},   {252, 126, 122, 0.97558f}, {362, 181, 151, 0.98302f},
                            {492, 246, 242, 0.98752f}, {642, 321, 255, 0.99044f}, {812, 406, 388, 0.99244f},
                            {1002, 501, 383, 0.99388f}};
    GShadow shadow;
    shadow.InitTables();
    for (int level = 0; level < 10; ++level) {
        const GShadow::LevelTables& t = shadow.Tables(level);
        const Case& c = cases[level];
        ASSERT_EQ(static_cast<int>(t.directions.size()), c.directions) << level;
        EXPECT_EQ(t.generalFrameCount, c.general) << level;
        EXPECT_EQ(t.symmetricFrameCount, c.symmetric) << level;
        EXPECT_NEAR(t.threshold, c.threshold, 2e-5f) << level;
        // A direction and its opposite share one general image, mirrored for one of them.
        for (int k = 0; k < c.directions; ++k) {
            const GVector& d = t.directions[k];
            for (int l = 0; l < c.directions; ++l)
                if (Dot(d, t.directions[l]) < -0.9995f) {
                    EXPECT_EQ(t.generalFrames[k].frame, t.generalFrames[l].frame) << level << " " << k;
                    EXPECT_NE(t.generalFrames[k].mirrored, t.generalFrames[l].mirrored) << level << " " << k;
                }
        }
    }
}

TEST_F(ProjectedShadowTest, SunOrStraightDownAsShadowDirSays)
{
    WriteStrip(box);
    GNode* c = Caster({0.0f, 0.0f, -20.0f}, box);
    shadow.LoadTextures();
    const GVector sun{0.6f, 0.0f, 0.8f};
    SetSun(sun);
    struct Case {
        float shadowDir;
        GVector away;   // the direction the shadow runs
    } cases[] = {{0.0f, {0.0f, 0.0f, -1.0f}}, {1.0f, {-0.6f, 0.0f, -0.8f}}, {7.0f, {-0.6f, 0.0f, -0.8f}}};
    for (const Case& k : cases) {
        world.context.level.shadowDir = k.shadowDir;
        Frame({});   // nothing kept from the case before
        const int before = ground->offers;
        Frame({c});
        ASSERT_EQ(ground->offers, before + 1) << k.shadowDir;
        GVector w = ground->volume.planeNormals[2];
        const float far = 1.0f / std::sqrt(w.LengthSq());
        w.Normalize();
        EXPECT_NEAR(w.x, k.away.x, 1e-4f) << k.shadowDir;
        EXPECT_NEAR(w.z, k.away.z, 1e-4f) << k.shadowDir;
        EXPECT_NEAR(far, 15.0f, 1e-3f);   // no race: from the caster (w 0) to 15 units along the light
        EXPECT_NEAR(Dot(ground->volume.planeNormals[2], {0.0f, 0.0f, -20.0f}) + ground->volume.planeDistances[2], 0.0f,
                    1e-4f);
        EXPECT_NEAR(ground->volume.directions[2].z, k.away.z, 1e-4f);
        // The far face's corners lie 15 units further down the light than the near face's.
        EXPECT_NEAR(ground->corners[0].z - ground->corners[4].z, 15.0f * k.away.z, 1e-3f);
    }
}

TEST_F(ProjectedShadowTest, FadeFollowsDistanceValAndAmbient)
{
    WriteStrip(box);
    struct Case {
        float distance, val, ambient;
        float fade;   // -1: no shadow
    } cases[] = {{50.0f, 0.0f, 0.0f, 1.0f},  {100.0f, 0.0f, 0.0f, 0.5f}, {100.0f, 0.0f, 0.5f, 0.25f},
                 {60.0f, 0.0f, 1.0f, 0.0f},  {60.0f, 1.0f, 1.0f, 1.0f},  {100.0f, 1.0f, 0.7f, 0.5f},
                 {124.0f, 1.0f, 0.0f, 0.02f}, {126.0f, 1.0f, 0.0f, -1.0f}};
    GNode* c = Caster({0.0f, 0.0f, -50.0f}, box);
    shadow.LoadTextures();
    for (const Case& k : cases) {
        shadow.val = k.val;
        for (float& a : world.context.ambient) a = k.ambient;
        Move(c, {0.0f, 0.0f, -k.distance});
        const int before = ground->offers;
        Frame({c});
        if (k.fade < 0.0f) {
            EXPECT_EQ(ground->offers, before) << k.distance;
            EXPECT_EQ(shadow.lists.vertexCount, 0);
            continue;
        }
        ASSERT_EQ(ground->offers, before + 1) << k.distance;
        ASSERT_EQ(shadow.lists.vertexCount, 3);
        EXPECT_NEAR(Alpha(0), k.fade, 1e-4f) << k.distance << " " << k.val << " " << k.ambient;
        EXPECT_NEAR(shadow.Fade(k.distance * k.distance), k.fade, 1e-4f);
    }
}

TEST_F(ProjectedShadowTest, StillCasterKeepsItsTrianglesUntilItMovesOrTheLightTurns)
{
    WriteStrip(box);
    GNode* still = Caster({0.0f, 0.0f, -20.0f}, box);
    GNode* moving = Caster({5.0f, 0.0f, -20.0f}, box);
    shadow.LoadTextures();
    ground->perOffer = 3;
    Frame({moving, still});
    ASSERT_EQ(ground->offers, 2);
    // Order of projection: the queue's, so "moving" came first.
    ASSERT_EQ(shadow.BatchLength(), 4);
    const uint16_t stillTexture = shadow.Batches()[2];
    const float stillMark = shadow.lists.positions[3].x;

    Move(moving, {5.4f, 0.0f, -20.0f});   // 0.4 units: projected again
    Frame({moving, still});
    EXPECT_EQ(ground->offers, 3);
    EXPECT_TRUE(Of(still)->reused);
    EXPECT_FALSE(Of(moving)->reused);
    // The kept triangles moved to the front, the new ones follow.
    ASSERT_EQ(shadow.BatchLength(), 4);
    EXPECT_EQ(shadow.Batches()[0], stillTexture);
    EXPECT_EQ(shadow.Batches()[1], 3);
    EXPECT_EQ(shadow.lists.vertexCount, 6);
    EXPECT_EQ(shadow.lists.positions[0].x, stillMark);
    EXPECT_EQ(shadow.lists.positions[3].x, 3.0f);
    EXPECT_EQ(rend.shadows.runWords, 4);
    EXPECT_EQ(rend.shadows.vertexCount, 6);

    Move(moving, {5.5f, 0.0f, -20.0f});   // 0.1 units: both kept
    Frame({moving, still});
    EXPECT_EQ(ground->offers, 3);
    EXPECT_EQ(shadow.lists.vertexCount, 6);

    // The light turns by 5.6 degrees: kept; by 5.8: projected again.
    const float kDegree = 3.14159265f / 180.0f;
    SetSun({std::sin(5.6f * kDegree), 0.0f, std::cos(5.6f * kDegree)});
    Frame({moving, still});
    EXPECT_EQ(ground->offers, 3);
    SetSun({std::sin(5.8f * kDegree), 0.0f, std::cos(5.8f * kDegree)});
    Frame({moving, still});
    EXPECT_EQ(ground->offers, 5);

    // A frame without the caster: the next one projects it anew.
    Frame({});
    Frame({still});
    EXPECT_EQ(ground->offers, 6);
}

TEST_F(ProjectedShadowTest, EachViewOfAFrameProjectsIntoListsOfItsOwn)
{
    WriteStrip(box);
    GNode* c = Caster({0.0f, 0.0f, -20.0f}, box);
    shadow.LoadTextures();
    Frame({c});
    // A second view in the same frame queues the caster again.
    shadow.QueueCaster(view, c, Of(c));
    shadow.Calc(view);
    EXPECT_EQ(ground->offers, 2);
    EXPECT_EQ(shadow.lists.vertexCount, 3);
    EXPECT_EQ(shadow.BatchLength(), 2);
    // The next frame still keeps what the last view projected.
    Frame({c});
    EXPECT_EQ(ground->offers, 2);
    EXPECT_EQ(shadow.lists.vertexCount, 3);
}

TEST_F(ProjectedShadowTest, TruckOffsetsItsShadowAndClipsItsOwnRange)
{
    WriteStrip(box);
    GNode* c = Caster({0.0f, 0.0f, -20.0f}, box);
    shadow.LoadTextures();
    Truck truck;
    Matrix34 turned = IdentityMatrix34();   // the truck's y axis points along world -x
    turned.R.m[0] = 0.0f, turned.R.m[1] = 1.0f;
    turned.R.m[3] = -1.0f, turned.R.m[4] = 0.0f;
    turned.t = {0.0f, 0.0f, -20.0f};
    c->SetLocalMatrix(turned);
    c->SetController(&truck);
    world.context.level.raceRunning = 1;
    Frame({c});
    ASSERT_EQ(ground->offers, 1);
    const GShadowVolume& v = ground->volume;
    // Straight down: w 0 one unit above the shifted point, 1 at 30 below it.
    EXPECT_NEAR(Dot(v.planeNormals[2], {-2.0f, 0.0f, -19.0f}) + v.planeDistances[2], 0.0f, 1e-4f);
    EXPECT_NEAR(Dot(v.planeNormals[2], {-2.0f, 0.0f, -50.0f}) + v.planeDistances[2], 1.0f, 1e-4f);
    c->SetController(nullptr);

    // A plain object while a race runs reaches 2 units above itself.
    Move(c, {0.0f, 0.0f, -30.0f});
    Frame({c});
    EXPECT_NEAR(Dot(ground->volume.planeNormals[2], {0.0f, 0.0f, -28.0f}) + ground->volume.planeDistances[2], 0.0f, 1e-4f);
}

TEST_F(ProjectedShadowTest, EqualKeysShareOneModelAndOneSetOfTextures)
{
    WriteStrip(box);
    GNode* a = Caster({0.0f, 0.0f, -20.0f}, box);
    GNode* b = Caster({4.0f, 0.0f, -20.0f}, box);
    KShadowModelDesc other = box;
    other.name = "sh_other";
    WriteStrip(other);
    GNode* c = Caster({-4.0f, 0.0f, -20.0f}, other);
    ASSERT_EQ(Of(a)->modelId, Of(b)->modelId);
    EXPECT_NE(Of(a)->modelId, Of(c)->modelId);
    EXPECT_EQ(shadow.ModelRefs(Of(a)->modelId), 2);
    shadow.LoadTextures();
    const int frames = kdata::ShadowFrameCount(0, 1);
    ASSERT_EQ(static_cast<int>(rend.uploads.size()), 2 * frames);
    // Each frame of the strip is uploaded as an alpha texture as it was drawn.
    const kdata::KShadowStrip strip = kdata::DrawShadowStrip(box);
    for (int f = 0; f < frames; ++f) {
        EXPECT_EQ(rend.uploads[f].kind, 4);
        EXPECT_EQ(rend.uploads[f].pixelType, 0);
        EXPECT_EQ(0, std::memcmp(rend.uploads[f].level0.data(), strip.pixels.data() + 64 * f, 64)) << f;
    }
    // Loading again loads nothing new.
    shadow.LoadTextures();
    EXPECT_EQ(static_cast<int>(rend.uploads.size()), 2 * frames);

    // The model goes with its last holder, and its textures with it.
    const int id = Of(a)->modelId;
    world.DeleteObject(a);
    EXPECT_EQ(shadow.ModelRefs(id), 1);
    EXPECT_TRUE(rend.deleted.empty());
    world.DeleteObject(b);
    EXPECT_EQ(shadow.Model(id), nullptr);
    EXPECT_EQ(static_cast<int>(rend.deleted.size()), frames);

    // Renderer release drops the textures but keeps the model its caster holds; the next load
    // brings them back.
    shadow.ClearModels();
    ASSERT_NE(shadow.Model(Of(c)->modelId), nullptr);
    EXPECT_TRUE(shadow.Model(Of(c)->modelId)->textures.empty());
    shadow.Reset();
    shadow.LoadTextures();
    EXPECT_EQ(static_cast<int>(shadow.Model(Of(c)->modelId)->textures.size()), frames);
}

TEST_F(ProjectedShadowTest, DamagedModelsAndStripsGetNoTextures)
{
    struct Case {
        const char* what;
        int frameSize, level, kind, entries;
        int stripHeight;   // frames of the written strip
        const char* warning;
    };
    const int frames = kdata::ShadowFrameCount(0, 1);
    const Case cases[] = {
        {"frame size 64", 64, 1, 0, frames, frames, "frame size 64"},
        {"level 10", 8, 10, 0, frames, frames, "level 10"},
        {"kind 4", 8, 1, 4, frames, frames, "kind 4"},
        {"too few extents", 8, 1, 0, frames - 1, frames, "extents for"},
        {"strip too short", 8, 1, 0, frames, frames - 1, "SHADOW BAD SIZE For file"},
    };
    for (const Case& c : cases) {
        ClearWarnings();
        GShadow s;
        s.app = &world.context;
        s.InitTables();
        KShadowModelDesc d = box;
        d.name = std::string("sh_bad") + std::to_string(&c - cases);
        // The strip as written, of its own (damaged) height.
        kdata::KShadowStrip strip = kdata::DrawShadowStrip(box);
        strip.frames = c.stripHeight;
        strip.pixels.resize(static_cast<size_t>(c.stripHeight) * 64);
        ASSERT_FALSE(kdata::WriteShadowStrip(folder.string(), d.name, strip).empty());
        textures.ScanTextureFolders();
        d.frameSize = c.frameSize;
        d.level = c.level;
        d.kind = c.kind;
        strip.extents.resize(c.entries);
        const std::vector<uint8_t> payload = kdata::ShadowModelPayload(d, strip);
        const int id = s.AddModel(payload.data(), payload.data() + 48);
        s.LoadTextures();
        ASSERT_NE(s.Model(id), nullptr) << c.what;
        EXPECT_TRUE(s.Model(id)->textures.empty()) << c.what;
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.what << ": " << Warnings();
    }

    // A name that fills all 32 bytes is read no further; handles beyond 16 bits are refused.
    ClearWarnings();
    GShadow s;
    s.app = &world.context;
    s.InitTables();
    KShadowModelDesc d = box;
    d.name = "sh_handles";
    WriteStrip(d);
    std::vector<uint8_t> payload = kdata::ShadowModelPayload(d, kdata::DrawShadowStrip(d));
    std::vector<uint8_t> unterminated = payload;
    std::memset(unterminated.data(), 'q', 32);
    const int longName = s.AddModel(unterminated.data(), unterminated.data() + 48);
    rend.next = 0xFFF0;
    const int id = s.AddModel(payload.data(), payload.data() + 48);
    s.LoadTextures();
    EXPECT_TRUE(s.Model(longName)->textures.empty());
    EXPECT_TRUE(s.Model(id)->textures.empty());
    EXPECT_NE(Warnings().find("beyond 65535"), std::string::npos) << Warnings();
    EXPECT_EQ(static_cast<int>(rend.deleted.size()), kdata::ShadowFrameCount(0, 1));
}

TEST_F(ProjectedShadowTest, FullListsStopTheRestWithoutOverflowOrStaleReuse)
{
    WriteStrip(box);
    // 7502 casters of one vertex each: the 7500 batches fill before the vertices do.
    std::vector<GNode*> casters;
    for (int i = 0; i < 7502; ++i) casters.push_back(Caster({0.001f * i, 0.0f, -20.0f}, box));
    shadow.LoadTextures();
    ground->perOffer = 1;
    view->Update(0.0f, 900.0f);
    world.CullNodes(view);
    shadow.BeginFrame();
    for (GNode* n : casters) shadow.QueueCaster(view, n, Of(n));
    shadow.Calc(view);
    EXPECT_EQ(shadow.BatchLength(), GShadow::kBatchWords);
    EXPECT_EQ(shadow.lists.vertexCount, 7500);
    EXPECT_EQ(ground->offers, 7500);

    // Vertices full: the casters after are skipped, and what they held before is not theirs to
    // keep: alone next frame, the skipped one is projected anew.
    ground->perOffer = 7500;
    ground->offers = 0;
    GNode* a = casters[0];
    GNode* b = casters[1];
    GNode* late = casters[2];
    Frame({});   // nothing of the big frame is kept
    Frame({a, b, late});
    EXPECT_EQ(ground->offers, 2);
    EXPECT_EQ(shadow.lists.vertexCount, GShadowLists::kCapacity);
    ground->perOffer = 1;
    Frame({late});
    EXPECT_EQ(ground->offers, 3);
    EXPECT_FALSE(Of(late)->reused);
    EXPECT_EQ(shadow.lists.vertexCount, 1);
}

TEST_F(ProjectedShadowTest, ShadowsOffProjectNothingAndTellTheRenderer)
{
    WriteStrip(box);
    GNode* c = Caster({0.0f, 0.0f, -20.0f}, box);
    shadow.LoadTextures();
    shadow.active = 0;
    Frame({c});
    EXPECT_EQ(ground->offers, 0);
    EXPECT_EQ(rend.shadows.enabled, 0);
    // A caster whose model has no extents is never queued.
    uint8_t key[48] = {};
    GShadowCaster bare(&world.context);
    ASSERT_EQ(bare.Setup(key, nullptr), 1);
    EXPECT_EQ(shadow.QueueCaster(view, c, &bare), 0);
}

TEST(ShadowStrip, SilhouetteFillsTheMiddleAndLeavesTheBorder)
{
    KShadowModelDesc d;
    d.level = 0;
    d.frameSize = 16;
    d.boxes = {{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 3.0f}}};
    const kdata::KShadowStrip s = kdata::DrawShadowStrip(d);
    ASSERT_EQ(s.frames, 6);
    ASSERT_EQ(s.pixels.size(), 6u * 256u);
    for (int f = 0; f < s.frames; ++f) {
        const uint8_t* p = s.pixels.data() + 256 * f;
        EXPECT_EQ(p[8 * 16 + 8], static_cast<uint8_t>(0.8f * 255.0f + 0.5f)) << f;
        EXPECT_EQ(p[0], 0) << f;
        EXPECT_EQ(p[255], 0) << f;
        // Extents even about the caster, wide enough for the box seen along the frame.
        EXPECT_FLOAT_EQ(s.extents[f][0], -s.extents[f][2]);
        EXPECT_FLOAT_EQ(s.extents[f][1], -s.extents[f][3]);
        EXPECT_GE(s.extents[f][2], 1.0f);
        EXPECT_GE(s.extents[f][3], 1.0f);
    }
}

} // namespace
