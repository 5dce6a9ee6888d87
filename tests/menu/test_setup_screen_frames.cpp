// The driver and truck steps on a real display, reached through the main menu by application
// messages as a player's choices post them: the driver names, the current driver's bar and the
// new-driver box; the truck's paint on its stage inside the black frame, and the other paint after
// the arrow. Where Direct3D 8 exists its frames match OpenGL's.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KRaceData.h"
#include "kdata/KSetArchiveWriter.h"
#include "kdata/KTextureSet.h"
#include "kdata/KWorldWriter.h"
#include "menu/CPlaneCar.h"
#include "menu/CPlaneDriver.h"
#include "menu/MenuFrameFixture.h"
#include "support/ImageCompare.h"
#include "sys/SysGL.h"

namespace {

namespace fs = std::filesystem;
using menutest::Frame;

constexpr int kCircuitRace = 3308;

bool Yellow(uint32_t rgb) { return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) > 200 && (rgb & 0xFF) < 100; }
bool Red(uint32_t rgb) { return (rgb >> 16 & 0xFF) > 80 && (rgb >> 16 & 0xFF) > 3 * (rgb >> 8 & 0xFF); }
bool Blue(uint32_t rgb) { return (rgb & 0xFF) > 80 && (rgb & 0xFF) > 3 * (rgb >> 16 & 0xFF); }
bool Black(uint32_t rgb) { return (rgb >> 16 & 0xFF) < 8 && (rgb >> 8 & 0xFF) < 8 && (rgb & 0xFF) < 8; }

int Count(const Frame& f, const GRect& r, bool (*test)(uint32_t))
{
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) n += test(f.Rgb(x, y)) ? 1 : 0;
    return n;
}

CPlaneMessageBox* BoxUnder(CPlane* plane)
{
    for (CPlane* p = plane; p; p = p->firstChild)
        if (auto* box = dynamic_cast<CPlaneMessageBox*>(p)) return box;
    return nullptr;
}

GRect Moved(const GRect& r, int dx, int dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }

class SetUpScreenFrames : public menutest::MenuRun {
protected:
    // Both demo trucks, their stage and textures where the world finds them, the truck catalogue
    // and three drivers besides the menu's first one, "Anna" the player's.
    void PrepareData()
    {
        const fs::path text = dataDir / "text", obj = dataDir / "obj";
        fs::create_directories(text);
        fs::create_directories(obj);
        std::string error;
        ASSERT_TRUE(kdata::WriteDemoTextures(text.string(), &error)) << error;
        kdata::KObjectLibrary library;
        library.entries = {kdata::DemoTruckEntry(),
                           kdata::DemoTruckEntry(kdata::kDemoSecondTruckName, kdata::kDemoSecondTruckPaint),
                           kdata::DemoPreviewStageEntry()};
        ASSERT_TRUE(kdata::WriteBytes((obj / "trucks.g").string(), kdata::BuildObjectLibrary(library)));
        gc->config.SetString("Path", "Textures", (fs::absolute(text).string() + "/").c_str());
        for (const char* list : {"Objects", "World"}) gc->config.SetString("Path", list, (fs::absolute(obj).string() + "/").c_str());
        gc->config.SetString("text", "gtx", fs::absolute(dataDir / "db.gtx").string().c_str());
        kdata::WriteTruck(gc->config, kdata::DemoTruckDesc());
        kdata::WriteTruck(gc->config, kdata::DemoSecondTruckDesc());
        char* words[1] = {nullptr};
        int count = 0;
        app->searchPaths.Build(&count, words);
        app->textures.ReadConfig();
        app->textures.ScanTextureFolders();
        app->world.OpenLibraries();
        app->shadow.InitTables();
        app->cars.Build(gc->config, app);
        ASSERT_EQ(app->cars.Count(), 2);
        for (const char* name : {"Anna", "Bob", "Cleo"}) app->drivers.AddDriver(name);
        app->drivers.SetPlayerCount(1);
        app->drivers.playerDrivers[0] = 1;
    }
    // The step open under the main menu, once it has slid in; null when another is open.
    template <class T>
    T* OpenStep(int message, int typeId)
    {
        Post(message);
        Step(12, 100);
        CPlane* step = menu->currentScreen ? menu->currentScreen->firstChild : nullptr;
        EXPECT_TRUE(step && step->typeId == typeId) << "step " << (step ? step->typeId : 0);
        return step && step->typeId == typeId ? dynamic_cast<T*>(step) : nullptr;
    }
    void Start(int displayType)
    {
        now = 1000;   // each run from the same moment
        seed.SetInt("display", "type", displayType);
        StartRun(1);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(initResult, 1);
        // The frame clock too runs on the test's clock: the preview's fades and the truck's turn
        // stand where the steps put them, so both back ends draw the same moment.
        app->world.context.clockMs = [this] { return now; };
        Step(2);
        PrepareData();
    }

public:
    // Where the truck step's preview stands on the screen, once TruckFrames has seen it.
    GRect preview{};
};

