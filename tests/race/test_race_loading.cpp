// Loading a race on the demo track: the progress a loading screen sees and its answers, the race's
// pictures and fonts, the caution box in its scripted and its own form, the level's ambience
// with the sound fade, and a race mode started and torn down twice.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDataFiles.h"
#include "gfx2d/CPlane.h"
#include "kdata/KGameArchives.h"
#include "kdata/KGameSounds.h"
#include "menu/CPlaneFactory.h"
#include "race/CLevelDesc.h"
#include "race/CLoadingScreen.h"
#include "sound/GSound.h"
#include "sys/SysMessageBox.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"

namespace {

using testsupport::RaceHarness;

constexpr int kScreenLoading = 21;
constexpr int kMsgLevelLoaded = 3189;
constexpr int kMsgGiveUp = 3256, kMsgGoOn = 3257;

// A loading screen as the menus will make it: it registers with the race, keeps every report,
// takes 3189 by showing the world and closing, and, when told to, holds the first report of the
// world's half with a question that a later message answers.
class TestLoadingScreen : public CPlane, public CLoadingScreen {
public:
    struct Report {
        std::string text;
        float fraction;
        int worldActive;
    };
    static inline std::vector<Report> reports;
    static inline int holdAnswer = 0;   // 0 no question; else the message that answers it
    static inline int closedOnLoad = 0;
    static inline GMessage postOnFirst{};   // id 0: none

    explicit TestLoadingScreen(GApp* app) : CPlane(app) { Level()->loadingScreen = this; }
    ~TestLoadingScreen() override
    {
        if (CLevel* level = Level(); level && level->loadingScreen == this) level->loadingScreen = nullptr;
    }
    void SetProgress(const char* text, float fraction) override
    {
        CLevel* level = Level();
        reports.push_back({text, fraction, app->liveLevel ? WorldActive() : -1});
        if (m_asked) return;
        m_asked = true;
        if (postOnFirst.id) app->queue.Post(postOnFirst.id, postOnFirst.arg1, postOnFirst.arg2);
        if (holdAnswer) {
            level->holdLoading = 1;
            app->queue.Post(holdAnswer);
        }
    }
    int OnMessage(const GMessage& message) override
    {
        CLevel* level = Level();
        switch (message.id) {
        case kMsgGiveUp:
            level->holdLoading = 0;
            level->quitRequested = 1;
            return 1;
        case kMsgGoOn: level->holdLoading = 0; return 1;
        case kMsgLevelLoaded:
            ++closedOnLoad;
            static_cast<CGameApp*>(app)->world.SetActive(1);
            app->queue.Post(kMsgDetach, typeId);
            return 1;
        default: return 0;
        }
    }

private:
    CLevel* Level() { return static_cast<CLevel*>(app->liveLevel); }
    int WorldActive() { return static_cast<CGameApp*>(app)->world.IsActive(); }
    bool m_asked = false;
};

// The menus' screens, with the test's loading screen in place of theirs (or none).
class LoadingScreens {
public:
    explicit LoadingScreens(bool withLoading)
    {
        TestLoadingScreen::reports.clear();
        TestLoadingScreen::holdAnswer = 0;
        TestLoadingScreen::closedOnLoad = 0;
        TestLoadingScreen::postOnFirst = GMessage{};
        s_withLoading = withLoading;
        CMode::SetPlaneFactory([](GApp* app, int id, const char** name) -> CPlane* {
            if (id != kScreenLoading) return CreateMenuPlane(app, id, name);
            if (!s_withLoading) return nullptr;
            *name = "test loading screen";
            return new TestLoadingScreen(app);
        });
    }
    ~LoadingScreens() { CMode::SetPlaneFactory(&CreateMenuPlane); }

private:
    static inline bool s_withLoading = false;
};

class RaceLoading : public testsupport::WarningLogTest {
protected:
    // The harness on a fresh folder with the game's pixmap and sound archives beside the demo.
    RaceHarness& Make(const RaceHarness::Options& options = {})
    {
        const std::filesystem::path folder = testsupport::FreshDir("loading");
        harness = std::make_unique<RaceHarness>(folder, options);
        EXPECT_TRUE(harness->ready);
        std::string error;
        EXPECT_TRUE(kdata::WriteGameArchives(folder.string(), &error)) << error;
        EXPECT_TRUE(kdata::WriteGameSounds(folder.string(), &error)) << error;
        gc->config.SetString("Path", "dir", (std::filesystem::absolute(folder).string() + "/").c_str());
        CGameApp& app = *harness->app;
        app.dataFiles.SetFolders("dir");
        for (const char* name : {"data\\r_global.wmw", "data\\r_game.wmw"})
            app.dataFiles.AddSoundArchive(new GDataFile(&app, "dir", name, 0, 0, 0));
        for (const GArchiveName& a : kPixmapArchiveNames)
            app.dataFiles.AddPixmapArchive(new GDataFile(&app, "dir", a.name, a.id15, a.id16, a.id32));
        return *harness;
    }
    void TearDown() override
    {
        harness.reset();
        sys::SetMessageBoxSink(nullptr);
        WarningLogTest::TearDown();
    }

