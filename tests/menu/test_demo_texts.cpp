// The demo data set's menu texts on the screens that show them, in the fonts the demo ships: the
// lines under "Press Any Key" fit their labels, and each game mode is described by its own rules.
#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "kdata/KMenuPictures.h"
#include "kdata/KMenuTexts.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneOptionList.h"
#include "menu/MenuFixture.h"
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

} // namespace
