/*
 * Runs the menu as a mode with a loop of its own. Run calls Init, which acquires the pixmap sets
 * and fonts, sets up the background, title and version line, starts the music and opens the intro
 * or the main menu. Each frame then handles the waiting messages, advances the current screen by
 * the time passed and draws. The loop ends when quit is set or the window closes, and Shutdown
 * follows. The queue, the clock and the flag that chooses between intro and main menu belong to
 * the application object.
 */
#include "menu/CMenu.h"

#include <cstdio>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GApp.h"
#include "menu/CMenuIds.h"
#include "render/GRend.h"
#include "sound/GMusicStream.h"
#include "sound/GSound.h"
#include "sound/GSoundServices.h"
#include "sys/SysClock.h"

namespace {

enum : int {
    kMsgKeyDown = 105,
    kMsgFullRedraw = 113,
};

constexpr int kKeyF9 = 0x78;
constexpr int kErrorPixServerSetInit = 34;   // IDS_ERROR_PIXSERVERSETINIT

// What the menu loads besides its intro pictures.
constexpr uint32_t kMenuSet = 50000;
constexpr uint32_t kFirstIntroSet = 2101;
constexpr uint32_t kBackgroundSets = 1105;   // + the random variant
constexpr uint32_t kWidgetSet = 1108;
constexpr uint32_t kMenuFont = 120;
constexpr uint32_t kMenuFontBig = 121;
constexpr int kBackgrounds = 1120;           // + the random variant
constexpr int kTitle = 1123;

constexpr int kSoundSetMenu = 1;

// The menu is laid out on a canvas of this size whatever the display.
constexpr GRect kCanvas = {0, 0, 800, 600};

// Keeps the ids built from it within three neighbours: the background sets stay within 1105 to
// 1107 whatever the application holds.
int Variant(const GApp& app)
{
    return app.randomVariant < 0 || app.randomVariant > 2 ? 0 : app.randomVariant;
}

} // namespace

CMenu::CMenu(GApp* application)
    : CMode(application), background(application), title(application), versionLabel(application)
{
    app->liveMenu = this;
    quit = 0;
}

CMenu::~CMenu()
{
    // Run returns without calling Shutdown when Init fails, so this release covers that case.
    resources.ReleaseAll();
    // Another menu may have registered itself in the meantime, and its entry must not be cleared.
    if (app->liveMenu == this) app->liveMenu = nullptr;
}

int CMenu::OnCommand(int command)
{
    if (command == 40044 || command == 40045) return 1;
    return TranslateCommand(command);
}

int CMenu::Init()
{
    CMode::Init();
    LogRaport("Menu initialization ...");

    const int variant = Variant(*app);
    resources.AddSet(kMenuSet);
    if (!app->mainMenuShown) {
        // With a count of 6 the loop adds sets 2102 to 2107, and set 2101 follows after it.
        int n = gc->config.GetInt("menu", "splashCount", 6);
        if (n < 0) n = 0;   // a negative count shows no pictures rather than wrapping the loop
        for (int i = 1; i <= n; ++i) resources.AddSet(kFirstIntroSet + static_cast<uint32_t>(i));
        resources.AddSet(kFirstIntroSet);
    }
    resources.AddSet(kBackgroundSets + static_cast<uint32_t>(variant));
    resources.AddSet(kWidgetSet);
    resources.AddFont(kMenuFont, true);
    resources.AddFont(kMenuFontBig, false);
    if (!resources.AcquireAll()) {
        app->errorState.Set(kErrorPixServerSetInit);
        LogWarning("[CMenu] A pixmap set or font of the menu cannot be loaded: the menu does not start");
        return 0;
    }

    background.SetPixmap(kBackgrounds + variant);
    background.MoveTo(0, 0, 0);
    title.SetContent(new GPicture(app, kTitle));
    title.SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
    GKeyframe& key = title.Keyframe(0);
    key.offsetX = 106.0f;
    key.offsetY = 72.0f;
    key.alpha = 1.0f;
    title.MoveTo(106, 72, 0);
    title.SetSize(700, 50);
    versionLabel.Init(GRect{10, 10, 400, 60}, "");
    versionLabel.SetFont(static_cast<int>(kMenuFont), -1);
    versionLabel.SetColor(GColor24{}.Set(255, 255, 255));

    InitPointer();

    // Sound is optional: if the application offers no sound services or they do not start, the
    // menu runs on without music.
    if (auto* sound = dynamic_cast<GSoundServices*>(app); sound && sound->StartSound(1)) {
        sound->Sound().RegisterSoundSet(kSoundSetMenu);
        sound->Music().Play(kMenuMusicTrack, 0);
    }

    // The pointer is settled before the screen is made: an intro without pictures shows it.
    if (app->mainMenuShown)
        pointer.Show();
    else
        pointer.Hide();
    currentScreen = CreatePlane(app, app->mainMenuShown ? PLANE_MM_MAIN_MENU : PLANE_MM_INTRO);

    app->queue.Post(kMsgFullRedraw);
    return 1;
}

