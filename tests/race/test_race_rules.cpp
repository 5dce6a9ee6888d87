#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDevSwitches.h"
#include "core/GMathUtil.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GMessageQueue.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "world/GNode.h"
#include "world/WorldFileFixture.h"

namespace {

// What the player cameras were asked to do.
struct Shown {
    CCar* car = nullptr;
    std::string what;   // "text", "post", "arrow", "shake"
    int style = 0, colour = 0;
    std::string title, subtitle;
    int message = 0;
    uint32_t delay = 0;
    int arg = 0;
    GVector shake{0, 0, 0};

    static Shown Of(CCar& car, const char* what)
    {
        Shown s;
        s.car = &car;
        s.what = what;
        return s;
    }
};

class RecordingDisplay : public CRaceDisplay {
public:
    int HasCamera(CCar& car) override { return cameras.count(&car) ? 1 : 0; }
    void ShowMessage(CCar& car, int style, int colour, const char* title, const char* subtitle, float) override
    {
        Shown s = Shown::Of(car, "text");
        s.style = style;
        s.colour = colour;
        s.title = title;
        s.subtitle = subtitle;
        log.push_back(s);
    }
    void PostToCamera(CCar& car, int message, uint32_t delay, int arg) override
    {
        Shown s = Shown::Of(car, "post");
        s.message = message;
        s.delay = delay;
        s.arg = arg;
        log.push_back(s);
    }
    void HideArrow(CCar& car) override { log.push_back(Shown::Of(car, "arrow")); }
    void ShakeCamera(CCar& car, const GVector& change) override
    {
        Shown s = Shown::Of(car, "shake");
        s.shake = change;
        log.push_back(s);
    }
    std::vector<Shown> Texts(const CCar* car) const
    {
        std::vector<Shown> out;
        for (const Shown& s : log)
            if (s.what == "text" && s.car == car) out.push_back(s);
        return out;
    }
    std::vector<Shown> Posts(const CCar* car) const
    {
        std::vector<Shown> out;
        for (const Shown& s : log)
            if (s.what == "post" && s.car == car) out.push_back(s);
        return out;
    }
    std::set<CCar*> cameras;
    std::vector<Shown> log;
};

// A race without a level: trucks in a bare simulation world (never stepped by it, so only the
// rules move them), checkpoints and items made in code, a message queue on a test clock.
class RaceRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bodies.Reset();
        bodies.params = &params;
        bodies.switches = switches;
        bodies.frameClock = &frameClock;
        params[GP_END_DELAY] = 5.0f;
        params[GP_CHECK_INFO_TIME] = 2.0f;
        params[GP_WRECK_GLOBAL] = 1.0f;
        queue.SetClock([this] { return nowMs; });
        drivers.gameMode = kCircuitRace;
        drivers.lapsOption = 1;   // two laps
        rules.Seed(12345);
        bodies.race = &rules;
    }

    // A truck the world lists but does not step.
    CCar* AddCar(int controlType, bool camera, GVector at = {0, 0, 0})
    {
        auto* car = new CCar(&bodies);
        car->flags = 0;
        car->controlType = controlType;
        car->raceState = CCar::kRacing;
        car->dynamic.position = at;
        bodies.AddControl(car);
        if (camera) display.cameras.insert(car);
        return car;
    }

    GCheckpoint* AddItem(int group, GVector at, float radius = 5.0f)
    {
        auto checkpoint = std::make_unique<GCheckpoint>();
        checkpoint->group = group;
        checkpoint->radius = radius;
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        checkpoint->SetWorldMatrix(m);
        checkpoint->SetActive(1);
        groups.active[group].push_back(checkpoint.get());
        items.push_back(std::move(checkpoint));
        return items.back().get();
    }

    // A course of `count` checkpoints 100 apart along x.
    void AddCourse(int count)
    {
        for (int i = 0; i < count; ++i) AddItem(GCheckpointGroups::kCheckpoints, {100.0f * static_cast<float>(i), 0, 0});
    }
    static GVector AtCheckpoint(int i) { return {100.0f * static_cast<float>(i), 0, 0}; }

    // One simulation tick: the clock moves on, then each car's rules as the truck's step and
    // update reach them through the world's race (the damage check in the step, then the
    // progress and the damage check again in the update), then what the race settles once every
    // truck has stepped.
    void Tick()
    {
        bodies.Simulate(++tick, 1, 1, 0);
        CCarRace& race = *bodies.race;
        for (CControl* c : bodies.Cars()) {
            auto* car = static_cast<CCar*>(c);
            race.CheckDamage(*car);
            race.UpdateRaceProgress(*car);
            race.CheckDamage(*car);
        }
        race.AfterTrucksStepped();
    }
    // The truck comes from where it stood (its previous tick's end) to `at` in one tick.
    void MoveTo(CCar* car, GVector at)
    {
        car->tickStartPosition = car->dynamic.position;
        car->dynamic.position = at;
        Tick();
    }
    void TickAt(CCar* car, GVector at)
    {
        MoveTo(car, at);
        car->dynamic.position = {5000, 5000, 0};   // out of everything
    }
    // The messages the queue gives at `ms`.
    std::vector<int> DueAt(uint64_t ms)
    {
        nowMs = ms;
        std::vector<int> ids;
        GMessage m;
        while (queue.Get(m)) ids.push_back(m.id);
        return ids;
    }
    std::vector<std::string> Titles(const CCar* car) const
    {
        std::vector<std::string> out;
        for (const Shown& s : display.Texts(car)) out.push_back(s.title);
        return out;
    }

    CRigidBodyWorld bodies;
    GameParams params;
    float switches[kSwitchCount] = {};
    float frameClock = 0.0f;
    CDriverDatabase drivers;
    GCheckpointGroups groups;
    GMessageQueue queue;
    uint64_t nowMs = 0;
    RecordingDisplay display;
    CRaceRules rules{{&bodies, &drivers, &groups, &queue, nullptr, nullptr, &display, nullptr}};
    std::vector<std::unique_ptr<GCheckpoint>> items;
    int tick = 0;
};

