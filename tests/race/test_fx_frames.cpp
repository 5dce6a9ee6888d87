// The demo level's camp fire and chimney smoke on a real display (OpenGL under Xvfb; Direct3D 8
// and OpenGL under Wine). The emitters take a fixed seed and the race clock is stepped by hand,
// so every run throws the same particles: the flames and the smoke must change the frame where
// they stand, against a frame of the same view drawn before the clock moved, and both back ends
// must draw them alike.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KRaceData.h"
#include "kdata/KTextureSet.h"
#include "race/CLevel.h"
#include "render/GRend.h"
#include "support/EngineTest.h"
#include "support/GLDriverWarmUp.h"
#include "support/PlaceCamera.h"
#include "support/ScreenFrame.h"
#include "support/TestSupport.h"
#include "sys/SysGL.h"
#include "sys/SysWindow.h"

namespace {

namespace fs = std::filesystem;
using Frame = testsupport::ScreenFrame;

constexpr int kWidth = 640, kHeight = 480;
// Where the camera stands: between the start line and the two sources, looking up the valley
// (+y), with the fire ahead to the right and the chimney ahead to the left, both within the
// 50 m at which emitters throw at their full rate.
const GVector kCamera{-3.0f, -42.0f, 3.0f};
// The race clock: 200 ticks a second; the test's millisecond clock moves 50 ms (10 ticks) a
// frame for three seconds.
constexpr uint32_t kTicksPerFrame = 10;
constexpr uint64_t kMsPerFrame = 50;
constexpr int kFrames = 60;
constexpr uint32_t kSeed = 4242u;

// How far a channel of a particle pixel moves from the background at least, and how many such
// pixels each source must give.
constexpr int kFlameLift = 30;
constexpr int kSmokeGreying = 10;
constexpr int kMinPixels = 15;
// The back ends blend the same sprites over the same background; where they differ by more than
// this (after allowing a pixel of shift), the pixel counts as drawn differently. The flames are a
// few pixels wide at this distance, and the back ends place and filter such small quads a little
// differently at their rims (Direct3D 8's pixel centres lie half a pixel off OpenGL's): up to a
// quarter as many pixels as the source changed may differ there.
constexpr int kBackEndTolerance = 24;
constexpr int kBackEndShare = 4;

int Channel(uint32_t c, int k) { return static_cast<int>((c >> (16 - 8 * k)) & 0xFF); }

int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(Channel(a, k) - Channel(b, k)));
    return most;
}

int Saturation(uint32_t c)
{
    const int r = Channel(c, 0), g = Channel(c, 1), b = Channel(c, 2);
    return std::max({r, g, b}) - std::min({r, g, b});
}

// Where the demo level places an object, by name.
GVector PlaceOf(const std::string& name)
{
    for (const kdata::KLevelObject& o : kdata::DemoLevel().objects)
        if (o.name == name) return {o.matrix[9], o.matrix[10], o.matrix[11]};
    ADD_FAILURE() << "the demo level has no " << name;
    return {0.0f, 0.0f, 0.0f};
}

// A screen rectangle, clipped to the frame.
struct Window {
    int x0, y0, x1, y1;   // inclusive
};

