// The players' HUDs on a real display (OpenGL under Xvfb): a race on the demo track with the
// demo's pictures and fonts, drawn with one view, two side by side and two stacked; each view
// shows its health bar, readable health percentage, gauge panel, speedometer dial and a centre
// message where they belong, a shaken HUD stays inside its own view, the NO_HUD switch draws none
// of it, and a title too wide or too big for the view is shrunk to fit. Where Direct3D 8 exists
// (the Windows build, under Wine), it draws the same HUD frame as OpenGL.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDataFiles.h"
#include "core/GDevSwitches.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KGameArchives.h"
#include "kdata/KRaceData.h"
#include "kdata/KTextureSet.h"
#include "race/CCamera.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "sim/CCar.h"
#include "sim/GameParams.h"
#include "support/EngineTest.h"
#include "support/GLDriverWarmUp.h"
#include "support/ScreenFrame.h"
#include "support/TestSupport.h"
#include "sys/SysGL.h"
#include "sys/SysWindow.h"

namespace {

namespace fs = std::filesystem;
using Frame = testsupport::ScreenFrame;

constexpr int kWidth = 800, kHeight = 600;
// Every race of these tests starts on the same clock, draws the same grid and the same weather,
// whichever race of the program it is: the player's truck stands on the same start position of
// the arc, facing the same part of the valley, so two back ends' frames show the same world behind
// the HUD and its edges blend with the same colours.
constexpr uint64_t kStartMs = 1000;
constexpr uint32_t kRaceSeed = 12345u, kFxSeed = 4242u;
constexpr float kPi = 3.14159265358979f;

int Channel(uint32_t rgb, int k) { return static_cast<int>((rgb >> (16 - 8 * k)) & 0xFF); }

class HudFrames : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        dataDir = testsupport::FreshDir("data");
        configDir = testsupport::FreshDir("config");
        const fs::path text = dataDir / "text", obj = dataDir / "obj";
        fs::create_directories(text);
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoWorld(obj.string(), &error)) << error;
        ASSERT_TRUE(kdata::WriteDemoTextures(text.string(), &error)) << error;
        ASSERT_TRUE(kdata::WriteGameArchives(dataDir.string(), &error)) << error;
        seed.SetString("Path", "Textures", (fs::absolute(text).string() + "/").c_str());
        seed.SetString("Path", "Objects", (fs::absolute(obj).string() + "/").c_str());
        seed.SetString("Path", "World", (fs::absolute(obj).string() + "/").c_str());
        seed.SetString("Path", "dir", (fs::absolute(dataDir).string() + "/").c_str());
        seed.SetString("text", "gtx", fs::absolute(dataDir / "db.gtx").string().c_str());
        seed.SetInt("display", "inWindow", 1);
        seed.SetInt("display", "width", kWidth);
        seed.SetInt("display", "height", kHeight);
        seed.SetInt("display", "BPP", 32);
        seed.SetInt("display", "type", 0);
        seed.SetInt("misc", "noAIPlayers", 1);
        kdata::LevelDesc level;
        level.key = "demo";
        level.name = "Demo Valley";
        level.checkDesc = kdata::DemoCheckDesc();
        kdata::LevelVariantDesc day;
        day.key = "day";
        day.file = kdata::kDemoLevelName;
        level.variants.push_back(day);
        kdata::WriteLevel(seed, level);
        kdata::WriteTruck(seed, kdata::DemoTruckDesc());
    }
    void TearDown() override
    {
        level.reset();
        if (app) {
            app->game.Destroy();
            delete app;
            app = nullptr;
        }
        gc->config.Close();
        WarningLogTest::TearDown();
    }

    // A Circuit Race for one player, or two on a split screen (side by side or stacked), loaded
    // on OpenGL (display type 0) or Direct3D 8 (1) with the race's pictures and fonts; then the
    // countdown's HUD fade.
    void StartRace(int players, bool sideBySide, int displayType = 0)
    {
        seed.SetInt("display", "type", displayType);
        ASSERT_EQ(seed.SaveDirectory(configDir.string().c_str()), 1);
        ASSERT_EQ(gc->config.OpenDirectory(configDir.string().c_str(), 0), 1);
        app = new CGameApp;
        clockMs = kStartMs;
        app->world.context.fx.timeSeed = [] { return kFxSeed; };
        app->world.context.clockMs = [this] { return clockMs; };
        app->queue.SetClock([this] { return clockMs; });
        char* words[1] = {nullptr};
        int count = 0;
        app->searchPaths.Build(&count, words);
        app->textures.ReadConfig();
        app->textures.ScanTextureFolders();
        app->world.OpenLibraries();
        app->shadow.InitTables();
        app->levels.Build(gc->config, app);
        app->cars.Build(gc->config, app);
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        app->dataFiles.SetFolders("dir");
        for (const GArchiveName& a : kPixmapArchiveNames)
            app->dataFiles.AddPixmapArchive(new GDataFile(app, "dir", a.name, a.id15, a.id16, a.id32));
        app->drivers.SetFolder(dataDir.string().c_str());
        app->drivers.ReadFile();
        for (int i = 0; i < players; ++i) app->drivers.AddDriver(i == 0 ? "One" : "Two");
        app->drivers.SetPlayerCount(players);
        app->drivers.playType = players == 2 ? kSplitScreen : kSinglePlayer;
        app->drivers.splitArrangement = sideBySide ? 0 : 1;
        app->drivers.levelKey = "demo";
        app->drivers.variantKey = "day";
        app->drivers.gameMode = kCircuitRace;
        app->gameParams[GP_START_DELAY] = 0.0f;
        // The race loads its pictures and fonts itself.
        level = std::make_unique<CLevel>(app);
        level->raceSeed = kRaceSeed;
        level->raceSeedSet = true;
        ASSERT_EQ(level->Start(2), 1) << Warnings();
        if (displayType == 0) {
            ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendGL));
            testsupport::WarmUpGLDriver(*app->activeRend);
        } else {
            ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
        }
        ASSERT_GT(app->graphics.GetFrameCount(1111), 0);
        ASSERT_EQ(Cameras().size(), static_cast<size_t>(players));
        // The countdown fades the HUD in over 3 s.
        Run(3.5f);
    }
    std::vector<CCamera*> Cameras()
    {
        std::vector<CCamera*> cameras;
        for (CControl* c : app->rigidBodies.Cameras()) cameras.push_back(static_cast<CCamera*>(c));
        return cameras;
    }
    void Run(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.04f) {
            clockMs += 40;
            ASSERT_EQ(level->Frame(), 1);
        }
    }
    // A few frames with the clock held, then the screen.
    Frame Grab(const std::string& name)
    {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(level->Frame(), 1);
        return testsupport::GrabScreen(*app->activeRend, "HudFrames." + name + ".png");
    }
    // A lasting message on every view, then a few frames, then the screen. The last frames hold
    // the clock, so they all look alike: Wine shows Direct3D's frames in the window a frame or
    // two late at times, and the window is what a grab reads.
    Frame MessageAndGrab(const std::string& name)
    {
        for (CCamera* c : Cameras()) c->ShowMessage(2, 0, "HUD", nullptr, 1.0f);
        Run(0.5f);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(level->Frame(), 1);
        return testsupport::GrabScreen(*app->activeRend, "HudFrames." + name + ".png");
    }

    // What a view's HUD shows at its anchors: the health bar's amber middle, the steel-blue gauge
    // panel, the dark dial face, white message text at the view's centre and the white health
    // percentage. The count of probes that hold.
    int CheckView(const Frame& f, const CCamera& c, const std::string& name, bool expectShown)
    {
        const GRect& vp = c.view->viewport;
        const int W = c.hudWidth, H = c.hudHeight;
        auto at = [&](int hx, int hy) { return f.Rgb(vp.x0 + hx, vp.y0 + hy); };
        int held = 0;
        const uint32_t bar = at(10 + 76, 30 + 40);
        const bool barShown = Channel(bar, 0) > 150 && Channel(bar, 1) > 130 && Channel(bar, 2) < 110;
        // The lower corners' instruments stand toward their corners at their scale.
        const float k = c.gaugeScale;
        auto corner = [&](float fromRight, float fromBottom) {
            return at(static_cast<int>(W - fromRight * k), static_cast<int>(H - fromBottom * k));
        };
        const uint32_t panel = corner(230 - 20, 83 - 70);
        const bool panelShown = Channel(panel, 2) > Channel(panel, 0) + 50 && Channel(panel, 2) > Channel(panel, 1) + 20;
        const uint32_t dial = corner(175 - 82, 175 - 40);
        const bool dialShown = Channel(dial, 0) < 60 && Channel(dial, 1) < 60 && Channel(dial, 2) < 60;
        int white = 0;
        const int cy = H == 300 ? 150 : 300;
        // The message's text hangs from its anchor, above the centre by up to half its box.
        for (int y = cy - 150; y < cy + 60; ++y)
            for (int x = W / 2 - 120; x < W / 2 + 120; ++x) {
                const uint32_t p = at(x, y);
                if (Channel(p, 0) > 225 && Channel(p, 1) > 225 && Channel(p, 2) > 225) ++white;
            }
        const bool messageShown = white >= 20;
        // The health percentage hangs below its anchor (40, 100), white where the world shows
        // through beside the bar, not under it.
        int healthWhite = 0;
        for (int y = 100; y < 126; ++y)
            for (int x = 12; x < 68; ++x) {
                const uint32_t p = at(x, y);
                if (Channel(p, 0) > 225 && Channel(p, 1) > 225 && Channel(p, 2) > 225) ++healthWhite;
            }
        const bool healthShown = healthWhite >= 20;
        held = barShown + panelShown + dialShown + messageShown + healthShown;
        if (expectShown) {
            EXPECT_TRUE(barShown) << name << std::hex << ": health bar " << bar;
            EXPECT_TRUE(panelShown) << name << std::hex << ": gauge panel " << panel;
            EXPECT_TRUE(dialShown) << name << std::hex << ": dial " << dial;
            EXPECT_TRUE(messageShown) << name << ": " << white << " white pixels of the message";
            EXPECT_TRUE(healthShown) << name << ": " << healthWhite << " white pixels of the health percentage";
        }
        return held;
    }

    GConfig seed;
    fs::path dataDir, configDir;
    CGameApp* app = nullptr;
    std::unique_ptr<CLevel> level;
    uint64_t clockMs = kStartMs;
};