TEST_F(RaceRulesTest, TwoLapCircuitRaceCountsLapsAndFinishesByTheSimulationClock)
{
    AddCourse(3);
    CCar* a = AddCar(kDriverLocal, true, {5000, 5000, 0});
    CCar* b = AddCar(kDriverLocal, true, {5000, 5000, 0});
    CCar* computer = AddCar(kDriverComputer, false, {5000, 5000, 0});
    ASSERT_EQ(rules.Laps(), 2);

    a->AddDamage(0.7f);
    for (int i = 0; i < 3; ++i) TickAt(a, AtCheckpoint(i));
    EXPECT_EQ(a->lap, 2);
    EXPECT_EQ(a->nextCheckpoint, 0);
    EXPECT_FLOAT_EQ(a->damage.GetDamage(), 0.2f);   // a lap repairs 0.5
    EXPECT_EQ(Titles(a), (std::vector<std::string>{"CHECKPOINT!", "CHECKPOINT!", "CHECKPOINT!"}));
    ASSERT_EQ(display.Posts(a).size(), 1u);
    EXPECT_EQ(display.Posts(a)[0].message, kMsgLapsLeft);
    EXPECT_EQ(display.Posts(a)[0].delay, 1500u);
    EXPECT_EQ(display.Posts(a)[0].arg, 1);

    for (int i = 0; i < 3; ++i) TickAt(b, AtCheckpoint(i));
    for (int i = 0; i < 2; ++i) {
        TickAt(a, AtCheckpoint(i));
        TickAt(b, AtCheckpoint(i));
    }
    // Both cross the line within one drawn frame: the frame clock stands still, the simulation
    // clock does not, so b finishes behind a.
    frameClock = 42.0f;
    TickAt(a, AtCheckpoint(2));
    TickAt(b, AtCheckpoint(2));
    ASSERT_EQ(a->raceState, CCar::kFinished);
    ASSERT_EQ(b->raceState, CCar::kFinished);
    EXPECT_LT(a->finishTime, b->finishTime);
    EXPECT_FLOAT_EQ(b->finishTime, bodies.SimClock());
    EXPECT_EQ(rules.GetRacePosition(*a), 0);
    EXPECT_EQ(rules.GetRacePosition(*b), 1);
    EXPECT_EQ(a->nextCheckpoint, 2);
    EXPECT_EQ(Titles(a).back(), "FINISH!");
    EXPECT_EQ(display.Posts(b).back().message, kMsgFinishPlace);
    EXPECT_EQ(display.Posts(b).back().delay, 1000u);
    EXPECT_EQ(display.Posts(b).back().arg, 1);
    EXPECT_EQ(computer->raceState, CCar::kRacing);   // computer drivers do not hold the end up

    // The race is over only once both human cars are done, END_DELAY seconds later.
    EXPECT_EQ(rules.localState, 4);
    EXPECT_TRUE(DueAt(4999).empty());
    EXPECT_EQ(DueAt(5000), std::vector<int>{kMsgRaceOver});
}

