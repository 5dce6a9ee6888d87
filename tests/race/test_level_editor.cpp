// The race's parameter editor on the demo race, driven as a developer drives it: F1 and Esc as
// window messages, the keypad through the game's key state polled once a frame, values typed as
// characters and Enter. What it changes is read back from the tables, the cars, the world and the
// configuration's storage.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GDevSwitches.h"
#include "gfx2d/GEditField.h"
#include "net/GNetSession.h"
#include "race/CCamera.h"
#include "race/CCarList.h"
#include "race/CLevel.h"
#include "race/CLevelDesc.h"
#include "sim/CCar.h"
#include "sim/GameParams.h"
#include "sim/GroundMaterials.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "support/ScreenFrame.h"

namespace {

using testsupport::RaceHarness;

constexpr int kMsgKeyDown = 105, kMsgChar = 106, kMsgEscape = 3032;
constexpr int kVkF1 = 0x70;
constexpr int kNumLock = 69, kNum7 = 71, kNum8 = 72, kNum9 = 73, kNum2 = 80, kNum4 = 75, kNum6 = 77, kNum0 = 82;
constexpr int kNumEnter = 156, kNumStar = 55;
enum { kExit = 0, kReset = 1, kLoad = 2, kSave = 3 };

class LevelEditor : public testsupport::WarningLogTest {
protected:
    void SetUp() override { StartRace(RaceHarness::Options{}); }
    void StartRace(const RaceHarness::Options& options)
    {
        WarningLogTest::SetUp();
        harness = std::make_unique<RaceHarness>(testsupport::FreshDir("editor"), options);
        ASSERT_TRUE(harness->ready);
        harness->keys = [this](int, uint8_t* keys) {
            if (held) keys[held] = 0x80;
        };
        ASSERT_EQ(harness->Start(2, [](CLevel& l) { l.devVer = 1; }), 1) << Warnings();
        level = harness->level.get();
        harness->Run(1.0f);
    }
    void TearDown() override
    {
        harness.reset();
        WarningLogTest::TearDown();
    }

    // The key held over two frames, then let go for one: one press.
    void Press(int code)
    {
        held = code;
        harness->Frame();
        harness->Frame();
        held = 0;
        harness->Frame();
    }
    void Deliver(int id, intptr_t arg1)
    {
        GMessage m;
        m.id = id;
        m.arg1 = arg1;
        level->OnMessage(m);
    }
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c) Deliver(kMsgChar, *c);
        Deliver(kMsgChar, 13);
    }
    // The open category's cursor onto a row (header rows first), as the keys would move it.
    void CursorTo(int row)
    {
        level->MoveEditorCursor(row - level->editor.cursor[level->editor.category]);
        ASSERT_EQ(level->editor.cursor[level->editor.category], row);
    }
    // The cursor onto the parameter row of that key in the open category.
    int CursorToKey(const char* key)
    {
        level->MoveEditorCursor(0);   // binds the category
        for (int i = 0; i < level->editor.paramRows; ++i)
            if (std::strcmp(level->editor.table[i].key, key) == 0) {
                CursorTo(level->editor.headerRows + i);
                return i;
            }
        ADD_FAILURE() << "no row " << key;
        return 0;
    }
    float& Value(int row) { return level->editor.values[level->editor.table[row].index]; }
    CCamera* Camera() { return dynamic_cast<CCamera*>(harness->app->rigidBodies.GetCurrentCamera()); }
    std::string Title()
    {
        char title[256];
        level->EditorTitle(title, sizeof title);
        return title;
    }

    std::unique_ptr<RaceHarness> harness;
    CLevel* level = nullptr;
    int held = 0;
};

