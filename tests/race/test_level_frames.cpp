// The race mode on a real display (OpenGL under Xvfb; Direct3D 8 and OpenGL under Wine): a level
// written by the data writers is loaded the way the race loads it and drawn, and pixels of the
// lit terrain, of an object faded by its distance and of the sky are checked against what the
// level's values make of the textures' colours. The demo's world is drawn the same way: its wall
// hides the blockhouse behind it from the culling, and its baked light, the wall's shadow and
// the street lamp's beam show where they must, and so do a tree's projected shadow, a tyre mark,
// the lamp's corona and the rain, all in one frame; and a tree's fine level is drawn near it,
// its coarse one far away, and the fine one again on coming back; and a pulsing light of
// negative intensity leaves the ground under it as it is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoLight.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KLightWriter.h"
#include "kdata/KMarkerWriter.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KRaceData.h"
#include "kdata/KSetArchiveWriter.h"
#include "kdata/KTextureSet.h"
#include "kdata/KWeatherPictures.h"
#include "kdata/KWorldWriter.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "render/GRend.h"
#include "support/EngineTest.h"
#include "support/GLDriverWarmUp.h"
#include "support/PlaceCamera.h"
#include "support/ScreenFrame.h"
#include "support/TestSupport.h"
#include "world/GMeteo.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GShadow.h"
#include "world/light/GLamp.h"
#include "world/GTrack.h"
#include "sys/SysGL.h"
#include "sys/SysMessageBox.h"
#include "sys/SysWindow.h"

namespace {

namespace fs = std::filesystem;

// The scene's colours (0xRRGGBB) and lighting. The light comes from above and from behind the
// camera, so the ground and the tower's face towards the camera take the same share of it.
constexpr uint32_t kGround = 0x3CC850;
constexpr uint32_t kTower = 0xDC3C28;
constexpr uint32_t kSky = 0x5A8CE6;
constexpr float kAmbient = 0.4f;               // the level's; OBJECT_AMBIENT stays 0.5
constexpr float kLightIntensity = 1.0f;
const float kLightAxis[3] = {0.0f, -0.70710678f, 0.70710678f};
// The distance fade: ALPHA_DISTANCE 0.5 of a VIEW_DIST of 200 fades objects from 100 units on.
constexpr float kAlphaDistance = 0.5f;
constexpr float kViewDistance = 200.0f;
// Where the tower stands: ahead and to the right, about 140 units from the camera.
constexpr float kTowerX = 60.0f, kTowerY = 150.0f, kTowerSide = 30.0f, kTowerHeight = 70.0f;
constexpr int kWidth = 640, kHeight = 480;

// How far a channel of a checked pixel may be from the computed colour: vertex colours and
// blending are interpolated in 8 bits by either back end.
constexpr int kPixelTolerance = 6;
// The two back ends differ by up to testsupport::kBackEndTolerance where the far ground fades
// out (its alpha runs from 1 to 0 across triangles 50 units long); everywhere else they agree
// within kPixelTolerance.
using testsupport::kBackEndTolerance;
// The emitters and the weather seed their random numbers with this, so every run throws the
// same particles.
constexpr uint32_t kFxSeed = 4242u;
constexpr uint32_t kRaceSeed = 12345u;

using Frame = testsupport::ScreenFrame;

int Channel(uint32_t c, int k) { return static_cast<int>((c >> (16 - 8 * k)) & 0xFF); }

uint32_t Scaled(uint32_t c, float f)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out |= static_cast<uint32_t>(std::clamp(std::lround(Channel(c, k) * f), 0L, 255L)) << (16 - 8 * k);
    return out;
}

uint32_t Mixed(uint32_t over, uint32_t under, float alpha)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const float v = Channel(over, k) * alpha + Channel(under, k) * (1.0f - alpha);
        out |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << (16 - 8 * k);
    }
    return out;
}

int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(Channel(a, k) - Channel(b, k)));
    return most;
}

// The share of the light a surface of this normal takes over the ambient colour.
float LightShare(const float normal[3])
{
    const float d = (normal[0] * kLightAxis[0] + normal[1] * kLightAxis[1] + normal[2] * kLightAxis[2]) * kLightIntensity;
    return kAmbient + std::max(d, 0.0f) * (1.0f - kAmbient);
}

