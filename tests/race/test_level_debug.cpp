// The race's developer side without a display: typed commands reaching the light calculation and
// the gizmo switches, the debug log the calculation writes and the race shows, the race clock
// after a calculation, and the tyre marks the race lets go of.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "race/CDebugLog.h"
#include "race/CLevel.h"
#include "support/EngineTest.h"
#include "world/GTrack.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightSource.h"
#include "world/mesh/GMesh.h"

namespace {

constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kVkF4 = 0x73;

// A light calculation that notes what it was asked to do, then does it.
class RecordingCalc : public GLightCalc {
public:
    using GLightCalc::GLightCalc;
    void Calc(int all, int shadows) override
    {
        calls.push_back("Calc " + std::to_string(all) + " " + std::to_string(shadows));
        GLightCalc::Calc(all, shadows);
    }
    void Pack() override
    {
        calls.push_back("Pack");
        GLightCalc::Pack();
    }
    std::vector<std::string> calls;
};

// The race as the calculation's redraws find it: whether the log is shown and how long it is.
class WatchedLevel : public CLevel {
public:
    using CLevel::CLevel;
    int Draw() override
    {
        redraws.emplace_back(debugLogShown, debugLog.Count());
        return CLevel::Draw();
    }
    std::vector<std::pair<int, int>> redraws;
};

class LevelDebugTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        app = new CGameApp;
        calc.SetApp(&app->world.context);
        app->world.context.lightCalc = &calc;
        app->world.context.clockMs = [this] { return now; };
        level = std::make_unique<WatchedLevel>(app);
        level->devVer = 1;
    }
    void TearDown() override
    {
        level.reset();
        app->world.Clear();
        app->world.context.lightCalc = &app->lightCalc;
        delete app;
        WarningLogTest::TearDown();
    }

    // F4, the text and Enter as the window hands them to the race, then whatever the typing
    // posted.
    void Type(const std::string& text)
    {
        Deliver(kMsgKeyDown, kVkF4);
        for (char c : text) Deliver(kMsgChar, c);
        Deliver(kMsgChar, 13);
        GMessage m;
        while (app->queue.Get(m)) level->OnMessage(m);
    }
    void Deliver(int id, intptr_t arg1)
    {
        GMessage m;
        m.id = id;
        m.arg1 = arg1;
        level->OnMessage(m);
    }

    // A lit square facing up, and a point light above the first of them, in the app's world.
    GNode* Root(const char* name, const GVector& at)
    {
        auto* n = new GNode(&app->world.context);
        n->SetName(name);
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        n->SetLocalMatrix(m);
        app->world.AddRoot(n);
        return n;
    }
    void Square(const GVector& at)
    {
        GNode* n = Root("square", at);
        auto* mesh = new GMesh(&app->world.context);
        mesh->vertexCount = 4;
        mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        mesh->normals.assign(4, GVector{0, 0, 1});
        mesh->SetBoxFromPoints(mesh->positions.data(), 4);
        n->SetObject(mesh);
        n->UpdateWorldBox();
    }
    void Light(const GVector& at)
    {
        auto* s = new GLightSource(&app->world.context);
        s->params.flags = kLightPoint;
        s->params.near = 1.0f;
        s->params.far = 10.0f;
        s->params.intensity = 1.0f;
        s->Prepare();
        GNode* n = Root("lamp", at);
        n->SetObject(s);
        n->PlaceObjects(nullptr, nullptr);
    }

    RecordingCalc calc;
    CGameApp* app = nullptr;
    std::unique_ptr<WatchedLevel> level;
    uint64_t now = 1000;
};

