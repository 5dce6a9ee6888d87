/*
 * Turns mouse movement and buttons into application messages and keeps the game controllers with
 * their last read state. Start drops what an earlier mode held and, in the DirectInput modes,
 * loads the library and creates the mouse; StartWithFallback tries the modes in turn. Movement
 * reaches the queue in two ways: ReadMouse drains the device buffer while the device is captured,
 * and otherwise OnMouseMessage handles the window's messages. Controllers have to be enumerated,
 * then acquired, then polled, since the axis and button readers look at the state the last poll
 * stored.
 */
#include "core/GInput.h"

#include <cstring>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "sys/SysWindow.h"

namespace {

constexpr int kMsgMouseMove = 110;
constexpr int kMsgLeftButton = 111;
constexpr int kMsgRightButton = 112;
constexpr int kMsgDoubleClick = 125;
constexpr unsigned kWmReapplyCapture = sys::kWmUser + 1;

// The error code and the report text of each step of making the buffered mouse.
struct MouseStepError {
    int code;
    const char* text;
};
// CreateMouse indexes this table with the failed step's number, so the rows must stay in the order
// of the sys step values.
constexpr MouseStepError kMouseStepErrors[] = {
    {0, ""},
    {20, "DirectInput creation error."},
    {21, "DirectInput create mouse device error."},
    {22, "DirectInput set mouse format error."},
    {23, "DirectInput set mouse cooperative level error."},
    {24, "DirectInput create mouse event error."},
    {25, "DirectInput set mouse event notification error."},
    {26, "DirectInput set mouse property gsi->error."},
};

// Indexed by the 0..4 choices of SetAxisScale; choice 2 leaves the response unchanged.
constexpr float kAxisScales[5] = {0.5f, 0.75f, 1.0f, 1.3333334f, 2.0f};

int TruncateScaled(int sum, float speed)
{
    // The cast cuts toward zero and the fraction is not carried over: at speed 0.5 a sum of 3
    // gives 1 and -3 gives -1. Summing before scaling therefore loses less than scaling each item.
    return static_cast<int>(static_cast<float>(sum) * speed);
}

} // namespace

GGameController::~GGameController()
{
    sys::CloseController(device);
}

GInput::GInput(GAppBase* application) : app(application) {}

GInput::~GInput()
{
    // Controllers go first, because their devices were opened through the interface that
    // ReleaseDevices gives back.
    FreeControllers();
    ReleaseDevices();
}

void GInput::ReleaseDevices()
{
    // Released in the reverse order of creation: mouse, interface, library. Nulling each pointer
    // lets Start, Stop and the destructor all come through here, and makes LoadLibrary load again.
    sys::ReleaseMouse(m_mouse);
    m_mouse = nullptr;
    sys::ReleaseInputInterface(m_interface);
    m_interface = nullptr;
    sys::FreeInputLibrary(m_library);
    m_library = nullptr;
}

int GInput::Start(int inputMode)
{
    // The speed is the player's setting: read it (a missing key is written with 1.0), never reset it.
    mouseSpeed = gc->config.GetFloat("mouse", "speed", 1.0f);
    // Written as a negated comparison so that a NaN is replaced as well as zero and negative
    // speeds.
    if (!(mouseSpeed > 0.0f)) {
        LogWarning("mouse/speed %f does not move the pointer; 1.0 is used", mouseSpeed);
        mouseSpeed = 1.0f;
    }
    mode = inputMode;
    FreeControllers();
    if (mouseCapture) {
        mouseCapture = 0;
        ApplyMouseCapture();
    }
    ReleaseDevices();
    // Forgetting the last position makes the first move after a start carry no movement instead of
    // a jump.
    previousX = kNoPosition;
    previousY = kNoPosition;

    switch (inputMode) {
    case INPUT_DIRECTX8:
        LogRaport("Starting input in INPUT_DIRECTX8 mode");
        return LoadLibrary(1) && CreateMouse();
    case INPUT_DIRECTX5OR3:
        LogRaport("Starting input in INPUT_DIRECTX5OR3 mode");
        return LoadLibrary(0) && CreateMouse();
    case INPUT_WIN:
        LogRaport("Starting input in INPUT_WIN mode");
        return 1;
    default:
        LogWarning("Input mode %d does not exist", inputMode);
        return 0;
    }
}