TEST_F(RaceRulesTest, TheRaceWaitsForTheSecondHumanCar)
{
    AddCourse(1);
    drivers.lapsOption = 0;   // one lap
    CCar* a = AddCar(kDriverLocal, false, {5000, 5000, 0});
    CCar* b = AddCar(kDriverRemote, false, {5000, 5000, 0});
    TickAt(a, AtCheckpoint(0));
    EXPECT_EQ(a->raceState, CCar::kFinished);
    EXPECT_EQ(rules.localState, 3);
    EXPECT_TRUE(DueAt(100000).empty());
    b->AddDamage(1.0f);
    Tick();
    EXPECT_EQ(b->raceState, CCar::kWrecked);
    EXPECT_EQ(rules.localState, 4);
    EXPECT_EQ(DueAt(105000), std::vector<int>{kMsgRaceOver});
}

// A lap of one checkpoint: the truck's ticks inside it count once, and it counts again only after
// the truck has left it.
TEST_F(RaceRulesTest, ALapOfOneCheckpointCountsOncePerVisit)
{
    AddCourse(1);
    drivers.lapsOption = 2;   // three laps
    CCar* car = AddCar(kDriverLocal, true, {5000, 5000, 0});
    const GVector inside = AtCheckpoint(0), deeper{1.0f, 1.0f, 0.0f};
    for (int k = 0; k < 10; ++k) MoveTo(car, k % 2 ? deeper : inside);
    EXPECT_EQ(car->lap, 2);
    EXPECT_EQ(car->raceState, CCar::kRacing);
    EXPECT_EQ(Titles(car), std::vector<std::string>{"CHECKPOINT!"});
    // Out and in again: the next lap, and a stay there adds nothing.
    MoveTo(car, {50, 0, 0});
    for (int k = 0; k < 10; ++k) MoveTo(car, inside);
    EXPECT_EQ(car->lap, 3);
    EXPECT_EQ(car->raceState, CCar::kRacing);
    MoveTo(car, {50, 0, 0});
    MoveTo(car, inside);
    EXPECT_EQ(car->raceState, CCar::kFinished);
    EXPECT_EQ(car->lap, 3);
}

TEST_F(RaceRulesTest, WrongCheckpointIsShownOncePerCheckpointAndAgainAfterTheInfoTime)
{
    struct Case {
        int mode;
        const char* text;
    };
    for (const Case& c : {Case{kCircuitRace, "WRONG CHECKPOINT!"}, Case{kRududAdozEvov, "WRONG DIRECTION!"}}) {
        SCOPED_TRACE(c.text);
        drivers.gameMode = c.mode;
        AddCourse(8);
        CCar* car = AddCar(kDriverLocal, true, {5000, 5000, 0});
        TickAt(car, AtCheckpoint(5));
        TickAt(car, AtCheckpoint(5));   // within CHECK_INFO_TIME: nothing
        TickAt(car, AtCheckpoint(6));   // another one: at once
        for (int i = 0; i < 2 * 200; ++i) Tick();
        TickAt(car, AtCheckpoint(6));   // the info time has passed
        const std::vector<Shown> texts = display.Texts(car);
        ASSERT_EQ(texts.size(), 3u);
        for (const Shown& s : texts) {
            EXPECT_EQ(s.title, c.text);
            EXPECT_EQ(s.colour, 1);
            EXPECT_EQ(s.style, 1);
        }
        EXPECT_EQ(car->nextCheckpoint, 0);
        EXPECT_EQ(car->lastCheckpointTouched, 6);
        // The right checkpoint: Circuit Race shows it, Rudud Adoz Evov does not.
        TickAt(car, AtCheckpoint(0));
        EXPECT_EQ(car->nextCheckpoint, 1);
        EXPECT_EQ(display.Texts(car).size(), c.mode == kCircuitRace ? 4u : 3u);
        if (c.mode == kRududAdozEvov) {
            EXPECT_EQ(rules.Laps(), 1);
        }
        display.log.clear();
        groups.active[0].clear();
    }
}

