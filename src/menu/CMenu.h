#pragma once
#include <cstdint>

#include "gfx2d/CMode.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "menu/CMenuIds.h"

// The mode that runs the front end: it loads the menu's pictures and fonts, plays the menu music,
// draws the background, the title, the version label, the screen tree and the pointer, and hands
// every queued message to the screens first. One object serves one menu run; what comes after it
// (a race, the next menu run, the end of the program) is what the screens leave in the
// application state. While it exists it is the application's live menu.
class CMenu : public CMode {
public:
    explicit CMenu(GApp* app);
    ~CMenu() override;

    int OnMessage(const GMessage& message) override;
    // 40044 and 40045 are taken without effect; the rest are the shared commands.
    int OnCommand(int command) override;
    // Loads what the run needs, starts sound and music and opens the intro or the main menu.
    // 0 when a pixmap set or font cannot be had (error 34 is recorded).
    int Init() override;
    // Saves the pointer position, releases the pictures and fonts, stops sound, deletes the screens.
    int Shutdown() override;
    // One menu run: 1, or 0 when the run could not start.
    int Run() override;
    // One frame; 0 only when the renderer refused the scene.
    int Draw() override;

    // One turn of the run's loop: window messages, mouse, queued messages, clocks, screens, a
    // frame. 0 when the window was closed (the run then ends at once).
    int Frame();

    // The version label's format and its parts.
    static constexpr const char* kVersionFormat = "%s %s BPP: %d ";
    static constexpr const char* kVersion = "Version 5.0";

    GPicture background;
    GKeyframeImage title;
    GLabel versionLabel;

private:
    uint64_t m_frameTime = 0;
};
