// The OpenGL back end's drivers, display modes and start.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "core/GStream.h"
#include "render/gl/GLApi.h"
#include "render/gl/GRendGL.h"
#include "sys/SysDisplay.h"
#include "sys/SysGL.h"

namespace {

const int kModeSizes[10][2] = {{320, 200}, {320, 240}, {512, 384},  {640, 400},  {640, 480},
                               {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
const int kModeDepths[4] = {15, 16, 24, 32};

// The full path the system finds for a driver library; a name it does not find stays as it is.
std::string ResolveLibrary(const char* name)
{
    // The search writes its result over the name in the same buffer, so 1024 bytes are added to
    // leave room for a full path.
    std::vector<char> path(std::strlen(name) + 1024, '\0');
    std::snprintf(path.data(), path.size(), "%s", name);
    SearchFileOnPath(path.data(), path.size());
    return path.data();
}

} // namespace

int GRendGL::Init()
{
    // Stopping with 0 ends a running context but keeps the driver library loaded.
    Stop(0);
    return GRend::Init();
}

int GRendGL::EnumAdapters()
{
    adapters.Clear();
    adapters.Push(new GRendAdapter("standard"));
    return 1;
}

// Builds one driver per subsection of "rendGL", with its "dll" value resolved to a path. If there
// are none, or no gc, a single standard entry is used, so the list is not empty when
// selectedDriver becomes 0.
int GRendGL::EnumDrivers()
{
    drivers.Clear();
    if (gc) {
        GConfig& config = gc->config;
        std::vector<std::string> names;
        if (GConfigHandle section = config.Open("rendGL")) {
            GConfigEnum walk;
            const char* name = nullptr;
            // The names are copied during the walk, and the subsections are opened only after it
            // has ended.
            if (config.BeginSubsections(&walk, section))
                while (config.NextSubsection(&walk, &name)) names.emplace_back(name);
            for (const std::string& driverName : names) {
                GConfigHandle sub = config.OpenSubsection(section, driverName.c_str());
                char library[GConfigBase::kValueSize];
                config.GetStringAt(sub, "dll", library, sizeof library, "opengl.dll");
                config.CloseSection(sub);
                drivers.Push(new GRendGLDriver(driverName.c_str(), ResolveLibrary(library).c_str()));
            }
            config.CloseSection(section);
        }
        if (drivers.Count() == 0) {
            config.SetString2("rendGL", "Standard OpenGL", "dll", "opengl32.dll");
            drivers.Push(new GRendGLDriver("Standard OpenGL", ResolveLibrary("opengl32.dll").c_str()));
        }
    } else {
        drivers.Push(new GRendGLDriver("Standard OpenGL", ResolveLibrary("opengl32.dll").c_str()));
    }
    selectedDriver = 0;
    return 1;
}

int GRendGL::EnumDisplayModes(int testDepths, int)
{
    displayModes.Clear();
    sys::DisplayMode desktop{};
    // Without a desktop mode the list stays empty, yet the result is still 1; Start then depends
    // on GetCurrentDisplayMode finding a mode.
    if (!sys::DesktopDisplayMode(&desktop)) return 1;
    if (desktop.bitsPerPixel >= 15) AddWindowedDisplayModes(desktop.width, desktop.height, desktop.bitsPerPixel);
    for (const sys::DisplayMode& m : sys::ListDisplayModes())
        if (m.bitsPerPixel >= 15)
            displayModes.Push(new GRendDisplayMode(m.width, m.height, m.bitsPerPixel, m.refreshRate, 0));

    // Sizes the system does not list but accepts.
    for (const auto& size : kModeSizes) {
        for (int depth : kModeDepths) {
            // With testDepths 0 all four passes try the same mode with depth 0, and the check
            // below keeps it from being added more than once.
            const sys::DisplayMode tried{size[0], size[1], testDepths ? depth : 0, desktop.refreshRate};
            if (!sys::TestDisplayMode(tried, testDepths != 0)) continue;
            bool known = false;
            for (int i = 0; i < displayModes.Count() && !known; ++i) {
                const GRendDisplayMode* m = *displayModes.At(i);
                // Windowed entries do not count as known, since a full-screen mode of the same
                // size is a separate choice. The refresh rate is not compared, so a mode listed at
                // another rate is not added again.
                known = !m->windowed && m->width == tried.width && m->height == tried.height &&
                        m->bitsPerPixel == tried.bitsPerPixel;
            }
            if (!known)
                displayModes.Push(new GRendDisplayMode(tried.width, tried.height, tried.bitsPerPixel,
                                                       tried.refreshRate, 0));
        }
    }
    return 1;
}

int GRendGL::BindDriver()
{
    const int index = selectedDriver;
    if (index < 0 || index >= drivers.Count()) return 0;
    // The list holds base class pointers; an entry that is not a GRendGLDriver has no library path
    // and gives 0.
    auto* entry = dynamic_cast<GRendGLDriver*>(*drivers.At(index));
    if (!entry || entry->path.empty()) return 0;
    return BindLibrary(entry->path.c_str());
}

// The driver is bound before the display mode changes, so a library that cannot be used leaves the
// screen as it was. The window and context come last, once the resolution is set.
int GRendGL::Start(void* parentWindow)
{
    GRendDisplayMode* mode = GetCurrentDisplayMode();
    if (!mode) return 0;
    if (!BindDriver()) return 0;
    storedColours = 0;
    // The pixel format asks for the depth of the mode being started.
    requestedColourBits = mode->bitsPerPixel;
    // A windowed mode keeps the desktop's resolution and goes straight to the window.
    if (!mode->windowed) {
        LogRaport(">>> Set Resolution w:%d h:%d bpp:%d refresh:%d", mode->width, mode->height, mode->bitsPerPixel,
                  mode->refreshRate);
        const sys::DisplayMode wanted{mode->width, mode->height, mode->bitsPerPixel, mode->refreshRate};
        if (!sys::ChangeDisplayMode(wanted)) return 0;
        // The shell puts the desktop's mode back at the end of the run.
        if (app) app->OnDisplayModeChanged();
    }
    if (!OpenContextWindow(parentWindow)) {
        // OpenContextWindow does not clean up after itself, so a partly built context is released
        // here. The library stays loaded for another attempt.
        Stop(0);
        return 0;
    }
    started = 1;
    return 1;
}

// Each step needs the one before: the device context comes from the window, and the driver can be
// questioned only while a context is current.
int GRendGL::OpenContextWindow(void* parentWindow)
{
    if (!CreateAppWindow(parentWindow)) return 0;
    if (!CreateContext()) return 0;
    // The generic software driver gives 0 here, which makes the start fail even though its context
    // was created.
    if (!ReadDriverInfo()) return 0;
    gl.Viewport(viewport.x0, viewport.y0, viewport.x1 - viewport.x0, viewport.y1 - viewport.y0);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Clears and presents one black frame, so that the new window does not show undefined buffer
    // contents.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Finish();
    Swap();
    if (extensions.swapControl) LogRaport("SwapControlAmount2 %d", sys::GLGetSwapInterval(driver));
    ResetTextureStages();
    return 1;
}
