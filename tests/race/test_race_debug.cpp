// The race's developer tools on the demo race, used as a developer uses them: F4, a keyword and
// Enter typed through the window's key and character messages, the overlay's pages read back from
// the glyphs the frame drew (the race's own fonts, through the harness's recording renderer).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CProfileScope.h"
#include "core/GDevSwitches.h"
#include "race/CCamera.h"
#include "race/CLevel.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "sim/CAIGraph.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "support/DrawnText.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "sys/SysMessageBox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DrawnText;
using testsupport::RaceHarness;

// Input reaches the race through the app's queue: the first argument after the id carries the
// virtual key or the character code, and the second stays 0.
constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kVkF4 = 0x73;
// The reader has to learn a font before it can turn that font's glyphs back into text, so
// FrameTexts learns both of these.
constexpr uint32_t kOverlayFont = 1100;
constexpr uint32_t kEditorFont = 5000;

// Each test starts the race with Started, acts through Type or a bare posted character, and then
// checks either the engine's state, the centre message through Shown, or the drawn page through
// FrameTexts and Find. The race belongs to the fixture, so whatever one command changes is still
// there for the next command of the same test.
class RaceDebug : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        // The sink goes first: a test's sink may hold references to its own locals, which are gone
        // by now, and a box raised while the race is torn down would write to them.
        sys::SetMessageBoxSink({});
        harness.reset();
        WarningLogTest::TearDown();
    }
    // The demo race with its pictures and fonts, developer functions on (unless devVer is 0).
    RaceHarness& Started(int devVer = 1, const std::function<void(CLevel&)>& before = nullptr)
    {
        RaceHarness::Options options;
        options.pictures = true;
        options.startDelay = 0.0f;
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("race"), options);
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and
        // cannot be used in a function that returns a reference.
        EXPECT_TRUE(harness->ready);
        // The callback gets the level during the start, so devVer and the caller's own changes are
        // in place before the first frame runs.
        EXPECT_EQ(harness->Start(2,
                                 [&](CLevel& level) {
                                     level.devVer = devVer;
                                     if (before) before(level);
                                 }),
                  1)
            << Warnings();
        harness->Frame();
        return *harness;
    }
    CGameApp& App() { return *harness->app; }
    CLevel& Level() { return *harness->level; }
    CCamera* Camera(int i = 0)
    {
        const auto& cameras = App().rigidBodies.Cameras();
        return i < static_cast<int>(cameras.size()) ? static_cast<CCamera*>(cameras[static_cast<size_t>(i)]) : nullptr;
    }
    // What the first view's centre message says.
    std::string Shown()
    {
        // Without a camera or a label the answer is a text no command shows, so a comparison fails
        // with a readable message instead of a crash.
        CCamera* c = Camera();
        return c && c->messageTitleLabel ? c->messageTitleLabel->GetText() : "(no camera)";
    }
    // F4, the characters and Enter as the window hands them over, then one frame.
    void Type(const std::string& text)
    {
        // Everything is posted before the one frame, so the queue delivers the key, the text and
        // Enter (13, carriage return) in order, and the command has acted when Type returns.
        App().queue.Post(kMsgKeyDown, kVkF4, 0);
        // The cast keeps a character above 127 from turning negative where char is signed.
        for (char c : text) App().queue.Post(kMsgChar, static_cast<unsigned char>(c), 0);
        App().queue.Post(kMsgChar, 13, 0);
        harness->Frame();
    }
    // The texts of the overlay's font in the next frame.
    // The help list slides with the real frame clock and its title is drawn only while it
    // stands on the screen: the clock is held where the list stands lowest, title in view.
    void HoldHelpListDown()
    {
        m_heldClock = 4.0f * 3.14159265f;   // cos(t / 4) = -1
        // The clock is read through a pointer. Aimed at a member that is not changed again, it
        // stands still for every later frame of the test.
        App().rigidBodies.frameClock = &m_heldClock;
    }

    // Runs one frame with 2D recording on and reads the recorded polygons back as texts with their
    // positions. The result is a snapshot: a later frame needs another call.
    std::vector<DrawnText> FrameTexts(uint64_t ms = 40)
    {
        // Learning needs the running race's graphics, so it waits for the first call. Once is
        // enough, as gtest builds a new fixture for each test.
        if (!m_learnt) {
            EXPECT_TRUE(m_reader.Learn(App().graphics, harness->rend, kOverlayFont));
            EXPECT_TRUE(m_reader.Learn(App().graphics, harness->rend, kEditorFont));
            m_learnt = true;
        }
        // Polygons left from learning or from an earlier recording would otherwise be read as part
        // of this frame.
        harness->rend.polygons.clear();
        harness->rend.record2D = true;
        harness->Frame(ms);
        harness->rend.record2D = false;
        return m_reader.Read(harness->rend.polygons);
    }
    // Gives the first text that begins with start, or null. The pointer leads into the caller's
    // vector, so the vector must outlive it; that is why the tests keep the texts in a local
    // before searching.
    static const DrawnText* Find(const std::vector<DrawnText>& texts, const std::string& start)
    {
        // With 0 as its last position rfind can match only at the beginning, so "Help" does not
        // match a text that merely contains it.
        for (const DrawnText& t : texts)
            if (t.text.rfind(start, 0) == 0) return &t;
        return nullptr;
    }
    // The failure messages' dump, one line for each text, as in "[Name] @10,42".
    static std::string All(const std::vector<DrawnText>& texts)
    {
        std::string out;
        for (const DrawnText& t : texts) out += "[" + t.text + "] @" + std::to_string(t.x) + "," + std::to_string(t.y) + "\n";
        return out;
    }

    float m_heldClock = 0.0f;   // before the harness: the race may read it until the harness is gone
    std::unique_ptr<RaceHarness> harness;
    testsupport::DrawnTextReader m_reader;
    bool m_learnt = false;
};

