#include "menu/CPlaneMainMenu.h"

#include <string>

#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GButton.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "menu/MenuSoundCheck.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceServices.h"

namespace {

constexpr int kArrowPixmap = 1132;
constexpr int kReadyArrowPixmap = 1133;
constexpr int kLargeMenuFont = 121;
constexpr float kTitleFadeSeconds = 0.5f;

// Leaving the game returns the player to whatever the system shows outside it.
#ifdef _WIN32
constexpr const char* kExitQuestion = "Do you really want to leave the game and return to Windows?";
#else
constexpr const char* kExitQuestion = "Do you really want to leave the game and return to the desktop?";
#endif

// The main choices in row order; the row shows the item of the current step selected.
enum { kItemSingle = 0, kItemMulti = 1, kItemScoreboard = 2, kItemOptions = 3, kItemExit = 4 };
struct MainItem {
    const char* text;
    int message;
};
const MainItem kMainItems[] = {
    {"Single Player Event", kMsgSinglePlayerEvent},
    {"Multiplayer Event", kMsgMultiplayerEvent},
    {"Scoreboard", kMsgScoreboardItem},
    {"Options", kMsgOptionsItem},
    {"Exit", kMsgExitItem},
};

} // namespace

CPlaneMainMenu::CPlaneMainMenu(GApp* application) : CPlane(application)
{
    m_row = new GTextRow(app, 789, 68, kAlignRight);
    m_row->SetCount(5);
    for (int i = 0; i < 5; ++i)
        m_row->SetItem(i, MenuText("main menu", kMainItems[i].text).c_str(), kMainItems[i].message);
    m_row->Select(-1);
    m_row->Layout();
    AddWidget(m_row, 0);

    m_title = new GLabel(app, {11, 487, 601, 559}, "", kAlignLeft | kAlignTop);
    m_title->SetFont(kLargeMenuFont, -1);
    m_title->SetColor(app->colorYellow);
    m_title->SetFocusable(1);
    m_titleFrame = new GKeyframeImage(app, m_title);
    AddWidget(m_titleFrame, 1);

    m_arrow = new GButton(app, kArrowPixmap, kMsgContinueArrow);
    m_arrow->MoveTo(693, 518, 0);
    m_arrow->Hide();
    AddWidget(m_arrow, 0);

    // The first menu of a run opens on the single-player list, whatever the last run played. Back
    // from a split-screen race the two players pick their next split-screen mode, as they did
    // this one's: the split screen's list of modes opens for them. Nothing is set up yet (the
    // race took the last set-up), so a main choice from there asks nothing; picking a mode on the
    // list starts the next set-up.
    const bool backFromRace = app->mainMenuShown != 0;
    app->mainMenuShown = 1;
    CDriverDatabase* db = Drivers();
    if (backFromRace && db && db->playType == kSplitScreen) {
        SeatSplitScreenPlayers();
        app->queue.Post(kMsgMultiGameModeStep);
    } else {
        app->queue.Post(kMsgSinglePlayerEvent);
    }
}

CPlaneMainMenu::~CPlaneMainMenu() = default;

CDriverDatabase* CPlaneMainMenu::Drivers() const
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? &race->Drivers() : nullptr;
}

bool CPlaneMainMenu::InNetworkSession() const
{
    const CDriverDatabase* db = Drivers();
    return db && db->playType == kNetworkPlay;
}

GNetSession* CPlaneMainMenu::Net() const
{
    auto* services = dynamic_cast<GNetServices*>(app);
    return services ? &services->Net() : nullptr;
}

void CPlaneMainMenu::NetLeaveServerAndStop()
{
    if (GNetSession* net = Net()) {
        net->LeaveServer();
        net->Stop();
    }
    // The session's periodic poll and server browse end with it; the next network set-up starts
    // them again.
    for (int poll : {kMsgNetServerPoll, kMsgNetBrowse}) {
        app->queue.CancelDelayed(poll);
        app->queue.RemoveAll(poll);
    }
}

