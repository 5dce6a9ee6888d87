#pragma once
#include "gfx2d/CMode.h"

// Screen type ids of the menu and in-race screens (the plane factory's table).
constexpr int PLANE_MM_INTRO = 1;
constexpr int PLANE_MM_MAIN_MENU = 3;
constexpr int PLANE_MM_SINGLE_GAME_MODE = 5;
constexpr int PLANE_MM_MULTI_MODE = 7;
constexpr int PLANE_MM_MULTI_SERVER = 8;
constexpr int PLANE_MM_MULTI_GAME_MODE = 9;
constexpr int PLANE_MM_MULTI_NET = 10;
constexpr int PLANE_MM_SCOREBOARD = 11;
constexpr int PLANE_MM_CAR = 12;
constexpr int PLANE_MM_DRIVER = 13;
constexpr int PLANE_MM_TRACK = 14;
constexpr int PLANE_MM_READY_TO_GO = 15;
constexpr int PLANE_MM_OPTIONS = 16;
constexpr int PLANE_MM_GRAPHICS = 18;
constexpr int PLANE_MM_SOUND = 19;
constexpr int PLANE_MM_CONTROLS = 20;
constexpr int PLANE_MM_LOADING = 21;
constexpr int PLANE_MM_IG = 24;
constexpr int PLANE_MM_MAIN1 = 25;
constexpr int PLANE_MM_IG_END = 26;
constexpr int PLANE_IG_MM_RESULTS1 = 27;
constexpr int PLANE_MM_IG_SCOREBOARD = 28;

// The music the menus play, and the screens after a race's finish with them.
constexpr int kMenuMusicTrack = 1000;

// Application messages of the menu flow and its screens.
enum : int {
    kMsgMenuBack = 101,             // Esc
    kMsgMenuEnter = 102,
    kMsgMenuLeaveMode = 107,
    kMsgNetServerPoll = 3011,       // start of the periodic session poll
    kMsgNetServerData = 3018,       // the server's set-up has arrived
    kMsgNetBrowse = 3029,           // start of the periodic server browse
    kMsgMessageBoxButton0 = 3178,   // a box's buttons post 3178 + i
    kMsgPublishTrackSetup = 3247,
    kMsgContinueArrow = 3292,
    kMsgSinglePlayerEvent = 3295,
    kMsgSinglePlayerStart = 3296,
    kMsgMultiplayerEvent = 3297,
    kMsgMultiplayerStart = 3298,
    kMsgScoreboardItem = 3299,
    kMsgScoreboardStart = 3300,
    kMsgOptionsItem = 3301,
    kMsgExitItem = 3303,
    kMsgExitConfirmed = 3304,
    kMsgDriverStep = 3305,
    kMsgFreeRun = 3307,             // 3307..3310: single-player game modes
    kMsgCircuitRace = 3308,
    kMsgDizozErevi = 3309,
    kMsgRududAdozEvov = 3310,
    kMsgGatherStep = 3311,
    kMsgSplitScreen = 3312,
    kMsgNetworkEntry = 3313,
    kMsgServersStep = 3314,
    kMsgMultiGameModeStep = 3315,
    kMsgMultiCircuitRace = 3316,    // 3316..3318: multiplayer game modes
    kMsgMultiDizozErevi = 3317,
    kMsgMultiRududAdozEvov = 3318,
    kMsgNavBack = 3319,
    kMsgNavContinue = 3320,
    kMsgCarStep = 3321,
    kMsgTrackStep = 3327,
    kMsgReadyStep = 3338,
    kMsgPlayerDriverStep = 3339,
    kMsgGraphicsTab = 3351,
    kMsgSoundTab = 3352,
    kMsgControlsTab = 3353,
    kMsgInGameConfig = 3413,
    kMsgInGameRestart = 3414,
    kMsgInGameLeave = 3415,
    kMsgInGameQuit = 3417,
    kMsgInGameBack = 3418,
    kMsgInGameMenu = 3420,
    // The network screens.
    kMsgHideNetText = 3012,         // the gather-players screen's message line times out
    kMsgNetServersChanged = 3030,   // the server browse found a change
    kMsgConnectToServer = 3254,
    kMsgHostServer = 3405,
    kMsgJoinServer = 3406,
    kMsgRaceResults = 3419,         // the results over the race
    kMsgTryAgain = 3421,            // asks whether to race the same again
    kMsgLevelLoaded = 3189,         // the race has loaded its level
    kMsgLoadingGiveUp = 3256,       // the loading question's answers
    kMsgLoadingGoOn = 3257,
    // The options and controls screens.
    kMsgCaptureKey = 3045,          // the controls screen polls for a key every 25 ms
    kMsgDeviceKeyboard1 = 3355,     // 3355..3359: the five control sets
    kMsgBindingRow0 = 3360,         // 3360..3371: the binding buttons
    kMsgWheelScaleX = 3381,
    kMsgWheelScaleY = 3382,
    kMsgControllerName = 3383,
    kMsgBindingSet = 3384,
    kMsgBindingRemove = 3385,
    kMsgBindingDefault = 3386,
    kMsgBindingContinue = 3387,
    kMsgDisplayDriver = 3388,       // 3388..3400: the graphics rows
    kMsgResolutionLeft = 3389,
    kMsgResolutionRight = 3390,
    kMsgColorDepth = 3391,
    kMsgViewDistanceLeft = 3392,
    kMsgViewDistanceRight = 3393,
    kMsgShadows = 3394,
    kMsgEnvironmentMapping = 3395,
    kMsgParticles = 3396,
    kMsgTreadmarks = 3397,
    kMsgWeatherEffects = 3398,
    kMsgSharpnessLeft = 3399,
    kMsgSharpnessRight = 3400,
    kMsgEffectsVolume = 3401,       // 3401..3404: the sound rows
    kMsgMusicVolume = 3402,
    kMsgSwapChannels = 3403,
    kMsgHardware3D = 3404,
    kMsgUseTakenKey = 3422,
    kMsgKeepTakenKey = 3423,
};
