#include "gfx2d/CMode.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx2d/GApp.h"
#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GWidget.h"
#include "gfx2d/CPlaneMessageBox.h"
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
    kMsgScreenshot = 123,
    kMsgTextCommitted = 151,
    kMsgDetachScreen = 3177,
};

} // namespace

CMode::CMode(GApp* application)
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

CMode::PlaneFactory CMode::s_planeFactory = nullptr;

void CMode::SetPlaneFactory(PlaneFactory factory)
{
    s_planeFactory = factory;
}

CPlane* CMode::CreatePlane(GApp* app, int id)
{
    const char* name = nullptr;
    CPlane* plane = s_planeFactory ? s_planeFactory(app, id, &name) : nullptr;
    if (!plane) return nullptr;
    LogRaport("New Plane %s %llx", name ? name : "", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(plane)));
    plane->typeId = id;
    return plane;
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
    // The next mode's pointer starts where this one's was left: a menu opened after a race stands
    // where the player left the race, not where the pointer was before it.
    GPoint at{};
    pointer.GetPosition(at);
    gc->config.SetInt("mouse", "xpos", at.x);
    gc->config.SetInt("mouse", "ypos", at.y);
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
    ShowWaitingBox();
    RefreshHover();
}

void CMode::RefreshHover()
{
    if (m_screenChangesSeen == app->screenChanges) return;
    m_screenChangesSeen = app->screenChanges;
    if (!currentScreen) return;
    const GPoint hot = pointer.GetHotspotPosition();
    currentScreen->OnPointerStill(&pointer, hot.x, hot.y);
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
    const GRect screen = app->ScreenRect();
    // A stored position off the screen (another resolution, a damaged value) lands on its edge.
    auto onScreen = [](int v, int size) { return v < 0 ? 0 : (v > size ? size : v); };
    int x = onScreen(gc->config.GetInt("mouse", "xpos", 100), screen.Width());
    int y = onScreen(gc->config.GetInt("mouse", "ypos", 100), screen.Height());
    pointer.SetBounds(screen);
    // Where the system pointer is the player's own, the pointer starts where it stands: menus and
    // races alike, so it never jumps when one follows the other.
    if (pointer.PlaceAtSystemCursor()) return;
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
        // Argument 2 tells the commit by Enter from a focus that moved on (103, 104), which posts
        // 151 too: a text-entry box takes only the first as its OK.
        queue.PostObject(kMsgTextCommitted, edit, kMsgEnter);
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
        if (message.flag & kMsgPointerAt) {
            // The system pointer's place is known: the pointer stands there, whatever came before.
            GPoint hot = pointer.GetHotspotPosition();
            pointer.MoveBy(PointerAtX(message) - hot.x, PointerAtY(message) - hot.y);
        } else {
            pointer.MoveBy(static_cast<int>(message.arg1), static_cast<int>(message.arg2));
        }
        int taken = 0;
        if (currentScreen) {
            GPoint hot = pointer.GetHotspotPosition();
            GPoint moved = pointer.LastMove();
            // A pointer that stands where the system pointer is may jump across the screen in one
            // move: what lights up is what it stands on now, not what it left.
            if (message.flag & kMsgPointerAt) moved = {0, 0};
            taken = currentScreen->OnMouseMove(&pointer, message, hot.x - moved.x, hot.y - moved.y);
        }
        if (pointer.GetPrimaryButton()) pointer.SetFrame(taken ? 2 : 1);
        if (pointer.IsDrawn()) queue.Post(kMsgRedraw);
        return taken;
    }
    case kMsgLeftButton: {
        pointer.SetPrimaryButton(static_cast<int>(message.arg1));
        pointer.SetFrame(pointer.GetPrimaryButton() ? 1 : 0);
        if (currentScreen) {
            GPoint hot = pointer.GetHotspotPosition();
            if (currentScreen->OnLeftButton(&pointer, message, hot.x, hot.y) && pointer.IsDrawn())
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
        if (currentScreen && currentScreen->typeId == message.arg1 &&
            (!message.arg2 || currentScreen->serial == message.arg2)) {
            delete currentScreen;
            currentScreen = nullptr;
        }
        focusedEdit = nullptr;
        return 0;
    default:
        return 0;
    }
}

namespace {

bool HoldsBox(const CPlane* plane)
{
    for (; plane; plane = plane->nextSibling)
        if (plane->typeId == PLANE_MM_MESSAGEBOX_SMALL || plane->typeId == PLANE_MM_MESSAGEBOX_BIG ||
            HoldsBox(plane->firstChild))
            return true;
    return false;
}

} // namespace

bool CMode::BoxOpen() const
{
    return HoldsBox(currentScreen);
}

void CMode::ShowWaitingBox()
{
    if (app->waitingBoxes.empty() || BoxOpen()) return;
    if (quit || app->quitGame || pendingScreen == PLANE_MM_EXIT ||
        (currentScreen && currentScreen->typeId == PLANE_MM_EXIT))
        return;
    const GWaitingBox box = app->waitingBoxes.front();
    app->waitingBoxes.erase(app->waitingBoxes.begin());
    ShowNetworkBox(box.buttonSet, box.text.c_str(), box.answer1, box.answer2, box.title.c_str());
}

void CMode::ShowNetworkBox(int buttonSet, const char* text, int answer1, int answer2, const char* title)
{
    if (BoxOpen()) {
        LogRaport("Network box \"%s\" waits for the open question's answer", text);
        app->waitingBoxes.push_back(GWaitingBox{buttonSet, text, answer1, answer2, title});
        return;
    }
    CPlaneMessageBox* box = ShowMessageBox(app, currentScreen, 0, buttonSet, title, "%s", text);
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

    // The number kept in the configuration is saved only at exit: after a kill it lags behind
    // the shots taken, so the files already there decide too. A shot never replaces another.
    std::vector<sys::DirEntry> entries;
    if (sys::ListDirectory(folder.c_str(), entries)) {
        for (const sys::DirEntry& e : entries) {
            std::string n = e.name;
            for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (e.isDirectory || n.size() != 14 || n.compare(0, 6, "screen") != 0 || n.compare(10, 4, ".bmp") != 0)
                continue;
            int taken = 0;
            bool digits = true;
            for (int i = 6; i < 10; ++i) {
                digits = digits && n[size_t(i)] >= '0' && n[size_t(i)] <= '9';
                taken = taken * 10 + (n[size_t(i)] - '0');
            }
            if (digits && taken >= *number) *number = taken + 1;
        }
    }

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
    case kMsgScreenshot:
        TakeScreenshot();
        break;
    default:
        // Network notices and polls, and sound copies that ended, belong to the services above
        // the modes; the application shell handles them alike for every mode.
        app->OnServiceMessage(*this, message);
        break;
    }
    return 1;
}
