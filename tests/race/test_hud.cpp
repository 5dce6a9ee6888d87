// The players' head-up display: what it shows of a truck and the race (health, speedometer, gear,
// readouts per game mode, the distance to the target, the warning light, the radar), the items
// each game mode leaves out, the race's messages as they reach a player's HUD, and the size of a
// centre message.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDevSwitches.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "kdata/KRacePictures.h"
#include "race/CCamera.h"
#include "race/CCameraDisplay.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "sim/GameParams.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "world/GCheckpoint.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// ---- what the update computes ----

TEST(HudFigures, TheNeedleTurnsThroughTwoHundredSeventyDegreesAndStopsAtTheEnds)
{
    struct Case {
        float metresPerSecond;
        bool american;
        float angle;
    } cases[] = {
        {0.0f, false, -0.75f * kPi},   // at rest
        {25.0f, false, 0.0f},          // 90 km/h: straight up
        {50.0f, false, 0.75f * kPi},   // 180 km/h: the end of the scale
        {80.0f, false, 0.75f * kPi},   // beyond it the needle stays
        {0.0f, true, -0.75f * kPi},
        {26.8f, true, 0.0f},           // 60 mph
        {53.7f, true, 0.75f * kPi},    // 120 mph
        {90.0f, true, 0.75f * kPi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CCamera::NeedleAngle(c.metresPerSecond, c.american), c.angle, 0.005f)
            << c.metresPerSecond << (c.american ? " mph scale" : " km/h scale");
}

TEST(HudFigures, GearLetters)
{
    struct Case {
        int gear, forward;
        const char* letter;
    } cases[] = {{1, 1, "L"}, {2, 1, "H"}, {5, 1, "H"}, {0, 1, "-"}, {1, 0, "B"}, {2, 0, "-"}, {0, 0, "-"}};
    for (const Case& c : cases)
        EXPECT_STREQ(CCamera::GearLetter(c.gear, c.forward), c.letter) << c.gear << " forward " << c.forward;
}

TEST(HudFigures, TheRadarHeadingIsTheViewsBackwardAxisOnTheGround)
{
    EXPECT_FLOAT_EQ(CCamera::RadarHeading(0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(CCamera::RadarHeading(1.0f, 0.0f), 0.5f * kPi);
    EXPECT_FLOAT_EQ(CCamera::RadarHeading(0.0f, -1.0f), kPi);
    // A view looking straight down has no heading of its own: it takes that of +x.
    EXPECT_FLOAT_EQ(CCamera::RadarHeading(0.0f, 0.0f), 0.5f * kPi);
    EXPECT_FLOAT_EQ(CCamera::RadarHeading(1e-7f, -1e-7f), 0.5f * kPi);
}

TEST(HudFigures, ColoursFromPackedRgb)
{
    const CHudColor c = ColorFromRGB(0xFF8000u);
    EXPECT_FLOAT_EQ(c.red, 1.0f);
    EXPECT_FLOAT_EQ(c.green, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.blue, 0.0f);
    EXPECT_FLOAT_EQ(c.alpha, 1.0f);
    const CHudColor d = ColorFromRGB(0x12345678u);   // the top byte is no part of it
    EXPECT_FLOAT_EQ(d.red, 0x34 / 255.0f);
    EXPECT_FLOAT_EQ(d.blue, 0x78 / 255.0f);
}

// Checkpoints placed in the lap group and the wreck group, and a truck among them.
class HudTargets : public ::testing::Test {
protected:
    GCheckpoint* Place(int group, float x, float y)
    {
        auto c = std::make_unique<GCheckpoint>(x, y);
        c->worldMatrix = IdentityMatrix34();
        c->worldMatrix.t = {x, y, 0.0f};
        groups.active[group].push_back(c.get());
        owned.push_back(std::move(c));
        return owned.back().get();
    }
    GVector Target(int mode, bool& found, bool wreckGlobal = false)
    {
        return CCamera::HudTarget(car, groups, mode, wreckGlobal, shared, found);
    }

    GCheckpointGroups groups;
    std::vector<std::unique_ptr<GCheckpoint>> owned;
    CCar car;
    int32_t shared[CCar::kMaxWrecks] = {};
};

TEST_F(HudTargets, CircuitRaceAimsAtTheNextCheckpoint)
{
    bool found = true;
    EXPECT_FLOAT_EQ(Target(kCircuitRace, found).x, 0.0f);
    EXPECT_FALSE(found) << "no checkpoints";
    Place(0, 10.0f, 0.0f);
    Place(0, 10.0f, 20.0f);
    car.dynamic.position = {4.0f, 5.0f, 0.0f};
    car.nextCheckpoint = 1;
    const GVector t = Target(kCircuitRace, found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(t.x, 6.0f);
    EXPECT_FLOAT_EQ(t.y, 15.0f);
    car.nextCheckpoint = -1;
    Target(kCircuitRace, found);
    EXPECT_FALSE(found);
    // Free Run has no target whatever lies about.
    car.nextCheckpoint = 0;
    Target(kFreeRun, found);
    EXPECT_FALSE(found);
}

TEST_F(HudTargets, DizozEreviAimsAtTheNearestWreckNotTaken)
{
    Place(8, 100.0f, 0.0f);
    Place(8, 0.0f, 30.0f);
    Place(8, -50.0f, 0.0f);
    bool found = false;
    GVector t = Target(kDizozErevi, found);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(t.y, 30.0f);
    // Its own flags, or the race-wide ones when wrecks are shared.
    car.wreckTaken[1] = 1;
    t = Target(kDizozErevi, found);
    EXPECT_FLOAT_EQ(t.x, -50.0f);
    shared[2] = 1;
    t = Target(kDizozErevi, found, true);
    EXPECT_FLOAT_EQ(t.y, 30.0f) << "the shared table knows nothing of the car's own takings";
    shared[0] = shared[1] = 1;
    Target(kDizozErevi, found, true);
    EXPECT_FALSE(found);
}

TEST_F(HudTargets, RududAdozEvovWeighsTheNextTwoCheckpointsByTheirDistances)
{
    Place(0, 0.0f, 10.0f);
    Place(0, 0.0f, 40.0f);
    Place(0, 30.0f, 40.0f);
    car.dynamic.position = {0.0f, 0.0f, 0.0f};
    car.nextCheckpoint = 0;
    bool found = false;
    // a = (0, 10), b = (0, 40): (a |a| + b |b|) / (|a| + |b|) = (0, 34), lengths estimated.
    GVector t = Target(kRududAdozEvov, found);
    EXPECT_TRUE(found);
    EXPECT_NEAR(t.y, 34.0f, 0.3f);
    // At the last checkpoint the one after it lies as far beyond as the one before lies behind.
    car.nextCheckpoint = 2;
    car.dynamic.position = {30.0f, 30.0f, 0.0f};
    t = Target(kRududAdozEvov, found);
    // a = (0, 10), previous (-30, 10): b = 2a - previous = (30, 10); |a| = 10, |b| = 31.6.
    EXPECT_NEAR(t.x, (30.0f * 31.62f) / (10.0f + 31.62f), 0.3f);
    EXPECT_NEAR(t.y, 10.0f, 0.1f);
}

TEST_F(HudTargets, RududAdozEvovOnBothCheckpointsAimsAtTheNextOne)
{
    // Two checkpoints on one spot and the truck on it: both distances are 0, so the weights have
    // nothing to share; the target is the next checkpoint, not a division by zero.
    Place(0, 5.0f, 5.0f);
    Place(0, 5.0f, 5.0f);
    car.dynamic.position = {5.0f, 5.0f, 0.0f};
    car.nextCheckpoint = 0;
    bool found = false;
    const GVector t = Target(kRududAdozEvov, found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << t.x << ", " << t.y << ", " << t.z;
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
}

// ---- a player's HUD in a race ----

using testsupport::RaceHarness;

class HudRace : public testsupport::WarningLogTest {
protected:
    RaceHarness& Started(int gameMode, float startDelay = 0.0f, int lapsOption = 0)
    {
        RaceHarness::Options options;
        options.gameMode = gameMode;
        options.startDelay = startDelay;
        options.lapsOption = lapsOption;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
        EXPECT_TRUE(harness->ready);
        EXPECT_EQ(harness->Start(), 1) << Warnings();
        return *harness;
    }
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }
    CCar* Player() { return harness->level->playerCar; }
    CCamera* Camera() { return Player() ? CCameraDisplay::CameraOf(*Player()) : nullptr; }
    GameParams& Params() { return harness->app->gameParams; }
    GNetSession& Session() { return dynamic_cast<GNetServices&>(*harness->app).Net(); }
    static std::string Text(GLabel* label) { return label ? label->GetText() : "(no item)"; }
    bool RunUntilRacing()
    {
        return harness->RunUntil([&] { return Player() && Player()->raceState == CCar::kRacing; }, 10.0f);
    }
    // The truck put down still on the checkpoint of the lap at that index.
    void PutAtCheckpoint(int index)
    {
        CCar& car = *Player();
        const auto& lap = harness->app->checkpoints.active[GCheckpointGroups::kCheckpoints];
        Matrix34 m = lap[static_cast<size_t>(index)]->worldMatrix;
        m.R = IdentityMatrix34().R;
        m.t.z += 1.5f;
        car.SetMatrix(m);
        car.dynamic.velocity = GVector{};
        car.dynamic.angularMomentum = GVector{};
    }
    // Back where it stood at the start, clear of the lap's checkpoints.
    void PutHome()
    {
        Player()->SetMatrix(home);
        Player()->dynamic.velocity = GVector{};
        Player()->dynamic.angularMomentum = GVector{};
    }
    std::string Title() { return Text(Camera()->messageTitleLabel); }
    std::string Subtitle() { return Text(Camera()->messageSubtitleLabel); }

    std::unique_ptr<RaceHarness> harness;
    Matrix34 home = IdentityMatrix34();
};

TEST_F(HudRace, HealthNeedleGearWarningLightAndRadarFollowTheTruck)
{
    Started(kCircuitRace);
    ASSERT_TRUE(RunUntilRacing());
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    CCar& car = *Player();

    struct HealthCase {
        float damage;
        const char* shown;
        float barTop;   // the health bar's visible rectangle starts this far down
    } health[] = {{0.0f, "100%", 0.0f}, {0.5f, "50%", 38.0f}, {0.999f, "1%", 75.924f}, {1.0f, "0%", 76.0f}};
    for (const HealthCase& c : health) {
        car.damage.damage = c.damage;
        camera->UpdateHud(0.0f);
        EXPECT_EQ(Text(camera->healthLabel), c.shown) << c.damage;
        EXPECT_NEAR(camera->healthBarInner->Keyframe(0).clipY0, c.barTop, 1e-3f) << c.damage;
    }
    // Before the start signal every truck shows whole.
    Session().localState = 2;
    car.damage.damage = 0.5f;
    camera->UpdateHud(0.0f);
    EXPECT_EQ(Text(camera->healthLabel), "100%");
    Session().localState = 3;

    // The damage warning light blinks above 0.8 (fully on at frame clock 0), else stays dark.
    harness->app->frameClock = 0.0f;
    car.damage.damage = 0.85f;
    camera->UpdateHud(0.0f);
    EXPECT_FLOAT_EQ(camera->warningLightInner->Keyframe(0).alpha, 1.0f);
    harness->app->frameClock = 0.5f / Params()[GP_BLINK_TURBO];   // half a blink: dark
    camera->UpdateHud(0.0f);
    EXPECT_NEAR(camera->warningLightInner->Keyframe(0).alpha, 0.0f, 1e-4f);
    car.damage.damage = 0.5f;
    harness->app->frameClock = 0.0f;
    camera->UpdateHud(0.0f);
    EXPECT_EQ(camera->warningLightInner->Keyframe(0).alpha, 0.0f);

    // The needle's middle image turns the other way from the angle.
    const float scale = Params()[GP_SPEED_SCALE];
    struct NeedleCase {
        float speed;   // m/s shown
        int american;
        float rotation;
    } needles[] = {{0.0f, 0, 0.75f * kPi}, {60.0f, 0, -0.75f * kPi}, {25.0f, 0, 0.0f}, {60.0f, 1, -0.75f * kPi},
                   {26.8f, 1, 0.0f}};
    for (const NeedleCase& c : needles) {
        Params()[GP_AMERICAN] = static_cast<float>(c.american);
        car.speedGauge = -c.speed / scale;   // backwards counts the same
        camera->UpdateHud(0.0f);
        EXPECT_NEAR(camera->speedNeedleMiddle->Keyframe(0).angle, c.rotation, 0.005f) << c.speed;
    }
    Params()[GP_AMERICAN] = 0.0f;

    car.gear = 2;
    car.forward = 1;
    camera->UpdateHud(0.0f);
    EXPECT_EQ(Text(camera->gearLabel), "H");
    car.forward = 0;
    car.gear = 1;
    camera->UpdateHud(0.0f);
    EXPECT_EQ(Text(camera->gearLabel), "B");

    // The radar turns with the view when COMPASS_ROTATING is on.
    ASSERT_NE(camera->radarWidget, nullptr);
    Params()[GP_COMPASS_ROTATING] = 1.0f;
    camera->UpdateHud(0.0f);
    const Matrix34 pose = camera->view->GetPose();
    EXPECT_FLOAT_EQ(camera->radarWidget->Heading(), CCamera::RadarHeading(pose.R.m[6], pose.R.m[7]) + kPi);
    Params()[GP_COMPASS_ROTATING] = 0.0f;
    camera->UpdateHud(0.0f);
    EXPECT_FLOAT_EQ(camera->radarWidget->Heading(), kPi);
}

TEST_F(HudRace, EachGameModeShowsItsReadouts)
{
    struct Case {
        int mode;
        bool distance, position, laps, time, radar;
    } cases[] = {
        {kCircuitRace, true, true, true, true, true},
        {kDizozErevi, true, true, true, true, true},
        {kRududAdozEvov, false, true, false, true, false},
        {kFreeRun, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RaceHarness& h = Started(c.mode, 3.0f);
        CCamera* camera = Camera();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->distance != nullptr, c.distance);
        EXPECT_EQ(camera->positionValue != nullptr, c.position);
        EXPECT_EQ(camera->positionCaption != nullptr, c.position);
        EXPECT_EQ(camera->secondValue != nullptr, c.laps);
        EXPECT_EQ(camera->thirdValue != nullptr, c.laps);
        EXPECT_EQ(camera->raceTime != nullptr, c.time);
        EXPECT_EQ(camera->radar != nullptr, c.radar);
        for (int item : {1, 2, 3, 12, 13, 14, 15, 16, 17, 19}) EXPECT_NE(camera->HudItem(item), nullptr) << item;

        const int cars = static_cast<int>(h.app->rigidBodies.Cars().size());
        const int checkpoints = static_cast<int>(h.app->checkpoints.active[GCheckpointGroups::kCheckpoints].size());
        const int wrecks = static_cast<int>(h.app->checkpoints.active[GCheckpointGroups::kWrecks].size());
        const std::string all = "--/" + std::to_string(cars);
        // Loaded, before the start signal.
        if (c.mode != kFreeRun) {
            ASSERT_EQ(Session().localState, 2);
            camera->UpdateHud(0.0f);
            EXPECT_EQ(Text(camera->positionLabel), all);
            if (c.mode == kCircuitRace) {
                EXPECT_EQ(Text(camera->secondLabel), "--/1");
                EXPECT_EQ(Text(camera->thirdLabel), "--/" + std::to_string(checkpoints));
            } else if (c.mode == kDizozErevi) {
                EXPECT_EQ(Text(camera->secondLabel), "0");
                EXPECT_EQ(Text(camera->thirdLabel), std::to_string(wrecks));
            }
        }
        ASSERT_TRUE(RunUntilRacing());
        camera->UpdateHud(0.0f);
        CCar& car = *Player();
        const int place = h.level->Rules()->GetRacePosition(car);
        if (c.mode == kCircuitRace) {
            EXPECT_EQ(Text(camera->positionLabel), std::to_string(place + 1) + "/" + std::to_string(cars));
            EXPECT_EQ(Text(camera->secondLabel), "1/1");
            EXPECT_EQ(Text(camera->thirdLabel), "1/" + std::to_string(checkpoints));
        } else if (c.mode == kDizozErevi) {
            EXPECT_EQ(Text(camera->secondLabel), "0");
            EXPECT_EQ(Text(camera->thirdLabel), std::to_string(wrecks) + " (" + std::to_string(wrecks) + ")");
        } else if (c.mode == kRududAdozEvov) {
            EXPECT_EQ(Text(camera->positionLabel), std::to_string(place + 1) + "/" + std::to_string(cars));
        }
        if (c.distance) {
            // The distance to the target, in metres or feet, while the truck races.
            Params()[GP_AMERICAN] = 0.0f;
            camera->UpdateHud(0.0f);
            const GVector t = camera->target;
            const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
            EXPECT_GT(length, 0.0f);
            EXPECT_EQ(Text(camera->distanceLabel), std::to_string(static_cast<int>(length)) + " m");
            EXPECT_EQ(camera->distanceInner->Keyframe(0).alpha, 1.0f);
            EXPECT_EQ(camera->raceTimeInner->Keyframe(0).alpha, 1.0f);
            Params()[GP_AMERICAN] = 1.0f;
            camera->UpdateHud(0.0f);
            EXPECT_EQ(Text(camera->distanceLabel), std::to_string(static_cast<int>(length * 3.28084f)) + " ft");
            Params()[GP_AMERICAN] = 0.0f;
        }
        if (c.time) {
            h.Run(0.5f);
            camera->UpdateHud(0.0f);
            EXPECT_GT(car.raceTime, 0.0f);
            EXPECT_EQ(camera->raceTimeDisplay->GetTime(), car.raceTime);
        }
        // Free Run's warning light stays dark however damaged the truck is.
        if (c.mode == kFreeRun) {
            h.app->frameClock = 0.0f;
            car.damage.damage = 0.95f;
            camera->UpdateHud(0.0f);
            EXPECT_EQ(camera->warningLightInner->Keyframe(0).alpha, 0.0f);
        }
        harness.reset();
    }
}

TEST_F(HudRace, TheRacesMessagesReachThePlayersHud)
{
    RaceHarness& h = Started(kCircuitRace, 0.0f, 1);   // two laps, no waiting before the digits
    ASSERT_NE(Camera(), nullptr);
    // The countdown's digits, then "GO!".
    ASSERT_TRUE(h.RunUntil([&] { return Title() == "3"; }, 2.0f)) << Title();
    ASSERT_TRUE(h.RunUntil([&] { return Title() == "2"; }, 2.0f)) << Title();
    ASSERT_TRUE(h.RunUntil([&] { return Title() == "1"; }, 2.0f)) << Title();
    ASSERT_TRUE(h.RunUntil([&] { return Title() == "GO!"; }, 2.0f)) << Title();
    ASSERT_TRUE(RunUntilRacing());
    CCar& car = *Player();
    // The truck stood still through the countdown; the jumps below are no reason to rescue it.
    car.autoRescue.active = 0;
    car.rescueInProgress = 0;
    car.GetMatrix(home);
    const int checkpoints = static_cast<int>(h.app->checkpoints.active[GCheckpointGroups::kCheckpoints].size());
    ASSERT_GE(checkpoints, 4);

    PutAtCheckpoint(0);
    h.Frame();
    EXPECT_EQ(car.nextCheckpoint, 1);
    EXPECT_EQ(Title(), "CHECKPOINT!");

    // A wrong checkpoint shows once, and again only after CHECK_INFO_TIME.
    PutAtCheckpoint(3);
    h.Frame();
    EXPECT_EQ(Title(), "WRONG CHECKPOINT!");
    Camera()->messageTitleLabel->SetText("");
    PutHome();
    h.Frame();
    PutAtCheckpoint(3);
    h.Frame();
    EXPECT_EQ(Title(), "") << "shown twice within CHECK_INFO_TIME";
    PutHome();
    h.Run(Params()[GP_CHECK_INFO_TIME] + 0.2f);
    PutAtCheckpoint(3);
    h.Frame();
    EXPECT_EQ(Title(), "WRONG CHECKPOINT!");

    // The end of lap 1: "CHECKPOINT!", and 1.5 s later the laps left.
    for (int i = 1; i < checkpoints; ++i) {
        PutAtCheckpoint(i);
        h.Frame();
    }
    EXPECT_EQ(car.lap, 2);
    EXPECT_EQ(Title(), "CHECKPOINT!");
    PutHome();
    h.Run(1.3f);
    EXPECT_EQ(Title(), "CHECKPOINT!");
    h.Run(0.4f);
    EXPECT_EQ(Title(), "Last lap!");
    EXPECT_EQ(Subtitle(), "DAMAGE REDUCED");

    // The warning shows once.
    car.damage.damage = 0.85f;
    h.Frame();
    EXPECT_EQ(Title().rfind("WARNING!", 0), 0u) << Title();
    Camera()->messageTitleLabel->SetText("");
    h.Run(1.0f);
    EXPECT_EQ(Title(), "");
    car.damage.damage = 0.0f;

    // The finish and, a second later, the place.
    for (int i = 0; i < checkpoints && car.raceState == CCar::kRacing; ++i) {
        PutAtCheckpoint(i);
        h.Frame();
    }
    ASSERT_EQ(car.raceState, CCar::kFinished);
    EXPECT_EQ(Title(), "FINISH!");
    PutHome();
    const int place = h.level->Rules()->GetRacePosition(car);
    static const char* const kPlaces[] = {"You finished 1st", "You finished 2nd", "You finished 3rd",
                                          "You finished last", ""};
    h.Run(1.1f);
    ASSERT_GE(place, 0);
    EXPECT_EQ(Title(), kPlaces[std::min(place, 4)]);

    // Every place as the message gives it, and the last wreck.
    const intptr_t camera = reinterpret_cast<intptr_t>(Camera());
    for (int p = 0; p <= 5; ++p) {
        h.app->queue.Post(kMsgFinishPlace, camera, p);
        h.Frame();
        EXPECT_EQ(Title(), kPlaces[std::min(p, 4)]) << p;
    }
    h.app->queue.Post(kMsgWreckPlace, camera, 0);
    h.Frame();
    EXPECT_EQ(Title(), "FINISH! LAST WRECK TAKEN!");
    h.app->queue.Post(kMsgLapsLeft, camera, 2);
    h.Frame();
    EXPECT_EQ(Title(), "2 laps left");
    // A message for a camera that is gone shows nothing.
    Camera()->messageTitleLabel->SetText("kept");
    h.app->queue.Post(kMsgLapsLeft, camera + 8, 1);
    h.Frame();
    EXPECT_EQ(Title(), "kept");
}

TEST_F(HudRace, ARescuedTruckSeesItsPenaltyAndAWreckedOneGameOver)
{
    RaceHarness& h = Started(kCircuitRace);
    ASSERT_TRUE(RunUntilRacing());
    Player()->StartRescue();
    const float penalty = Params()[GP_RESCUE_A];
    EXPECT_EQ(Title(), "RESCUE PENATLY " + std::to_string(static_cast<int>(std::trunc(penalty + 0.5f))) + " SEC");
    EXPECT_EQ(Camera()->messageTitle->Keyframe(0).red, 1.0f);
    EXPECT_EQ(Camera()->messageTitle->Keyframe(0).green, 0.0f) << "the penalty shows in red";
    Player()->damage.damage = 1.0f;
    h.Frame();
    EXPECT_EQ(Title(), "GAME OVER,");
    EXPECT_EQ(Subtitle(), "YOUR TRUCK IS TOTALLY WRECKED!");
    EXPECT_EQ(Text(Camera()->healthLabel), "0%");
}

TEST_F(HudRace, TheHudFadesInWithTheCountdownAndOutAtTheRaceEnd)
{
    RaceHarness& h = Started(kCircuitRace, 3.0f);
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    // Faded in over min(TIME, 3) s from the countdown; the messages are not part of it.
    h.Run(3.2f);
    for (int item = 3; item <= CCamera::kHudItems; ++item)
        if (GKeyframeImage* image = camera->HudItem(item)) { EXPECT_FLOAT_EQ(image->Evaluate().alpha, 1.0f) << item; }
    h.level->ShowHudAll(0, 1.0f);
    h.Run(1.2f);
    for (int item = 3; item <= CCamera::kHudItems; ++item)
        if (GKeyframeImage* image = camera->HudItem(item)) { EXPECT_FLOAT_EQ(image->Evaluate().alpha, 0.0f) << item; }
}

// The next race of the program fades its HUD in as the first did, even when its first frame is
// too soon after loading for a tick of the world: the race before it left the world's clock far
// on, and a clock read from the last race must not wind the new race's HUD back.
TEST_F(HudRace, TheNextRaceFadesItsHudInThoughTheLastOneRanLong)
{
    RaceHarness& h = Started(kCircuitRace, 0.0f);
    h.Run(12.0f);
    ASSERT_GT(h.app->Bodies().SimClock(), 10.0f);
    h.level.reset();
    ASSERT_EQ(h.Start(), 1) << Warnings();
    EXPECT_EQ(h.app->Bodies().SimClock(), 0.0f) << "the new race's clock starts at zero";
    h.Frame(1);   // sooner than a tick
    h.Run(3.2f);
    CCamera* camera = Camera();
    ASSERT_NE(camera, nullptr);
    for (int item = 3; item <= CCamera::kHudItems; ++item)
        if (GKeyframeImage* image = camera->HudItem(item)) { EXPECT_FLOAT_EQ(image->Evaluate().alpha, 1.0f) << item; }
}

// Each player's HUD is laid out for the share of the screen the race gives that player's view,
// whatever the set-up's play type says: one player on the whole screen after a split set-up
// (as a fast start races) gets the full 800 x 600 area, two players the halves of their
// arrangement; the area scaled to the screen is the view.
using HudArea = testsupport::WarningLogTest;

TEST_F(HudArea, FollowsTheViewsTheRaceLaysNotThePlayType)
{
    const struct {
        const char* name;
        int players, playType, arrangement;   // arrangement 0 side by side, 1 stacked
        int width, height;
    } cases[] = {
        {"one player after a side-by-side set-up", 1, kSplitScreen, 0, 800, 600},
        {"one player after a stacked set-up", 1, kSplitScreen, 1, 800, 600},
        {"one player", 1, kSinglePlayer, 0, 800, 600},
        {"two side by side", 2, kSplitScreen, 0, 400, 600},
        {"two stacked", 2, kSplitScreen, 1, 800, 300},
        {"two players racing under a single-player play type", 2, kSinglePlayer, 0, 400, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RaceHarness h(testsupport::FreshDir("hud area"), RaceHarness::Options{});
        ASSERT_TRUE(h.ready);
        h.app->drivers.SetPlayerCount(c.players);
        h.app->drivers.playType = c.playType;
        h.app->drivers.splitArrangement = c.arrangement;
        gc->config.SetInt("misc", "noAIPlayers", 1);
        ASSERT_EQ(h.Start(), 1);
        ASSERT_EQ(h.level->playerViews.size(), static_cast<size_t>(c.players));
        const GRect screen = h.app->ScreenRect();
        for (const auto& player : h.level->playerViews) {
            const CCamera& camera = *player.camera;
            EXPECT_EQ(camera.hudWidth, c.width);
            EXPECT_EQ(camera.hudHeight, c.height);
            const GRect& vp = player.view->viewport;
            EXPECT_EQ(camera.hudWidth * (screen.x1 - screen.x0), 800 * (vp.x1 - vp.x0));
            EXPECT_EQ(camera.hudHeight * (screen.y1 - screen.y0), 600 * (vp.y1 - vp.y0));
            // The lower corners' instruments lie inside the area, and the speedometer (its dial)
            // and the radar each take at most half of its height and of its width.
            const float W = static_cast<float>(camera.hudWidth), H = static_cast<float>(camera.hudHeight);
            auto box = [&](const GKeyframeImage* item, int picture, float fromX, float fromY, const char* name) {
                if (!item) {
                    ADD_FAILURE() << name << " missing";
                    return std::pair<float, float>{0.0f, 0.0f};
                }
                const kdata::KPixmapDesc p = kdata::RacePicture(picture);
                const GKeyframe& k = const_cast<GKeyframeImage*>(item)->Evaluate();
                const float x0 = k.centreX + fromX * p.width * k.scaleX, y0 = k.centreY + fromY * p.height * k.scaleY;
                const float x1 = x0 + p.width * k.scaleX, y1 = y0 + p.height * k.scaleY;
                EXPECT_GE(x0, 0.0f) << name;
                EXPECT_GE(y0, 0.0f) << name;
                EXPECT_LE(x1, W) << name;
                EXPECT_LE(y1, H) << name;
                return std::pair<float, float>{x1 - x0, y1 - y0};
            };
            box(camera.gaugePanel.get(), 1114, 0.0f, 0.0f, "gauge panel");
            const auto dial = box(camera.speedDial.get(), 1119, 0.0f, 0.0f, "speedometer");
            const auto radar = box(camera.radar.get(), 1113, -0.5f, -0.5f, "radar");
            for (const auto& [size, name] : {std::pair{dial, "speedometer"}, std::pair{radar, "radar"}}) {
                EXPECT_LE(size.first, W / 2.0f) << name;
                EXPECT_LE(size.second, H / 2.0f) << name;
            }
        }
    }
}

} // namespace
