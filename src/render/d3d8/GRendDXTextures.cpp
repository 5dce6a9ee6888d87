// Textures of the Direct3D back end: the format check at start, creation in the first supported
// format of a preference list, upload with conversion (and dithering into 16-bit formats),
// deletion and the texture-memory count.
#include <algorithm>

#include "core/GLog.h"
#include "render/d3d8/GRendDXDevice.h"
#include "render/d3d8/GRendDXFormats.h"
#include "render/d3d8/LogHResult.h"
#include "render/image/GTextureRecord.h"

// Fills formatSupported, which CreateTextureLevels uses to choose a format. The answers hold for
// the current adapter and display mode, so the check belongs after both are chosen.
void GRendDX::CheckTextureFormats()
{
    const GRendDXAdapter* adapter = CurrentDXAdapter();
    const GRendDXDisplayMode* mode = CurrentDXMode();
    LogRaport("*********CheckTextureFormats BEGIN");
    for (int i = 0; i < kFmtCount; ++i) {
        // The tests run left to right, so the query is made only when the interface, adapter and
        // mode exist. If one is missing, each format counts as unsupported and no texture can be
        // created.
        formatSupported[i] =
            d3d && adapter && mode &&
            SUCCEEDED(d3d->CheckDeviceFormat(adapter->ordinal, D3DDEVTYPE_HAL, mode->mode.Format,
                                             0, D3DRTYPE_TEXTURE,
                                             static_cast<D3DFORMAT>(DXFormatCode(i))));
        LogRaport("%s: %s", formatSupported[i] ? "YES" : "NO ", DXFormatName(i));
    }
    LogRaport("*********CheckTextureFormats END");
}

// A format number out of range counts as unsupported, so callers need not check it first.
int GRendDX::FormatSupported(int format) const
{
    return format >= 0 && format < kFmtCount ? formatSupported[format] : 0;
}

