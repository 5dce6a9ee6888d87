#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "LightTest.h"
#include "core/GMathUtil.h"
#include "kdata/KLightWriter.h"
#include "kdata/KTextureFolder.h"
#include "world/GChunkStream.h"
#include "world/GView.h"
#include "world/light/GBeamLight.h"
#include "world/light/GLamp.h"

namespace {

struct LampTest : LightTest {
    // A lamp node whose per-frame matrix puts it `depth` units in front of the camera.
    GNode* LampAt(GLamp* lamp, float depth)
    {
        GNode* node = Root("lamp", {0, 0, -depth});
        node->SetObject(lamp);
        rend.ClearMatrixStack();
        rend.PushMatrix(At({0, 0, -depth}), 0);
        node->matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
        return node;
    }
    GLamp* NewLamp(uint32_t beamOn, uint32_t flags)
    {
        kdata::KLampDesc d = kdata::LampBeam(1, 1, 3, 3, 10);
        d.colour = {0.1f, 0.2f, 0.8f};   // blue, green, red
        d.beamOn = beamOn;
        d.lampFlags = flags;
        d.coronaSize = 2.0f;
        d.coronaIntensity = 0.5f;
        auto* lamp = new GLamp(&Ctx());
        GChunkStream stream(kdata::LampPayload(d));
        EXPECT_EQ(lamp->Load(stream), 1);
        lamp->BindResources(nullptr);
        return lamp;
    }
    GView view{&world.context};
};

} // namespace

TEST_F(LampTest, RebuildPlacesTheApexBetweenTheQuads)
{
    GLamp* lamp = NewLamp(1, 0);
    // Half widths 1 + 1 near and 3 + 3 far: the apex sits a quarter of the way.
    EXPECT_FLOAT_EQ(lamp->apexDistance, 2.5f);
    EXPECT_FLOAT_EQ(lamp->uv1[1], 0.75f);
    EXPECT_FLOAT_EQ(lamp->box.maximum.z, 10.0f);
    EXPECT_FLOAT_EQ(lamp->box.maximum.x, 3.0f);
    lamp->Release();

    GLamp flat(&Ctx());
    GChunkStream stream(kdata::LampPayload(kdata::LampBeam(0, 0, 0, 0, 10)));
    ASSERT_EQ(flat.Load(stream), 1);
    EXPECT_EQ(flat.apexDistance, 0.0f);   // not 0 / 0
    EXPECT_EQ(flat.uv1[1], 1.0f);
}

TEST_F(LampTest, BeamFadesWithDistanceAndCoronaTakesTheBeamsColourOrder)
{
    struct Case {
        float depth;
        uint32_t beamOn, flags;
        int answer;
        int patches;
        float alpha;   // of the beam, 0..1
        int coronas;
    } cases[] = {
        {60.0f, 1, 0x100, 1, 1, 1.0f, 1},
        {180.0f, 1, 0x500, 1, 1, 0.5f, 1},
        {299.5f, 1, 0, 1, 1, 0.0f, 0},
        {310.0f, 1, 0x100, 1, 0, 0.0f, 0},
        {10.0f, 0, 0x100, 1, 0, 0.0f, 1},   // corona only
    };
    for (const Case& c : cases) {
        rend.ResetQueues();
        view.coronaCount = 0;
        GLamp* lamp = NewLamp(c.beamOn, c.flags);
        GNode* node = LampAt(lamp, c.depth);
        EXPECT_EQ(lamp->Draw(&view, node), c.answer) << c.depth;
        ASSERT_EQ(rend.PatchCount(), c.patches) << c.depth;
        if (c.patches) {
            const uint8_t* colour = rend.Patch(0).colour;   // blue, green, red, alpha
            EXPECT_NEAR(colour[2], 0.8f * 255, 1.5) << c.depth;
            EXPECT_NEAR(colour[0], 0.1f * 255, 1.5) << c.depth;
            EXPECT_NEAR(colour[3], c.alpha * 255, 2.5) << c.depth;
        }
        ASSERT_EQ(view.coronaCount, c.coronas) << c.depth;
        if (c.coronas) {
            const GCorona& k = view.coronas[0];
            EXPECT_FLOAT_EQ(k.colour[0], 0.8f);   // red first, as the beam
            EXPECT_FLOAT_EQ(k.colour[2], 0.1f);
            EXPECT_FLOAT_EQ(k.colour[3], 0.5f);
            EXPECT_FLOAT_EQ(k.halfSize, 0.3f);
            EXPECT_EQ(k.pass, (c.flags >> 10) & 1);
            EXPECT_NEAR(k.centre.z, -c.depth, 1e-3);
        }
    }
}