TEST_F(LevelDebugTest, TypedCommandsRunTheLightCalculationAndFlipTheGizmoSwitches)
{
    struct Case {
        const char* typed;
        const char* call;   // what the calculation is asked, or "" for nothing
        float lights0, lights1;
    };
    const Case cases[] = {
        {"CL", "Calc 0 0", 0, 0},
        {"clall", "Calc 1 0", 0, 0},   // keywords match in any case
        {"ClSh", "Calc 0 1", 0, 0},
        {"CLSHALL", "Calc 1 1", 0, 0},
        {"PACKLI", "Pack", 0, 0},
        {"SHLI0", "", 1, 0},
        {"SHLI1", "", 1, 1},
        {"SHLI0", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        calc.calls.clear();
        Type(c.typed);
        EXPECT_EQ(calc.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(app->switches[kSwitchLights0], c.lights0);
        EXPECT_EQ(app->switches[kSwitchLights1], c.lights1);
    }
    // A switch holding a fraction counts as off, so the command switches it on.
    app->switches[kSwitchLights1] = 0.5f;
    Type("SHLI1");
    EXPECT_EQ(app->switches[kSwitchLights1], 1.0f);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(LevelDebugTest, CommandsTheRaceDoesNotKnowAreLoggedAndDoNothing)
{
    // Id 12 is in no row of the table.
    EXPECT_EQ(level->RunTypedCommand(12), 0);
    EXPECT_TRUE(calc.calls.empty());
    EXPECT_NE(Warnings().find("Typed command 12 does nothing in the race"), std::string::npos) << Warnings();
    EXPECT_EQ(level->RunTypedCommand(-7), 0);
    Type("CLX");   // no keyword: the matcher gives up without a command
    EXPECT_TRUE(calc.calls.empty());

    // Without misc/devVer the keys do not reach the matcher.
    level->devVer = 0;
    Type("CL");
    EXPECT_TRUE(calc.calls.empty());
    EXPECT_EQ(app->switches[kSwitchLights0], 0.0f);
}

// The frame's overlay lines: at most 15, each cut at 300 characters without writing past it.
TEST_F(LevelDebugTest, TheFramesLinesHoldFifteenAndCutALongOne)
{
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(level->DebugPrint("line %d", i), std::min(i, 15));
    EXPECT_EQ(level->debugLines.Count(), 15);
    EXPECT_STREQ(level->debugLines.Line(14), "line 15");
    level->debugLines.Clear();
    const std::string thousand(1000, 'y');
    EXPECT_EQ(level->DebugPrint("%s%s", "x", thousand.c_str()), 1);
    EXPECT_EQ(std::string(level->debugLines.Line(0)), std::string(1, 'x').append(thousand, 0, 299));
    EXPECT_EQ(level->DebugPrint("next"), 2);
    EXPECT_STREQ(level->debugLines.Line(1), "next");
    EXPECT_EQ(level->DebugPrint(nullptr), 2);
}

TEST(DebugLog, KeepsTheLast25LinesOfAtMost300Characters)
{
    CDebugLog log;
    for (int i = 1; i <= 26; ++i) EXPECT_EQ(log.Add("line %d", i), i <= 25 ? i : 25);
    ASSERT_EQ(log.Count(), 25);
    EXPECT_STREQ(log.Line(0), "line 2");
    EXPECT_STREQ(log.Line(24), "line 26");
    EXPECT_STREQ(log.Line(25), "");
    const std::string longLine(400, 'x');
    log.Add("%s", longLine.c_str());
    EXPECT_EQ(std::string(log.Line(24)), longLine.substr(0, 300));
    EXPECT_STREQ(log.Line(23), "line 26");
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    EXPECT_EQ(log.Add("again"), 1);
    EXPECT_STREQ(log.Line(0), "again");
}

// The calculation empties the log when it starts, shows it while it runs, redraws the race as it
// goes (every 16 lines and after each light) and hides the log at the end, which keeps its lines.
TEST_F(LevelDebugTest, TheCalculationWritesTheRacesLogAndRedrawsTheRace)
{
    for (int i = 0; i < 17; ++i) Square({float(i % 4), float(i / 4), 0});
    Light({0, 0, 2});
    level->debugLog.Add("from before");
    Type("CL");
    ASSERT_EQ(calc.calls, std::vector<std::string>{"Calc 0 0"});
    EXPECT_EQ(level->redraws, (std::vector<std::pair<int, int>>{{1, 16}, {1, 17}}));
    EXPECT_EQ(level->debugLogShown, 0);
    ASSERT_EQ(level->debugLog.Count(), 17);
    EXPECT_STREQ(level->debugLog.Line(0), "Calc lights casted by lamp on object square");
    EXPECT_NE(app->appState.Get(), kAppStateQuit);   // no quit came while the window was pumped
}

// After a calculation or packing the race's tick is where the clock says the race stands, so the
// time spent computing is not simulated afterwards; a start in the future restarts the clock.
TEST_F(LevelDebugTest, TheRaceClockContinuesFromNowAfterACalculationOrPacking)
{
    level->raceStartMs = 10000;
    level->currentTick = 100;
    now = 40000;
    Type("CLALL");
    EXPECT_EQ(level->currentTick, 6000u);   // 30 s at 200 ticks a second
    now = 41000;
    Type("PACKLI");
    EXPECT_EQ(level->currentTick, 6200u);
    level->raceStartMs = 50000;
    Type("CL");
    EXPECT_EQ(level->currentTick, 0u);
    EXPECT_EQ(level->raceStartMs, 41000u);
}

TEST_F(LevelDebugTest, TheRaceLetsGoOfTheTyreMarksAtShutdownAndWhenItGoes)
{
    GTrack& track = app->track;
    track.active = 1;
    const int strip = track.AddStrip(0, -0.2f, 0.2f);
    auto lay = [&] {
        GTrackWheel wheel;
        wheel.strip = strip;
        wheel.speed = 10.0f;
        wheel.contact.normal = {0.0f, 0.0f, 1.0f};
        for (int k = 0; k < 4; ++k) {
            track.AddPoint(wheel, 0, {2.0f * k, 0.0f, 0.3f}, {0.0f, 1.0f, 0.0f});
            app->simClock += 0.02f;
        }
    };
    lay();
    ASSERT_GT(track.SegmentsUsed(), 0);
    ASSERT_GT(track.Strip(strip)->pointCount, 0);
    level->Shutdown();
    EXPECT_EQ(track.SegmentsUsed(), 0);
    EXPECT_EQ(track.Strip(strip)->pointCount, 0);
    lay();
    ASSERT_GT(track.SegmentsUsed(), 0);
    level.reset();
    EXPECT_EQ(track.SegmentsUsed(), 0);
    EXPECT_EQ(track.StripCount(), 1);   // the strips stay for their wheels
}

} // namespace
