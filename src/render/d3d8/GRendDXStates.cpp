// Render states, texture binding, the per-frame device reset, clearing, the 3D camera and the
// 2D set-up, the world matrix and the gamma ramp.
#include <algorithm>
#include <cmath>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "render/d3d8/D3DXMath.h"
#include "render/d3d8/GRendDXDevice.h"
#include "render/d3d8/LogHResult.h"

namespace {

// Each row is a source factor and a destination factor, and the row number is the blend mode that
// DeviceSetBlendMode takes. Row 2 is ordinary transparency: with a source alpha of 0.25 the pixel
// becomes a quarter new colour and three quarters old.
const D3DBLEND kBlendFactors[7][2] = {
    {D3DBLEND_ONE, D3DBLEND_ZERO},           {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
    {D3DBLEND_ONE, D3DBLEND_ONE},            {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA}};

// SetGammaRamp: the ramp is corrected for the monitor where the card can.
constexpr DWORD kGammaCalibrate = 1;

// Clockwise faces are the ones dropped, so with culling on a triangle must appear
// counter-clockwise on screen to be drawn.
DWORD CullMode(int on) { return on ? D3DCULL_CW : D3DCULL_NONE; }

// Puts a unit matrix in the given transform slot, so that slot leaves vertices as they are.
void SetIdentity(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE which)
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    device->SetTransform(which, &m);
}

} // namespace

// ---- cached switches ----

void GRendDX::DeviceSetState(int kind, int value)
{
    // Without a device nothing is sent. ResetTextureStages later sends the recorded switches from
    // states[], apart from clipping, which it turns on regardless.
    if (!device) return;
    switch (kind) {
    case kStateBlend: device->SetRenderState(D3DRS_ALPHABLENDENABLE, value != 0); break;
    case kStateCull: device->SetRenderState(D3DRS_CULLMODE, CullMode(value)); break;
    case kStateDepthTest: device->SetRenderState(D3DRS_ZENABLE, value != 0); break;
    case kStateAlphaTest: device->SetRenderState(D3DRS_ALPHATESTENABLE, value != 0); break;
    case kStateClip: device->SetRenderState(D3DRS_CLIPPING, TRUE); break;   // always clipped
    case kStateDither: device->SetRenderState(D3DRS_DITHERENABLE, value != 0); break;
    case kStateDepthWrite: device->SetRenderState(D3DRS_ZWRITEENABLE, value != 0); break;
    case kStateFog:
        // The switch goes out for on and off alike, but the parameters below follow only for on,
        // since they have no effect while fog is disabled.
        device->SetRenderState(D3DRS_FOGENABLE, value != 0);
        if (value) {
            // The level's fog goes to the device each time fog is switched on.
            const int mode = std::clamp(static_cast<int>(level.fogMode), 0, 2);
            // Indexed by the clamped mode, so a level value outside 0 to 2 picks the nearest valid
            // entry instead of reading past the table.
            static const D3DFOGMODE kModes[3] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
            device->SetRenderState(D3DRS_FOGCOLOR, DXLevelColour(level.fogColour));
            // Table fog is turned off so that the vertex fog mode set next is the one that works.
            device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            device->SetRenderState(D3DRS_FOGVERTEXMODE, kModes[mode]);
            device->SetRenderState(D3DRS_RANGEFOGENABLE, level.fogUseRange != 0.0f);
            // SetRenderState takes only DWORDs, so float parameters are passed as their bit
            // pattern; a plain conversion would turn a density of 0.002 into 0.
            device->SetRenderState(D3DRS_FOGDENSITY, DXFloatBits(level.fogDensity));
            // The fog range is stored as fractions of the view distance: a distance of 1000 with
            // fogRange0 at 0.5 starts the fog at 500. Linear fog uses start and end, the two
            // exponential modes use the density; all are sent whatever the mode.
            device->SetRenderState(D3DRS_FOGSTART,
                                   DXFloatBits(level.viewDistance * level.fogRange0));
            device->SetRenderState(D3DRS_FOGEND, DXFloatBits(level.viewDistance * level.fogRange1));
        }
        break;
    default: break;
    }
}

