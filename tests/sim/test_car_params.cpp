/*
 * Checks the car parameter table row by row, then the functions that default, read and write a
 * parameter block through a config section. The expected table is held here as plain data: a key
 * list, spans of kind, range and default, and links between rows. Rows and values are numbered
 * separately, since a row's index field gives the place of its value in the block, and three rows
 * have an index that differs from their row number. The table tests need no config, while the
 * others use the fixture's config store and open their own sections in it.
 */
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "support/ConfigTest.h"
#include "sim/CarParams.h"

namespace {

// The row keys in row order, as the truck descriptions name them.
const char* const kKeys = "MAGIC_BRAKING_FORCE MAGIC_VERT_FORCE MAGIC_VERT_FORCE_AT_SPEED MAGIC_DIR_MIN_SPEED MAGIC_DIR_MAX_SPEED MAGIC_DIR_MIN_VAL MAGIC_DIR_MAX_VAL MASS_CENTRE_DISP_LONG MASS_CENTRE_DISP_VERT STEERING_MODE_SPEED STEERING_MODE_BLOCK_WHEN_BRAKING STEERING_WHEEL_FRONT_MAX STEERING_WHEEL_BACK_MAX STEERING_WHEEL_FRONT_SPEED_SCALE STEERING_WHEEL_BACK_SPEED_SCALE STEERING_WHEEL_FRONT_SPEED_SCALE_MAX STEERING_WHEEL_BACK_SPEED_SCALE_MAX STEERING_WHEEL_FRONT_SPEED STEERING_WHEEL_BACK_SPEED STEERING_WHEEL_FRONT_SPEED_SS STEERING_WHEEL_BACK_SPEED_SS STEERING_WHEEL_FRONT_SPEED_SSM STEERING_WHEEL_BACK_SPEED_SSM STEERING_WHEEL_FRONT_DELAY STEERING_WHEEL_BACK_DELAY STEERING_WHEEL_FRONT_DELAY_SS STEERING_WHEEL_BACK_DELAY_SS STEERING_WHEEL_FRONT_DELAY_SSM STEERING_WHEEL_BACK_DELAY_SSM STEERING_WHEEL_ZERO_POS_SPEED STEERING_WHEEL_ZERO_POS_SPEED_SS STEERING_WHEEL_ZERO_POS_SPEED_SSM DIFF_RATIO DIFF_TYPE TOR_DIST TOR_DIST2 GEAR_AUTO_FIRST_UP GEAR_AUTO_FIRST_DOWN GEAR_AUTO_UP GEAR_AUTO_DOWN GEAR_AUTO_BACK_1_MIN GEAR_AUTO_BACK_2_MIN GEAR_AUTO_BACK_3_MIN GEAR_AUTO_FRONT_1_MIN GEAR_AUTO_FRONT_2_MIN GEAR_AUTO_FRONT_3_MIN GEAR_AUTO_FRONT_4_MIN GEAR_AUTO_FRONT_5_MIN GEAR_AUTO_FRONT_6_MIN GEAR_AUTO_FRONT_7_MIN GEAR_BACK GEAR_FRONT GEAR_BACK_1_RATIO GEAR_BACK_2_RATIO GEAR_BACK_3_RATIO GEAR_FRONT_1_RATIO GEAR_FRONT_2_RATIO GEAR_FRONT_3_RATIO GEAR_FRONT_4_RATIO GEAR_FRONT_5_RATIO GEAR_FRONT_6_RATIO GEAR_FRONT_7_RATIO ENGINE_MIN_RPH ENGINE_MAX_RPH ENGINE_TORQUE_INERTIA ENGINE_TORQUE_MAX ENGINE_TORQUE_START ENGINE_TORQUE_END ENGINE_TORQUE_START_RPH ENGINE_TORQUE_END_RPH C_DRAG C_ROLLING C_ENGINE DISP_WHEEL_DOWN_FRONT DISP_WHEEL_DOWN_BACK DISP_WHEEL_UP_FRONT DISP_WHEEL_UP_BACK DISP_WHEEL_DIFF_FRONT DISP_WHEEL_DIFF_BACK SUSP_FORCE_POS_FRONT SUSP_FORCE_POS_BACK SUSP_STIFF_FRONT SUSP_STIFF_BACK SUSP_COL_FRONT SUSP_COL_BACK SUSP_RES_DOWN_FRONT SUSP_RES_DOWN_BACK SUSP_RES_UP_FRONT SUSP_RES_UP_BACK SUSP_REACT_TYPE SUSP_REACT_TYPE_SPEED ELEC_ABS ELEC_ASR ELEC_ESP ELEC_ACC BRAKE_SPEED BRAKE_HAND_SPEED BRAKE_FRONT_MAX BRAKE_BACK_MAX BRAKE_HAND_MAX CLUTCH_NEUTRAL_ON CLUTCH_NEUTRAL_OFF CLUTCH_ON CLUTCH_OFF FRIC_STATIC FRIC_DYNAMIC FRIC_DYNAMIC_SIDE_SCALE FRIC_VISCOUS FRIC_STRIBECK_VELOCITY FRIC_STRIBECK_PARAM FRIC_SPEED_INFLUENCE_LEVEL FRIC_SPEED_INFLUENCE WHEEL_TRACK_TYPE WHEEL_SOFT_FRONT WHEEL_SOFT_BACK WHEEL_DAMAGE_OFF_FRONT WHEEL_DAMAGE_OFF_BACK WHEEL_DAMAGE_ANGLE_FRONT WHEEL_DAMAGE_ANGLE_BACK PARAMS_M PARAMS_BIT_XX PARAMS_BIT_YY PARAMS_BIT_ZZ DAMAGE_AMOUNT TURBO_MUL TURBO_TIME TURBO_RELOAD_TIME TURBO_FRIC_STATIC TURBO_FRIC_DYNAMIC TURBO_FRIC_VISCOUS RIGID_LONG RIGID_HEIGHT RIGID_ANGLE RIGID_INERTIA_X RIGID_INERTIA_Y RIGID_INERTIA_Z RIGID_ANGLE_LEFT_RIGHT RIGID_ANGLE_LEFT_RIGHT_SCALE RIGID_ANGLE_FRONT_BACK RIGID_ANGLE_FRONT_BACK_SCALE BODY_ELASTICY BODY_FRIC_STATIC BODY_FRIC_DYNAMIC SOUND_GEAR_CHANGE_VOLUME SOUND_GEAR_CHANGE_TYPE SOUND_GEAR_VOLUME SOUND_GEAR_0_TYPE SOUND_GEAR_0_VOLUME_MIN_RPH SOUND_GEAR_0_VOLUME_MAX_RPH SOUND_GEAR_0_FREQ_MIN_RPH SOUND_GEAR_0_FREQ_MAX_RPH SOUND_GEAR_BACK_1_TYPE SOUND_GEAR_BACK_1_VOLUME_MIN_RPH SOUND_GEAR_BACK_1_VOLUME_MAX_RPH SOUND_GEAR_BACK_1_FREQ_MIN_RPH SOUND_GEAR_BACK_1_FREQ_MAX_RPH SOUND_GEAR_BACK_2_TYPE SOUND_GEAR_BACK_2_VOLUME_MIN_RPH SOUND_GEAR_BACK_2_VOLUME_MAX_RPH SOUND_GEAR_BACK_2_FREQ_MIN_RPH SOUND_GEAR_BACK_2_FREQ_MAX_RPH SOUND_GEAR_BACK_3_TYPE SOUND_GEAR_BACK_3_VOLUME_MIN_RPH SOUND_GEAR_BACK_3_VOLUME_MAX_RPH SOUND_GEAR_BACK_3_FREQ_MIN_RPH SOUND_GEAR_BACK_3_FREQ_MAX_RPH SOUND_GEAR_FRONT_1_TYPE SOUND_GEAR_FRONT_1_VOLUME_MIN_RPH SOUND_GEAR_FRONT_1_VOLUME_MAX_RPH SOUND_GEAR_FRONT_1_FREQ_MIN_RPH SOUND_GEAR_FRONT_1_FREQ_MAX_RPH SOUND_GEAR_FRONT_2_TYPE SOUND_GEAR_FRONT_2_VOLUME_MIN_RPH SOUND_GEAR_FRONT_2_VOLUME_MAX_RPH SOUND_GEAR_FRONT_2_FREQ_MIN_RPH SOUND_GEAR_FRONT_2_FREQ_MAX_RPH SOUND_GEAR_FRONT_3_TYPE SOUND_GEAR_FRONT_3_VOLUME_MIN_RPH SOUND_GEAR_FRONT_3_VOLUME_MAX_RPH SOUND_GEAR_FRONT_3_FREQ_MIN_RPH SOUND_GEAR_FRONT_3_FREQ_MAX_RPH SOUND_GEAR_FRONT_4_TYPE SOUND_GEAR_FRONT_4_VOLUME_MIN_RPH SOUND_GEAR_FRONT_4_VOLUME_MAX_RPH SOUND_GEAR_FRONT_4_FREQ_MIN_RPH SOUND_GEAR_FRONT_4_FREQ_MAX_RPH SOUND_GEAR_FRONT_5_TYPE SOUND_GEAR_FRONT_5_VOLUME_MIN_RPH SOUND_GEAR_FRONT_5_VOLUME_MAX_RPH SOUND_GEAR_FRONT_5_FREQ_MIN_RPH SOUND_GEAR_FRONT_5_FREQ_MAX_RPH SOUND_GEAR_FRONT_6_TYPE SOUND_GEAR_FRONT_6_VOLUME_MIN_RPH SOUND_GEAR_FRONT_6_VOLUME_MAX_RPH SOUND_GEAR_FRONT_6_FREQ_MIN_RPH SOUND_GEAR_FRONT_6_FREQ_MAX_RPH SOUND_GEAR_FRONT_7_TYPE SOUND_GEAR_FRONT_7_VOLUME_MIN_RPH SOUND_GEAR_FRONT_7_VOLUME_MAX_RPH SOUND_GEAR_FRONT_7_FREQ_MIN_RPH SOUND_GEAR_FRONT_7_FREQ_MAX_RPH SOUND_RATTLE_TYPE SOUND_RATTLE_VOLUME SOUND_RATTLE_VOLUME_AT_SPEED SOUND_RATTLE_VOLUME_COLLISION SOUND_RATTLE_SUPENSION SOUND_RATTLE_SUPENSION_DEC SOUND_COLLISION_VOLUME SOUND_COLLISION_A_TYPE SOUND_COLLISION_A_VOLUME SOUND_COLLISION_A_WEIGHT SOUND_COLLISION_B_TYPE SOUND_COLLISION_B_VOLUME SOUND_COLLISION_B_WEIGHT SOUND_COLLISION_C_TYPE SOUND_COLLISION_C_VOLUME SOUND_COLLISION_C_WEIGHT SOUND_COLLISION_D_TYPE SOUND_COLLISION_D_VOLUME SOUND_COLLISION_D_WEIGHT SHADOW_CLIP_MIN SHADOW_CLIP_MAX ";

// Spans of rows sharing kind and range; defaults per row (one value: every row of the span).
struct Span {
    // Both ends are inclusive, so {36, 39} covers four rows. The spans leave out rows 146 to 200
    // and 208 to 219, which repeat per gear and per collision sound and are checked by their own
    // loops.
    int first, last;
    uint32_t kind;
    // For an enumeration the maximum is the number of names, not the last valid value: DIFF_TYPE
    // has 7 here and the clamping test expects 6 as its highest value.
    float minimum, maximum;
    // Holds either one value or exactly last - first + 1 values, because any size other than one
    // is indexed by the distance from the first row.
    std::vector<float> defaults;
};
// One-letter names keep the span table readable; E is also used by the gear and collision loops of
// the first test.
constexpr uint32_t R = GParamDesc::kReal, I = GParamDesc::kInteger, S = GParamDesc::kSwitch, E = GParamDesc::kEnum;
// Row numbers are positions in kKeys, so inserting a key shifts every later span, every link and
// the fixed starts 146 and 208. Some defaults lie outside their own range on purpose: rows 100 and
// 102 default to 0 with a minimum of 0.005.
const Span kSpans[] = {
    {0, 1, R, 0, 10, {0}}, {2, 2, R, 1, 100, {60}}, {3, 4, R, 0, 100, {0}}, {5, 6, R, 0, 1, {0}},
    {7, 7, R, -3, 3, {0}}, {8, 8, R, -2, 2, {0}}, {9, 9, R, 2, 100, {10}}, {10, 10, S, 0, 1, {1}},
    {11, 12, R, 0, 90, {45}}, {13, 14, R, 0, 200, {60}}, {15, 16, R, 0, 2, {1}}, {17, 18, R, 0, 1000, {45}},
    {19, 20, R, 0, 200, {60}}, {21, 22, R, 0, 2, {1}}, {23, 24, R, 0, 5, {0.5f}}, {25, 26, R, 0, 200, {60}},
    {27, 28, R, 0, 2, {1}}, {29, 29, R, 0, 2, {1}}, {30, 30, R, 0, 200, {60}}, {31, 31, R, 0, 2, {1}},
    {32, 32, R, 2, 10, {3.75f}}, {33, 33, E, 0, 7, {2}}, {34, 34, R, 0, 1, {0.5f}}, {35, 35, R, 0, 1, {1}},
    {36, 39, R, 0, 10000, {2000, 1000, 6000, 3400}}, {40, 40, R, -100, 0, {0}}, {41, 42, R, 0, 100, {0}},
    {43, 43, R, -100, 0, {0}}, {44, 49, R, 0, 100, {0}}, {50, 50, I, 0, 3, {1}}, {51, 51, I, 0, 7, {5}},
    {52, 54, R, 0, 10, {4.4f, 3.5f, 2.8f}}, {55, 61, R, 0, 10, {4.4f, 3.5f, 2.4f, 1.5f, 1, 0.8f, 0.6f}},
    {62, 63, R, 0, 15000, {1000, 7000}}, {64, 64, R, 1, 100, {25}}, {65, 65, R, 0, 100000, {2500}},
    {66, 67, R, 0, 10000, {1000, 1800}}, {68, 69, R, 0, 15000, {2500, 5500}}, {70, 70, R, 0.01f, 2, {0.4257f}},
    {71, 71, R, 0.01f, 30, {10}}, {72, 72, R, 0.01f, 30, {2}}, {73, 74, R, -2, -0.005f, {-0.4f}},
    {75, 76, R, 0.005f, 2, {0.1f}}, {77, 78, R, 0.05f, 5, {5}}, {79, 80, R, -1, 3, {0}},
    {81, 82, R, 0.25f, 10, {0.8f}}, {83, 84, R, 0, 1, {0.72f}}, {85, 88, R, 0, 10, {0.5f}}, {89, 89, E, 0, 3, {1}},
    {90, 90, R, 0.1f, 10, {1}}, {91, 94, S, 0, 1, {0}}, {95, 96, R, 0.1f, 10, {1}}, {97, 98, R, 0, 1, {1}},
    {99, 99, R, 0, 1, {0.7f}}, {100, 103, R, 0.005f, 1, {0, 0.2f, 0, 0.2f}}, {104, 104, R, 0, 3, {1}},
    {105, 105, R, 0, 3, {0.8f}}, {106, 106, R, 0.1f, 10, {1}}, {107, 107, R, 0, 2, {0}},
    {108, 108, R, 0.001f, 2, {0.2f}}, {109, 109, R, 0, 2, {1}}, {110, 110, R, 0, 10, {0.5f}},
    {111, 111, R, 1, 1000, {50}}, {112, 112, E, 0, 1, {0}}, {113, 114, R, 0, 0.5f, {0.05f}},
    {115, 118, R, 0, 1, {0}}, {119, 119, R, 0, 10000, {1200}}, {120, 122, R, 0, 20, {1.2f, 0.6f, 1.6f}},
    {123, 123, R, 0.1f, 10, {1}}, {124, 124, R, 1, 20, {3}}, {125, 125, R, 0.1f, 60, {5}}, {126, 126, R, 0, 60, {5}},
    {127, 128, R, 0, 3, {1}}, {129, 129, R, -1, 1, {0}}, {130, 130, R, -10, 10, {0}}, {131, 131, R, -5, 5, {1}},
    {132, 132, R, -90, 90, {0}}, {133, 135, R, 0, 1, {0}}, {136, 136, R, 0, 45, {6}}, {137, 137, R, -2, 5, {1}},
    {138, 138, R, 0, 45, {6}}, {139, 139, R, -2, 5, {1}}, {140, 140, R, 0, 1, {0}}, {141, 142, R, 0, 10, {1, 0}},
    {143, 143, R, 0, 2, {1}}, {144, 144, E, 0, 4, {0}}, {145, 145, R, 0, 1, {1}}, {201, 201, E, 0, 3, {0}},
    {202, 202, R, 0, 1, {1}}, {203, 203, R, 0, 100, {10}}, {204, 204, R, 0, 1, {1}}, {205, 205, R, 0, 10, {1}},
    {206, 206, R, 0, 1, {0.2f}}, {207, 207, R, 0, 2, {1}}, {220, 220, R, -10, -0.02f, {-2}},
    {221, 221, R, 0.2f, 100, {15}},
};

// Lower and upper link of every linked row; all others have none.
struct Link {
    // Links are row numbers, not value indices, and -1 stands for no link on that side.
    int row, lower, upper;
};
// Links follow the size of the values, not the row order. Front gear ratios fall from gear to
// gear, so row 55 has row 56 as its lower link, while the engine speeds run 62, 68, 69, 63 from
// lowest to highest. A link need not be returned: rows 66 and 67 both have 65 above them, but 65
// names only 66 below.
const Link kLinks[] = {
    {3, -1, 4}, {4, 3, -1}, {36, 37, -1}, {37, -1, 36}, {38, 39, -1}, {39, -1, 38}, {41, -1, 42}, {42, 41, -1},
    {44, -1, 45}, {45, 44, 46}, {46, 45, 47}, {47, 46, 48}, {48, 47, 49}, {49, 48, -1},
    {52, 53, -1}, {53, 54, 52}, {54, -1, 53},
    {55, 56, -1}, {56, 57, 55}, {57, 58, 56}, {58, 59, 57}, {59, 60, 58}, {60, 61, 59}, {61, -1, 60},
    {62, -1, 68}, {68, 62, 69}, {69, 68, 63}, {63, 69, -1}, {66, -1, 65}, {67, -1, 65}, {65, 66, -1},
};

using CarParamsTest = testsupport::ConfigTest;

// Compares keys and indices first, then kind, range and default from the spans, then the repeating
// gear and collision groups, and the links last. Together the spans and the two groups cover all
// 222 rows.
TEST(CarParamTable, EveryRowAsTheTrucksDescribeIt)
{
    std::istringstream keys(kKeys);
    std::vector<std::string> expected;
    // Extraction splits on whitespace, so the blank that ends the key list adds no empty entry.
    for (std::string k; keys >> k;) expected.push_back(k);
    // This has to stop the test rather than just record a failure, as the loop below indexes the
    // list by row.
    ASSERT_EQ(expected.size(), 222u);
    for (int row = 0; row < kCarParamCount; ++row) {
        const GParamDesc& d = kCarParamTable[row];
        EXPECT_EQ(expected[row], d.key) << "row " << row;
        EXPECT_EQ(d.scope, 0u);
        // Three rows are rotated against their values: row 143 holds value 144, row 144 value 145
        // and row 145 value 143. For every other row the two numbers agree.
        const int value = row == 143 ? 144 : row == 144 ? 145 : row == 145 ? 143 : row;
        EXPECT_EQ(static_cast<int>(d.index), value) << d.key;
        // Holds in both directions: an enumeration must have a name list, and a row of another
        // kind must not have one.
        EXPECT_EQ(d.type == GParamDesc::kEnum, d.names != nullptr) << d.key;
    }
    for (const Span& s : kSpans)
        for (int row = s.first; row <= s.last; ++row) {
            const GParamDesc& d = kCarParamTable[row];
            EXPECT_EQ(d.type, s.kind) << d.key;
            EXPECT_FLOAT_EQ(d.minimum, s.minimum) << d.key;
            EXPECT_FLOAT_EQ(d.maximum, s.maximum) << d.key;
            // For row 38 in the span starting at 36 this picks defaults[2], which is 6000; a span
            // with a single default gives it to each of its rows.
            EXPECT_FLOAT_EQ(d.def, s.defaults.size() == 1 ? s.defaults[0] : s.defaults[row - s.first]) << d.key;
        }
    // Per gear from row 146: engine sound (57 names, WESTERNSTAR), two volumes, two frequencies.
    for (int g = 0; g < 11; ++g) {
        // Five rows for each of eleven gears: neutral, three back and seven front. The last group
        // starts at 146 + 50 = 196 and ends at 200, just before the rattle rows.
        const GParamDesc* d = &kCarParamTable[146 + 5 * g];
        EXPECT_EQ(d[0].type, E);
        EXPECT_FLOAT_EQ(d[0].maximum, 57);
        EXPECT_FLOAT_EQ(d[0].def, 55);
        EXPECT_STREQ(d[0].names[55], "WESTERNSTAR");
        for (int k = 1; k <= 2; ++k) EXPECT_TRUE(d[k].minimum == 0 && d[k].maximum == 1 && d[k].def == 1) << d[k].key;
        EXPECT_TRUE(d[3].minimum == 0.1f && d[3].maximum == 10 && d[3].def == 0.85f) << d[3].key;
        EXPECT_TRUE(d[4].minimum == 0.1f && d[4].maximum == 10 && d[4].def == 1.4f) << d[4].key;
    }
    for (int c = 0; c < 4; ++c) {
        // Three rows for each of four sounds, A to D: type, volume and weight. The last group is
        // 217 to 219, directly before the shadow clip rows.
        const GParamDesc* d = &kCarParamTable[208 + 3 * c];
        EXPECT_TRUE(d[0].type == E && d[0].maximum == 48 && d[0].def == 0) << d[0].key;
        // Name 47 is the last one, since the maximum of 48 is a count.
        EXPECT_STREQ(d[0].names[47], "LAND3");
        EXPECT_TRUE(d[1].maximum == 10 && d[1].def == 1 && d[2].maximum == 10 && d[2].def == 1) << d[1].key;
    }
    for (int row = 0; row < kCarParamCount; ++row) {
        // A row absent from kLinks keeps -1 on both sides, so a link added to the table by mistake
        // fails here too.
        int lower = -1, upper = -1;
        for (const Link& l : kLinks)
            if (l.row == row) lower = l.lower, upper = l.upper;
        EXPECT_EQ(kCarParamTable[row].lower, lower) << kCarParamTable[row].key;
        EXPECT_EQ(kCarParamTable[row].upper, upper) << kCarParamTable[row].key;
    }
}

// Names are compared letter for letter, including spelling and trailing blanks, so a changed name
// has to change in the table and here together.
TEST(CarParamTable, EnumerationNamesAreTheSoundCodesOwn)
{
    const char* const* engine = kCarParamTable[146].names;
    EXPECT_STREQ(engine[0], "NONE");
    // Every engine name but "NONE" is padded with blanks to 11 characters: "ENG02" carries six of
    // them, and "WESTERNSTAR" fills the width exactly.
    for (int i = 1; i < 57; ++i) EXPECT_EQ(std::strlen(engine[i]), 11u) << i;
    EXPECT_STREQ(engine[1], "ENG02      ");
    EXPECT_STREQ(engine[56], "WRANGLER   ");
    EXPECT_STREQ(kCarParamTable[33].names[6], "Addaptive");
    EXPECT_STREQ(kCarParamTable[89].names[2], "Adaptively");
    EXPECT_STREQ(kCarParamTable[112].names[0], "Standard");
    EXPECT_STREQ(kCarParamTable[144].names[3], "GEAR3");
    EXPECT_STREQ(kCarParamTable[201].names[2], "SUSPENSIONRATTLE");
    EXPECT_STREQ(kCarParamTable[208].names[37], "METAL_IMPACT_WITH_GLASS");
}

// Reading has a side effect that this test pins down: after a read of an empty section, each key
// of the table is present in it.
TEST_F(CarParamsTest, AnEmptySectionGivesTheDefaultsAndTakesEveryKey)
{
    GConfigHandle h = config.Open("car", "hauler");
    CarParams read{}, defaults{};
    SetCarParamDefaults(defaults);
    ReadCarParams(config, h, read);
    for (int row = 0; row < kCarParamCount; ++row) {
        const GParamDesc& d = kCarParamTable[row];
        EXPECT_NE(Stored(h, d.key), "<missing>") << d.key;
        // The constants are value indices, yet comparing them with a row is valid here because
        // rows 100 and 102 lie outside the rotated three. Both are left out since the read and the
        // defaulted block differ there, as checked below.
        if (row == CP_CLUTCH_NEUTRAL_ON || row == CP_CLUTCH_ON) continue;
        EXPECT_FLOAT_EQ(read[d.index], defaults[d.index]) << d.key;
    }
    // Default 0 lies below the range: a read block holds the minimum, a defaulted one the 0.
    EXPECT_FLOAT_EQ(read[CP_CLUTCH_ON], 0.005f);
    EXPECT_FLOAT_EQ(read[CP_CLUTCH_NEUTRAL_ON], 0.005f);
    EXPECT_FLOAT_EQ(defaults[CP_CLUTCH_ON], 0.0f);
}

TEST_F(CarParamsTest, OutOfRangeValuesAreClamped)
{
    struct Case {
        const char* key;
        const char* text;
        // The value's place in the block, not its table row; the two differ for three of the rows.
        int index;
        float expected;
    } cases[] = {
        {"DIFF_TYPE", "7", CP_DIFF_TYPE, 6.0f},                  // enumeration: the last name
        {"SOUND_GEAR_0_TYPE", "60", CP_SOUND_GEAR_0_TYPE, 56.0f},
        {"FRIC_DYNAMIC", "5", CP_FRIC_DYNAMIC, 3.0f},
        {"SHADOW_CLIP_MIN", "0", CP_SHADOW_CLIP_MIN, -0.02f},
        {"GEAR_FRONT", "3.5", CP_GEAR_FRONT, 3.5f},              // integers are not rounded
        {"ELEC_ABS", "-1", CP_ELEC_ABS, 0.0f},
    };
    GConfigHandle h = config.Open("car", "hauler");
    // The texts are set after the handle was opened, so the read has to see values stored in the
    // section later on.
    for (const Case& c : cases) config.SetString2("car", "hauler", c.key, c.text);
    CarParams p{};
    ReadCarParams(config, h, p);
    for (const Case& c : cases) EXPECT_FLOAT_EQ(p[c.index], c.expected) << c.key;
}

// Covers the full round trip and shows that the writer pairs each key with the value named by the
// row's index, not with the value at the row's own number.
TEST_F(CarParamsTest, AWrittenBlockReadsBackEqualWithTheGearSoundsUnderTheirOwnKeys)
{
    CarParams out{};
    // A block from SetCarParamDefaults would not do here: its two clutch values of 0 would come
    // back as 0.005 and the comparison of the blocks would fail.
    ReadCarParams(config, config.Open("car", "base"), out);   // every value within its range
    // The three rotated values are all different, so a mix-up shows. Using the row number as the
    // index would store 0.25 under SOUND_GEAR_CHANGE_VOLUME, which is row 143.
    out[CP_SOUND_GEAR_VOLUME] = 0.25f;          // value 143, row 145
    out[CP_SOUND_GEAR_CHANGE_VOLUME] = 1.5f;    // value 144, row 143
    out[CP_SOUND_GEAR_CHANGE_TYPE] = 2.0f;      // value 145, row 144
    out[CP_CLUTCH_ON] = 0.125f;
    // The values set here lie within their ranges and need few decimals, so neither clamping nor
    // the six-decimal text changes them.
    out[CP_PARAMS_M] = 2345.5f;
    GConfigHandle h = config.Open("car", "hauler");
    WriteCarParams(config, h, out);
    EXPECT_EQ(Stored(h, "SOUND_GEAR_VOLUME"), "0.250000");
    EXPECT_EQ(Stored(h, "SOUND_GEAR_CHANGE_VOLUME"), "1.500000");
    EXPECT_EQ(Stored(h, "SOUND_GEAR_CHANGE_TYPE"), "2.000000");
    CarParams in{};
    ReadCarParams(config, h, in);
    // Compares bytes, with no tolerance, so every value must survive being written as text and
    // parsed again. A default that needs more than six decimals could break this.
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
    // Reads the array by plain number, which fixes the layout of the block itself, independently
    // of the named constants used above.
    EXPECT_FLOAT_EQ(in.v[143], 0.25f);
    EXPECT_FLOAT_EQ(in.v[144], 1.5f);
    EXPECT_FLOAT_EQ(in.v[145], 2.0f);
}

} // namespace