TEST_F(RaceDebug, TypedSwitchCommandsToggleTheirSwitchAndSayHowItStands)
{
    Started();
    struct Case {
        const char* typed;
        DevSwitch which;
        float value;
        const char* shown;
    };
    // The rows share one race and their order counts: the second row turns off what the first
    // turned on.
    const Case cases[] = {
        {"nohud", kSwitchNoHud, 1.0f, "No HUD  On"},   // keywords match in any case
        {"NOHUD", kSwitchNoHud, 0.0f, "No HUD  Off"},
        {"NOGAME", kSwitchEdit, 1.0f, "switch on/off mode where logci does not work  On"},   // no switch of its own
        {"CarInfo", kSwitchShowCarInfo, 1.0f, "Show car info  On"},
        {"SHSO", kSwitchSounds, 1.0f, "show sound gizmos  On"},
        {"USEHI", kSwitchHi, 0.0f, "Use hierarchy culling  Off"},   // on from the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_EQ(App().switches[c.which], c.value);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(RaceDebug, AKeywordWithAPlusTogglesThePauseAndDescriptionsOnlyChangeNothing)
{
    Started();
    // The matcher gives a keyword typed with "+" or "-" the second id, 0 in every row: the pause,
    // under the row's own description.
    Type("nohud+");
    // The message here is the bare description without "On" or "Off", and the keyword's own switch
    // stays at 0.
    EXPECT_EQ(Level().paused, 1);
    EXPECT_EQ(App().switches[kSwitchNoHud], 0.0f);
    EXPECT_EQ(Shown(), "No HUD");
    // The minus toggles just as the plus does. The race is running again only because it was
    // paused before.
    Type("NOHUD-");
    EXPECT_EQ(Level().paused, 0);
    Type("PAUSE");
    EXPECT_EQ(Level().paused, 1);
    Type("pause");
    EXPECT_EQ(Level().paused, 0);

    // Copies, not references: the commands work on the live switches and settings, which are
    // compared with these afterwards.
    float before[kSwitchCount];
    std::copy(std::begin(App().switches), std::end(App().switches), before);
    const GRendSettings settings = App().activeRend->Settings();
    const uint32_t tick = Level().currentTick;
    for (const char* typed : {"REPLAY", "RON", "ROFF", "RSAVE", "RECORD"}) {
        SCOPED_TRACE(typed);
        Type(typed);
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(App().switches)));
        // A bytewise comparison covers the whole settings block without naming its fields.
        EXPECT_EQ(0, std::memcmp(&settings, &App().activeRend->Settings(), sizeof settings));
        EXPECT_EQ(Level().paused, 0);
    }
    EXPECT_GT(Level().currentTick, tick);   // the race ran on
    EXPECT_EQ(Shown(), "Record Play");
}