TEST_F(LevelEditor, TheKeypadStepsARealRowByItsShareOfValueAndRange)
{
    Deliver(kMsgKeyDown, kVkF1);
    ASSERT_TRUE(level->EditorOpen());
    level->OpenEditor(1);
    const int row = CursorToKey("DIR");   // range 0..100, no links
    Value(row) = 50.0f;
    Press(kNum9);
    EXPECT_FLOAT_EQ(Value(row), 56.25f);
    Value(row) = 50.0f;
    Press(kNum7);
    EXPECT_FLOAT_EQ(Value(row), 43.75f);
    // The small and fine keys, then rounding to 1: 50 -> 50.5625 -> 50.505625 -> 51.
    Value(row) = 50.0f;
    Press(kNum6);
    EXPECT_FLOAT_EQ(Value(row), 50.625f);
    Press(kNumStar);
    EXPECT_FLOAT_EQ(Value(row), 51.0f);
    // It is the current camera's set that changed.
    EXPECT_FLOAT_EQ(Camera()->Param(Camera()->back, CAM_DIR), 51.0f);
    // Held down, a key acts once.
    Value(row) = 50.0f;
    held = kNum9;
    for (int i = 0; i < 5; ++i) harness->Frame();
    held = 0;
    harness->Frame();
    EXPECT_FLOAT_EQ(Value(row), 56.25f);
    // At the top nothing moves.
    Value(row) = 100.0f;
    Press(kNum9);
    EXPECT_FLOAT_EQ(Value(row), 100.0f);
}

TEST_F(LevelEditor, RaisingARowRaisesTheRowItMustStayBelow)
{
    level->OpenEditor(4);
    const int sw = CursorToKey("AI_GRAPH_SWITCH_DIST");
    GameParams& game = harness->app->gameParams;
    game[GP_AI_GRAPH_SWITCH_DIST] = 58.0f;
    game[GP_AI_GRAPH_BRAKE_DIST] = 60.0f;
    Press(kNum9);   // 58 + 4.35 + 2.5
    EXPECT_FLOAT_EQ(Value(sw), 64.85f);
    EXPECT_FLOAT_EQ(game[GP_AI_GRAPH_BRAKE_DIST], 64.85f);
    // Lowering the brake distance pulls the switch distance down with it.
    CursorToKey("AI_GRAPH_BRAKE_DIST");
    game[GP_AI_GRAPH_BRAKE_DIST] = 10.0f;
    Press(kNum7);
    EXPECT_FLOAT_EQ(game[GP_AI_GRAPH_BRAKE_DIST], 6.75f);
    EXPECT_FLOAT_EQ(game[GP_AI_GRAPH_SWITCH_DIST], 6.75f);
}

TEST_F(LevelEditor, WholeRowsStepWithinTheirRangeAndKeepOffRounding)
{
    level->OpenEditor(3);
    const int fog = CursorToKey("FOG_MODE");   // three names
    ASSERT_EQ(level->editor.table[fog].maximum, 3.0f);
    Value(fog) = 1.0f;
    Press(kNum9);
    EXPECT_EQ(Value(fog), 2.0f);
    Press(kNum9);
    Press(kNum6);
    EXPECT_EQ(Value(fog), 2.0f);
    Press(kNumStar);   // rounding leaves a whole value as it is
    EXPECT_EQ(Value(fog), 2.0f);
    Press(kNum7);
    Press(kNum7);
    Press(kNum7);
    EXPECT_EQ(Value(fog), 0.0f);
}

TEST_F(LevelEditor, TheCursorStaysOnTheRowsAndInTheShownFifteen)
{
    level->OpenEditor(4);   // 4 header rows and 99 parameters
    Press(kNum0);
    Press(kNum0);
    EXPECT_EQ(level->editor.cursor[4], 20);
    EXPECT_GE(level->editor.firstRow[4], 6);
    EXPECT_LE(level->editor.firstRow[4], 20);
    level->MoveEditorCursor(1000);
    EXPECT_EQ(level->editor.cursor[4], 4 + kGameParamCount - 1);
    EXPECT_EQ(level->editor.firstRow[4], 4 + kGameParamCount - 15);
    Press(kNum8);
    EXPECT_EQ(level->editor.cursor[4], 4 + kGameParamCount - 2);
    level->MoveEditorCursor(-1000);
    EXPECT_EQ(level->editor.cursor[4], 0);
    EXPECT_EQ(level->editor.firstRow[4], 0);
    // Each category keeps its own cursor.
    level->OpenEditor(3);
    EXPECT_EQ(level->editor.cursor[3], 0);
}

