// The main window's procedure, the clocks and the idle state of the application.
#include "app/CGameApp.h"

#include "gfx2d/CMode.h"
#include "core/GLog.h"
#include "race/CLevel.h"
#include "sys/SysClock.h"
#include "sys/SysWindow.h"

namespace {

constexpr int kMsgQuit = 100;
constexpr int kMsgBack = 101;
constexpr int kMsgEnter = 102;
constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kMsgWindowMoved = 113;
constexpr int kMsgKeyUp = 144;
// Posted to the window itself rather than handled on the spot, so the capture is applied only
// after the message being processed has finished.
constexpr unsigned kWmReapplyCapture = sys::kWmUser + 1;

GRect ToGRect(const sys::Rect& r)
{
    return GRect{r.left, r.top, r.right, r.bottom};
}

} // namespace

intptr_t CGameApp::StaticWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // The creation message carries the object pointer. It is stored before the lookup below, so
    // this very message already reaches WindowProc; earlier ones find null and are answered with
    // 0.
    if (message == sys::kWmNcCreate) sys::SetWindowUserData(window, sys::CreationParameter(lParam));
    auto* app = static_cast<CGameApp*>(sys::GetWindowUserData(window));
    if (!app) return 0;
    return app->WindowProc(window, message, wParam, lParam);
}

// A case that breaks still goes through the system's default procedure at the end; a case that
// returns keeps the message from it.
intptr_t CGameApp::WindowProc(void* hwnd, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    const int vk = static_cast<int>(wParam);
    switch (message) {
    case sys::kWmClose:
        // Closing only asks the game to quit. Returning here keeps the default procedure from
        // destroying the window while the game still runs.
        closeRequested = true;
        queue.Post(kMsgQuit);
        return 1;
    case sys::kWmEraseBackground:
        return 0;
    case sys::kWmSetCursor:
        if (!game.windowed) {
            sys::HideCursorOverWindow();
            return 1;
        }
        break;
    case sys::kWmSysCommand: {
        // The system uses the low four bits itself, so they are masked off before comparing:
        // 0xF012, a move begun with the mouse, becomes 0xF010.
        unsigned command = static_cast<unsigned>(wParam & 0xFFF0);
        if (!game.windowed && (command == sys::kScSize || command == sys::kScMove || command == sys::kScMaximize ||
                               command == sys::kScMonitorPower))
            return 1;
        if (command == sys::kScKeyMenu || command == sys::kScScreenSave) return 0;
        break;
    }
    case sys::kWmMove:
        if (game.windowed) {
            sys::Rect windowRect, clientRect;
            if (sys::GetWindowRects(hwnd, &windowRect, &clientRect)) {
                game.windowRect = ToGRect(windowRect);
                game.clientRect = ToGRect(clientRect);
            }
            // Posted even when the rectangles could not be read; the old ones then stay in place.
            queue.Post(kMsgWindowMoved);
            return 0;
        }
        break;
    case sys::kWmSize:
        return 1;
    case sys::kWmActivate:
        // Only the low word tells the activation state; the high word is the minimised flag and
        // must not count as active.
        active = (wParam & 0xFFFF) != 0;
        if (active) {
            if (windowShouldBeTopmost && !windowTopmost) {
                sys::SetWindowTopmost(hwnd, true);
                windowTopmost = 1;
            }
            sys::PostWindowMessage(hwnd, kWmReapplyCapture, 0, 0);
        }
        break;
    case sys::kWmKeyDown:
        WakeFromIdle();
        game.OnKeyDown(vk, lParam);
        // Enter and Escape are posted as messages of their own without key code or modifiers, so a
        // reader of kMsgKeyDown never sees them from here.
        if (vk == sys::kVkReturn) queue.Post(kMsgEnter);
        else if (vk == sys::kVkEscape) queue.Post(kMsgBack);
        else queue.Post(kMsgKeyDown, vk, keyModifiers);
        break;
    case sys::kWmKeyUp:
        WakeFromIdle();
        game.OnKeyUp(vk, lParam);
        queue.Post(kMsgKeyUp, vk, keyModifiers);
        break;
    case sys::kWmChar:
        WakeFromIdle();
        queue.Post(kMsgChar, vk, keyModifiers);
        break;
    case sys::kWmSysKeyDown:
        game.OnKeyDown(vk, lParam);
        if (vk == sys::kVkMenu) return 1;   // Alt alone never opens the window menu
        break;
    case sys::kWmSysKeyUp:
        game.OnKeyUp(vk, lParam);
        if (vk == sys::kVkTab && windowShouldBeTopmost) {   // Alt+Tab leaves the game
            sys::SetWindowTopmost(hwnd, false);
            // Clearing the flag lets the next activation put the window on top again.
            windowTopmost = 0;
        }
        break;
    case sys::kWmCommand:
        if (currentMode && currentMode->OnCommand(static_cast<int>(wParam & 0xFFFF))) return 0;
        break;
    case sys::kWmMouseMove:
        WakeFromIdle();
        input.OnMouseMessage(message, wParam, lParam);
        if (currentMode) {
            // The system cursor came back over the client area: the game's pointer takes over.
            GMousePointer& pointer = currentMode->pointer;
            GPoint hotspot = pointer.GetHotspotPosition();
            GPoint corner = {0, 0};
            pointer.GetPosition(corner);
            int x = 0, y = 0;
            if (sys::GetCursorPosition(&x, &y)) {
                // Moves the cursor by the offset from the pointer's corner to its hotspot: with
                // corner 100, hotspot 105 and cursor 200, the x tested is 205. The right and
                // bottom edges lie outside the area.
                x += hotspot.x - corner.x;
                y += hotspot.y - corner.y;
                const GRect& client = game.clientRect;
                if (x >= client.x0 && x < client.x1 && y >= client.y0 && y < client.y1) pointer.UseSystemCursor(0);
            }
        }
        break;
    case sys::kWmLButtonDown:
    case sys::kWmLButtonUp:
    case sys::kWmLButtonDblClk:
    case sys::kWmRButtonDown:
    case sys::kWmRButtonUp:
    case sys::kWmRButtonDblClk:
        WakeFromIdle();
        input.OnMouseMessage(message, wParam, lParam);
        break;
    case sys::kWmEnterMenuLoop:
    case sys::kWmEnterSizeMove:
        // Menus and window dragging run a loop of their own that needs the mouse, so the capture
        // is given up until the matching exit message.
        input.SetMouseCapture(0);
        break;
    case sys::kWmExitMenuLoop:
    case sys::kWmExitSizeMove: {
        bool takeBack = true;
        if (game.windowed) {
            int x = 0, y = 0;
            sys::Rect client;
            // The order matters: the coordinates are compared only after both queries have
            // succeeded. In a window, a cursor on the border or outside leaves the capture
            // released.
            takeBack = sys::GetCursorPosition(&x, &y) && sys::GetWindowRects(hwnd, nullptr, &client) &&
                       x > client.left && x < client.right && y > client.top && y < client.bottom;
        }
        if (takeBack) {
            input.SetMouseCapture(sys::ActiveWindow() == hwnd);
            sys::PostWindowMessage(hwnd, kWmReapplyCapture, 0, 0);
        }
        break;
    }
    case kWmReapplyCapture:
        input.ApplyMouseCapture();
        // A key released while another window had the focus sent no key-up here, so the key state
        // starts afresh.
        game.ClearKeys();
        break;
    default:
        break;
    }
    return sys::DefaultWindowProcedure(hwnd, message, wParam, lParam);
}