// ---- what each screen shows; each returns the frames it grabbed

std::vector<Frame> DriverFrames(SetUpScreenFrames& t, const std::function<CPlaneDriver*()>& open,
                                const std::function<Frame(const std::string&)>& grab, const std::string& suffix)
{
    CPlaneDriver* screen = open();
    if (!screen) return {};
    const int dx = static_cast<int>(screen->posX), dy = static_cast<int>(screen->posY);
    const Frame list = grab("driver list" + suffix);
    if (list.width != 800) return {};
    for (int i = 0; i < CPlaneDriver::kLines; ++i) {
        const int shown = Count(list, Moved({31, 56 + 22 * i, 568, 78 + 22 * i}, dx, dy), Yellow);
        if (i < 4)
            EXPECT_GE(shown, 30) << "no name on line " << i;
        else
            EXPECT_EQ(shown, 0) << "something on the empty line " << i;
    }
    // The bar marks the second row (Anna, after the first run's "Player 1"): right of the names, its row is lighter than the others.
    auto bar = [&](int row) { return list.Rgb(dx + 540, dy + 61 + 22 * row + 11); };
    for (int row : {0, 2})
        EXPECT_GT(menutest::ChannelDistance(bar(1), bar(row)), 30) << std::hex << bar(1) << " " << bar(row);
    // Each name stands on its own row of the bar: nothing of its letters on the bar's top edge
    // or above it, where the row before ends.
    for (int i = 0; i <= 4; ++i) {
        const int top = 61 + 22 * i;
        EXPECT_EQ(Count(list, Moved({31, top - 1, 300, top + 1}, dx, dy), Yellow), 0)
            << "letters on the top edge of row " << i << "'s bar";
    }

    t.Post(3340);
    t.Step(2, 100);
    CPlaneMessageBox* entry = BoxUnder(screen);
    EXPECT_NE(entry, nullptr);
    if (!entry) return {list};
    // The box slides in from a side.
    for (int i = 0; i < 60 && (entry->posX != entry->targetX || entry->posY != entry->targetY); ++i) t.Step(1, 100);
    t.Step(2, 100);
    const Frame box = grab("driver entry box" + suffix);
    if (box.width != 800) return {list};
    EXPECT_EQ(entry->title, "New Driver");
    // The box stands over the list, its border, title and buttons showing over the names (its
    // body is translucent).
    const int bx = static_cast<int>(entry->bounds.x0), by = static_cast<int>(entry->bounds.y0);
    int changed = 0;
    for (int y = by; y < by + entry->height; ++y)
        for (int x = bx; x < bx + entry->width; ++x)
            if (x >= 0 && y >= 0 && x < 800 && y < 600) changed += menutest::ChannelDistance(box.Rgb(x, y), list.Rgb(x, y)) > 30;
    EXPECT_GT(entry->width * entry->height, 10000);
    EXPECT_GE(changed, 2000);
    EXPECT_GE(Count(box, {bx, by, bx + entry->width, by + 60}, Yellow), 60) << "no title";
    // The title stands in the bar above the panel's rule (row 37 of the box); nothing of it under
    // the rule, above the name field.
    int ax = 0, ay = 0;
    for (const CPlane* p = entry; p; p = p->parent) {
        ax += static_cast<int>(p->posX);
        ay += static_cast<int>(p->posY);
    }
    EXPECT_GE(Count(box, {ax + 28, ay + 4, ax + 349, ay + 36}, Yellow), 30) << "no title in the bar at " << ax << ", " << ay;
    EXPECT_EQ(Count(box, {ax + 28, ay + 40, ax + 349, ay + 70}, Yellow), 0) << "the title under the bar";
    return {list, box};
}

// The preview fades a truck in (and the one before out), a quarter of a second each, on the
// application's frame clock: frames over 0.7 s of it.
void WaitForTheFades(SetUpScreenFrames& t)
{
    for (int i = 0; i < 7; ++i) t.Step(1, 100);
}