TEST_F(LampTest, BeamsOffOrFogHideBeamAndCorona)
{
    GLamp* lamp = NewLamp(1, 0x100);
    GNode* node = LampAt(lamp, 50.0f);
    Ctx().lamps.lightBeams = 0;
    EXPECT_EQ(lamp->Draw(&view, node), 0);
    Ctx().lamps.lightBeams = 1;
    Ctx().lamps.fog = 1;
    Ctx().lamps.fogRange0 = 0.2f;
    Ctx().lamps.fogRange1 = 0.4f;
    Ctx().mesh.viewDistance = 100.0f;   // depth 50 is half the view: beyond the fog's far end
    EXPECT_EQ(lamp->Draw(&view, node), 0);
    EXPECT_EQ(rend.PatchCount(), 0);
    EXPECT_EQ(view.coronaCount, 0);
    Ctx().lamps.fogRange1 = 0.9f;
    EXPECT_EQ(lamp->Draw(&view, node), 1);
    EXPECT_EQ(rend.PatchCount(), 1);
}

TEST_F(LampTest, BeamPointsStayInTheirSlots)
{
    float clock = 1.0f;
    Ctx().simClock = &clock;
    view.SetPosition(5, 0, 4);
    for (int n : {0, 1, 7}) {
        kdata::KBeamLightDesc d;
        d.length = 8.0f;
        d.width = 0.4f;
        d.points = n;
        auto* beam = new GBeamLight(&Ctx());
        GChunkStream stream(kdata::BeamLightPayload(d));
        ASSERT_EQ(beam->Load(stream), 1);
        EXPECT_FLOAT_EQ(beam->box.maximum.z, 8.0f);
        EXPECT_FLOAT_EQ(beam->box.minimum.x, -0.4f);
        GNode* node = Root("arc");
        node->SetObject(beam);
        beam->BindResources(node);
        clock += 0.05f;
        beam->Animate(&view, node);
        const float slot = 8.0f / static_cast<float>(n + 1);
        for (int i = 1; i <= n; ++i) {
            const GVector& p = beam->points[static_cast<size_t>(i)].rest;
            EXPECT_LE(std::fabs(p.x), 0.2f) << n;
            EXPECT_LE(std::fabs(p.y), 0.2f) << n;
            EXPECT_LE(std::fabs(p.z - static_cast<float>(i) * slot), 0.25f * slot + 1e-5f) << n;
        }
        rend.ResetQueues();
        EXPECT_EQ(beam->Draw(&view, node), 1);
        ASSERT_EQ(rend.PatchCount(), 1);
        EXPECT_EQ(beam->positions.size(), static_cast<size_t>(2 * n + 4));
        // The ribbon's end pairs straddle the arc's ends.
        const GVector& a = beam->positions[0];
        const GVector& b = beam->positions[1];
        EXPECT_NEAR((a.x + b.x) / 2, 0.0f, 1e-5);
        EXPECT_NEAR((a.z + b.z) / 2, 0.0f, 1e-5);
        const GVector& c = beam->positions[static_cast<size_t>(2 * n + 2)];
        const GVector& e = beam->positions[static_cast<size_t>(2 * n + 3)];
        EXPECT_NEAR((c.z + e.z) / 2, 8.0f, 1e-5);
        EXPECT_GT(std::fabs(a.y - b.y), 0.05f);   // across, seen from the side
    }
}

TEST_F(LampTest, AnArcIsDrawnBetweenItsEndsWhereverTheCameraAndTheNodeStand)
{
    // The arc's node stands away from the origin, turned a quarter about x so its length runs
    // along world -y; the camera stands elsewhere. Through the patch's matrix item the end pairs
    // straddle the arc's ends as the camera sees them.
    float clock = 1.0f;
    Ctx().simClock = &clock;
    Matrix34 pose = At({2.0f, 12.0f, 3.0f});
    view.SetPose(pose);
    view.SetPosition(pose.t.x, pose.t.y, pose.t.z);
    Matrix34 inversePose;
    inversePose.Invert(pose);
    kdata::KBeamLightDesc d;
    d.length = 8.0f;
    d.width = 0.4f;
    d.points = 3;
    auto* beam = new GBeamLight(&Ctx());
    GChunkStream stream(kdata::BeamLightPayload(d));
    ASSERT_EQ(beam->Load(stream), 1);
    GNode* node = Root("arc");
    node->world.R = {{1, 0, 0, 0, 0, 1, 0, -1, 0}};
    node->world.t = {4.0f, 1.0f, 2.0f};
    node->SetObject(beam);
    beam->BindResources(node);
    clock += 0.05f;
    beam->Animate(&view, node);
    rend.ResetQueues();
    StoreNodeMatrix(rend, inversePose, *node);
    EXPECT_EQ(beam->Draw(&view, node), 1);
    ASSERT_EQ(rend.PatchCount(), 1);
    const GRendPatch& patch = rend.Patch(0);
    struct End {
        int first;
        GVector world;
    };
    const End ends[] = {{0, {4.0f, 1.0f, 2.0f}}, {2 * d.points + 2, {4.0f, -7.0f, 2.0f}}};
    for (const End& e : ends) {
        SCOPED_TRACE(e.first);
        const GVector a = DrawnPoint(rend, patch.matrixItem, patch.positions[e.first]);
        const GVector b = DrawnPoint(rend, patch.matrixItem, patch.positions[e.first + 1]);
        const GVector want = TransformPoint(inversePose, e.world);
        EXPECT_NEAR((a.x + b.x) / 2, want.x, 1e-4f);
        EXPECT_NEAR((a.y + b.y) / 2, want.y, 1e-4f);
        EXPECT_NEAR((a.z + b.z) / 2, want.z, 1e-4f);
    }
}