// Sets both clocks in seconds and returns the frame clock's time in milliseconds. simClock follows
// the level's ticks and is 0 without a level.
uint64_t CGameApp::UpdateClock()
{
    if (liveLevel) {
        // Widened to 64 bits and multiplied before dividing, so fractions of a second survive: at
        // 100 ticks per second, tick 250 would give 2500 ms.
        uint64_t ms = static_cast<uint64_t>(static_cast<CLevel*>(liveLevel)->CurrentTick()) * 1000 / CRigidBodyWorld::kTicksPerSecond;
        simClock = static_cast<float>(static_cast<double>(ms) * 0.001);
    } else {
        simClock = 0.0f;
    }
    // The world's clock: the system's, or the one a test installed.
    uint64_t now = world.context.NowMs();
    frameClock = static_cast<float>(static_cast<double>(now) * 0.001);
    world.context.frameClock = frameClock;   // trigger zones time their repeats by it
    return now;
}

// Every input is remembered on the frame clock's own source, so the idle state begins only after a
// real pause; waking from it brings the sound back.
void CGameApp::WakeFromIdle()
{
    // Stamped on every call, also when not idle, because CheckIdle measures the pause from here.
    lastInputTime = world.context.NowMs();
    if (!idle) return;
    idle = 0;
    sound.SetMasterVolume(1.0f);
}

void CGameApp::CheckIdle()
{
    // Runs ahead of the early returns, so the hook is called during races and while idle too.
    if (frameHook) frameHook();
    // A race is never idle: a held key sends no new messages and a game controller none at all,
    // so a player who drives (or waits at the start) would lose every sound after 20 s.
    if (liveLevel) {
        WakeFromIdle();
        return;
    }
    if (idle) return;
    const uint64_t now = world.context.NowMs();
    // The first test protects the unsigned subtraction: with now 4990 and last input 5000 it would
    // wrap to a huge pause and mute the sound at once.
    if (now < lastInputTime || now - lastInputTime < kIdleMs) return;
    idle = 1;
    sound.SetMasterVolume(0.0f);
}