TEST_F(RaceDebug, RendererAndTextureCommandsSwitchTheirSettings)
{
    Started();
    GRend& rend = *App().activeRend;
    rend.EditSettings().mipMode = 0;
    // The mode goes round in three steps. From 0 the presses give On, On, Off, and the fourth
    // stands at 1 again; two more lead back to 0.
    for (const char* expected : {"On", "On", "Off", "On"}) {
        Type("TEXTMIP");
        EXPECT_EQ(Shown(), std::string("change texture mipmaping mode  ") + expected);
    }
    EXPECT_EQ(rend.Settings().mipMode, 1);
    Type("TEXTMIP");
    Type("TEXTMIP");
    EXPECT_EQ(rend.Settings().mipMode, 0);

    struct Case {
        const char* typed;
        // A function, not a value, because the setting has to be read after the command has run.
        std::function<int()> value;
        const char* shown;
    };
    // Known starting values make each toggle's result certain: lighting goes from 1 to 0, dither
    // and the anisotropic filter from 0 to 1.
    rend.EditSettings().objectsLighted = 1;
    rend.EditSettings().dither = 0;
    rend.anisotropicFiltering = 0;
    TextManager& textures = App().textures;
    // This one is left as the renderer has it, so both the expected value and the expected word
    // are worked out from it.
    const int minMode = rend.Settings().minMode;
    const Case cases[] = {
        {"NOOL", [&] { return rend.Settings().objectsLighted; }, "No Object Light  On"},   // lighting now off
        {"DITHER", [&] { return rend.Settings().dither; }, "No Dither  On"},
        {"ANI", [&] { return rend.anisotropicFiltering; }, "Anisotropic filtering  On"},
        {"NOTEX", [&] { return textures.Active(); }, "No Texturing  On"},
        {"NOTEX", [&] { return textures.Active(); }, "No Texturing  Off"},
        {"TEXTMIN", [&] { return rend.Settings().minMode; }, minMode ? "change texture minification mode  Off"
                                                                  : "change texture minification mode  On"},
    };
    // Matched to the rows above by index. The word does not always follow the value: "No Object
    // Light  On" goes with 0, while "No Dither  On" goes with 1.
    const int expected[] = {0, 1, 1, 0, 1, !minMode};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].typed);
        Type(cases[i].typed);
        EXPECT_EQ(cases[i].value(), expected[i]);
        EXPECT_EQ(Shown(), cases[i].shown);
    }
}

TEST_F(RaceDebug, WindowAndCameraCommandsActOnTheWorldsCameras)
{
    Started();
    CRigidBodyWorld& bodies = App().rigidBodies;
    ASSERT_EQ(bodies.CameraCount(), 1);
    Type("SELWIN1");   // one view only: the first stays current
    EXPECT_EQ(bodies.GetCurrentCamera(), Camera(0));
    // The description appears although the selection changed nothing.
    EXPECT_EQ(Shown(), "Select 2nd window as active");
    Type("CAMTOP");
    EXPECT_EQ(Camera()->mode, CCamera::kModeTopDown);
    Type("N");
    EXPECT_EQ(Camera()->mode, CCamera::kModeFree);
    EXPECT_EQ(Shown(), "Camera Normal");
}

TEST_F(RaceDebug, TheCharacterFSwitchesTheOnlyPlayersCameraToTheFreeCamera)
{
    Started();
    ASSERT_NE(Camera(), nullptr);
    // If the camera were free already, the check after the key would prove nothing.
    ASSERT_NE(Camera()->mode, CCamera::kModeFree);
    // Posted without F4 and Enter, so it arrives as a single key and not as part of a typed
    // keyword.
    App().queue.Post(kMsgChar, 'f', 0);
    harness->Frame();
    EXPECT_EQ(Camera()->mode, CCamera::kModeFree);
}

TEST_F(RaceDebug, WithoutDevVerTheCharacterFLeavesTheCamera)
{
    Started(0);
    // The counterpart of the test above: whichever mode the race started with must survive the
    // same key.
    const int before = Camera()->mode;
    App().queue.Post(kMsgChar, 'f', 0);
    harness->Frame();
    EXPECT_EQ(Camera()->mode, before);
}

TEST_F(RaceDebug, WithoutDevVerTypingDoesNothing)
{
    Started(0);
    Type("NOHUD");
    Type("PAUSE");
    Type("HELP");
    EXPECT_EQ(App().switches[kSwitchNoHud], 0.0f);
    EXPECT_EQ(App().switches[kSwitchHelp], 0.0f);
    EXPECT_EQ(Level().paused, 0);
    // Only the command's message is ruled out, since the race may have a centre message of its
    // own.
    EXPECT_NE(Shown(), "No HUD  On");
}