class FxFrames : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        dataDir = testsupport::FreshDir("data");
        configDir = testsupport::FreshDir("config");
        const fs::path text = dataDir / "text", obj = dataDir / "obj";
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoTextures(text.string(), &error)) << error;
        ASSERT_TRUE(kdata::WriteDemoWorld(obj.string(), &error)) << error;
        seed.SetString("Path", "Textures", (Absolute(text) + "/").c_str());
        seed.SetString("Path", "Objects", (Absolute(obj) + "/").c_str());
        seed.SetString("Path", "World", (Absolute(obj) + "/").c_str());
        seed.SetString("text", "gtx", Absolute(dataDir / "db.gtx").c_str());
        seed.SetInt("display", "inWindow", 1);
        seed.SetInt("display", "width", kWidth);
        seed.SetInt("display", "height", kHeight);
        seed.SetInt("display", "BPP", 32);
        kdata::LevelDesc level;
        level.key = "demo";
        kdata::LevelVariantDesc day;
        day.key = "day";
        day.file = kdata::kDemoLevelName;
        level.variants.push_back(day);
        kdata::WriteLevel(seed, level);
    }
    void TearDown() override
    {
        EndRun();
        WarningLogTest::TearDown();
    }

    static std::string Absolute(const fs::path& path) { return fs::absolute(path).string(); }

    // The race on the back end of display/type `type`, its emitters seeded alike, the view at
    // kCamera looking along +y.
    void StartRun(int type)
    {
        seed.SetInt("display", "type", type);
        ASSERT_EQ(seed.SaveDirectory(configDir.string().c_str()), 1);
        ASSERT_EQ(gc->config.OpenDirectory(configDir.string().c_str(), 0), 1);
        app = new CGameApp;
        app->world.context.fx.timeSeed = [] { return kSeed; };
        // The race's clock stands still unless the test moves it.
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
        level = std::make_unique<CLevel>(app);
        ASSERT_EQ(level->Start(2), 1) << Warnings();
        if (app->activeRend == &app->rendGL) testsupport::WarmUpGLDriver(*app->activeRend);
        Matrix34 pose;
        pose.R.m[0] = 1, pose.R.m[1] = 0, pose.R.m[2] = 0;
        pose.R.m[3] = 0, pose.R.m[4] = 0, pose.R.m[5] = 1;
        pose.R.m[6] = 0, pose.R.m[7] = -1, pose.R.m[8] = 0;
        pose.t = kCamera;
        testsupport::PlaceRaceView(*level, pose);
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

    // Draws the frame at the current tick twice (the second moves nothing: no time passes) and
    // reads it back.
    Frame DrawAndGrab(const std::string& name)
    {
        for (int i = 0; i < 2; ++i) EXPECT_EQ(level->Frame(), 1);
        return testsupport::GrabScreen(*app->activeRend, "FxFrames." + name + ".png");
    }

    // Where a world point lands on the screen through the view.
    void Project(const GVector& p, int& x, int& y) const
    {
        const float depth = p.y - kCamera.y;
        const float focal = (kWidth * 0.5f) / std::tan(level->view->fov * 3.14159265f / 360.0f);
        x = static_cast<int>(std::lround(kWidth * 0.5f + focal * (p.x - kCamera.x) / depth));
        y = static_cast<int>(std::lround(kHeight * 0.5f - focal * (p.z - kCamera.z) / depth));
    }
    // The screen rectangle round a box of world space standing at `base`.
    Window Around(const GVector& base, float left, float right, float below, float above) const
    {
        int xa, ya, xb, yb;
        Project({base.x - left, base.y, base.z - below}, xa, ya);
        Project({base.x + right, base.y, base.z + above}, xb, yb);
        return {std::clamp(std::min(xa, xb), 0, kWidth - 1), std::clamp(std::min(ya, yb), 0, kHeight - 1),
                std::clamp(std::max(xa, xb), 0, kWidth - 1), std::clamp(std::max(ya, yb), 0, kHeight - 1)};
    }

    template <typename Test>
    static int Count(const Window& w, Test test)
    {
        int n = 0;
        for (int y = w.y0; y <= w.y1; ++y)
            for (int x = w.x0; x <= w.x1; ++x) n += test(x, y) ? 1 : 0;
        return n;
    }

    // The background, then three seconds of fire and smoke; checks where each shows and returns
    // the last frame.
    Frame RunAndCheck(const std::string& name, Window& fireWindow, Window& smokeWindow, int* changed = nullptr)
    {
        // The flames rise a metre or two over the fire; the smoke rises from the chimney top and
        // drifts with its start velocity along +x.
        fireWindow = Around(PlaceOf("campfire"), 1.5f, 1.5f, 0.3f, 2.5f);
        smokeWindow = Around(PlaceOf("chimney"), 2.0f, 4.0f, 0.5f, 5.0f);
        level->currentTick = 0;
        level->raceStartMs = clockMs;
        const Frame before = DrawAndGrab(name + "-before");
        for (int i = 1; i <= kFrames; ++i) {
            clockMs += kMsPerFrame;
            EXPECT_EQ(level->Frame(), 1);
            EXPECT_EQ(level->currentTick, kTicksPerFrame * static_cast<uint32_t>(i));
        }
        const Frame after = DrawAndGrab(name);
        EXPECT_EQ(after.width, kWidth);
        EXPECT_EQ(after.height, kHeight);
        if (before.width != kWidth || after.width != kWidth || before.height != kHeight || after.height != kHeight)
            return after;

        // Flames brighten the ground orange: red up, and redder than blue.
        const int flames = Count(fireWindow, [&](int x, int y) {
            const uint32_t was = before.Rgb(x, y), is = after.Rgb(x, y);
            return Channel(is, 0) - Channel(was, 0) >= kFlameLift && Channel(is, 0) > Channel(is, 2) + kFlameLift;
        });
        EXPECT_GE(flames, kMinPixels) << name << ": flame pixels in (" << fireWindow.x0 << ", " << fireWindow.y0
                                      << ")-(" << fireWindow.x1 << ", " << fireWindow.y1 << ")";
        // Grey smoke over the blue sky takes colour out of it.
        const int smoke = Count(smokeWindow, [&](int x, int y) {
            return Saturation(before.Rgb(x, y)) - Saturation(after.Rgb(x, y)) >= kSmokeGreying;
        });
        if (changed) {
            changed[0] = flames;
            changed[1] = smoke;
        }
        EXPECT_GE(smoke, kMinPixels) << name << ": smoke pixels in (" << smokeWindow.x0 << ", " << smokeWindow.y0
                                     << ")-(" << smokeWindow.x1 << ", " << smokeWindow.y1 << ")";
        // Between the two the picture stays as it was.
        const Window between{(fireWindow.x0 + smokeWindow.x1) / 2 - 10, kHeight / 2 + 40,
                             (fireWindow.x0 + smokeWindow.x1) / 2 + 10, kHeight / 2 + 60};
        EXPECT_EQ(Count(between, [&](int x, int y) { return Distance(before.Rgb(x, y), after.Rgb(x, y)) > 2; }), 0)
            << name;
        return after;
    }

    GConfig seed;
    fs::path dataDir, configDir;
    CGameApp* app = nullptr;
    std::unique_ptr<CLevel> level;
    uint64_t clockMs = 1000;
};