TEST_F(RaceRulesTest, DamageWarnsOnceAndWrecksOutsideFreeRun)
{
    for (int mode : {kCircuitRace, kDizozErevi, kRududAdozEvov, kFreeRun}) {
        SCOPED_TRACE(mode);
        drivers.gameMode = mode;
        rules.localState = 3;
        CCar* car = AddCar(kDriverLocal, true);
        car->AddDamage(0.8f);
        Tick();
        Tick();
        car->AddDamage(0.15f);
        Tick();
        const std::vector<Shown> warnings = display.Texts(car);
        if (mode == kFreeRun) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].title, "WARNING!,");
            EXPECT_EQ(warnings[0].subtitle, "DAMAGE LOW!");
            EXPECT_EQ(warnings[0].style, 0);
            EXPECT_EQ(warnings[0].colour, 1);
        }
        car->AddDamage(1.0f);
        Tick();
        if (mode == kFreeRun) {
            EXPECT_EQ(car->raceState, CCar::kRacing);
            EXPECT_EQ(rules.localState, 3);
        } else {
            EXPECT_EQ(car->raceState, CCar::kWrecked);
            EXPECT_FLOAT_EQ(car->finishTime, bodies.SimClock());
            EXPECT_EQ(rules.GetRacePosition(*car), -1);
            EXPECT_EQ(display.Texts(car).back().title, "GAME OVER,");
            EXPECT_EQ(display.Texts(car).back().subtitle, "YOUR TRUCK IS TOTALLY WRECKED!");
            EXPECT_EQ(display.Texts(car).back().style, 2);
        }
        car->raceState = CCar::kFinished;   // out of the next case's way
        display.log.clear();
    }
}

TEST_F(RaceRulesTest, RaceTimeRunsOnlyWhileRacingInGameStateThree)
{
    CCar* car = AddCar(kDriverLocal, false);
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_NEAR(car->raceTime, 1.0f, 1e-4f);   // the second check of a tick adds nothing
    rules.localState = 2;
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_NEAR(car->raceTime, 1.0f, 1e-4f);
    switches[kSwitchEdit] = 1.0f;
    rules.localState = 3;
    car->AddDamage(1.0f);
    Tick();
    EXPECT_EQ(car->raceState, CCar::kRacing);   // EDIT: no clock, no damage rules
}

class WreckRaceTest : public RaceRulesTest {
protected:
    void SetUp() override
    {
        RaceRulesTest::SetUp();
        drivers.gameMode = kDizozErevi;
        for (int i = 0; i < 3; ++i) AddItem(GCheckpointGroups::kWrecks, AtCheckpoint(i), 1.0f);
    }
};