int CMenu::Shutdown()
{
    LogRaport("Menu destruction ...");
    resources.ReleaseAll();
    if (auto* sound = dynamic_cast<GSoundServices*>(app)) sound->StopSound();
    return CMode::Shutdown();
}

int CMenu::Run()
{
    CMode::Run();
    if (!Init()) return 0;
    // News that outlived the race or menu before (a server gone) shows over the first step, not
    // under it where the step's opening would close it.
    app->queue.RequeueLasting();
    app->appState.Set(kAppStateMenu);
    // Taken after Init, so that the loading time does not count as the first frame's step.
    m_frameTime = app->UpdateClock();
    while (!quit)
        if (!Frame()) break;
    Shutdown();
    // Once quit is set the reading stops, and messages may be left over. They are dropped here so
    // that they do not reach whatever runs next.
    app->queue.Clear();
    return 1;
}

int CMenu::Frame()
{
    uint64_t paused = 0;
    if (!app->PumpMessages(&paused)) {
        // The window was closed: the program ends, not only this menu run.
        app->quitGame = 1;
        return 0;
    }
    DelayMessages(paused);
    app->input.ReadMouse();
    GMessage message;
    while (!quit && app->queue.Get(message)) OnMessage(message);

    const uint64_t now = app->UpdateClock();
    app->CheckIdle();
    // The clock counts milliseconds and the screens take seconds: a difference of 16 becomes
    // 0.016. If no time has passed, the update is skipped.
    if (now != m_frameTime && currentScreen)
        currentScreen->Update(static_cast<float>(static_cast<double>(now - m_frameTime) * 0.001));
    m_frameTime = now;
    ShowWaitingBox();
    RefreshHover();
    Draw();
    sys::SleepMs(0);
    return 1;
}

int CMenu::OnMessage(const GMessage& message)
{
    // Input handling has the first say; only what it leaves is tested for the reload key, and the
    // rest goes to the base class.
    if (HandleInput(message)) return 1;
    if (message.id == kMsgKeyDown && message.arg1 == kKeyF9) {
        gc->config.Reload();
        return 1;
    }
    return CMode::OnMessage(message);
}

int CMenu::Draw()
{
    GRend* rend = app->activeRend;
    if (!rend || !rend->IsStarted()) return 1;
    app->dirtyRects.BuildDrawList();
    if (!rend->BeginScene()) return 0;
    rend->Begin2D(0);

    char text[96];
    std::snprintf(text, sizeof text, kVersionFormat, kVersion, app->displayType == 1 ? "DIRECTX" : "OPENGL",
                  app->BitsPerPixel());
    versionLabel.SetText(text);

    // Carries only the canvas size and clip, so that drawing is laid out on 800 x 600. What
    // follows is drawn from back to front, with the pointer last and on top.
    GSurface canvas;
    canvas.width = kCanvas.x1;
    canvas.height = kCanvas.y1;
    canvas.clip = kCanvas;
    app->graphics.SetTarget(&canvas);

    // The intro's pictures cover the whole screen themselves.
    if (!currentScreen || currentScreen->typeId != PLANE_MM_INTRO) background.Draw();
    title.Draw();
    if (app->showVersion) versionLabel.Draw();
    if (currentScreen) currentScreen->Draw();
    pointer.Draw();

    // The canvas is a local variable, so the target must be cleared before the function returns.
    app->graphics.SetTarget(nullptr);
    rend->EndFrame(0);
    rend->EndScene();
    app->dirtyRects.NextFrame();
    return 1;
}
