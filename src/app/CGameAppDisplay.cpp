// The application's display start and stop.
#include <cstring>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "render/GRendDisplay.h"
#include "sys/SysGL.h"
#include "sys/SysMessageBox.h"
#include "sys/SysWindow.h"

namespace {

// A question of the display start in the user's language (section menu, subsection rend, the
// English text as key and default); true for Yes.
bool AskYesNo(void* owner, const char* english)
{
    char text[GConfigBase::kValueSize];
    gc->config.GetString2("menu", "rend", english, text, sizeof text, english);
    return sys::ShowMessageBox(owner, text, "Error", sys::kMbYesNo) == sys::kIdYes;
}

GRect ToGRect(const sys::Rect& r)
{
    return GRect{r.left, r.top, r.right, r.bottom};
}

} // namespace

int CGameApp::StartDisplay(int menu)
{
    GConfig& config = gc->config;
    const int type = config.GetInt("display", "type", 0);
    const int adapter = config.GetInt("display", "adapter", 0);
    const int driver = config.GetInt("display", "driver", 0);
    int width = config.GetInt("display", "width", 800);
    int height = config.GetInt("display", "height", 600);
    int bits = config.GetInt("display", "BPP", 16);
    const int refresh = config.GetInt("display", "refresh", 0);
    int windowed = config.GetInt("display", "inWindow", 1);
    if (bits != 15 && bits != 16 && bits != 24 && bits != 32) bits = 16;
    if (menu) {
        width = 800;
        height = 600;
    }
    if (displayOverride) {
        // A renderer that needs no window (the race tests run on one).
        displayType = type;   // the test's renderer stands for the one asked for
        ReportBackEnd();
        activeRend = displayOverride;
        world.context.rend = displayOverride;
        graphics.SetRenderer(displayOverride);
        game.screenRect = GRect{0, 0, width, height};
        game.bitsPerPixel = bits;
        game.windowed = 1;
        return 1;
    }
    const bool direct3D = type == 1 && sys::Direct3DAvailable();
    if (type == 1 && !direct3D) LogWarning("Direct3D is not available in this build; starting OpenGL");
    // The type names the back end that runs; the configuration keeps what the player asked for.
    displayType = direct3D ? 1 : 0;

    for (;;) {
        GRend* rend = direct3D ? static_cast<GRend*>(&rendDX) : static_cast<GRend*>(&rendGL);
        activeRend = rend;
        world.context.rend = rend;
        rend->ReadConfig(0);
        track.ReadConfig();
        shadow.ReadConfig();
        meteo.ReadConfig();
        if (rend->Select(nullptr, adapter, driver, width, height, bits, refresh, windowed)) break;
        activeRend = nullptr;
        world.context.rend = nullptr;

        // The back end stays; only the window and the depth change between attempts.
        if (windowed &&
            AskYesNo(window, "You have tried to start in windowed mode. Do you want to try to start in fullscreen mode")) {
            windowed = 0;
            continue;
        }
        const char* depthQuestion =
            bits == 32   ? "You have tried to start in 32 bit mode. Do you want to try to start in 16 bit mode"
            : bits == 24 ? "You have tried to start in 24 bit mode. Do you want to try to start in 16 bit mode"
                         : nullptr;
        if (depthQuestion && AskYesNo(window, depthQuestion)) {
            windowed = 0;
            bits = 16;
            continue;
        }
        // The box may have no screen to show on: the log keeps why the display did not come.
        LogWarning("The display could not start: %s at %d x %d, %d bits, %s was the last mode tried",
                   direct3D ? "Direct3D" : "OpenGL", width, height, bits, windowed ? "in a window" : "full screen");
        char text[GConfigBase::kValueSize];
        const char* english = "Neither cannot start DirectX nor OpenGL in any mode. Please undate your video card drivers!";
        config.GetString2("menu", "rend", english, text, sizeof text, english);
        sys::ShowMessageBox(window, text, "Error", sys::kMbOk);
        return 0;
    }

    ReportBackEnd();
    GRend* rend = activeRend;
    graphics.SetRenderer(rend);
    if (GRendDisplayMode* mode = rend->GetCurrentDisplayMode()) {
        config.SetInt("display", "type", type);
        config.SetInt("display", "adapter", adapter);
        config.SetInt("display", "driver", driver);
        if (!menu) {
            config.SetInt("display", "width", mode->width);
            config.SetInt("display", "height", mode->height);
        }
        config.SetInt("display", "BPP", mode->bitsPerPixel);
        config.SetInt("display", "refresh", mode->refreshRate);
        game.screenRect = GRect{0, 0, mode->width, mode->height};
        game.bitsPerPixel = mode->bitsPerPixel;
    }
    game.windowed = windowed;

    // The input start reads input/type itself and writes back the mode that started.
    if (!input.StartWithFallback()) {
        // Nothing may be left drawing through a renderer that is going away.
        StopDisplay();
        return 0;
    }
    if (window) {
        sys::Rect windowRect{}, clientRect{};
        if (sys::GetWindowRects(window, &windowRect, &clientRect)) {
            game.windowRect = ToGRect(windowRect);
            game.clientRect = ToGRect(clientRect);
        }
    }
    return 1;
}

void CGameApp::ReportBackEnd()
{
    // Once for the run, and again only if a later start runs the other back end.
    if (displayType == reportedDisplayType) return;
    reportedDisplayType = displayType;
    LogRaport("%s %s", "Version 5.0", displayType ? "DIRECTX" : "OPENGL");
}

void CGameApp::ReadRenderSettings()
{
    // The colour format stays as the display started: the meshes' colour arrays were sized for
    // it, and a switch to float colours would write past them.
    if (activeRend) activeRend->ReadConfig(1);
    track.ReadConfig();
    shadow.ReadConfig();
    meteo.ReadConfig();
}

void CGameApp::InitRenderer()
{
    LogRaport("Init renderer");
    levelDesc.SetDefaults();
    textures.ReadConfig();
    textures.BeginRegistration();
    // Meshes resolve their texture names as they are placed.
    world.context.mesh.textures = &textures;
    world.ResetLightList();
    world.InitFlares();
    shadow.Reset();
}

int CGameApp::LoadRendererResources()
{
    shadow.LoadTextures();
    world.FinishLoading();
    return textures.EndRegistration(1);
}

void CGameApp::ReleaseRendererResources()
{
    // The sky object is the world's: it goes first, so the description holds no dangling node.
    levelDesc.ReleaseSkyObject();
    world.Clear();
    shadow.ClearModels();
    textures.ReleaseTextures();
}

int CGameApp::StopDisplay()
{
    if (activeRend) {
        graphics.UnloadAll();
        graphics.SetRenderer(nullptr);
        // The shadow strips go while their renderer still runs.
        shadow.ClearModels();
        GRend* rend = activeRend;
        activeRend = nullptr;
        world.context.rend = nullptr;
        rend->Stop(0);
    }
    return 1;
}