void GRendDX::DeviceSetBlendMode(int mode)
{
    // The upper bound matches the seven rows of kBlendFactors. A mode outside it leaves the
    // factors on the device unchanged.
    if (!device || mode < 0 || mode > 6) return;
    device->SetRenderState(D3DRS_SRCBLEND, kBlendFactors[mode][0]);
    device->SetRenderState(D3DRS_DESTBLEND, kBlendFactors[mode][1]);
}

void GRendDX::DeviceSetAlphaRef(float reference)
{
    if (!device) return;
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // The device compares against a whole number from 0 to 255, and the cast cuts off the
    // fraction. A reference of 0.5 gives 127.5, stored as 127, and with the GREATER test pixels
    // with alpha 128 and up are drawn.
    device->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(reference * 255.0f));
}

// ---- textures on stages ----

void GRendDX::SetTexture(int texture)
{
    // Stage 0 keeps the combine mode it was last given, so a plain texture change does not alter
    // how texture and vertex colour are mixed. Stage 1 is then disabled, which ends any
    // multitexture set-up left from an earlier draw.
    BindTextureOnStage(0, 0, stageCombine[0], texture);
    SetTextureStageCount(1);
}

void GRendDX::SetTextureStageCount(int count)
{
    // The stage numbered count is the first one switched off, and Direct3D stops at the first
    // disabled stage, so the later ones need no call. The limit is 7 because the stages run from 0
    // to 7; a count of 0 turns texturing off altogether.
    if (!device || count < 0 || count > 7) return;
    device->SetTextureStageState(count, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(count, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void GRendDX::BindTextureOnStage(int stage, int coordinateSet, int combine, int texture)
{
    if (!device || stage < 0 || stage >= kRendTextureStages) return;
    // The texture, its filters and its address modes are sent only when the id differs from the
    // one recorded for the stage. Code that replaces the texture behind an id must therefore clear
    // this record, as ReleaseTexture does by setting it to -1.
    if (stageTexture[stage] != texture) {
        stageTexture[stage] = texture;
        // An id that is not in use binds no texture and counts as having no flags, which leads to
        // point filtering and clamped addressing below.
        const bool known = textures.InUse(texture);
        const uint32_t flags = known ? textures[texture].flags : 0;
        HRESULT hr = device->SetTexture(stage, known ? textures[texture].texture : nullptr);
        if (FAILED(hr)) LogHResult(hr);

        const D3DCAPS8& caps = records->caps;
        // Anisotropic filtering needs the setting and the general raster capability, and then the
        // capability for magnifying or minifying on its own. A card that can do only one of them
        // gets linear filtering for the other.
        const bool anisotropic = anisotropicFiltering &&
                                 (caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);
        auto filter = [&](int configured, DWORD anisotropyCap) {
            // A texture without the filtered flag stays on point sampling whatever the settings
            // ask for.
            if (!(flags & kDXTexFiltered) || configured == 0) return D3DTEXF_POINT;
            return anisotropic && (caps.TextureFilterCaps & anisotropyCap) ? D3DTEXF_ANISOTROPIC
                                                                           : D3DTEXF_LINEAR;
        };
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER,
                                     filter(settings.magMode, D3DPTFILTERCAPS_MAGFANISOTROPIC));
        device->SetTextureStageState(stage, D3DTSS_MINFILTER,
                                     filter(settings.minMode, D3DPTFILTERCAPS_MINFANISOTROPIC));
        // Mip modes beyond 2 blend the levels like 2 does.
        D3DTEXTUREFILTERTYPE mip = D3DTEXF_NONE;
        // Only textures flagged for mip filtering use their smaller levels. Mode 1 takes the
        // nearest level, mode 2 blends between two levels, and 0 or less stays on the top level.
        if (flags & kDXTexMipFiltered)
            mip = settings.mipMode <= 0 ? D3DTEXF_NONE
                  : settings.mipMode == 1 ? D3DTEXF_POINT
                                          : D3DTEXF_LINEAR;
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, mip);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSU,
                                     (flags & kDXTexWrapU) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSV,
                                     (flags & kDXTexWrapV) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    }
    // Sent on each call, outside the cache check, because the same texture may be drawn with
    // another coordinate set.
    const HRESULT hr = device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, coordinateSet);
    if (FAILED(hr)) LogHResult(hr);
    // Recorded before the early return, so a -1 on stage 0 also makes later SetTexture calls leave
    // the combine states alone.
    stageCombine[stage] = combine;
    if (combine == -1) return;   // the caller sets the combine states itself
    // Combine 0 multiplies the texture by the vertex colour; other values take the texture alone,
    // as SELECTARG1 ignores the second argument. These states are sent even for an unchanged
    // texture, since SetTextureStageCount may have disabled the stage in between.
    const DWORD op = combine == 0 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
}