TEST_F(HudFrames, OneViewShowsItsHudAndNoHudDrawsNone)
{
    StartRace(1, false);
    ASSERT_FALSE(HasFatalFailure());
    const Frame f = MessageAndGrab("Single");
    ASSERT_EQ(f.width, kWidth);
    CCamera& c = *Cameras()[0];
    EXPECT_EQ(c.hudWidth, 800);
    EXPECT_EQ(c.hudHeight, 600);
    CheckView(f, c, "single", true);

    app->switches[kSwitchNoHud] = 1.0f;
    const Frame bare = MessageAndGrab("NoHud");
    EXPECT_EQ(CheckView(bare, c, "no HUD", false), 0);
}

// Direct3D 8 draws the same HUD as OpenGL: the same anchors hold, and in the HUD's items that
// stand still (the health bar, the message, the gauge panel beside the dial, the readouts) every
// pixel the HUD draws in one back end's frame is within the back ends' tolerance of a pixel at
// most one away in the other's. The HUD's pixels are those that change when the NO_HUD switch
// takes it away with the clock held: the world behind it (the ground's texture, the truck's
// shadow) is each back end's own and is compared by the level's frame tests, not here, and where
// the two worlds differ (a wall's edge a row apart) the HUD's translucent rims blend with
// different colours, so those pixels are left out too. Both races put the truck on the same start
// position, so the worlds differ at such edges only. The dial's needle and the radar follow the
// truck, so they are not compared.
TEST_F(HudFrames, Direct3DDrawsTheHudOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    StartRace(1, false, 1);
    ASSERT_FALSE(HasFatalFailure());
    const Frame d3d = MessageAndGrab("Direct3D8");
    ASSERT_EQ(d3d.width, kWidth);
    EXPECT_EQ(CheckView(d3d, *Cameras()[0], "Direct3D 8", true), 5);
    app->switches[kSwitchNoHud] = 1.0f;
    const Frame d3dBare = Grab("Direct3D8-NoHud");
    const GVector d3dTruck = *Cameras()[0]->car->GetPosition();
    TearDown();
    SetUp();
    StartRace(1, false, 0);
    ASSERT_FALSE(HasFatalFailure());
    const Frame gl = MessageAndGrab("OpenGL-beside-Direct3D8");
    ASSERT_EQ(gl.width, kWidth);
    ASSERT_EQ(gl.height, d3d.height);
    app->switches[kSwitchNoHud] = 1.0f;
    const Frame glBare = Grab("OpenGL-beside-Direct3D8-NoHud");
    // The two races are one race: the truck stands where it stood, so the world behind the HUD is
    // the same but for each back end's own drawing of it.
    const GVector glTruck = *Cameras()[0]->car->GetPosition();
    EXPECT_EQ(glTruck.x, d3dTruck.x);
    EXPECT_EQ(glTruck.y, d3dTruck.y);
    EXPECT_EQ(glTruck.z, d3dTruck.z);
    const int W = kWidth, H = kHeight;
    const struct {
        const char* name;
        GRect area;
    } items[] = {
        {"health bar", GRect{10, 30, 112, 122}},
        {"message", GRect{W / 2 - 120, H / 2 - 160, W / 2 + 120, H / 2 - 60}},
        {"gauge panel", GRect{W - 230, H - 83, W - 175, H}},
        {"readouts", GRect{W - 120, 0, W, 80}},
    };
    constexpr int tol = testsupport::kBackEndTolerance;
    for (const auto& item : items) {
        // Each item draws a good part of its area in both frames, so the comparison has pixels to
        // compare.
        const int area = (item.area.x1 - item.area.x0) * (item.area.y1 - item.area.y0);
        EXPECT_GT(testsupport::PixelsThatDiffer(gl, glBare, tol, item.area), area / 50) << item.name << " in OpenGL";
        EXPECT_GT(testsupport::PixelsThatDiffer(d3d, d3dBare, tol, item.area), area / 50) << item.name << " in Direct3D 8";
        EXPECT_EQ(testsupport::PixelsWithoutACloseNeighbour(gl, d3d, tol, item.area, &glBare, &d3dBare), 0)
            << item.name << ": HUD pixels of the OpenGL frame without a close pixel in the Direct3D 8 frame";
        EXPECT_EQ(testsupport::PixelsWithoutACloseNeighbour(d3d, gl, tol, item.area, &d3dBare, &glBare), 0)
            << item.name << ": HUD pixels of the Direct3D 8 frame without a close pixel in the OpenGL frame";
    }
}