std::vector<Frame> TruckFrames(SetUpScreenFrames& t, const std::function<CPlaneCar*()>& open,
                               const std::function<Frame(const std::string&)>& grab, const std::string& suffix)
{
    CPlaneCar* screen = open();
    if (!screen) return {};
    WaitForTheFades(t);
    const int dx = static_cast<int>(screen->posX), dy = static_cast<int>(screen->posY);
    const GRect preview = Moved({326, 62, 566, 242}, dx, dy);
    t.preview = preview;
    const Frame red = grab("truck demo" + suffix);
    // The frame: two black pixels round the preview on every side.
    for (const GPoint p : {GPoint{preview.x0 - 1, preview.y0 + 90}, GPoint{preview.x1, preview.y0 + 90},
                           GPoint{preview.x0 + 120, preview.y0 - 2}, GPoint{preview.x0 + 120, preview.y1 + 1}})
        EXPECT_TRUE(Black(red.Rgb(p.x, p.y))) << "frame at (" << p.x << ", " << p.y << ") is " << std::hex << red.Rgb(p.x, p.y);
    EXPECT_GE(Count(red, preview, Red), 300) << "no red paint in the preview";
    EXPECT_LT(Count(red, preview, Blue), 50);
    // Nothing of the truck outside the frame (below it, on the panel: the background's own truck
    // stands to the panel's right).
    EXPECT_EQ(Count(red, Moved({326, 250, 556, 300}, dx, dy), Red), 0);

    t.Post(3323);
    WaitForTheFades(t);
    const Frame blue = grab("truck dune" + suffix);
    if (blue.width != 800) return {red};
    EXPECT_EQ(t.app->drivers.GetDriver(1)->carKey, kdata::kDemoSecondTruckName);
    EXPECT_GE(Count(blue, preview, Blue), 300) << "no blue paint in the preview";
    EXPECT_LT(Count(blue, preview, Red), 50);
    return {red, blue};
}

enum ScreenKind { kDriver, kTruck };

class SetUpScreenCases : public SetUpScreenFrames, public ::testing::WithParamInterface<ScreenKind> {
protected:
    std::vector<Frame> RunCase(int displayType, const std::string& suffix)
    {
        Start(displayType);
        if (HasFatalFailure()) return {};
        auto grab = [this](const std::string& name) { return Grab(name); };
        if (GetParam() == kDriver)
            return DriverFrames(*this, [this] { return OpenStep<CPlaneDriver>(kCircuitRace, PLANE_MM_DRIVER); }, grab, suffix);
        return TruckFrames(*this, [this] {
            OpenStep<CPlaneDriver>(kCircuitRace, PLANE_MM_DRIVER);
            return OpenStep<CPlaneCar>(kMsgCarStep, PLANE_MM_CAR);
        }, grab, suffix);
    }
};

TEST_P(SetUpScreenCases, ShowWhatTheScreenPlaces)
{
    RunCase(0, "");
}

TEST_P(SetUpScreenCases, Direct3DDrawsWhatOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    const std::vector<Frame> d3d = RunCase(1, " (Direct3D 8)");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
    ResetRun();
    const std::vector<Frame> gl = RunCase(0, " (OpenGL)");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(gl.size(), d3d.size());
    // Both runs step the same clock, so everything that moves with it (the screens' openings, the
    // preview's fades, the truck turning once it stands idle) stands at the same moment on both.
    // The preview's own pixels are left out all the same: the two back ends cover the slanting
    // edges of the turned stage by their own rules, and its noisy texture makes an edge pixel
    // unlike its neighbours (its paint is checked on each back end above).
    std::vector<GRect> regions = {GRect{0, 0, 800, 600}};
    if (GetParam() == kTruck) {
        const GRect p = preview;
        ASSERT_GT(p.x1, p.x0);
        regions = {GRect{0, 0, 800, p.y0}, GRect{0, p.y0, p.x0, p.y1}, GRect{p.x1, p.y0, 800, p.y1},
                   GRect{0, p.y1, 800, 600}};
    }
    for (size_t i = 0; i < gl.size(); ++i)
        for (const GRect& region : regions) {
            const auto unmatched = testsupport::Unmatched(gl[i].pixels.data(), d3d[i].pixels.data(), 800, 600,
                                                          testsupport::kBackEndTolerance, 1, region);
            EXPECT_TRUE(unmatched.empty()) << "frame " << i << ": " << unmatched.size() << " pixels differ, first:\n"
                                           << testsupport::FirstOf(unmatched);
        }
}

INSTANTIATE_TEST_SUITE_P(Menu, SetUpScreenCases, ::testing::Values(kDriver, kTruck),
                         [](const auto& info) { return info.param == kDriver ? std::string("Driver") : std::string("Truck"); });

} // namespace