// Returns 1 once a mode has started and 0 when none has. For example, if the DirectInput 8 mouse
// fails with code 21 and the 3/5 mode then starts, input/type becomes 1 and errorState is left
// alone; the 21 stays visible in failedCode only.
int GInput::StartWithFallback()
{
    int configured = gc->config.GetInt("input", "type", INPUT_DIRECTX8);   // the mode that started last time
    failedCode = 0;
    int started = -1;
    // The configured type matters only where the platform lets it select window mode. Otherwise
    // the search begins with DirectInput 8, whatever started last time.
    if (sys::kInputTypeSelectsWindowMode && configured == INPUT_WIN) {
        if (Start(INPUT_WIN)) started = INPUT_WIN;
    } else if (Start(INPUT_DIRECTX8)) {
        started = INPUT_DIRECTX8;
    } else {
        LogWarning("Cannot start Input DirectX v 8.0");
        if (Start(INPUT_DIRECTX5OR3)) {
            started = INPUT_DIRECTX5OR3;
        } else {
            LogWarning("Cannot start Input DirectX v 3.0 or v 5.0");
            if (Start(INPUT_WIN)) started = INPUT_WIN;
        }
    }
    if (started < 0) {
        LogWarning("Cannot start Input in win mode");
        // Only when no mode works is a DirectInput failure the run's error.
        if (failedCode) app->errorState.Set(failedCode);
        return 0;
    }
    gc->config.SetInt("input", "type", started);
    return 1;
}

void GInput::Stop()
{
    FreeControllers();
    gc->config.SetFloat("mouse", "speed", mouseSpeed);
    // The mouse is let go before ReleaseDevices, while m_mouse still exists for ApplyMouseCapture
    // to work on.
    if (mouseCapture) {
        mouseCapture = 0;
        ApplyMouseCapture();
    }
    ReleaseDevices();
}

int GInput::LoadLibrary(int directInput8)
{
    // A loaded library is kept even if the other version is asked for, so switching versions needs
    // ReleaseDevices first, as Start does.
    if (m_library) return 1;
    m_library = sys::LoadInputLibrary(directInput8 != 0);
    if (!m_library) {
        LogRaport("%s cannot be loaded", directInput8 ? "DirectInput 8" : "DirectInput 3/5");
        return 0;
    }
    LogRaport("Input data sizes %d %d", 24, 112);
    return 1;
}

// Needs the library loaded and the application window present. The new devices are stored only on
// success, so after a failure m_interface and m_mouse are still null, and a successful mouse is
// captured at once.
int GInput::CreateMouse()
{
    LogRaport(mode == INPUT_DIRECTX8 ? "DirectInput8 initialization ..." : "DirectInput initialization ...");
    sys::MouseCreation made =
        sys::CreateBufferedMouse(m_library, app->instance, app->window, app->osInfo.IsNT() != 0, kMouseBufferSize);
    if (made.version5Failed) LogRaport("Cannot initialize DirectX v.5.0");
    if (made.failedStep != sys::kMouseStepNone) {
        const MouseStepError& e = kMouseStepErrors[made.failedStep];
        // Remembered, not yet the run's error: the next input mode may well start.
        failedCode = e.code;
        LogRaport("%s", e.text);
        LogRaport("DirectInput initialization error.");
        LogRaport("%s", "");
        return 0;
    }
    m_interface = made.input;
    m_mouse = made.mouse;
    mouseCapture = 1;
    ApplyMouseCapture();
    return 1;
}

void GInput::SetMouseCapture(int flag)
{
    // Reduced to 0 or 1 so the comparison below works: a flag of 5 while already captured changes
    // nothing.
    flag = flag ? 1 : 0;
    if (flag == mouseCapture) return;
    mouseCapture = flag;
    ApplyMouseCapture();
}