TEST_F(LevelEditor, TheSwitchPageTogglesWithAnyValueKeyAndResets)
{
    level->OpenEditor(9);
    const int row = CursorToKey("NO_HUD");
    float& sw = harness->app->switches[kSwitchNoHud];
    const float before = sw;
    Press(kNum4);
    EXPECT_NE(sw, before);
    Press(kNum6);
    EXPECT_EQ(sw, before);
    Press(kNum4);
    Press(kNumEnter);   // a parameter row has no command
    EXPECT_NE(sw, before);
    EXPECT_TRUE(level->EditorOpen());
    (void)row;
    CursorTo(kReset);
    Press(kNumEnter);
    EXPECT_EQ(sw, kDevSwitchTable[kSwitchNoHud].def);
    CursorTo(kExit);
    Press(kNumEnter);
    EXPECT_FALSE(level->EditorOpen());
}

TEST_F(LevelEditor, TheMainPageOpensEveryCategoryAndEscapeStepsBack)
{
    level->OpenEditor(0);
    const int expected[] = {-1, 1, 2, 3, 4, 5, 6, 9};
    for (int row = 1; row < 8; ++row) {
        level->OpenEditor(0);
        CursorTo(row);
        Press(kNumEnter);
        EXPECT_EQ(level->editor.category, expected[row]) << row;
        EXPECT_TRUE(level->EditorOpen());
    }
    // The material choice: a name opens its page, "stone" its particles; Esc walks back.
    level->OpenEditor(6);
    CursorTo(4 + 3);
    Press(kNumEnter);
    EXPECT_EQ(level->editor.category, 7);
    EXPECT_EQ(g_groundMaterials.currentMaterial, 3);
    EXPECT_EQ(Title(), std::string("Editing material ") + kGroundMaterialNames[3]);
    CursorTo(5);
    Press(kNumEnter);
    EXPECT_EQ(level->editor.category, 8);
    EXPECT_EQ(Title(), std::string("Editing material ") + kGroundMaterialNames[3] + " - stone");
    const int expectedBack[] = {7, 6};
    for (int category : expectedBack) {
        Deliver(kMsgEscape, 0);
        EXPECT_TRUE(level->EditorOpen());
        EXPECT_EQ(level->editor.category, category);
    }
    Deliver(kMsgEscape, 0);
    EXPECT_FALSE(level->EditorOpen());
    EXPECT_EQ(level->currentScreen, nullptr);   // the escape went to the editor, not the menu
    // F1 comes back to the category left last.
    Deliver(kMsgKeyDown, kVkF1);
    EXPECT_TRUE(level->EditorOpen());
    EXPECT_EQ(level->editor.category, 6);
}

TEST_F(LevelEditor, WhileItIsOpenTheKeypadLeavesTheFreeCameraAlone)
{
    CCamera* camera = Camera();
    camera->SwitchMode(CCamera::kFree);
    auto turnFor = [this, camera](int frames) {
        const Matrix34 before = camera->poses[0];
        held = kNum4;
        for (int i = 0; i < frames; ++i) harness->Frame();
        held = 0;
        harness->Frame();
        const Matrix34& after = camera->poses[0];
        float change = 0.0f;
        for (int i = 0; i < 9; ++i) change += std::fabs(after.R.m[i] - before.R.m[i]);
        change += std::fabs(after.t.x - before.t.x) + std::fabs(after.t.y - before.t.y) + std::fabs(after.t.z - before.t.z);
        return change;
    };
    level->OpenEditor(0);
    EXPECT_EQ(turnFor(5), 0.0f);
    level->CloseEditor();
    EXPECT_GT(turnFor(5), 1e-3f);
}

// The race on OpenGL with its pictures and fonts: what the field takes and the page shows
// depends on the fonts being there.
class LevelEditorOnScreen : public LevelEditor {
protected:
    void SetUp() override
    {
        RaceHarness::Options options;
        options.displayType = 0;
        options.pictures = true;
        StartRace(options);
    }
};