// A texture name filling all 32 bytes of its field, with no terminator and a non-zero byte of
// the light record right behind it, loads, and the beam asks for exactly those 32 characters.
TEST_F(LampTest, BeamTextureNameEndsWithItsField)
{
    const std::string name = "beam_ribbon_texture_of_32_bytes_";
    ASSERT_EQ(name.size(), 32u);
    const std::filesystem::path folder = testsupport::FreshDir("beam textures");
    testsupport::WriteFile(folder / (name + ".tga"), "");
    kdata::KFolderTextures owner;
    owner.folder = folder.string();
    TextManager textures(&owner);
    textures.ScanTextureFolders();
    Ctx().mesh.textures = &textures;

    kdata::KBeamLightDesc d;
    d.light.flags = kLightSpot;
    std::vector<uint8_t> payload = kdata::BeamLightPayload(d);
    std::memcpy(payload.data() + 28, name.data(), 32);
    ASSERT_NE(payload[GBeamLight::kArcSize], 0);
    auto* beam = new GBeamLight(&Ctx());
    GChunkStream stream(payload);
    ASSERT_EQ(beam->Load(stream), 1);
    EXPECT_EQ(std::string(beam->arcTexture, sizeof beam->arcTexture), name);
    GNode* node = Root("arc");
    node->SetObject(beam);

    textures.BeginRegistration();
    beam->BindResources(node);
    const int id = textures.GetTextureId(name.c_str(), 0, 0);
    textures.EndRegistration(0);
    Ctx().mesh.textures = nullptr;
    EXPECT_GT(id, 0);   // 0 is the stand-in of a name that is not found
    EXPECT_EQ(beam->material.textureId1, id);
}

// The beam's jitter comes from the game's generator on the beam's own state: a seed gives the
// generator's sequence, and two beams of one seed move alike, however their frames interleave
// with a third beam's.
TEST_F(LampTest, BeamJitterFollowsTheGamesGeneratorFromItsSeed)
{
    float clock = 1.0f;
    Ctx().simClock = &clock;
    kdata::KBeamLightDesc d;
    d.length = 8.0f;
    d.width = 0.4f;
    d.points = 5;
    GBeamLight* beams[3];
    GNode* nodes[3];
    for (int k = 0; k < 3; ++k) {
        beams[k] = new GBeamLight(&Ctx());
        GChunkStream stream(kdata::BeamLightPayload(d));
        ASSERT_EQ(beams[k]->Load(stream), 1);
        nodes[k] = Root("arc");
        nodes[k]->SetObject(beams[k]);
    }

    uint32_t state = 12345;
    beams[0]->randomState = 12345;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(beams[0]->Draw01(), std::clamp(static_cast<float>(NextRandom(&state)) / 32768.0f, 0.0f, 1.0f)) << i;

    // Beams 1 and 2 start alike from seed 777, beam 0 from the same points with another seed.
    beams[2]->points = beams[0]->points = beams[1]->points;
    beams[1]->randomState = beams[2]->randomState = 777;
    beams[0]->randomState = 778;
    for (int frame = 0; frame < 3; ++frame) {
        clock += 0.05f;
        for (int k : {1, 0, 2}) beams[k]->Animate(&view, nodes[k]);
    }
    bool otherSeedDiffers = false;
    for (int i = 1; i <= d.points; ++i) {
        const GBeamPoint& p1 = beams[1]->points[static_cast<size_t>(i)];
        const GBeamPoint& p2 = beams[2]->points[static_cast<size_t>(i)];
        const GBeamPoint& p0 = beams[0]->points[static_cast<size_t>(i)];
        for (float GVector::*axis : {&GVector::x, &GVector::y, &GVector::z}) {
            EXPECT_EQ(p1.velocity.*axis, p2.velocity.*axis) << i;
            EXPECT_EQ(p1.rest.*axis, p2.rest.*axis) << i;
            otherSeedDiffers = otherSeedDiffers || p0.velocity.*axis != p1.velocity.*axis;
        }
        EXPECT_EQ(p1.frameValue, p2.frameValue) << i;
    }
    EXPECT_TRUE(otherSeedDiffers);
    EXPECT_EQ(beams[1]->randomState, beams[2]->randomState);
}
