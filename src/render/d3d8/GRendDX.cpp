// The life of the Direct3D back end: the library and the Direct3D object, configuration, the
// device start with its fall-backs, scenes with device loss and reset, and the stop.
#include "render/d3d8/GRendDXDevice.h"

#include <algorithm>

#include "core/GClass.h"
#include "core/GLog.h"
#include "core/GStream.h"
#include "render/d3d8/LogHResult.h"

namespace {

using CreateFunction = IDirect3D8*(WINAPI*)(UINT);

// Program-wide: the resolved entry point, and the factory a test may put in front of it.
CreateFunction g_create = nullptr;
// Null means that the library's own entry point is used. Init reads it, so a factory has to be set
// before Init runs.
GRendDX::Factory g_factory = nullptr;

constexpr UINT kSdkVersion = 120;

// Depth formats to try, best first, for 16-bit and for other back buffers.
const D3DFORMAT kDepth16[] = {D3DFMT_D16_LOCKABLE, D3DFMT_D16,   D3DFMT_D15S1,  D3DFMT_D32,
                              D3DFMT_D24S8,        D3DFMT_D24X4S4, D3DFMT_D24X8};
// Start tries seven entries of whichever table it picks, so both tables must keep that length.
const D3DFORMAT kDepthOther[] = {D3DFMT_D32,          D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4,
                                 D3DFMT_D16_LOCKABLE, D3DFMT_D16,   D3DFMT_D15S1};

// Decides which depth table Start uses; a format not named here gets kDepthOther.
bool IsSixteenBit(D3DFORMAT f)
{
    return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 ||
           f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8R3G3B2 || f == D3DFMT_X4R4G4B4;
}

// One back-buffer pixel as blue, green, red, alpha (opaque).
uint32_t DXPixelToBGRA(D3DFORMAT format, const uint8_t* row, UINT x)
{
    // Scales a channel so that its highest value becomes 255: of 31, 31 gives 255 and 16 gives
    // 131.
    auto widen = [](unsigned value, unsigned max) { return value * 255 / max; };
    if (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5) {
        const unsigned p = row[2 * x] | (row[2 * x + 1] << 8);
        const bool six = format == D3DFMT_R5G6B5;
        const unsigned r = widen(six ? (p >> 11) & 31 : (p >> 10) & 31, 31);
        const unsigned g = six ? widen((p >> 5) & 63, 63) : widen((p >> 5) & 31, 31);
        const unsigned b = widen(p & 31, 31);
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    // The top byte may be padding without a defined value, so it is forced to opaque.
    return pixel | 0xFF000000u;
}

} // namespace

void GRendDX::SetFactory(Factory factory) { g_factory = factory; }

GRendDX::GRendDX(GAppBase* application) : GRend(application), records(new GRendDXRecords{})
{
    // Direct3D 8 puts pixel centres at whole coordinates; half a pixel of shift makes texels fall
    // onto pixels.
    pixelOffsetX = -0.5f;
    pixelOffsetY = -0.5f;
}

GRendDX::~GRendDX()
{
    // Stop has to run while the pools still list their Direct3D objects, as it finds them there to
    // release them.
    Stop(1);
    textures.Clear();
    indexArrays.Clear();
    vertexArrays.Clear();
}

// Can be called repeatedly: once loaded, it returns at once. The library handle is stored only
// after the entry point has been found, so a set handle means that g_create can be called.
int GRendDX::LoadDirect3D()
{
    if (library) return 1;
    char path[260] = "d3d8.dll";
    SearchFileOnPath(path, sizeof path);
    HMODULE module = LoadLibraryA(path);
    if (!module) return 0;
    auto create = reinterpret_cast<CreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate8")));
    if (!create) {
        FreeLibrary(module);
        return 0;
    }
    library = module;
    g_create = create;
    return 1;
}

void GRendDX::ReleaseDirect3D() { DXRelease(d3d); }

int GRendDX::Init()
{
    // A renderer started before (a display start that is tried again) lets go of its device
    // and Direct3D object first: each start works on a fresh one.
    if (device || d3d) Stop(0);
    GRend::Init();
    if (!LoadDirect3D()) return 0;
    // The library must have loaded even when a factory stands in for the entry point, because that
    // check comes first.
    void* created = g_factory ? g_factory(kSdkVersion) : g_create(kSdkVersion);
    d3d = static_cast<IDirect3D8*>(created);
    if (!d3d) {
        LogRaport("Direct3DCreate8 failed");
        return 0;
    }
    ResetRenderStates();
    return 1;
}

void GRendDX::ReadConfig(int keepFloatColour)
{
    GRend::ReadConfig(keepFloatColour);
    // Without an application object the defaults below apply.
    GConfig* config = gc ? &gc->config : nullptr;
    auto getInt = [config](const char* key, int def) {
        return config ? config->GetInt("rendDX", key, def) : def;
    };
    forceVCTT = getInt("forceVCTT", 0);
    singleStream = getInt("singleStream", 1);
    multitexture = getInt("multitexture", 0);
    presentationIntervalOne = getInt("presentationIntervalOne", 0);
    swapEffectFlip = getInt("swapEffectFlip", 0);
    // Not read from the configuration: ReleaseDeviceResources relies on the world rebuilding its
    // vertex buffers instead of reading them back.
    writeOnly = 1;
}

// A fixed answer, 16 * 1024 * 1024, without asking the device.
int GRendDX::QueryTextureMemory(int unused) { return 16777216; }

// ---- the device start ----

int GRendDX::StartFailed()
{
    // Nothing of a failed start outlives it: the device, the Direct3D object and a window we
    // created go, so that a retry starts clean.
    Stop(0);
    return 0;
}

// Needs a successful Init, which makes the Direct3D object. It goes through the window, display
// mode, depth format, device, buffers and declarations in turn, each relying on those before. From
// the window onwards a failure ends in StartFailed, which releases the Direct3D object too, so
// Init must run again before the next try.
int GRendDX::Start(void* parentWindow)
{
    if (!LoadDirect3D()) return 0;
    if (!d3d) {
        LogRaport("GRendDX::Start: no Direct3D object (Init has not succeeded)");
        return 0;
    }
    GRend::Start(parentWindow);
    OutputDebugStringA("GRendDX::Start\n");
    if (!CreateAppWindow(parentWindow)) return StartFailed();

    const GRendDXAdapter* adapter = CurrentDXAdapter();
    const GRendDXDisplayMode* mode = CurrentDXMode();
    if (!adapter || !mode) {
        LogWarning("GRendDX::Start: no adapter or display mode is selected");
        return StartFailed();
    }
    const UINT ordinal = adapter->ordinal;
    // One adapter model gets fixed values here, whatever the settings held before.
    if (adapter->identifier.VendorId == 0x1002 && adapter->identifier.DeviceId == 0x4752) {
        settings.magMode = 1;
        settings.mipMode = 0;
    }

    // Filled in place and not in a local, because BeginScene hands the same parameters to Reset
    // after a device loss.
    D3DPRESENT_PARAMETERS& pp = records->present;
    std::memset(&pp, 0, sizeof pp);
    const D3DFORMAT format = mode->mode.Format;
    pp.Windowed = mode->windowed ? TRUE : FALSE;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 3;
    pp.SwapEffect = swapEffectFlip ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;

    D3DFORMAT depth = D3DFMT_UNKNOWN;
    const D3DFORMAT* candidates = IsSixteenBit(format) ? kDepth16 : kDepthOther;
    for (int i = 0; i < 7 && depth == D3DFMT_UNKNOWN; ++i) {
        // A candidate must pass both tests: the adapter offers it as a depth surface in this mode,
        // and it can be paired with the back-buffer format. The first that passes ends the loop.
        if (SUCCEEDED(d3d->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, format,
                                             D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                             candidates[i])) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(ordinal, D3DDEVTYPE_HAL, format, format,
                                                  candidates[i])))
            depth = candidates[i];
    }
    if (depth == D3DFMT_UNKNOWN) {
        LogRaport("CANNOT SET ZBUF FORMAT");
        return StartFailed();
    }
    pp.AutoDepthStencilFormat = depth;
    // Of the seven candidates, these three have stencil bits.
    settings.depthHasStencil =
        depth == D3DFMT_D15S1 || depth == D3DFMT_D24S8 || depth == D3DFMT_D24X4S4;

    // In a window these fields keep the zeros from the memset: Direct3D then takes the size from
    // the window and expects a refresh rate of 0.
    if (!mode->windowed) {
        pp.BackBufferWidth = mode->mode.Width;
        pp.BackBufferHeight = mode->mode.Height;
        pp.FullScreen_RefreshRateInHz = 0;
        pp.FullScreen_PresentationInterval =
            presentationIntervalOne ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT;
    }

    // The window the renderer made or took over is the application's window.
    HWND focus = static_cast<HWND>(window ? window : app ? app->window : nullptr);
    HRESULT hr = D3D_OK;
    if (records->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        // Two tries with hardware vertex processing before the software fall-back below.
        for (int attempt = 0; attempt < 2 && !device; ++attempt)
            hr = d3d->CreateDevice(ordinal, D3DDEVTYPE_HAL, focus,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
        if (!device) LogRaport("Cannot create hardware vertex processsing");
    }
    // Skipped if the hardware device exists. Otherwise it asks for 3, 2 and then 1 back buffers,
    // and the count that worked stays in the parameters for Reset and BackBufferCount. Stopping at
    // 1 also keeps the unsigned counter from wrapping.
    for (UINT buffers = 3; buffers >= 1 && !device; --buffers) {
        pp.BackBufferCount = buffers;
        hr = d3d->CreateDevice(ordinal, D3DDEVTYPE_HAL, focus,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
        if (!device) {
            LogHResult(hr);
            LogRaport("Cannot start DirectX with %d back buffers", static_cast<int>(buffers));
        }
    }
    if (!device) {
        LogRaport("CANNOT CREATE DEVICE");
        LogHResult(hr);
        return StartFailed();
    }

    CheckTextureFormats();
    // Reads the capabilities of the device actually created; the gamma and texture-size settings
    // further down depend on them, so this comes first.
    device->GetDeviceCaps(&records->caps);

    // Clears and presents once, so the window shows a plain dark blue until the first frame is
    // drawn.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0x4F), 1.0f,
                  0);
    device->Present(nullptr, nullptr, nullptr, nullptr);

    if (!CreateDynamicBuffers()) {
        LogRaport("CANNOT CREATE BUFFERS");
        return StartFailed();
    }
    CreateDeclarations();
    // Only this declaration is required. Others may stay 0, and ReleaseDeviceResources skips
    // those.
    if (!declarations[kDXDeclVCT]) {
        LogRaport("CANNOT CREATE BASIC SHADER");
        return StartFailed();
    }

    settings.canCalibrateGamma = (records->caps.Caps2 & D3DCAPS2_CANCALIBRATEGAMMA) ? 1 : 0;
    // The smaller of the two limits, so that a square texture of this size fits in both
    // directions.
    settings.maxTextureSize = static_cast<int>(
        std::min(records->caps.MaxTextureWidth, records->caps.MaxTextureHeight));
    ApplyGamma();
    started = 1;
    return 1;
}