TEST_F(RaceDebug, GraphCommandsGenerateOptimiseAndStopOnce)
{
    Started();
    CAIGraph& graph = App().rigidBodies.aiGraph;
    const std::string file = graph.FilePath();
    ASSERT_FALSE(file.empty());
    // The file is removed first, so finding it after AIGEN proves that the command wrote it.
    fs::remove(file);
    Type("AIGEN");
    ASSERT_TRUE(fs::exists(file));
    // A second graph reads the file back, which checks the contents and not just that a file is
    // there.
    CAIGraph reread(&App().rigidBodies);
    reread.SetFilePath(file);
    // Setting the path must leave the file on disk, or Load would have nothing to read.
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(reread.Load(fs::path(file).stem().string().c_str()), 1);
    EXPECT_EQ(reread.NodeCount(), graph.NodeCount());
    EXPECT_EQ(reread.LinkCount(), graph.LinkCount());
    // Two empty graphs would also have equal counts, so the generated one must hold nodes.
    EXPECT_GT(graph.NodeCount(), 0);

    std::vector<std::string> boxes;
    // The sink answers OK at once and keeps the text. It refers to the local vector, and TearDown
    // removes it.
    sys::SetMessageBoxSink([&](const sys::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return sys::kIdOk;
    });
    // Gone again, to tell which command saves: AIOPT leaves no file, AISTOP writes it.
    fs::remove(file);
    Type("AIOPT");
    EXPECT_TRUE(graph.IsOptimizing());
    EXPECT_FALSE(fs::exists(file));
    // While it runs the overlay names where it drives from and to.
    Level().infoPage = 1;
    const auto texts = FrameTexts();
    EXPECT_NE(Find(texts, "Source "), nullptr) << All(texts);
    EXPECT_NE(Find(texts, "Target "), nullptr) << All(texts);
    Type("AISTOP");
    EXPECT_FALSE(graph.IsOptimizing());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(boxes, std::vector<std::string>{"AI OPTimizing finished"});
    fs::remove(file);
    Type("AISTOP");   // nothing runs: nothing to save, no box
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(boxes.size(), 1u);
    // AISTOP left the nodes in memory; this command empties the graph.
    Type("AIDEL");
    EXPECT_EQ(graph.NodeCount(), 0);
}

// ---- the overlay ----

TEST_F(RaceDebug, TheInfoPageShowsTheCameraTheTickTheCountersAndTheFramesLines)
{
    Started();
    App().queue.Post(kMsgChar, 'i', 0);
    harness->Frame();
    ASSERT_EQ(Level().infoPage, 1);
    // Set so that the "USE AI" line has a reason to appear among the frame's lines.
    Level().useAI = 1;
    // Any count but 0 would do: the page must set it back, which is checked below.
    App().activeRend->statistics.patches = 7;
    const auto texts = FrameTexts();
    const DrawnText* camera = Find(texts, "Camera View Mode: ");
    ASSERT_NE(camera, nullptr) << All(texts);
    EXPECT_EQ(camera->text, std::string("Camera View Mode: ") + Camera()->GetModeName());
    EXPECT_EQ(camera->x, 10);
    // The page begins under the message list, 16 pixels for each message: with two messages it
    // starts 32 pixels below OverlayTop.
    EXPECT_EQ(camera->y, Level().OverlayTop() + 16 * App().messageList.Count());
    const DrawnText* tick = Find(texts, "Sim Count: ");
    ASSERT_NE(tick, nullptr) << All(texts);
    // The tick is read after the frame, so the page must show the count as the frame left it.
    EXPECT_EQ(tick->text, "Sim Count: " + std::to_string(Level().currentTick));
    EXPECT_EQ(tick->y, camera->y + 16);
    const DrawnText* counters = Find(texts, "Pathes: ");
    ASSERT_NE(counters, nullptr) << All(texts);
    EXPECT_EQ(counters->y, tick->y + 16);
    EXPECT_EQ(App().activeRend->statistics.patches, 0);   // read and reset
    // The frame's own lines follow: the frame rates, "USE AI", the world's count and the driving state.
    for (const char* line : {"FPS: ", "USE AI", "Objects ", "AI_NOTHING"}) {
        const DrawnText* t = Find(texts, line);
        ASSERT_NE(t, nullptr) << line << "\n" << All(texts);
        EXPECT_GT(t->y, counters->y);
    }
    // They are drawn once: the next frame starts empty.
    EXPECT_LE(Level().debugLines.Count(), 0);
}