TEST_F(HudFrames, TwoViewsSideBySideEachShowTheirHud)
{
    StartRace(2, true);
    ASSERT_FALSE(HasFatalFailure());
    const Frame f = MessageAndGrab("SideBySide");
    ASSERT_EQ(f.width, kWidth);
    const std::vector<CCamera*> cameras = Cameras();
    for (size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(cameras[i]->hudWidth, 400);
        EXPECT_EQ(cameras[i]->hudHeight, 600);
        EXPECT_EQ(cameras[i]->view->viewport.x0, i == 0 ? 0 : kWidth / 2);
        CheckView(f, *cameras[i], "side by side " + std::to_string(i), true);
    }
}

TEST_F(HudFrames, TwoStackedViewsEachShowTheirHud)
{
    StartRace(2, false);
    ASSERT_FALSE(HasFatalFailure());
    const Frame f = MessageAndGrab("Stacked");
    ASSERT_EQ(f.width, kWidth);
    const std::vector<CCamera*> cameras = Cameras();
    for (size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(cameras[i]->hudWidth, 800);
        EXPECT_EQ(cameras[i]->hudHeight, 300);
        EXPECT_EQ(cameras[i]->view->viewport.y0, i == 0 ? 0 : kHeight / 2);
        CheckView(f, *cameras[i], "stacked " + std::to_string(i), true);
    }
}

