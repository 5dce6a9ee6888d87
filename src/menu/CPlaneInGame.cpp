/*
 * Runs the screens over a race by turning queued messages into child screens and race commands.
 * The constructor builds the background and title, stops the world and, for two of its forms,
 * posts itself the message that opens the first screen. From then on OnMessage decides: OpenTitled
 * swaps the one child, Close hands control back to the race, and LeaveRace ends it by setting quit
 * flags that other code acts on. The world stays stopped until Close starts it, so a new way back
 * into the race has to go through Close.
 */
#include "menu/CPlaneInGame.h"

#include <string>

#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "menu/CInRaceCanvas.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "menu/MenuSoundCheck.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "sound/GMusicStream.h"
#include "sound/GSoundServices.h"
#include "world/GWorld.h"
#include "world/GWorldServices.h"

namespace {

// Posted by Close and not handled in OnMessage below, where it would fall to the default.
constexpr int kMsgRaceRestart = 3200;

} // namespace

// Without a mode there is no pointer to hold, so the member is given null.
CPlaneInGame::CPlaneInGame(GApp* application, int form)
    : CPlane(application), m_form(form), m_pointerShown(mode ? &mode->pointer : nullptr)
{
    m_background = new GPicture(app, InRaceBackground(app), 0, 0);
    AddWidget(m_background, 0);

    m_titleFrame = NewTitleFrame(app);
    m_titleFrame->MoveTo(106, 72, 0);
    AddWidget(m_titleFrame, 1);

    m_title = NewStepTitle(app, "");
    AddWidget(m_title, 0);

    // The screens are laid out on the menu's canvas; over a race they fill the display.
    ScaleToDisplay(this);

    // The menu and results forms go through the queue, so OpenTitled runs from OnMessage after
    // construction has finished. The scoreboard is opened directly and leaves the title empty.
    switch (m_form) {
    case kFormMenu: app->queue.Post(kMsgInGameMenu); break;
    case kFormResults: app->queue.Post(kMsgRaceResults); break;
    case kFormScoreboard:
        if (!OpenChild(PLANE_MM_SCOREBOARD, 0))
            LogWarning("In-race screen: screen %d does not exist yet", PLANE_MM_SCOREBOARD);
        break;
    default: LogWarning("In-race screen: form %d does not exist; it opens empty", m_form); break;
    }
    SetWorldActive(0);
    // The race's own sounds fade out under the screens; after the finish the menus' music plays
    // under the results, the scoreboard and the question that follows.
    if (m_form != kFormMenu) PlayMusic(true);
}

CPlaneInGame::~CPlaneInGame()
{
    // The flag is set only when Play reported success, so a screen that started no music does not
    // stop the stream.
    if (m_musicPlaying) PlayMusic(false);
}

void CPlaneInGame::PlayMusic(bool on)
{
    // The services are found by asking the application whether it implements them; one without
    // sound leaves the flag false.
    auto* sound = dynamic_cast<GSoundServices*>(app);
    if (!sound) return;
    if (on) {
        m_musicPlaying = sound->Music().Play(kMenuMusicTrack, 0) != 0;
    } else {
        sound->Music().Stop();
        m_musicPlaying = false;
    }
}

void CPlaneInGame::SetWorldActive(int on)
{
    if (auto* services = dynamic_cast<GWorldServices*>(app)) services->World().SetActive(on);
}

void CPlaneInGame::OpenTitled(int id, const std::string& title)
{
    // The old child goes first, which keeps the rule of one child. If the new screen cannot be
    // opened, the title is still set, so the player sees which step was meant.
    DeleteChildren();
    if (!OpenChild(id, 0))
        LogWarning("In-race screen: screen %d does not exist yet; only its title \"%s\" is shown", id, title.c_str());
    m_title->SetText(title.c_str());
    m_title->Invalidate();
    app->queue.Post(kMsgRedraw);
}

void CPlaneInGame::Close(bool restart)
{
    SetWorldActive(1);
    // Detaching is posted, not done here, because Close runs inside this plane's own handler. The
    // restart is posted after it.
    app->queue.Post(kMsgDetach, typeId);
    if (restart) app->queue.Post(kMsgRaceRestart);
}

