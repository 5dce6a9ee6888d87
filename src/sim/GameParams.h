#pragma once
#include "core/GParamDesc.h"

// The game-wide tuning values: 99 rows kept in configuration section "game", read at start-up and
// by the parameter editor's reload, written by its save. Other code reads a value by its row.

constexpr int kGameParamCount = 99;

enum GameParamIndex : int {
    GP_AMERICAN = 0,
    GP_BLINK_BIN = 1,
    GP_BLINK_CHECKPOINT = 2,
    GP_BLINK_HEALTH = 3,
    GP_BLINK_TURBO = 4,
    GP_BLINK_TIME = 5,
    GP_CAR_SPEED = 6,
    GP_CHECK_INFO_TIME = 7,
    GP_COMPASS_ROTATING = 8,
    GP_PLAYER_END_DELAY = 9,
    GP_END_DELAY = 10,
    GP_GAUGE_RPM = 11,
    GP_GAUGE_SPEED = 12,
    GP_MESSAGE_SCALE = 13,
    GP_RESCUE_A = 14,
    GP_RESCUE_B = 15,
    GP_SHAKE_CAMERA = 16,
    GP_SHAKE_HUD = 17,
    GP_SHAKE_PARAM0 = 18,
    GP_SHAKE_PARAM1 = 19,
    GP_SHAKE_PARAM2 = 20,
    GP_SHAKE_PARAM3 = 21,
    GP_START_DELAY = 22,
    GP_TURBO_CUMMULATIVE = 23,
    GP_WHEEL_ROTATION_MAX = 24,
    GP_SOUND_POW = 25,
    GP_SOUND_PAN_SCALE = 26,
    GP_SOUND_DIST_SCALE = 27,
    GP_SOUND_POS = 28,
    GP_SOUND_FORCE_INFLUENCE = 29,
    GP_SOUND_REPEAT_DELAY = 30,
    GP_SOUND_COLLISION_BIAS = 31,
    GP_SOUND_COLLISION_SCALE1 = 32,
    GP_SOUND_COLLISION_SCALE2 = 33,
    GP_SOUND_BUFFALO = 34,
    GP_SOUND_CACTUS = 35,
    GP_SOUND_CARWRECKS = 36,
    GP_SOUND_CHICKEN = 37,
    GP_SOUND_WATERTOWER = 38,
    GP_SOUND_OUTHOUSE = 39,
    GP_SOUND_WOODFENCE = 40,
    GP_SPEED_SCALE = 41,
    GP_DAMAGE_OBJECT_OBJECT_MIN = 42,
    GP_DAMAGE_OBJECT_OBJECT_AMOUNT = 43,
    GP_DAMAGE_OBJECT_TERRAIN_MIN = 44,
    GP_DAMAGE_OBJECT_TERRAIN_AMOUNT = 45,
    GP_DAMAGE_CAR_OBJECT_MIN = 46,
    GP_DAMAGE_CAR_OBJECT_AMOUNT = 47,
    GP_DAMAGE_CAR_TERRAIN_MIN = 48,
    GP_DAMAGE_CAR_TERRAIN_AMOUNT = 49,
    GP_DAMAGE_TEXTURE_BIN = 50,
    GP_DAMAGE_TEXTURE_LEVEL = 51,
    GP_DAMAGE_TEXTURE_MAX = 52,
    GP_DAMAGE_TEXTURE_AT = 53,
    GP_DAMAGE_TEXTURE_BIAS = 54,
    GP_WRECK_GLOBAL = 55,
    GP_RESCUE_ACTIVE = 56,
    GP_RESCUE_MIN_SPEED = 57,
    GP_RESCUE_MAX_SPEED = 58,
    GP_RESCUE_ZANGLE = 59,
    GP_RESCUE_TIME_UPSIDE_DOWN = 60,
    GP_RESCUE_TIME_TWO_WHEELS = 61,
    GP_RESCUE_TIME_NO_MOVE = 62,
    GP_RESCUE_TIME_LAST_RESCUE = 63,
    GP_RESCUE_AI_ACTIVE = 64,
    GP_RESCUE_AI_MIN_SPEED = 65,
    GP_RESCUE_AI_MAX_SPEED = 66,
    GP_RESCUE_AI_ZANGLE = 67,
    GP_RESCUE_AI_TIME_UPSIDE_DOWN = 68,
    GP_RESCUE_AI_TIME_TWO_WHEELS = 69,
    GP_RESCUE_AI_TIME_NO_MOVE = 70,
    GP_RESCUE_AI_TIME_LAST_RESCUE = 71,
    GP_ARROW_ANGLE = 72,
    GP_ARROW_ANGLE_LAP_RACE = 73,
    GP_CAN_CHANGE_PARAMS = 74,
    GP_AI_ANGLE_A = 75,
    GP_AI_ANGLE_B = 76,
    GP_AI_SPEED_LOW = 77,
    GP_AI_CIRCUIT_ANGLE = 78,
    GP_AI_CIRCUIT_DIST = 79,
    GP_AI_CIRCUIT_DIST_MAX = 80,
    GP_AI_CRASH_LIKE_CIRCUIT = 81,
    GP_AI_CRASH_MARGIN0 = 82,
    GP_AI_CRASH_MARGIN1 = 83,
    GP_AI_CRASH_MARGIN_DIST = 84,
    GP_AI_WRECK_DIST = 85,
    GP_AI_GRAPH_ANGLE = 86,
    GP_AI_GRAPH_MAX_DIST = 87,
    GP_AI_GRAPH_MIN_SPEED = 88,
    GP_AI_GRAPH_TRIALS = 89,
    GP_AI_GRAPH_MAX_DAMAGE = 90,
    GP_AI_GRAPH_TIME_SCALE = 91,
    GP_AI_GRAPH_SWITCH_DIST = 92,
    GP_AI_GRAPH_BRAKE_DIST = 93,
    GP_AI_GRAPH_MIN_PERCENT = 94,
    GP_AI_GRAPH_DAMAGE_WEIGHT = 95,
    GP_AI_GRAPH_PERCENT_WEIGHT = 96,
    GP_AI_GRAPH_DIRECT_ANGLE = 97,
    GP_AI_GRAPH_DIRECT_DIST = 98,
};

extern const GParamDesc kGameParamTable[kGameParamCount];

class GameParams {
public:
    GameParams() { SetDefaults(); }
    GameParams(const GameParams&) = delete;
    GameParams& operator=(const GameParams&) = delete;

    // Every row's default (the owner is the application object, which reads the values by row).
    void Init(void* owner);
    void SetDefaults();
    // Every row from "game", missing keys written back with their default, clamped; 1.
    int Load(GConfigBase& config);
    int Load();   // from the program's configuration
    // Every value to "game" as "%f"; 1.
    int Save(GConfigBase& config);

    float& operator[](int row) { return values[row]; }
    float operator[](int row) const { return values[row]; }

    float values[kGameParamCount];
    void* owner = nullptr;
    // Names the HUD widgets read the values by.
    float& BLINK_BIN = values[GP_BLINK_BIN];
    float& WRECK_GLOBAL = values[GP_WRECK_GLOBAL];
};