// ---- resets ----

int GRendDX::ResetRenderStates() { return GRend::ResetRenderStates(); }

// Brings the device to a known state: the recorded switches first, then fixed values for the
// states this renderer keeps constant, then each texture stage. The base class runs first, so the
// values read from states[] and alphaRef are the ones it leaves behind, and its part happens even
// without a device.
void GRendDX::ResetTextureStages()
{
    GRend::ResetTextureStages();
    if (!device) return;
    IDirect3DDevice8* d = device;
    d->SetRenderState(D3DRS_ZENABLE, states[kStateDepthTest] != 0);
    d->SetRenderState(D3DRS_ZWRITEENABLE, states[kStateDepthWrite] != 0);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaRef * 255.0f));
    d->SetRenderState(D3DRS_ALPHATESTENABLE, states[kStateAlphaTest] != 0);
    d->SetRenderState(D3DRS_CULLMODE, CullMode(states[kStateCull]));
    // The wire-frame switch is read here, so this reset is also what brings wire frame back after
    // Begin2D has forced solid filling.
    d->SetRenderState(D3DRS_FILLMODE,
                      static_cast<int>(DevSwitch(kSwitchWire)) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    d->SetRenderState(D3DRS_DITHERENABLE, states[kStateDither] != 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, states[kStateBlend] != 0);
    // Only the on/off switch is sent here. Colour, mode and distances go out through
    // DeviceSetState when fog is switched on.
    d->SetRenderState(D3DRS_FOGENABLE, states[kStateFog] != 0);
    // No blend factors are sent by this reset, so the record is set to a value that matches none
    // of the modes 0 to 6.
    blendMode = -1;

    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    d->SetRenderState(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
    // 15 is the sum of the red, green, blue and alpha bits (1 + 2 + 4 + 8), so all four channels
    // are written.
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    // With lighting off the vertex colours are used as they come, and the material sources below
    // matter only if lighting is turned on.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_AMBIENT, 0);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetRenderState(D3DRS_LASTPIXEL, FALSE);
    // The test is off, and the operations and masks below are neutral as well, so enabling the
    // stencil test alone would neither reject pixels nor change the buffer.
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_STENCILREF, 0);
    d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    // The eight wrap states have consecutive numbers, one for each texture coordinate set, which
    // lets the loop reach them by adding to the first.
    for (int i = 0; i < 8; ++i)
        d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRS_WRAP0 + i), 0);
    d->SetRenderState(D3DRS_ZBIAS, 0);
    // Equal depth passes, so a second pass over the same geometry is not rejected by the depth the
    // first pass wrote.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    for (DWORD stage = 0; stage < kRendTextureStages; ++stage) {
        d->SetTexture(stage, nullptr);
        d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Only stage 0 starts active, multiplying texture and vertex colour; the stages after it
        // stay off until BindTextureOnStage gives them an operation.
        const DWORD op = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        d->SetTextureStageState(stage, D3DTSS_COLOROP, op);
        d->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        // The matrix entries are floats passed as bits; all-zero bits are 0.0, so no conversion is
        // needed.
        for (const D3DTEXTURESTAGESTATETYPE m : {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                 D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11})
            d->SetTextureStageState(stage, m, 0);
        // Starting values only: BindTextureOnStage replaces the U and V modes and the filters from
        // the flags of the texture it binds.
        d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSW, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_BORDERCOLOR, 0);
        d->SetTextureStageState(stage, D3DTSS_MAXMIPLEVEL, 0);
        d->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, 1);
        d->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, 0);
        d->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, 0);
        d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        // This reset is where the configured bias reaches the device, as a float in bit form;
        // binding a texture does not send it.
        d->SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, DXFloatBits(settings.lodBias));
    }
}

