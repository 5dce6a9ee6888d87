#include "app/CGame.h"

#include <cstring>
#include <string_view>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GAccelerators.h"
#include "core/GLog.h"
#include "menu/CMenu.h"
#include "race/CLevel.h"
#include "sys/SysGL.h"
#include "sys/SysInput.h"
#include "sys/SysWindow.h"

namespace {

struct KeyNameRow {
    int code;
    const char* name;
};

// Key names in lookup order: keyboard keys, the program's own codes, the controller buttons.
constexpr KeyNameRow kKeyNames[] = {
    {1, "Esc"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
    {11, "0"}, {12, "-"}, {13, "="}, {14, "Back"}, {15, "Tab"}, {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"},
    {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["}, {27, "]"}, {28, "Enter"},
    {29, "LControl"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"},
    {38, "L"}, {39, ";"}, {40, "'"}, {41, "`"}, {42, "LShift"}, {43, "\\"}, {44, "Z"}, {45, "X"}, {46, "C"},
    {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {51, ","}, {52, "."}, {53, "/"}, {54, "RShift"}, {55, "Num*"},
    {56, "LAlt"}, {57, "Space"}, {58, "CapsLock"}, {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"},
    {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"}, {68, "F10"}, {69, "NumLock"}, {70, "ScrollLock"},
    {71, "Num7"}, {72, "Num8"}, {73, "Num9"}, {74, "Num-"}, {75, "Num4"}, {76, "Num5"}, {77, "Num6"},
    {78, "Num+"}, {79, "Num1"}, {80, "Num2"}, {81, "Num3"}, {82, "Num0"}, {83, "Num."}, {87, "F11"},
    {88, "F12"}, {100, "F13"}, {101, "F14"}, {102, "F15"}, {112, "Kana"}, {121, "Convert"}, {123, "NoConvert"},
    {125, "Yen"}, {141, "Num="}, {144, "Circumflex"}, {145, "At"}, {146, "("}, {147, "_"}, {148, "Kanji"},
    {149, "Stop"}, {150, "Ax"}, {151, " "}, {156, "Num Enter"}, {157, "RControl"}, {179, "Num,"},
    {181, "Num/"}, {183, "SysRq"}, {184, "RAlt"}, {199, "Home"}, {200, "Up"}, {201, "PgUp"}, {203, "Left"},
    {205, "Right"}, {207, "End"}, {208, "Down"}, {209, "PgDn"}, {210, "Insert"}, {211, "Delete"},
    {219, "LWin"}, {220, "RWin"}, {221, "AppMenu"},
    {128, "LMouse"}, {129, "RMouse"}, {130, "PauseG"}, {131, "Joy Left"}, {132, "Joy Right"},
    {133, "Joy Top"}, {134, "Joy Bottom"},
    {224, "Button 1"}, {225, "Button 2"}, {226, "Button 3"}, {227, "Button 4"}, {228, "Button 5"},
    {229, "Button 6"}, {230, "Button 7"}, {231, "Button 8"}, {232, "Button 9"}, {233, "Button 10"},
    {234, "Button 11"}, {235, "Button 12"}, {236, "Button 13"}, {237, "Button 14"}, {238, "Button 15"},
    {239, "Button 16"}, {240, "Button 17"}, {241, "Button 18"}, {242, "Button 19"}, {243, "Button 20"},
    {244, "Button 21"}, {245, "Button 22"}, {246, "Button 23"}, {247, "Button 24"}, {248, "Button 25"},
    {249, "Button 26"}, {250, "Button 27"}, {251, "Button 28"}, {252, "Button 29"}, {253, "Button 30"},
    {254, "Button 31"}, {255, "Button 32"},
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 159);

struct VirtualKeyRow {
    int virtualKey;
    int extended;   // -1 any
    int scanCode;   // -1 any
    int code;
};

// Key messages to key codes; the first matching row wins.
constexpr VirtualKeyRow kVirtualKeys[] = {
    {8, -1, -1, 14}, {9, -1, -1, 15}, {12, 0, -1, 76}, {13, 0, -1, 28}, {13, 1, -1, 156},
    {16, -1, 42, 42}, {16, -1, 54, 54}, {17, 0, -1, 29}, {17, 1, -1, 157}, {18, 0, -1, 56}, {18, 1, -1, 184},
    {19, -1, -1, 130}, {20, -1, -1, 58}, {27, -1, -1, 1}, {32, -1, -1, 57},
    {33, 1, -1, 201}, {34, 1, -1, 209}, {35, 1, -1, 207}, {36, 1, -1, 199},
    {37, 1, -1, 203}, {38, 1, -1, 200}, {39, 1, -1, 205}, {40, 1, -1, 208},
    {33, 0, -1, 73}, {34, 0, -1, 81}, {35, 0, -1, 79}, {36, 0, -1, 71},
    {37, 0, -1, 75}, {38, 0, -1, 72}, {39, 0, -1, 77}, {40, 0, -1, 80},
    {44, -1, -1, 183}, {45, 1, -1, 210}, {46, 1, -1, 211}, {45, 0, -1, 82}, {46, 0, -1, 179},
    {49, -1, -1, 2}, {50, -1, -1, 3}, {51, -1, -1, 4}, {52, -1, -1, 5}, {53, -1, -1, 6},
    {54, -1, -1, 7}, {55, -1, -1, 8}, {56, -1, -1, 9}, {57, -1, -1, 10}, {48, -1, -1, 11},
    {189, -1, -1, 12}, {187, -1, -1, 13},
    {65, -1, -1, 30}, {66, -1, -1, 48}, {67, -1, -1, 46}, {68, -1, -1, 32}, {69, -1, -1, 18},
    {70, -1, -1, 33}, {71, -1, -1, 34}, {72, -1, -1, 35}, {73, -1, -1, 23}, {74, -1, -1, 36},
    {75, -1, -1, 37}, {76, -1, -1, 38}, {77, -1, -1, 50}, {78, -1, -1, 49}, {79, -1, -1, 24},
    {80, -1, -1, 25}, {81, -1, -1, 16}, {82, -1, -1, 19}, {83, -1, -1, 31}, {84, -1, -1, 20},
    {85, -1, -1, 22}, {86, -1, -1, 47}, {87, -1, -1, 17}, {88, -1, -1, 45}, {89, -1, -1, 21},
    {90, -1, -1, 44},
    {219, -1, -1, 26}, {221, -1, -1, 27}, {220, -1, -1, 43}, {186, -1, -1, 39}, {222, -1, -1, 40},
    {188, -1, -1, 51}, {190, -1, -1, 52}, {191, -1, -1, 53}, {192, -1, -1, 41},
    {96, -1, -1, 82}, {97, -1, -1, 79}, {98, -1, -1, 80}, {99, -1, -1, 81}, {100, -1, -1, 75},
    {101, -1, -1, 76}, {102, -1, -1, 77}, {103, -1, -1, 71}, {104, -1, -1, 72}, {105, -1, -1, 73},
    {106, -1, -1, 55}, {107, -1, -1, 78}, {109, -1, -1, 74}, {110, -1, -1, 83}, {111, -1, -1, 181},
    {112, -1, -1, 59}, {113, -1, -1, 60}, {114, -1, -1, 61}, {115, -1, -1, 62}, {116, -1, -1, 63},
    {117, -1, -1, 64}, {118, -1, -1, 65}, {119, -1, -1, 66}, {120, -1, -1, 67}, {121, -1, -1, 68},
    {122, -1, -1, 87}, {123, -1, -1, 88}, {124, -1, -1, 100}, {125, -1, -1, 101}, {126, -1, -1, 102},
    {144, -1, -1, 69}, {145, -1, -1, 70},
};
static_assert(sizeof kVirtualKeys / sizeof kVirtualKeys[0] == 115);

constexpr const char* kControlSetNames[kControlSetCount] = {"Keyboard 1", "Keyboard 2", "Wheel", "Gamepad 1",
                                                            "Gamepad 2"};
constexpr const char* kActionNames[kCarActionCount] = {
    "Left", "Right", "Accelerate", "Brake", "HandBrake", "Rescue A", "Rescue B",
    "Turbo", "Gear UP", "Gear Down", "Back Left", "Back Right", "Prev Camera", "Next Camera",
};
// The trucks ask for their controls by CarControlIndex: the actions are in the same order.
static_assert(kCarActionCount == kCarControlCount);
static_assert(std::string_view(kActionNames[kCtlHandBrake]) == "HandBrake" &&
              std::string_view(kActionNames[kCtlRescueA]) == "Rescue A" &&
              std::string_view(kActionNames[kCtlGearUp]) == "Gear UP" &&
              std::string_view(kActionNames[kCtlBackRight]) == "Back Right" &&
              std::string_view(kActionNames[kCtlNextCamera]) == "Next Camera");

// Default bindings by control set and action (0: none).
constexpr uint8_t kDefaultBindings[kControlSetCount][kCarActionCount] = {
    {203, 205, 200, 208, 57, 30, 44, 16, 31, 45, 12, 13, 46, 47},   // Left Right Up Down Space A Z Q S X - = C V
    {34, 35, 21, 48, 49, 22, 36, 0, 0, 0, 0, 0, 0, 0},             // G H Y B N U J
    {131, 132, 133, 134, 52, 25, 39, 0, 0, 0, 0, 0, 0, 0},         // the joystick directions . P ;
    {131, 132, 133, 134, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {131, 132, 133, 134, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Key codes of the left and right Ctrl, Shift and Alt keys: read from the live keyboard.
bool IsModifierCode(int code)
{
    return code == 29 || code == 157 || code == 42 || code == 54 || code == 56 || code == 184;
}

int ModifierBit(int virtualKey)
{
    switch (virtualKey) {
    case sys::kVkControl: return 1;
    case sys::kVkShift: return 2;
    case sys::kVkMenu: return 4;
    default: return 0;
    }
}

} // namespace

CGame::CGame(CGameApp* application) : app(application) {}

CGame::~CGame()
{
    Destroy();
}

int CGame::Init()
{
    LogRaport("Game initialization...");
    if (app) app->dirtyRects.InvalidateAll();
    initialised = 1;
    LogRaport("Game initialization completed.");
    return 1;
}

int CGame::Run()
{
    const int result = MainLoop();
    // The game is over: a computer of a network session says goodbye now, so that the others take
    // its trucks out at once rather than after its silence, whatever still keeps this program
    // (the closing error box waits for a click).
    app->net.Stop();
    if (displayModeChanged) {
        sys::RestoreDisplayMode();
        displayModeChanged = 0;
    }
    return result;
}

int CGame::MainLoop()
{
    if (app->fastStart || app->replayRequest) {
        bool startFailed = false;
        app->appState.Set(kAppStateLocalRace);
        app->net.mode = 2;
        app->accelerators = LoadAcceleratorTable(kAcceleratorsRace);
        acceleratorId = kAcceleratorsRace;
        {
            CLevel level(app);
            // What the command line chose for the race.
            level.fast.car = app->fastCar;
            level.fast.carName = app->fastCarName;
            level.fast.level = app->fastLevel;
            level.fast.levelName = app->fastLevelName;
            level.fast.levelVar = app->fastLevelVar;
            level.fast.levelVarName = app->fastLevelVarName;
            level.fast.replay = app->replayRequest;
            level.fastStart = app->fastStart;
            level.savePositionFile = app->savePosFile;
            level.Run(2);
            // The program was started for this one race: one that could not start (its display,
            // or a level that does not load) stopped it as a start-up that stops does. A load the
            // player left is an end like any other.
            startFailed = level.StartFailed();
        }
        acceleratorId = 0;
        done = 1;
        if (startFailed) LogWarning("The command line's race did not start: the game ends");
        return startFailed ? 0 : 1;
    }
    while (!done) {
        app->appState.Set(kAppStateMenu);
        if (!StartMenu()) return 0;
        int result;
        {
            CMenu menu(app);
            result = menu.Run();
            StopMenu();
        }
        // A menu that could not start ends the program as a quit would (its error is shown at the
        // end); so does a screen that ended the game (the exit pictures, "Exit"), and so does a
        // close of the window, also one that came as the menu ended for a race (a joiner's
        // race starting in the same frame sets the race's state over the close's quit).
        if (!result || app->quitGame || app->closeRequested) {
            done = 1;
            continue;
        }
        switch (app->appState.Get()) {
        case kAppStateQuit:
            done = 1;
            break;
        case kAppStateLocalRace:
        case kAppStateClientRace:
        case kAppStateServerRace: {
            // A joiner whose server went as its menu ended for the race has no race to run: the
            // menus show why (the session's notice outlives the menu).
            if (app->appState.Get() == kAppStateClientRace && !app->net.IsClient()) break;
            app->accelerators = LoadAcceleratorTable(kAcceleratorsRace);
            acceleratorId = kAcceleratorsRace;
            {
                CLevel level(app);
                level.savePositionFile = app->savePosFile;
                level.Run(app->net.mode);
            }
            acceleratorId = 0;
            // A race can end the program too: "Quit" in the in-race menu, its exit pictures, a close
            // of the window at any moment of it, while it loaded too.
            if (app->appState.Get() == kAppStateQuit || app->quitGame || app->closeRequested) done = 1;
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

int CGame::StartMenu()
{
    if (!app->StartDisplay(1)) return 0;
    if (!LoadWads()) {
        app->input.Stop();
        app->StopDisplay();
        return 0;
    }
    app->dirtyRects.SetBufferCount(1);
    app->dirtyRects.SetScreenSize(screenRect.x1, screenRect.y1);
    app->dirtyRects.Reset();
    app->graphics.SetDrawMode(2);
    app->accelerators = LoadAcceleratorTable(kAcceleratorsMenu);
    acceleratorId = kAcceleratorsMenu;
    return 1;
}

void CGame::StopMenu()
{
    acceleratorId = 0;
    app->input.Stop();
    app->StopDisplay();
}

int CGame::LoadWads()
{
    LogRaport("WAD loading ...");
    app->graphics.UnloadAll();
    if (!app->LoadPixmapArchives()) {
        app->errorState.Set(32);
        LogRaport("PixServer initialization error.");
        return 0;
    }
    return 1;
}

int CGame::Destroy()
{
    LogRaport("Game destruction ...");
    if (destroyed) return destroyed;
    destroyed = 1;
    if (!app || !app->window) return 0;
    int result = sys::DestroyMainWindow(app->window) ? 1 : 0;
    app->window = nullptr;
    return result;
}

const char* CGame::KeyName(int code)
{
    for (const KeyNameRow& row : kKeyNames)
        if (row.code == code) return row.name;
    return "";
}

int CGame::KeyCode(const char* name)
{
    if (!name) return 0;
    for (const KeyNameRow& row : kKeyNames)
        if (std::strcmp(row.name, name) == 0) return row.code;
    return 0;
}

int CGame::KeyCodeOfMessage(int virtualKey, intptr_t lParam)
{
    int extended = static_cast<int>((lParam >> 24) & 1);
    int scanCode = static_cast<int>((lParam >> 16) & 0xFF);
    for (const VirtualKeyRow& row : kVirtualKeys) {
        if (row.virtualKey != virtualKey) continue;
        if (row.extended != -1 && row.extended != extended) continue;
        if (row.scanCode != -1 && row.scanCode != scanCode) continue;
        return row.code;
    }
    return 0;
}

const char* CGame::ControlSetName(int controlSet)
{
    return controlSet >= 0 && controlSet < kControlSetCount ? kControlSetNames[controlSet] : "";
}

const char* CGame::ActionName(int action)
{
    return action >= 0 && action < kCarActionCount ? kActionNames[action] : "";
}

int CGame::DefaultBinding(int controlSet, int action)
{
    if (controlSet < 0 || controlSet >= kControlSetCount || action < 0 || action >= kCarActionCount) return 0;
    return kDefaultBindings[controlSet][action];
}

int CGame::IsKeyDown(int code)
{
    if (code < 0 || code > 255) return 0;
    if (initialised && IsModifierCode(code)) return sys::IsModifierKeyDown(code) ? 1 : 0;
    return (keyState[code] & 0x80) ? 1 : 0;
}

int CGame::TakeKeyPress(int code)
{
    if (code < 0 || code > 255 || !(keyState[code] & 0x80)) return 0;
    keyState[code] = 0;
    return 1;
}

void CGame::OnKeyDown(int virtualKey, intptr_t lParam)
{
    if (!initialised) return;
    if (app) app->keyModifiers |= ModifierBit(virtualKey);
    if (int code = KeyCodeOfMessage(virtualKey, lParam)) keyState[code] |= 0x80;
}

void CGame::OnKeyUp(int virtualKey, intptr_t lParam)
{
    if (!initialised) return;
    if (app) app->keyModifiers &= ~ModifierBit(virtualKey);
    if (int code = KeyCodeOfMessage(virtualKey, lParam)) keyState[code] = 0;
}

void CGame::SetMouseButtons(int left, int right)
{
    keyState[kKeyMouseLeft] = left ? 0x80 : 0;
    keyState[kKeyMouseRight] = right ? 0x80 : 0;
}

void CGame::ClearKeys()
{
    std::memset(keyState, 0, sizeof keyState);
}

int CGame::FirstHeldKey()
{
    // A byte without a name could be bound but never stored, so it is passed over.
    for (int code = 1; code < 256; ++code)
        if ((keyState[code] & 0x80) && KeyName(code)[0]) return code;
    return 0;
}

int CGame::IsTypingCommand()
{
    return app && app->typedCommands.IsMatching() ? 1 : 0;
}

int CGame::IsControlActive(int controlSet, int controller, int action)
{
    if (controlSet < 0 || controlSet >= kControlSetCount || action < 0 || action >= kCarActionCount) return 0;
    int code = bindings[controlSet][action];
    if (code == 0) return 0;
    if (controlSet >= 3 && code >= kKeyJoyLeft && code <= kKeyJoyBottom) {
        switch (code) {
        case kKeyJoyLeft: return app->input.Axis(controller, 0) < -0.5f;
        case kKeyJoyRight: return app->input.Axis(controller, 0) > 0.5f;
        case kKeyJoyTop: return app->input.Axis(controller, 1) > 0.5f;
        default: return app->input.Axis(controller, 2) > 0.5f;
        }
    }
    if (code >= kKeyButton1) return app->input.Button(controller, code - kKeyButton1) != 0;
    return IsKeyDown(code);
}

int CGame::IsControlBound(int controlSet, int action)
{
    if (controlSet < 0 || controlSet >= kControlSetCount || action < 0 || action >= kCarActionCount) return 0;
    return bindings[controlSet][action] != 0 ? 1 : 0;
}

void CGame::LoadControls()
{
    char value[GConfigBase::kValueSize];
    for (int set = 0; set < kControlSetCount; ++set) {
        for (int action = 0; action < kCarActionCount; ++action) {
            gc->config.GetString2("car controls", kControlSetNames[set], kActionNames[action], value, sizeof value,
                                  KeyName(kDefaultBindings[set][action]));
            int code = KeyCode(value);
            if (!code && value[0])
                LogWarning("car controls/%s/%s: \"%s\" is not a key name; the action is left unbound",
                           kControlSetNames[set], kActionNames[action], value);
            bindings[set][action] = static_cast<uint8_t>(code);
        }
    }
}
