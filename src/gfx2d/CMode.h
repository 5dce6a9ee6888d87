#pragma once
#include <cstdint>
#include <string>

#include "core/GMessageQueue.h"
#include "gfx2d/GMousePointer.h"
#include "gfx2d/GResourceList.h"

class CGameApp;
class CPlane;
class GAppState;
class GWidget;

// Screen type ids the mode base itself needs (the message boxes of the network notices).
constexpr int PLANE_MM_MESSAGEBOX_SMALL = 22;
constexpr int PLANE_MM_MESSAGEBOX_BIG = 23;

// Base of the two top-level modes, the menu and the race: the mouse pointer, the current screen
// with the screen factory, the graphic resources kept loaded, and the handling of input and
// application messages that both modes share. While a mode exists it is the application's current
// mode. The current screen is replaced only between two messages (through the pending screen id),
// so a screen never deletes itself while it handles a message.
class CMode {
public:
    explicit CMode(CGameApp* app);
    virtual ~CMode();
    CMode(const CMode&) = delete;
    CMode& operator=(const CMode&) = delete;

    // Pointer, screens and the screen switch; 1 when the message was consumed.
    virtual int HandleInput(const GMessage& message);
    // The shared application messages; always 1.
    virtual int OnMessage(const GMessage& message);
    // Accelerator commands; 1 when handled. Modes use TranslateCommand for the shared ones.
    virtual int OnCommand(int command) = 0;
    virtual int Init();
    virtual int Shutdown();
    virtual int Run();
    virtual void Tick();
    virtual int Draw();
    virtual void DelayMessages(uint64_t ms);

    // The pointer at mouse/xpos, mouse/ypos, kept on the screen.
    void InitPointer();
    // 40002 quit, 40005 screenshot, 40006 / 40007 focus next / previous, 40101 back.
    int TranslateCommand(int command);
    // The screen factory: the screen of that type id, or null for an id without a screen.
    static CPlane* CreatePlane(CGameApp* app, int id);
    // The file the next screenshot goes to, numbered by screenShot/num (given back in `number`);
    // makes the folder exist. The number is used up by TakeScreenshot once the shot is written.
    std::string NextScreenshotName(int* number);

    GAppState* appState;
    GMousePointer pointer;
    GWidget* focusedEdit = nullptr;   // the text field being edited, or null
    CGameApp* app;
    CPlane* currentScreen = nullptr;  // owned
    int pendingScreen = 0;            // replaces the current screen at the next message; 0 none
    int quit = 0;                     // ends the mode's run
    GResourceList resources;
    uint64_t previousTick;

private:
    void ShowNetworkBox(int buttonSet, const char* text, int answer1, int answer2);
    void TakeScreenshot();
};
