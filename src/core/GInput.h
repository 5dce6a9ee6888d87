#pragma once
#include <cstdint>

#include "core/GPtrArray.h"
#include "sys/SysInput.h"

class GAppBase;

// How input is read: values of GInput::mode and of configuration value input/type.
enum GInputMode {
    INPUT_NONE = -1,          // before the first start
    INPUT_DIRECTX8 = 0,
    INPUT_DIRECTX5OR3 = 1,
    INPUT_WIN = 2,            // the window's own mouse messages
};

// One enumerated game controller (wheel, joystick or gamepad).
struct GGameController {
    explicit GGameController(GAppBase* application) : app(application) {}
    ~GGameController();
    GGameController(const GGameController&) = delete;
    GGameController& operator=(const GGameController&) = delete;

    GAppBase* app;
    sys::ControllerInfo info;
    sys::ControllerDevice* device = nullptr;
    float xFactor = 1.0f;          // response choices; stored for the car controls, not applied here
    float yFactor = 1.0f;
    sys::JoyState state{};         // the last state read
};

// The application's mouse and game-controller input. The mouse becomes application messages:
// 110 moved (dx, dy), 111 left and 112 right button (argument 1 nonzero while pressed), 125 double
// click. Where the platform's mouse reports the system pointer's place (sys::kMouseReportsPosition),
// each 110 also says where it stands (kMsgPointerAt), posted before a button that follows it.
// The keyboard is not read here: key state comes from the window's key messages.
class GInput {
public:
    explicit GInput(GAppBase* application);
    ~GInput();
    GInput(const GInput&) = delete;
    GInput& operator=(const GInput&) = delete;

    // Starts input in one mode: 1 on success, 0 on failure.
    int Start(int inputMode);
    // Starts the first mode that works (DirectInput 8, then 3/5, then window messages) and writes it
    // to input/type. A DirectInput failure that a later mode makes up for leaves no error behind.
    int StartWithFallback();
    void Stop();
    // Loads the DirectInput 8 or 3/5 library; 1 also when a library is loaded already.
    int LoadLibrary(int directInput8);
    int CreateMouse();
    void SetMouseCapture(int flag);
    void ApplyMouseCapture();
    void ReadMouse();
    void FlushMouse();
    void OnMouseMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

    int EnumControllers();
    int AcquireController(int index);
    void SetAxisScale(int index, int xChoice, int yChoice);
    // Kind 1 wheels and joysticks, 0 gamepads. Fills at most `capacity` names; returns how many.
    int ListControllers(int kind, const char** names, int capacity);
    int FindController(int kind, const char* name);
    const char* ControllerName(int index);
    int IsControllerAttached(int index);
    void FreeControllers();
    int PollController(int index);
    int FirstPressedButton(int index);
    float Axis(int index, int axis);
    int Button(int index, int button);
    GGameController* Controller(int index);

    int mode = INPUT_NONE;
    GAppBase* app;
    int mouseCapture = 0;           // the DirectInput mouse is acquired / the window has the mouse
    float mouseSpeed = 1.0f;        // configuration mouse/speed; multiplies every movement
    int previousX = kNoPosition;    // the last pointer position (window messages, reported places)
    int previousY = kNoPosition;
    GPtrArray<GGameController> controllers{10, true};
    int failedCode = 0;             // error code of the last DirectInput failure, 0 when none

    static constexpr int kNoPosition = -10000;
    static constexpr int kMouseBufferSize = 64;

private:
    bool MatchesKind(const GGameController& c, int kind, bool forFind) const;
    // 110 for the pointer standing at (x, y) of the client area, with the movement from the last
    // place (none for the first); with the place itself when `withPlace`.
    void PostMoveTo(int x, int y, bool withPlace);
    void ReleaseDevices();

    sys::InputLibrary* m_library = nullptr;
    sys::InputInterface* m_interface = nullptr;
    sys::MouseDevice* m_mouse = nullptr;
};