class LevelFrames : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        dataDir = testsupport::FreshDir("data");
        configDir = testsupport::FreshDir("config");
        const fs::path text = dataDir / "text", obj = dataDir / "obj";
        fs::create_directories(text);
        fs::create_directories(obj);
        WriteTextures(text.string());
        WriteWorld(obj.string());
        seed.SetString("Path", "Textures", (Absolute(text) + "/").c_str());
        seed.SetString("Path", "Objects", (Absolute(obj) + "/").c_str());
        seed.SetString("Path", "World", (Absolute(obj) + "/").c_str());
        // The texture cache stays with the test's data, not in the working folder.
        seed.SetString("text", "gtx", Absolute(dataDir / "db.gtx").c_str());
        seed.SetInt("display", "inWindow", 1);
        seed.SetInt("display", "width", kWidth);
        seed.SetInt("display", "height", kHeight);
        seed.SetInt("display", "BPP", 32);
        WriteLevelEntry({{"ALPHA_DISTANCE", kAlphaDistance}, {"VIEW_DIST", kViewDistance}, {"FOG", 0.0f}});
    }
    // The level's entry in the configuration, with these values at the normal quality.
    void WriteLevelEntry(const kdata::ParamValues& params)
    {
        kdata::LevelDesc level;
        level.key = "valley";
        level.name = "Test Valley";
        kdata::LevelVariantDesc day;
        day.key = "day";
        day.file = "valley";
        day.qualityParams[1] = params;
        level.variants.push_back(day);
        kdata::WriteLevel(seed, level);
    }
    void TearDown() override
    {
        EndRun();
        sys::SetMessageBoxSink(nullptr);
        WarningLogTest::TearDown();
    }

    // Configured folders must be absolute for the platform: under Windows a path from the root
    // alone would be taken from the working folder.
    static std::string Absolute(const fs::path& path) { return fs::absolute(path).string(); }

    virtual void WriteTextures(const std::string& folder)
    {
        auto solid = [](uint32_t rgb) { return kdata::SolidTexture(16, 16, 0xFF000000u | rgb); };
        ASSERT_FALSE(kdata::WriteTexture(folder, "tground", solid(kGround)).empty());
        ASSERT_FALSE(kdata::WriteTexture(folder, "ttower", solid(kTower)).empty());
        for (int k = 0; k < 5; ++k)
            ASSERT_FALSE(kdata::WriteTexture(folder, "sky_01_000" + std::to_string(k), solid(kSky)).empty());
        for (const char* env : {"sky_01_env_w", "sky_01_env_m", "sky_01_env_s", "glass"})
            ASSERT_FALSE(kdata::WriteTexture(folder, env, solid(0x808080)).empty());
    }

    virtual void WriteWorld(const std::string& folder)
    {
        kdata::KObjectLibrary library;
        const kdata::KMeshDesc ground = kdata::PatchedTerrain(10, 50.0f, 10, [](float, float) { return 0.0f; }, 1, "tground");
        library.entries.push_back(kdata::SingleObjectEntry(
            "ground", {kdata::BodyParamsChunk(0), kdata::BytesChunk(4, kdata::MeshPayload(ground))}, 360.0f));
        library.entries.push_back(kdata::SingleObjectEntry(
            "tower", {kdata::BytesChunk(4, kdata::MeshPayload(kdata::DemoTowerMesh(kTowerSide, kTowerHeight, "ttower")))},
            50.0f));
        ASSERT_TRUE(kdata::WriteBytes(folder + "/test.g", kdata::BuildObjectLibrary(library)));

        kdata::KLevel level;
        level.terrain = "ground";
        level.ambient = {kAmbient, kAmbient, kAmbient};
        level.lightDirection = {kLightAxis[0], kLightAxis[1], kLightAxis[2]};
        level.lightIntensity = kLightIntensity;
        level.objects = {{"tower1", kdata::IdentityPlacement(kTowerX, kTowerY, 0.0f), 0}};
        kdata::KCheckpointDesc start;
        start.group = 1;
        start.radius = 3.0f;
        level.helpers = {{"start1", kdata::IdentityPlacement(0.0f, 0.0f, 0.0f), -1,
                          {kdata::BytesChunk(27, kdata::CheckpointPayload(start))}}};
        ASSERT_TRUE(kdata::WriteBytes(folder + "/valley.hi", kdata::BuildLevel(level)));
    }

    // The application as the program's start-up leaves it for a race, and a started race mode
    // on the back end of display/type `type` (its Start result in `startResult`).
    void StartRun(int type)
    {
        seed.SetInt("display", "type", type);
        ASSERT_EQ(seed.SaveDirectory(configDir.string().c_str()), 1);
        ASSERT_EQ(gc->config.OpenDirectory(configDir.string().c_str(), 0), 1);
        app = new CGameApp;
        app->world.context.fx.timeSeed = [] { return kFxSeed; };
        clockMs = kStartMs;
        // The game's clock moves only a frame's time per frame, so the weather, the animated
        // lights and the race's ticks are where they were on every run and on either back end.
        app->world.context.clockMs = [this] { return clockMs; };
        char* words[1] = {nullptr};
        int count = 0;
        app->searchPaths.Build(&count, words);
        app->textures.ReadConfig();
        app->textures.ScanTextureFolders();
        app->world.OpenLibraries();
        app->shadow.InitTables();
        app->levels.Build(gc->config, app);
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        BeforeStart();
        level = std::make_unique<CLevel>(app);
        // The race's own draws (the start slots first) too: the program's generator stands
        // wherever the tests before this one left it.
        level->raceSeed = kRaceSeed;
        level->raceSeedSet = true;
        startResult = level->Start(2);
        if (startResult && app->activeRend == &app->rendGL) testsupport::WarmUpGLDriver(*app->activeRend);
    }
    // What a fixture adds to the application before the race starts.
    virtual void BeforeStart() {}
    void EndRun()
    {
        level.reset();
        if (app) {
            app->game.Destroy();
            delete app;
            app = nullptr;
        }
        gc->config.Close();
    }

    Frame Grab(const std::string& name)
    {
        if (!app->activeRend) {
            ADD_FAILURE() << "no renderer";
            return Frame{};
        }
        return testsupport::GrabScreen(*app->activeRend, "LevelFrames." + name + ".png");
    }

    // Where a world point lands on the screen through the race's view, and how far ahead of the
    // camera it lies.
    struct Projected {
        int x, y;
        float depth;
    };
    Projected Project(float wx, float wy, float wz) const
    {
        const Matrix34 pose = level->view->GetPose();
        const float rel[3] = {wx - pose.t.x, wy - pose.t.y, wz - pose.t.z};
        auto row = [&](int r) { return rel[0] * pose.R.m[3 * r] + rel[1] * pose.R.m[3 * r + 1] + rel[2] * pose.R.m[3 * r + 2]; };
        const float depth = -row(2);
        const float focal = (kWidth * 0.5f) / std::tan(level->view->fov * 3.14159265f / 360.0f);
        return {static_cast<int>(std::lround(kWidth * 0.5f + focal * row(0) / depth)),
                static_cast<int>(std::lround(kHeight * 0.5f - focal * row(1) / depth)), depth};
    }

    // Draws two frames of the started level and checks the three probes; the frame.
    Frame DrawAndCheck(const std::string& name)
    {
        Frame f;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return f;
        EXPECT_EQ(level->choice.levelKey, "valley");
        DrawFrames();
        f = Grab(name);
        EXPECT_EQ(f.width, kWidth);
        EXPECT_EQ(f.height, kHeight);
        if (f.width != kWidth || f.height != kHeight) return f;

        // The ground 15 units ahead: fully lit share of its texture, not faded.
        const float up[3] = {0.0f, 0.0f, 1.0f};
        const Projected g = Project(0.0f, 15.0f, 0.0f);
        EXPECT_LT(g.depth, kViewDistance * kAlphaDistance);
        const uint32_t ground = Scaled(kGround, LightShare(up));
        EXPECT_LE(Distance(f.Rgb(g.x, g.y), ground), kPixelTolerance)
            << name << ": ground at (" << g.x << ", " << g.y << ") wants " << std::hex << ground << ", has " << f.Rgb(g.x, g.y);

        // The tower's face towards the camera, halfway up: lit like the ground and blended over
        // the sky by its distance, alpha = (VIEW_DIST - depth) / ((1 - ALPHA_DISTANCE) x VIEW_DIST).
        const float face[3] = {0.0f, -1.0f, 0.0f};
        const Projected t = Project(kTowerX, kTowerY - kTowerSide * 0.5f, kTowerHeight * 0.5f);
        const float alpha = (kViewDistance - t.depth) / ((1.0f - kAlphaDistance) * kViewDistance);
        EXPECT_GT(alpha, 0.2f);
        EXPECT_LT(alpha, 0.8f);
        const uint32_t tower = Mixed(Scaled(kTower, LightShare(face)), kSky, alpha);
        EXPECT_LE(Distance(f.Rgb(t.x, t.y), tower), kPixelTolerance)
            << name << ": faded tower at (" << t.x << ", " << t.y << ") wants " << std::hex << tower << ", has "
            << f.Rgb(t.x, t.y);

        // The sky above the horizon, as its frames' colour.
        EXPECT_LE(Distance(f.Rgb(kWidth / 4, 30), kSky), kPixelTolerance)
            << name << ": sky wants " << std::hex << kSky << ", has " << f.Rgb(kWidth / 4, 30);
        return f;
    }

    GConfig seed;
    fs::path dataDir, configDir;
    CGameApp* app = nullptr;
    std::unique_ptr<CLevel> level;
    // The game's clock (milliseconds) and one frame's time on it: a steady 25 frames a second.
    static constexpr uint64_t kStartMs = 1000, kMsPerFrame = 40;
    uint64_t clockMs = kStartMs;
    int NextFrame()
    {
        clockMs += kMsPerFrame;
        return level->Frame();
    }
    // Two frames a frame's time apart, then two more with the clock held: Wine shows Direct3D's
    // frames in the window a frame or two late at times, and the window is what a grab reads,
    // so the last frames must all look alike.
    void DrawFrames()
    {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(NextFrame(), 1);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(level->Frame(), 1);
    }
    int startResult = -1;
};

TEST_F(LevelFrames, TheLevelDrawsLitTerrainAFadedObjectAndTheSky)
{
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendGL));
    DrawAndCheck("OpenGL");
}

// Where Direct3D 8 exists (the Windows build), it draws the level as OpenGL does: the same
// probes, and every pixel within kBackEndTolerance of a pixel at most one away in the other.
TEST_F(LevelFrames, Direct3DDrawsWhatOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    StartRun(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    const Frame d3d = DrawAndCheck("Direct3D8");
    ASSERT_FALSE(HasFailure());
    EndRun();
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    const Frame gl = DrawAndCheck("OpenGL-beside-Direct3D8");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(d3d.width, gl.width);
    ASSERT_EQ(d3d.height, gl.height);
    EXPECT_EQ(testsupport::PixelsWithoutACloseNeighbour(gl, d3d, kBackEndTolerance, GRect{0, 0, kWidth, kHeight}), 0) << "pixels of the OpenGL frame without a close pixel in the Direct3D 8 frame";
}

// The level's GRAVITY, a factor of the earth's, is the rigid-body world's gravity once the level
// is loaded: what stones and sparks fall by.
TEST_F(LevelFrames, TheLevelsGravityIsTheRigidBodyWorlds)
{
    seed.SetFloat2("level", "valley", "GRAVITY", 0.5f);
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(startResult, 1) << Warnings();
    EXPECT_FLOAT_EQ(app->rigidBodies.Gravity().z, -9.81f * 0.5f);
    EXPECT_FLOAT_EQ(app->world.context.GravityZ(), -9.81f * 0.5f);
}

// With the level's rain at its fullest, pale streaks fall across the top of the frame, where the
// dry level shows only the sky's colour; with the weather switched off in the configuration
// (meteo/"active" 0) the same level stays dry.
TEST_F(LevelFrames, RainFallsBetweenTheCameraAndTheSkyUnlessTheWeatherIsOff)
{
    seed.SetFloat3("level", "valley", "day", "METEO_RAIN", 1.0f);
    std::string error;
    ASSERT_TRUE(kdata::WriteWeatherTextures((dataDir / "text").string(), &error)) << error;
    for (const int active : {1, 0}) {
        SCOPED_TRACE(active);
        seed.SetInt("meteo", "active", active);
        StartRun(0);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(startResult, 1) << Warnings();
        EXPECT_EQ(app->meteo.active, active);
        DrawFrames();
        const Frame f = Grab(active ? "Rain" : "RainOff");
        ASSERT_EQ(f.width, kWidth);
        int streaks = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = f.Rgb(x, y);
                streaks += Channel(c, 0) > Channel(kSky, 0) + 24 && Channel(c, 1) > Channel(kSky, 1) + 12;
            }
        if (active) EXPECT_GT(streaks, 50);
        else EXPECT_EQ(streaks, 0);
        EndRun();
    }
}