// Each player's speedometer needle rests on the dial's zero, down to the left of its pivot, while
// its truck stands: orange needle pixels lie along that way from the pivot and none the opposite
// way. Both arrangements, on OpenGL and, where it exists, Direct3D 8; the second view's HUD is
// drawn with the first's transform levels gone by, and must turn its needle about its own pivot.
TEST_F(HudFrames, EachPlayersNeedleRestsOnZeroWhileItsTruckStands)
{
    // Orange needle pixels in a disc of radius 5 at `reach` pixels from the pivot, along the
    // direction `degrees` clockwise from straight up on the screen.
    auto orangeAt = [](const Frame& f, const CCamera& c, float degrees, float reach) {
        const GRect& vp = c.view->viewport;
        const float a = degrees * kPi / 180.0f;
        const float k = c.gaugeScale;
        const float px = static_cast<float>(vp.x0 + c.hudWidth) - 92.0f * k + reach * k * std::sin(a);
        const float py = static_cast<float>(vp.y0 + c.hudHeight) - 92.0f * k - reach * k * std::cos(a);
        int n = 0;
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx) {
                if (dx * dx + dy * dy > 25) continue;
                const uint32_t p = f.Rgb(static_cast<int>(px) + dx, static_cast<int>(py) + dy);
                n += Channel(p, 0) > 200 && Channel(p, 1) > 60 && Channel(p, 1) < 170 && Channel(p, 2) < 90;
            }
        return n;
    };
    std::vector<int> displayTypes{0};
    if (sys::Direct3DAvailable()) displayTypes.push_back(1);
    for (int displayType : displayTypes)
        for (bool sideBySide : {true, false}) {
            const std::string name = std::string(displayType ? "Direct3D8" : "OpenGL") +
                                     (sideBySide ? ".SideBySide" : ".Stacked") + ".needles";
            SCOPED_TRACE(name);
            StartRace(2, sideBySide, displayType);
            ASSERT_FALSE(HasFatalFailure());
            const Frame f = Grab(name);
            ASSERT_EQ(f.width, kWidth);
            const std::vector<CCamera*> cameras = Cameras();
            ASSERT_EQ(cameras.size(), 2u);
            for (size_t i = 0; i < cameras.size(); ++i) {
                SCOPED_TRACE(i);
                const CCamera& c = *cameras[i];
                // The truck stands, so the needle's turn is the dial's zero.
                ASSERT_NEAR(c.speedNeedleMiddle->Keyframe(0).angle, 0.75f * kPi, 0.02f);
                int along = 0, opposite = 0;
                for (float reach : {20.0f, 32.0f, 44.0f}) {
                    along += orangeAt(f, c, -135.0f, reach);
                    opposite += orangeAt(f, c, 45.0f, reach);
                }
                EXPECT_GE(along, 20) << "needle pixels at rest";
                EXPECT_EQ(opposite, 0) << "needle pixels half a turn away";
            }
            TearDown();
            SetUp();
        }
}

