/*
 * Defines the table of game parameters and fills, reads and writes the value array that goes with
 * it. A row gives a parameter's kind, number, name, description, range and default, and a row's
 * number equals its position, so the row and the slot in the values share one index. The reset,
 * load and save methods hand the same table, count and array to the shared parameter helpers and
 * differ only in direction. Init stops at the defaults, so stored settings need a Load after it.
 * Consumers such as the simulation world then read single values by index.
 */
#include "sim/GameParams.h"

#include "core/GClass.h"

// clang-format off
const GParamDesc kGameParamTable[kGameParamCount] = {
    {GParamDesc::kSwitch, 0, "AMERICAN", "On/off American locale", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 1, "BLINK_BIN", "On/off binary blinking - otehrwise analog", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 2, "BLINK_CHECKPOINT", "How fast checkpoint message blinks", 0.1f, 100.0f, 2.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 3, "BLINK_HEALTH", "How fast health indicator blinks", 0.1f, 100.0f, 2.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 4, "BLINK_TURBO", "How fast turbo indicator blinks", 0.1f, 100.0f, 2.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 5, "BLINK_TIME", "How fast time indicator blinks", 0.1f, 100.0f, 2.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 6, "CAR_SPEED", "if 'yes' - we calculate speed by wheel speed", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 7, "CHECK_INFO_TIME", "Delay between two informations about wrong checkpoint", 0.0f, 1000.0f, 10.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 8, "COMPASS_ROTATING", "Compass rotating", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 9, "PLAYER_END_DELAY", "Delat when the player ends teh game before controsl are switched off", 0.0f, 60.0f, 2.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 10, "END_DELAY", "Delay at the end (before the menu appears)", 0.0f, 60.0f, 7.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 11, "GAUGE_RPM", "How fast gauge moves 1 - instantly ", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 12, "GAUGE_SPEED", "How fast gauge moves 1 - instantly ", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 13, "MESSAGE_SCALE", "Scale for messages", 0.1f, 10.0f, 3.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 14, "RESCUE_A", "Time delay after pressing rescue A button", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 15, "RESCUE_B", "Time delay after pressing rescue B button", 0.0f, 10.0f, 2.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 16, "SHAKE_CAMERA", "Shake Camera", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 17, "SHAKE_HUD", "Shake HUD", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 18, "SHAKE_PARAM0", "Shake param 0 (how quickly shaking diminish)", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 19, "SHAKE_PARAM1", "Shake param 1 (how quickly shaking repeat)", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 20, "SHAKE_PARAM2", "Shake param 2 (amplitud for camera shaking)", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 21, "SHAKE_PARAM3", "Shake param 3 (amplitud for hud shaking)", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 22, "START_DELAY", "Delay at the start (before the game starts)", 0.0f, 60.0f, 3.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 23, "TURBO_CUMMULATIVE", "if you can gather more than one turbo", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 24, "WHEEL_ROTATION_MAX", "Max wheel rotation", 0.0f, 10.0f, 0.73f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 25, "SOUND_POW", "Power for all sound volume", 0.0f, 1.0f, 0.25f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 26, "SOUND_PAN_SCALE", "Sound scale for our custom panning", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 27, "SOUND_DIST_SCALE", "Sound scale for distance", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 28, "SOUND_POS", "Sound listener position 0 - camera 1 - car (orientation always taken from camera)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 29, "SOUND_FORCE_INFLUENCE", "How vertical force on wheel influence sound volume", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 30, "SOUND_REPEAT_DELAY", "Blocks repeating sounds for crashes", 0.0f, 30.0f, 4.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 31, "SOUND_COLLISION_BIAS", "Bias for collision sounds", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 32, "SOUND_COLLISION_SCALE1", "collision sounds scale 1", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 33, "SOUND_COLLISION_SCALE2", "collision sounds scale 2", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 34, "SOUND_BUFFALO", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 35, "SOUND_CACTUS", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 36, "SOUND_CARWRECKS", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 37, "SOUND_CHICKEN", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 38, "SOUND_WATERTOWER", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 39, "SOUND_OUTHOUSE", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 40, "SOUND_WOODFENCE", "Sound volume for effect", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 41, "SPEED_SCALE", "Scale for speedometer", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 42, "DAMAGE_OBJECT_OBJECT_MIN", "Global scale for damage between object and object to be apllied on first object", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 43, "DAMAGE_OBJECT_OBJECT_AMOUNT", "Global scale for all object damages in the game", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 44, "DAMAGE_OBJECT_TERRAIN_MIN", "Global scale for damage between object and object to be apllied on first object", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 45, "DAMAGE_OBJECT_TERRAIN_AMOUNT", "Global scale for all object damages in the game", 0.0f, 1000.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 46, "DAMAGE_CAR_OBJECT_MIN", "Global scale for damage between object and object to be apllied on first object", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 47, "DAMAGE_CAR_OBJECT_AMOUNT", "Global scale for all object damages in the game", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 48, "DAMAGE_CAR_TERRAIN_MIN", "Global scale for damage between object and object to be apllied on first object", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 49, "DAMAGE_CAR_TERRAIN_AMOUNT", "Global scale for all object damages in the game", 0.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 50, "DAMAGE_TEXTURE_BIN", "Set damage texture into binary version", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 51, "DAMAGE_TEXTURE_LEVEL", "When damage texture in binary version - when the switch should happen", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 52, "DAMAGE_TEXTURE_MAX", "Maximum damage texture amount", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 53, "DAMAGE_TEXTURE_AT", "At what car damage  the demage texture reach DAMAGE_TEXTURE_MAX value", 0.01f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 54, "DAMAGE_TEXTURE_BIAS", "How damage texture intensity change", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 55, "WRECK_GLOBAL", "When set all wrecks are common fro all players", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 56, "RESCUE_ACTIVE", "When set auto rescue is set", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 57, "RESCUE_MIN_SPEED", "Auto has to lower than that speed to be rescued", 0.0f, 10.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 58, "RESCUE_MAX_SPEED", "When auto has hugher than that speed auto rescue is reset", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 59, "RESCUE_ZANGLE", "At what angle the car should be to be treated as upside down", -1.0f, 1.0f, -0.1f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 60, "RESCUE_TIME_UPSIDE_DOWN", "How long car should be upside down to be auto rescued", 0.0f, 10.0f, 0.75f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 61, "RESCUE_TIME_TWO_WHEELS", "How long car should be on two wheels to be auto rescued", 0.0f, 10.0f, 1.2f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 62, "RESCUE_TIME_NO_MOVE", "How long car should be in one position to be auto rescued", 0.0f, 10.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 63, "RESCUE_TIME_LAST_RESCUE", "When to switch to better auro rescue method", 0.0f, 10.0f, 5.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 64, "RESCUE_AI_ACTIVE", "When set auto rescue is set", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 65, "RESCUE_AI_MIN_SPEED", "Auto has to lower than that speed to be rescued", 0.0f, 10.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 66, "RESCUE_AI_MAX_SPEED", "When auto has hugher than that speed auto rescue is reset", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 67, "RESCUE_AI_ZANGLE", "At what angle the car should be to be treated as upside down", -1.0f, 1.0f, -0.05f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 68, "RESCUE_AI_TIME_UPSIDE_DOWN", "How long car should be upside down to be auto rescued", 0.0f, 10.0f, 0.3f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 69, "RESCUE_AI_TIME_TWO_WHEELS", "How long car should be on two wheels to be auto rescued", 0.0f, 10.0f, 0.75f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 70, "RESCUE_AI_TIME_NO_MOVE", "How long car should be in one position to be auto rescued", 0.0f, 10.0f, 10.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 71, "RESCUE_AI_TIME_LAST_RESCUE", "When to switch to better auro rescue method", 0.0f, 10.0f, 5.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 72, "ARROW_ANGLE", "Arrow angle", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 73, "ARROW_ANGLE_LAP_RACE", "Arrow angle for lap race", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 74, "CAN_CHANGE_PARAMS", "Can Change params in menu", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 75, "AI_ANGLE_A", "Angle A", 0.0f, 180.0f, 30.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 76, "AI_ANGLE_B", "Angle B", 0.0f, 180.0f, 120.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 77, "AI_SPEED_LOW", "Speed Low", 0.0f, 180.0f, 10.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 78, "AI_CIRCUIT_ANGLE", "Circuit Angle", 0.0f, 90.0f, 45.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 79, "AI_CIRCUIT_DIST", "Circuit Dist", 0.0f, 0.9f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 80, "AI_CIRCUIT_DIST_MAX", "Circuit Dist", 0.0f, 100.0f, 20.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 81, "AI_CRASH_LIKE_CIRCUIT", "Crash Should behave like circuit race", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 82, "AI_CRASH_MARGIN0", "Crash Margin 0", 0.0f, 100.0f, 4.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 83, "AI_CRASH_MARGIN1", "Crash Margin 1", 0.0f, 100.0f, 20.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 84, "AI_CRASH_MARGIN_DIST", "Crash Margin Dist", 1.0f, 100.0f, 25.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 85, "AI_WRECK_DIST", "Wreck Dist", 0.0f, 2000.0f, 100.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 86, "AI_GRAPH_ANGLE", "Angle for graph calculation", 0.0f, 90.0f, 20.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 87, "AI_GRAPH_MAX_DIST", "Max distance (for lap race)", 0.0f, 2000.0f, 1000.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 88, "AI_GRAPH_MIN_SPEED", "Minimal speed for car", 0.0f, 100.0f, 4.0f, -1, -1, nullptr, 0},
    {GParamDesc::kInteger, 89, "AI_GRAPH_TRIALS", "Trials", 1.0f, 100.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 90, "AI_GRAPH_MAX_DAMAGE", "Max damage", 0.0f, 1.0f, 0.2f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 91, "AI_GRAPH_TIME_SCALE", "Simulation speed", 0.1f, 60.0f, 40.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 92, "AI_GRAPH_SWITCH_DIST", "Switch to the next graph point", 0.0f, 100.0f, 24.0f, -1, 93, nullptr, 0},
    {GParamDesc::kReal, 93, "AI_GRAPH_BRAKE_DIST", "Switch to the next graph point", 0.0f, 100.0f, 60.0f, 92, -1, nullptr, 0},
    {GParamDesc::kReal, 94, "AI_GRAPH_MIN_PERCENT", "Minimal percent", 0.0f, 1.0f, 0.75f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 95, "AI_GRAPH_DAMAGE_WEIGHT", "Damage weight", 0.0f, 100.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 96, "AI_GRAPH_PERCENT_WEIGHT", "Percent weight", 0.0f, 100.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 97, "AI_GRAPH_DIRECT_ANGLE", "Direct angle", 0.0f, 100.0f, 20.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 98, "AI_GRAPH_DIRECT_DIST", "Direct dist", 0.0f, 1000.0f, 100.0f, -1, -1, nullptr, 0},
};
// clang-format on

void GameParams::Init(void* application)
{
    // Kept as an untyped pointer. None of the methods here reads it or frees it, so its lifetime
    // stays with the caller.
    owner = application;
    // Gives the values a defined state before anyone indexes them. No configuration is read at
    // this point, so calling Init again later drops loaded settings until the next Load.
    SetDefaults();
}

// Puts the whole set back to the table's defaults, overwriting whatever was loaded or changed
// before. SOUND_POS, for example, returns to 0, which makes the world's listener stay at the
// camera; a value of 0.5 would place it halfway to the followed truck. The configuration is not
// touched, so a later Load can bring stored settings back.
void GameParams::SetDefaults()
{
    // Table, count and array have to agree: the count sizes the table, and row n describes slot n,
    // as row 28 does for SOUND_POS. A row inserted in the middle therefore needs the numbers after
    // it shifted, the count raised and the indices used by readers moved along. The rows
    // AI_GRAPH_SWITCH_DIST and AI_GRAPH_BRAKE_DIST also name each other by number, 93 and 92, so
    // those links must move too.
    ResetParams(kGameParamTable, kGameParamCount, values);
}

// Reads the parameters from the given configuration into the live array. The defaults are not
// restored first, so call SetDefaults beforehand where values from an earlier load or change must
// not carry over. Code that looks a value up on each use, as the world does for SOUND_POS on every
// sound update, sees the new one at its next read. Trucks take their rescue settings over
// separately, so a load during play has to be followed by the world's RefreshCars.
int GameParams::Load(GConfigBase& config)
{
    // The section name "game" must match the one used in Save, or saved settings would not be
    // found again. The table goes along with the array because the array alone holds bare numbers,
    // without names, kinds or ranges.
    LoadParams(config, kGameParamTable, kGameParamCount, values, "game");
    // The only result this method has. It says that the load ran, not that the section existed or
    // that a particular value was found in it, so callers can't use it to detect absent settings.
    return 1;
}

// Shorthand for loading from the program's global configuration. It goes through the other
// overload, so the section, the table and the treatment of existing values are the same on both
// paths, and a change to loading needs making just once.
int GameParams::Load()
{
    // The global object is dereferenced without a test, so it has to exist, with its configuration
    // filled, before this is called. Code that runs earlier in startup can use the overload that
    // takes a configuration instead.
    return Load(gc->config);
}

// The counterpart of Load: hands the current values, including changes made since the last load,
// to the given configuration. The target is explicit here, so for the argument-free Load to see
// these values again, the global configuration must be the one passed in. The live array keeps its
// role afterwards, and later changes to it need another Save.
int GameParams::Save(GConfigBase& config)
{
    // Uses the same table, count and section as Load, which is what lets a value return to the
    // slot it came from. With a different table order on one side, the slot numbers would no
    // longer describe the same parameters.
    SaveParams(config, kGameParamTable, kGameParamCount, values, "game");
    // Returned regardless of what the helper did, as in Load. It is no confirmation that the
    // settings have reached permanent storage.
    return 1;
}
