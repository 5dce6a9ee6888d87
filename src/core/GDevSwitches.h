#pragma once
#include "core/GParamDesc.h"

// The developer switches: drawing and behaviour toggles that the start-up, the typed debug
// commands and the race's parameter editor set. Their values live in the application object;
// the table is never loaded from or saved to the configuration.
enum DevSwitch {
    kSwitchEdit = 0,
    kSwitchEMode,
    kSwitchDummies,
    kSwitchMaxQuality,
    kSwitchNoHud,
    kSwitchNoSmoke,
    kSwitchNoStone,
    kSwitchNoSpark,
    kSwitchNoFog,
    kSwitchOptEnvAndMicro,
    kSwitchDrawAll,
    kSwitchWire,
    kSwitchHelp,
    kSwitchNormals,
    kSwitchLights0,
    kSwitchLights1,
    kSwitchSounds,
    kSwitchBoxes,
    kSwitchBothSides,
    kSwitchVersion,
    kSwitchNewWheels,
    kSwitchHi,
    kSwitchHi2,
    kSwitchShowCarInfo,
    kSwitchOptLevel,
    kSwitchCount
};

extern const GParamDesc kDevSwitchTable[kSwitchCount];