// A shaken HUD (a knock shakes it while SHAKE_HUD is on) stays inside its own view: moved 60
// pixels towards the other player's view, its items are cut at the border, and not one pixel of
// the other view changes. Both arrangements, each view shaken in turn.
TEST_F(HudFrames, EachPlayersHudStaysInsideItsOwnView)
{
    for (bool sideBySide : {true, false}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "stacked");
        StartRace(2, sideBySide);
        ASSERT_FALSE(HasFatalFailure());
        app->gameParams[GP_SHAKE_HUD] = 1.0f;
        app->gameParams[GP_SHAKE_PARAM3] = 1.0f;
        const std::vector<CCamera*> cameras = Cameras();
        ASSERT_EQ(cameras.size(), 2u);
        // Pixels that differ between two frames inside a view, two pixels clear of its edges.
        auto changed = [](const Frame& a, const Frame& b, const GRect& r) {
            int n = 0;
            for (int y = r.y0 + 2; y < r.y1 - 2; ++y)
                for (int x = r.x0 + 2; x < r.x1 - 2; ++x)
                    for (int k = 0; k < 3; ++k)
                        if (std::abs(Channel(a.Rgb(x, y), k) - Channel(b.Rgb(x, y), k)) > 24) {
                            ++n;
                            break;
                        }
            return n;
        };
        for (size_t shaken = 0; shaken < 2; ++shaken) {
            SCOPED_TRACE(shaken);
            for (CCamera* c : cameras) c->shakeOffset = GVector{0, 0, 0};
            const std::string name = std::string(sideBySide ? "SideBySide" : "Stacked") + ".shaken" + std::to_string(shaken);
            const Frame still = Grab(name + ".still");
            // The HUD moves by the offset's parts along the view's right and up axes, in pixels
            // to the right and down: the first view's towards the second and the second's back.
            CCamera& c = *cameras[shaken];
            const Matrix34 pose = c.view->GetPose();
            const float* axis = pose.R.m + (sideBySide ? 0 : 3);
            const float toward = shaken == 0 ? 60.0f : -60.0f;
            c.shakeOffset = GVector{axis[0] * toward, axis[1] * toward, axis[2] * toward};
            const Frame moved = Grab(name);
            ASSERT_EQ(moved.width, kWidth);
            EXPECT_GT(changed(still, moved, c.view->viewport), 1000) << "the shaken HUD moved";
            EXPECT_EQ(changed(still, moved, cameras[1 - shaken]->view->viewport), 0) << "the other view kept its pixels";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(HudFrames, ATitleTooWideForTheViewIsShrunkToFitAtItsWidest)
{
    for (bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "one view");
        StartRace(sideBySide ? 2 : 1, sideBySide);
        ASSERT_FALSE(HasFatalFailure());
        CCamera& c = *Cameras()[0];
        const float scale = app->gameParams[GP_MESSAGE_SCALE];
        const float limit = sideBySide ? 390.0f : 780.0f;
        const float half = sideBySide ? 0.5f : 1.0f;
        ASSERT_TRUE(app->graphics.SelectFont(121));
        auto widthOf = [&](const char* text) {
            float w = 0.0f, h = 0.0f;
            app->graphics.MeasureText(text, &w, &h, -1);
            return w;
        };
        // A short title keeps its size; a long one fits at the largest it grows to: style 0
        // swells from 1 at 1.0 s to 1.2 as it fades, the others rest at 1.
        const char* shortTitle = "GO!";
        ASSERT_LT(scale * half * 1.2f * widthOf(shortTitle), limit);
        c.ShowMessage(0, 0, shortTitle, nullptr, 1.0f);
        EXPECT_FLOAT_EQ(c.messageTitle->Keyframe(2).scaleX, scale * half);
        const char* longTitle = "A TITLE FAR TOO WIDE FOR ANY VIEW OF THIS RACE!";
        const float w = widthOf(longTitle);
        ASSERT_GT(scale * half * w, limit);
        const struct {
            int style, keys;
            float largest;
        } styles[] = {{0, 4, 1.2f}, {1, 5, 1.0f}, {2, 3, 1.0f}};
        for (const auto& st : styles) {
            SCOPED_TRACE(st.style);
            c.ShowMessage(st.style, 1, longTitle, "", 1.0f);
            float widest = 0.0f;
            for (int k = 0; k < st.keys; ++k) widest = std::max(widest, c.messageTitle->Keyframe(k).scaleX * w);
            EXPECT_NEAR(widest, limit, 0.01f * limit) << "the widest moment just fits";
            EXPECT_FLOAT_EQ(c.messageTitle->Keyframe(2).scaleX, limit / (st.largest * w));
        }
        // The subtitle counts when it is the wider.
        c.ShowMessage(2, 0, shortTitle, longTitle, 1.0f);
        EXPECT_FLOAT_EQ(c.messageTitle->Keyframe(2).scaleX, limit / w);
        EXPECT_FLOAT_EQ(c.messageSubtitle->Keyframe(2).scaleX, limit / w);
        TearDown();
        SetUp();
    }
}

// A big short title ("GO!" at twice the size) stays below the top of its view at its largest:
// the title hangs from the top of a box 100 units high at the view's centre, so a view half as
// high as the screen (one above the other) takes it at half the size the screen does.
TEST_F(HudFrames, ABigTitleStaysBelowTheTopOfItsView)
{
    for (int players : {1, 2}) {
        SCOPED_TRACE(players == 1 ? "one view" : "stacked");
        StartRace(players, false);
        ASSERT_FALSE(HasFatalFailure());
        for (CCamera* c : Cameras()) {
            c->ShowMessage(0, 0, "GO!", nullptr, 2.0f);
            float largest = 0.0f;
            for (int k = 0; k < 4; ++k) largest = std::max(largest, c->messageTitle->Keyframe(k).scaleY);
            const float cy = c->hudHeight == 300 ? 150.0f : 300.0f;
            EXPECT_LE(50.0f * largest, cy + 0.01f);
            EXPECT_GE(50.0f * largest, 0.99f * cy) << "no smaller than it must be";
            // With a subtitle the title sits a quarter box higher.
            c->ShowMessage(2, 0, "GO!", "GO!", 2.0f);
            EXPECT_LE(75.0f * c->messageTitle->Keyframe(2).scaleX, cy + 0.01f);
        }
        TearDown();
        SetUp();
    }
}

} // namespace