// A level whose hierarchy file is missing: the race says so and leaves with the display stopped
// and the world empty.
TEST_F(LevelFrames, AnUnreadableLevelIsReportedAndTheRaceEndsCleanly)
{
    fs::remove(dataDir / "obj" / "valley.hi");
    std::vector<std::string> boxes;
    sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return sys::kIdOk;
    });
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(startResult, 0);
    // A fault of this computer, no leave of the player's: a fast start ends on it as a start-up
    // that stopped.
    EXPECT_TRUE(level->StartFailed());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot read hierarchy file ...\nExiting...");
    EXPECT_EQ(app->activeRend, nullptr);
    EXPECT_EQ(app->textures.RecordCount(), 0);   // the sky's textures went with the renderer
    EXPECT_EQ(app->world.Roots(), nullptr);
    EXPECT_EQ(app->world.ViewCount(), 0);
    EXPECT_EQ(level->Run(2), 0);   // a second try fails the same way
    EXPECT_TRUE(level->StartFailed());
    EXPECT_EQ(boxes.size(), 2u);
}

// The demo's world under the test's level name, with plain colours on the textures the probes
// look at, so that what is seen where can be told by colour alone.
constexpr uint32_t kWallColour = 0xD03020;    // the wall's stones: red
constexpr uint32_t kHouseColour = 0x20C040;   // the blockhouse: green
constexpr uint32_t kYardColour = 0xA0A0A0;    // the yard's floor: grey
// How far the two back ends may be apart at a probe: vertex colours and blending are
// interpolated in 8 bits by either, and a probe near an edge may fall a pixel apart.
constexpr int kProbeTolerance = 16;
// The beam probe is wider apart: OpenGL draws the beam through the drifting smoke texture as
// well, and Direct3D 8's blended pass with its texture alone, about a quarter brighter (measured:
// 25 a channel at the probe).
constexpr int kBeamTolerance = 40;
constexpr size_t kBeamProbe = 3;

class DemoLevelFrames : public LevelFrames {
protected:
    void WriteTextures(const std::string& folder) override
    {
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoTextures(folder, &error)) << error;
        auto solid = [](uint32_t rgb) { return kdata::SolidTexture(16, 16, 0xFF000000u | rgb); };
        ASSERT_FALSE(kdata::WriteTexture(folder, "gravel", solid(kWallColour)).empty());
        ASSERT_FALSE(kdata::WriteTexture(folder, "wood", solid(kHouseColour)).empty());
        ASSERT_FALSE(kdata::WriteTexture(folder, "mud", solid(kYardColour)).empty());
    }
    void WriteWorld(const std::string& folder) override
    {
        ASSERT_TRUE(kdata::WriteBytes(folder + "/demo.g", kdata::BuildObjectLibrary(kdata::DemoObjectLibrary())));
        ASSERT_TRUE(kdata::WriteBytes(folder + "/valley.hi", kdata::BuildLevel(kdata::DemoLevel())));
        ASSERT_TRUE(kdata::WriteAnimFile(folder + "/valley.mv", kdata::DemoMotion()));
    }
    // The valley's lights are the yard light, the floodlight and the lamp's light.
    void Bake(int lights = 3)
    {
        kdata::KBakeResult baked;
        std::string error;
        ASSERT_TRUE(kdata::BakeLevelLight((dataDir / "obj").string(), "valley", &baked, &error)) << error;
        EXPECT_GE(baked.lights, lights);
        ASSERT_TRUE(fs::exists(dataDir / "obj" / "valley.lt"));
    }

    // Puts the race's camera at `eye` looking at `target` (the world's z up) and draws two frames.
    void LookAt(const GVector& eye, const GVector& target)
    {
        GVector f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
        const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        f = {f.x / fl, f.y / fl, f.z / fl};
        GVector r{f.y, -f.x, 0.0f};   // forward x up
        const float rl = std::sqrt(r.x * r.x + r.y * r.y);
        r = {r.x / rl, r.y / rl, 0.0f};
        const GVector u{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
        Matrix34 m = IdentityMatrix34();
        m.R.m[0] = r.x, m.R.m[1] = r.y, m.R.m[2] = r.z;
        m.R.m[3] = u.x, m.R.m[4] = u.y, m.R.m[5] = u.z;
        m.R.m[6] = -f.x, m.R.m[7] = -f.y, m.R.m[8] = -f.z;
        m.t = eye;
        testsupport::PlaceRaceView(*level, m);
        DrawFrames();
    }

    // The placed object of that name.
    GNode* Placed(const char* name) const
    {
        for (const GWorld::GListNode* l = app->world.Roots(); l; l = l->next)
            if (GNode* n = l->node->FindByName(name)) return n;
        return nullptr;
    }
    // Whether the last frame's culling let the placed object through (wholly or partly inside
    // the view and not hidden by an occluder).
    bool Drawn(const GNode* node) const { return node && node->VisibilityResult() != 2; }

    // The probe's colour in the frame, at a world point.
    uint32_t At(const Frame& f, float x, float y, float z) const
    {
        const Projected p = Project(x, y, z);
        EXPECT_GT(p.depth, 0.0f);
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < f.width && p.y < f.height) << p.x << ", " << p.y;
        if (p.x < 0 || p.y < 0 || p.x >= f.width || p.y >= f.height) return 0;
        return f.Rgb(p.x, p.y);
    }

    // Looks at the wall twice: from beside its window, where its solid part hides the whole
    // blockhouse, and straight through the window at the blockhouse. The frames, in that order.
    std::vector<Frame> CheckWallHidesTheBlockhouse(const std::string& name)
    {
        std::vector<Frame> frames;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return frames;
        const GNode* house = Placed("blockhouse");
        const GNode* wall = Placed("wall");
        EXPECT_TRUE(house && wall);
        const auto& w = kdata::kDemoWallAt;
        auto red = [](uint32_t c) { return Channel(c, 0) > 60 && Channel(c, 0) > 2 * Channel(c, 1) && Channel(c, 0) > 2 * Channel(c, 2); };
        auto green = [](uint32_t c) { return Channel(c, 1) > 60 && Channel(c, 1) > 2 * Channel(c, 0) && Channel(c, 1) > 2 * Channel(c, 2); };

        LookAt({w[0] - 8.0f, w[1] - 10.0f, 2.0f}, {w[0] - 8.0f, w[1] + 20.0f, 2.0f});
        frames.push_back(Grab(name + ".WallHidesBlockhouse"));
        EXPECT_TRUE(Drawn(wall)) << name;
        EXPECT_FALSE(Drawn(house)) << name << ": the blockhouse behind the wall was drawn";
        // It stands inside the view's frustum, so only the wall can have hidden it.
        const Projected behind = Project(w[0], w[1] + 24.0f, 4.0f);
        EXPECT_TRUE(behind.x > 0 && behind.x < kWidth && behind.y > 0 && behind.y < kHeight) << behind.x << ", " << behind.y;
        for (const float dx : {-9.0f, -6.0f, -3.0f}) {   // the stones left of the window
            const uint32_t c = At(frames.back(), w[0] + dx, w[1] - 0.25f, 3.0f);
            EXPECT_TRUE(red(c)) << name << ": no wall at x " << w[0] + dx << ": " << std::hex << c;
        }

        // The window's hole lets the blockhouse be seen: it is drawn and shows through.
        LookAt({w[0], w[1] - 10.0f, 3.0f}, {w[0], w[1] + 20.0f, 3.0f});
        frames.push_back(Grab(name + ".BlockhouseThroughWindow"));
        EXPECT_TRUE(Drawn(house)) << name;
        const uint32_t through = At(frames.back(), w[0], w[1] + 20.0f, 3.0f);
        EXPECT_TRUE(green(through)) << name << ": no blockhouse through the window: " << std::hex << through;
        EXPECT_TRUE(red(At(frames.back(), w[0] - 3.0f, w[1] - 0.25f, 3.0f))) << name;
        return frames;
    }

    // Runs `check` (a back end's name: its probes' colours) on OpenGL and, where Direct3D 8
    // exists, on it as well, and holds each probe of the two within tolerance(probe).
    template <class Check, class Tolerance>
    void OnBothBackEnds(Check check, Tolerance tolerance)
    {
        StartRun(0);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<uint32_t> gl = check("OpenGL");
        if (!sys::Direct3DAvailable()) return;
        EndRun();
        StartRun(1);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
        const std::vector<uint32_t> d3d = check("Direct3D8");
        ASSERT_EQ(d3d.size(), gl.size());
        for (size_t i = 0; i < gl.size(); ++i)
            EXPECT_LE(Distance(gl[i], d3d[i]), tolerance(i))
                << "probe " << i << std::hex << ": OpenGL " << gl[i] << ", Direct3D 8 " << d3d[i];
    }

    // The probes of the baked light: the yard lit by the floodlight before the wall, the yard in
    // the wall's shadow behind it, the yard outside the floodlight's cone, and the street lamp's
    // beam with beams drawn and without. Each probe's colour, in that order.
    std::vector<uint32_t> CheckBakedLight(const std::string& name)
    {
        std::vector<uint32_t> probes;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return probes;
        const auto& w = kdata::kDemoWallAt;
        const float floor = kdata::kDemoYardAt[2];
        LookAt({w[0] + 30.0f, w[1] - 25.0f, 35.0f}, {w[0] - 4.0f, w[1] + 4.0f, 0.0f});
        const Frame yard = Grab(name + ".WallShadow");
        const uint32_t lit = At(yard, w[0] - 4.0f, w[1] - 6.0f, floor);
        const uint32_t shadowed = At(yard, w[0] - 8.0f, w[1] + 10.0f, floor);
        const uint32_t unlit = At(yard, w[0] - 18.0f, w[1] - 12.0f, floor);
        // The floodlight adds about half its colour to the lit floor; in the shadow it adds
        // nothing, as outside its cone.
        for (int k = 0; k < 3; ++k) EXPECT_GT(Channel(lit, k), Channel(unlit, k) + 40) << name << " channel " << k;
        EXPECT_LE(Distance(shadowed, unlit), 12) << name << std::hex << ": shadow " << shadowed << ", unlit " << unlit;
        probes = {lit, shadowed, unlit};

        const auto& lamp = kdata::kDemoLampAt;
        LookAt({lamp[0], lamp[1] - 14.0f, 3.5f}, {lamp[0], lamp[1], 3.0f});
        const uint32_t beam = At(Grab(name + ".LampBeam"), lamp[0], lamp[1], 2.0f);
        app->world.context.lamps.lightBeams = 0;
        LookAt({lamp[0], lamp[1] - 14.0f, 3.5f}, {lamp[0], lamp[1], 3.0f});
        const uint32_t noBeam = At(Grab(name + ".LampWithoutBeam"), lamp[0], lamp[1], 2.0f);
        app->world.context.lamps.lightBeams = 1;
        int brighter = 0;
        for (int k = 0; k < 3; ++k) brighter += Channel(beam, k) - Channel(noBeam, k);
        EXPECT_GT(brighter, 30) << name << std::hex << ": beam " << beam << ", without " << noBeam;
        probes.push_back(beam);
        probes.push_back(noBeam);
        return probes;
    }
};

