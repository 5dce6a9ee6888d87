// Adapters, drivers and display modes of the renderer, the choice among them and the window.
#include <algorithm>
#include <cmath>

#include "core/GAppBase.h"
#include "core/GLog.h"
#include "render/GRend.h"
#include "sys/SysDisplay.h"
#include "sys/SysWindow.h"

namespace {

// The window sizes offered on the desktop, smallest first.
constexpr int kWindowSizes[][2] = {
    {320, 200}, {320, 240}, {512, 384}, {640, 400}, {640, 480},
    {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200},
};

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

int GRend::Select(void* parentWindow, int adapter, int driver, int width, int height, int bitsPerPixel,
                  int refreshRate, int windowed)
{
    if (!Init()) return 0;
    EnumAdapters();
    if (adapters.Count() == 0) return 0;
    selectedAdapter = Clamp(adapter, 0, adapters.Count() - 1);
    EnumDrivers();
    if (drivers.Count() == 0) {
        LogRaport("NO DRIVERS AVAILABLE");
        return 0;
    }
    selectedDriver = Clamp(driver, 0, drivers.Count() - 1);
    EnumDisplayModes(1, 0);
    int mode = FindNearestDisplayMode(width, height, bitsPerPixel, refreshRate, windowed, 0);
    if (mode < 0) {
        LogRaport("CANNOT FIND RESOLUTION %d x %d x %d bpp", width, height, bitsPerPixel);
        return 0;
    }
    selectedDisplayMode = std::min(mode, displayModes.Count() - 1);
    return Start(parentWindow);
}

// The entries are examined from the last to the first: the exact match with the highest index
// wins at once; otherwise the lowest sum of relative differences, a later-examined entry replacing
// the best only when strictly lower. Only entries of the requested kind (window or full screen)
// take part: a window request must never end in a full-screen mode, nor the other way round.
int GRend::FindNearestDisplayMode(int width, int height, int bitsPerPixel, int refreshRate, int windowed,
                                  int exactOnly)
{
    const int wantWindow = windowed ? 1 : 0;
    double bestScore = 1e11;
    int best = -1;
    for (int i = displayModes.Count() - 1; i >= 0; --i) {
        const GRendDisplayMode* m = *displayModes.At(i);
        if ((m->windowed ? 1 : 0) != wantWindow) continue;
        bool exact = (width == 0 || width == m->width) && (height == 0 || height == m->height) &&
                     (wantWindow || ((bitsPerPixel == 0 || bitsPerPixel == m->bitsPerPixel) &&
                                     (refreshRate == 0 || refreshRate == m->refreshRate)));
        if (exact) return i;
        if (exactOnly) continue;
        double score = 0.0;
        if (width) score += std::fabs(static_cast<double>(width - m->width)) / width;
        if (height) score += std::fabs(static_cast<double>(height - m->height)) / height;
        if (refreshRate) score += std::fabs(static_cast<double>(refreshRate - m->refreshRate)) / refreshRate;
        if (bitsPerPixel) score += std::fabs(static_cast<double>(bitsPerPixel - m->bitsPerPixel)) / bitsPerPixel;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return exactOnly ? -1 : best;
}

GRendAdapter* GRend::GetCurrentAdapter()
{
    GRendAdapter** slot = adapters.At(selectedAdapter);
    return slot ? *slot : nullptr;
}

GRendDisplayMode* GRend::GetCurrentDisplayMode()
{
    return DisplayMode(selectedDisplayMode);
}

GRendDisplayMode* GRend::DisplayMode(int index)
{
    GRendDisplayMode** slot = displayModes.At(index);
    return slot ? *slot : nullptr;
}

int GRend::AddWindowedDisplayModes(int desktopWidth, int desktopHeight, int desktopBits)
{
    int added = 0;
    for (const auto& size : kWindowSizes) {
        if (size[0] >= desktopWidth || size[1] >= desktopHeight) break;
        displayModes.Push(new GRendDisplayMode(size[0], size[1], desktopBits, 0, 1));
        ++added;
    }
    return added;
}

int GRend::AddSystemDisplayModes()
{
    sys::DisplayMode desktop;
    if (!sys::DesktopDisplayMode(&desktop)) return 0;
    int added = AddWindowedDisplayModes(desktop.width, desktop.height, desktop.bitsPerPixel);
    for (const sys::DisplayMode& m : sys::ListDisplayModes()) {
        displayModes.Push(new GRendDisplayMode(m.width, m.height, m.bitsPerPixel, m.refreshRate, 0));
        ++added;
    }
    return added;
}

// The client area is exactly the mode's size: the window system puts the frame around it.
int GRend::CreateAppWindow(void* existing)
{
    GRendDisplayMode* mode = GetCurrentDisplayMode();
    if (mode) {
        const int w = mode->width, h = mode->height;
        const bool inWindow = mode->windowed != 0;
        int screenWidth = 0, screenHeight = 0;
        sys::ScreenSize(&screenWidth, &screenHeight);
        if (existing) {
            window = existing;
            windowCreated = 0;
            sys::Rect before{0, 0, 0, 0}, client{0, 0, 0, 0};
            sys::GetWindowRects(existing, &before, &client);
            takenOverRect = GRect{before.left, before.top, before.right, before.bottom};
            if (inWindow) {
                // Centred over where its client area was, pushed back onto the screen.
                int left = std::max(0, (client.left + client.right) / 2 - w / 2);
                int top = std::max(0, (client.top + client.bottom) / 2 - h / 2);
                if (left + w > screenWidth) left = screenWidth - w;
                if (top + h > screenHeight) top = screenHeight - h;
                sys::PlaceMainWindow(existing, true, sys::Rect{left, top, left + w, top + h});
            } else {
                sys::PlaceMainWindow(existing, false, sys::Rect{0, 0, w, h});
                if (app) app->windowShouldBeTopmost = app->windowTopmost = 1;
            }
        } else {
            sys::Rect client{0, 0, w, h};
            if (inWindow) {
                int left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
                client = sys::Rect{left, top, left + w, top + h};
            }
            // The window procedure finds the application object through the creation parameter.
            window = sys::CreateMainWindow(app ? app->instance : nullptr, "Kestrundo", "Kestrundo", inWindow, client,
                                           app ? app->WindowUserData() : nullptr);
            if (window && !inWindow && app && app->WindowUserData())
                app->windowShouldBeTopmost = app->windowTopmost = 1;
            if (app) app->window = window;
            windowCreated = window ? 1 : 0;
        }
        viewport = GRect{0, 0, w, h};
    }
    if (!window) {
        LogRaport("CANNOT CREATE WINDOW");
        return 0;
    }
    sys::RedrawWindow(window);
    return 1;
}

void GRend::ReleaseAppWindow()
{
    if (window && windowCreated) {
        sys::DestroyMainWindow(window);
        if (app && app->window == window) app->window = nullptr;
    }
    window = nullptr;
    windowCreated = 0;
}