// ---- frame and view ----

void GRendDX::Clear(int colourFlag, int depthFlag)
{
    // Direct3D rejects a clear that names no buffer, so a call with both flags at 0 ends here.
    if (!device || (!colourFlag && !depthFlag)) return;
    DWORD flags = 0;
    if (colourFlag) flags |= D3DCLEAR_TARGET;
    // The stencil part may be asked for only when the depth format has stencil bits; otherwise the
    // whole clear would fail, colour included.
    if (depthFlag) flags |= D3DCLEAR_ZBUFFER | (settings.depthHasStencil ? D3DCLEAR_STENCIL : 0);
    // No rectangles are given, so the current viewport is cleared. Depth 1.0 is the far end, which
    // lets the first pixel drawn pass the LESSEQUAL test.
    device->Clear(0, nullptr, flags, DXLevelColour(level.backColour), 1.0f, 0);
}

// Sets the viewport and projection for a 3D view and starts a new matrix stack with the camera at
// its base. The result is what StoreMatrix returns for the camera matrix alone. The matrix part
// runs without a device too, so callers still get a stored matrix.
int GRendDX::SetCamera(const GRect& rect, float fovDegrees, float nearPlane,
                       const Matrix34& camera, int flagA, int flagB)
{
    if (device) {
        const int width = rect.x1 - rect.x0;
        const int height = rect.y1 - rect.y0;
        // Negative sizes are raised to 0 first, because converting them to DWORD would give a huge
        // width or height.
        D3DVIEWPORT8 vp = {static_cast<DWORD>(rect.x0), static_cast<DWORD>(rect.y0),
                           static_cast<DWORD>(std::max(width, 0)),
                           static_cast<DWORD>(std::max(height, 0)), 0.0f, 1.0f};
        device->SetViewport(&vp);
        // An empty view would divide by zero in the aspect ratio or give a degenerate projection,
        // so the previous projection stays and a warning is logged.
        if (width > 0 && height > 0) {
            const float aspect = static_cast<float>(width) / static_cast<float>(height);
            // Dividing by 360 instead of 180 converts to radians and halves in one step: 90
            // degrees becomes about 0.785, which is 45 degrees.
            const float halfFov = fovDegrees * 3.14159265f / 360.0f;
            // The given angle is horizontal while the D3DX function wants the vertical one. For 90
            // degrees at 640 x 480 the aspect is 1.333, the tangent 1 becomes 0.75, and the
            // vertical angle is about 73.7 degrees.
            const float fovY = 2.0f * std::atan(std::tan(halfFov) / aspect);
            D3DMATRIX projection;
            D3DXMatrixPerspectiveFovRH(&projection, fovY, aspect, nearPlane, 4096.0f);
            device->SetTransform(D3DTS_PROJECTION, &projection);
        } else {
            LogWarning("GRendDX: a camera view of %d x %d pixels has no projection", width,
                       height);
        }
        SetIdentity(device, D3DTS_WORLD);
        SetIdentity(device, D3DTS_VIEW);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Fog goes through SetState, not straight to the device, so that states[] keeps up with
        // the change. Switching it on again for this view sends the level's fog values anew.
        SetState(kStateFog, 0);
    }
    // The camera is folded into every stored matrix; the view transform stays the identity.
    selectedMatrix = -1;
    // The selection was set to -1 because the world transform has just become the identity and no
    // stored matrix is on the device. The stack is emptied before the camera goes in, so nothing
    // from the previous view is multiplied into it.
    ClearMatrixStack();
    PushMatrix(camera, 0);
    return StoreMatrix();
}

