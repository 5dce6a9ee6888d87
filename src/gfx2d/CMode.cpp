#include "gfx2d/CMode.h"

#include <cstdio>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GWidget.h"
#include "menu/CPlaneCar.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneDriver.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneInGame.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneLoading.h"
#include "menu/CPlaneMainMenu.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "menu/CPlaneNet.h"
#include "menu/CPlaneOptionList.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "menu/CPlaneServers.h"
#include "menu/CPlaneSound.h"
#include "menu/CPlaneTrack.h"
#include "render/GRend.h"
#include "sys/SysClock.h"
#include "sys/SysDir.h"

namespace {

// Message ids the mode base handles.
enum : int {
    kMsgQuit = 100,
    kMsgBack = 101,
    kMsgEnter = 102,
    kMsgFocusNext = 103,
    kMsgFocusPrevious = 104,
    kMsgKeyDown = 105,
    kMsgChar = 106,
    kMsgLeaveMode = 107,
    kMsgRedraw = 109,
    kMsgPointerMoved = 110,
    kMsgLeftButton = 111,
    kMsgRightButton = 112,
    kMsgFullRedraw = 113,
    kMsgSoundCopyEnded = 114,
    kMsgScreenshot = 123,
    kMsgTextCommitted = 151,
    kMsgDetachScreen = 3177,
    kMsgNetPoll = 3011,
    kMsgNetPlayerLost = 3012,
    kMsgNetCannotConnect = 3014,
    kMsgNetPlayerCannotConnect = 3020,
    kMsgNetServerClosed = 3021,
    kMsgNetServerCannotInit = 3022,
    kMsgNetConnectPoll = 3024,
    kMsgNetClientDisconnected = 3025,
    kMsgNetClientExited = 3026,
    kMsgNetClientCannotStart = 3027,
    kMsgNetBrowse = 3029,
    kMsgNetServersChanged = 3030,
    kMsgNetResendState = 3037,
    kMsgLeaveRace = 3251,
    kMsgReconnect = 3254,
};

struct PlaneKind {
    int id;
    const char* name;
    CPlane* (*create)(CGameApp* app);
};

template <class T>
CPlane* Make(CGameApp* app) { return new T(app); }
template <class T, int Arg>
CPlane* MakeWith(CGameApp* app) { return new T(app, Arg); }

const PlaneKind kPlaneKinds[] = {
    {1, "PLANE_MM_INTRO", MakeWith<CPlaneIntro, 1>},
    {2, "PLANE_MM_EXIT", MakeWith<CPlaneIntro, 0>},
    {3, "PLANE_MM_MAIN_MENU", Make<CPlaneMainMenu>},
    {5, "PLANE_MM_SINGLE_GAME_MODE", MakeWith<CPlaneOptionList, 5>},
    {7, "PLANE_MM_MULTI_MODE", MakeWith<CPlaneOptionList, 7>},
    {8, "PLANE_MM_MULTI_SERVER", Make<CPlaneServers>},
    {9, "PLANE_MM_MULTI_GAME_MODE", MakeWith<CPlaneOptionList, 9>},
    {10, "PLANE_MM_MULTI_NET", Make<CPlaneNet>},
    {11, "PLANE_MM_SCOREBOARD", Make<CPlaneScoreboard>},
    {12, "PLANE_MM_CAR", Make<CPlaneCar>},
    {13, "PLANE_MM_DRIVER", Make<CPlaneDriver>},
    {14, "PLANE_MM_TRACK", Make<CPlaneTrack>},
    {15, "PLANE_MM_READY_TO_GO", Make<CPlaneReadyToGo>},
    {16, "PLANE_MM_OPTIONS", MakeWith<CPlaneOptionList, 16>},
    {18, "PLANE_MM_GRAPHICS", Make<CPlaneGraphics>},
    {19, "PLANE_MM_SOUND", Make<CPlaneSound>},
    {20, "PLANE_MM_CONTROLS", Make<CPlaneControls>},
    {21, "PLANE_MM_LOADING", Make<CPlaneLoading>},
    {PLANE_MM_MESSAGEBOX_SMALL, "PLANE_MM_MESSAGEBOX_SMALL", MakeWith<CPlaneMessageBox, 0>},
    {PLANE_MM_MESSAGEBOX_BIG, "PLANE_MM_MESSAGEBOX_BIG", MakeWith<CPlaneMessageBox, 1>},
    {24, "PLANE_MM_IG", MakeWith<CPlaneInGame, 0>},
    {25, "PLANE_MM_MAIN1", MakeWith<CPlaneOptionList, 25>},
    {26, "PLANE_MM_IG", MakeWith<CPlaneInGame, 1>},
    {27, "PLANE_IG_MM_RESULTS1", Make<CPlaneResults>},
    {28, "PLANE_MM_IG_SCOREBOARD", MakeWith<CPlaneInGame, 2>},
};

} // namespace