void CPlaneInGame::LeaveRace(bool quitProgram)
{
    app->queue.Post(kMsgMenuLeaveMode);
    app->appState.Set(kAppStateMenu);
    // The live level may be null. The world is not started again on this path, as no race goes on.
    if (app->liveLevel) app->liveLevel->quit = 1;
    if (quitProgram) app->quitGame = 1;
}

void CPlaneInGame::LeaveSession()
{
    auto* services = dynamic_cast<GNetServices*>(app);
    if (!services) return;
    // Its server closing as the other player leaves too is no news for a computer that has left:
    // it would stand over the menus this one goes to, and its OK take the player elsewhere.
    services->Net().LeaveServer();
    // The notices are removed after leaving, so one that was queued up to that moment goes too.
    for (int notice : {GNetSession::kNoticeDropped, GNetSession::kNoticeServerClosed,
                       GNetSession::kNoticeServerInitError})
        app->queue.RemoveAll(notice);
}

void CPlaneInGame::AskTryAgain()
{
    DeleteChildren();
    const std::string title = MenuText("ingame menu", "Play Again");
    const std::string text = MenuText("ingame menu", "Would you like to try again?");
    // The text passes through "%s", so a percent sign in a translation is not read as a format.
    CPlaneMessageBox* box = ShowMessageBox(app, this, 1, kBoxButtonsYesNo, title.c_str(), "%s", text.c_str());
    if (!box) return;
    // Answer 0 is Yes and restarts; answer 1 is No and leaves by way of LeaveSession.
    box->SetAnswer(0, kMsgInGameRestart, 0);
    box->SetAnswer(1, kMsgInGameLeave, 0);
}

int CPlaneInGame::OnMessage(const GMessage& message)
{
    switch (message.id) {
    case kMsgInGameMenu:
        OpenTitled(PLANE_MM_MAIN1, MenuText("ingame menu", "In-game menu"));
        return 1;
    case kMsgRaceResults:
        OpenTitled(PLANE_IG_MM_RESULTS1, MenuText("ingame menu", "Race Results"));
        return 1;
    case kMsgScoreboardItem:
        OpenTitled(PLANE_MM_SCOREBOARD, MenuText("ingame menu", "Scoreboard"));
        return 1;
    case kMsgOptionsItem:
    case kMsgInGameConfig:
        OpenTitled(PLANE_MM_GRAPHICS, MenuText("options", "Configure Options"));
        return 1;
    case kMsgGraphicsTab:
        OpenTitled(PLANE_MM_GRAPHICS, MenuText("graphics plane", "Options - Graphics"));
        return 1;
    case kMsgSoundTab:
        // When the check fails OpenTitled is not reached, so the current child stays; the message
        // still counts as handled.
        if (SoundDeviceOrErrorBox(app, this)) {
            OpenTitled(PLANE_MM_SOUND, MenuText("sound plane", "Options - Sound"));
        }
        return 1;
    case kMsgControlsTab:
        OpenTitled(PLANE_MM_CONTROLS, MenuText("sound plane", "Options - Controls Setup"));
        return 1;
    case kMsgInGameBack:
        Close(false);
        return 1;
    case kMsgInGameRestart:
        Close(true);
        return 1;
    case kMsgInGameLeave:
        LeaveSession();
        LeaveRace(false);
        return 1;
    // Unlike kMsgInGameLeave, this ends the race without touching the network session.
    case kMsgLeave:
        LeaveRace(false);
        return 1;
    case kMsgInGameQuit:
        // A negative count is as good as none: no slideshow.
        if (gc->config.GetInt("menu", "splashEndCount", 1) > 0) {
            // The race swaps its root only when it handles a message: post one.
            if (app->liveLevel) app->liveLevel->pendingScreen = PLANE_MM_EXIT;
            app->queue.Post(kMsgRedraw);
        } else {
            // With no pictures to show the program ends at once; otherwise the quit flags are left
            // alone here.
            LeaveRace(true);
        }
        return 1;
    case kMsgTryAgain:
        AskTryAgain();
        return 1;
    default:
        return 0;
    }
}
