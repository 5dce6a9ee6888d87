/*
 * Pins the game and level parameter tables row by row against hand-written copies, then checks how
 * the values travel to and from the configuration. Loading fills absent keys with defaults and
 * pulls values outside the range back to its limits; saving writes them as text. Level parameters
 * also carry a scope that decides whether a key lives in the level, its variant or a quality
 * subsection. The last tests use the loaded values, for the wind and for the choice of ambience
 * sounds.
 */
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "support/ConfigTest.h"
#include "gfx2d/GraphicServer.h"
#include "kdata/KGameSounds.h"
#include "kdata/KRaceData.h"
#include "support/TestSupport.h"
#include "race/CLevelDesc.h"
#include "sim/GameParams.h"
#include "render/image/TextManager.h"

namespace {

// Short aliases that keep the rows below compact; they are compared with GParamDesc::type.
constexpr uint32_t R = GParamDesc::kReal, I = GParamDesc::kInteger, S = GParamDesc::kSwitch, E = GParamDesc::kEnum;

// Expected contents of one row of kGameParamTable. The row's position is part of the expectation,
// because it must equal the descriptor's index.
struct GameRow {
    const char* key;
    uint32_t kind;
    float minimum, maximum, def;
};
// A new parameter belongs at the same position here as in the real table. A surplus row does not
// compile, while a forgotten one leaves a null key at the end, which the key comparison reports.
const GameRow kGameRows[kGameParamCount] = {
    {"AMERICAN", S, 0, 1, 1}, {"BLINK_BIN", S, 0, 1, 1}, {"BLINK_CHECKPOINT", R, 0.1, 100, 2},
    {"BLINK_HEALTH", R, 0.1, 100, 2}, {"BLINK_TURBO", R, 0.1, 100, 2}, {"BLINK_TIME", R, 0.1, 100, 2},
    {"CAR_SPEED", S, 0, 1, 1}, {"CHECK_INFO_TIME", R, 0, 1000, 10}, {"COMPASS_ROTATING", S, 0, 1, 1},
    {"PLAYER_END_DELAY", R, 0, 60, 2}, {"END_DELAY", R, 0, 60, 7}, {"GAUGE_RPM", R, 0, 1, 0.5},
    {"GAUGE_SPEED", R, 0, 1, 0.5}, {"MESSAGE_SCALE", R, 0.1, 10, 3}, {"RESCUE_A", R, 0, 10, 1},
    {"RESCUE_B", R, 0, 10, 2}, {"SHAKE_CAMERA", S, 0, 1, 0}, {"SHAKE_HUD", S, 0, 1, 1},
    {"SHAKE_PARAM0", R, 0.1, 10, 1}, {"SHAKE_PARAM1", R, 0.1, 10, 1}, {"SHAKE_PARAM2", R, 0.1, 10, 1},
    {"SHAKE_PARAM3", R, 0.1, 10, 1}, {"START_DELAY", R, 0, 60, 3}, {"TURBO_CUMMULATIVE", S, 0, 1, 0},
    {"WHEEL_ROTATION_MAX", R, 0, 10, 0.73}, {"SOUND_POW", R, 0, 1, 0.25}, {"SOUND_PAN_SCALE", R, 0, 1, 1},
    {"SOUND_DIST_SCALE", R, 0.1, 10, 1}, {"SOUND_POS", R, 0, 1, 0}, {"SOUND_FORCE_INFLUENCE", R, 0, 1, 1},
    {"SOUND_REPEAT_DELAY", R, 0, 30, 4}, {"SOUND_COLLISION_BIAS", R, 0, 1, 0},
    {"SOUND_COLLISION_SCALE1", R, 0.1, 10, 1}, {"SOUND_COLLISION_SCALE2", R, 0.1, 10, 1},
    {"SOUND_BUFFALO", R, 0, 10, 1}, {"SOUND_CACTUS", R, 0, 10, 1}, {"SOUND_CARWRECKS", R, 0, 10, 1},
    {"SOUND_CHICKEN", R, 0, 10, 1}, {"SOUND_WATERTOWER", R, 0, 10, 1}, {"SOUND_OUTHOUSE", R, 0, 10, 1},
    {"SOUND_WOODFENCE", R, 0, 10, 1}, {"SPEED_SCALE", R, 0.1, 10, 1}, {"DAMAGE_OBJECT_OBJECT_MIN", R, 0, 100, 1},
    {"DAMAGE_OBJECT_OBJECT_AMOUNT", R, 0, 100, 1}, {"DAMAGE_OBJECT_TERRAIN_MIN", R, 0, 100, 1},
    {"DAMAGE_OBJECT_TERRAIN_AMOUNT", R, 0, 1000, 1}, {"DAMAGE_CAR_OBJECT_MIN", R, 0, 100, 1},
    {"DAMAGE_CAR_OBJECT_AMOUNT", R, 0, 100, 1}, {"DAMAGE_CAR_TERRAIN_MIN", R, 0, 100, 1},
    {"DAMAGE_CAR_TERRAIN_AMOUNT", R, 0, 100, 1}, {"DAMAGE_TEXTURE_BIN", S, 0, 1, 0},
    {"DAMAGE_TEXTURE_LEVEL", R, 0, 1, 0.5}, {"DAMAGE_TEXTURE_MAX", R, 0, 1, 1}, {"DAMAGE_TEXTURE_AT", R, 0.01, 1, 1},
    {"DAMAGE_TEXTURE_BIAS", R, 0, 1, 0.5}, {"WRECK_GLOBAL", S, 0, 1, 1}, {"RESCUE_ACTIVE", S, 0, 1, 1},
    {"RESCUE_MIN_SPEED", R, 0, 10, 0.5}, {"RESCUE_MAX_SPEED", R, 0, 10, 1}, {"RESCUE_ZANGLE", R, -1, 1, -0.1},
    {"RESCUE_TIME_UPSIDE_DOWN", R, 0, 10, 0.75}, {"RESCUE_TIME_TWO_WHEELS", R, 0, 10, 1.2},
    {"RESCUE_TIME_NO_MOVE", R, 0, 10, 0}, {"RESCUE_TIME_LAST_RESCUE", R, 0, 10, 5}, {"RESCUE_AI_ACTIVE", S, 0, 1, 1},
    {"RESCUE_AI_MIN_SPEED", R, 0, 10, 0.5}, {"RESCUE_AI_MAX_SPEED", R, 0, 10, 1},
    {"RESCUE_AI_ZANGLE", R, -1, 1, -0.05}, {"RESCUE_AI_TIME_UPSIDE_DOWN", R, 0, 10, 0.3},
    {"RESCUE_AI_TIME_TWO_WHEELS", R, 0, 10, 0.75}, {"RESCUE_AI_TIME_NO_MOVE", R, 0, 10, 10},
    {"RESCUE_AI_TIME_LAST_RESCUE", R, 0, 10, 5}, {"ARROW_ANGLE", R, 0, 1, 0.5},
    {"ARROW_ANGLE_LAP_RACE", R, 0, 1, 0.5}, {"CAN_CHANGE_PARAMS", S, 0, 1, 0}, {"AI_ANGLE_A", R, 0, 180, 30},
    {"AI_ANGLE_B", R, 0, 180, 120}, {"AI_SPEED_LOW", R, 0, 180, 10}, {"AI_CIRCUIT_ANGLE", R, 0, 90, 45},
    {"AI_CIRCUIT_DIST", R, 0, 0.9, 0.5}, {"AI_CIRCUIT_DIST_MAX", R, 0, 100, 20},
    {"AI_CRASH_LIKE_CIRCUIT", S, 0, 1, 0}, {"AI_CRASH_MARGIN0", R, 0, 100, 4}, {"AI_CRASH_MARGIN1", R, 0, 100, 20},
    {"AI_CRASH_MARGIN_DIST", R, 1, 100, 25}, {"AI_WRECK_DIST", R, 0, 2000, 100}, {"AI_GRAPH_ANGLE", R, 0, 90, 20},
    {"AI_GRAPH_MAX_DIST", R, 0, 2000, 1000}, {"AI_GRAPH_MIN_SPEED", R, 0, 100, 4}, {"AI_GRAPH_TRIALS", I, 1, 100, 1},
    {"AI_GRAPH_MAX_DAMAGE", R, 0, 1, 0.2}, {"AI_GRAPH_TIME_SCALE", R, 0.1, 60, 40},
    {"AI_GRAPH_SWITCH_DIST", R, 0, 100, 24}, {"AI_GRAPH_BRAKE_DIST", R, 0, 100, 60},
    {"AI_GRAPH_MIN_PERCENT", R, 0, 1, 0.75}, {"AI_GRAPH_DAMAGE_WEIGHT", R, 0, 100, 0},
    {"AI_GRAPH_PERCENT_WEIGHT", R, 0, 100, 0}, {"AI_GRAPH_DIRECT_ANGLE", R, 0, 100, 20},
    {"AI_GRAPH_DIRECT_DIST", R, 0, 1000, 100},
};

// Like GameRow, with the scope added: 0 is the level's section, 1 the variant's and 2 the quality
// subsection's.
struct LevelRow {
    const char* key;
    uint32_t kind, scope;
    float minimum, maximum, def;
};
// For an enumeration the maximum is one past the last usable value: the ambient types have 19 as
// their limit, and their last name has index 18.
const LevelRow kLevelRows[kLevelParamCount] = {
    {"ALPHA_DISTANCE", R, 2, 0, 1, 1}, {"BACK_COLOR_R", R, 2, 0, 1, 0.1}, {"BACK_COLOR_G", R, 2, 0, 1, 0.1},
    {"BACK_COLOR_B", R, 2, 0, 1, 0.2}, {"COMPASS_MAX_DIST", R, 0, 0.1, 10, 1}, {"FOG", S, 2, 0, 1, 1},
    {"FOG_COLOR_R", R, 2, 0, 1, 0.3}, {"FOG_COLOR_G", R, 2, 0, 1, 0.3}, {"FOG_COLOR_B", R, 2, 0, 1, 0.4},
    {"FOG_DENSITY", R, 2, 0, 10, 1}, {"FOG_MODE", E, 2, 0, 3, 0}, {"FOG_RANGE_0", R, 2, 0, 1, 0.3},
    {"FOG_RANGE_1", R, 2, 0, 1, 1}, {"FOG_USE_RANGE", S, 2, 0, 1, 0}, {"GRAVITY", R, 0, 0, 10, 1},
    {"LIGHT_BEAMS", S, 1, 0, 1, 1}, {"METEO_CHANGE_SPEED", R, 1, 0.01, 10, 0.3}, {"METEO_RAIN", R, 1, 0, 1, 0},
    {"METEO_SNOW", R, 1, 0, 1, 0}, {"OBJECT_AMBIENT_R", R, 1, 0, 1, 0.5}, {"OBJECT_AMBIENT_G", R, 1, 0, 1, 0.5},
    {"OBJECT_AMBIENT_B", R, 1, 0, 1, 0.5}, {"OBJECT_LIGHT_R", R, 1, 0, 1, 1}, {"OBJECT_LIGHT_G", R, 1, 0, 1, 1},
    {"OBJECT_LIGHT_B", R, 1, 0, 1, 1}, {"SKY", S, 2, 0, 1, 1}, {"SKY_POS", R, 2, 0, 1, 0.5},
    {"SOUND_AMBIENT_A_TYPE", E, 1, 0, 19, 0}, {"SOUND_AMBIENT_A_VOLUME_MAX", R, 1, 0, 1, 1},
    {"SOUND_AMBIENT_A_VOLUME_MIN", R, 1, 0, 1, 0}, {"SOUND_AMBIENT_A_TIME_0", R, 1, 0.1, 100, 10},
    {"SOUND_AMBIENT_A_TIME_1", R, 1, 0.1, 100, 60}, {"SOUND_AMBIENT_B_TYPE", E, 1, 0, 19, 0},
    {"SOUND_AMBIENT_B_VOLUME_MAX", R, 1, 0, 1, 1}, {"SOUND_AMBIENT_B_VOLUME_MIN", R, 1, 0, 1, 0},
    {"SOUND_AMBIENT_B_TIME_0", R, 1, 0.1, 100, 10}, {"SOUND_AMBIENT_B_TIME_1", R, 1, 0.1, 100, 60},
    {"SHADOW_DIR", R, 2, 0, 1, 1}, {"SUN", S, 2, 0, 1, 1}, {"TIME", R, 0, 10, 1000, 50}, {"TURBO", R, 0, 0, 10, 1},
    {"VIEW_DIST", R, 2, 10, 10000, 900}, {"WIND_0_X", R, 1, -30, 30, 5}, {"WIND_0_Y", R, 1, -30, 30, 2},
    {"WIND_0_Z", R, 1, -30, 30, 0}, {"WIND_1_X", R, 1, -30, 30, -1}, {"WIND_1_Y", R, 1, -30, 30, 0},
    {"WIND_1_Z", R, 1, -30, 30, 0}, {"WIND_TIME_0", R, 1, 0.1, 100, 10}, {"WIND_TIME_1", R, 1, 0.1, 100, 60},
};

using ParamTablesTest = testsupport::ConfigTest;

// The parameters are read by their GP_ constants, so a row out of place would give one parameter
// another's range and default.
TEST(GameParamTable, EveryRowAsTheGameDescribesIt)
{
    for (int row = 0; row < kGameParamCount; ++row) {
        const GParamDesc& d = kGameParamTable[row];
        const GameRow& want = kGameRows[row];
        EXPECT_STREQ(d.key, want.key);
        // Position and stored index must agree, or indexing the table by constant would reach the
        // wrong descriptor.
        EXPECT_EQ(d.index, static_cast<uint32_t>(row));
        EXPECT_EQ(d.type, want.kind) << d.key;
        EXPECT_FLOAT_EQ(d.minimum, want.minimum) << d.key;
        EXPECT_FLOAT_EQ(d.maximum, want.maximum) << d.key;
        EXPECT_FLOAT_EQ(d.def, want.def) << d.key;
        EXPECT_EQ(d.scope, 0u);
        // Two parameters bound each other: AI_GRAPH_BRAKE_DIST names AI_GRAPH_SWITCH_DIST as its
        // lower partner and is named back as the upper one. Their defaults, 60 and 24, keep that
        // order. The other rows hold -1, meaning no partner.
        EXPECT_EQ(d.lower, row == GP_AI_GRAPH_BRAKE_DIST ? GP_AI_GRAPH_SWITCH_DIST : -1) << d.key;
        EXPECT_EQ(d.upper, row == GP_AI_GRAPH_SWITCH_DIST ? GP_AI_GRAPH_BRAKE_DIST : -1) << d.key;
    }
}

TEST(LevelParamTable, EveryRowAsTheLevelsDescribeIt)
{
    for (int row = 0; row < kLevelParamCount; ++row) {
        const GParamDesc& d = kLevelParamTable[row];
        const LevelRow& want = kLevelRows[row];
        EXPECT_STREQ(d.key, want.key);
        EXPECT_EQ(d.index, static_cast<uint32_t>(row));
        EXPECT_EQ(d.type, want.kind) << d.key;
        EXPECT_EQ(d.scope, want.scope) << d.key;
        EXPECT_FLOAT_EQ(d.minimum, want.minimum) << d.key;
        EXPECT_FLOAT_EQ(d.maximum, want.maximum) << d.key;
        EXPECT_FLOAT_EQ(d.def, want.def) << d.key;
        // No level parameter is bounded by another one.
        EXPECT_TRUE(d.lower == -1 && d.upper == -1) << d.key;
        // Names exist for enumerations alone, so code that looks one up has to check the type or
        // the pointer first.
        EXPECT_EQ(d.type == E, d.names != nullptr) << d.key;
    }
    // Spot checks at the high end of two name lists, where a dropped or added name would shift the
    // entry.
    EXPECT_STREQ(kLevelParamTable[LP_FOG_MODE].names[2], "exp2");
    EXPECT_STREQ(kLevelParamTable[LP_SOUND_AMBIENT_B_TYPE].names[18], "WIND_MEDIUM2");
}

TEST_F(ParamTablesTest, GameParamsLoadDefaultsClampAndSave)
{
    GameParams params;
    // One value above its range and two below: 7 becomes the switch's maximum 1, -3 becomes -1,
    // and 0 trials becomes 1.
    config.SetString("game", "AMERICAN", "7");
    config.SetString("game", "RESCUE_ZANGLE", "-3");
    config.SetString("game", "AI_GRAPH_TRIALS", "0");
    EXPECT_EQ(params.Load(config), 1);
    EXPECT_FLOAT_EQ(params[GP_AMERICAN], 1.0f);
    EXPECT_FLOAT_EQ(params[GP_RESCUE_ZANGLE], -1.0f);
    EXPECT_FLOAT_EQ(params[GP_AI_GRAPH_TRIALS], 1.0f);
    // Not set above, so this is the table default.
    EXPECT_FLOAT_EQ(params[GP_GAUGE_RPM], 0.5f);
    GConfigHandle game = config.Open("game");
    // The three keys set beforehand count among these, so Load must reuse them and not add them a
    // second time.
    EXPECT_EQ(game->values.Size(), static_cast<size_t>(kGameParamCount));   // every key written back
    // Numbers are stored as text with six decimals, and the comparison is on the exact text.
    EXPECT_EQ(Stored(game, "END_DELAY"), "7.000000");
    EXPECT_FLOAT_EQ(params.WRECK_GLOBAL, 1.0f);   // the HUD's name reads the same value

    // Assigning changes the value in memory; it reaches the configuration through Save.
    params[GP_SPEED_SCALE] = 2.5f;
    EXPECT_EQ(params.Save(config), 1);
    EXPECT_EQ(Stored(game, "SPEED_SCALE"), "2.500000");
    // The stored text is now the clamped 1, no longer the 7 that was put in.
    EXPECT_EQ(Stored(game, "AMERICAN"), "1.000000");
}

// ReadConfig is called directly, without textures, so the two keys and the quality that Load takes
// as arguments are set by hand first.
TEST_F(ParamTablesTest, ReadingALevelFillsEveryScopeAndEveryQuality)
{
    CLevelDesc desc;
    desc.levelKey = "x";
    desc.variantKey = "y";
    desc.quality = 1;
    EXPECT_EQ(desc.ReadConfig(config), 1);
    // Quality 1 is being read, yet the level is new to the configuration and all three subsections
    // receive their defaults.
    for (const char* q : {"low", "normal", "high"}) {
        GConfigHandle h = config.Open("level", "x", "y");
        h = config.OpenSubsection(h, q);
        EXPECT_EQ(Stored(h, "VIEW_DIST"), "900.000000") << q;
    }
    GConfigHandle level = config.Open("level", "x");
    GConfigHandle variant = config.Open("level", "x", "y");
    GConfigHandle normal = config.OpenSubsection(variant, "normal");
    // Indexed by a descriptor's scope. GRAVITY (0) is looked up in level x, WIND_0_X (1) in
    // variant y, and VIEW_DIST (2) in "normal", the subsection for quality 1.
    const GConfigHandle byScope[3] = {level, variant, normal};
    for (int row = 0; row < kLevelParamCount; ++row) {
        const GParamDesc& d = kLevelParamTable[row];
        // Stored returns "<missing>" for an absent key, which differs from a key holding empty
        // text, such as checkDesc below.
        EXPECT_NE(Stored(byScope[d.scope], d.key), "<missing>") << d.key;
        EXPECT_FLOAT_EQ(desc[row], d.def) << d.key;
    }
    // The text settings follow the same three scopes: checkDesc with the level, the rain texture
    // with the variant, the sky name with the quality.
    EXPECT_EQ(Stored(level, "checkDesc"), "");
    EXPECT_EQ(Stored(variant, "RAIN texture"), "rain");
    EXPECT_EQ(Stored(normal, "skyName"), "sky_01");
    EXPECT_EQ(desc.snowTexture, "snow");
}

TEST_F(ParamTablesTest, LevelValuesComeFromTheirScopeAndGoBackThere)
{
    kdata::LevelDesc canyon;
    canyon.key = "canyon";
    canyon.checkDesc = "0 1 2";
    canyon.params = {{"GRAVITY", 0.5f}, {"FOG", 0.0f}};   // FOG is not a level-scope key: ignored
    kdata::LevelVariantDesc dusk;
    dusk.key = "dusk";
    // Both lie outside what may be used: the wind's limit is 30, and 19 is one past the last
    // ambient type.
    dusk.params = {{"WIND_0_X", 40.0f}, {"SOUND_AMBIENT_A_TYPE", 19.0f}};
    // Index 2 is the "high" quality, the one loaded below. FOG defaults to 1, so reading back 0
    // shows that this subsection was used.
    dusk.qualityParams[2] = {{"FOG", 0.0f}, {"SKY_POS", 0.25f}};
    canyon.variants.push_back(dusk);
    kdata::WriteLevel(config, canyon);

    TextManager textures;
    CLevelDesc desc;
    // The texture manager has been given no folder; textures that cannot be found do not make Load
    // fail.
    EXPECT_EQ(desc.Load("canyon", "dusk", 2, config, textures, nullptr), 1);
    EXPECT_FLOAT_EQ(desc[LP_GRAVITY], 0.5f);
    EXPECT_FLOAT_EQ(desc[LP_FOG], 0.0f);
    EXPECT_FLOAT_EQ(desc[LP_SKY_POS], 0.25f);
    // 40 is cut to the maximum of 30.
    EXPECT_FLOAT_EQ(desc[LP_WIND_0_X], 30.0f);
    // An enumeration's maximum is itself not allowed, so 19 comes back as 18 and stays a valid
    // index into the names.
    EXPECT_FLOAT_EQ(desc[LP_SOUND_AMBIENT_A_TYPE], 18.0f);
    EXPECT_EQ(desc.checkDesc, "0 1 2");
    EXPECT_EQ(desc.envMapIndex, 0);

    // An edit of FOG at quality "high" goes only into the "high" subsection.
    desc[LP_FOG] = 1.0f;
    // Belongs to the level scope, so it is expected in the section above the variant, unlike FOG.
    desc.checkDesc = "2 1 0";
    EXPECT_EQ(desc.WriteConfig(config), 1);
    GConfigHandle variant = config.Open("level", "canyon", "dusk");
    EXPECT_EQ(Stored(config.OpenSubsection(variant, "high"), "FOG"), "1.000000");
    // Writing FOG here or in the variant would let an edit made at one quality leak into places
    // that do not own the key.
    EXPECT_EQ(Stored(config.OpenSubsection(variant, "normal"), "FOG"), "<missing>");
    EXPECT_EQ(Stored(variant, "FOG"), "<missing>");
    EXPECT_EQ(Stored(config.Open("level", "canyon"), "checkDesc"), "2 1 0");

    // Restores values and names but treats the keys unevenly: levelKey is emptied while variantKey
    // survives, so the level key has to be set again before the next read. The environment map
    // index goes back to -1, where Load had made it 0.
    desc.SetDefaults();
    EXPECT_EQ(desc.variantKey, "dusk");
    EXPECT_TRUE(desc.levelKey.empty());
    EXPECT_FLOAT_EQ(desc[LP_GRAVITY], 1.0f);
    EXPECT_EQ(desc.envMapIndex, -1);
    EXPECT_EQ(desc.skyName, "sky_01");
}

TEST(LevelWind, SwingsBetweenTheTwoDirections)
{
    // A newly made description already holds the table defaults, so the wind can be asked for
    // without Load.
    CLevelDesc desc;
    GVector w{};
    // At time 0 both sines are 0, which leaves exactly the first direction, (5, 2, 0).
    desc.GetWind(0.0f, w);
    EXPECT_FLOAT_EQ(w.x, 5.0f);
    EXPECT_FLOAT_EQ(w.y, 2.0f);
    EXPECT_FLOAT_EQ(w.z, 0.0f);
    // Both sines at 1 together: twice the first direction less the second.
    desc[LP_WIND_TIME_0] = 1.0f;
    // Equal times keep the two sines in step; with the defaults, 10 and 60, they would not peak
    // together.
    desc[LP_WIND_TIME_1] = 1.0f;
    // Half of pi, as acos(-1) is pi: with both times at 1 it brings both sines to 1.
    const float quarter = static_cast<float>(std::acos(-1.0) / 2.0);
    desc.GetWind(quarter, w);
    EXPECT_NEAR(w.x, 2 * 5.0f - (-1.0f), 1e-4);
    EXPECT_NEAR(w.y, 2 * 2.0f - 0.0f, 1e-4);
}

// The demo weather chooses its two ambience loops by type; the race plays sound 99 + type, which
// the demo's race sound set holds.
TEST_F(ParamTablesTest, DemoWeatherAmbienceIsRainOverWindFromTheRaceSoundSet)
{
    kdata::LevelDesc demo;
    demo.key = "demo";
    kdata::LevelVariantDesc weather;
    weather.key = "day";
    // The ambience keys have variant scope, so they are put in the variant's own parameters and
    // not under a quality.
    weather.params = kdata::DemoAmbience();
    demo.variants.push_back(weather);
    kdata::WriteLevel(config, demo);
    TextManager textures;
    CLevelDesc desc;
    ASSERT_EQ(desc.Load("demo", "day", 1, config, textures, nullptr), 1);

    const std::filesystem::path dir = testsupport::FreshDir("sounds");
    std::string error;
    ASSERT_TRUE(kdata::WriteGameSounds(dir.string(), &error)) << error;
    // Opening a sound file and querying its contents is all that is needed here, and it works with
    // a null argument.
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.OpenSoundFile((dir / "data" / "r_game.wmw").string().c_str()));
    uint32_t first = 0, end = 0;
    // Sound 100 is the one for type 1 (99 + 1), so asking for it finds the set holding the
    // ambience loops. The range is half open: `end` is one past the last sound.
    ASSERT_TRUE(gs.GetSoundSetInfo(100, &first, &end));

