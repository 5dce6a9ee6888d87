// The race mode on a real display (OpenGL under Xvfb; Direct3D 8 and OpenGL under Wine): a level
// written by the data writers is loaded the way the race loads it and drawn, and pixels of the
// lit terrain, of an object faded by its distance and of the sky are checked against what the
// level's values make of the textures' colours.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KMarkerWriter.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KRaceData.h"
#include "kdata/KSetArchiveWriter.h"
#include "kdata/KTextureSet.h"
#include "kdata/KWeatherPictures.h"
#include "kdata/KWorldWriter.h"
#include "race/CLevel.h"
#include "render/GRend.h"
#include "support/EngineTest.h"
#include "support/GLDriverWarmUp.h"
#include "support/ScreenFrame.h"
#include "support/TestSupport.h"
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
// How far the two back ends may differ at any pixel of the picture, allowing a pixel of shift
// at edges. The widest gap is where the far ground fades out towards the horizon: its alpha
// runs from 1 to 0 across triangles 50 units long, and the back ends interpolate it a little
// differently there (up to 12 a channel on Mesa and Wine's Direct3D 8); everywhere else they
// agree within kPixelTolerance.
constexpr int kBackEndTolerance = 16;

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

        kdata::LevelDesc level;
        level.key = "valley";
        level.name = "Test Valley";
        kdata::LevelVariantDesc day;
        day.key = "day";
        day.file = "valley";
        day.qualityParams[1] = {{"ALPHA_DISTANCE", kAlphaDistance}, {"VIEW_DIST", kViewDistance}, {"FOG", 0.0f}};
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

    static void WriteTextures(const std::string& folder)
    {
        auto solid = [](uint32_t rgb) { return kdata::SolidTexture(16, 16, 0xFF000000u | rgb); };
        ASSERT_FALSE(kdata::WriteTexture(folder, "tground", solid(kGround)).empty());
        ASSERT_FALSE(kdata::WriteTexture(folder, "ttower", solid(kTower)).empty());
        for (int k = 0; k < 5; ++k)
            ASSERT_FALSE(kdata::WriteTexture(folder, "sky_01_000" + std::to_string(k), solid(kSky)).empty());
        for (const char* env : {"sky_01_env_w", "sky_01_env_m", "sky_01_env_s", "glass"})
            ASSERT_FALSE(kdata::WriteTexture(folder, env, solid(0x808080)).empty());
    }

    static void WriteWorld(const std::string& folder)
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
        char* words[1] = {nullptr};
        int count = 0;
        app->searchPaths.Build(&count, words);
        app->textures.ReadConfig();
        app->textures.ScanTextureFolders();
        app->world.OpenLibraries();
        app->levels.Build(gc->config, app);
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        level = std::make_unique<CLevel>(app);
        startResult = level->Start(2);
        if (startResult && app->activeRend == &app->rendGL) testsupport::WarmUpGLDriver(*app->activeRend);
    }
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
        for (int i = 0; i < 2; ++i) EXPECT_EQ(level->Frame(), 1);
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
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < kWidth && v < kHeight &&
                            Distance(gl.Rgb(x, y), d3d.Rgb(u, v)) <= kBackEndTolerance;
                }
            if (!found) ++differing;
        }
    EXPECT_EQ(differing, 0) << "pixels of the OpenGL frame without a close pixel in the Direct3D 8 frame";
}

// With the level's rain at its fullest, pale streaks fall across the top of the frame, where the
// dry level shows only the sky's colour.
TEST_F(LevelFrames, RainFallsBetweenTheCameraAndTheSky)
{
    seed.SetFloat3("level", "valley", "day", "METEO_RAIN", 1.0f);
    std::string error;
    ASSERT_TRUE(kdata::WriteWeatherTextures((dataDir / "text").string(), &error)) << error;
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(startResult, 1) << Warnings();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(level->Frame(), 1);
    const Frame f = Grab("Rain");
    ASSERT_EQ(f.width, kWidth);
    int streaks = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t c = f.Rgb(x, y);
            streaks += Channel(c, 0) > Channel(kSky, 0) + 24 && Channel(c, 1) > Channel(kSky, 1) + 12;
        }
    EXPECT_GT(streaks, 50);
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
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot read hierarchy file ...\nExiting...");
    EXPECT_EQ(app->activeRend, nullptr);
    EXPECT_EQ(app->textures.RecordCount(), 0);   // the sky's textures went with the renderer
    EXPECT_EQ(app->world.Roots(), nullptr);
    EXPECT_EQ(app->world.ViewCount(), 0);
    EXPECT_EQ(level->Run(2), 0);   // a second try fails the same way
    EXPECT_EQ(boxes.size(), 2u);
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

} // namespace