TEST_F(RaceDebug, TheInfoPageWithoutACameraLeavesTheCameraLineOut)
{
    Started();
    // The level emptied: no truck, no view, no camera.
    Level().UnloadLevel();
    ASSERT_EQ(App().rigidBodies.CameraCount(), 0);
    Level().infoPage = 1;
    const auto texts = FrameTexts();
    EXPECT_EQ(Find(texts, "Camera View Mode"), nullptr) << All(texts);
    const DrawnText* tick = Find(texts, "Sim Count: ");
    ASSERT_NE(tick, nullptr) << All(texts);
    // The tick line takes the first row, where the camera line stands when there is a camera; no
    // gap is left.
    EXPECT_EQ(tick->y, Level().OverlayTop() + 16 * App().messageList.Count());
}

TEST_F(RaceDebug, StatisticsPagesShowTheirSectionsAndTheLastOnlyTheHeadings)
{
    Started();
    struct Case {
        int selector;
        const char* first;
        const char* last;
        int rows;
    };
    // For each page, the first and last section in drawing order and the number of rows between
    // them, both included. Page 5 has headings but no sections.
    const Case cases[] = {{1, "rbWorld_Simulate", "CLevel_Draw2D", 4},
                          {2, "GWorld_Draw", "GRend_DrawPatchesParticles", 25},
                          {3, "GWorld_RenderLF1", "GWorld_SmokeDraw", 5},
                          {4, "CRigidBody_CollideWithTerrain", "CRigidBodyWorld_Simulate", 14},
                          {5, nullptr, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        Level().statsPage = c.selector;
        const auto texts = FrameTexts();
        ASSERT_NE(Find(texts, "Statistick ("), nullptr) << All(texts);
        const DrawnText* name = Find(texts, "Name");
        ASSERT_NE(name, nullptr) << All(texts);
        const int top = Level().OverlayTop();
        // The title takes the first line and the column names the second, so the sections start at
        // top + 32.
        EXPECT_EQ(name->y, top + 16);
        for (const char* heading : {"AvCount", "AvTicks", "Ticks/count"}) EXPECT_NE(Find(texts, heading), nullptr) << heading;
        int sections = 0;
        // Counts the texts that are exactly a profiler section's name. A section missing from the
        // page, or one too many, changes the sum even if the first and last rows are right.
        for (const DrawnText& t : texts)
            for (int s = 0; s < kProfileSections; ++s)
                if (t.text == ProfilerSectionName(s)) ++sections;
        EXPECT_EQ(sections, c.rows) << All(texts);
        if (c.first) {
            const DrawnText* first = Find(texts, c.first);
            const DrawnText* last = Find(texts, c.last);
            ASSERT_TRUE(first && last) << All(texts);
            EXPECT_EQ(first->y, top + 32);
            // Rows are 16 pixels apart: the 4 rows of page 1 end at top + 80, the 25 of page 2 at
            // top + 416.
            EXPECT_EQ(last->y, top + 32 + 16 * (c.rows - 1));
        } else {
            // Only the two heading lines: the title and the four column names.
            EXPECT_EQ(texts.size(), 5u) << All(texts);
        }
    }
}

TEST_F(RaceDebug, TheHelpPageSlidesWithTheFrameClockAndGivesWayToNothingButTheEditor)
{
    Started();
    Type("HELP");
    ASSERT_EQ(App().switches[kSwitchHelp], 1.0f);
    // The info page is asked for as well, so its absence below shows that the help page displaces
    // it.
    Level().infoPage = 1;
    HoldHelpListDown();
    const auto texts = FrameTexts();
    const DrawnText* title = Find(texts, "Help");
    ASSERT_NE(title, nullptr) << All(texts);
    // The expected place comes from the same held clock and screen height the frame used, so it
    // holds for any screen size.
    const int top = CLevel::HelpListTop(App().rigidBodies.FrameClock(), App().ScreenRect().y1);
    EXPECT_EQ(title->y, top - 16);
    const DrawnText* first = Find(texts, "-----LIGHT");
    const DrawnText* second = Find(texts, "CL");
    ASSERT_TRUE(first && second) << All(texts);
    EXPECT_EQ(first->y, top);
    EXPECT_EQ(second->y, top + 16);
    // The list is longer than the screen: its last row, at top + 64 * 16, is cut off below.
    EXPECT_EQ(Find(texts, "CAMTOP"), nullptr) << All(texts);
    const DrawnText* description = Find(texts, "calc lights (update)");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->x, 160);
    EXPECT_EQ(description->y, second->y);
    EXPECT_EQ(Find(texts, "Sim Count"), nullptr);   // the help page replaces the info page
}