TEST_F(LevelEditorOnScreen, ThePageShowsTitleRowsValuesAndRanges)
{
    level->OpenEditor(4);
    CursorTo(6);
    for (int i = 0; i < 3; ++i) harness->Frame();
    const testsupport::ScreenFrame f = testsupport::GrabScreen(*harness->app->activeRend, "LevelEditor.page.png");
    ASSERT_GT(f.width, 0);
    // The overlay's origin is (10, top): the title 80 below it, the rows 16 apart under it.
    auto count = [&f](int x0, int y0, int x1, int y1, uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1 && y < f.height; ++y)
            for (int x = x0; x < x1 && x < f.width; ++x) {
                const uint32_t p = f.Rgb(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (colour == 0xFFFF00 ? r > 200 && g > 200 && b < 80 : r > 200 && g < 80 && b < 80) ++n;
            }
        return n;
    };
    const int x = 10, top = level->OverlayTop(), rows = top + 96;
    EXPECT_GT(count(x + 100, top + 80, x + 400, rows, 0xFF0000), 10) << "title";
    for (int r = 0; r < 15; ++r) {
        const uint32_t colour = r == 6 ? 0xFFFF00 : 0xFF0000;
        const int y = rows + 16 * r;
        EXPECT_GT(count(x, y, x + 300, y + 16, colour), 5) << "label of row " << r;
        if (r < 4) continue;
        EXPECT_GT(count(x + 400, y, x + 590, y + 16, colour), 5) << "value of row " << r;
        const uint32_t type = kGameParamTable[r - 4].type;
        if (type == GParamDesc::kReal || type == GParamDesc::kInteger)
            EXPECT_GT(count(x + 600, y, x + 790, y + 16, colour), 5) << "range of row " << r;
        else
            EXPECT_EQ(count(x + 600, y, x + 790, y + 16, colour), 0) << "range of row " << r;
    }
    // Nothing else of the overlay is drawn over the page's right half below the rows.
    EXPECT_EQ(count(x + 400, rows + 16 * 15 + 20, 790, 590, 0xFFFF00), 0);
}

// A locale whose decimal point is a comma, for as long as the object lives; the "C" locale again
// after. Where the system has none compiled, one is compiled into the test's folder.
class CommaLocale {
public:
    CommaLocale()
    {
        const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "German"};
        for (int attempt = 0; attempt < 2 && !active; ++attempt) {
            for (const char* name : names)
                if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                    active = true;
                    break;
                }
#ifndef _WIN32
            if (!active && attempt == 0) {
                const std::string dir = testsupport::FreshDir("locale").string();
                const std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
                if (std::system(command.c_str()) != 0) break;
                setenv("LOCPATH", dir.c_str(), 1);
            }
#endif
        }
        if (!active) std::setlocale(LC_ALL, "C");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
#ifndef _WIN32
        unsetenv("LOCPATH");
#endif
    }
    bool active = false;
};

TEST_F(LevelEditorOnScreen, TypedValuesReadAlikeUnderACommaLocale)
{
    CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    level->OpenEditor(1);
    const int row = CursorToKey("DIR");
    Value(row) = 10.0f;
    Press(kNumLock);
    ASSERT_TRUE(level->editor.typing);
    GEditField* field = level->EditorField();
    EXPECT_STREQ(field->GetText(), "10.000");
    // The keypad belongs to the field while typing.
    Press(kNum9);
    EXPECT_EQ(Value(row), 10.0f);
    for (int i = 0; i < 6; ++i) Deliver(kMsgKeyDown, 8);   // backspace
    Type("abc");
    EXPECT_TRUE(level->editor.typing);
    EXPECT_EQ(Value(row), 10.0f);
    for (int i = 0; i < 3; ++i) Deliver(kMsgKeyDown, 8);
    Type("12.5");
    EXPECT_FALSE(level->editor.typing);
    EXPECT_FLOAT_EQ(Value(row), 12.5f);
    // Past the range the value stops at it.
    Press(kNumLock);
    for (int i = 0; i < 6; ++i) Deliver(kMsgKeyDown, 8);
    Type("250");
    EXPECT_FLOAT_EQ(Value(row), 100.0f);
}

