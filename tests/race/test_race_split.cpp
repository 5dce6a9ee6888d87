// Split screen on a real display (OpenGL under Xvfb; Direct3D 8 too under Wine), probed by
// pixels: two players' views of the demo race, the black divider at x = W / 2 (side by side) or
// y = H / 2 (stacked), and each view behind its own truck: hiding a player's truck changes the
// lower middle of that player's view, where its camera sees the truck ahead, and hardly the other's.
// Without a display, the follow cameras' framing of each view: the whole truck and the horizon.
// Drawn, each camera of the ready screen's list in a one-player race: the sky across the top, the
// truck below the middle from behind, or nothing of it from inside the cab.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoTruck.h"
#include "render/GRend.h"
#include "sim/CCar.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "support/ScreenFrame.h"
#include "sys/SysGL.h"
#include "world/GNode.h"
#include "world/GObject.h"
#include "world/GView.h"

namespace {

using testsupport::RaceHarness;
using Frame = testsupport::ScreenFrame;

int Difference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}
bool Black(uint32_t c) { return Difference(c, 0) <= 8; }

// The share of the pixels that differ between the two frames in the lower middle of the view `r`
// (the middle half across, the lowest quarter): where the camera behind a truck sees it.
float ChangedShare(const Frame& a, const Frame& b, const GRect& r)
{
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    int changed = 0, all = 0;
    for (int y = r.y1 - h / 4; y < r.y1 - 2; ++y)
        for (int x = r.x0 + w / 4; x < r.x1 - w / 4; ++x) {
            ++all;
            changed += Difference(a.Rgb(x, y), b.Rgb(x, y)) > 24;
        }
    return all ? static_cast<float>(changed) / static_cast<float>(all) : 0.0f;
}

// The share of the pixels of rows y0 .. y1 - 1 that differ between the two frames.
float ChangedAnywhere(const Frame& a, const Frame& b, int y0, int y1)
{
    int changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.width; ++x) changed += Difference(a.Rgb(x, y), b.Rgb(x, y)) > 24;
    return static_cast<float>(changed) / static_cast<float>(std::max(a.width * (y1 - y0), 1));
}

// The demo sky is blue over everything else; the truck's paint red.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
bool Sky(uint32_t c)
{
    const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
    return b > 170 && b > r + 40 && b > g + 20;
}
bool Paint(uint32_t c)
{
    const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
    return r > 90 && r > g + 50 && r > b + 50;
}
// The share of the frame's rows y0 .. y1 - 1 whose pixels are what `is` asks for.
float Share(const Frame& f, int y0, int y1, bool (*is)(uint32_t))
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < f.width; ++x) n += is(f.Rgb(x, y));
    return static_cast<float>(n) / static_cast<float>((y1 - y0) * f.width);
}

class SplitScreen : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }

    // Frames with the clock held (nothing steps), so the last ones drawn all look alike: Wine shows
    // Direct3D's frames in the window a frame or two late at times, and the window is what a grab
    // reads.
    Frame Grab(const std::string& name)
    {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(harness->level->Frame(), 1);
        return testsupport::GrabScreen(*harness->app->activeRend, "SplitScreen." + name + ".png");
    }

    void Check(int displayType, const char* backEnd)
    {
        for (int stacked : {0, 1}) {
            SCOPED_TRACE(stacked ? "stacked" : "side by side");
            const std::string name = std::string(backEnd) + (stacked ? ".stacked" : ".sideBySide");
            RaceHarness::Options options;
            options.displayType = displayType;
            harness = std::make_unique<RaceHarness>(testsupport::FreshDir("split"), options);
            RaceHarness& h = *harness;
            ASSERT_TRUE(h.ready);
            h.app->drivers.SetPlayerCount(2);
            h.app->drivers.splitArrangement = stacked;
            gc->config.SetInt("misc", "noAIPlayers", 1);
            ASSERT_EQ(h.Start(), 1) << Warnings();
            ASSERT_NE(h.app->activeRend, static_cast<GRend*>(&h.rend));
            ASSERT_EQ(h.level->playerViews.size(), 2u);
            // The trucks settle on their wheels during the countdown.
            h.Run(1.0f);

            const Frame both = Grab(name);
            const int w = both.width, ht = both.height;
            ASSERT_EQ(w, 800);
            ASSERT_EQ(ht, 600);

            // The divider: one black line at the middle, and none a few pixels beside it.
            int onLine = 0, beside = 0;
            const int lineLength = stacked ? w : ht;
            for (int k = 0; k < lineLength; ++k) {
                auto at = [&](int offset) {
                    return stacked ? both.Rgb(k, ht / 2 + offset) : both.Rgb(w / 2 + offset, k);
                };
                onLine += Black(at(0)) || Black(at(-1));
                beside += Black(at(-6)) || Black(at(5));
            }
            EXPECT_GE(onLine, lineLength * 98 / 100) << name;
            EXPECT_LT(beside, lineLength / 20) << name;

            // Each view behind its own truck.
            const GRect views[2] = {h.level->playerViews[0].view->viewport, h.level->playerViews[1].view->viewport};
            for (size_t own = 0; own < 2; ++own) {
                SCOPED_TRACE(own);
                GNode* truck = h.level->playerViews[own].car->node;
                ASSERT_NE(truck, nullptr);
                truck->SetVisible(0);
                const Frame hidden = Grab(name + ".hidden" + std::to_string(own));
                truck->SetVisible(1);
                ASSERT_EQ(hidden.width, w);
                const float mine = ChangedShare(both, hidden, views[own]);
                const float other = ChangedShare(both, hidden, views[1 - own]);
                EXPECT_GT(mine, 0.05f) << name;
                EXPECT_LT(other, mine / 4.0f) << name;
            }
            harness.reset();
        }
    }

    std::unique_ptr<RaceHarness> harness;
};