CMode::CMode(CGameApp* application)
    : appState(&application->appState),
      pointer(application),
      app(application),
      resources(application),
      previousTick(sys::Milliseconds())
{
    app->currentMode = this;
}

CMode::~CMode()
{
    // Normally Shutdown has deleted the screen already; a mode never leaves one behind.
    delete currentScreen;
    currentScreen = nullptr;
    if (app->currentMode == this) app->currentMode = nullptr;
}

CPlane* CMode::CreatePlane(CGameApp* app, int id)
{
    for (const PlaneKind& kind : kPlaneKinds) {
        if (kind.id != id) continue;
        CPlane* plane = kind.create(app);
        LogRaport("New Plane %s %llx", kind.name,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(plane)));
        plane->typeId = id;
        return plane;
    }
    return nullptr;
}

int CMode::TranslateCommand(int command)
{
    switch (command) {
    case 40002: app->queue.Post(kMsgQuit); return 1;
    case 40005: app->queue.Post(kMsgScreenshot); return 1;
    case 40006: app->queue.Post(kMsgFocusNext); return 1;
    case 40007: app->queue.Post(kMsgFocusPrevious); return 1;
    case 40101: app->queue.Post(kMsgBack); return 1;
    default: return 0;
    }
}

int CMode::Init()
{
    LogRaport("Game initialization ...");
    return 1;
}

int CMode::Shutdown()
{
    delete currentScreen;
    currentScreen = nullptr;
    return 1;
}

int CMode::Run()
{
    app->queue.Clear();
    app->dirtyRects.Reset();
    return 1;
}

void CMode::Tick()
{
    uint64_t now = sys::Milliseconds();
    if (currentScreen) currentScreen->Update(static_cast<float>(now - previousTick) * 0.001f);
    previousTick = now;
}

int CMode::Draw()
{
    return 1;
}

void CMode::DelayMessages(uint64_t ms)
{
    if (ms) app->queue.DelayPending(ms);
}

void CMode::InitPointer()
{
    pointer.SetPixmap(1134);
    pointer.SetHotspot(3, 2);
    const GRect& screen = app->game.screenRect;
    // A stored position off the screen (another resolution, a damaged value) lands on its edge.
    auto onScreen = [](int v, int size) { return v < 0 ? 0 : (v > size ? size : v); };
    int x = onScreen(gc->config.GetInt("mouse", "xpos", 100), screen.Width());
    int y = onScreen(gc->config.GetInt("mouse", "ypos", 100), screen.Height());
    pointer.SetBounds(screen);
    pointer.SetPosition(x, y, 1);
}

