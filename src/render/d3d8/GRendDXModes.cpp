// Adapters, the driver and the display modes as Direct3D reports them, in the shared lists.
#include <algorithm>
#include <cstdio>

#include "core/GLog.h"
#include "render/d3d8/GRendDXDevice.h"
#include "render/d3d8/LogHResult.h"

namespace {

// Gives the colour depth a mode is listed with, counting 5-5-5 as 15 with or without an alpha bit.
// Any format not named comes out as 8, which EnumDisplayModes reads as a desktop that cannot host
// windowed modes.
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

} // namespace

int GRendDX::EnumAdapters()
{
    // The list is emptied before the interface is checked, so a failed call leaves no adapters
    // rather than stale ones.
    adapters.DeleteAll();
    if (!d3d) return 0;
    for (UINT i = 0; i < d3d->GetAdapterCount(); ++i) {
        D3DADAPTER_IDENTIFIER8 id{};
        d3d->GetAdapterIdentifier(i, 0, &id);
        // Room for both strings at their full length, the three characters between them and the
        // terminator.
        char name[2 * MAX_DEVICE_IDENTIFIER_STRING + 4];
        std::snprintf(name, sizeof name, "%s - %s", id.Driver, id.Description);
        adapters.Push(new GRendDXAdapter(name, id, i));
    }
    return 1;
}

int GRendDX::EnumDrivers()
{
    const GRendDXAdapter* adapter = CurrentDXAdapter();
    if (!d3d || !adapter) return 0;
    D3DCAPS8& caps = records->caps;
    // Zeroed first, so that a failed query, which is only logged, still leads to one texture unit
    // below.
    std::memset(&caps, 0, sizeof caps);
    const HRESULT hr = d3d->GetDeviceCaps(adapter->ordinal, D3DDEVTYPE_HAL, &caps);
    if (FAILED(hr)) LogHResult(hr);
    if (caps.MaxTextureAspectRatio < 8)
        LogRaport("!!!!!!!!!!!!!!!!!!!!!!!!!!! That video card does support max aspect ratio %d",
                  static_cast<int>(caps.MaxTextureAspectRatio));
    ReportCaps();
    // The smaller limit decides: 8 blend stages with 2 simultaneous textures give 2 units. A card
    // reporting none, or multitexture switched off, gives 1.
    int stages = static_cast<int>(std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures));
    if (stages == 0 || !multitexture) stages = 1;
    SetTextureUnitCount(stages);
    settings.lodBiasMin = -8.0f;
    settings.lodBiasMax = 8.0f;
    settings.lodBiasSupported = (caps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) ? 1 : 0;
    drivers.DeleteAll();
    drivers.Push(new GRendDriver("HAL"));
    return 1;
}

// Window sizes below the desktop in its format, then the adapter's full-screen modes; only what
// the card can render into in that way is kept, in that order.
int GRendDX::EnumDisplayModes(int flagA, int flagB)
{
    displayModes.DeleteAll();
    const GRendDXAdapter* adapter = CurrentDXAdapter();
    if (!d3d || !adapter) return 0;
    const UINT ordinal = adapter->ordinal;
    // A mode counts only if the HAL device can show its format in the given way and also render
    // into a surface of that same format.
    auto usable = [&](const D3DDISPLAYMODE& m, BOOL windowed) {
        return SUCCEEDED(d3d->CheckDeviceType(ordinal, D3DDEVTYPE_HAL, m.Format, m.Format, windowed)) &&
               SUCCEEDED(d3d->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, m.Format,
                                                D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, m.Format));
    };

    D3DDISPLAYMODE desktop{};
    d3d->GetAdapterDisplayMode(ordinal, &desktop);
    const int desktopBits = BitsOf(desktop.Format);
    if (desktopBits != 8 && usable(desktop, TRUE)) {
        // The shared size walk gives the window sizes; each becomes an entry of our own.
        const int first = displayModes.Count();
        // The shared walk appends plain entries at the end of the list, so the new ones sit at
        // first up to first + added - 1.
        const int added = AddWindowedDisplayModes(static_cast<int>(desktop.Width),
                                                  static_cast<int>(desktop.Height), desktopBits);
        for (int i = first; i < first + added; ++i) {
            // A reference to the list's own pointer, so the assignment below replaces the entry in
            // place. The sizes are read from the old entry before it is deleted.
            GRendDisplayMode*& slot = *displayModes.At(i);
            auto* entry = new GRendDXDisplayMode(slot->width, slot->height, desktopBits,
                                                 static_cast<int>(desktop.RefreshRate), 1, desktop);
            delete slot;
            slot = entry;
        }
    }
    for (UINT i = 0; i < d3d->GetAdapterModeCount(ordinal); ++i) {
        D3DDISPLAYMODE m{};
        // A mode that cannot be read or used is passed over without ending the walk.
        if (FAILED(d3d->EnumAdapterModes(ordinal, i, &m)) || !usable(m, FALSE)) continue;
        displayModes.Push(new GRendDXDisplayMode(static_cast<int>(m.Width), static_cast<int>(m.Height),
                                                 BitsOf(m.Format), static_cast<int>(m.RefreshRate), 0,
                                                 m));
    }
    return 1;
}

const GRendDXAdapter* GRendDX::CurrentDXAdapter()
{
    // Null when there is no current adapter or it is not of this back end's type, which is why the
    // callers here test the result.
    return dynamic_cast<const GRendDXAdapter*>(GetCurrentAdapter());
}

const GRendDXDisplayMode* GRendDX::CurrentDXMode()
{
    return dynamic_cast<const GRendDXDisplayMode*>(GetCurrentDisplayMode());
}
