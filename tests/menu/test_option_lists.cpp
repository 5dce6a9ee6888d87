// Option lists and the panel base: which options a list shows and where, the descriptions under
// the pointer, Enter and Esc, and where the panel and its watermark stand.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneNavBar.h"
#include "menu/CPlaneOptionList.h"
#include "menu/MenuFixture.h"
#include "race/CLevel.h"

namespace {

enum RaceKind { kNoRace, kLocalRace, kNetworkRace };

class OptionListTest : public MenuTest {
protected:
    // A race mode of that kind exists while the returned object lives; the menu mode stays the
    // current one.
    std::unique_ptr<CLevel> StartRace(RaceKind kind)
    {
        if (kind == kNoRace) return nullptr;
        auto level = std::make_unique<CLevel>(app);
        level->runMode = kind == kNetworkRace ? 0 : 2;
        app->currentMode = mode;
        return level;
    }
    CPlaneOptionList* Show(int listId)
    {
        delete mode->currentScreen;
        auto* list = new CPlaneOptionList(app, listId);
        list->typeId = listId;
        list->modal = 0;
        mode->currentScreen = list;
        Queued();
        return list;
    }
    static std::string Descriptions(CPlaneOptionList* list)
    {
        return std::string(list->Description(0)->GetText()) + "|" + list->Description(1)->GetText();
    }
};

TEST_F(OptionListTest, ListsShowTheirOptionsCentredOneUnderAnother)
{
    struct Option {
        const char* text;
        int message;
    };
    struct Case {
        int list;
        RaceKind race;
        std::vector<Option> options;
    };
    const std::vector<Case> cases = {
        {5, kNoRace, {{"Free Run", 3307}, {"Circuit Race", 3308}, {"Dizoz Erevi", 3309}, {"Rudud Adoz Evov", 3310}}},
        {7, kNoRace, {{"Network Game", 3313}, {"Splitscreen Mode", 3312}}},
        {9, kNoRace, {{"Circuit Race", 3316}, {"Dizoz Erevi", 3317}, {"Rudud Adoz Evov", 3318}}},
        {16, kNoRace, {{"Graphics", 3351}, {"Sound", 3352}, {"Controls", 3353}}},
        {16, kLocalRace, {{"Graphics", 3351}, {"Sound", 3352}, {"Controls", 3353}, {"Back", 3319}}},
        {25, kNoRace, {{"Config", 3413}, {"Restart", 3414}, {"Leave", 3415}, {"Quit", 3417}, {"Back", 3418}}},
        {25, kLocalRace, {{"Config", 3413}, {"Restart", 3414}, {"Leave", 3415}, {"Quit", 3417}, {"Back", 3418}}},
        {25, kNetworkRace, {{"Config", 3413}, {"Leave", 3415}, {"Quit", 3417}, {"Back", 3418}}},
        {99, kNoRace, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + " race " + std::to_string(c.race));
        auto race = StartRace(c.race);
        CPlaneOptionList list(app, c.list);
        const int n = static_cast<int>(c.options.size());
        ASSERT_EQ(list.OptionCount(), n);
        EXPECT_EQ(list.WidgetCount(), n + 2);   // and the two description lines
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            GMenuButton* option = list.Option(i);
            ASSERT_NE(option, nullptr);
            EXPECT_STREQ(option->GetText(), c.options[i].text);
            EXPECT_EQ(option->GetMessageId(), c.options[i].message);
            EXPECT_FALSE(option->IsFocusable());
            // Centred on (400, y) with y = (600 - 60 n) / 2 + 60 i.
            const GRect r = option->Rect();
            const int y = (600 - 60 * n) / 2 + 60 * i;
            EXPECT_EQ(r.y0, y - (r.y1 - r.y0) / 2);
            EXPECT_EQ(r.x0, 400 - (r.x1 - r.x0) / 2);
            EXPECT_GT(r.y1 - r.y0, 12);   // the large menu font
        }
        EXPECT_STREQ(list.Description(0)->GetText(), "");
        EXPECT_STREQ(list.Description(1)->GetText(), "");
    }
}