    std::unique_ptr<RaceHarness> harness;
};

TEST_F(RaceLoading, TheWorldFillsTheFirstHalfOfTheBarTheTexturesTheSecondAndTheScreenClosesOnLoad)
{
    RaceHarness& h = Make();
    LoadingScreens screens(true);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    const auto& reports = TestLoadingScreen::reports;
    ASSERT_FALSE(reports.empty());
    bool firstHalf = false, secondHalf = false;
    for (const auto& r : reports) {
        // The world only clears its views while the screen is up.
        EXPECT_EQ(r.worldActive, 0) << r.text;
        if (r.fraction < 0.0f) continue;   // the bar stays
        EXPECT_LE(r.fraction, 1.0f) << r.text;
        if (r.text.rfind("texture:", 0) == 0) {
            secondHalf = true;
            EXPECT_GE(r.fraction, 0.5f) << r.text;
        } else {
            firstHalf = true;
            EXPECT_LE(r.fraction, 0.5f) << r.text;
        }
    }
    EXPECT_TRUE(firstHalf);
    EXPECT_TRUE(secondHalf);
    // The screen is the open screen until the first frame hands it 3189.
    ASSERT_NE(h.level->currentScreen, nullptr);
    EXPECT_EQ(h.level->currentScreen->typeId, kScreenLoading);
    h.Frame(40);
    EXPECT_EQ(TestLoadingScreen::closedOnLoad, 1);
    EXPECT_EQ(h.level->currentScreen, nullptr);
    EXPECT_EQ(h.level->loadingScreen, nullptr);
    EXPECT_EQ(h.app->world.IsActive(), 1);
    // "Started on ..." reaches an open loading screen only.
    h.app->queue.Post(3279, 1, 2);
    h.Frame(40);
    EXPECT_NE(reports.back().text, "Started on 1 of 2 computers");
}

TEST_F(RaceLoading, TheNetworkCountReachesTheOpenLoadingScreen)
{
    RaceHarness& h = Make();
    LoadingScreens screens(true);
    // Asked while the world loads: the count is shown with the bar kept.
    TestLoadingScreen::holdAnswer = kMsgGoOn;
    TestLoadingScreen::postOnFirst.id = 3279;
    TestLoadingScreen::postOnFirst.arg1 = 2;
    TestLoadingScreen::postOnFirst.arg2 = 3;
    ASSERT_EQ(h.Start(), 1) << Warnings();
    bool seen = false;
    for (const auto& r : TestLoadingScreen::reports)
        if (r.text == "Started on 2 of 3 computers") {
            seen = true;
            EXPECT_EQ(r.fraction, -1.0f);
        }
    EXPECT_TRUE(seen);
}

TEST_F(RaceLoading, ARaceOfARunningNetworkSessionKeepsPollingItAfterTheLoad)
{
    // Loading empties the message queue, the menus' session poll with it; the race polls the
    // session again, or a client would never hear "GO!" once loaded. A race without a session
    // has nothing to poll.
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "local");
        RaceHarness& h = Make();
        if (network) {
            ASSERT_EQ(h.app->net.Start(), 1);
        }
        ASSERT_EQ(h.Start(), 1) << Warnings();
        h.Run(1.0f);
        const size_t polls = h.level->HandledAt(3011).size();
        if (network) {
            EXPECT_GE(polls, 5u);   // every 100 ms
            EXPECT_LE(polls, 11u);
        } else {
            EXPECT_EQ(polls, 0u);
        }
        h.level->Shutdown();
        h.app->net.Stop();
    }
}