TEST_F(DemoLevelFrames, TheWallHidesTheBlockhouseButNotThroughItsWindow)
{
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    CheckWallHidesTheBlockhouse("OpenGL");
    if (!sys::Direct3DAvailable()) return;
    EndRun();
    StartRun(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    CheckWallHidesTheBlockhouse("Direct3D8");
}

// The light cache the game's own calculation wrote for the level is loaded at the start: the
// floodlight's light and the wall's shadow are in the vertex colours from the first frame, and
// the street lamp draws its beam. Direct3D 8, where it exists, shows the same within tolerance.
TEST_F(DemoLevelFrames, BakedLightAShadowBehindTheWallAndALampBeam)
{
    Bake();
    ASSERT_FALSE(HasFatalFailure());
    OnBothBackEnds([this](const std::string& name) { return CheckBakedLight(name); },
                   [](size_t probe) { return probe == kBeamProbe ? kBeamTolerance : kProbeTolerance; });
}

// The race steps the simulation world each tick: the demo's vane, which the level's "start"
// animation turns a quarter every two seconds, follows the race clock.
TEST_F(DemoLevelFrames, TheVaneTurnsWithTheRaceClock)
{
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(startResult, 1) << Warnings();
    GNode* vane = Placed("vane");
    ASSERT_NE(vane, nullptr);
    EXPECT_NEAR(vane->local.R.m[0], 1.0f, 1e-3f);
    const int framesPerQuarter = static_cast<int>(kdata::kDemoVaneQuarter * 1000.0f) / static_cast<int>(kMsPerFrame);
    for (int i = 0; i < framesPerQuarter; ++i) ASSERT_EQ(NextFrame(), 1);
    EXPECT_EQ(level->currentTick, static_cast<uint32_t>(kdata::kDemoVaneQuarter * 200.0f));
    // A quarter turn about z takes the vane's x axis onto y.
    EXPECT_NEAR(vane->local.R.m[0], 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(vane->local.R.m[1]), 1.0f, 1e-3f);
}

// Loading the level sets up the race on it through the application: the demo's level here has
// no checkpoint text, so a Circuit Race laps every checkpoint by id, with its route line, and
// the damage and rescue items are out.
TEST_F(DemoLevelFrames, TheLoadedLevelIsSetUpForTheRace)
{
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(startResult, 1) << Warnings();
    const GCheckpointGroups& groups = app->checkpoints;
    ASSERT_EQ(groups.active[0].size(), static_cast<size_t>(kdata::kDemoLapCheckpoints));
    for (size_t i = 0; i < groups.active[0].size(); ++i) EXPECT_EQ(groups.active[0][i]->id, static_cast<int>(i) + 1);
    EXPECT_EQ(groups.currentCheckpoint, 0);
    ASSERT_NE(groups.routeLine, nullptr);
    EXPECT_TRUE(GWorld::InList(app->world.Roots(), groups.routeLine));
    EXPECT_EQ(groups.active[6].size(), 10u);
    EXPECT_EQ(groups.active[7].size(), static_cast<size_t>(kdata::kDemoRescueItems));
}

// The effects over the demo level in one frame, from a camera behind the start line: the
// second tree's projected shadow on the grass, a tyre mark laid by a wheel rolling up the valley,
// the street lamp's corona and the rain. The race clock stands still and the weather takes a
// fixed seed, so the frame repeats; the same view drawn with the weather turned off shows what
// the rain adds.
class EffectsFrames : public DemoLevelFrames {
protected:
    // The camera, and where the effects are probed: the grass under the tree's crown, a metre
    // before its trunk and to the left (in the crown's shadow whichever way the sun casts
    // it), and bare grass seven metres to the right of the trunk; the middle of the tyre mark
    // and the grass two metres beside it.
    static constexpr float kEye[3] = {-2.0f, -20.0f, 6.0f}, kTarget[3] = {-2.0f, 10.0f, 1.0f};
    static constexpr float kTree[2] = {-18.0f, 10.0f};
    static constexpr float kShadowAt[2] = {kTree[0] - 1.2f, kTree[1] - 1.0f};
    static constexpr float kBesideShadow[2] = {kTree[0] + 7.0f, kTree[1] + 1.0f};
    static constexpr float kMarkX = 2.0f, kMarkFrom = -12.0f, kMarkTo = 0.0f;
    // Where the corona is looked at from, from the lamp: before it and above.
    static constexpr float kCoronaEye[3] = {0.0f, -8.0f, 6.0f};
    static constexpr float kBesideMark = 2.0f;

    void WriteTextures(const std::string& folder) override
    {
        DemoLevelFrames::WriteTextures(folder);
        std::string error;
        ASSERT_TRUE(kdata::WriteWeatherTextures(folder, &error)) << error;
        ASSERT_TRUE(kdata::WriteDemoShadows(folder, &error)) << error;
    }

    // What each effect does to the frame, in the mean of the three channels (0..255), the
    // shadow and the mark as a share of the grass beside them.
    struct Effects {
        float shadow = 0.0f;   // 1 - the grass in the shadow / the grass beside it
        float mark = 0.0f;     // 1 - the mark / the grass beside it
        float corona = 0.0f;   // what the corona adds about the lamp
        int streaks = 0;       // sky pixels the rain made paler
    };

    // The mean brightness of the pixels within `half` of where a world point lands.
    float Brightness(const Frame& f, float x, float y, float z, int half = 3) const
    {
        const Projected p = Project(x, y, z);
        EXPECT_GT(p.depth, 0.0f);
        EXPECT_TRUE(p.x >= half && p.y >= half && p.x < f.width - half && p.y < f.height - half) << p.x << ", " << p.y;
        if (p.depth <= 0.0f || p.x < half || p.y < half || p.x >= f.width - half || p.y >= f.height - half) return 0.0f;
        float sum = 0.0f;
        for (int v = p.y - half; v <= p.y + half; ++v)
            for (int u = p.x - half; u <= p.x + half; ++u) {
                const uint32_t c = f.Rgb(u, v);
                sum += static_cast<float>(Channel(c, 0) + Channel(c, 1) + Channel(c, 2)) / 3.0f;
            }
        return sum / static_cast<float>((2 * half + 1) * (2 * half + 1));
    }

    // A wheel rolling up the valley at speed along x = kMarkX, its axle across, then lifting off.
    void LayTyreMark()
    {
        GTrack& track = app->track;
        ASSERT_EQ(track.active, 1);
        GTrackWheel wheel;
        wheel.strip = track.AddStrip(0, -0.3f, 0.3f);
        wheel.speed = 10.0f;
        wheel.contact.normal = {0.0f, 0.0f, 1.0f};
        wheel.contact.inContact = 1;
        wheel.contact.contactIndex = 0;
        for (float y = kMarkFrom; y <= kMarkTo; y += 0.5f) track.AddPoint(wheel, 0, {kMarkX, y, 0.0f}, {1.0f, 0.0f, 0.0f});
        track.AddPoint(wheel, 1, {kMarkX, kMarkTo, 0.0f}, {1.0f, 0.0f, 0.0f});
        ASSERT_GT(track.SegmentsUsed(), 0);
    }

    // Draws the dry view and the wet one, checks each effect where it must show and returns
    // what they measured.
    Effects DrawAndCheck(const std::string& name)
    {
        Effects e;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return e;
        LayTyreMark();
        if (HasFatalFailure()) return e;
        const GVector eye{kEye[0], kEye[1], kEye[2]}, target{kTarget[0], kTarget[1], kTarget[2]};
        app->meteo.active = 0;
        LookAt(eye, target);
        const Frame dry = Grab(name + ".EffectsDry");
        app->meteo.active = 1;
        LookAt(eye, target);
        const Frame f = Grab(name + ".Effects");
        if (f.width != kWidth || f.height != kHeight || dry.width != kWidth || dry.height != kHeight) {
            ADD_FAILURE() << name << ": frames of " << f.width << " x " << f.height;
            return e;
        }

        auto darkening = [](float under, float beside) { return beside > 0.0f ? 1.0f - under / beside : 0.0f; };
        e.shadow = darkening(Brightness(f, kShadowAt[0], kShadowAt[1], 0.0f), Brightness(f, kBesideShadow[0], kBesideShadow[1], 0.0f));
        const float markY = (kMarkFrom + kMarkTo) * 0.5f;
        e.mark = darkening(Brightness(f, kMarkX, markY, 0.0f), Brightness(f, kMarkX + kBesideMark, markY, 0.0f));
        // The top quarter of the frame shows only sky.
        for (int y = 0; y < kHeight / 4; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t wet = f.Rgb(x, y), was = dry.Rgb(x, y);
                e.streaks += Channel(wet, 0) > Channel(was, 0) + 24 && Channel(wet, 1) > Channel(was, 1) + 12;
            }
        EXPECT_GT(e.shadow, kShadowDarkening) << name;
        EXPECT_GT(e.mark, kMarkDarkening) << name;
        EXPECT_GT(e.streaks, kMinStreakPixels) << name;

        // The street lamp seen from above against the grass, with its beam off, once with its
        // corona and once without: what the corona adds, away from the horizon (where a half
        // pixel's difference in the back ends' rasterisation turns sky into ground), from the
        // bright sky (where it would saturate) and from the beam (which Direct3D 8 draws
        // without its smoke texture).
        GNode* lampNode = Placed("street lamp");
        auto* lamp = lampNode ? dynamic_cast<GLamp*>(lampNode->object) : nullptr;
        EXPECT_NE(lamp, nullptr);
        if (!lamp) return e;
        const auto& at = kdata::kDemoLampAt;
        const GVector lampAt{at[0], at[1], at[2]};
        const GVector above{at[0] + kCoronaEye[0], at[1] + kCoronaEye[1], at[2] + kCoronaEye[2]};
        lamp->record.beamOn = 0;
        app->meteo.active = 0;
        LookAt(above, lampAt);
        const Frame lit = Grab(name + ".Corona");
        lamp->record.lampFlags &= ~GLampRecord::kCorona;
        LookAt(above, lampAt);
        const Frame bare = Grab(name + ".NoCorona");
        if (lit.width != kWidth || lit.height != kHeight || bare.width != kWidth || bare.height != kHeight) {
            ADD_FAILURE() << name << ": corona frames of " << lit.width << " x " << lit.height;
            return e;
        }
        e.corona = Brightness(lit, at[0], at[1], at[2]) - Brightness(bare, at[0], at[1], at[2]);
        EXPECT_GT(e.corona, kCoronaLift) << name;
        return e;
    }

    // The least each effect must show. The shadow (a strip alpha of 0.8, weakened by the
    // level's ambient light) and the mark (half intensity at speed, its texture's alpha 110 to
    // 200) each take a fifth of the grass's brightness at least; the corona brightens the grass
    // about the lamp by more than the grass's own pattern varies; the rain's streaks cover some dozens of sky pixels.
    static constexpr float kShadowDarkening = 0.2f;
    static constexpr float kMarkDarkening = 0.2f;
    static constexpr float kCoronaLift = 40.0f;
    static constexpr int kMinStreakPixels = 50;
    // How far the back ends' measures may differ: both blend the same textures with the same
    // alphas, so the means differ only by 8-bit rounding and filtering at the effects' rims: a
    // few units of the corona's lift, a few hundredths of the darkenings; the streaks are a pixel
    // wide, so which pixels they cover shifts with each back end's rasterisation (Direct3D's
    // pixel centres lie half a pixel from OpenGL's) and their count may differ by a tenth.
    static constexpr float kCoronaTolerance = 8.0f;
    static constexpr float kDarkeningTolerance = 0.05f;
    static constexpr int kStreakShare = 10;
};

TEST_F(EffectsFrames, AShadowATyreMarkACoronaAndRainInOneFrame)
{
    seed.SetFloat3("level", "valley", "day", "METEO_RAIN", 1.0f);
    // Shadows at full strength, so how dark they fall does not hang on the demo's ambient light.
    seed.SetFloat("shadow", "val", 1.0f);
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendGL));
    const Effects gl = DrawAndCheck("OpenGL");
    std::printf("OpenGL: shadow %.2f, mark %.2f, corona %.1f, streaks %d\n", gl.shadow, gl.mark, gl.corona, gl.streaks);
    if (!sys::Direct3DAvailable()) return;
    EndRun();
    StartRun(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    const Effects d3d = DrawAndCheck("Direct3D8");
    std::printf("Direct3D 8: shadow %.2f, mark %.2f, corona %.1f, streaks %d\n", d3d.shadow, d3d.mark, d3d.corona, d3d.streaks);
    EXPECT_NEAR(d3d.shadow, gl.shadow, kDarkeningTolerance);
    EXPECT_NEAR(d3d.mark, gl.mark, kDarkeningTolerance);
    EXPECT_NEAR(d3d.corona, gl.corona, kCoronaTolerance);
    EXPECT_NEAR(d3d.streaks, gl.streaks, gl.streaks / kStreakShare);
}

