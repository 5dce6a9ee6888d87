#pragma once
#include <string>

#include "gfx2d/CPlane.h"

class CDriverDatabase;
class GButton;
class GKeyframeImage;
class GLabel;
class GNetSession;
class GTextRow;

// The root screen of every menu run after the intro: the five main choices, the title of the
// current step and the continue arrow. Its message handler drives the whole front end: each step
// of the race set-up is one child screen, opened in place of the previous one when a message
// names the next step. The choices themselves are kept in the driver database's menu settings,
// so they outlive the menu run.
class CPlaneMainMenu : public CPlane {
public:
    explicit CPlaneMainMenu(GApp* app);
    ~CPlaneMainMenu() override;

    int OnMessage(const GMessage& message) override;

    GTextRow* ChoiceRow() const { return m_row; }
    GLabel* StepTitle() const { return m_title; }
    GKeyframeImage* TitleFrame() const { return m_titleFrame; }
    GButton* ContinueArrow() const { return m_arrow; }

private:
    // Clears the set-up, leaves any network session, closes the step screens, one player.
    void ResetSetup();
    // Two players at a split screen, the first one's turn; starts no set-up.
    void SeatSplitScreenPlayers();
    // Closes the step screens and opens screen `id` as the only one, with that title.
    void OpenStep(int id, const std::string& title);
    void SetTitle(const char* text);
    void ShowArrow(int pixmap);
    void HideArrow();
    // A Yes/No warning under the deepest step screen; Yes posts `answer`, No only closes it.
    void AskYesNo(const char* screen, const char* english, int answer);
    // Asks before a set-up in progress is thrown away; without one acts on `answer` at once.
    void ConfirmReset(int answer);
    void QuitOrExitSplash();
    CDriverDatabase* Drivers() const;
    bool InNetworkSession() const;

    // What the network session does in the flow (nothing without one).
    GNetSession* Net() const;
    void NetLeaveServerAndStop();
    void NetStart();
    void NetResetPlayers();
    // The stage of the session and of this computer's players; a server tells its clients.
    void NetSetSetupStage(int stage);
    void NetSetGameMode(int gameMode);
    // On the server of a network session: the track set-up goes to the session and the clients.
    void NetPublishTrackSetup();
    // The server's race settings, as they arrived, become this computer's.
    void NetTakeServerSetup();

    GTextRow* m_row = nullptr;
    GLabel* m_title = nullptr;              // owned by m_titleFrame
    GKeyframeImage* m_titleFrame = nullptr;
    GButton* m_arrow = nullptr;
};