void CPlaneMainMenu::NetStart()
{
    if (GNetSession* net = Net()) net->Start();
}

void CPlaneMainMenu::NetResetPlayers()
{
    if (GNetSession* net = Net()) net->ResetPlayers();
}

void CPlaneMainMenu::NetSetSetupStage(int stage)
{
    if (GNetSession* net = Net()) net->SetLocalPlayerValue(stage);
}

void CPlaneMainMenu::NetSetGameMode(int gameMode)
{
    if (GNetSession* net = Net()) net->gameMode = gameMode;
}

void CPlaneMainMenu::NetPublishTrackSetup()
{
    GNetSession* net = Net();
    CDriverDatabase* db = Drivers();
    if (!net || !db || db->playType != kNetworkPlay || net->mode != GNetSession::kModeServer) return;
    net->levelKey = db->levelKey;
    net->variantKey = db->variantKey;
    net->gameMode = db->gameMode;
    net->laps = db->lapsOption;
    net->reverse = db->reverse;
    net->wrecks = db->wrecksOption;
    net->SetLocalPlayerValue(4);   // a server sends its data to the clients with the stage
}

void CPlaneMainMenu::NetTakeServerSetup()
{
    GNetSession* net = Net();
    CDriverDatabase* db = Drivers();
    // A server posts the notice too when a computer joins; its own settings are the newer ones.
    if (!net || !db || !net->IsClient()) return;
    db->levelKey = net->levelKey;
    db->variantKey = net->variantKey;
    db->gameMode = net->gameMode;
    db->lapsOption = net->laps;
    db->reverse = net->reverse;
    db->wrecksOption = net->wrecks;
}

void CPlaneMainMenu::SetTitle(const char* text)
{
    m_title->SetText(text);
    m_title->Invalidate();
    m_titleFrame->FadeIn(kTitleFadeSeconds);
}

void CPlaneMainMenu::ShowArrow(int pixmap)
{
    if (m_arrow->GetPixmap() != pixmap) {
        m_arrow->SetPixmap(pixmap, kMsgContinueArrow);
        m_arrow->MoveTo(693, 518, 0);
    }
    m_arrow->Show();
}

void CPlaneMainMenu::HideArrow()
{
    m_arrow->Hide();
}

void CPlaneMainMenu::ResetSetup()
{
    CDriverDatabase* db = Drivers();
    if (db) {
        db->setUpInProgress = 0;
        db->ForgetOpponents();
    }
    NetLeaveServerAndStop();
    DeleteChildren();
    if (db) db->SetPlayerCount(1);
}

void CPlaneMainMenu::SeatSplitScreenPlayers()
{
    if (CDriverDatabase* db = Drivers()) {
        db->SetPlayerCount(2);
        db->currentPlayerSlot = 0;
        db->playType = kSplitScreen;
    }
}

void CPlaneMainMenu::OpenStep(int id, const std::string& title)
{
    DeleteChildren();
    if (!OpenChild(id, 0))
        LogWarning("Menu step: screen %d does not exist yet; only its title \"%s\" is shown", id, title.c_str());
    SetTitle(title.c_str());
    app->queue.Post(kMsgRedraw);
}

void CPlaneMainMenu::AskYesNo(const char* screen, const char* english, int answer)
{
    const std::string title = MenuText("message box", "Warning");
    const std::string text = MenuText(screen, english);
    CPlaneMessageBox* box = ShowMessageBox(app, this, 1, kBoxButtonsYesNo, title.c_str(), "%s", text.c_str());
    if (box) box->SetAnswer(0, answer, 0);
}

void CPlaneMainMenu::ConfirmReset(int answer)
{
    const CDriverDatabase* db = Drivers();
    if (db && db->setUpInProgress) {
        AskYesNo("drivers plane", "All current settings will be lost, do you want to continue?", answer);
        return;
    }
    GMessage m;
    m.id = answer;
    OnMessage(m);
}