// Which level the race loads, from the driver database's choice and the catalogue.
TEST(LevelChoice, TheDatabaseChoiceThenTheCatalogueSelectionThenTheFirstWeather)
{
    GClass engine;
    GConfig config;
    kdata::LevelDesc a;
    a.key = "alpha";
    kdata::LevelVariantDesc dawn, dusk;
    dawn.key = "dawn";
    dawn.file = "alpha_dawn";
    dusk.key = "dusk";
    a.variants = {dawn, dusk};
    kdata::LevelDesc b;
    b.key = "beta";
    b.variants = {};
    kdata::WriteLevel(config, a);
    kdata::WriteLevel(config, b);
    CLevelList levels;
    levels.Build(config, nullptr);
    ASSERT_EQ(levels.Count(), 2);
    CDriverDatabase drivers(&levels);

    struct Case {
        const char* level;
        const char* variant;
        int selected;
        const char* wantLevel;
        const char* wantVariant;
        const char* wantFile;
    };
    const Case cases[] = {
        {"alpha", "dusk", 1, "alpha", "dusk", "alpha"},         // a weather without a file: the level key
        {"alpha", "", 1, "alpha", "dawn", "alpha_dawn"},        // no weather chosen: the first
        {"gamma", "", 1, "beta", "", "beta"},                   // unknown level: the selection; no weathers
        {"", "", -1, "alpha", "dawn", "alpha_dawn"},            // nothing selected: the first level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + "/" + c.variant);
        drivers.levelKey = c.level;
        drivers.variantKey = c.variant;
        levels.selected = c.selected;
        CLevelChoice choice;
        ASSERT_TRUE(CLevel::ChooseLevel(levels, drivers, choice));
        EXPECT_EQ(choice.levelKey, c.wantLevel);
        EXPECT_EQ(choice.variantKey, c.wantVariant);
        EXPECT_EQ(choice.file, c.wantFile);
    }
    CLevelList empty;
    CLevelChoice choice;
    EXPECT_FALSE(CLevel::ChooseLevel(empty, drivers, choice));
}

