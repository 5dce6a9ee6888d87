#pragma once
#include <cstdint>
#include <string>

#include "core/GMessageQueue.h"
#include "gfx2d/GMousePointer.h"
#include "gfx2d/GResourceList.h"

class GApp;
class CPlane;
class GAppState;
class GWidget;

// Screen type ids the mode base itself needs (the message boxes of the network notices).
constexpr int PLANE_MM_MESSAGEBOX_SMALL = 22;
constexpr int PLANE_MM_MESSAGEBOX_BIG = 23;
// The exit pictures, which end the program: no news is shown over them.
constexpr int PLANE_MM_EXIT = 2;

// The leaving message: the answer of every network box that ends this computer's part in its
// session ("Server closed down!", No to connecting again), and the race's own ways out to the
// menus. The race or its load ends for the menus; the menus' network set-up ends for the list
// where a network game is chosen. Either way this computer leaves its session.
constexpr int kMsgLeave = 3251;

// Base of the two top-level modes, the menu and the race: the mouse pointer, the current screen
// with the screen factory, the graphic resources kept loaded, and the handling of input and
// application messages that both modes share. While a mode exists it is the application's current
// mode. The current screen is replaced only between two messages (through the pending screen id),
// so a screen never deletes itself while it handles a message.
class CMode {
public:
    explicit CMode(GApp* app);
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
    // Whether this mode has a race on screen: loaded and no longer behind its loading screen. The
    // network's questions about a race wait for it.
    virtual bool ShowsRace() const { return false; }

    // Once a frame after the screens' update: where screens opened, closed or moved since the
    // last look, what stands under the pointer lights up (and what it left goes out) as though
    // the pointer had moved there, so an item under it is lit at once, not at its next move.
    void RefreshHover();
    // The pointer at mouse/xpos, mouse/ypos, kept on the screen; where the platform's mouse is the
    // system pointer itself, where that stands.
    void InitPointer();
    // 40002 quit, 40005 screenshot, 40006 / 40007 focus next / previous, 40101 back.
    int TranslateCommand(int command);
    // The screen factory: the screen of that type id, or null for an id without a screen.
    static CPlane* CreatePlane(GApp* app, int id);
    // The table behind CreatePlane: the screen of a type id with its name for the log, or null.
    // The menus hold it (menu/CPlaneFactory.h); the application shell installs it.
    using PlaneFactory = CPlane* (*)(GApp* app, int id, const char** name);
    static void SetPlaneFactory(PlaneFactory factory);
    // The file the next screenshot goes to, numbered by screenShot/num (given back in `number`);
    // makes the folder exist. The number is used up by TakeScreenshot once the shot is written.
    std::string NextScreenshotName(int* number);

    GAppState* appState;
    GMousePointer pointer;
    GWidget* focusedEdit = nullptr;   // the text field being edited, or null
    GApp* app;
    CPlane* currentScreen = nullptr;  // owned
    int pendingScreen = 0;            // replaces the current screen at the next message; 0 none
    int quit = 0;                     // ends the mode's run
    GResourceList resources;
    uint64_t previousTick;

    // A message box over the current screen whose buttons post answer1 and answer2. While a box
    // stands (a question the player has not answered yet), it waits for the answer instead: a
    // box opened beside another is drawn under it, and the keys meant for the question would
    // answer it.
    void ShowNetworkBox(int buttonSet, const char* text, int answer1, int answer2, const char* title = "Error");
    // Once a frame, after the messages: the first network box that waited is shown once no box
    // stands, unless the program is ending (the exit pictures, or the end itself).
    void ShowWaitingBox();
    // Whether a message box stands in the current screen's tree, answered or not (an answered
    // one goes at the next message, with its answer behind it).
    bool BoxOpen() const;

private:
    void TakeScreenshot();
    uint32_t m_screenChangesSeen = 0;   // the application's screen changes at the last RefreshHover
    static PlaneFactory s_planeFactory;
};
