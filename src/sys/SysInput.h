#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Mouse and game-controller devices in the shape the game's input object uses them: a library
// loaded at run time, an input interface, a buffered exclusive mouse and game controllers whose
// axes report -1000..1000. Windows: DirectInput 8 (dinput8.dll) or DirectInput 3/5 (dinput.dll).
// Linux: the system pointer itself (where it stands in the window), SDL's joysticks and game
// controllers, and haptics for the force-feedback gain; there the "DirectInput 8" library is SDL
// and there is no 3/5 library.
namespace sys {

struct InputLibrary;
struct InputInterface;
struct MouseDevice;
struct ControllerDevice;

// Loads the library and resolves its creation entry point; null when either is missing.
InputLibrary* LoadInputLibrary(bool directInput8);
void FreeInputLibrary(InputLibrary* library);

// The steps of making the buffered mouse, in order; CreateBufferedMouse reports the one that failed.
enum MouseStep {
    kMouseStepNone = 0,
    kMouseStepCreateInterface,
    kMouseStepCreateDevice,
    kMouseStepDataFormat,
    kMouseStepCooperativeLevel,
    kMouseStepCreateEvent,
    kMouseStepEventNotification,
    kMouseStepBufferSize,
};

struct MouseCreation {
    InputInterface* input = nullptr;
    MouseDevice* mouse = nullptr;
    MouseStep failedStep = kMouseStepNone;
    bool version5Failed = false;   // 3/5: version 5 was refused and version 3 tried
};

// Creates the input interface and the system mouse: standard mouse format, exclusive and foreground
// for the window, a notification event, a buffer of `bufferSize` items. On failure everything made
// so far is released and failedStep names the step.
MouseCreation CreateBufferedMouse(InputLibrary* library, void* instance, void* window, bool ntPlatform,
                                  int bufferSize);
void ReleaseMouse(MouseDevice* mouse);
void ReleaseInputInterface(InputInterface* input);

bool AcquireMouse(MouseDevice* mouse, bool acquire);

// A zero-time wait on the notification event; false only when the wait itself fails.
bool PollMouseEvent(MouseDevice* mouse);

enum MouseItemKind { kMouseItemX, kMouseItemY, kMouseItemZ, kMouseItemButton0, kMouseItemButton1,
                     kMouseItemButton2, kMouseItemButton3, kMouseItemPosition };
struct MouseItem {
    MouseItemKind kind;
    int data;    // axis: movement; button: 0x80 pressed, 0 released; position: x
    int y = 0;   // position: y
};

// Whether the mouse reports where the system pointer stands (kMouseItemPosition, client
// coordinates of the window, outside it too once it left) rather than how far the hand moved.
// Linux: the system pointer is the player's, so the pointer the game draws stands where it is.
// Windows: DirectInput's relative movement, the drawn pointer leading the system cursor.
extern const bool kMouseReportsPosition;
enum FetchResult { kFetchItem, kFetchEmpty, kFetchLost, kFetchFailed };
FetchResult FetchMouseItem(MouseDevice* mouse, MouseItem* item);

// Game controllers. The device type word: low byte the type (0x14 joystick, 0x15 gamepad,
// 0x16 driving), second byte the subtype.
struct ControllerInfo {
    uint8_t instance[16] = {};
    uint32_t flags = 0;          // capability flags: bit 0 attached, 0x2 / 0x8 polled device / data
    uint32_t deviceType = 0;
    int axes = 0;
    int buttons = 0;
    std::string instanceName;
    std::string productName;
};
// Every attached game controller (3/5: every joystick); devices that cannot be opened are left out.
std::vector<ControllerInfo> EnumControllers(InputInterface* input);

// Opens a controller and sets it up: extended joystick format, exclusive and foreground for the
// window, force-feedback gain 10000, every axis -1000..1000 with the dead zone (0..10000).
// Null when the device, its data format or its cooperative level fails.
ControllerDevice* OpenController(InputInterface* input, const ControllerInfo& info, void* window, int deadZone);
void CloseController(ControllerDevice* device);

struct JoyState {
    int32_t lX, lY, lZ, lRx, lRy, lRz;
    int32_t slider[2];
    uint32_t pov[4];
    uint8_t buttons[128];
};
// Polls when the device needs it and reads the state; a lost or unacquired device is acquired and
// read once more. False (state cleared) when no state could be read.
bool ReadController(ControllerDevice* device, uint32_t flags, JoyState* state);

// Ctrl, Shift and Alt of either side, straight from the keyboard: key code 29 / 157 (Ctrl),
// 42 / 54 (Shift), 56 / 184 (Alt). Other codes give false.
bool IsModifierKeyDown(int keyCode);

// On Linux the configured window-message input (input/type 2) leaves the desktop pointer alone;
// on Windows the configured type is not consulted.
extern const bool kInputTypeSelectsWindowMode;

} // namespace sys