// The start camera stands behind and above the place and looks along its y axis, made level and
// tilted a little down; its rows stay a right-handed orthonormal frame.
TEST(LevelChoice, TheStartCameraLooksAlongThePlacesYAxis)
{
    Matrix34 place = IdentityMatrix34();
    // A quarter turn: the place's y axis points along world -x.
    place.R.m[0] = 0.0f, place.R.m[1] = 1.0f;
    place.R.m[3] = -1.0f, place.R.m[4] = 0.0f;
    place.t = GVector{10.0f, 20.0f, 5.0f};
    const Matrix34 cam = CLevel::StartCamera(place);
    const GVector look{-cam.R.m[6], -cam.R.m[7], -cam.R.m[8]};
    EXPECT_LT(look.x, -0.9f);
    EXPECT_NEAR(look.y, 0.0f, 1e-6f);
    EXPECT_LT(look.z, 0.0f);   // a little down
    EXPECT_GT(cam.t.x, place.t.x);   // behind the place
    EXPECT_GT(cam.t.z, place.t.z);   // and above it
    // x cross y = z, all of unit length.
    const float* m = cam.R.m;
    const float cx = m[1] * m[5] - m[2] * m[4], cy = m[2] * m[3] - m[0] * m[5], cz = m[0] * m[4] - m[1] * m[3];
    EXPECT_NEAR(cx, m[6], 1e-5f);
    EXPECT_NEAR(cy, m[7], 1e-5f);
    EXPECT_NEAR(cz, m[8], 1e-5f);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2], 1.0f, 1e-5f);
}

// The fast start on the demo data with the demo truck in the catalogue: player 1's truck on the
// first start position, driven through the game's key state.
class DemoTruck : public DemoLevelFrames {
protected:
    void SetUp() override
    {
        DemoLevelFrames::SetUp();
        kdata::WriteTruck(seed, kdata::DemoTruckDesc());
    }
    // Free Run: the truck races from the first frame on, with no countdown.
    void BeforeStart() override
    {
        app->cars.Build(gc->config, app);
        app->drivers.gameMode = kFreeRun;
    }
    // Settles the truck, then stops the view following it and looks at it from its left and
    // from its right: the body's side and each near wheel's centre. The probes, in that order.
    std::vector<uint32_t> CheckSides(const std::string& name)
    {
        std::vector<uint32_t> probes;
        EXPECT_EQ(startResult, 1) << Warnings();
        CCar* car = level ? level->playerCar : nullptr;
        if (startResult != 1 || !car) return probes;
        for (int i = 0; i < 25; ++i) EXPECT_EQ(NextFrame(), 1);
        level->playerCar = nullptr;   // the test places the view from here on
        const GVector p = car->dynamic.position;
        const GVector x{car->dynamic.R.m[0], car->dynamic.R.m[3], car->dynamic.R.m[6]};
        for (int side : {-1, 1}) {
            const float s = static_cast<float>(side);
            LookAt({p.x + 9.0f * s * x.x, p.y + 9.0f * s * x.y, p.z + 0.3f}, p);
            const Frame f = Grab(name + (side < 0 ? ".TruckLeft" : ".TruckRight"));
            // The chassis's side, in the middle, a metre up in the model.
            const float h = kdata::kDemoTruckBodyHigh[0];
            const float up = 1.0f + car->massOffset.z;
            const uint32_t body = At(f, p.x + s * h * x.x, p.y + s * h * x.y, p.z + up);
            EXPECT_GT(Channel(body, 0), 2 * Channel(body, 1) + 20) << name << std::hex << " body " << body;
            EXPECT_GT(Channel(body, 0), 2 * Channel(body, 2) + 20) << name << std::hex << " body " << body;
            probes.push_back(body);
            const int nearWheels[2][2] = {{kWheelLF, kWheelLB}, {kWheelRF, kWheelRB}};
            for (int wheel : nearWheels[side < 0 ? 0 : 1]) {
                const GVector c = car->wheelNodes[wheel]->world.t;
                const uint32_t tyre = At(f, c.x, c.y, c.z);
                for (int k = 0; k < 3; ++k) EXPECT_LT(Channel(tyre, k), 80) << name << " wheel " << wheel << std::hex << " " << tyre;
                probes.push_back(tyre);
            }
        }
        return probes;
    }
    static int Touching(const CCar& car)
    {
        int n = 0;
        for (const CarWheel& w : car.wheels) n += w.contactState != 0 ? 1 : 0;
        return n;
    }
};