void GInput::ApplyMouseCapture()
{
    // Window mode captures through the window, the other modes by acquiring the device. Without a
    // device nothing is done, but mouseCapture keeps the wanted state.
    if (mode == INPUT_WIN) {
        sys::CaptureMouse(app->window, mouseCapture != 0);
        return;
    }
    if (m_mouse) sys::AcquireMouse(m_mouse, mouseCapture != 0);
}

void GInput::PostMoveTo(int x, int y, bool withPlace)
{
    // From (100, 50) to (110, 47) at speed 0.5 the message carries dx 5 and dy -1. The unscaled
    // position is remembered, so the cut fractions do not shift later differences.
    int dx = 0, dy = 0;
    if (previousX != kNoPosition) {
        dx = TruncateScaled(x - previousX, mouseSpeed);
        dy = TruncateScaled(y - previousY, mouseSpeed);
    }
    previousX = x;
    previousY = y;
    GMessage m;
    m.id = kMsgMouseMove;
    m.arg1 = dx;
    m.arg2 = dy;
    if (withPlace) {
        m.flag = kMsgPointerAt;
        m.word = PointerAtWord(x, y);
    }
    app->queue.Push(m);
}

void GInput::ReadMouse()
{
    // PollMouseEvent is asked last, so nothing is polled while the mouse is free or has no device.
    if (!mouseCapture || !m_mouse || !sys::PollMouseEvent(m_mouse)) return;
    int sumX = 0, sumY = 0;
    // A place the system pointer reached and that is not posted yet; it goes out before a button,
    // so that the click acts where it was made.
    bool placed = false;
    int atX = 0, atY = 0;
    auto postPlace = [&] {
        // A place equal to the last posted one makes no message. PostMoveTo updates previousX and
        // previousY, which is what this test compares with.
        if (placed && (atX != previousX || atY != previousY)) PostMoveTo(atX, atY, true);
        placed = false;
    };
    // The movement summed so far goes out before a button as well: a move and a click read
    // together act where the move took the pointer, not where it stood before.
    auto postSum = [&] {
        if (sumX || sumY) app->queue.Post(kMsgMouseMove, TruncateScaled(sumX, mouseSpeed), TruncateScaled(sumY, mouseSpeed));
        sumX = sumY = 0;
    };
    sys::MouseItem item;
    sys::FetchResult result;
    // Drains the buffer in one go, so a run of movement items between two buttons becomes one
    // message instead of many.
    while ((result = sys::FetchMouseItem(m_mouse, &item)) == sys::kFetchItem) {
        switch (item.kind) {
        case sys::kMouseItemX: sumX += item.data; break;
        case sys::kMouseItemY: sumY += item.data; break;
        case sys::kMouseItemPosition:
            placed = true;
            atX = item.data;
            atY = item.y;
            break;
        case sys::kMouseItemButton0:
            postPlace();
            postSum();
            // Argument 1 is 0x80 or 0 here but 1 or 0 in OnMouseMessage, so receivers must test
            // for nonzero, not for 1.
            app->queue.Post(kMsgLeftButton, item.data & 0x80, 0);
            break;
        case sys::kMouseItemButton1:
            postPlace();
            postSum();
            app->queue.Post(kMsgRightButton, item.data & 0x80, 0);
            break;
        default: break;
        }
    }
    // A lost device ends the loop. Capturing it again is requested through a message to the window
    // rather than done here, and whatever was gathered before the loss still goes out below.
    if (result == sys::kFetchLost) sys::PostWindowMessage(app->window, kWmReapplyCapture, 0, 0);
    postPlace();
    postSum();
}

// Discards movement that is already queued, then empties the device buffer, including any button
// items in it. Button messages already in the queue stay.
void GInput::FlushMouse()
{
    app->queue.RemoveAll(kMsgMouseMove);
    // Window mode has no device buffer to empty.
    if (mode == INPUT_WIN || !m_mouse) return;
    sys::MouseItem item;
    for (;;) {
        sys::FetchResult result = sys::FetchMouseItem(m_mouse, &item);
        if (result == sys::kFetchItem) {
            // The item's content is dropped, but each one still wakes the application from idling.
            app->WakeFromIdle();
            continue;
        }
        if (result == sys::kFetchLost) sys::PostWindowMessage(app->window, kWmReapplyCapture, 0, 0);
        break;
    }
}