TEST_F(FxFrames, TheFireAndTheChimneySmokeShowWhereTheyStand)
{
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendGL));
    Window fire{}, smoke{};
    RunAndCheck("OpenGL", fire, smoke);
}

// Where Direct3D 8 exists (the Windows build), it draws the same particles as OpenGL: the pixels
// of the fire's and the smoke's windows within kBackEndTolerance of a pixel at most one away in
// the other back end's frame, but for a few at the rims of the small flames.
TEST_F(FxFrames, Direct3DDrawsTheParticlesOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    StartRun(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    Window fire{}, smoke{};
    int changed[2] = {};
    const Frame d3d = RunAndCheck("Direct3D8", fire, smoke, changed);
    ASSERT_FALSE(HasFailure());
    EndRun();
    StartRun(0);
    ASSERT_FALSE(HasFatalFailure());
    const Frame gl = RunAndCheck("OpenGL-beside-Direct3D8", fire, smoke);
    ASSERT_FALSE(HasFailure());
    for (int k = 0; k < 2; ++k) {
        const Window& w = k == 0 ? fire : smoke;
        const int differing = Count(w, [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < kWidth && v < kHeight &&
                        Distance(gl.Rgb(x, y), d3d.Rgb(u, v)) <= kBackEndTolerance)
                        return false;
                }
            return true;
        });
        EXPECT_LE(differing, changed[k] / kBackEndShare)
            << changed[k] << " pixels changed; pixels of the OpenGL frame in (" << w.x0 << ", " << w.y0 << ")-(" << w.x1 << ", "
                                << w.y1 << ") without a close pixel in the Direct3D 8 frame";
    }
}

} // namespace