TEST_F(DemoTruck, StandsOnTheGroundAndDrivesForwardOnTheAccelerateKey)
{
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(startResult, 1) << Warnings();
    CCar* car = level->playerCar;
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetControlType(), kDriverLocal);
    EXPECT_EQ(car->raceState, CCar::kWaiting);
    // A second to settle on its wheels; the start comes with the first frame.
    for (int i = 0; i < 25; ++i) ASSERT_EQ(NextFrame(), 1);
    EXPECT_EQ(car->raceState, CCar::kRacing);
    EXPECT_EQ(Touching(*car), 4);
    // The body's centre of mass stands above the ground by its height in the model, give or take
    // the springs.
    const float ground = kdata::DemoValleyHeight(car->dynamic.position.x, car->dynamic.position.y);
    EXPECT_NEAR(car->dynamic.position.z - ground, -car->massOffset.z, 0.2f);
    // Three seconds on the Accelerate key of binding set 0 (Up).
    const GVector from = car->dynamic.position;
    const GVector ahead = car->Forward();
    app->game.keyState[200] = 0x80;
    for (int i = 0; i < 75; ++i) ASSERT_EQ(NextFrame(), 1);
    app->game.keyState[200] = 0;
    const GVector& to = car->dynamic.position;
    const float forward = (to.x - from.x) * ahead.x + (to.y - from.y) * ahead.y + (to.z - from.z) * ahead.z;
    EXPECT_GT(forward, 5.0f);
    EXPECT_EQ(Touching(*car), 4);
    // Its wheels left tyre marks on strips of their own, named by nothing else.
    GTrack* track = app->world.context.track;
    ASSERT_NE(track, nullptr);
    for (int i = 0; i < kWheelCount; ++i) {
        ASSERT_NE(track->Strip(car->wheels[i].trackStrip), nullptr) << "wheel " << i;
        EXPECT_GT(track->Strip(car->wheels[i].trackStrip)->pointCount, 0) << "wheel " << i;
    }
    EXPECT_GT(track->SegmentsUsed(), 0);
    EXPECT_EQ(Warnings().find("Tracks:"), std::string::npos) << Warnings();
}

TEST_F(DemoTruck, FramesFromItsLeftAndRightShowTheBodyAndTheNearTyres)
{
    OnBothBackEnds([this](const std::string& name) { return CheckSides(name); }, [](size_t) { return 40; });
}

} // namespace

// The demo's second tree, a level-of-detail root: its fine level (a wooden trunk under a crown)
// up to 60 units, a coarse cone of leaves up to 250. The trunk wears a blue of its own here, so
// that the fine level shows as blue where the coarse one covers it with leaves.
class TreeLevelFrames : public DemoLevelFrames {
protected:
    static constexpr uint32_t kTrunkColour = 0x2040D0;
    static constexpr float kTree[3] = {-18.0f, 10.0f, 0.0f};
    // The trunk's side towards the near camera, halfway up it and below the crown.
    static constexpr float kTrunkProbe[3] = {kTree[0], kTree[1] - 0.45f, 1.5f};

    void WriteTextures(const std::string& folder) override
    {
        DemoLevelFrames::WriteTextures(folder);
        ASSERT_FALSE(kdata::WriteTexture(folder, "wood", kdata::SolidTexture(16, 16, 0xFF000000u | kTrunkColour)).empty());
    }

    // The tree is looked at from 200 units as well: the view reaches far enough that the
    // distance fade leaves it whole there, and the sun is off, since its flare would lie over
    // the distant tree.
    void SetUp() override
    {
        DemoLevelFrames::SetUp();
        WriteLevelEntry({{"ALPHA_DISTANCE", 0.8f}, {"VIEW_DIST", 500.0f}, {"FOG", 0.0f}, {"SUN", 0.0f}});
    }

    static bool Blue(uint32_t c) { return Channel(c, 2) > 80 && Channel(c, 2) > 2 * Channel(c, 0) && Channel(c, 2) > Channel(c, 1) + 40; }

    const char* LevelName(const GNode* tree) const
    {
        const GNode* n = tree ? tree->CurrentLevelNode() : nullptr;
        return n && n->Name() ? n->Name() : "";
    }

    // Looks at the tree from 10 units, from 200 units (past the fine level's range and its
    // fade), and from 10 units again. The trunk probe's colour in each near frame.
    std::vector<uint32_t> NearFarNear(const std::string& name)
    {
        std::vector<uint32_t> probes;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return probes;
        GNode* tree = Placed("tree2");
        EXPECT_NE(tree, nullptr);
        if (!tree) return probes;
        const GVector target{kTree[0], kTree[1], 1.5f};
        auto nearShot = [&](const std::string& shot) {
            LookAt({kTree[0], kTree[1] - 10.0f, 2.0f}, target);
            const Frame f = Grab(name + "." + shot);
            EXPECT_STREQ(LevelName(tree), "tree fine") << name << " " << shot;
            const uint32_t c = At(f, kTrunkProbe[0], kTrunkProbe[1], kTrunkProbe[2]);
            EXPECT_TRUE(Blue(c)) << name << " " << shot << ": no fine trunk at the probe: " << std::hex << c;
            probes.push_back(c);
        };
        nearShot("TreeNear");
        LookAt({kTree[0], kTree[1] - 200.0f, 30.0f}, target);
        const Frame distant = Grab(name + ".TreeFar");
        EXPECT_STREQ(LevelName(tree), "tree coarse") << name << ": far away";
        {
            const uint32_t c = At(distant, kTree[0], kTree[1], 1.0f);
            EXPECT_FALSE(Blue(c)) << name << ": the fine trunk, not the coarse cone, far away: " << std::hex << c;
            EXPECT_GT(Channel(c, 1), Channel(c, 2)) << name << ": no leaves far away: " << std::hex << c;
        }
        nearShot("TreeNearAgain");
        if (probes.size() == 2) {
            EXPECT_LE(Distance(probes[0], probes[1]), kProbeTolerance) << name << std::hex << ": " << probes[0] << ", " << probes[1];
        }
        return probes;
    }
};

// The race's walk chooses a level-of-detail root's level from the camera in every frame: near
// the tree its fine level is drawn, far away the coarse one, and near again the fine one, as it
// was at first. Direct3D 8, where it exists, shows the same trunk.
TEST_F(TreeLevelFrames, ATreeShowsItsFineLevelNearAgainAfterBeingFarAway)
{
    OnBothBackEnds([this](const std::string& name) { return NearFarNear(name); }, [](size_t) { return kProbeTolerance; });
}

// The demo's world with one more light over the yard behind the wall: a point light of negative
// intensity whose level pulses. An animated light of negative intensity is never applied, nor
// are its level changes, so the yard under it keeps its colour as the level moves, and
// Direct3D 8 (whose byte colours never took the changes) shows what OpenGL shows.
class NegativeLightFrames : public DemoLevelFrames {
protected:
    static constexpr float kDimmerAt[3] = {70.0f, 58.0f, 3.0f};

    void WriteWorld(const std::string& folder) override
    {
        kdata::KObjectLibrary library = kdata::DemoObjectLibrary();
        kdata::KLightSourceDesc dimmer;
        // Windows' headers make "near" and "far" words of nothing.
#pragma push_macro("near")
#pragma push_macro("far")
#undef near
#undef far
        dimmer.params.near = 3.0f;
        dimmer.params.far = 8.0f;
#pragma pop_macro("far")
#pragma pop_macro("near")
        dimmer.params.intensity = -1.0f;
        library.entries.push_back(kdata::SingleObjectEntry(
            "dimmer", {kdata::AnimChunk(1, 1.0f, 1.0f, 0.0f, 0.2f), kdata::BytesChunk(37, kdata::LightSourcePayload(dimmer))},
            8.0f));
        kdata::KLevel level = kdata::DemoLevel();
        level.objects.push_back({"dimmer", kdata::IdentityPlacement(kDimmerAt[0], kDimmerAt[1], kDimmerAt[2]), 0});
        ASSERT_TRUE(kdata::WriteBytes(folder + "/demo.g", kdata::BuildObjectLibrary(library)));
        ASSERT_TRUE(kdata::WriteBytes(folder + "/valley.hi", kdata::BuildLevel(level)));
        ASSERT_TRUE(kdata::WriteAnimFile(folder + "/valley.mv", kdata::DemoMotion()));
    }