void GInput::OnMouseMessage(unsigned message, uintptr_t, intptr_t lParam)
{
    if (mouseCapture && m_mouse) return;   // the DirectInput mouse reports the movement
    switch (message) {
    case sys::kWmMouseMove: {
        // The coordinates are signed 16-bit halves. With the mouse captured the pointer can be
        // left of or above the client area: a low word of 0xFFFB must become -5, not 65531.
        int x = static_cast<int16_t>(lParam & 0xFFFF);
        int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        PostMoveTo(x, y, sys::kMouseReportsPosition);
        break;
    }
    case sys::kWmLButtonDown: app->queue.Post(kMsgLeftButton, 1, 0); break;
    case sys::kWmLButtonUp: app->queue.Post(kMsgLeftButton, 0, 0); break;
    case sys::kWmRButtonDown: app->queue.Post(kMsgRightButton, 1, 0); break;
    case sys::kWmRButtonUp: app->queue.Post(kMsgRightButton, 0, 0); break;
    // Both buttons give the same message, so the receiver cannot tell which one was
    // double-clicked.
    case sys::kWmLButtonDblClk:
    case sys::kWmRButtonDblClk: app->queue.Post(kMsgDoubleClick, 0, 0); break;
    default: break;
    }
}

int GInput::EnumControllers()
{
    // The old objects are deleted, so pointers from Controller and names from ListControllers
    // become invalid, and every controller has to be acquired again. The result is 1 even if no
    // controller is found; 0 means the mode does not offer them.
    FreeControllers();
    if (mode == INPUT_WIN) return 0;
    for (sys::ControllerInfo& info : sys::EnumControllers(m_interface)) {
        auto* c = new GGameController(app);
        c->info = std::move(info);
        controllers.Push(c);
    }
    return 1;
}

GGameController* GInput::Controller(int index)
{
    GGameController** slot = controllers.At(index);
    // Null when the array has no slot for the index; the callers taking an index from outside turn
    // that into their own neutral result.
    return slot ? *slot : nullptr;
}

int GInput::AcquireController(int index)
{
    GGameController* c = Controller(index);
    if (!c) return 0;
    // Closes the device of an earlier acquire first, so that calling this again, for instance
    // after a dead zone change, does not leave two open.
    sys::CloseController(c->device);
    int deadZone = gc->config.GetInt("joy", "deadZone", 100);
    // Held within 0..10000: a configured 12000 is used as 10000. The stored setting is not
    // rewritten.
    if (deadZone < 0) deadZone = 0;
    if (deadZone > 10000) deadZone = 10000;
    c->device = sys::OpenController(m_interface, c->info, app->window, deadZone);
    return c->device ? 1 : 0;
}

void GInput::SetAxisScale(int index, int xChoice, int yChoice)
{
    GGameController* c = Controller(index);
    if (!c) return;
    // One bad choice rejects both, so the two factors never change halfway.
    if (xChoice < 0 || xChoice > 4 || yChoice < 0 || yChoice > 4) {
        LogWarning("Controller response choice %d, %d is not one of 0..4; the factors stay", xChoice, yChoice);
        return;
    }
    c->xFactor = kAxisScales[xChoice];
    c->yFactor = kAxisScales[yChoice];
}

// Kinds by the device type word (low byte type, second byte subtype). Listing and finding use
// different rules for wheels and joysticks.
bool GInput::MatchesKind(const GGameController& c, int kind, bool forFind) const
{
    // A device type word of 0x0316 splits into type 0x16 and subtype 3.
    unsigned type = c.info.deviceType & 0xFF;
    unsigned subtype = (c.info.deviceType >> 8) & 0xFF;
    // The type decides in DirectInput 8 mode and the subtype in the older one. Listing kind 1 is
    // the wider rule in both, so a controller can be listed and still be passed over by
    // FindController.
    if (mode == INPUT_DIRECTX8) {
        if (kind == 0) return type == 0x15;
        if (forFind) return type == 0x16 || type == 0x14;
        return type == 0x16 || type == 0x14 || subtype == 4 || subtype == 2;
    }
    if (kind == 0) return subtype == 4;
    if (forFind) return subtype == 2 || subtype == 6;
    return subtype == 2 || subtype == 3 || subtype == 6;
}

