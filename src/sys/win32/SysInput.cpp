/*
 * Reads mouse and game controllers through DirectInput, either version 8 or the older interface.
 * LoadInputLibrary picks the version, and the structures made afterwards carry a pointer for each,
 * with the non-null one deciding which calls are made. The interface created along with the mouse
 * also serves to list and open controllers. Mouse input is buffered and fetched item by item,
 * while a controller is read as a whole state. Devices should be released before the interface,
 * and the library last.
 */
#include "sys/SysInput.h"

// Has to stand before dinput.h, which chooses its declarations by this value.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstring>

namespace sys {

const bool kInputTypeSelectsWindowMode = false;
// c_dfDIMouse puts the axes in relative mode, so movement arrives as steps that the receiver has
// to add up.
const bool kMouseReportsPosition = false;

namespace {

using Create8Function = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
using Create35Function = HRESULT(WINAPI*)(HINSTANCE, DWORD, IDirectInputA**, LPUNKNOWN);

// Takes the pointer by reference and clears it, so releasing the same member twice does nothing
// the second time.
template <typename T>
void Release(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

struct InputLibrary {
    HMODULE module = nullptr;
    bool directInput8 = false;
    // Kept untyped because its signature depends on directInput8; CreateBufferedMouse casts it to
    // the matching type.
    FARPROC create = nullptr;
};

// Exactly one of the two pointers is set after a successful creation, and callers test di8 first.
struct InputInterface {
    IDirectInput8A* di8 = nullptr;
    IDirectInputA* di = nullptr;
};

// Holds one device pointer, matching the interface that made it, and owns the event that the
// device signals when input arrives.
struct MouseDevice {
    IDirectInputDevice8A* dev8 = nullptr;
    IDirectInputDeviceA* dev = nullptr;
    HANDLE event = nullptr;
};

struct ControllerDevice {
    IDirectInputDevice8A* dev8 = nullptr;
    IDirectInputDeviceA* dev = nullptr;
    // A second reference to the same device as dev, held because the older interface has no Poll.
    // It may be null and is released separately.
    IDirectInputDevice2A* dev2 = nullptr;
};

InputLibrary* LoadInputLibrary(bool directInput8)
{
    const char* name = directInput8 ? "dinput8.dll" : "dinput.dll";
    char path[MAX_PATH];
    if (!SearchPathA(nullptr, name, nullptr, MAX_PATH, path, nullptr)) return nullptr;
    HMODULE module = LoadLibraryA(path);
    if (!module) return nullptr;
    // The entry point's name differs by version, and so do its parameters. The module stays loaded
    // as long as the InputLibrary lives, because create points into it.
    FARPROC create = GetProcAddress(module, directInput8 ? "DirectInput8Create" : "DirectInputCreateA");
    if (!create) {
        FreeLibrary(module);
        return nullptr;
    }
    return new InputLibrary{module, directInput8, create};
}

// Unloads the code behind the interfaces, so the mouse, controllers and InputInterface must be
// gone by then.
void FreeInputLibrary(InputLibrary* library)
{
    if (!library) return;
    FreeLibrary(library->module);
    delete library;
}

// Builds interface, device, event and buffer in that order. On success the caller owns both input
// and mouse, to be freed with ReleaseMouse and ReleaseInputInterface. On failure it gets neither,
// and failedStep names the step that went wrong.
MouseCreation CreateBufferedMouse(InputLibrary* library, void* instance, void* window, bool ntPlatform, int bufferSize)
{
    MouseCreation result;
    if (!library) {
        result.failedStep = kMouseStepCreateInterface;
        return result;
    }
    // Without an instance handle, the running program's own module is used.
    HINSTANCE hinstance = instance ? static_cast<HINSTANCE>(instance) : GetModuleHandleA(nullptr);
    auto* input = new InputInterface;
    auto* mouse = new MouseDevice;
    // Undoes whatever has been built so far. Members not yet reached are still null and are
    // skipped, so one cleanup serves every step.
    auto fail = [&](MouseStep step) {
        if (mouse->event) CloseHandle(mouse->event);
        Release(mouse->dev8);
        Release(mouse->dev);
        Release(input->di8);
        Release(input->di);
        delete mouse;
        delete input;
        result.failedStep = step;
        return result;
    };

    HRESULT hr;
    if (library->directInput8) {
        auto create = reinterpret_cast<Create8Function>(reinterpret_cast<void*>(library->create));
        hr = create(hinstance, 0x0800, IID_IDirectInput8A, reinterpret_cast<void**>(&input->di8), nullptr);
    } else {
        auto create = reinterpret_cast<Create35Function>(reinterpret_cast<void*>(library->create));
        // On NT only version 0x0300 is requested. Elsewhere 0x0500 is tried first, and a fall back
        // to 0x0300 is recorded in version5Failed, which stays set even if the second attempt
        // succeeds.
        if (ntPlatform) {
            hr = create(hinstance, 0x0300, &input->di, nullptr);
        } else {
            hr = create(hinstance, 0x0500, &input->di, nullptr);
            if (FAILED(hr)) {
                result.version5Failed = true;
                hr = create(hinstance, 0x0300, &input->di, nullptr);
            }
        }
    }
    if (FAILED(hr)) return fail(kMouseStepCreateInterface);

    HWND hwnd = static_cast<HWND>(window);
    if (input->di8) {
        if (FAILED(input->di8->CreateDevice(GUID_SysMouse, &mouse->dev8, nullptr))) return fail(kMouseStepCreateDevice);
        if (FAILED(mouse->dev8->SetDataFormat(&c_dfDIMouse))) return fail(kMouseStepDataFormat);
        // Exclusive foreground access is lost when the window leaves the foreground, after which
        // the mouse must be acquired again.
        if (FAILED(mouse->dev8->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
            return fail(kMouseStepCooperativeLevel);
    } else {
        if (FAILED(input->di->CreateDevice(GUID_SysMouse, &mouse->dev, nullptr))) return fail(kMouseStepCreateDevice);
        if (FAILED(mouse->dev->SetDataFormat(&c_dfDIMouse))) return fail(kMouseStepDataFormat);
        if (FAILED(mouse->dev->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
            return fail(kMouseStepCooperativeLevel);
    }
    // Auto-reset and initially unsignalled, so one successful wait clears it.
    mouse->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!mouse->event) return fail(kMouseStepCreateEvent);
    // The event and the buffer size can only be set while the device is not acquired, which is why
    // acquiring is left to AcquireMouse.
    hr = mouse->dev8 ? mouse->dev8->SetEventNotification(mouse->event) : mouse->dev->SetEventNotification(mouse->event);
    if (FAILED(hr)) return fail(kMouseStepEventNotification);
    DIPROPDWORD buffer{};
    buffer.diph.dwSize = sizeof buffer;
    buffer.diph.dwHeaderSize = sizeof buffer.diph;
    // Must be zero with DIPH_DEVICE, as the property applies to the whole device and not to one
    // axis or button.
    buffer.diph.dwObj = 0;
    buffer.diph.dwHow = DIPH_DEVICE;
    // Counted in input items, not bytes. DirectInput's default is 0, which means no buffering, and
    // FetchMouseItem would then have nothing to read.
    buffer.dwData = static_cast<DWORD>(bufferSize);
    hr = mouse->dev8 ? mouse->dev8->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph)
                     : mouse->dev->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    if (FAILED(hr)) return fail(kMouseStepBufferSize);

    result.input = input;
    result.mouse = mouse;
    return result;
}

// Gives the mouse back to the system before dropping the device, and closes the event once the
// device that signals it is released. The InputInterface is not touched.
void ReleaseMouse(MouseDevice* mouse)
{
    if (!mouse) return;
    if (mouse->dev8) mouse->dev8->Unacquire();
    if (mouse->dev) mouse->dev->Unacquire();
    Release(mouse->dev8);
    Release(mouse->dev);
    if (mouse->event) CloseHandle(mouse->event);
    delete mouse;
}

void ReleaseInputInterface(InputInterface* input)
{
    if (!input) return;
    Release(input->di8);
    Release(input->di);
    delete input;
}

bool AcquireMouse(MouseDevice* mouse, bool acquire)
{
    if (!mouse) return false;
    HRESULT hr;
    if (mouse->dev8) hr = acquire ? mouse->dev8->Acquire() : mouse->dev8->Unacquire();
    else hr = acquire ? mouse->dev->Acquire() : mouse->dev->Unacquire();
    // DirectInput answers S_FALSE when the device is already in the wanted state, and that counts
    // as success here.
    return SUCCEEDED(hr);
}

bool PollMouseEvent(MouseDevice* mouse)
{
    // The zero timeout makes this return at once. True covers both a signalled and an unsignalled
    // event, so whether data is waiting is learned from FetchMouseItem.
    return mouse && mouse->event && WaitForSingleObject(mouse->event, 0) != WAIT_FAILED;
}

// Takes one item from the buffer per call, so a caller repeats it until kFetchEmpty. The item is
// written only when kFetchItem is returned.
FetchResult FetchMouseItem(MouseDevice* mouse, MouseItem* item)
{
    if (!mouse) return kFetchFailed;
    DWORD count = 1;
    DWORD offset = 0, data = 0;
    HRESULT hr;
    if (mouse->dev8) {
        DIDEVICEOBJECTDATA od{};
        hr = mouse->dev8->GetDeviceData(sizeof od, &od, &count, 0);
        offset = od.dwOfs;
        data = od.dwData;
    } else {
        // The older interface uses a shorter record, and the size passed along tells DirectInput
        // which layout to fill. The cast only satisfies the declaration.
        DIDEVICEOBJECTDATA_DX3 od{};
        hr = mouse->dev->GetDeviceData(sizeof od, reinterpret_cast<DIDEVICEOBJECTDATA*>(&od), &count, 0);
        offset = od.dwOfs;
        data = od.dwData;
    }
    // Tested before the general failure, because lost input is itself a failure code but can be
    // cured by acquiring again.
    if (hr == DIERR_INPUTLOST) return kFetchLost;
    if (FAILED(hr)) return kFetchFailed;
    // The call replaced the requested count with the number of items actually delivered.
    if (count == 0) return kFetchEmpty;
    switch (offset) {
    case DIMOFS_X: item->kind = kMouseItemX; break;
    case DIMOFS_Y: item->kind = kMouseItemY; break;
    case DIMOFS_Z: item->kind = kMouseItemZ; break;
    case DIMOFS_BUTTON0: item->kind = kMouseItemButton0; break;
    case DIMOFS_BUTTON1: item->kind = kMouseItemButton1; break;
    case DIMOFS_BUTTON2: item->kind = kMouseItemButton2; break;
    // In the c_dfDIMouse layout the fourth button is the only offset left at this point.
    default: item->kind = kMouseItemButton3; break;
    }
    // Movement is signed: 0xFFFFFFFD becomes -3. For buttons, bit 0x80 is set on a press and clear
    // on a release.
    item->data = static_cast<int>(data);
    return kFetchItem;
}

namespace {

// Carries the interface and the result list through the callback's single pointer. It can live on
// the stack of EnumControllers because EnumDevices returns only after the last callback.
struct EnumContext {
    InputInterface* input;
    std::vector<ControllerInfo>* list;
};

BOOL CALLBACK EnumController(const DIDEVICEINSTANCEA* instance, void* context)
{
    auto* ctx = static_cast<EnumContext*>(context);
    ControllerInfo info;
    // The raw GUID bytes are what OpenController later uses to find the same device.
    std::memcpy(info.instance, &instance->guidInstance, sizeof info.instance);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    DIDEVICEINSTANCEA details{};
    if (ctx->input->di8) {
        IDirectInputDevice8A* device = nullptr;
        // A device that cannot be created is left out of the list, and the enumeration goes on
        // with the next one.
        if (FAILED(ctx->input->di8->CreateDevice(instance->guidInstance, &device, nullptr))) return DIENUM_CONTINUE;
        device->GetCapabilities(&caps);
        details.dwSize = sizeof details;
        device->GetDeviceInfo(&details);
        device->Release();
    } else {
        IDirectInputDeviceA* device = nullptr;
        if (FAILED(ctx->input->di->CreateDevice(instance->guidInstance, &device, nullptr))) return DIENUM_CONTINUE;
        // The older interface gets the DirectX 3 sizes of both structures, which are shorter than
        // the current ones.
        caps.dwSize = sizeof(DIDEVCAPS_DX3);
        device->GetCapabilities(&caps);
        details.dwSize = sizeof(DIDEVICEINSTANCE_DX3A);
        device->GetDeviceInfo(&details);
        device->Release();
    }
    info.flags = caps.dwFlags;
    info.deviceType = details.dwDevType;
    info.axes = static_cast<int>(caps.dwAxes);
    info.buttons = static_cast<int>(caps.dwButtons);
    info.instanceName = details.tszInstanceName;
    info.productName = details.tszProductName;
    ctx->list->push_back(std::move(info));
    return DIENUM_CONTINUE;
}

} // namespace

std::vector<ControllerInfo> EnumControllers(InputInterface* input)
{
    std::vector<ControllerInfo> list;
    if (!input) return list;
    EnumContext ctx{input, &list};
    // The two versions classify devices differently, so each needs its own filter. Both list
    // attached devices only.
    if (input->di8)
        input->di8->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumController, &ctx, DIEDFL_ATTACHEDONLY);
    else if (input->di)
        input->di->EnumDevices(DIDEVTYPE_JOYSTICK, EnumController, &ctx, DIEDFL_ATTACHEDONLY);
    return list;
}

namespace {

// A template because the two device interfaces share the same SetProperty call but are unrelated
// types.
template <typename Device>
void SetupAxes(Device* device, int deadZone)
{
    DIPROPDWORD gain{};
    gain.diph.dwSize = sizeof gain;
    gain.diph.dwHeaderSize = sizeof gain.diph;
    gain.diph.dwHow = DIPH_DEVICE;
    // The top of DirectInput's gain scale, meaning full force feedback strength.
    gain.dwData = 10000;
    device->SetProperty(DIPROP_FFGAIN, &gain.diph);
    // Axes are named by their offset in the joystick data format. The results are not examined, so
    // an axis the device lacks does not stop the others from being set.
    const DWORD axes[6] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};
    for (DWORD axis : axes) {
        DIPROPRANGE range{};
        range.diph.dwSize = sizeof range;
        range.diph.dwHeaderSize = sizeof range.diph;
        range.diph.dwObj = axis;
        range.diph.dwHow = DIPH_BYOFFSET;
        // Gives every axis the same scale, with the centre at 0, whatever the hardware reports.
        range.lMin = -1000;
        range.lMax = 1000;
        device->SetProperty(DIPROP_RANGE, &range.diph);
        DIPROPDWORD zone{};
        zone.diph.dwSize = sizeof zone;
        zone.diph.dwHeaderSize = sizeof zone.diph;
        zone.diph.dwObj = axis;
        zone.diph.dwHow = DIPH_BYOFFSET;
        // Measured in ten-thousandths of the travel from the centre: 2500 ignores the inner
        // quarter.
        zone.dwData = static_cast<DWORD>(deadZone);
        device->SetProperty(DIPROP_DEADZONE, &zone.diph);
    }
}

} // namespace

ControllerDevice* OpenController(InputInterface* input, const ControllerInfo& info, void* window, int deadZone)
{
    if (!input) return nullptr;
    GUID guid;
    std::memcpy(&guid, info.instance, sizeof guid);
    HWND hwnd = static_cast<HWND>(window);
    auto* device = new ControllerDevice;
    bool ok = false;
    if (input->di8) {
        // The chain stops at the first failure, so dev8 is used only once CreateDevice has filled
        // it.
        ok = SUCCEEDED(input->di8->CreateDevice(guid, &device->dev8, nullptr)) &&
             SUCCEEDED(device->dev8->SetDataFormat(&c_dfDIJoystick2)) &&
             SUCCEEDED(device->dev8->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND));
        // The device is not acquired here. The first ReadController finds it unacquired and
        // acquires it then.
        if (ok) SetupAxes(device->dev8, deadZone);
    } else if (input->di) {
        ok = SUCCEEDED(input->di->CreateDevice(guid, &device->dev, nullptr)) &&
             SUCCEEDED(device->dev->SetDataFormat(&c_dfDIJoystick2)) &&
             SUCCEEDED(device->dev->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND));
        if (ok) {
            device->dev->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&device->dev2));
            device->dev->Acquire();
            SetupAxes(device->dev, deadZone);
        }
    }
    if (!ok) {
        // Copes with a half-built device, since pointers that were never set are null and skipped.
        CloseController(device);
        return nullptr;
    }
    return device;
}

