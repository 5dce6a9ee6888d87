#include "sys/SysInput.h"

#include <cstring>
#include <deque>

#include "sys/sdl/SdlShared.h"

namespace sys {

const bool kInputTypeSelectsWindowMode = true;
const bool kMouseReportsPosition = true;

struct InputLibrary {
    int unused = 0;
};
struct InputInterface {
    int unused = 0;
};

// The system pointer as a buffer of items, filled by the message pump while the device is
// acquired: where the pointer stands in the window and its buttons. The pointer is the player's
// own: the device neither grabs nor moves it, it only hides it over the window while acquired,
// where the game draws its pointer in its place.
struct MouseDevice {
    std::deque<MouseItem> items;
    size_t capacity = 0;
    SDL_Window* window = nullptr;
    bool acquired = false;
};

struct ControllerDevice {
    SDL_Joystick* joystick = nullptr;
    SDL_Haptic* haptic = nullptr;
    int deadZone = 0;
};

namespace {

MouseDevice* g_mouse = nullptr;   // the one system mouse that exists

void Push(MouseDevice* mouse, MouseItemKind kind, int data)
{
    if (mouse->items.size() >= mouse->capacity) return;   // a full buffer loses the newest items
    mouse->items.push_back(MouseItem{kind, data, 0});
}

// Only the latest of several places in a row matters: they share one item, so motion alone never
// fills the buffer and the buttons after it keep their room.
void PushPosition(MouseDevice* mouse, int x, int y)
{
    if (!mouse->items.empty() && mouse->items.back().kind == kMouseItemPosition) {
        mouse->items.back().data = x;
        mouse->items.back().y = y;
        return;
    }
    if (mouse->items.size() >= mouse->capacity) return;
    mouse->items.push_back(MouseItem{kMouseItemPosition, x, y});
}

// Where the system pointer stands now, in the window's client coordinates (outside it too).
bool PointerInWindow(SDL_Window* window, int* x, int* y)
{
    if (!window) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_GetGlobalMouseState(x, y);
    *x -= wx;
    *y -= wy;
    return true;
}

// The instance identifier of a controller: its joystick instance id, which stays the same for the
// device as long as it is plugged in, followed by the first bytes of its product GUID.
void MakeInstance(int deviceIndex, uint8_t out[16])
{
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(deviceIndex);
    std::memcpy(out, &id, sizeof id);
    std::memcpy(out + sizeof id, guid.data, 16 - sizeof id);
}

int FindDevice(const uint8_t instance[16])
{
    SDL_JoystickID wanted;
    std::memcpy(&wanted, instance, sizeof wanted);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == wanted) return i;
    return -1;
}

// SDL's axes run -32768..32767; the game wants -1000..1000 with a dead zone around the centre given
// in ten-thousandths of the half range, the rest of the range stretched to stay full.
int32_t ScaleAxis(Sint16 raw, int deadZone)
{
    double v = raw / 32767.0;
    if (v < -1.0) v = -1.0;
    double magnitude = v < 0 ? -v : v;
    double zone = deadZone / 10000.0;
    if (magnitude <= zone || zone >= 1.0) return 0;
    double scaled = (magnitude - zone) / (1.0 - zone) * 1000.0;
    int32_t r = static_cast<int32_t>(scaled + 0.5);
    return v < 0 ? -r : r;
}

} // namespace

namespace sdl {

void FeedMouseDevice(const SDL_Event& e)
{
    MouseDevice* mouse = g_mouse;
    if (!mouse || !mouse->acquired) return;
    if (e.type == SDL_MOUSEMOTION) {
        PushPosition(mouse, e.motion.x, e.motion.y);
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        MouseItemKind kind;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: kind = kMouseItemButton0; break;
        case SDL_BUTTON_RIGHT: kind = kMouseItemButton1; break;
        case SDL_BUTTON_MIDDLE: kind = kMouseItemButton2; break;
        default: return;
        }
        // A click acts where it happened, even when no motion brought the pointer there.
        PushPosition(mouse, e.button.x, e.button.y);
        Push(mouse, kind, e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0);
    }
}

// The pointer left the window: its place outside is reported, so that the game's pointer does not
// stay behind on whatever it last stood on.
void MousePointerLeft()
{
    MouseDevice* mouse = g_mouse;
    int x = 0, y = 0;
    if (!mouse || !mouse->acquired || !PointerInWindow(mouse->window, &x, &y)) return;
    // The display's global answer can be one kept from before the last motion: a place inside
    // the window that the pointer just left says nothing new and is not reported.
    int w = 0, h = 0;
    SDL_GetWindowSize(mouse->window, &w, &h);
    if (x >= 0 && y >= 0 && x < w && y < h) return;
    PushPosition(mouse, x, y);
}

} // namespace sdl

InputLibrary* LoadInputLibrary(bool directInput8)
{
    if (!directInput8) return nullptr;
    if (!sdl::EnsureVideo()) return nullptr;
    // Joysticks and haptics are optional: without them there are simply no controllers.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC);
    return new InputLibrary;
}

void FreeInputLibrary(InputLibrary* library)
{
    delete library;
}

MouseCreation CreateBufferedMouse(InputLibrary* library, void*, void* window, bool, int bufferSize)
{
    MouseCreation result;
    if (!library) {
        result.failedStep = kMouseStepCreateInterface;
        return result;
    }
    if (g_mouse) {   // the system mouse exists once
        result.failedStep = kMouseStepCreateDevice;
        return result;
    }
    if (!window) {
        result.failedStep = kMouseStepCooperativeLevel;
        return result;
    }
    result.input = new InputInterface;
    result.mouse = new MouseDevice;
    result.mouse->capacity = bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0;
    result.mouse->window = static_cast<SDL_Window*>(window);
    g_mouse = result.mouse;
    return result;
}