int GInput::ListControllers(int kind, const char** names, int capacity)
{
    int n = 0;
    for (int i = 0; i < controllers.Count(); ++i) {
        GGameController* c = Controller(i);
        if (!MatchesKind(*c, kind, false)) continue;
        if (n >= capacity) {
            LogWarning("More game controllers than the list has room for (%d); the rest are not listed", capacity);
            break;
        }
        // The names are borrowed from the controllers and live until FreeControllers. Their
        // positions are not controller indices, because other kinds were skipped; FindController
        // turns a name into an index.
        names[n++] = c->info.instanceName.c_str();
    }
    return n;
}

int GInput::FindController(int kind, const char* name)
{
    int first = -1;
    for (int i = 0; i < controllers.Count(); ++i) {
        GGameController* c = Controller(i);
        if (!MatchesKind(*c, kind, true)) continue;
        // An exact name wins at once. Otherwise, or with a null name, the first controller of the
        // kind is returned, and -1 if there is none.
        if (name && c->info.instanceName == name) return i;
        if (first < 0) first = i;
    }
    return first;
}

const char* GInput::ControllerName(int index)
{
    GGameController* c = Controller(index);
    return c ? c->info.instanceName.c_str() : "";
}

int GInput::IsControllerAttached(int index)
{
    GGameController* c = Controller(index);
    return c ? static_cast<int>(c->info.flags & 1) : 0;
}

void GInput::FreeControllers()
{
    // The array owns its controllers, and deleting each one closes its device, so this must run
    // before the interface is released.
    controllers.DeleteAll();
}

int GInput::PollController(int index)
{
    GGameController* c = Controller(index);
    if (!c || !c->device) return 0;
    // Fills the state that Axis, Button and FirstPressedButton read; those three never touch the
    // device themselves.
    return sys::ReadController(c->device, c->info.flags, &c->state) ? 1 : 0;
}

int GInput::FirstPressedButton(int index)
{
    GGameController* c = Controller(index);
    if (!c) return -1;
    // The bound of 128 holds even if the controller reports more buttons.
    for (int b = 0; b < c->info.buttons && b < 128; ++b)
        if (c->state.buttons[b] & 0x80) return b;
    return -1;
}

float GInput::Axis(int index, int axis)
{
    GGameController* c = Controller(index);
    if (!c) return 0.0f;
    const sys::JoyState& s = c->state;
    // Raw values are in thousandths: 1000 becomes 1.0.
    if (axis == 0) return static_cast<float>(s.lX) * 0.001f;
    unsigned type = c->info.deviceType & 0xFF;
    unsigned subtype = (c->info.deviceType >> 8) & 0xFF;
    // A wheel with separate pedals reports them as their own axes.
    if (mode == INPUT_DIRECTX8 && type == 0x16 && (subtype == 3 || subtype == 4) && c->info.axes > 2) {
        if (axis == 1) return static_cast<float>(s.lY) * 0.001f;
        if (axis == 2) return static_cast<float>(s.lZ) * 0.001f;
    }
    // A controller with a single axis has no Y direction to split into pedals.
    if (c->info.axes <= 1) return 0.0f;
    // Otherwise the two directions of the Y axis are two pedals with a dead band of 0.1.
    float y = static_cast<float>(s.lY) * 0.001f;
    // Axis 1 is the negative half and axis 2 the positive one. An lY of -600 gives 0.6 - 0.1 = 0.5
    // for axis 1 and 0 for axis 2; subtracting the band makes the value grow from 0 at its edge,
    // and a full 1000 gives 0.9.
    if (axis == 1) y = -y;
    else if (axis != 2) return 0.0f;
    return y >= 0.1f ? y - 0.1f : 0.0f;
}

int GInput::Button(int index, int button)
{
    GGameController* c = Controller(index);
    if (!c || button < 0 || button >= c->info.buttons || button >= 128) return 0;
    // The raw byte is returned, so pressed means nonzero and not necessarily 1.
    return c->state.buttons[button];
}