// ---- scenes ----

int GRendDX::BeginScene()
{
    // Returns 1 only when a scene is open and the frame can be drawn; on 0 there is no scene to
    // end.
    if (!device) return 0;
    HRESULT hr = device->TestCooperativeLevel();
    if (SUCCEEDED(hr)) {
        hr = device->BeginScene();
        if (FAILED(hr)) {
            LogHResult(hr);
            return 0;
        }
        // Set again for each scene, because a device reset puts render states back to their
        // defaults.
        SetState(kStateDither, settings.dither);
        ResetTextureStages();
        discardNext = 1;
        return 1;
    }
    // A device that is lost but cannot be reset yet skips this branch: the call returns 0 and the
    // next frame asks again.
    if (hr == D3DERR_DEVICENOTRESET) {
        // The device came back: everything of the default pool is made again, and this frame
        // is not drawn. Managed textures survived.
        ReleaseDeviceResources(0);
        OutputDebugStringA("device->Reset(&dpp)");
        // Reset fails while a default-pool resource is still alive, so the release above has to
        // come first.
        hr = device->Reset(&records->present);
        if (FAILED(hr)) LogHResult(hr);
        if (!CreateDynamicBuffers()) LogRaport("CANNOT CREATE BUFFERS");
        CreateDeclarations();
    }
    return 0;
}