TEST_F(RaceLoading, AQuestionOfTheLoadingScreenHoldsTheLoadUntilAnsweredAndGivingUpEndsItQuietly)
{
    struct Case {
        int answer;
        int loaded;
    };
    for (const Case c : {Case{kMsgGoOn, 1}, Case{kMsgGiveUp, 0}}) {
        SCOPED_TRACE(c.answer);
        std::vector<std::string> boxes;
        sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return sys::kIdOk;
        });
        RaceHarness& h = Make();
        LoadingScreens screens(true);
        TestLoadingScreen::holdAnswer = c.answer;
        EXPECT_EQ(h.Start(), c.loaded) << Warnings();
        // Giving up is no unreadable level: no box says so, and the race did not fail to start.
        EXPECT_TRUE(boxes.empty()) << boxes.size();
        EXPECT_FALSE(h.level->StartFailed());
        EXPECT_EQ(h.level->holdLoading, 0);
        if (!c.loaded) {
            EXPECT_EQ(h.app->world.Roots(), nullptr);
            EXPECT_EQ(h.app->activeRend, nullptr);
        }
        harness.reset();
        sys::SetMessageBoxSink(nullptr);
    }
}

TEST_F(RaceLoading, WithoutALoadingScreenTheWorldShowsAtOnceAndTheRacesPicturesAndFontsAreThereUntilShutdown)
{
    RaceHarness& h = Make();
    LoadingScreens screens(false);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    EXPECT_EQ(h.level->currentScreen, nullptr);
    EXPECT_EQ(h.app->world.IsActive(), 1);
    GraphicServer& gs = h.app->graphics;
    for (uint32_t font : {1100u, 5000u, 120u, 121u}) EXPECT_NE(gs.SelectFont(font), 0) << font;
    int frame = 0;
    GRect rect;
    GPoint size;
    // A picture of the head-up display's sets and the loading screen's background.
    for (uint32_t pixmap : {1111u, 1114u, 1118u, 1135u}) {
        frame = 0;
        EXPECT_TRUE(gs.GetPixmapRect(rect, &size, 0, pixmap, frame)) << pixmap;
    }
    h.Frame(40);
    h.level->Shutdown();
    for (uint32_t font : {1100u, 5000u}) EXPECT_EQ(gs.SelectFont(font), 0) << font;
}

TEST_F(RaceLoading, AStartAndShutdownTwiceGivesTheSameRace)
{
    RaceHarness& h = Make();
    LoadingScreens screens(false);
    // Where every truck stands.
    auto places = [&] {
        std::vector<float> out;
        for (CControl* c : h.app->rigidBodies.Cars()) {
            const GNode* node = static_cast<CCar*>(c)->node;
            out.insert(out.end(), {node->world.t.x, node->world.t.y, node->world.t.z});
        }
        return out;
    };
    ASSERT_EQ(h.Start(), 1) << Warnings();
    const std::vector<float> first = places();
    const size_t cars = h.app->rigidBodies.Cars().size();
    ASSERT_GT(cars, 0u);
    h.Run(1.0f);
    h.level->Shutdown();
    EXPECT_EQ(h.app->activeRend, nullptr);
    EXPECT_EQ(h.app->world.Roots(), nullptr);
    EXPECT_TRUE(h.app->rigidBodies.Cars().empty());
    EXPECT_FALSE(h.app->sound.Enabled());
    // The same mode loads again, as after a return to the menus.
    ASSERT_EQ(h.level->Start(2), 1) << Warnings();
    EXPECT_EQ(h.app->rigidBodies.Cars().size(), cars);
    EXPECT_EQ(places(), first);
    const uint32_t tick = h.level->currentTick;
    h.Frame(40);
    EXPECT_GT(h.level->currentTick, tick);
}

// Without the environment's script, as a player at the keys runs the game.
class UnscriptedBoxes {
public:
    UnscriptedBoxes()
    {
        if (const char* v = std::getenv(kVariable)) {
            m_had = true;
            m_value = v;
        }
#ifdef _WIN32
        _putenv_s(kVariable, "");   // an empty value removes it there
#else
        unsetenv(kVariable);
#endif
    }
    ~UnscriptedBoxes()
    {
        if (!m_had) return;
#ifdef _WIN32
        // Windows cannot hold an empty variable: any value scripts the boxes alike.
        _putenv_s(kVariable, m_value.empty() ? "ok" : m_value.c_str());
#else
        setenv(kVariable, m_value.c_str(), 1);
#endif
    }

private:
    static constexpr const char* kVariable = "KESTRUNDO_MSGBOX_ANSWERS";
    bool m_had = false;
    std::string m_value;
};