TEST_F(SplitScreen, OpenGLDrawsTwoViewsEachOnItsTruckAndTheDivider) { Check(0, "OpenGL"); }

// Where the corners of the truck's box land in the view, as the view draws: x and y from -1 to 1
// across the viewport inside it; false for a corner behind the camera.
bool Project(const GView& view, const GVector& p, float& x, float& y)
{
    const Matrix34 pose = view.GetPose();
    const float* r = pose.R.m;
    const GVector d{p.x - pose.t.x, p.y - pose.t.y, p.z - pose.t.z};
    const float right = d.x * r[0] + d.y * r[1] + d.z * r[2];
    const float up = d.x * r[3] + d.y * r[4] + d.z * r[5];
    const float ahead = -(d.x * r[6] + d.y * r[7] + d.z * r[8]);
    if (ahead <= 0.0f) return false;
    const float t = std::tan(view.fov * 3.14159265f / 360.0f);
    const float w = static_cast<float>(view.viewport.x1 - view.viewport.x0);
    const float h = static_cast<float>(view.viewport.y1 - view.viewport.y0);
    x = right / (ahead * t);
    y = up / (ahead * t * h / w);
    return true;
}

// Each player's nearest chase camera, framed by the demo's camera rows, shows its whole truck and the
// horizon ahead, in one view, two side by side and two stacked: every corner of the truck's box
// lies inside the player's view, below its middle, and the horizon straight ahead above it (the
// stacked views are twice as wide as they are high, so their framing is not the full screen's).
TEST_F(SplitScreen, EachViewShowsItsWholeTruckAndTheHorizonAhead)
{
    for (int players : {1, 2})
        for (int stacked : {0, 1}) {
            if (players == 1 && stacked) continue;
            SCOPED_TRACE(players == 1 ? "one view" : stacked ? "stacked" : "side by side");
            harness = std::make_unique<RaceHarness>(testsupport::FreshDir("split"), RaceHarness::Options{});
            RaceHarness& h = *harness;
            ASSERT_TRUE(h.ready);
            h.app->drivers.SetPlayerCount(players);
            h.app->drivers.splitArrangement = stacked;
            gc->config.SetInt("misc", "noAIPlayers", 1);
            for (const auto& [subsection, rows] : kdata::DemoCameraRows())
                for (const auto& [key, value] : rows) gc->config.SetFloat2("cam", subsection.c_str(), key.c_str(), value);
            // "Behind Close": the chase camera that sits nearest.
            for (int p = 0; p < players; ++p)
                if (CDriverRecord* driver = h.app->drivers.GetPlayerDriver(p)) driver->camera = 1;
            ASSERT_EQ(h.Start(), 1) << Warnings();
            ASSERT_EQ(h.level->playerViews.size(), static_cast<size_t>(players));
            // The cameras settle behind their trucks during the countdown.
            h.Run(2.0f);
            for (const auto& player : h.level->playerViews) {
                const GView& view = *player.view;
                const GRect& vp = view.viewport;
                if (players == 2) {
                    EXPECT_EQ(vp.x1 - vp.x0, stacked ? 800 : 400);
                    EXPECT_EQ(vp.y1 - vp.y0, stacked ? 300 : 600);
                }
                GNode& truck = *player.car->node;
                Box3 box;
                truck.CalcBounds(box);
                ASSERT_GT(box.maximum.x - box.minimum.x, 1.0f);
                float lowest = 1.0f;
                for (int corner = 0; corner < 8; ++corner) {
                    const GVector local{corner & 1 ? box.maximum.x : box.minimum.x,
                                        corner & 2 ? box.maximum.y : box.minimum.y,
                                        corner & 4 ? box.maximum.z : box.minimum.z};
                    const GVector p = TransformPoint(truck.world, local);
                    float x = 0.0f, y = 0.0f;
                    ASSERT_TRUE(Project(view, p, x, y)) << "corner " << corner << " behind the camera";
                    EXPECT_LT(std::fabs(x), 1.0f) << "corner " << corner;
                    EXPECT_LT(std::fabs(y), 1.0f) << "corner " << corner;
                    lowest = std::min(lowest, y);
                }
                EXPECT_LT(lowest, 0.0f);
                // The horizon: far ahead of the camera at its own height.
                const Matrix34 pose = view.GetPose();
                GVector ahead{-pose.R.m[6], -pose.R.m[7], 0.0f};
                ahead.Normalize();
                float x = 0.0f, y = 0.0f;
                ASSERT_TRUE(Project(view, GVector{pose.t.x + 1000.0f * ahead.x, pose.t.y + 1000.0f * ahead.y, pose.t.z}, x, y));
                EXPECT_GT(y, 0.0f);
                EXPECT_LT(y, 0.9f);
            }
            harness.reset();
        }
}

