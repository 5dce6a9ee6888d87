#pragma once
// A menu run on a real window (OpenGL under Xvfb, Direct3D 8 or OpenGL under Wine) stepped one
// frame at a time by the test: the demo pictures and fonts, the menu's settings of the case, the
// queue on a clock of the test's own. The test speaks to the menu only through application
// messages, reads each frame back and keeps it as a PNG file for review.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDataFiles.h"
#include "kdata/KGameArchives.h"
#include "kdata/KGameSounds.h"
#include "kdata/KMenuPictures.h"
#include "kdata/KTrackPreviews.h"
#include "menu/CMenu.h"
#include "render/GRend.h"
#include "support/EngineTest.h"
#include "support/GLDriverWarmUp.h"
#include "support/PngFile.h"
#include "support/ScreenFrame.h"
#include "support/TestSupport.h"
#include "sys/SysInject.h"
#include "sys/SysInput.h"
#include "sys/SysWindow.h"

namespace menutest {

namespace fs = std::filesystem;

using Frame = testsupport::ScreenFrame;

// The demo pictures, made once per test program.
inline const kdata::KPixmapDesc& Picture(int id)
{
    static std::vector<std::pair<int, kdata::KPixmapDesc>> made;
    for (auto& [key, desc] : made)
        if (key == id) return desc;
    kdata::KPixmapDesc desc = kdata::MenuPicture(id);
    made.emplace_back(id, desc.width > 0 ? desc : kdata::TrackPreview(id));
    return made.back().second;
}

// The colour (0xAARRGGBB) of a picture drawn with its top-left corner at (left, top), at the
// screen point (x, y); 0 outside it.
inline uint32_t PictureAt(int id, int left, int top, int x, int y)
{
    const kdata::KPixmapDesc& d = Picture(id);
    const int u = x - left, v = y - top;
    if (u < 0 || v < 0 || u >= d.width || v >= d.height) return 0;
    return d.argb[static_cast<size_t>(v) * d.width + u];
}

inline int ChannelDistance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int s = 0; s <= 16; s += 8) most = std::max(most, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
    return most;
}

// The frame tolerance of the drawing tests: a channel may be off by this much.
constexpr int kTolerance = 2;

// The application on the test's clock: the screens' animations (title fades, blinking lines)
// advance by the time the test steps, not by how long the machine takes to draw a frame.
class ClockedApp : public CGameApp {
public:
    explicit ClockedApp(const uint64_t* clock) : m_clock(clock) {}
    uint64_t UpdateClock() override
    {
        CGameApp::UpdateClock();
        return *m_clock;
    }

private:
    const uint64_t* m_clock;
};

