// The demo data set's menu texts on the screens that show them, in the fonts the demo ships: the
// lines under "Press Any Key" fit their labels, each game mode is described by its own rules, and
// every text a screen asks by a name of its own is there.
#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KMenuPictures.h"
#include "kdata/KMessageBoxPicture.h"
#include "kdata/KRaceData.h"
#include "kdata/KMenuTexts.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneOptionList.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneTrack.h"
#include "gfx2d/GRichText.h"
#include "menu/MenuFixture.h"
#include "menu/RaceScreenFixture.h"
#include "race/CLevelList.h"
#include "race/CDriverDatabase.h"

namespace {

class DemoTextTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        kdata::WriteDemoMenuTexts(gc->config);
    }
    kdata::KFontDesc Font(int id) const override { return kdata::MenuFont(id); }

    int TextWidth(int font, const std::string& text)
    {
        GPoint size{0, 0};
        app->graphics.PushFont(static_cast<uint32_t>(font));
        app->graphics.GetTextSize(text.c_str(), &size);
        app->graphics.PopFont();
        return size.x;
    }
    static std::string Lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }
};

TEST_F(DemoTextTest, MenuFontsCarryTheTypographicMarks)
{
    // Read back through the game's font loader: every assigned byte of 128..159 (the headings'
    // bullet 0x95 among them) has a glyph; the unassigned ones stay empty.
    for (int font : {120, 121}) {
        for (int code = 128; code < 160; ++code) {
            SCOPED_TRACE(std::to_string(font) + " code " + std::to_string(code));
            const std::string text(1, static_cast<char>(code));
            if (kdata::WesternCharacter(code))
                EXPECT_GT(TextWidth(font, text), 0);
            else
                EXPECT_EQ(TextWidth(font, text), 0);
        }
        EXPECT_GT(TextWidth(font, "\x95 Track"), TextWidth(font, " Track"));
    }
}

TEST_F(DemoTextTest, KeyPageLinesFitTheirLabels)
{
    gc->config.SetInt("menu", "splashCount", 0);   // straight to the key page
    CPlaneIntro intro(app, 1);
    for (GLabel* line : intro.lines) {
        ASSERT_NE(line, nullptr);
        const std::string text = line->GetText();
        SCOPED_TRACE(text);
        EXPECT_NE(text.rfind("Text", 0), 0u);   // the demo's own line, not the key word
        const GRect r = line->Rect();
        EXPECT_EQ(r.x1 - r.x0, 700);
        // Wider than its label, a centred line loses its first and last letters.
        EXPECT_LE(TextWidth(line->GetFont(), text), r.x1 - r.x0);
    }
}

TEST_F(DemoTextTest, GameModeDescriptionsTellTheirOwnRules)
{
    struct List {
        int id;
        int firstMode;   // the message of the list's first real game mode (Circuit Race)
    };
    for (const List list : {List{PLANE_MM_SINGLE_GAME_MODE, kMsgCircuitRace}, List{PLANE_MM_MULTI_GAME_MODE, kMsgMultiCircuitRace}}) {
        CPlaneOptionList screen(app, list.id);
        int checked = 0;
        for (int i = 0; i < screen.OptionCount(); ++i) {
            GMenuButton* option = screen.Option(i);
            const int gameMode = option->GetMessageId() - list.firstMode;
            const std::string said = Lower(option->Description(0) + " " + option->Description(1));
            SCOPED_TRACE(std::to_string(list.id) + " " + option->GetText() + ": " + said);
            const bool wrecks = said.find("wreck") != std::string::npos;
            const bool checkpoints = said.find("checkpoint") != std::string::npos;
            if (gameMode == kDizozErevi) {   // the wrecks of the country are collected
                EXPECT_TRUE(wrecks);
                EXPECT_FALSE(checkpoints);
                ++checked;
            } else if (gameMode == kRududAdozEvov) {   // the arena's checkpoints are reached in turn
                EXPECT_TRUE(checkpoints);
                EXPECT_FALSE(wrecks);
                ++checked;
            } else {
                EXPECT_FALSE(wrecks);
            }
        }
        EXPECT_EQ(checked, 2);
    }
}