// The truck screen's Gears and 4x4 Steering choices (0 Auto, 1 Manual) of each player reach that
// player's truck: a manual gearbox shifts by its keys alone and a manual 4x4 steers the back
// wheels by "Back Left" and "Back Right", where before every truck shifted and steered by itself
// whatever its driver chose.
TEST_F(SplitScreen, EachPlayersTruckShiftsAndSteersAsItsDriverChose)
{
    harness = std::make_unique<RaceHarness>(testsupport::FreshDir("split"), RaceHarness::Options{});
    RaceHarness& h = *harness;
    ASSERT_TRUE(h.ready);
    h.app->drivers.SetPlayerCount(2);
    gc->config.SetInt("misc", "noAIPlayers", 1);
    struct Choice {
        int gears, steering4x4;
    };
    const Choice choices[2] = {{1, 0}, {0, 1}};
    for (int p = 0; p < 2; ++p) {
        CDriverRecord* driver = h.app->drivers.GetPlayerDriver(p);
        ASSERT_NE(driver, nullptr) << "player " << p;
        driver->gears = choices[p].gears;
        driver->steering4x4 = choices[p].steering4x4;
    }
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_EQ(h.level->playerViews.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("player " + std::to_string(p + 1));
        const CCar& car = *h.level->playerViews[static_cast<size_t>(p)].car;
        EXPECT_EQ(car.gearsAuto, choices[p].gears == 1 ? 0 : 1);
        EXPECT_EQ(car.steer4x4Auto, choices[p].steering4x4 == 1 ? 0 : 1);
    }
}