// Replaces the device texture behind a reserved id and fills its levels from pixels, which holds
// them back to back, largest first. A return of 0 can leave a half-filled texture in the entry;
// CreateTexture and UploadLevels both release it in that case.
int GRendDX::CreateTextureLevels(int mipmaps, int width, int height, int pixelType, int id,
                                 uint8_t* pixels)
{
    if (!device || !textures.InUse(id)) return 0;
    // A size of 0 bytes marks a pixel type that cannot be converted, and the test below refuses
    // it.
    const int sourceBytes = DXSourceBytes(pixelType);
    if (!pixels || width <= 0 || height <= 0 || !sourceBytes) {
        LogWarning("GRendDX: cannot make a texture of %d x %d pixels of type %d", width, height,
                   pixelType);
        return 0;
    }
    // The old texture has to go first, because the creation loop runs only while the entry has
    // none. The id itself stays reserved.
    ReleaseTexture(id);
    GRendDXTexture& entry = textures[id];

    const GRendDXDisplayMode* mode = CurrentDXMode();
    const int* list;
    // Without a known display mode the choice is made as for a 32-bit screen.
    const int count =
        DXFormatPreferences(pixelType, Prefers16BitTextures(mode ? mode->bitsPerPixel : 32), &list);
    // Grey sources go into alpha formats: a luminance texture would not carry the alpha that
    // grey images stand for.
    formatSupported[kFmtL8] = 0;

    int format = -1;
    HRESULT hr = D3D_OK;
    // The first format that is supported and really creates a texture wins. When no format is
    // supported, hr is still D3D_OK, so only the warning is logged and no error code.
    for (int i = 0; i < count && !entry.texture; ++i) {
        if (!formatSupported[list[i]]) continue;
        // A level count of 0 asks for the full chain down to 1 x 1. The managed pool keeps a
        // system copy, so the surfaces can be locked for filling and survive a device reset.
        hr = device->CreateTexture(width, height, mipmaps ? 0 : 1, 0,
                                   static_cast<D3DFORMAT>(DXFormatCode(list[i])), D3DPOOL_MANAGED,
                                   &entry.texture);
        if (FAILED(hr)) entry.texture = nullptr;
        else format = list[i];
    }
    if (!entry.texture) {
        if (FAILED(hr)) LogHResult(hr);
        LogWarning("GRendDX: no texture format for a %d x %d image of type %d", width, height,
                   pixelType);
        return 0;
    }

    // This assignment drops the wrap and filter flags of an earlier upload, so callers add theirs
    // afterwards.
    entry.flags = kDXTexAllocated | kDXTexCreated;
    const int texelBytes = DXFormatBytes(format);
    int bits[3];
    // Dithering applies only to source types 3 and 4, and only when the chosen format supplies its
    // channel widths in bits.
    const bool dither = settings.textures16BitDither && (pixelType == 3 || pixelType == 4) &&
                        DXFormatDitherBits(format, bits);
    // The device decides how many levels there are, and the source buffer must hold that many.
    const DWORD levels = mipmaps ? entry.texture->GetLevelCount() : 1;
    uint8_t* source = pixels;
    for (DWORD level = 0; level < levels; ++level) {
        IDirect3DSurface8* surface = nullptr;
        hr = entry.texture->GetSurfaceLevel(level, &surface);
        if (FAILED(hr)) {
            LogHResult(hr);
            return 0;
        }
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        // Sizes that are not powers of two may halve differently on the device: only what both
        // have is filled.
        const int w = std::min(width, static_cast<int>(desc.Width));
        const int h = std::min(height, static_cast<int>(desc.Height));
        RECT rect = {0, 0, w, h};
        D3DLOCKED_RECT locked;
        hr = surface->LockRect(&locked, &rect, 0);
        if (FAILED(hr)) {
            LogHResult(hr);
        } else {
            // Dithering works on the caller's pixels in place, so it must come before the
            // conversion and the buffer is changed afterwards.
            if (dither) DitherToBits(source, sourceBytes, width, height, bits[0], bits[1], bits[2]);
            // Source rows are width pixels long even when fewer are copied, while device rows are
            // Pitch bytes apart, which can be more than the pixels need. Each side therefore steps
            // by its own row length.
            for (int y = 0; y < h; ++y)
                DXConvertRow(format, pixelType,
                             source + static_cast<size_t>(y) * width * sourceBytes,
                             static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                             w);
            textureBytesUsed += width * height * texelBytes;
            surface->UnlockRect();
        }
        // GetSurfaceLevel added a reference, which has to be given back for each level, whether or
        // not the lock worked.
        surface->Release();
        // The source moves on even when a level could not be locked, so the next level still reads
        // its own pixels.
        source += static_cast<size_t>(width) * height * sourceBytes;
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return 1;
}

// Frees the device texture but keeps the entry reserved; giving up the id is a separate step
// through textures.Release. An entry without a texture is left as it is.
void GRendDX::ReleaseTexture(int id)
{
    GRendDXTexture& entry = textures[id];
    if (!entry.texture) return;
    // A stage still showing it lets go, and its cache forgets the id, which may come back for
    // another texture.
    for (int stage = 0; stage < kRendTextureStages; ++stage) {
        if (stageTexture[stage] != id) continue;
        // The stage is cleared before the release, so the device no longer holds the texture when
        // our reference goes.
        if (device) device->SetTexture(stage, nullptr);
        stageTexture[stage] = -1;
    }
    DXRelease(entry.texture);
}

// Reserves an id and fills it in one call, returning -1 on failure. Unlike UploadLevels it does
// not swap red and blue, so pixels of types 3 and 4 must already come blue first.
int GRendDX::CreateTexture(uint8_t* pixels, int width, int height, int mipmaps, int pixelType)
{
    if (!device) {
        LogWarning("GRendDX: a texture is made while no device exists; refused");
        return -1;
    }
    // The id is reserved before the fill because CreateTextureLevels refuses ids that are not in
    // use.
    const int id = textures.Allocate();
    textures[id].flags = kDXTexAllocated;
    if (!CreateTextureLevels(mipmaps, width, height, pixelType, id, pixels)) {
        // A texture that could not be made hands back no id and keeps no entry.
        ReleaseTexture(id);
        textures.Release(id);
        return -1;
    }
    // Only the plain filter flag is added. Without the mip flag and the wrap flags,
    // BindTextureOnStage keeps to the top level and clamps at the edges.
    if (mipmaps) textures[id].flags |= kDXTexFiltered;
    return id;
}

// Only reserves ids; no device texture is made, so this works before a device exists. UploadLevels
// fills the entries later.
int GRendDX::CreateTextures(int* ids, int ignored, int count)
{
    if (!ids || count < 0) return 0;
    for (int i = 0; i < count; ++i) {
        ids[i] = textures.Allocate();
        textures[ids[i]].flags = kDXTexAllocated;
    }
    return 1;
}

// Fills an id that is already reserved. Mode 4 means a single level without mipmaps; other modes
// expect the smaller levels behind the first in the same buffer.
int GRendDX::UploadLevels(int id, int mode, int wrapU, int wrapV, int width, int height,
                          int pixelType, uint8_t* pixels)
{
    if (!textures.InUse(id)) {
        LogWarning("GRendDX: upload into texture %d, which is not reserved; refused", id);
        return 0;
    }
    if (!pixels || width <= 0 || height <= 0) {
        LogWarning("GRendDX: upload of a %d x %d image refused", width, height);
        return 0;
    }
    // The caller's colours come red first: swapped in place to blue first.
    size_t count = static_cast<size_t>(width) * height;
    // The swap has to cover the smaller levels as well: a 4 x 4 image with its chain has 16 + 4 +
    // 1 = 21 pixels.
    if (mode != 4) {
        for (int w = width, h = height; w > 1 || h > 1;) {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            count += static_cast<size_t>(w) * h;
        }
    }
    const int bytes = DXSourceBytes(pixelType);
    // The caller's buffer stays swapped after the call, so uploading the same buffer a second time
    // would turn it back to red first.
    if (pixelType == 3 || pixelType == 4)
        for (size_t i = 0; i < count; ++i) std::swap(pixels[i * bytes], pixels[i * bytes + 2]);

    if (!CreateTextureLevels(mode != 4, width, height, pixelType, id, pixels)) {
        // The reservation stays with its owner, without a half-filled texture.
        ReleaseTexture(id);
        textures[id].flags = kDXTexAllocated;
        return 0;
    }
    uint32_t& flags = textures[id].flags;
    if (wrapV) flags |= kDXTexWrapV;
    if (wrapU) flags |= kDXTexWrapU;
    // Mode 4 has no smaller levels, so it gets no mip filtering. The flags are added to those
    // CreateTextureLevels has just set.
    flags |= mode == 4 ? kDXTexFiltered : kDXTexFiltered | kDXTexMipFiltered;
    return 1;
}

// Takes the mode and wrap settings from the record and the size and pixel type from the image; the
// record's kind is the mode, so kind 4 uploads a single level.
int GRendDX::UploadTextureLevels(int id, const GTextureRecord* record, const GTextureImage* image,
                                 uint8_t* pixels)
{
    if (!record || !image) {
        LogWarning("GRendDX: upload into texture %d without its record or image; refused", id);
        return 0;
    }
    return UploadLevels(id, record->kind, record->wrapU, record->wrapV, image->width,
                        image->height, image->pixelType, pixels);
}

// An id of -1, which CreateTexture returns on failure, is accepted silently; other ids not in use
// are logged.
void GRendDX::DeleteTexture(int id)
{
    if (id == -1) return;
    if (!textures.InUse(id)) {
        LogWarning("GRendDX: texture %d is not in use; not deleted", id);
        return;
    }
    // The device texture must go first, while the entry still belongs to this id.
    ReleaseTexture(id);
    textures.Release(id);
}

// Each id goes through DeleteTexture, so -1 entries are skipped and one bad id does not stop the
// rest. The caller's array keeps its old ids.
void GRendDX::DeleteTextures(const int* ids, int count)
{
    if (!ids) return;
    for (int i = 0; i < count; ++i) DeleteTexture(ids[i]);
}

// Each side is limited on its own, so the proportions can change: 4096 x 1024 with a limit of 2048
// becomes 2048 x 1024. A capability of 0 counts as no limit, and a null pointer skips that side.
void GRendDX::ClampTextureSize(int* width, int* height)
{
    const D3DCAPS8& caps = records->caps;
    if (width && caps.MaxTextureWidth) *width = std::min(*width, static_cast<int>(caps.MaxTextureWidth));
    if (height && caps.MaxTextureHeight)
        *height = std::min(*height, static_cast<int>(caps.MaxTextureHeight));
}

uint32_t GRendDX::TextureFlags(int id) const
{
    return textures.InUse(id) ? textures[id].flags : 0;
}

// Asks the texture itself for the format of its top level, since the entry does not record which
// preference won. A reserved id that has not been filled yet gives -1.
int GRendDX::TextureFormat(int id) const
{
    if (!textures.InUse(id) || !textures[id].texture) return -1;
    D3DSURFACE_DESC desc;
    if (FAILED(textures[id].texture->GetLevelDesc(0, &desc))) return -1;
    return DXFormatIndex(desc.Format);
}
