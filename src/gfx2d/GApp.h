#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/GAppBase.h"
#include "core/GMath.h"
#include "gfx2d/GDirtyRects.h"
#include "gfx2d/GMessageList.h"
#include "gfx2d/GraphicServer.h"

class CMode;
class GRend;
struct GMessage;

// A network box that came while the player had a question open. It waits for the answer, so that
// the question's answer does what its own box says and the news is seen after it.
struct GWaitingBox {
    int buttonSet = 0;
    std::string text;
    int answer1 = 0;
    int answer2 = 0;
    std::string title;
};

// The application object as screens, widgets and modes see it: the foundation's services plus the
// 2D graphics, the dirty rectangles, the message list, the menu colours and the live modes. What
// only higher folders own (the display start, sound, the network session) is reached through the
// hooks below, which the application shell implements; a bare GApp (tests) answers them with
// nothing.
class GApp : public GAppBase {
public:
    GApp();
    ~GApp() override;

    // The screen the started display reports ({0, 0, width, height}).
    virtual GRect ScreenRect() const { return GRect{}; }
    // The main window's client area in screen coordinates, and whether the game runs in a window.
    virtual GRect ClientRect() const { return GRect{}; }
    virtual int Windowed() const { return 0; }
    // Starts the display for a menu run (menu 1) or a race (0); 1 when a renderer started.
    virtual int StartDisplay(int menu) { return 0; }
    // Stops the active renderer, if any; 1.
    virtual int StopDisplay() { return 1; }
    // Blinking elements switch on and off instead of pulsing (the game parameter BLINK_BIN).
    virtual int BlinkBinary() const { return 0; }
    // Plays a sound of the interface (menu clicks) at the listener, without position.
    virtual void PlayInterfaceSound(int soundId) {}
    // The application messages of the services above the modes (network session, sound copies)
    // that every mode shares; called by the mode base for each such message.
    virtual void OnServiceMessage(CMode& mode, const GMessage& message) {}
    // Colour depth of the started display (0 without one).
    virtual int BitsPerPixel() const { return 0; }
    // Advances the frame clock (and the simulation clock of a live race); the milliseconds.
    virtual uint64_t UpdateClock() { return 0; }
    // Mutes the sound once the player has left the game alone long enough.
    virtual void CheckIdle() {}

    // Every pixmap archive of the data files into the GraphicServer (their 32-bit sets); 0 at
    // the first that does not load.
    int LoadPixmapArchives();

    GraphicServer graphics;
    GDirtyRects dirtyRects;
    GMessageList messageList;

    // What is live: the active renderer and the current mode (null outside a display / mode); the
    // menu and race modes register themselves while they exist.
    GRend* activeRend = nullptr;
    CMode* currentMode = nullptr;
    CMode* liveLevel = nullptr;
    CMode* liveMenu = nullptr;

    int fastStart = 0;          // one race without the menus: screens skip their slides
    int randomVariant = 0;      // 0..2, chooses among background and HUD pixmap sets
    int showVersion = 0;        // misc/showVersion: the menu draws its version label
    int displayType = 0;        // the started back end: 1 Direct3D, else OpenGL
    // Counts the screens opened, closed or moved: the mode then lights up what stands under a
    // pointer that stood still meanwhile.
    uint32_t screenChanges = 0;
    // Set by the main menu screen: later menu runs open on it and skip the intro pictures.
    int mainMenuShown = 0;
    // Ends the alternation of menus and races once the current mode has ended (the exit pictures,
    // "Exit" without them).
    int quitGame = 0;
    // Network boxes waiting, in the order they came, for the player's open question to be
    // answered. The application keeps them, not the mode: the answer may end the mode (a race
    // left for the menus), and the next mode shows them.
    std::vector<GWaitingBox> waitingBoxes;
    // Menu colours: the first four have defaults here, all are read from section menu at start-up.
    GColor24 colorWhite{}, colorGrey{}, colorYellow{}, colorDarkYellow{}, colorRed{};
    GColor24 colorButtonNormal{}, colorButtonMouseUnder{}, colorButtonClicked{}, colorButtonSelected{};
};