// Every player can drive whatever the truck screen lets it choose. A manual gearbox starts in
// neutral and leaves it only by "Gear UP" and "Gear Down"; manual back wheels turn only by "Back
// Left" and "Back Right". A player whose controls cannot press both of a pair (Keyboard 2, the
// wheel and the gamepads as they come, or a set whose keys the Controls page removed) has its
// truck shift, or steer its back wheels, by itself: such a truck stood in neutral on the grid
// with its accelerator held. Keyboard 1 as it comes keeps its manual gearbox and back wheels: the
// accelerator and the steering alone leave it in neutral and its back wheels straight.
TEST_F(SplitScreen, EveryPlayerOnManualCanDriveAwayWithTheControlsItHas)
{
    struct Case {
        const char* name;
        int players;
        int controlSets[2];
        std::vector<const char*> removed;   // Keyboard 1's actions the Controls page left without a key
        bool shiftsByItself[2];
    };
    const Case cases[] = {
        {"split screen, the second player on Keyboard 2", 2, {0, 1}, {}, {false, true}},
        {"one player, Keyboard 1 without its gear and back-wheel keys", 1, {0, 0},
         {"Gear UP", "Gear Down", "Back Left", "Back Right"}, {true, false}},
        {"one player, Keyboard 1 without Gear Down and Back Right", 1, {0, 0}, {"Gear Down", "Back Right"},
         {true, false}},
    };
    // What each set's player holds: the accelerator and the left of the front wheels.
    const int accelerate[2] = {200, 21}, left[2] = {203, 34};   // Up and Left; Y and G
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("manual"), RaceHarness::Options{});
        RaceHarness& h = *harness;
        ASSERT_TRUE(h.ready);
        h.app->drivers.SetPlayerCount(c.players);
        gc->config.SetInt("misc", "noAIPlayers", 1);
        for (const char* action : c.removed) gc->config.SetString2("car controls", "Keyboard 1", action, "");
        for (int p = 0; p < c.players; ++p) {
            CDriverRecord* driver = h.app->drivers.GetPlayerDriver(p);
            ASSERT_NE(driver, nullptr) << "player " << p;
            driver->gears = 1;
            driver->steering4x4 = 1;
            driver->controllerKind = c.controlSets[p];
        }
        ASSERT_EQ(h.Start(), 1) << Warnings();
        ASSERT_EQ(h.level->playerViews.size(), static_cast<size_t>(c.players));
        GVector start[2];
        float farthest[2] = {}, backWheels[2] = {};
        // The steering is let go once the back wheels have turned, so that a truck that drives
        // does not go round in circles.
        h.keys = [&](int, uint8_t* keys) {
            for (int p = 0; p < c.players; ++p) {
                keys[accelerate[c.controlSets[p]]] = 0x80;
                if (backWheels[p] < 0.05f) keys[left[c.controlSets[p]]] = 0x80;
            }
        };
        int highestGear[2] = {};
        auto car = [&](int p) -> CCar& { return *h.level->playerViews[static_cast<size_t>(p)].car; };
        for (int p = 0; p < c.players; ++p) start[p] = *car(p).Position();
        h.beforeTick = [&](int) {
            for (int p = 0; p < c.players; ++p) {
                const GVector& at = *car(p).Position();
                const float dx = at.x - start[p].x, dy = at.y - start[p].y;
                farthest[p] = std::max(farthest[p], std::sqrt(dx * dx + dy * dy));
                backWheels[p] = std::max(backWheels[p], std::fabs(car(p).backAngle));
                highestGear[p] = std::max(highestGear[p], static_cast<int>(car(p).gear));
            }
        };
        // Past the countdown, until every truck that shifts by itself has driven 20 m.
        h.RunUntil(
            [&] {
                for (int p = 0; p < c.players; ++p)
                    if (c.shiftsByItself[p] && farthest[p] < 20.0f) return false;
                return true;
            },
            15.0f);
        h.Run(1.0f);
        // A network player sends the other computers its truck-screen choices as they stand; what
        // its keys make of them goes with every snapshot of its controls.
        const GNetLocalPlayer sent = h.app->NetLocalPlayer(0);
        EXPECT_EQ(sent.gears, 1);
        EXPECT_EQ(sent.steering4x4, 1);
        for (int p = 0; p < c.players; ++p) {
            SCOPED_TRACE("player " + std::to_string(p + 1));
            EXPECT_EQ((car(p).controls.byItself & CarControls::kGearsByThemselves) != 0, c.shiftsByItself[p]);
            if (c.shiftsByItself[p]) {
                EXPECT_GE(farthest[p], 20.0f);
                EXPECT_GE(highestGear[p], 1);
                EXPECT_GE(backWheels[p], 0.05f);
            } else {
                EXPECT_LT(farthest[p], 0.5f);
                EXPECT_EQ(car(p).gear, 0);
                EXPECT_EQ(backWheels[p], 0.0f);
            }
        }
        harness.reset();
    }
}