TEST_F(WreckRaceTest, GlobalWrecksAreTakenOnceAndTheLastOneEndsTheRace)
{
    CCar* a = AddCar(kDriverLocal, true, {5000, 5000, 0});
    CCar* b = AddCar(kDriverComputer, false, {5000, 5000, 0});
    CCar* c = AddCar(kDriverLocal, true, {5000, 5000, 0});
    TickAt(a, {102.5f, 0, 0});   // within the margin of 2
    TickAt(b, AtCheckpoint(1));  // taken already
    EXPECT_EQ(a->wrecksTaken, 1);
    EXPECT_EQ(b->wrecksTaken, 0);
    EXPECT_EQ(drivers.wrecksTakenByAll, 1);
    EXPECT_EQ(drivers.sharedWreckFlags[1], 1);
    EXPECT_EQ(groups.wreckTaken, (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(display.Texts(c).size(), 1u);   // every player view
    EXPECT_EQ(display.Texts(c)[0].title, "WRECKED!");
    EXPECT_EQ(display.Texts(c)[0].subtitle, "2 WRECKS LEFT");

    TickAt(b, AtCheckpoint(0));
    EXPECT_EQ(display.Texts(a).back().title, "WRECK");
    EXPECT_EQ(display.Texts(a).back().subtitle, "THE LAST ONE");
    EXPECT_EQ(rules.GetRacePosition(*a), 0);   // as many wrecks as b, as far from the last one
    EXPECT_EQ(rules.GetRacePosition(*c), 2);

    TickAt(c, AtCheckpoint(2));
    for (CCar* car : {a, b, c}) {
        EXPECT_EQ(car->raceState, CCar::kFinished);
        EXPECT_FLOAT_EQ(car->finishTime, bodies.SimClock());
    }
    EXPECT_EQ(display.Texts(a).back().title, "FINISH!");
    EXPECT_EQ(display.Posts(c).back().message, kMsgWreckPlace);
    EXPECT_EQ(display.Posts(c).back().arg, 0);   // one wreck each and none left to be nearer to
    EXPECT_EQ(rules.localState, 4);
    EXPECT_EQ(DueAt(5000), std::vector<int>{kMsgRaceOver});
}

TEST_F(WreckRaceTest, WithoutGlobalWrecksEveryCarTakesEachWreckOnce)
{
    params[GP_WRECK_GLOBAL] = 0.0f;
    CCar* a = AddCar(kDriverLocal, true, {5000, 5000, 0});
    CCar* b = AddCar(kDriverComputer, false, {5000, 5000, 0});
    TickAt(a, AtCheckpoint(0));
    TickAt(a, AtCheckpoint(0));   // its own flag holds it
    TickAt(b, AtCheckpoint(0));
    EXPECT_EQ(a->wrecksTaken, 1);
    EXPECT_EQ(b->wrecksTaken, 1);
    EXPECT_EQ(drivers.wrecksTakenByAll, 2);
    EXPECT_EQ(a->raceState, CCar::kRacing);
    TickAt(b, AtCheckpoint(1));   // the third taking ends it
    EXPECT_EQ(a->raceState, CCar::kFinished);
    EXPECT_EQ(b->raceState, CCar::kFinished);
    EXPECT_EQ(rules.localState, 4);
}

TEST_F(WreckRaceTest, TheEndDealsTheWrecksLeftAmongEveryStayingCar)
{
    // 60 wrecks, a human and five computer drivers; the human is wrecked at once.
    for (int i = 3; i < 60; ++i) AddItem(GCheckpointGroups::kWrecks, AtCheckpoint(i), 1.0f);
    CCar* human = AddCar(kDriverLocal, true, {5000, 5000, 0});
    std::vector<CCar*> computers;
    for (int i = 0; i < 5; ++i) computers.push_back(AddCar(kDriverComputer, false, {5000, 5000, 0}));
    TickAt(computers[0], AtCheckpoint(7));
    for (int i = 0; i < 200; ++i) Tick();
    ASSERT_EQ(drivers.wrecksTakenByAll, 1);
    const float firstTime = human->raceTime;

    // Find a seed with which every computer driver stays, then play the end with it.
    uint32_t seed = 1;
    for (;; ++seed) {
        uint32_t s = seed;
        int stay = 0;
        for (int i = 0; i < 5; ++i) stay += static_cast<float>((NextRandom(&s) >> 3) % 1024) / 1023.0f > 0.1f;
        if (stay == 5) break;
    }
    rules.Seed(seed);
    human->AddDamage(1.0f);
    Tick();
    ASSERT_EQ(human->raceState, CCar::kWrecked);
    int dealt = 0;
    for (CCar* c : computers) {
        EXPECT_EQ(c->raceState, CCar::kFinished);
        dealt += c->wrecksTaken;
        EXPECT_GT(c->wrecksTaken, 0);   // the fifth staying car takes part too
    }
    EXPECT_EQ(dealt, 60);
    // Every car gets the first car's time (one tick more) scaled by wrecks / takings (60 / 1).
    for (CControl* c : bodies.Cars()) EXPECT_NEAR(static_cast<CCar*>(c)->raceTime, 60.0f * (firstTime + 0.005f), 1e-3f);
    EXPECT_EQ(DueAt(5000), std::vector<int>{kMsgRaceOver});
}

TEST_F(WreckRaceTest, TheEndWithoutTakingsEstimatesTheTimeAndWrecksSomeByChance)
{
    CCar* human = AddCar(kDriverLocal, false);
    std::vector<CCar*> computers;
    for (int i = 0; i < 40; ++i) computers.push_back(AddCar(kDriverComputer, false, {5000, 5000, 0}));
    human->AddDamage(1.0f);
    Tick();
    int wrecked = 0, dealt = 0;
    for (CCar* c : computers) {
        wrecked += c->raceState == CCar::kWrecked;
        if (c->raceState == CCar::kFinished) dealt += c->wrecksTaken;
    }
    EXPECT_GT(wrecked, 0);        // about one in ten
    EXPECT_LT(wrecked, 20);
    EXPECT_EQ(dealt, 3);
    EXPECT_GE(human->raceTime, 7.0f);
    EXPECT_LE(human->raceTime, 10.0f);
}

TEST_F(RaceRulesTest, FreeRunNeverEnds)
{
    drivers.gameMode = kFreeRun;
    AddCourse(2);
    for (int i = 0; i < 2; ++i) AddItem(GCheckpointGroups::kWrecks, {0, 300.0f * static_cast<float>(i + 1), 0});
    CCar* car = AddCar(kDriverLocal, true, {5000, 5000, 0});
    for (int lap = 0; lap < 4; ++lap)
        for (int i = 0; i < 2; ++i) TickAt(car, AtCheckpoint(i));
    TickAt(car, {0, 300, 0});
    car->AddDamage(1.0f);
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_EQ(car->raceState, CCar::kRacing);
    EXPECT_EQ(car->lap, 1);
    EXPECT_EQ(car->wrecksTaken, 0);
    EXPECT_EQ(rules.GetRacePosition(*car), 0);
    EXPECT_EQ(rules.localState, 3);
    for (const Shown& s : display.log) EXPECT_EQ(s.what, "shake");   // nothing shown, posted or hidden
    EXPECT_TRUE(DueAt(1000000).empty());
}

TEST_F(RaceRulesTest, PlacesOnTheCourse)
{
    AddCourse(4);
    struct Other {
        int state, lap, next;
        float x;           // position along the course
        float finish;
    };
    struct Case {
        const char* name;
        int state, lap, next;
        float x, finish;
        std::vector<Other> others;
        int place;
    };
    const std::vector<Case> cases = {
        {"alone", CCar::kRacing, 1, 1, 0, 0, {}, 0},
        {"more laps ahead", CCar::kRacing, 1, 3, 250, 0, {{CCar::kRacing, 2, 0, -50, 0}}, 1},
        {"higher next ahead", CCar::kRacing, 2, 1, 50, 0, {{CCar::kRacing, 2, 2, 150, 0}}, 1},
        {"nearer ahead", CCar::kRacing, 2, 2, 120, 0, {{CCar::kRacing, 2, 2, 180, 0}, {CCar::kRacing, 2, 2, 10, 0}}, 1},
        {"finished ahead of racers", CCar::kRacing, 2, 3, 299, 0, {{CCar::kFinished, 2, 3, 0, 9}}, 1},
        {"finished behind earlier", CCar::kFinished, 2, 3, 0, 20, {{CCar::kFinished, 2, 3, 0, 19}, {CCar::kFinished, 2, 3, 0, 21}, {CCar::kRacing, 9, 0, 0, 0}}, 1},
        {"waiting", CCar::kWaiting, 1, 0, 0, 0, {{CCar::kRacing, 2, 2, 0, 0}}, 0},
        {"wrecked", CCar::kWrecked, 2, 3, 0, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCar* car = AddCar(kDriverComputer, false, {c.x, 0, 0});
        car->raceState = c.state;
        car->lap = c.lap;
        car->nextCheckpoint = c.next;
        car->finishTime = c.finish;
        for (const Other& o : c.others) {
            CCar* other = AddCar(kDriverComputer, false, {o.x, 0, 0});
            other->raceState = o.state;
            other->lap = o.lap;
            other->nextCheckpoint = o.next;
            other->finishTime = o.finish;
        }
        EXPECT_EQ(rules.GetRacePosition(*car), c.place);
        // Out of the next case's way.
        for (CControl* k : bodies.Cars()) static_cast<CCar*>(k)->raceState = CCar::kWrecked;
    }
    groups.active[0].clear();
    CCar* car = AddCar(kDriverComputer, false);
    EXPECT_EQ(rules.GetRacePosition(*car), 0);   // no checkpoints: every place is 0
}

TEST_F(RaceRulesTest, ItemsDamageAndAskForRescueInEveryStateAndStay)
{
    AddItem(6, {0, 0, 0}, 1.0f);
    AddItem(7, {50, 0, 0}, 1.0f);
    CCar* car = AddCar(kDriverComputer, false, {2.5f, 0, 0});
    car->raceState = CCar::kFinished;
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_NEAR(car->damage.GetDamage(), 0.04f, 1e-4f);
    EXPECT_EQ(car->rescueRequest, 0);
    car->dynamic.position = {47.5f, 0, 0};
    Tick();
    EXPECT_EQ(car->rescueRequest, 1);
    EXPECT_EQ(groups.active[6].size(), 1u);
    EXPECT_EQ(groups.active[7].size(), 1u);

    // The taking form: the item leaves the list and one of its group is asked for later.
    EXPECT_TRUE(rules.PickUpItem(*car, 7, 3000));
    EXPECT_TRUE(groups.active[7].empty());
    EXPECT_FALSE(rules.PickUpItem(*car, 7, 3000));
    nowMs = 3000;
    GMessage m;
    ASSERT_TRUE(queue.Get(m));
    EXPECT_EQ(m.id, kMsgRespawnItem);
    EXPECT_EQ(m.arg1, 7);
}

TEST_F(RaceRulesTest, CameraShakeFeedsTheVelocityChange)
{
    CCar* watched = AddCar(kDriverLocal, true);
    CCar* unwatched = AddCar(kDriverComputer, false);
    for (CCar* car : {watched, unwatched}) {
        car->prevVelocity = {10, 0, 0};
        car->dynamic.velocity = {7, 1, 0};
        rules.FeedCameraShake(*car);
    }
    ASSERT_EQ(display.log.size(), 1u);
    EXPECT_EQ(display.log[0].car, watched);
    EXPECT_FLOAT_EQ(display.log[0].shake.x, 3.0f);
    EXPECT_FLOAT_EQ(display.log[0].shake.y, -1.0f);
    EXPECT_FLOAT_EQ(watched->prevVelocity.x, 7.0f);
}

class BindMarkerTest : public WorldFileTest {};

TEST_F(BindMarkerTest, TheMarkerGoesOnBareRaceCheckpointsOnly)
{
    kdata::KObjectLibrary library;
    library.entries.push_back(kdata::SingleObjectEntry("kz_a_item_normal", {kdata::BytesChunk(0, {})}, 3.5f));
    WriteLibrary("markers.g", library);
    world->OpenLibraries();

    auto carrier = std::make_unique<GNode>(&world->context);
    GCheckpoint checkpoint;
    checkpoint.node = carrier.get();
    for (int group : {1, 6, 8}) {
        checkpoint.group = group;
        EXPECT_EQ(BindMarker(checkpoint, *world), 0);
    }
    checkpoint.group = 0;
    ASSERT_EQ(BindMarker(checkpoint, *world), 1);
    ASSERT_NE(carrier->FirstChild(), nullptr);
    EXPECT_STREQ(carrier->FirstChild()->Name(), "kz_a_item_normal");
    EXPECT_FLOAT_EQ(carrier->radius, 3.5f);
    EXPECT_EQ(BindMarker(checkpoint, *world), 0);   // it has its marker
    EXPECT_EQ(carrier->FirstChild()->NextSibling(), nullptr);
    checkpoint.node = nullptr;
    EXPECT_EQ(BindMarker(checkpoint, *world), 0);
}

TEST_F(WreckRaceTest, TextsComeFromTheConfigurationAndAForeignFormatIsNotTrusted)
{
    GClass engine;
    GConfig config;
    CRaceRules translated{{&bodies, &drivers, &groups, &queue, nullptr, &config, &display, nullptr}};
    bodies.race = &translated;
    CCar* a = AddCar(kDriverLocal, true, {5000, 5000, 0});
    config.SetString2("menu", "hud", "WRECKED!", "KAPUTT!");
    config.SetString2("menu", "hud", "%d WRECKS LEFT", "NOCH %d");
    TickAt(a, AtCheckpoint(0));
    translated.CheckDamage(*a);
    ASSERT_EQ(display.Texts(a).size(), 1u);
    EXPECT_EQ(display.Texts(a)[0].title, "KAPUTT!");
    EXPECT_EQ(display.Texts(a)[0].subtitle, "NOCH 2");
    // A text that would read a string where a number is given is not used as a format.
    config.SetString2("menu", "hud", "%d WRECKS LEFT", "%s LEFT");
    drivers.wrecksTakenByAll = 0;
    a->wreckTaken[0] = 0;
    std::fill(std::begin(drivers.sharedWreckFlags), std::end(drivers.sharedWreckFlags), 0);
    TickAt(a, AtCheckpoint(0));
    EXPECT_EQ(display.Texts(a).back().subtitle, "2 WRECKS LEFT");
    gc = nullptr;
}

TEST_F(RaceRulesTest, GameStatesComeFromTheSession)
{
    GNetSession session;
    CRaceRules networked{{&bodies, &drivers, &groups, &queue, &session, nullptr, &display, nullptr}};
    bodies.race = &networked;
    session.localState = 2;
    session.commonState = 2;
    EXPECT_EQ(networked.GameState(), 2);
    EXPECT_EQ(networked.IsNetworkClient(), 0);
    session.mode = GNetSession::kModeClient;
    EXPECT_EQ(networked.IsNetworkClient(), 1);
    session.mode = GNetSession::kModeNone;

    drivers.lapsOption = 0;
    AddCourse(1);
    CCar* car = AddCar(kDriverLocal, false, {5000, 5000, 0});
    session.localState = 3;
    TickAt(car, AtCheckpoint(0));
    ASSERT_EQ(car->raceState, CCar::kFinished);
    EXPECT_EQ(session.localState, 3);   // the computers had not agreed on racing: no end
    EXPECT_TRUE(DueAt(100000).empty());

    car->raceState = CCar::kRacing;
    car->nextCheckpoint = 0;
    session.commonState = 3;
    TickAt(car, AtCheckpoint(0));
    EXPECT_EQ(session.localState, 4);
    EXPECT_EQ(session.commonState, 4);
}

// A network race is decided on the server: it ends the race when every human truck of a computer
// still in the game is done; a client's rules decide nothing, not even its own truck's finish
// (the server's states bring that).
TEST_F(RaceRulesTest, OnlyTheServerEndsANetworkRace)
{
    struct EndCase {
        const char* name;
        int mode;
        bool remoteOwnerJoined;   // the remote truck's computer is still a client
        bool remoteFinishes;
        bool ends;
    };
    const EndCase cases[] = {
        {"client: its own truck finished", GNetSession::kModeClient, true, false, false},
        {"client: both finished here", GNetSession::kModeClient, true, true, false},
        {"server: the joined player still racing", GNetSession::kModeServer, true, false, false},
        {"server: both finished", GNetSession::kModeServer, true, true, true},
        {"server: the other computer left", GNetSession::kModeServer, false, false, true},
    };
    drivers.lapsOption = 0;
    AddCourse(1);
    CCar* own = AddCar(kDriverLocal, false, {5000, 5000, 0});
    CCar* remote = AddCar(kDriverRemote, false, {5000, 5000, 0});
    remote->player = 77;   // a remote truck names its computer
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        GNetSession session;
        CRaceRules networked{{&bodies, &drivers, &groups, &queue, &session, nullptr, &display, nullptr}};
        bodies.race = &networked;
        session.mode = c.mode;
        session.serverSessionId = 5;
        session.localState = session.commonState = 3;
        if (c.remoteOwnerJoined && c.mode == GNetSession::kModeServer) {
            session.clients.push_back(std::make_unique<GNetClient>());
            session.clients.back()->sessionId = 77;
        }
        for (CCar* car : {own, remote}) {
            car->raceState = CCar::kRacing;
            car->lap = 1;
            car->nextCheckpoint = 0;
            car->lastCheckpointTouched = -1;
        }
        if (c.remoteFinishes) TickAt(remote, AtCheckpoint(0));
        TickAt(own, AtCheckpoint(0));
        const bool client = c.mode == GNetSession::kModeClient;
        ASSERT_EQ(own->raceState, client ? CCar::kRacing : CCar::kFinished);
        // The truck of a computer that left is out of the race on the server.
        const int remoteState = c.remoteFinishes && !client               ? CCar::kFinished
                                : !c.remoteOwnerJoined && !client ? CCar::kLeft
                                                                          : CCar::kRacing;
        EXPECT_EQ(remote->raceState, remoteState);
        EXPECT_EQ(session.commonState, c.ends ? 4 : 3);
        const std::vector<int> due = DueAt(nowMs + 5000);
        EXPECT_EQ(due, c.ends ? std::vector<int>{kMsgRaceOver} : std::vector<int>{});
        bodies.race = &rules;
    }
}

} // namespace