// Save, change, load: the saved value comes back from the configuration's storage, in every
// category that saves. The first real row without links of each.
TEST_F(LevelEditor, SaveThenLoadGivesTheSavedValuesBackInEveryCategory)
{
    level->OpenEditor(6);
    CursorTo(4 + 2);
    Press(kNumEnter);   // material 2, category 7
    const int categories[] = {1, 2, 3, 4, 5, 7, 8};
    for (int category : categories) {
        SCOPED_TRACE(category);
        level->OpenEditor(category);
        level->MoveEditorCursor(0);
        int row = -1;
        for (int i = 0; i < level->editor.paramRows && row < 0; ++i) {
            const GParamDesc& d = level->editor.table[i];
            if (d.type == GParamDesc::kReal && d.lower < 0 && d.upper < 0 && d.maximum > d.minimum) row = i;
        }
        ASSERT_GE(row, 0);
        const GParamDesc& d = level->editor.table[row];
        const float saved = d.minimum + 0.25f * (d.maximum - d.minimum);
        const float other = d.minimum + 0.75f * (d.maximum - d.minimum);
        Value(row) = saved;
        CursorTo(kSave);
        Press(kNumEnter);
        Value(row) = other;
        CursorTo(kLoad);
        Press(kNumEnter);
        level->MoveEditorCursor(0);
        EXPECT_NEAR(Value(row), saved, 1e-4f * (d.maximum - d.minimum)) << d.key;
        // "reset" gives the row's default.
        CursorTo(kReset);
        Press(kNumEnter);
        level->MoveEditorCursor(0);
        EXPECT_FLOAT_EQ(Value(row), d.def) << d.key;
    }
    // The level's reset leaves which level it is alone, so a save still reaches its sections.
    EXPECT_EQ(harness->app->levelDesc.levelKey, "demo");
    EXPECT_EQ(harness->app->levelDesc.variantKey, "day");
}

TEST_F(LevelEditor, ATruckChangeReachesTheFollowedCarAndALevelChangeTheGravity)
{
    level->OpenEditor(2);
    EXPECT_EQ(level->editor.paramRows, kCarParamCount);
    const int row = CursorToKey("RIGID_LONG");
    const int index = static_cast<int>(level->editor.table[row].index);
    Press(kNum9);
    const float changed = Value(row);
    EXPECT_FLOAT_EQ(Camera()->car->params[index], changed);
    EXPECT_EQ(Camera()->car, level->playerCar);

    level->OpenEditor(3);
    CursorToKey("GRAVITY");
    Press(kNum9);
    const float factor = harness->app->levelDesc[LP_GRAVITY];
    EXPECT_NE(factor, 1.0f);
    EXPECT_FLOAT_EQ(harness->app->rigidBodies.Gravity().z, factor * -9.81f);
}

TEST_F(LevelEditor, TheTruckPageOfACameraWithoutATruckEntryIsEmpty)
{
    // The free camera without a car has no truck entry.
    Camera()->truckEntry = nullptr;
    level->OpenEditor(2);
    EXPECT_EQ(level->editor.paramRows, 0);
    EXPECT_EQ(Title(), "No truck to edit");
    Press(kNum2);
    Press(kNum2);
    Press(kNum9);
    Press(kNumLock);
    EXPECT_FALSE(level->editor.typing);
    EXPECT_EQ(level->editor.cursor[2], 2);
}

using LevelEditorWithoutRace = testsupport::WarningLogTest;

// No level loaded: no camera, no truck entry, no car. The pages that need them open with no
// parameter rows, say so, and their keys touch nothing.
TEST_F(LevelEditorWithoutRace, PagesThatNeedACameraOrCarOpenEmpty)
{
    auto app = std::make_unique<CGameApp>();
    {
        CLevel empty(app.get());
        empty.devVer = 1;
        const int categories[] = {1, 2, 6};
        const char* titles[] = {"No camera to edit", "No truck to edit", "Current mat for LF wheel: no car"};
        for (int i = 0; i < 3; ++i) {
            empty.OpenEditor(categories[i]);
            char title[256];
            empty.EditorTitle(title, sizeof title);
            EXPECT_STREQ(title, titles[i]);
            EXPECT_EQ(empty.editor.paramRows, 0);
            empty.MoveEditorCursor(100);
            EXPECT_EQ(empty.editor.cursor[categories[i]], empty.editor.headerRows - 1);
            empty.ChangeEditorValue(3);
            empty.StartEditValue();
            EXPECT_FALSE(empty.editor.typing);
            empty.MoveEditorCursor(-100);
            empty.MoveEditorCursor(1);
            empty.EditorCommand();   // "reset"
            empty.DrawEditor(0, 0);
        }
    }
    app->world.Clear();
}

} // namespace