// Each camera of the ready screen's list ("Inside", "Behind Close", "Behind Far", "Behind Far
// Above"), framed by the demo's camera rows, at the fast start on the valley floor, drawn. Every
// view shows the sky across its top. Inside rides in the cab: the camera stands within the cab's
// box and looks ahead through it, and nothing of the truck's body shows above the bonnet along
// the frame's bottom edge (hiding the truck changes nothing there). The three others stand behind the truck, each farther and
// higher than the one before, and show the red truck in the view's lower half and none of it in
// the upper.
TEST_F(SplitScreen, EachCameraOfTheReadyScreenShowsItsOwnView)
{
    struct Shot {
        float distance, height;   // of the camera from the truck's centre of mass
        float truckBelow;         // the share of the lower half the truck's paint covers
    };
    std::vector<Shot> behind;
    // From the cab the bonnet shows below the windscreen: the lowest rows of an 800 x 600 frame.
    constexpr int kBonnetTop = 510;
    for (int camera = 0; camera < 4; ++camera) {
        const std::string name = "Camera" + std::to_string(camera);
        SCOPED_TRACE(name);
        RaceHarness::Options options;
        options.displayType = 0;
        harness.reset();   // one race at a time: the last one closes the configuration
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("camera view"), options);
        RaceHarness& h = *harness;
        ASSERT_TRUE(h.ready);
        gc->config.SetInt("misc", "noAIPlayers", 1);
        for (const auto& [subsection, rows] : kdata::DemoCameraRows())
            for (const auto& [key, value] : rows) gc->config.SetFloat2("cam", subsection.c_str(), key.c_str(), value);
        h.app->drivers.GetPlayerDriver(0)->camera = camera;
        ASSERT_EQ(h.Start(), 1) << Warnings();
        h.Run(2.0f);
        const Frame f = Grab(name);
        ASSERT_EQ(f.width, 800);
        ASSERT_EQ(f.height, 600);
        EXPECT_GT(Share(f, 0, 30, Sky), 0.6f) << "sky in the top rows";

        // Where the camera stands in the truck's model (its axes from the centre of mass, which
        // the model's origin lies massOffset from).
        const CCar& car = *h.level->playerCar;
        const Matrix34 pose = h.level->playerViews[0].view->GetPose();
        const float* R = car.dynamic.R.m;   // columns: the truck's axes
        const GVector rel{pose.t.x - car.dynamic.position.x, pose.t.y - car.dynamic.position.y,
                          pose.t.z - car.dynamic.position.z};
        const GVector local{R[0] * rel.x + R[3] * rel.y + R[6] * rel.z, R[1] * rel.x + R[4] * rel.y + R[7] * rel.z,
                            R[2] * rel.x + R[5] * rel.y + R[8] * rel.z};
        const GVector model{local.x - car.massOffset.x, local.y - car.massOffset.y, local.z - car.massOffset.z};
        // It looks ahead along the truck, and level or a little down.
        const GVector look{-pose.R.m[6], -pose.R.m[7], -pose.R.m[8]};
        EXPECT_GT(look.x * R[1] + look.y * R[4] + look.z * R[7], 0.9f);

        car.node->SetVisible(0);
        const Frame hidden = Grab(name + ".hidden");
        car.node->SetVisible(1);
        if (camera == 0) {
            const auto &lo = kdata::kDemoTruckCabLow, &hi = kdata::kDemoTruckCabHigh;
            EXPECT_TRUE(model.x > lo[0] && model.x < hi[0] && model.y > lo[1] && model.y < hi[1] && model.z > lo[2] &&
                        model.z < hi[2])
                << "the inside camera at (" << model.x << ", " << model.y << ", " << model.z << ") of the model";
            // At most the bonnet below the windscreen, along the bottom edge.
            EXPECT_LT(ChangedAnywhere(f, hidden, 0, kBonnetTop), 0.002f) << "the truck's body in the inside view";
            EXPECT_LT(Share(f, 0, kBonnetTop, Paint), 0.001f) << "the truck's paint in the inside view";
            continue;
        }
        EXPECT_LT(model.y, kdata::kDemoTruckBodyLow[1]) << "the camera behind the truck";
        EXPECT_GT(ChangedShare(f, hidden, GRect{0, 0, 800, 600}), 0.05f) << "no truck in the view";
        const Shot shot{std::hypot(local.x, local.y), local.z, Share(f, 300, 600, Paint)};
        EXPECT_GT(shot.truckBelow, 0.01f) << "the truck in the lower half";
        EXPECT_LT(Share(f, 0, 270, Paint), 0.001f) << "the truck reaching into the upper half";
        if (!behind.empty()) {
            EXPECT_GT(shot.distance, behind.back().distance + 1.0f) << "not farther than the camera before";
            EXPECT_GT(shot.height, behind.back().height) << "not higher than the camera before";
            EXPECT_LT(shot.truckBelow, behind.back().truckBelow) << "the truck no smaller than before";
        }
        behind.push_back(shot);
    }
}

TEST_F(SplitScreen, Direct3DDrawsTwoViewsEachOnItsTruckAndTheDivider)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    Check(1, "Direct3D8");
}

} // namespace
