/*
 * Wraps a real IDirect3D8 object so that a test can make device creation and capability queries
 * fail on demand. The test fills Limits, then passes Factory to the renderer, which gets a card
 * holding its own copy of those limits. Format checks, capability queries and device creation
 * consult the copy, while the other adapter queries go straight through. Calls and Live are shared
 * by all cards and tell the test afterwards what was tried and whether each card was released.
 */
#pragma once
// A graphics card with limits of its own for the Direct3D back end's tests: it stands in front of
// the real Direct3D 8 (Wine's under the win64 tests), passes every call on, and refuses or hides
// what a test asks it to, recording the calls that matter.
#ifdef _WIN32

#include <windows.h>
#include <d3d8.h>

#include <algorithm>
#include <string>
#include <vector>

// With the defaults only devices with more than three back buffers are refused. The shared
// instance in Limits keeps its values from one test to the next, so a test that needs the defaults
// has to assign them again.
struct DXCardLimits {
    bool nullObject = false;                // Direct3DCreate8 itself fails
    DWORD hiddenDevCaps = 0;                // bits taken out of DevCaps
    bool failHardwareDevices = false;       // hardware vertex processing never starts
    UINT maxBackBuffers = 3;                // devices with more back buffers fail
    // Being listed is not enough: a listed format still goes to the real card, which may refuse
    // it.
    std::vector<D3DFORMAT> depthFormats;    // when not empty: the only depth formats offered
    std::vector<D3DFORMAT> hiddenTextureFormats;
    bool refuseWindowed = false;            // windowed devices fail
    std::vector<D3DFORMAT> refusedBackBuffers;
};

class DXTestCard : public IDirect3D8 {
public:
    // What the next card made by Factory looks like, and what the cards recorded.
    static DXCardLimits& Limits()
    {
        static DXCardLimits limits;
        return limits;
    }
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    // Raised by the constructor and lowered by the destructor, so a value above 0 after the
    // renderer is gone means a reference was not released.
    static int& Live()
    {
        static int live = 0;
        return live;
    }

    // The factory to hand to GRendDX::SetFactory.
    static void* Factory(unsigned sdkVersion)
    {
        if (Limits().nullObject) return nullptr;
        using Create = IDirect3D8*(WINAPI*)(UINT);
        HMODULE module = LoadLibraryA("d3d8.dll");
        // The detour through void* keeps compilers from warning about a cast between unlike
        // function types.
        auto create = reinterpret_cast<Create>(
            reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate8")));
        IDirect3D8* real = create ? create(sdkVersion) : nullptr;
        // The result travels as void*, so it is converted to the interface pointer first: the
        // receiver can then cast it back to IDirect3D8* and get the right address.
        return real ? static_cast<IDirect3D8*>(new DXTestCard(real, Limits())) : nullptr;
    }

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        return real->QueryInterface(riid, out);
    }
    // References are counted on the wrapper alone; the real object keeps the single reference it
    // was created with until the destructor releases it.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because refs is gone once the object has deleted itself.
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }

    // ---- IDirect3D8 ----
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* f) override
    {
        return real->RegisterSoftwareDevice(f);
    }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return real->GetAdapterCount(); }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT a, DWORD f,
                                                   D3DADAPTER_IDENTIFIER8* id) override
    {
        return real->GetAdapterIdentifier(a, f, id);
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT a) override
    {
        return real->GetAdapterModeCount(a);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT a, UINT m, D3DDISPLAYMODE* mode) override
    {
        return real->EnumAdapterModes(a, m, mode);
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* mode) override
    {
        return real->GetAdapterDisplayMode(a, mode);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT display,
                                              D3DFORMAT back, WINBOOL windowed) override
    {
        return real->CheckDeviceType(a, t, display, back, windowed);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT adapterFormat,
                                                DWORD usage, D3DRESOURCETYPE type,
                                                D3DFORMAT format) override
    {
        if (type == D3DRTYPE_TEXTURE && Has(limits.hiddenTextureFormats, format))
            return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_DEPTHSTENCIL) {
            // Logged before the list is consulted, so refused formats show up too. With only
            // D3DFMT_D16 listed, a query for D3DFMT_D24S8 logs "depth 75" and is turned down.
            Calls().push_back("depth " + std::to_string(format));
            if (!limits.depthFormats.empty() && !Has(limits.depthFormats, format))
                return D3DERR_NOTAVAILABLE;
        }
        return real->CheckDeviceFormat(a, t, adapterFormat, usage, type, format);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f,
                                                         WINBOOL w,
                                                         D3DMULTISAMPLE_TYPE m) override
    {
        return real->CheckDeviceMultiSampleType(a, t, f, w, m);
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT adapterFormat,
                                                     D3DFORMAT target, D3DFORMAT depth) override
    {
        return real->CheckDepthStencilMatch(a, t, adapterFormat, target, depth);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS8* caps) override
    {
        const HRESULT hr = real->GetDeviceCaps(a, t, caps);
        // Bits are only taken away, so a test can hide an ability of the real card but not invent
        // one.
        caps->DevCaps &= ~limits.hiddenDevCaps;
        return hr;
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT a) override
    {
        return real->GetAdapterMonitor(a);
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT a, D3DDEVTYPE t, HWND focus, DWORD behaviour,
                                           D3DPRESENT_PARAMETERS* pp,
                                           IDirect3DDevice8** device) override
    {
        const bool hardware = behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING;
        // Logged before any refusal, so the list shows each fallback the renderer tries, in order.
        // Two back buffers in a window with format 22 on hardware read "hardware 2 windowed 22".
        Calls().push_back(std::string(hardware ? "hardware " : "software ") +
                          std::to_string(pp->BackBufferCount) + (pp->Windowed ? " windowed" : "") +
                          " " + std::to_string(pp->BackBufferFormat));
        *device = nullptr;
        // One matching limit is enough to refuse. With maxBackBuffers at 1, a request for 2 fails
        // here and a retry with 1 passes this limit. The caller's device pointer is already null
        // by then.
        if ((hardware && limits.failHardwareDevices) || pp->BackBufferCount > limits.maxBackBuffers ||
            (pp->Windowed && limits.refuseWindowed) ||
            Has(limits.refusedBackBuffers, pp->BackBufferFormat))
            return D3DERR_NOTAVAILABLE;
        return real->CreateDevice(a, t, focus, behaviour, pp, device);
    }

private:
    // Takes over the reference that came with the real object. Since the limits are copied,
    // changing Limits later affects the next card and not this one.
    DXTestCard(IDirect3D8* wrapped, const DXCardLimits& l) : real(wrapped), limits(l) { ++Live(); }
    virtual ~DXTestCard()
    {
        real->Release();
        --Live();
    }
    static bool Has(const std::vector<D3DFORMAT>& list, D3DFORMAT f)
    {
        return std::find(list.begin(), list.end(), f) != list.end();
    }

    IDirect3D8* real;
    DXCardLimits limits;
    // Starts at 1 for the pointer that Factory hands out, as COM expects, so one Release without
    // an AddRef destroys the card.
    ULONG refs = 1;
};

#endif