void ReleaseMouse(MouseDevice* mouse)
{
    if (!mouse) return;
    if (g_mouse == mouse) g_mouse = nullptr;
    delete mouse;
}

void ReleaseInputInterface(InputInterface* input)
{
    delete input;
}

bool AcquireMouse(MouseDevice* mouse, bool acquire)
{
    if (!mouse) return false;
    if (acquire == mouse->acquired) return true;
    mouse->acquired = acquire;
    if (!acquire) {
        mouse->items.clear();   // an unacquired device forgets its buffer
        // The system pointer is the player's again wherever it goes.
        SDL_ShowCursor(SDL_ENABLE);
        return true;
    }
    // Over the window the game draws the pointer; the first read learns where it stands.
    SDL_ShowCursor(SDL_DISABLE);
    int x = 0, y = 0;
    if (PointerInWindow(mouse->window, &x, &y)) PushPosition(mouse, x, y);
    return true;
}

bool PollMouseEvent(MouseDevice* mouse)
{
    return mouse != nullptr;
}

FetchResult FetchMouseItem(MouseDevice* mouse, MouseItem* item)
{
    if (!mouse) return kFetchFailed;
    if (!mouse->acquired) return kFetchFailed;
    if (mouse->items.empty()) return kFetchEmpty;
    *item = mouse->items.front();
    mouse->items.pop_front();
    return kFetchItem;
}

std::vector<ControllerInfo> EnumControllers(InputInterface* input)
{
    std::vector<ControllerInfo> list;
    if (!input || !SDL_WasInit(SDL_INIT_JOYSTICK)) return list;
    SDL_JoystickUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        if (!joystick) continue;
        ControllerInfo info;
        MakeInstance(i, info.instance);
        info.flags = 0x1 | 0x2;   // attached; SDL devices are polled
        uint32_t type = 0x14;     // joystick
        if (SDL_IsGameController(i)) type = 0x15;   // gamepad
        else if (SDL_JoystickGetDeviceType(i) == SDL_JOYSTICK_TYPE_WHEEL) type = 0x16;   // driving
        info.deviceType = type;
        info.axes = SDL_JoystickNumAxes(joystick);
        info.buttons = SDL_JoystickNumButtons(joystick);
        if (info.buttons > 128) info.buttons = 128;
        const char* name = SDL_JoystickName(joystick);
        info.instanceName = name ? name : "";
        info.productName = info.instanceName;
        SDL_JoystickClose(joystick);
        list.push_back(std::move(info));
    }
    return list;
}

ControllerDevice* OpenController(InputInterface* input, const ControllerInfo& info, void*, int deadZone)
{
    if (!input) return nullptr;
    int index = FindDevice(info.instance);
    if (index < 0) return nullptr;
    auto* device = new ControllerDevice;
    device->deadZone = deadZone < 0 ? 0 : (deadZone > 10000 ? 10000 : deadZone);
    device->joystick = SDL_JoystickOpen(index);
    if (!device->joystick) {
        delete device;
        return nullptr;
    }
    if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(device->joystick) == SDL_TRUE) {
        device->haptic = SDL_HapticOpenFromJoystick(device->joystick);
        if (device->haptic && (SDL_HapticQuery(device->haptic) & SDL_HAPTIC_GAIN))
            SDL_HapticSetGain(device->haptic, 100);
    }
    return device;
}

void CloseController(ControllerDevice* device)
{
    if (!device) return;
    if (device->haptic) SDL_HapticClose(device->haptic);
    if (device->joystick) SDL_JoystickClose(device->joystick);
    delete device;
}

bool ReadController(ControllerDevice* device, uint32_t, JoyState* state)
{
    std::memset(state, 0, sizeof *state);
    if (!device || !device->joystick) return false;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(device->joystick)) return false;
    int32_t* axes[6] = {&state->lX, &state->lY, &state->lZ, &state->lRx, &state->lRy, &state->lRz};
    int axisCount = SDL_JoystickNumAxes(device->joystick);
    for (int a = 0; a < 6 && a < axisCount; ++a)
        *axes[a] = ScaleAxis(SDL_JoystickGetAxis(device->joystick, a), device->deadZone);
    for (int s = 0; s < 2 && 6 + s < axisCount; ++s)
        state->slider[s] = ScaleAxis(SDL_JoystickGetAxis(device->joystick, 6 + s), device->deadZone);
    for (int p = 0; p < 4; ++p) state->pov[p] = 0xFFFFFFFFu;   // centred
    int buttons = SDL_JoystickNumButtons(device->joystick);
    for (int b = 0; b < 128 && b < buttons; ++b)
        state->buttons[b] = SDL_JoystickGetButton(device->joystick, b) ? 0x80 : 0;
    return true;
}

bool IsModifierKeyDown(int keyCode)
{
    SDL_Scancode scancode;
    switch (keyCode) {
    case 29: scancode = SDL_SCANCODE_LCTRL; break;
    case 157: scancode = SDL_SCANCODE_RCTRL; break;
    case 42: scancode = SDL_SCANCODE_LSHIFT; break;
    case 54: scancode = SDL_SCANCODE_RSHIFT; break;
    case 56: scancode = SDL_SCANCODE_LALT; break;
    case 184: scancode = SDL_SCANCODE_RALT; break;
    default: return false;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return keys && keys[scancode];
}

} // namespace sys