class MenuRun : public testsupport::WarningLogTest {
public:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        dataDir = testsupport::FreshDir("data");
        std::string error;
        ASSERT_TRUE(kdata::WriteGameArchives(dataDir.string(), &error)) << error;
        ASSERT_TRUE(kdata::WriteGameSounds(dataDir.string(), &error)) << error;
        configDir = testsupport::FreshDir("config");
        seed.SetString("Path", "dir", (dataDir.string() + "/").c_str());
        seed.SetInt("display", "inWindow", 1);
    }
    void TearDown() override
    {
        ResetRun();
        WarningLogTest::TearDown();
    }
    // Ends the run and removes the application, so that another run can start afresh.
    void ResetRun()
    {
        EndRun();
        if (app) {
            app->queue.SetClock({});
            app->game.Destroy();
            delete app;
            app = nullptr;
        }
        gc->config.Close();
    }

    // The application's button colour of configuration key `key`.
    GColor24& DemoColor(const std::string& key)
    {
        if (key == "colorButtonMouseUnder") return app->colorButtonMouseUnder;
        if (key == "colorButtonClicked") return app->colorButtonClicked;
        if (key == "colorButtonSelected") return app->colorButtonSelected;
        return app->colorButtonNormal;
    }

    // A menu setting of the case, in the configuration storage the run opens.
    void Configure(const char* key, int value) { seed.SetInt("menu", key, value); }

    // The application, its display and archives as a menu run finds them, and a menu whose Init
    // has run (its result in `initResult`).
    void StartRun(int mainMenuShown = 0)
    {
        ASSERT_EQ(seed.SaveDirectory(configDir.string().c_str()), 1);
        ASSERT_EQ(gc->config.OpenDirectory(configDir.string().c_str(), 0), 1);
        app = new ClockedApp(&now);
        app->queue.SetClock([this] { return now; });
        app->mainMenuShown = mainMenuShown;
        app->randomVariant = variant;
        // The menu colours the start-up reads, which the run here skips: red's default and the
        // buttons' colours of the demo's configuration.
        app->colorRed.Set(255, 0, 0);
        for (const kdata::DemoMenuColor& c : kdata::kDemoMenuColors) DemoColor(c.key).Set(c.r, c.g, c.b);
        app->showVersion = showVersion;
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc));
        app->dataFiles.SetFolders("dir");
        for (const char* name : {"data\\r_global.wmw", "data\\r_game.wmw", "data\\kz_tracks.wmw"})
            app->dataFiles.AddSoundArchive(new GDataFile(app, "dir", name, 0, 0, 0));
        for (const GArchiveName& a : kPixmapArchiveNames)
            app->dataFiles.AddPixmapArchive(new GDataFile(app, "dir", a.name, a.id15, a.id16, a.id32));
        ASSERT_EQ(app->game.StartMenu(), 1);
        started = true;
        ASSERT_NE(app->activeRend, nullptr);
        PutMouse(mouseAt);
        if (app->activeRend == &app->rendGL) testsupport::WarmUpGLDriver(*app->activeRend);
        menu = std::make_unique<CMenu>(app);
        menu->CMode::Run();
        initResult = menu->Init();
        inited = initResult != 0;
    }
    // Shuts the menu down (when its Init succeeded), destroys it and stops the display.
    void EndRun()
    {
        if (menu && inited) menu->Shutdown();
        inited = false;
        menu.reset();
        if (started) app->game.StopMenu();
        started = false;
    }

    void Post(int id, intptr_t arg1 = 0, intptr_t arg2 = 0) { app->queue.Post(id, arg1, arg2); }
    // The player's mouse put at a point of the window. Where it is the system pointer itself, the
    // menu's pointer starts and stays where the mouse stands; elsewhere the menu places the
    // pointer itself (mouse/xpos, mouse/ypos) and the system cursor follows it.
    void PutMouse(GPoint at)
    {
        if (sys::kMouseReportsPosition) sys::InjectMouseMove(app->window, at.x, at.y);
    }
    // Brings the menu's pointer to a point of the screen as the player's mouse does: the mouse put
    // there where it is the system pointer (the display reports it at a later pump), else the
    // pointer moved there by the mouse's motion. False when the pointer does not get there.
    bool PointAt(GPoint at)
    {
        const GPoint from = menu->pointer.GetHotspotPosition();
        if (sys::kMouseReportsPosition)
            PutMouse(at);
        else
            Post(110, at.x - from.x, at.y - from.y);
        for (int i = 0; i < 50; ++i) {
            Step();
            const GPoint now = menu->pointer.GetHotspotPosition();
            if (now.x == at.x && now.y == at.y) return true;
        }
        return false;
    }
    // The left button pressed and released where the pointer stands, a frame each.
    void ClickLeft()
    {
        const GPoint at = menu->pointer.GetHotspotPosition();
        for (const bool down : {true, false}) {
            if (sys::kMouseReportsPosition)
                sys::InjectMouseButton(app->window, 0, down, 1, at.x, at.y);
            else
                Post(111, down ? 0x80 : 0);
            Step(2);
        }
    }
    // Frames of the menu loop; the test clock moves on by `ms` first.
    void Step(int frames = 1, uint64_t ms = 0)
    {
        now += ms;
        for (int i = 0; i < frames && !menu->quit; ++i) ASSERT_EQ(menu->Frame(), 1);
    }
    // The frame on the screen, kept as <build>/test-frames/<suite>.<test>/<name>.png.
    Frame Grab(const std::string& name)
    {
        GRend* rend = app->activeRend;
        if (!rend) {
            ADD_FAILURE() << "no renderer";
            return Frame{};
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string file = name;
        for (char& c : file)
            if (c == '/' || c == ' ') c = '_';
        return testsupport::GrabScreen(*rend, fs::path(std::string(info->test_suite_name()) + "." + info->name()) /
                                                  (file + ".png"));
    }

    CGameApp* app = nullptr;
    std::unique_ptr<CMenu> menu;
    GConfig seed;
    fs::path dataDir, configDir;
    uint64_t now = 1000;
    // Where the mouse is when the run starts: where the last run left the pointer, which is where
    // the frames expect it. The pointer's corner is kept (mouse/xpos and mouse/ypos, 100 each), the
    // mouse stands at its hotspot, (3, 2) inside.
    GPoint mouseAt{103, 102};
    int variant = 0;       // the application's random variant for the run
    int showVersion = 0;
    int initResult = -1;
    bool started = false;
    bool inited = false;
};

// Probes of a frame against the pictures the screens place.
struct PictureProbe {
    int pixmap;
    int left, top;   // where the picture's top-left corner lies on the screen
    int x, y;        // the screen point probed; the picture must be opaque there
};
struct TextProbe {
    GRect rect;      // a label's rectangle
    int pixmap;      // the picture under it, placed at (0, 0)
    bool text;       // whether text pixels must be there, or none at all
};

inline void ExpectPictures(const Frame& f, const std::vector<PictureProbe>& probes, const std::string& where)
{
    for (const PictureProbe& p : probes) {
        const uint32_t want = PictureAt(p.pixmap, p.left, p.top, p.x, p.y);
        ASSERT_EQ(want >> 24, 0xFFu) << where << ": pixmap " << p.pixmap << " is not opaque at the probe";
        EXPECT_LE(ChannelDistance(f.Rgb(p.x, p.y), want), kTolerance)
            << where << ": pixmap " << p.pixmap << " at (" << p.x << ", " << p.y << ") wants " << std::hex
            << (want & 0xFFFFFF) << ", the frame has " << f.Rgb(p.x, p.y);
    }
}

// Pixels inside the rectangle that differ plainly from the picture beneath.
inline int TextPixels(const Frame& f, const GRect& r, int pixmap)
{
    int count = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (ChannelDistance(f.Rgb(x, y), PictureAt(pixmap, 0, 0, x, y)) > 60) ++count;
    return count;
}

inline void ExpectTexts(const Frame& f, const std::vector<TextProbe>& probes, const std::string& where)
{
    for (const TextProbe& t : probes) {
        const int n = TextPixels(f, t.rect, t.pixmap);
        if (t.text)
            EXPECT_GE(n, 30) << where << ": too few text pixels in (" << t.rect.x0 << ", " << t.rect.y0 << ")";
        else
            EXPECT_EQ(n, 0) << where << ": something drawn in (" << t.rect.x0 << ", " << t.rect.y0 << ")";
    }
}

} // namespace menutest