TEST_F(OptionListTest, TextsComeFromTheConfigurationOneLevelBelowTheList)
{
    auto set = [](const char* list, const char* opt, const char* key, const char* text) {
        GConfigHandle h = gc->config.Open("menu", list, opt);
        std::snprintf(gc->config.value, sizeof gc->config.value, "%s", text);
        gc->config.WriteValue(h, key);
        gc->config.CloseSection(h);
    };
    set("single game mode", "opt2", "Dizoz Erevi", "Demolition");
    set("single game mode", "opt2", "desc 0", "Wreck your rivals");
    set("single game mode", "opt2", "desc 1", "The last truck running wins");
    set("options", "opt2", "desc 0", "Keys, wheels and pads");

    CPlaneOptionList* list = Show(PLANE_MM_SINGLE_GAME_MODE);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->Option(2)->GetText(), "Demolition");
    EXPECT_EQ(list->Option(2)->Description(0), "Wreck your rivals");
    EXPECT_EQ(list->Option(2)->Description(1), "The last truck running wins");
    // A missing name takes its English text, written back. A missing description has only its key
    // word to show: it is not written back, and the warning log names it.
    EXPECT_EQ(list->Option(0)->Description(0), "desc 0");
    EXPECT_STREQ(gc->config.GetText3("menu", "single game mode", "opt0", "Free Run", "?"), "Free Run");
    EXPECT_STREQ(gc->config.GetText3("menu", "single game mode", "opt3", "desc 1", "?"), "?");
    EXPECT_GE(CountInWarnings("Text menu/single game mode/opt3/desc 1 is missing from the language data"), 1);

    // "Back" of the options during a race shares the texts of "Controls".
    auto race = StartRace(kLocalRace);
    list = Show(PLANE_MM_OPTIONS);
    ASSERT_EQ(list->OptionCount(), 4);
    EXPECT_EQ(list->Option(3)->Description(0), "Keys, wheels and pads");
    EXPECT_EQ(list->Option(3)->Description(0), list->Option(2)->Description(0));
}

TEST_F(OptionListTest, TheOptionUnderThePointerShowsItsDescriptions)
{
    CPlaneOptionList* list = Show(PLANE_MM_SINGLE_GAME_MODE);
    ASSERT_NE(list, nullptr);
    list->Option(1)->SetDescriptions("Laps against the clock", "Best time wins");
    list->Option(2)->SetDescriptions("Wreck your rivals", "The last truck running wins");
    const GRect over = list->Option(2)->Rect();
    const int middle = (over.y0 + over.y1) / 2;

    PointTo(400, middle);
    EXPECT_EQ(Descriptions(list), "Wreck your rivals|The last truck running wins");
    PointTo(400, list->Option(1)->Rect().y1 - 8);
    EXPECT_EQ(Descriptions(list), "Laps against the clock|Best time wins");
    // The top and bottom six pixels of a line do not count as over the option.
    PointTo(400, over.y0 + 3);
    EXPECT_EQ(Descriptions(list), "|");
    PointTo(400, over.y1 - 3);
    EXPECT_EQ(Descriptions(list), "|");
    PointTo(400, over.y0 + 6);
    EXPECT_EQ(Descriptions(list), "Wreck your rivals|The last truck running wins");
    PointTo(20, 20);
    EXPECT_EQ(Descriptions(list), "|");

    // A click on an option posts its message.
    PointTo(400, middle);
    mode->Handle(111, 1);
    mode->Handle(111, 0);
    const std::string posted = std::string(" ").append(Queued()).append(" ");
    EXPECT_NE(posted.find(" 3309 "), std::string::npos) << posted;
}

TEST_F(OptionListTest, EnterAndEscapeFollowTheListAndTheSession)
{
    struct Case {
        int list;
        RaceKind race;
        int playType;
        int key;              // 102 Enter, 101 Esc, 3319 back
        const char* posted;   // null: the list does not answer
    };
    const Case cases[] = {
        {5, kNoRace, kSinglePlayer, 102, "3308"},
        {5, kNoRace, kSinglePlayer, 101, nullptr},
        {5, kNoRace, kSinglePlayer, 3319, nullptr},
        {7, kNoRace, kSinglePlayer, 102, "3312"},
        {7, kNoRace, kSinglePlayer, 101, "3295"},
        {7, kLocalRace, kSinglePlayer, 3319, "3420"},
        {9, kNoRace, kSplitScreen, 102, "3316"},
        {9, kNoRace, kSplitScreen, 101, "3315"},
        {9, kNoRace, kNetworkPlay, 101, "3295"},
        {9, kNoRace, kSinglePlayer, 3319, "3418"},
        {16, kNoRace, kSinglePlayer, 102, ""},
        {16, kNoRace, kSinglePlayer, 101, "3295"},
        {16, kLocalRace, kSinglePlayer, 3319, "3420"},
        {25, kLocalRace, kSinglePlayer, 102, "3418"},
        {25, kLocalRace, kSinglePlayer, 101, "3418"},
        {25, kNetworkRace, kNetworkPlay, 3319, "3418"},
        {99, kNoRace, kSinglePlayer, 102, nullptr},
        {99, kNoRace, kSinglePlayer, 101, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.list) + " race " + std::to_string(c.race) + " key " + std::to_string(c.key));
        auto race = StartRace(c.race);
        app->drivers.playType = c.playType;
        CPlaneOptionList* list = Show(c.list);
        ASSERT_NE(list, nullptr);
        GMessage m;
        m.id = c.key;
        EXPECT_EQ(list->Dispatch(m), c.posted ? 1 : 0);
        EXPECT_EQ(Queued(), c.posted ? c.posted : "");
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
    }
}

