#pragma once
#include <string>

#include "gfx2d/CPlane.h"
#include "gfx2d/GMousePointer.h"

class GKeyframeImage;
class GLabel;
class GPicture;

// The root of the screens over a running race: the race opens it on Esc (the in-race menu list),
// at the end of a race (the results) or for the scoreboard. It lays the menu's background and
// title over the race, scaled from the 800 x 600 canvas to the display, and holds the world still
// while it lives. Its message handler opens the in-race lists, options and results as its one
// child and carries out Back, Restart, Leave and Quit.
class CPlaneInGame : public CPlane {
public:
    enum Form { kFormMenu = 0, kFormResults = 1, kFormScoreboard = 2 };

    CPlaneInGame(GApp* app, int form);
    ~CPlaneInGame() override;

    int OnMessage(const GMessage& message) override;

    int GetForm() const { return m_form; }
    GPicture* Background() const { return m_background; }
    GKeyframeImage* TitleFrame() const { return m_titleFrame; }
    GLabel* StepTitle() const { return m_title; }

private:
    // Closes the child screens and opens screen `id` as the only one, with that title.
    void OpenTitled(int id, const std::string& title);
    void SetWorldActive(int on);
    // The in-race screens close; the race goes on (and restarts when `restart`).
    void Close(bool restart);
    // The race ends and the menu runs again; with `quitProgram` the program ends instead.
    void LeaveRace(bool quitProgram);
    // The player leaves its network session by its own choice: this computer says goodbye now and
    // hears nothing more of its server, and news of the session not yet shown is dropped.
    void LeaveSession();
    void AskTryAgain();
    // The menus' music under the screens after the finish; stopped again when they close.
    void PlayMusic(bool on);

    int m_form;
    GPointerShownWhile m_pointerShown;   // the race drives without a pointer; its screens have one
    bool m_musicPlaying = false;
    GPicture* m_background = nullptr;
    GKeyframeImage* m_titleFrame = nullptr;
    GLabel* m_title = nullptr;
};
