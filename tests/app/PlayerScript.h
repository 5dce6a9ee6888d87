#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/CGameApp.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GWidget.h"
#include "sys/SysGL.h"
#include "sys/SysInject.h"
#include "sys/SysInput.h"
#include "sys/SysKeyTable.h"
#include "sys/SysWindow.h"
#include "support/GLDriverWarmUp.h"

namespace apptest {

// USB usage numbers of the letter and space keys a player presses here.
constexpr int kUsageQ = 20;
constexpr int kUsageW = 26;
constexpr int kUsageSpace = 44;

// A player at the keyboard and mouse of a running game, driven from the application's frame hook:
// one step at a time, each a test of the game's state run once a frame until it says it is done.
// A step waits for what the player would wait for (a screen to appear and stop sliding); it never
// sleeps. A step that is not done within its frames is a failure: the script notes it and closes
// the window, so the run ends instead of waiting for a player who is not there.
class PlayerScript {
public:
    using Step = std::function<bool()>;
    static constexpr int kStepFrames = 3000;
    // Frames the game may take to show a motion of the system pointer: the display reports it at
    // the next pump.
    static constexpr int kFollowFrames = 5;

    explicit PlayerScript(CGameApp& app) : m_app(app) {}

    // A step may take up to `frames` frames (a whole race's wait takes more than a screen's).
    void Add(const std::string& what, Step step, int frames = kStepFrames)
    {
        m_steps.push_back({what, std::move(step), frames});
    }

    // Installs the script as the application's frame hook.
    void Install()
    {
        m_app.frameHook = [this] { Frame(); };
    }

    bool Finished() const { return m_next >= m_steps.size(); }
    const std::string& Failure() const { return m_failure; }
    // The step the player was at, and the frames it had run, for a run that ended before the
    // script did; empty once every step is done.
    std::string Pending() const
    {
        return Finished() ? std::string() : m_steps[m_next].what + " (" + std::to_string(m_frames) + " frames in)";
    }

    // ---- what the steps are made of ----

    CPlane* Screen() const { return m_app.currentMode ? m_app.currentMode->currentScreen : nullptr; }