void CloseController(ControllerDevice* device)
{
    if (!device) return;
    Release(device->dev2);
    Release(device->dev8);
    Release(device->dev);
    delete device;
}

// The flags are those EnumController stored from the device's capabilities. The state must not be
// null; it is cleared before anything else, so a false return leaves it all zero.
bool ReadController(ControllerDevice* device, uint32_t flags, JoyState* state)
{
    std::memset(state, 0, sizeof *state);
    if (!device || (!device->dev8 && !device->dev)) return false;
    // Polling makes such devices refresh their data before it is read. A version 8 device is
    // polled only if its flags ask for it, an older one whenever dev2 was obtained.
    if (device->dev2) device->dev2->Poll();
    else if (device->dev8 && (flags & (DIDC_POLLEDDEVICE | DIDC_POLLEDDATAFORMAT))) device->dev8->Poll();

    DIJOYSTATE2 js{};
    auto read = [&]() {
        return device->dev8 ? device->dev8->GetDeviceState(sizeof js, &js) : device->dev->GetDeviceState(sizeof js, &js);
    };
    HRESULT hr = read();
    // Access is lost when the window goes to the background. One attempt is made to get it back,
    // and if the device is still not available the caller can try again on a later call.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        if (device->dev8) device->dev8->Acquire();
        else device->dev->Acquire();
        hr = read();
        if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) return false;
    }
    state->lX = js.lX;
    state->lY = js.lY;
    state->lZ = js.lZ;
    state->lRx = js.lRx;
    state->lRy = js.lRy;
    state->lRz = js.lRz;
    // The sizes come from the destination, so the arrays in JoyState must not be larger than those
    // in DIJOYSTATE2.
    std::memcpy(state->slider, js.rglSlider, sizeof state->slider);
    std::memcpy(state->pov, js.rgdwPOV, sizeof state->pov);
    std::memcpy(state->buttons, js.rgbButtons, sizeof state->buttons);
    return true;
}

// Takes keyboard scan codes, with 128 added for the right-hand keys that share a code with the
// left: 29 is left Control and 29 + 128 = 157 the right. Right Shift has its own code, 54. Other
// codes give false.
bool IsModifierKeyDown(int keyCode)
{
    int vk;
    switch (keyCode) {
    case 29: vk = VK_LCONTROL; break;
    case 157: vk = VK_RCONTROL; break;
    case 42: vk = VK_LSHIFT; break;
    case 54: vk = VK_RSHIFT; break;
    case 56: vk = VK_LMENU; break;
    case 184: vk = VK_RMENU; break;
    default: return false;
    }
    // The top bit tells whether the key is down now; the lowest bit can reflect an earlier press
    // and is masked out.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

} // namespace sys
