/*
 * Checks the functions that move parameter values between a table of descriptions, a GConfig store
 * and a plain float array, and the developer switches built on the same kind of table. Loading
 * fills the array from the store, saving writes it back, and the editor calls change single values
 * by row. A row's index is its slot in the array; in kTable it equals the row's position, so the
 * numbers passed below serve as both. The fixture gives each test a zeroed array and a config of
 * its own.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GParamDesc.h"

namespace {

const char* const kModes[] = {"easy", "normal", "hard"};

// A small table of every type, with an ordered chain of three thresholds (rows 3..5).
const GParamDesc kTable[] = {
    {GParamDesc::kReal, 0, "GRIP", "tyre grip", 0.0f, 5.0f, 1.5f, -1, -1, nullptr, 0},
    {GParamDesc::kInteger, 1, "LAPS", "laps", 1.0f, 20.0f, 3.0f, -1, -1, nullptr, 0},
    {GParamDesc::kEnum, 2, "MODE", "difficulty", 0.0f, 3.0f, 1.0f, -1, -1, kModes, 0},
    {GParamDesc::kReal, 3, "GEAR_1", "first", 0.0f, 100.0f, 10.0f, -1, 4, nullptr, 0},
    {GParamDesc::kReal, 4, "GEAR_2", "second", 0.0f, 100.0f, 20.0f, 3, 5, nullptr, 0},
    {GParamDesc::kReal, 5, "GEAR_3", "third", 0.0f, 100.0f, 30.0f, 4, -1, nullptr, 0},
    {GParamDesc::kSwitch, 6, "ABS", "anti-lock", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
};
constexpr int kRows = sizeof kTable / sizeof kTable[0];

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override { engine = new GClass; }
    void TearDown() override
    {
        // The global is cleared before the delete so that it does not point at a freed engine
        // between tests.
        gc = nullptr;
        delete engine;
    }
    // Reads a key back as text. ReadValue leaves what it found in config.value, and returning a
    // std::string keeps a copy that later reads cannot change.
    std::string Stored(const char* section, const char* key)
    {
        config.ReadValue(config.Open(section), key);
        return config.value;
    }
    GClass* engine = nullptr;
    GConfig config;
    float values[kRows] = {};
};

TEST_F(ParamsTest, LoadWritesMissingKeysBackAndClampsToTheRange)
{
    config.SetString("car", "GRIP", "7.000000");   // above 5
    config.SetString("car", "LAPS", "-1");         // below 1
    config.SetString("car", "MODE", "3.000000");   // one past the last name
    config.SetString("car", "GEAR_1", "fast");     // not a number: the default
    config.SetString("car", "GEAR_2", "nan");      // not a number as a float: the minimum
    LoadParams(config, kTable, kRows, values, "car");

    EXPECT_FLOAT_EQ(values[0], 5.0f);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    // The maximum of an enum row is its number of names, not its last index: with three names, 3
    // comes down to 2.
    EXPECT_FLOAT_EQ(values[2], 2.0f);
    EXPECT_FLOAT_EQ(values[3], 10.0f);
    EXPECT_FLOAT_EQ(values[4], 0.0f);
    EXPECT_FLOAT_EQ(values[5], 30.0f);
    EXPECT_FLOAT_EQ(values[6], 1.0f);
    // Missing keys come back with their default as "%f"; texts that did not parse stay.
    EXPECT_EQ(Stored("car", "GEAR_3"), "30.000000");
    EXPECT_EQ(Stored("car", "ABS"), "1.000000");
    // Falling back to a default or clamping changes only the array. The user's text stays in the
    // store until a save replaces it.
    EXPECT_EQ(Stored("car", "GEAR_1"), "fast");
    EXPECT_EQ(Stored("car", "GRIP"), "7.000000");
}

TEST_F(ParamsTest, LoadKeepsBoundedRowsAsStoredAndSaveWritesEveryValue)
{
    config.SetString2("car", "hauler", "GEAR_1", "50");
    config.SetString2("car", "hauler", "GEAR_2", "40");
    LoadParams(config, kTable, kRows, values, "car", "hauler");
    // Loading checks each row against its own range only: 50 and 40 both lie in 0..100, so GEAR_1
    // may end up above GEAR_2.
    EXPECT_FLOAT_EQ(values[3], 50.0f);
    EXPECT_FLOAT_EQ(values[4], 40.0f);   // out of order until the editor changes one

    ResetParams(kTable, kRows, values);
    values[1] = 5.0f;
    SaveParams(config, kTable, kRows, values, "car", "hauler");
    // Integer rows are saved in the same "%f" form as real ones.
    EXPECT_STREQ(config.GetText2("car", "hauler", "LAPS", ""), "5.000000");
    EXPECT_STREQ(config.GetText2("car", "hauler", "GRIP", ""), "1.500000");   // equal to its default
    EXPECT_STREQ(config.GetText2("car", "hauler", "ABS", ""), "1.000000");
}

TEST_F(ParamsTest, ScopedRowsReadAtTheirSectionLevel)
{
    GParamDesc scoped[3] = {kTable[0], kTable[1], kTable[6]};
    scoped[1].scope = 1;
    scoped[2].scope = 9;   // above 2 counts as 2
    GConfigHandle levels[3] = {config.Open("level"), config.Open("level", "desert"),
                               config.Open("level", "desert", "night")};
    // Three rows, but seven slots: the copied rows keep their indexes 0, 1 and 6, so ABS still
    // lands in v[6].
    float v[7] = {};
    config.SetString2("level", "desert", "LAPS", "4");
    LoadParamsAt(config, scoped, 3, v, levels);
    EXPECT_FLOAT_EQ(v[1], 4.0f);
    EXPECT_STREQ(config.GetText3("level", "desert", "night", "ABS", ""), "1.000000");
    // ReadValue gives 0 for a key that is there and 1 for one that is not. GRIP has scope 0, so
    // its default was written at the first level; LAPS has scope 1 and must not appear there.
    EXPECT_EQ(config.ReadValue(levels[0], "GRIP"), 0);
    EXPECT_EQ(config.ReadValue(levels[0], "LAPS"), 1);

    v[1] = 6.0f;
    SaveParamsAt(config, scoped, 3, v, levels);
    EXPECT_STREQ(config.GetText2("level", "desert", "LAPS", ""), "6.000000");
}

TEST_F(ParamsTest, EditorChangesKeepTheChainOrdered)
{
    ResetParams(kTable, kRows, values);
    // GEAR_1 goes from 10 to 35, and the links to the next row carry the push on: 20 and 30 both
    // rise to 35.
    SetRealParam(kTable, kRows, values, 3, 35.0f);   // above both later gears
    EXPECT_FLOAT_EQ(values[3], 35.0f);
    EXPECT_FLOAT_EQ(values[4], 35.0f);
    EXPECT_FLOAT_EQ(values[5], 35.0f);

    SetRealParam(kTable, kRows, values, 5, 5.0f);    // below both earlier gears
    EXPECT_FLOAT_EQ(values[3], 5.0f);
    EXPECT_FLOAT_EQ(values[4], 5.0f);

    // Without this reset GEAR_3 would still be 5, and setting GEAR_2 to 25 would have to move it.
    ResetParams(kTable, kRows, values);
    SetRealParam(kTable, kRows, values, 4, 25.0f);   // nothing needs to move
    EXPECT_FLOAT_EQ(values[3], 10.0f);
    EXPECT_FLOAT_EQ(values[5], 30.0f);
    // Clamping has to come before the push, or GEAR_3 would be handed 500 instead of 100.
    SetRealParam(kTable, kRows, values, 4, 500.0f);  // clamped first
    EXPECT_FLOAT_EQ(values[4], 100.0f);
    EXPECT_FLOAT_EQ(values[5], 100.0f);
}

TEST_F(ParamsTest, EditorStepsStayInTheirDomain)
{
    ResetParams(kTable, kRows, values);
    StepParam(kTable, kRows, values, 1, 10);
    EXPECT_FLOAT_EQ(values[1], 13.0f);
    // 13 + 10 would be 23, so the step stops at the maximum of 20.
    StepParam(kTable, kRows, values, 1, 10);
    EXPECT_FLOAT_EQ(values[1], 20.0f);
    StepParam(kTable, kRows, values, 2, 1);
    StepParam(kTable, kRows, values, 2, 1);
    EXPECT_FLOAT_EQ(values[2], 2.0f);   // the last name
    // A switch holding any value but 0 counts as on, so 0.5 steps to 0. The direction does not
    // matter: a step of -1 turns it on again.
    values[6] = 0.5f;
    StepParam(kTable, kRows, values, 6, 1);
    EXPECT_FLOAT_EQ(values[6], 0.0f);
    StepParam(kTable, kRows, values, 6, -1);
    EXPECT_FLOAT_EQ(values[6], 1.0f);
}

TEST_F(ParamsTest, DeveloperSwitchesStartAtTheirDefaults)
{
    ASSERT_EQ(kSwitchCount, 25);
    for (int i = 0; i < kSwitchCount; ++i) {
        // Code reads app.switches by the kSwitch constants, so each row has to sit at the position
        // its index names.
        EXPECT_EQ(kDevSwitchTable[i].index, static_cast<uint32_t>(i));
        EXPECT_EQ(kDevSwitchTable[i].scope, 0u);
    }
    EXPECT_STREQ(kDevSwitchTable[kSwitchBothSides].key, "BS");
    EXPECT_EQ(kDevSwitchTable[kSwitchOptLevel].type, GParamDesc::kReal);

    CGameApp app;
    EXPECT_FLOAT_EQ(app.switches[kSwitchEdit], 0.0f);
    EXPECT_FLOAT_EQ(app.switches[kSwitchHi], 1.0f);
    EXPECT_FLOAT_EQ(app.switches[kSwitchHi2], 1.0f);
    EXPECT_FLOAT_EQ(app.switches[kSwitchOptLevel], 0.5f);
    // One switch that starts on and one that starts off are both flipped, so the reset is seen to
    // work in both directions.
    app.switches[kSwitchHi] = 0.0f;
    app.switches[kSwitchWire] = 1.0f;
    app.ResetSwitches();
    EXPECT_FLOAT_EQ(app.switches[kSwitchHi], 1.0f);
    EXPECT_FLOAT_EQ(app.switches[kSwitchWire], 0.0f);
}

} // namespace