void GRendDX::EndScene()
{
    if (!device) return;
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// With present 0 the call neither ends the scene nor shows it.
void GRendDX::EndFrame(int present)
{
    if (present) EndScene();
}

// Used both before a reset and by Stop. It tolerates a missing device, and its pointers and
// handles are cleared so that a second call finds nothing to release twice.
void GRendDX::ReleaseDeviceResources(int stopping)
{
    // The device holds references to whatever is bound, so buffers are unbound before they are
    // released.
    UnbindAll();
    // Vertex buffers are write-only, so the world cannot read them back: it drops its mesh
    // buffers and builds them again when it next draws.
    if (scene && device) scene->ReleaseDeviceResources();
    // A buffer still locked for writing is unlocked before its last reference goes.
    if (lockedVertices && dynamicVertices) dynamicVertices->Unlock();
    if (lockedIndices && dynamicIndices) dynamicIndices->Unlock();
    DXRelease(dynamicVertices);
    DXRelease(dynamicIndices);
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    for (uint32_t& handle : declarations) {
        if (!handle) continue;
        if (device) {
            // In Direct3D 8 these are plain handles, not objects, so only a live device can delete
            // them. Stop therefore calls this before it releases the device.
            const HRESULT hr = device->DeleteVertexShader(handle);
            if (FAILED(hr)) LogHResult(hr);
        }
        handle = 0;
    }
}

// Takes things down in reverse order of dependence: device resources, pooled objects, the device,
// the Direct3D object, and the library last. With unload 0 the library stays loaded, so a later
// Init can go straight to making a new Direct3D object.
void GRendDX::Stop(int unload)
{
    ReleaseDeviceResources(1);

    // Whatever the owners did not delete before the stop goes with the pools: a Direct3D object
    // still held would keep the device alive.
    int leftTextures = 0;
    textures.ForEachInUse([&](int, GRendDXTexture& t) {
        if (t.texture) ++leftTextures;
        DXRelease(t.texture);
    });
    if (leftTextures) LogWarning("GRendDX: %d textures were still held at the stop", leftTextures);
    // An index-array entry can own a vertex buffer as well as its index buffer.
    indexArrays.ForEachInUse([](int, GRendDXIndexArray& a) {
        DXRelease(a.vertexBuffer);
        DXRelease(a.indexBuffer);
    });
    vertexArrays.ForEachInUse([](int, GRendDXVertexArray& a) { DXRelease(a.vertexBuffer); });
    textures.Clear();
    indexArrays.Clear();
    vertexArrays.Clear();

    if (device) OutputDebugStringA("Release(device)\n");
    DXRelease(device);
    ReleaseDirect3D();
    GRend::Stop(unload);
    started = 0;
    // The code behind the Direct3D objects lives in this library, so it may go only after they
    // have been released.
    if (unload && library) {
        FreeLibrary(static_cast<HMODULE>(library));
        library = nullptr;
    }
}

// ---- what tests and tools read ----

int GRendDX::BackBufferCount() const
{
    // The count Start ended up with, which can be lower than the 3 it asks for first; 0 without a
    // device.
    return device ? static_cast<int>(records->present.BackBufferCount) : 0;
}

// Returns 1 and fills the outputs only if all steps succeed. A failure before the lock leaves
// pixels, width and height untouched.
int GRendDX::ReadBackBuffer(std::vector<uint32_t>& pixels, int* width, int* height)
{
    if (!device) return 0;
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* copy = nullptr;
    int ok = 0;
    D3DSURFACE_DESC desc;
    // The steps run in order and stop at the first failure. The picture is copied to an image
    // surface because a back buffer cannot be locked unless the device was created with that
    // option.
    if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(back->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy)) &&
        SUCCEEDED(device->CopyRects(back, nullptr, 0, copy, nullptr))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.assign(static_cast<size_t>(desc.Width) * desc.Height, 0);
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are Pitch bytes apart, which can be more than the pixels of a row take up.
                const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
                uint32_t* out = &pixels[static_cast<size_t>(y) * desc.Width];
                for (UINT x = 0; x < desc.Width; ++x) {
                    out[x] = DXPixelToBGRA(desc.Format, row, x);
                }
            }
            copy->UnlockRect();
            *width = static_cast<int>(desc.Width);
            *height = static_cast<int>(desc.Height);
            ok = 1;
        }
    }
    // Reached however far the chain got; both pointers start out null.
    DXRelease(copy);
    DXRelease(back);
    return ok;
}