// Prepares drawing in pixel coordinates over the current viewport. With clear set it also opens
// the scene and wipes the picture; without it the 2D drawing goes over what is already there.
void GRendDX::Begin2D(int clear)
{
    if (clear) BeginScene();
    if (!device) return;
    D3DVIEWPORT8 vp = {static_cast<DWORD>(viewport.x0), static_cast<DWORD>(viewport.y0),
                       static_cast<DWORD>(std::max(viewport.x1 - viewport.x0, 0)),
                       static_cast<DWORD>(std::max(viewport.y1 - viewport.y0, 0)), 0.0f, 1.0f};
    device->SetViewport(&vp);
    SetIdentity(device, D3DTS_WORLD);
    SetIdentity(device, D3DTS_VIEW);
    selectedMatrix = -1;
    D3DMATRIX projection;
    // Passing y1 as the bottom and y0 as the top makes y grow downwards, so (x0, y0) is the upper
    // left corner and one unit is one pixel. The wide depth range keeps 2D vertices from being cut
    // off by their z value.
    D3DXMatrixOrthoOffCenterRH(&projection, static_cast<float>(viewport.x0),
                               static_cast<float>(viewport.x1), static_cast<float>(viewport.y1),
                               static_cast<float>(viewport.y0), -99999.0f, 99999.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    Set2DStates();
    SetTextureEnvMode(0);
    // This must follow SetViewport, because a clear without rectangles covers only the current
    // viewport.
    if (clear)
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0x4F),
                      1.0f, 0);
    // 2D stays solid when the world is drawn as a wire frame.
    if (static_cast<int>(DevSwitch(kSwitchWire)))
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// The viewport reaches the device through SetCamera and Begin2D.
void GRendDX::SetViewport(const GRect& rect) {}

void GRendDX::SetWorldMatrix(const Matrix44& matrix)
{
    if (!device) return;
    // Our matrices keep the translation in the last column, Direct3D's in the last row.
    D3DMATRIX m;
    // The sixteen floats of a D3DMATRIX lie row after row from _11, so they can be filled as one
    // array.
    float* out = &m._11;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) out[4 * row + col] = matrix.m[4 * col + row];
    // The loops have swapped rows and columns: the x translation in m[3] is now in _41, where
    // Direct3D looks for it.
    device->SetTransform(D3DTS_WORLD, &m);
}

void GRendDX::DrawFade(const float* colour, float strength) {}

// Fills the ramp with an S-shaped curve around the middle. Contrast 0.5 gives the straight line,
// higher values darken the dark half and brighten the bright half, and lower values flatten the
// picture towards mid grey.
void GRendDX::BuildGammaRamp(float contrast, uint16_t ramp[256])
{
    // The curve needs contrast below 1 (at 1 the logarithm has no value); below 0 it would
    // turn the ramp upside down.
    contrast = std::clamp(contrast, 0.0f, 0.999f);
    // The exponent is 1 at contrast 0.5 and 2 at 0.75. At contrast 0 it is 0, every power becomes
    // 1 and all entries land on one half.
    const double k = std::log(1.0 - contrast) / std::log(0.5);
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // The upper half mirrors the lower one, so both meet at 0.5. With an exponent of 2, an
        // input of 0.25 gives 0.125 and an input of 0.75 gives 0.875.
        const double y =
            x < 0.5 ? std::pow(2.0 * x, k) / 2.0 : 1.0 - std::pow(2.0 - 2.0 * x, k) / 2.0;
        ramp[i] = static_cast<uint16_t>(std::clamp(y * 65535.0, 0.0, 65535.0));
    }
}

// Builds one curve and gives it to all three channels, so the correction does not tint the
// picture. It does nothing unless the settings report gamma calibration and a device exists.
void GRendDX::ApplyGamma()
{
    if (!settings.canCalibrateGamma || !device) return;
    GConfig* config = gc ? &gc->config : nullptr;
    if (config) config->GetFloat("display", "brightness", 0.5f);   // kept; the curve ignores it
    D3DGAMMARAMP ramp;
    // A missing configuration or entry falls back to 0.5, which gives the straight ramp.
    BuildGammaRamp(config ? config->GetFloat("display", "contrast", 0.5f) : 0.5f, ramp.red);
    std::memcpy(ramp.green, ramp.red, sizeof ramp.red);
    std::memcpy(ramp.blue, ramp.red, sizeof ramp.red);
    device->SetGammaRamp(kGammaCalibrate, &ramp);
}