TEST_F(RaceLoading, TheCautionBoxOfTheGameWaitsForItsAnswer)
{
    RaceHarness& h = Make();
    LoadingScreens screens(false);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    h.Frame(40);
    UnscriptedBoxes unscripted;
    ASSERT_FALSE(sys::MessageBoxesScripted());
    struct Case {
        int offerLeaving;
        int button;   // the answer, as the box's button message
        int quits;
    };
    for (const Case c : {Case{0, 3178, 0}, Case{1, 3178, 0}, Case{1, 3179, 1}}) {
        SCOPED_TRACE(testing::Message() << c.offerLeaving << " " << c.button);
        h.level->quit = 0;
        // The answer waits in the queue; the box's frames hand it over.
        h.app->queue.Post(c.button);
        h.level->ShowCaution("Something is wrong", c.offerLeaving);
        EXPECT_EQ(h.level->cautionOpen, 0);
        EXPECT_EQ(h.level->quit, c.quits);
        h.level->quit = 0;
        h.Frame(40);
        EXPECT_EQ(h.level->currentScreen, nullptr);
    }
    // A box already open: nothing more.
    h.level->cautionOpen = 1;
    h.level->ShowCaution("Again", 1);
    EXPECT_EQ(h.level->currentScreen, nullptr);
    h.level->cautionOpen = 0;
}

TEST_F(RaceLoading, TheScriptedCautionBoxAnswersAtOnce)
{
    RaceHarness& h = Make();
    LoadingScreens screens(false);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    std::vector<sys::MessageBoxRequest> boxes;
    int answer = sys::kIdYes;
    sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
        boxes.push_back(r);
        return answer;
    });
    h.level->ShowCaution("Go on?", 1);
    EXPECT_EQ(h.level->quit, 0);
    answer = sys::kIdNo;   // the second button: leave
    h.level->ShowCaution("Go on?", 1);
    EXPECT_EQ(h.level->quit, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Caution!");
    EXPECT_EQ(boxes[0].text, "Go on?");
    EXPECT_EQ(boxes[0].type & sys::kMbButtonMask, sys::kMbYesNo);
}

TEST_F(RaceLoading, TheAmbiencePlaysTheLevelsSoundsAndFadesUnderAScreen)
{
    RaceHarness& h = Make();
    LoadingScreens screens(false);
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_TRUE(h.app->sound.Enabled());
    CLevelDesc& desc = h.app->levelDesc;
    desc[LP_SOUND_AMBIENT_A_TYPE] = 3;
    desc[LP_SOUND_AMBIENT_A_VOLUME_MIN] = 0.4f;
    desc[LP_SOUND_AMBIENT_A_VOLUME_MAX] = 0.4f;
    desc[LP_SOUND_AMBIENT_B_TYPE] = 0;
    h.level->StartAmbience();
    ASSERT_NE(h.level->ambientSounds[0], kNoSound);
    EXPECT_EQ(h.level->ambientSounds[0] & 0xFFFF, 102u);
    EXPECT_EQ(h.level->ambientSounds[1], kNoSound);
    const SoundHandle a = h.level->ambientSounds[0];
    EXPECT_TRUE(h.app->sound.IsPlaying(a));
    // Faded in over half a second, then at the level's volume.
    h.Run(1.0f);
    EXPECT_NEAR(h.app->sound.GetVolume(a), 0.4f, 1e-4f);
    // A screen over the race fades it out.
    h.level->currentScreen = new CPlane(h.app.get());
    h.Run(1.0f);
    EXPECT_NEAR(h.app->sound.GetVolume(a), 0.0f, 1e-4f);
    delete h.level->currentScreen;
    h.level->currentScreen = nullptr;
    // Another type replaces the sound; type 0 stops it.
    desc[LP_SOUND_AMBIENT_A_TYPE] = 5;
    h.level->StartAmbience();
    EXPECT_EQ(h.level->ambientSounds[0] & 0xFFFF, 104u);
    EXPECT_FALSE(h.app->sound.IsPlaying(a));
    desc[LP_SOUND_AMBIENT_A_TYPE] = 0;
    h.level->StartAmbience();
    EXPECT_EQ(h.level->ambientSounds[0], kNoSound);
}

} // namespace