void CPlaneMainMenu::QuitOrExitSplash()
{
    // A negative count is as good as none: no slideshow.
    if (gc->config.GetInt("menu", "splashEndCount", 1) > 0) {
        // The mode swaps its root only when it handles a message: post one, or the exit
        // pictures wait for whatever the player does next.
        if (mode) mode->pendingScreen = PLANE_MM_EXIT;
        app->queue.Post(kMsgRedraw);
        return;
    }
    app->queue.Post(kMsgMenuLeaveMode);
    app->appState.Set(kAppStateMenu);
    if (app->liveMenu) app->liveMenu->quit = 1;
    app->quitGame = 1;
}

int CPlaneMainMenu::OnMessage(const GMessage& message)
{
    CDriverDatabase* db = Drivers();
    const int id = message.id;

    switch (id) {
    case kMsgSinglePlayerEvent:
        ConfirmReset(kMsgSinglePlayerStart);
        return 1;
    case kMsgSinglePlayerStart:
        ResetSetup();
        HideArrow();
        OpenStep(PLANE_MM_SINGLE_GAME_MODE, MenuText("single game mode", "Select Mode"));
        m_row->Select(-1);
        return 1;
    case kMsgMultiplayerEvent:
        ConfirmReset(kMsgMultiplayerStart);
        return 1;
    case kMsgLeave:
        // A network box's leaving answer over the network set-up (the server closed down, could
        // not load, or this computer gave it up): there is no session to go on with. Its set-up
        // ends as the way back from the server list ends it, without a question: the session is
        // left and the player picks a network game afresh.
    case kMsgMultiplayerStart:
        ResetSetup();
        HideArrow();
        OpenStep(PLANE_MM_MULTI_MODE, MenuText("multi mode", "Select Multiplayer Mode"));
        m_row->Select(-1);
        return 1;
    case kMsgScoreboardItem:
        ConfirmReset(kMsgScoreboardStart);
        return 1;
    case kMsgScoreboardStart:
        ResetSetup();
        HideArrow();
        OpenStep(PLANE_MM_SCOREBOARD, MenuText("multi mode", "Scoreboard"));
        m_row->Select(kItemScoreboard);
        return 1;
    case kMsgOptionsItem:
        if (db && db->setUpInProgress)
            ConfirmReset(kMsgGraphicsTab);
        else
            app->queue.Post(kMsgGraphicsTab);
        return 1;
    case kMsgGraphicsTab:
        ResetSetup();
        HideArrow();
        OpenStep(PLANE_MM_GRAPHICS, MenuText("graphics plane", "Options - Graphics"));
        m_row->Select(kItemOptions);
        return 1;
    case kMsgSoundTab:
        if (SoundDeviceOrErrorBox(app, this)) {
            OpenStep(PLANE_MM_SOUND, MenuText("sound plane", "Options - Sound"));
            HideArrow();
        }
        return 1;
    case kMsgControlsTab:
        OpenStep(PLANE_MM_CONTROLS, MenuText("sound plane", "Options - Controls Setup"));
        HideArrow();
        return 1;
    case kMsgMenuBack:
    case kMsgExitItem:
        AskYesNo("Exit", kExitQuestion, kMsgExitConfirmed);
        return 1;
    case kMsgExitConfirmed:
        ResetSetup();
        HideArrow();
        m_row->Select(kItemExit);
        QuitOrExitSplash();
        return 1;
    case kMsgDriverStep:
        OpenStep(PLANE_MM_DRIVER, MenuText("drivers plane", "Select Driver"));
        ShowArrow(kArrowPixmap);
        return 1;
    case kMsgGatherStep:
        OpenStep(PLANE_MM_MULTI_NET, MenuText("net plane", "Gather Players"));
        NetSetSetupStage(3);
        if (db && db->hostFlag)
            ShowArrow(kArrowPixmap);
        else
            HideArrow();
        return 1;
    case kMsgSplitScreen:
        SeatSplitScreenPlayers();
        if (db) db->setUpInProgress = 1;
        app->queue.Post(kMsgMultiGameModeStep);
        return 1;
    case kMsgNetworkEntry:
        if (db) db->playType = kNetworkPlay;
        app->queue.Post(kMsgDriverStep);
        return 1;
    case kMsgServersStep:
        app->queue.Post(kMsgNetBrowse);
        NetStart();
        OpenStep(PLANE_MM_MULTI_SERVER, MenuText("gamemodes", "Start Network Mode"));
        ShowArrow(kArrowPixmap);
        return 1;
    case kMsgMultiGameModeStep:
        if (InNetworkSession()) {
            db->hostFlag = 1;
            NetResetPlayers();
            NetSetSetupStage(1);
            app->queue.Post(kMsgNetServerPoll);
            OpenStep(PLANE_MM_MULTI_GAME_MODE, MenuText("gamemodes", "Select Network Mode"));
        } else {
            OpenStep(PLANE_MM_MULTI_GAME_MODE, MenuText("gamemodes", "Select Splitscreen Mode"));
        }
        HideArrow();
        return 1;
    case kMsgCarStep: {
        const CDriverRecord* driver = db ? db->GetPlayerDriver(db->currentPlayerSlot) : nullptr;
        if (db && db->playType == kSplitScreen)
            OpenStep(PLANE_MM_CAR, MenuFormat("drivers plane", "Select Car for %s", driver ? driver->name.c_str() : ""));
        else
            OpenStep(PLANE_MM_CAR, MenuText("drivers plane", "Select Car"));
        if (InNetworkSession()) {
            NetSetGameMode(db->gameMode);
            NetSetSetupStage(2);
        }
        ShowArrow(kArrowPixmap);
        return 1;
    }
    case kMsgTrackStep:
        NetPublishTrackSetup();
        OpenStep(PLANE_MM_TRACK, MenuText("track plane", "Select Track"));
        ShowArrow(kArrowPixmap);
        if (InNetworkSession()) NetSetSetupStage(4);
        return 1;
    case kMsgReadyStep:
        OpenStep(PLANE_MM_READY_TO_GO, MenuText("ready to go plane", "Ready To GO!!"));
        ShowArrow(kReadyArrowPixmap);
        if (InNetworkSession()) NetSetSetupStage(5);
        return 1;
    case kMsgPlayerDriverStep:
        OpenStep(PLANE_MM_DRIVER, MenuText("drivers plane", db && db->currentPlayerSlot == 1 ? "Select 2nd Driver"
                                                                                              : "Select 1st Driver"));
        ShowArrow(kArrowPixmap);
        return 1;
    case kMsgPublishTrackSetup:
        NetPublishTrackSetup();
        return 1;
    case kMsgNetServerData:
        if (InNetworkSession()) NetTakeServerSetup();
        return 1;
    case GNetSession::kNoticeRaceStarting:
        // A client waits on the gather-players screen until the server starts the race.
        if (InNetworkSession() && Net() && Net()->IsClient()) {
            // The set-up has become a race: back from it, the main menu has nothing to ask about.
            db->setUpInProgress = 0;
            app->appState.Set(kAppStateClientRace);
            app->queue.Post(kMsgMenuLeaveMode);
        }
        return 1;
    default:
        break;
    }

    if (id >= kMsgFreeRun && id <= kMsgRududAdozEvov) {
        if (db) {
            db->gameMode = id - kMsgCircuitRace;
            db->playType = kSinglePlayer;
            db->setUpInProgress = 1;
        }
        app->queue.Post(kMsgDriverStep);
        return 1;
    }
    if (id >= kMsgMultiCircuitRace && id <= kMsgMultiRududAdozEvov) {
        if (db) {
            db->gameMode = id - kMsgMultiCircuitRace;
            // Back from a split-screen race the list opened with nothing set up: the mode the
            // players pick starts their next set-up (the driver screen's way back needs it).
            if (db->playType == kSplitScreen) db->setUpInProgress = 1;
        }
        app->queue.Post(db && db->playType == kSplitScreen ? kMsgPlayerDriverStep : kMsgCarStep);
        return 1;
    }
    return 0;
}