    // The integers are parameter indexes into desc and kLevelParamTable, not the type or volumes
    // themselves.
    struct Slot {
        int type, volumeMin, volumeMax;
        const char* name;
    } slots[] = {{LP_SOUND_AMBIENT_A_TYPE, LP_SOUND_AMBIENT_A_VOLUME_MIN, LP_SOUND_AMBIENT_A_VOLUME_MAX, "RAIN1"},
                 {LP_SOUND_AMBIENT_B_TYPE, LP_SOUND_AMBIENT_B_VOLUME_MIN, LP_SOUND_AMBIENT_B_VOLUME_MAX, "WIND_GENTLE1"}};
    for (const Slot& slot : slots) {
        // Parameters are held as floats, so the type is converted before it can index the names.
        const int type = static_cast<int>(desc[slot.type]);
        // Type 0 would give sound 99, below the first loop, so the demo must choose a real type
        // for both slots.
        ASSERT_GT(type, 0);
        EXPECT_STREQ(kLevelParamTable[slot.type].names[type], slot.name);
        const uint32_t sound = static_cast<uint32_t>(99 + type);
        EXPECT_GE(sound, first);
        EXPECT_LT(sound, end);
        GSampleFormat format;
        int size = 0;
        // Being inside the range is not enough: the sample must also be found and have data.
        EXPECT_TRUE(gs.GetSampleInfo(sound, &format, &size));
        EXPECT_GT(size, 0);
        // Heard, and rising and falling: the quiet end lies below the loud one.
        EXPECT_GT(desc[slot.volumeMin], 0.0f);
        // Strictly less, because equal volumes would leave the loop at a constant level.
        EXPECT_LT(desc[slot.volumeMin], desc[slot.volumeMax]);
    }
}

} // namespace
