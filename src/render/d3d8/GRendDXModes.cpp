// Adapters, drivers and display modes as Direct3D reports them.
#include <algorithm>

#include "core/GLog.h"
#include "render/d3d8/GRendDXDevice.h"

namespace {

int BitsOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 32;
    case D3DFMT_R5G6B5: return 16;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 15;
    default: return 8;
    }
}

const int kWindowSizes[10][2] = {{320, 200},  {320, 240},  {512, 384},  {640, 400},
                                 {640, 480},  {800, 600},  {1024, 768}, {1152, 864},
                                 {1280, 1024}, {1600, 1200}};

} // namespace

// Scaffolding until the shared lists arrive: the lists live here.
static std::vector<GRendDXAdapter> g_adapters;
static std::vector<GRendDXDisplayMode> g_modes;

int GRendDX::EnumAdapters()
{
    g_adapters.clear();
    if (!d3d) return 0;
    for (UINT i = 0; i < d3d->GetAdapterCount(); ++i) {
        GRendDXAdapter a{};
        d3d->GetAdapterIdentifier(i, 0, &a.identifier);
        a.ordinal = i;
        g_adapters.push_back(a);
    }
    return 1;
}

int GRendDX::EnumDrivers()
{
    const GRendDXAdapter* adapter = CurrentDXAdapter();
    if (!d3d || !adapter) return 0;
    D3DCAPS8& caps = records->caps;
    std::memset(&caps, 0, sizeof caps);
    const HRESULT hr = d3d->GetDeviceCaps(adapter->ordinal, D3DDEVTYPE_HAL, &caps);
    if (FAILED(hr)) LogRaport("GetDeviceCaps failed");
    if (caps.MaxTextureAspectRatio < 8)
        LogRaport("!!!!!!!!!!!!!!!!!!!!!!!!!!! That video card does support max aspect ratio %d",
                  static_cast<int>(caps.MaxTextureAspectRatio));
    ReportCaps();
    int stages = static_cast<int>(std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures));
    if (stages == 0) stages = 1;
    if (!multitexture) stages = 1;
    SetTextureUnitCount(stages);
    settings.lodBiasMin = -8.0f;
    settings.lodBiasMax = 8.0f;
    settings.lodBiasSupported = (caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) ? 1 : 0;
    return 1;
}

int GRendDX::EnumDisplayModes(int flagA, int flagB)
{
    g_modes.clear();
    const GRendDXAdapter* adapter = CurrentDXAdapter();
    if (!d3d || !adapter) return 0;
    const UINT ordinal = adapter->ordinal;
    D3DDISPLAYMODE desktop{};
    d3d->GetAdapterDisplayMode(ordinal, &desktop);
    if (BitsOf(desktop.Format) != 8) {
        for (const auto& size : kWindowSizes) {
            if (size[0] >= static_cast<int>(desktop.Width) || size[1] >= static_cast<int>(desktop.Height))
                break;
            g_modes.push_back({size[0], size[1], BitsOf(desktop.Format),
                               static_cast<int>(desktop.RefreshRate), 1, desktop, 1});
        }
    }
    for (UINT i = 0; i < d3d->GetAdapterModeCount(ordinal); ++i) {
        D3DDISPLAYMODE m{};
        d3d->EnumAdapterModes(ordinal, i, &m);
        g_modes.push_back({static_cast<int>(m.Width), static_cast<int>(m.Height), BitsOf(m.Format),
                           static_cast<int>(m.RefreshRate), 0, m, 1});
    }
    g_modes.erase(std::remove_if(g_modes.begin(), g_modes.end(),
                                 [&](const GRendDXDisplayMode& e) {
                                     const D3DFORMAT f = e.mode.Format;
                                     return FAILED(d3d->CheckDeviceType(ordinal, D3DDEVTYPE_HAL, f,
                                                                        f, e.windowed)) ||
                                            FAILED(d3d->CheckDeviceFormat(
                                                ordinal, D3DDEVTYPE_HAL, f, D3DUSAGE_RENDERTARGET,
                                                D3DRTYPE_SURFACE, f));
                                 }),
                  g_modes.end());
    return 1;
}

const GRendDXAdapter* GRendDX::CurrentDXAdapter()
{
    return selectedAdapter >= 0 && selectedAdapter < static_cast<int>(g_adapters.size())
               ? &g_adapters[selectedAdapter]
               : nullptr;
}

const GRendDXDisplayMode* GRendDX::CurrentDXMode()
{
    return selectedDisplayMode >= 0 && selectedDisplayMode < static_cast<int>(g_modes.size())
               ? &g_modes[selectedDisplayMode]
               : nullptr;
}

// Scaffolding: the window, until the shared window code arrives.
int GRendDX::CreateAppWindow(void* parent)
{
    const GRendDXDisplayMode* mode = CurrentDXMode();
    if (!mode) return 0;
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "KestrundoDX";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND w = CreateWindowA("KestrundoDX", "Kestrundo", WS_POPUP | WS_VISIBLE, 0, 0, mode->width,
                           mode->height, nullptr, nullptr, nullptr, nullptr);
    window = w;
    if (app) app->window = w;
    viewport = GRect{0, 0, mode->width, mode->height};
    return w != nullptr;
}

int GRendDX::FindModeForTest(int width, int height, int bits, int windowed)
{
    for (size_t i = 0; i < g_modes.size(); ++i)
        if (g_modes[i].width == width && g_modes[i].height == height && g_modes[i].windowed == windowed &&
            (windowed || g_modes[i].bitsPerPixel == bits))
            return static_cast<int>(i);
    return -1;
}