    // The point of the screen at a plane's own coordinates: planes sit relative to their parent.
    static GPoint OnScreen(const CPlane& plane, int x, int y)
    {
        float sx = static_cast<float>(x), sy = static_cast<float>(y);
        for (const CPlane* p = &plane; p; p = p->parent) {
            sx += p->posX;
            sy += p->posY;
        }
        return {static_cast<int>(sx), static_cast<int>(sy)};
    }
    static GPoint Centre(const CPlane& plane, const GRect& r)
    {
        return OnScreen(plane, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    }

    // The plane and the ones above it have reached their places (a sliding screen is not clicked).
    static bool Settled(const CPlane& plane)
    {
        for (const CPlane* p = &plane; p; p = p->parent)
            if (p->posX != p->targetX || p->posY != p->targetY || p->opening || p->closing) return false;
        return true;
    }

    void Key(int usage, bool down) { sys::InjectKey(m_app.window, usage, down); }
    void Tap(int usage)
    {
        Key(usage, true);
        Key(usage, false);
    }

    // Where the game's pointer points.
    GPoint Pointer() const
    {
        return m_app.currentMode ? m_app.currentMode->pointer.GetHotspotPosition() : GPoint{};
    }
    // The mouse moved by (dx, dy), as the player's hand moves it.
    void MovePointer(int dx, int dy)
    {
        // Where the system pointer is the mouse, the hand starts from where that really stands.
        const GPoint from = MousePosition();
        MoveMouseTo({from.x + dx, from.y + dy});
    }
    // The mouse put at a point of the window's client area (outside it too).
    void MoveMouseTo(GPoint at)
    {
        Mouse() = at;
        sys::InjectMouseMove(m_app.window, at.x, at.y);
    }
    // Where the mouse stands in the client area: the system pointer itself where that is the
    // mouse, else the last place given.
    GPoint MousePosition() const
    {
        int x = 0, y = 0;
        if (sys::kMouseReportsPosition && sys::GetCursorPosition(&x, &y))
            return {x - m_app.game.clientRect.x0, y - m_app.game.clientRect.y0};
        return Mouse();
    }
    void PressLeftButton(bool down) { sys::InjectMouseButton(m_app.window, 0, down, 1, Mouse().x, Mouse().y); }

    // Clicks the left button at a point as a player does: where the system pointer is the mouse
    // itself, the mouse goes there at once and the game's pointer must stand there a frame later;
    // elsewhere the game's pointer leads, moved by mouse motion as far each frame as it still is
    // from the point (the game scales motion by its mouse speed). Returns true once the click is
    // delivered; a pointer that does not stand where the mouse is fails the step.
    bool ClickAt(GPoint target)
    {
        CMode* mode = m_app.currentMode;
        if (!mode) return false;
        const GPoint at = mode->pointer.GetHotspotPosition();
        if (m_clickPhase == 0) {
            if (sys::kMouseReportsPosition) {
                MoveMouseTo(target);
                m_clickFrames = 0;
                m_clickPhase = 1;
                return false;
            }
            if (at.x != target.x || at.y != target.y) {
                MovePointer(target.x - at.x, target.y - at.y);
                return false;
            }
            m_clickPhase = 1;
        }
        if (m_clickPhase == 1) {
            if (at.x != target.x || at.y != target.y) {
                if (++m_clickFrames > kFollowFrames) Fail("the game's pointer does not stand where the mouse is");
                return false;
            }
            PressLeftButton(true);
            m_clickPhase = 2;
            return false;
        }
        PressLeftButton(false);
        m_clickPhase = 0;
        return true;
    }

    // A step that finds the game's pointer off the mouse ends the script with that failure.
    void Fail(const std::string& what)
    {
        if (!m_failure.empty()) return;
        m_failure = what + " (at: " + (m_next < m_steps.size() ? m_steps[m_next].what : std::string()) + ")";
        std::fprintf(stderr, "%s\n", m_failure.c_str());
        sys::InjectClose(m_app.window);
    }

    // Alt+Q, the game's own quit key.
    void PressQuit()
    {
        Key(sys::kUsageLeftAlt, true);
        Tap(kUsageQ);
        Key(sys::kUsageLeftAlt, false);
    }

private:
    void Frame()
    {
        // The driver's own blocks stay reachable to the end, and a report from it can name it.
        if (!m_driverKept && m_app.activeRend) {
            sys::GLKeepDriverLoaded();
            m_driverKept = true;
        }
#if defined(_WIN32)
        // The DirectInput mouse reads the device itself, which the pointer injected as window
        // messages never reaches: the game's window-message input takes them.
        if (m_app.activeRend && m_app.input.mode != INPUT_WIN) m_app.input.Start(INPUT_WIN);
#endif
        if (Finished()) return;
        if (!m_failure.empty()) {
            // Closing is asked again now and then: a box open at the time may have taken it.
            if (++m_frames % 100 == 0) sys::InjectClose(m_app.window);
            return;
        }
        Entry& step = m_steps[m_next];
        if (step.run()) {
            ++m_next;
            m_frames = 0;
            return;
        }
        if (++m_frames > step.frames) {
            m_failure = "the player gave up at: " + step.what;
            std::fprintf(stderr, "%s\n", m_failure.c_str());
            m_frames = 0;
            sys::InjectClose(m_app.window);
        }
    }

    struct Entry {
        std::string what;
        Step run;
        int frames;
    };
    CGameApp& m_app;
    std::vector<Entry> m_steps;
    size_t m_next = 0;
    std::string m_failure;
    int m_frames = 0;
    int m_clickPhase = 0;
    int m_clickFrames = 0;
    bool m_driverKept = false;
    // Where the injected pointer is: the platform's injection makes motion from the last point it
    // was given, which outlives this script (it starts where nothing has been injected yet).
    static GPoint& Mouse()
    {
        static GPoint at = {0, 0};
        return at;
    }
};

} // namespace apptest