    // Looks down at the yard under the light through a few frames a fifth of a second apart.
    // The probe's colour in each; the light's level must have moved between them.
    std::vector<uint32_t> PulsingDimmer(const std::string& name)
    {
        std::vector<uint32_t> probes;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return probes;
        GNode* node = Placed("dimmer");
        const auto* link = node ? static_cast<const GLightLink*>(node->FindData(GNodeData::kLightLink)) : nullptr;
        EXPECT_NE(link, nullptr) << name << ": the light is not linked to the light calculation";
        if (!link) return probes;
        const float floor = kdata::kDemoYardAt[2];
        LookAt({kDimmerAt[0], kDimmerAt[1] - 10.0f, 7.0f}, {kDimmerAt[0], kDimmerAt[1], floor});
        float lowest = link->values[0], highest = link->values[0];
        for (int shot = 0; shot < 6; ++shot) {
            for (int i = 0; i < 5; ++i) EXPECT_EQ(NextFrame(), 1);
            for (int i = 0; i < 2; ++i) EXPECT_EQ(level->Frame(), 1);
            lowest = std::min(lowest, link->values[0]);
            highest = std::max(highest, link->values[0]);
            const Frame f = Grab(name + ".Dimmer" + std::to_string(shot));
            probes.push_back(At(f, kDimmerAt[0], kDimmerAt[1], floor));
            EXPECT_LE(Distance(probes.back(), probes.front()), kPixelTolerance)
                << name << " shot " << shot << std::hex << ": " << probes.back() << ", first " << probes.front()
                << std::dec << " (level " << link->values[0] << ")";
        }
        EXPECT_GT(highest - lowest, 0.3f) << name << ": the light's level hardly moved";
        return probes;
    }
};

TEST_F(NegativeLightFrames, AnAnimatedNegativeLightLeavesTheGroundAsItIsOnBothBackEnds)
{
    Bake();
    ASSERT_FALSE(HasFatalFailure());
    OnBothBackEnds([this](const std::string& name) { return PulsingDimmer(name); }, [](size_t) { return kProbeTolerance; });
}

// The demo's quarry arena under the test's level name, drawn from its grid towards the first
// gate with plain colours on the textures the probes look at: the first gate's posts stand on the
// floor, the far cliff fills the view above the floor and the sky shows over its top; the
// floodlight baked into the ground brightens the straight before the grid. Direct3D 8 shows the
// same within tolerance.
constexpr uint32_t kQuarryColour = 0x8C8C80;   // the floor and the cliffs: grey
constexpr uint32_t kPostColour = 0xD02818;     // the gates' posts: red

class ArenaFrames : public DemoLevelFrames {
protected:
    void SetUp() override
    {
        DemoLevelFrames::SetUp();
        // Seen as far as the race sees it, not faded out at the distance of the valley's probes.
        WriteLevelEntry({{"VIEW_DIST", 900.0f}, {"FOG", 0.0f}});
    }
    void WriteTextures(const std::string& folder) override
    {
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoTextures(folder, &error)) << error;
        ASSERT_TRUE(kdata::WriteDemoShadows(folder, &error)) << error;
        auto solid = [](uint32_t rgb) { return kdata::SolidTexture(16, 16, 0xFF000000u | rgb); };
        ASSERT_FALSE(kdata::WriteTexture(folder, "gravel", solid(kQuarryColour)).empty());
        ASSERT_FALSE(kdata::WriteTexture(folder, "paint", solid(kPostColour)).empty());
        for (int k = 0; k < 5; ++k) ASSERT_FALSE(kdata::WriteTexture(folder, "sky_01_000" + std::to_string(k), solid(kSky)).empty());
    }
    void WriteWorld(const std::string& folder) override
    {
        ASSERT_TRUE(kdata::WriteBytes(folder + "/demo.g", kdata::BuildObjectLibrary(kdata::DemoObjectLibrary())));
        ASSERT_TRUE(kdata::WriteBytes(folder + "/quarry.g", kdata::BuildObjectLibrary(kdata::DemoArenaLibrary())));
        ASSERT_TRUE(kdata::WriteBytes(folder + "/valley.hi", kdata::BuildLevel(kdata::DemoArenaLevel())));
    }

    // The probes' colours: the first gate's right post, the far cliff's face, the sky, the
    // floodlit floor and the floor outside the light.
    std::vector<uint32_t> Look(const std::string& name)
    {
        std::vector<uint32_t> probes;
        EXPECT_EQ(startResult, 1) << Warnings();
        if (startResult != 1) return probes;
        auto reddish = [](uint32_t c) { return Channel(c, 0) > 40 && Channel(c, 0) > 2 * Channel(c, 1) && Channel(c, 0) > 2 * Channel(c, 2); };
        auto grey = [](uint32_t c) { return Channel(c, 0) > 20 && std::abs(Channel(c, 0) - Channel(c, 1)) < 12 && std::abs(Channel(c, 1) - Channel(c, 2)) < 20; };

        // From 70 m behind the first gate, along the lap.
        const kdata::KDemoTrackPoint gate = kdata::DemoArenaPoints().front();
        const float hx = gate.heading[0], hy = gate.heading[1];
        LookAt({gate.at[0] - 70.0f * hx, gate.at[1] - 70.0f * hy, 3.0f}, {gate.at[0], gate.at[1], 3.0f});
        const Frame f = Grab(name + ".Arena");
        // The gate's x axis (hy, -hx) points to the right of the lap: its post there halfway up.
        const float side = kdata::kDemoArenaGateHalf[0] + 0.6f;
        const uint32_t post = At(f, gate.at[0] + side * hy, gate.at[1] - side * hx, 3.0f);
        EXPECT_TRUE(reddish(post)) << name << ": no post: " << std::hex << post;
        // The far cliff, halfway up its face where the lap's heading meets it.
        float ahead = 0.0f;
        while (kdata::DemoArenaFloorDistance(gate.at[0] + ahead * hx, gate.at[1] + ahead * hy) < 0.0f) ahead += 0.25f;
        ahead += 0.5f * kdata::kDemoArenaCliffWidth;
        const uint32_t cliff = At(f, gate.at[0] + ahead * hx, gate.at[1] + ahead * hy, 0.5f * kdata::kDemoArenaCliffHeight);
        EXPECT_TRUE(grey(cliff)) << name << ": no cliff: " << std::hex << cliff;
        const uint32_t sky = f.Rgb(kWidth / 4, 30);
        EXPECT_LE(Distance(sky, kSky), kPixelTolerance) << name << ": no sky: " << std::hex << sky;
        probes = {post, cliff, sky};

        // The southern floodlight's pool on the lap's bottom, and the floor well outside its
        // cone on the same line of sight.
        const float y = -kLapRadius;
        LookAt({-80.0f, y, 25.0f}, {0.0f, y, 0.0f});
        const Frame lit = Grab(name + ".Floodlight");
        const uint32_t pool = At(lit, 0.0f, y, 0.0f), dark = At(lit, -45.0f, y, 0.0f);
        for (int k = 0; k < 3; ++k) EXPECT_GT(Channel(pool, k), Channel(dark, k) + 20) << name << " channel " << k;
        EXPECT_TRUE(grey(dark)) << name << std::hex << ": " << dark;
        probes.push_back(pool);
        probes.push_back(dark);
        return probes;
    }
    // The lap's radius, where the floodlights are aimed.
    static constexpr float kLapRadius = 70.0f;
};

TEST_F(ArenaFrames, TheQuarryShowsAGatePostTheCliffsTheSkyAndItsFloodlightOnBothBackEnds)
{
    Bake(2);
    ASSERT_FALSE(HasFatalFailure());
    OnBothBackEnds([this](const std::string& name) { return Look(name); }, [](size_t) { return kProbeTolerance; });
}