TEST_F(RaceDebug, TheEditorsCommandsOpenItsCategoriesAndItsPageHidesEveryOther)
{
    Started();
    struct Case {
        const char* typed;
        int category;
    } cases[] = {{"EDIT", 0},     {"CAMEDIT", 1}, {"CAREDIT", 2}, {"LEVELEDIT", 3},
                 {"GAMEEDIT", 4}, {"NETEDIT", 5}, {"MATEDIT", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_TRUE(Level().EditorOpen());
        EXPECT_EQ(Level().editor.category, c.category);
        // Closed each time, so that the next command has to open the editor itself.
        Level().CloseEditor();
    }
    // All the pages are now asked for together: help by its switch, the info page and the
    // statistics by their selectors. Only the editor may be drawn.
    Type("HELP");
    Type("EDIT");
    ASSERT_TRUE(Level().EditorOpen());
    Level().infoPage = 1;
    Level().statsPage = 1;
    const auto texts = FrameTexts();
    EXPECT_NE(Find(texts, "Choose what you want to edit"), nullptr) << All(texts);
    for (const char* other : {"Help", "-----LIGHT", "Statistick", "Sim Count"}) EXPECT_EQ(Find(texts, other), nullptr) << other;
    Level().CloseEditor();
    // The help switch is still on, so the list returns once the editor is closed. The clock is
    // held because the title might otherwise be off the screen.
    HoldHelpListDown();
    const auto help = FrameTexts();
    EXPECT_NE(Find(help, "Help"), nullptr) << All(help);
}

TEST(HelpList, TheStartFollowsTheFrameClockWithinItsBounds)
{
    // 66 rows of 16 pixels and a pixel each, on a 600-line screen: 522 lines hang over.
    const int overflow = 66 * 16 + 66 - 600;
    // The expected tops are -496, 26 and -235, which fit 26 - 522 * (1 + cos(t / 4)) / 2.
    struct Case {
        float t;
        int top;
    } cases[] = {
        {0.0f, 16 + 10 - overflow},                     // cos 0 = 1: the list is up as far as it goes
        {4.0f * 3.14159265f, 16 + 10},                  // half a cycle: down at the top
        {2.0f * 3.14159265f, 16 + 10 - overflow / 2},   // a quarter
    };
    // One pixel of tolerance allows for the rounded pi and the cut to whole pixels.
    for (const Case& c : cases) EXPECT_NEAR(CLevel::HelpListTop(c.t, 600), c.top, 1) << c.t;
    // A full cycle takes 8 * pi, about 25.1, so the steps up to 30 cover all of it and the
    // beginning of the next.
    for (float t = 0.0f; t < 30.0f; t += 0.37f) {
        const int top = CLevel::HelpListTop(t, 600);
        EXPECT_GE(top, 16 + 10 - overflow);
        EXPECT_LE(top, 26);
    }
    // A screen tall enough for the whole list keeps it still.
    EXPECT_EQ(CLevel::HelpListTop(0.0f, 2000), 26);
    EXPECT_EQ(CLevel::HelpListTop(7.0f, 2000), 26);
}

TEST_F(RaceDebug, CarInfoAddsTheWheelLineAndDrawsTheDriveTrain)
{
    Started();
    Type("CARINFO");
    Level().infoPage = 1;
    const auto texts = FrameTexts();
    const DrawnText* wheels = Find(texts, "Car wheels ");
    ASSERT_NE(wheels, nullptr) << All(texts);
    // The wheels are read after the frame, so they hold the values the line was drawn from.
    const CCar& car = *Level().playerCar;
    char expected[128];
    std::snprintf(expected, sizeof expected, "Car wheels %.3f %.3f %.3f %.3f", car.wheels[0].displacement,
                  car.wheels[1].displacement, car.wheels[2].displacement, car.wheels[3].displacement);
    // The whole line is compared, so the order of the wheels and the three decimals count too.
    EXPECT_EQ(wheels->text, expected);
}

} // namespace
