/*
 * Defines a constant table that describes each developer switch by row number, key, description,
 * range and default. A small helper fills in what the on/off rows have in common, while the one
 * real-valued row is written out in full. The table holds descriptions only, not current values.
 */
#include "core/GDevSwitches.h"

namespace {

// Builds an on/off row with the range 0 to 1; it is off by default unless def is given, as the two
// hierarchy culling rows do with 1.0.
constexpr GParamDesc Switch(uint32_t row, const char* key, const char* description, float def = 0.0f)
{
    return {GParamDesc::kSwitch, row, key, description, 0.0f, 1.0f, def, -1, -1, nullptr, 0};
}

} // namespace

// Rows stand in enum order, so the index equals the row number: kSwitchEdit is 0, kSwitchOptLevel
// the last. A forgotten row would still compile, leaving a zero-filled entry at the end.
const GParamDesc kDevSwitchTable[kSwitchCount] = {
    Switch(kSwitchEdit, "EDIT", "switch on/off mode where logci does not work"),
    Switch(kSwitchEMode, "EMODE", "In that mode you control with first car controls car connected with current window"),
    Switch(kSwitchDummies, "DUMMIES", "Show Dummies"),
    Switch(kSwitchMaxQuality, "MAX_QUALITY", "Max Quality"),
    Switch(kSwitchNoHud, "NO_HUD", "No HUD"),
    Switch(kSwitchNoSmoke, "NO_SMOKE", "No Smoke"),
    Switch(kSwitchNoStone, "NO_STONE", "No Stone"),
    Switch(kSwitchNoSpark, "NO_SPARK", "No Spark"),
    Switch(kSwitchNoFog, "NO_FOG", "No Fog"),
    Switch(kSwitchOptEnvAndMicro, "OPT_ENV_AND_MICRO", "optEnvAndMicro"),
    Switch(kSwitchDrawAll, "DRAW_ALL", "Draw All"),
    Switch(kSwitchWire, "WIRE", "Wire mode"),
    Switch(kSwitchHelp, "HELP", "help"),
    Switch(kSwitchNormals, "NORMALS", "show normals"),
    Switch(kSwitchLights0, "LIGHTS0", "show light gizmos for positive lights"),
    Switch(kSwitchLights1, "LIGHTS1", "show light gizmos for negative lights"),
    Switch(kSwitchSounds, "SOUNDS", "show sound gizmos"),
    Switch(kSwitchBoxes, "BOXES", "Show culling boxes"),
    Switch(kSwitchBothSides, "BS", "show both sides"),
    Switch(kSwitchVersion, "VERSION", "show version"),
    Switch(kSwitchNewWheels, "NEW_WHEELS", "New wheels mode"),
    Switch(kSwitchHi, "HI", "Use hierarchy culling", 1.0f),
    Switch(kSwitchHi2, "HI2", "Use hierarchy culling2", 1.0f),
    Switch(kSwitchShowCarInfo, "SHOW_CAR_INFO", "Show car info"),
    {GParamDesc::kReal, kSwitchOptLevel, "OPT_LEVEL", "Graphic optymalization level", 0.0f, 1.0f, 0.5f, -1, -1,
     nullptr, 0},
};