TEST_F(OptionListTest, AfterTheRaceTheInRaceListRestartsOrLeaves)
{
    struct Case {
        int commonState;
        int list;
        int key;
        const char* posted;
    };
    const Case cases[] = {
        {4, 25, 102, "3414"}, {4, 25, 101, "3415"}, {4, 25, 3319, "3415"}, {4, 9, 101, "3415"},
        {3, 25, 102, "3418"}, {3, 25, 101, "3418"}, {5, 25, 101, "3418"},
    };
    auto race = StartRace(kLocalRace);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.commonState) + " list " + std::to_string(c.list) + " key " + std::to_string(c.key));
        app->Net().commonState = c.commonState;
        CPlaneOptionList* list = Show(c.list);
        GMessage m;
        m.id = c.key;
        EXPECT_EQ(list->Dispatch(m), 1);
        EXPECT_EQ(Queued(), c.posted);
    }
    app->Net().commonState = 0;
}

TEST_F(OptionListTest, PanelsStandCentredAboveTheMiddleWithTheirWatermark)
{
    struct Case {
        int kind;
        int pixmap;   // 0: none
        float alpha, scale, x, y;
    };
    // The panel is 600 x 400; watermark 1125 + k is (100 + 10 k) x (50 + 4 k).
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 1125, 0.1f, 2.0f, (600 - 200) / 2.0f, (400 - 100) / 2.0f},
        {2, 1126, 0.5f, 2.0f, (600 - 220) / 2.0f, (400 - 108) / 2.0f},
        {4, 1128, 0.1f, 1.5f, 40.0f, 150.0f},
        {6, 1130, 0.1f, 2.0f, (600 - 300) / 2.0f, (400 - 140) / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CPlaneNavBar panel(app, c.kind);
        EXPECT_EQ(panel.width, 600);
        EXPECT_EQ(panel.height, 400);
        EXPECT_FLOAT_EQ(panel.posX, 100.0f);
        EXPECT_FLOAT_EQ(panel.posY, 120.0f - 20.0f);
        EXPECT_FLOAT_EQ(panel.targetY, panel.posY);
        EXPECT_EQ(panel.bounds.y0, 100);
        if (!c.pixmap) {
            EXPECT_EQ(panel.Watermark(), nullptr);
        } else {
            ASSERT_NE(panel.Watermark(), nullptr);
            EXPECT_EQ(panel.Watermark()->GetContent()->GetPixmap(), c.pixmap);
            const GKeyframe& key = panel.Watermark()->Evaluate();
            EXPECT_FLOAT_EQ(key.alpha, c.alpha);
            EXPECT_FLOAT_EQ(key.scaleX, c.scale);
            EXPECT_FLOAT_EQ(key.scaleY, c.scale);
            EXPECT_FLOAT_EQ(key.centreX, c.x);
            EXPECT_FLOAT_EQ(key.centreY, c.y);
        }
        EXPECT_STREQ(panel.BackButton()->GetText(), "<<< back");
        EXPECT_STREQ(panel.ContinueButton()->GetText(), "continue >>>");
        EXPECT_FALSE(panel.BackButton()->IsVisible());
        EXPECT_FALSE(panel.ContinueButton()->IsVisible());
        EXPECT_EQ(panel.BackButton()->Rect().x0, 43);
        EXPECT_EQ(panel.ContinueButton()->Rect().x1, 526);
        GMessage back{kMsgNavBack, 0, 0, 0, 0}, next{kMsgNavContinue, 0, 0, 0, 0};
        EXPECT_EQ(panel.Dispatch(back), 1);
        EXPECT_EQ(panel.Dispatch(next), 1);
        EXPECT_EQ(Queued(), "");
    }
}

} // namespace