int CMode::HandleInput(const GMessage& message)
{
    GMessageQueue& queue = app->queue;

    if (message.id == kMsgEnter && focusedEdit) {
        GWidget* edit = focusedEdit;
        edit->OnChar(13);
        edit->SetFocused(0);
        edit->Invalidate();
        queue.Post(kMsgRedraw);
        queue.PostObject(kMsgTextCommitted, edit);
        focusedEdit = nullptr;
        return 1;
    }

    if (currentScreen) {
        if (pendingScreen) {
            focusedEdit = nullptr;
            currentScreen->InvalidateAll();
            delete currentScreen;
            // Keys meant for the old screen must not act on the new one.
            queue.RemoveAll(kMsgEnter);
            queue.RemoveAll(kMsgBack);
            currentScreen = CreatePlane(app, pendingScreen);
            pendingScreen = 0;
            focusedEdit = nullptr;
            queue.Post(kMsgRedraw);
        }
        if (currentScreen && currentScreen->Dispatch(message)) return 1;
    } else if (pointer.IsVisible()) {
        pointer.Hide();
    }

    switch (message.id) {
    case kMsgPointerMoved: {
        pointer.MoveBy(static_cast<int>(message.arg1), static_cast<int>(message.arg2));
        int taken = 0;
        if (currentScreen) {
            GPoint hot = pointer.GetHotspotPosition();
            GPoint moved = pointer.LastMove();
            taken = currentScreen->OnMouseMove(&pointer, message, hot.x - moved.x, hot.y - moved.y);
        }
        if (pointer.GetPrimaryButton()) pointer.SetFrame(taken ? 2 : 1);
        if (pointer.IsVisible()) queue.Post(kMsgRedraw);
        return taken;
    }
    case kMsgLeftButton: {
        pointer.SetPrimaryButton(static_cast<int>(message.arg1));
        pointer.SetFrame(pointer.GetPrimaryButton() ? 1 : 0);
        if (currentScreen) {
            GPoint hot = pointer.GetHotspotPosition();
            if (currentScreen->OnLeftButton(&pointer, message, hot.x, hot.y) && pointer.IsVisible())
                queue.Post(kMsgRedraw);
        }
        return 0;
    }
    case kMsgRightButton:
        pointer.SetSecondaryButton(static_cast<int>(message.arg1));
        if (currentScreen) {
            GPoint hot = pointer.GetHotspotPosition();
            currentScreen->OnRightButton(&pointer, message, hot.x, hot.y);
        }
        return 0;
    case kMsgDetachScreen:
        LogRaport("Detach 0 %x", static_cast<unsigned>(message.arg1));
        if (currentScreen && currentScreen->typeId == message.arg1) {
            delete currentScreen;
            currentScreen = nullptr;
        }
        focusedEdit = nullptr;
        return 0;
    default:
        return 0;
    }
}

void CMode::ShowNetworkBox(int buttonSet, const char* text, int answer1, int answer2)
{
    CPlaneMessageBox* box = ShowMessageBox(app, currentScreen, 0, buttonSet, "Error", "%s", text);
    if (!box) return;
    box->SetAnswer(0, answer1, 0);
    if (answer2) box->SetAnswer(1, answer2, 0);
    if (!currentScreen) currentScreen = box;
}

std::string CMode::NextScreenshotName(int* number)
{
    char dir[GConfigBase::kValueSize];
    char path[GConfigBase::kValueSize];
    gc->config.GetString("Path", "dir", dir, sizeof dir, "");
    gc->config.GetString("screenShot", "path", path, sizeof path, "screens");
    *number = gc->config.GetInt("screenShot", "num", 0);

    // A drive letter (or, on Linux, a leading slash) makes the path absolute; otherwise it lies
    // below the data folder.
    bool absolute = (path[0] && path[1] == ':') || path[0] == '/' || path[0] == '\\';
    std::string folder = absolute ? std::string(path) : std::string(dir) + path;
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    sys::MakeFolders(folder.c_str());   // a failure shows when the capture writes the file

    char name[GConfigBase::kValueSize + 32];
    std::snprintf(name, sizeof name, "%s/screen%04d.bmp", folder.c_str(), *number);
    return name;
}

void CMode::TakeScreenshot()
{
    GRend* rend = app->activeRend;
    if (!rend) return;   // no display, nothing to capture
    rend->AllocCaptureBuffers(0);
    int number = 0;
    std::string file = NextScreenshotName(&number);
    // A shot that was not written keeps its number, so the files stay numbered without gaps.
    if (rend->SaveCapturedFrame(file.c_str(), 1)) gc->config.SetInt("screenShot", "num", number + 1);
    rend->CloseCapture();
}