// The set-up screens of the demo quarry in the demo's fonts: the text boxes of what they show lie
// clear of each other, whatever value a selector shows; and the question's plate hides what stands
// behind it.
class DemoLayoutTest : public DemoTextTest {
protected:
    void SetUp() override
    {
        DemoTextTest::SetUp();
        kdata::WriteLevel(gc->config, kdata::DemoTrackLevel());
        kdata::WriteLevel(gc->config, kdata::DemoArenaDesc());
        kdata::TruckDesc truck;
        truck.key = "demo";
        truck.name = "Demo Truck";
        kdata::WriteTruck(gc->config, truck);
        app->levels.Build(gc->config, app);
        app->cars.Build(gc->config, app);
        CDriverDatabase& db = app->drivers;
        db.ReadFile();
        db.AddDriver("Player 1");
        db.AddDriver("Player 2");
        db.gameMode = kRududAdozEvov;
        db.levelKey = kdata::DemoArenaDesc().key;
    }
    // The box a label's text covers: its width and the font's height from the rectangle's corner.
    GRect TextBox(GLabel* label)
    {
        const GRect r = label->Rect();
        GPoint size{0, 0};
        app->graphics.PushFont(static_cast<uint32_t>(label->GetFont()));
        app->graphics.GetTextSize(label->GetText(), &size);
        app->graphics.PopFont();
        return {r.x0, r.y0, r.x0 + size.x, r.y0 + size.y};
    }
    static bool Overlap(const GRect& a, const GRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
};

TEST_F(DemoLayoutTest, TheQuarrysDescriptionLinesStandClearOfEachOther)
{
    CPlaneTrack track(app);
    GTextBox* description = track.Description();
    ASSERT_NE(description, nullptr);
    description->Layout();
    const GRichTextLayout& lines = description->Lines();
    ASSERT_GE(lines.LineCount(), 2) << description->RichText();
    for (int i = 1; i < lines.LineCount(); ++i)
        EXPECT_LE(lines.Line(i - 1).y + lines.Line(i - 1).height, lines.Line(i).y) << "line " << i;
}

TEST_F(DemoLayoutTest, NoCameraOfTheSplitScreenReadyScreenRunsIntoTheLevelsName)
{
    app->drivers.SetPlayerCount(2);
    app->drivers.playType = kSplitScreen;
    app->drivers.gameMode = kCircuitRace;
    app->drivers.levelKey = kdata::DemoTrackLevel().key;
    CPlaneReadyToGo ready(app);
    ASSERT_NE(ready.Camera(), nullptr);
    ASSERT_NE(ready.Orientation(), nullptr);
    const GRect name = TextBox(ready.LevelName());
    for (GSelector* selector : {ready.Camera(), ready.Orientation(), ready.Options().laps, ready.Options().direction,
                                ready.Options().weather}) {
        if (!selector) continue;
        for (int i = 0; i < selector->Count(); ++i) {
            selector->SetIndex(i);
            const GRect r = selector->Rect();
            SCOPED_TRACE(std::to_string(selector->GetIndex()) + " at (" + std::to_string(r.x0) + ", " + std::to_string(r.y0) +
                         ")-(" + std::to_string(r.x1) + ", " + std::to_string(r.y1) + ")");
            EXPECT_FALSE(Overlap(r, name));
            // Nor into the labels of the summary beside the column.
            for (int w = 0; w < ready.WidgetCount(); ++w) {
                auto* label = dynamic_cast<GLabel*>(ready.WidgetAt(w));
                if (!label || !label->GetText() || !label->GetText()[0] || label->Rect().x0 < 300 || label->Rect().y0 >= 200) continue;
                EXPECT_FALSE(Overlap(r, TextBox(label))) << label->GetText();
            }
        }
    }
}

TEST_F(DemoLayoutTest, TheQuestionsPlateHidesWhatStandsBehind)
{
    const kdata::KPixmapDesc plate = kdata::MessageBoxPicture();
    // Inside the frame, below the title's rule: where the question and its answers stand.
    for (int y = 45; y < plate.height - 10; y += 7)
        for (int x = 10; x < plate.width - 10; x += 11)
            ASSERT_EQ(plate.argb[static_cast<size_t>(y) * plate.width + x] >> 24, 255u) << "(" << x << ", " << y << ")";
}

// Every screen of the table is made over a race with the demo texts: the scoreboard with five
// timed rows (its ranking titles), the loading screen asked Esc's question (its title). None asks
// for a named text the demo data lacks, which would show its key ("Rank1") to the player.
class DemoLanguageTest : public RaceScreenTest {
protected:
    void SetUp() override
    {
        RaceScreenTest::SetUp();
        kdata::WriteDemoMenuTexts(gc->config);
    }
};

TEST_F(DemoLanguageTest, EveryScreenFindsEveryNamedTextItAsks)
{
    auto* entry = new CLevelEntry(app, "hills");
    entry->name = "Green Hills";
    entry->variants.Push(new LevelVariant);
    app->levels.Push(entry);
    auto* results = new CLevelResults;
    results->levelKey = "hills";
    for (int r = 0; r < 5; ++r) results->tables[kCircuitRace][r] = {"Driver " + std::to_string(r), 20 + r, 0, 60.0f + r, 0};
    app->drivers.levelResults.Push(results);
    app->drivers.scoreboardMode = kCircuitRace;
    int made = 0;
    for (int id = 0; id < 64; ++id) {
        SCOPED_TRACE(id);
        if (!OpenScreen(id)) continue;
        ++made;
        if (id == PLANE_MM_LOADING) Post(101);
    }
    EXPECT_GE(made, 20);
    EXPECT_EQ(CountInWarnings("is missing from the language data"), 0) << Warnings();
}

} // namespace