int CMode::OnMessage(const GMessage& message)
{
    GMessageQueue& queue = app->queue;
    GNetSession& net = app->net;

    switch (message.id) {
    case kMsgQuit:
    case kMsgBack:
        appState->Set(kAppStateQuit);
        queue.Post(kMsgLeaveMode);
        break;
    case kMsgKeyDown:
        if (focusedEdit && (focusedEdit->IsType(kWidgetEditField) || focusedEdit->IsType(kWidgetRichText)))
            focusedEdit->OnKey(static_cast<int>(message.arg1), static_cast<int>(message.arg2));
        break;
    case kMsgChar:
        if (focusedEdit && (focusedEdit->IsType(kWidgetEditField) || focusedEdit->IsType(kWidgetRichText)))
            focusedEdit->OnChar(static_cast<int>(message.arg1));
        break;
    case kMsgLeaveMode:
        quit = 1;
        break;
    case kMsgRedraw:
        queue.RemoveAll(kMsgRedraw);   // the frame loop redraws anyway
        break;
    case kMsgFullRedraw:
        app->dirtyRects.InvalidateAll();
        Draw();
        app->dirtyRects.Reset();
        break;
    case kMsgSoundCopyEnded: {
        SoundHandle handle = static_cast<SoundHandle>((message.arg1 & 0xFFFF) | ((message.arg2 & 0xFFFF) << 16));
        if (GSoundVoice* voice = app->sound.FindVoice(handle)) voice->Stop();
        break;
    }
    case kMsgScreenshot:
        TakeScreenshot();
        break;

    case kMsgNetPoll:
        net.Poll();
        queue.PostDelayed(kMsgNetPoll, 100);
        break;
    case kMsgNetCannotConnect:
        ShowNetworkBox(kBoxButtonsYesNo, "Cannot connect to server. Do you want to connect again?", kMsgReconnect,
                       kMsgLeaveRace);
        break;
    case kMsgNetPlayerCannotConnect:
        queue.Post(kMsgNetPlayerLost);
        ShowNetworkBox(kBoxButtonsYesNo, "Player cannot connect to server. Do you want to reconnect?", kMsgReconnect,
                       kMsgLeaveRace);
        break;
    case kMsgNetServerClosed:
        ShowNetworkBox(kBoxButtonsOk, "Server closed down!", kMsgLeaveRace, 0);
        break;
    case kMsgNetServerCannotInit:
        ShowNetworkBox(kBoxButtonsOk, "Server cannot initialize level...", kMsgLeaveRace, 0);
        break;
    case kMsgNetConnectPoll:
        if (net.IsConnecting()) {
            net.PollConnect();
            queue.PostDelayed(kMsgNetConnectPoll, 200);
        }
        break;
    case kMsgNetClientDisconnected:
    case kMsgNetClientExited:
    case kMsgNetClientCannotStart: {
        if (!app->liveLevel) break;
        const char* text = message.id == kMsgNetClientDisconnected
                               ? "Client disconnected. No other players - do you want to finish game?"
                           : message.id == kMsgNetClientExited
                               ? "Client exited. No other players - do you want to finish game?"
                               : "Client cannot start game. No other players - do you want to finish game?";
        ShowNetworkBox(kBoxButtonsYesNo, text, kMsgLeaveRace, 0);
        break;
    }
    case kMsgNetBrowse:
        if (net.BrowseServers()) queue.Post(kMsgNetServersChanged);
        queue.PostDelayed(kMsgNetBrowse, 100);
        break;
    case kMsgNetResendState:
        if (net.mode == 1)
            net.ResendState();   // a client sends once; the poll ends here
        else
            queue.PostDelayed(kMsgNetResendState, 300);
        break;
    case kMsgReconnect:
        queue.CancelDelayed(kMsgNetConnectPoll);
        net.BeginConnect();
        queue.Post(kMsgNetConnectPoll);
        break;
    default:
        break;
    }
    return 1;
}
