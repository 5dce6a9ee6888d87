/*
 * Holds the part of a renderer that needs no graphics device: default answers for the drawing
 * interface, caches of render state, a matrix stack and table, and image preparation. Setters
 * compare with the cache and pass a changed value to a DeviceSet function, so the caches must
 * agree with the device; the reset functions rewrite the caches alone, and ReapplyCachedStates
 * sends cached states again. Matrices are pushed on the stack, copied from its top into the table,
 * and later selected by item number.
 */
#include "render/GRend.h"

#include <cmath>

#include <algorithm>
#include <cstring>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "render/image/MipChain.h"
#include "sys/SysCapture.h"   // the capture stream ends with the renderer

namespace {

const Matrix44 kIdentity44 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Caches a value of one texture stage; true when it has to reach the device.
bool StageValueChanged(int (&cache)[kRendTextureStages], int stage, int value)
{
    // A stage outside the cache is reported as changed without being stored, which keeps the index
    // inside the array.
    if (stage < 0 || stage >= kRendTextureStages) return true;
    if (cache[stage] == value) return false;
    cache[stage] = value;
    return true;
}

} // namespace

GRend::GRend(GAppBase* application) : app(application) {}

float GRend::DevSwitch(int which) const
{
    // Without an application, or for a switch number out of range, the switch reads as 0.
    return app && which >= 0 && which < kSwitchCount ? app->switches[which] : 0.0f;
}

GRend::~GRend() = default;

uint8_t GRend::ColourByte(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;   // negative or not a number
    if (scaled >= 255.0f) return 255;
    // Adding 0.5 before the cut rounds to nearest: 0.5 scales to 127.5 and gives 128. The two
    // range checks must come first, because converting a float that does not fit the integer type
    // is undefined.
    return static_cast<uint8_t>(scaled + 0.5f);
}

// ---- base behaviour of the interface ----

// The caller's buffer has room for the whole chain: the smaller levels are built in place
// behind the image before the upload.
int GRend::CreateTextureFromImage(uint8_t* pixels, int width, int height, int mipmaps,
                                  int pixelType)
{
    if (pixels) {
        // The chain is built whatever mipmaps says, so the buffer needs the extra room even for a
        // texture without mipmaps. Other pixel types go on to CreateTexture with the image
        // unchanged.
        if (pixelType == 1) BuildMipChain8(pixels, width, height, 0);
        if (pixelType == 3) BuildMipChainRGB(pixels, width, height, 0);
        if (pixelType == 4) BuildMipChainRGBA(pixels, width, height, 0);
    }
    return CreateTexture(pixels, width, height, mipmaps, pixelType);
}

void GRend::DeleteTexture(int texture) {}
int GRend::GetMaxTextureSize() { return settings.maxTextureSize; }
void GRend::SetQuadBatchSize(int quads) { quadBatchSize = quads; }
void GRend::SetTriangleBatchSize(int triangles) { triangleBatchSize = triangles; }

int GRend::SetColour(uint32_t packed)
{
    // The lowest byte is the first component: 0x80FF4020 is passed on as 0x20, 0x40, 0xFF, 0x80.
    SetColourBytes(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24);
    return 1;
}

void GRend::SetViewport(const GRect& rect) {}
void GRend::RestoreViewport() { SetViewport(viewport); }
void GRend::SetWorldMatrix(const Matrix44& matrix) {}
int GRend::GetTextureMemoryUsed() { return textureBytesUsed; }

int GRend::Init()
{
    selectedDriver = 0;
    selectedDisplayMode = 0;
    started = 0;
    return 1;
}

int GRend::Start(void* parentWindow) { return 1; }

void GRend::Stop(int unload)
{
    // The renderer no longer owns a window once stopped.
    ReleaseAppWindow();
    // clear() alone keeps the allocated memory; shrink_to_fit() asks for it to be given back.
    sortedMaterials.clear();
    sortedMaterials.shrink_to_fit();
    sortedDepth.clear();
    sortedDepth.shrink_to_fit();
    materials.Free();
    patches.Free();
    vbPatches.Free();
    depthLists[0].Free();
    depthLists[1].Free();
    particles.Free();
    particleKeyCount = 0;
    strips.Free();
    // Swapping with an empty temporary hands it the old storage, which is freed when the temporary
    // dies at the end of this statement.
    std::vector<uint32_t>().swap(captureBuffer);
    textureBytesUsed = 0;
}

int GRend::EnumAdapters() { return 0; }
int GRend::EnumDrivers() { return 0; }
int GRend::EnumDisplayModes(int flagA, int flagB) { return 0; }
int GRend::QueryTextureMemory(int unused) { return 8388608; }
int GRend::IsStarted() { return started; }
int GRend::BeginScene() { return 1; }
void GRend::EndScene() {}

int GRend::SetCamera(const GRect& rect, float fovDegrees, float nearPlane, const Matrix34& camera,
                     int flagA, int flagB)
{
    return 0;
}

void GRend::Begin2D(int clear) {}
void GRend::EndFrame(int present) {}
int GRend::SupportsVertexBuffers() { return 0; }

int GRend::CreateVertexArrays(int patchCount, int indexCount, int vertexCount, const void* groups,
                              const uint16_t* indices, const GVector* positions,
                              const GVector* normals, const float* uv, const float* uv2,
                              int shared, GRendNodeBuffers* buffers, int* indexArray)
{
    return 1;
}

int GRend::UsesFloatColours() { return settings.floatColour; }
int GRend::UsesRgbByteOrder() { return 0; }

int GRend::LockVertexArray(int indexArray, int vertexArray, int component, int readOnly,
                           int bytes, void** data, int* stride)
{
    // Both outputs are optional. They are cleared along with the 0 result, so a caller does not go
    // on with an old pointer or stride.
    if (data) *data = nullptr;
    if (stride) *stride = 0;
    return 0;
}

int GRend::UnlockVertexArray(int indexArray, int vertexArray, int component, void** data)
{
    if (data) *data = nullptr;
    return 1;
}

void GRend::FreeIndexArray(int* indexArray) {}
void GRend::FreeVertexArray(int* vertexArray) {}
int GRend::IsVertexArrayValid(const int* handle, int ignored) { return 0; }
void GRend::DrawTrackStrips(int reduced) {}
void GRend::DrawShadowTriangles(int reduced) {}

int GRend::UploadTextureLevels(int texture, const GTextureRecord* record,
                               const GTextureImage* image, uint8_t* pixels)
{
    return 0;
}

int GRend::CreateTexture(uint8_t* pixels, int width, int height, int mipmaps, int pixelType)
{
    return 0;
}

int GRend::CreateTextures(int* textures, int first, int count) { return 0; }
void GRend::DeleteTextures(const int* textures, int count) {}
void GRend::ClampTextureSize(int* width, int* height) {}
void GRend::DrawPatches(const GRendView* view, int reduced) {}
void GRend::DrawPatchesBlended(const GRendView* view, int reduced) {}
void GRend::EndOverlaySprites() {}
void GRend::EndWorldSprites() {}
void GRend::EndAdditiveOverlay() {}
void GRend::SetTextureStageCount(int count) {}
void GRend::Reserved66() {}

// The shared settings, in a fixed order; each missing key is written back with its default.
// Without a configuration store the defaults serve.
void GRend::ReadConfig(int keepFloatColour)
{
    // The pointer stays null without a store, and getInt then gives the default it was passed.
    GConfig* config = gc ? &gc->config : nullptr;
    auto getInt = [config](const char* section, const char* key, int def) {
        return config ? config->GetInt(section, key, def) : def;
    };
    settings.particlesActive = getInt("particles", "active", 1);
    settings.lens = getInt("rend", "lens", 1);
    settings.micro = getInt("text", "micro", 1);
    settings.env = getInt("text", "env", 1);
    settings.damage = getInt("text", "damage", 1);
    settings.dither = getInt("rend", "dither", 1);
    settings.hl = getInt("rend", "HL", 1);
    settings.useCubeMaps = getInt("rend", "useCubeMaps", 1);
    settings.lodBias = config ? config->GetFloat("text", "LODBias", 0.0f) : 0.0f;
    // A stored "nan" would reach the texture sampler as it stands.
    if (std::isnan(settings.lodBias)) settings.lodBias = 0.0f;
    settings.textures16Bit = getInt("text", "16bits", 0);
    settings.textures16BitDither = getInt("text", "16bitsDither", 1);
    settings.objectsLighted = getInt("rend", "objectsLighted", 1);
    // With keepFloatColour set the current value stands and the key is not looked up at all, so
    // its default is not written back either.
    if (!keepFloatColour) settings.floatColour = getInt("rend", "floatColor", 1);
    settings.mipMode = getInt("text", "mipMode", 2);
    settings.minMode = getInt("text", "minMode", 1);
    settings.magMode = getInt("text", "magMode", 1);
    settings.usePresets = getInt("rend", "usePresets", 1);
    // Not a stored setting: each read of the configuration puts it back to 0.
    settings.singleTextureOverlay = 0;
}

void GRend::SetManagedTextureWithMode(int managedTexture, int mode, float phase, float rate) {}

void GRend::SetManagedTexturePair(int managedA, int modeA, int managedB, int modeB, float phase,
                                  float rate)
{
}

void GRend::SetTextureWithMode(int texture, int mode) {}
void GRend::Reserved75(int a, int b, int c, int d) {}
void GRend::MarkVertexArraysUsed(int vertexArray, int indexArray) {}
int GRend::AreVertexBuffersReadable() { return 0; }
void GRend::Clear(int colourFlag, int depthFlag) {}
void GRend::Begin(int primitive, int count) {}
void GRend::End() {}
void GRend::Vertex(const GVector& position) {}
void GRend::Vertex3f(float x, float y, float z) {}
void GRend::ApplyGamma() {}

// ---- state caches ----

void GRend::SetState(int kind, int value)
{
    if (kind < 0 || kind >= kRendStateKinds) {
        LogWarning("Renderer: render state %d does not exist; ignored", kind);
        return;
    }
    // An equal value stops here, so a state changed on the device behind this cache would not be
    // corrected by setting it again.
    if (states[kind] == value) return;
    states[kind] = value;
    DeviceSetState(kind, value);
}

void GRend::SetBlendMode(int mode)
{
    if (mode < kBlendOpaque || mode > kBlendPremultiplied) {
        LogWarning("Renderer: blend mode %d does not exist; ignored", mode);
        return;
    }
    // After a reset the cached mode is -1, so the next valid mode differs from it and reaches the
    // device.
    if (blendMode == mode) return;
    blendMode = mode;
    DeviceSetBlendMode(mode);
}

void GRend::SetAlphaRef(float reference)
{
    if (alphaRef == reference) return;
    alphaRef = reference;
    DeviceSetAlphaRef(reference);
}

// A unit beyond the caches (drivers may report more units than we keep state for) is not
// cached: its settings always reach the device, so nothing is written past the caches and no
// setting is lost.
void GRend::SetTextureEnvMode(int mode)
{
    if (StageValueChanged(stageCombine, currentStage, mode))
        DeviceSetTextureEnvMode(currentStage, mode);
}

void GRend::SetTexture(int texture)
{
    if (StageValueChanged(stageTexture, currentStage, texture))
        DeviceSetTexture(currentStage, texture);
}

int GRend::ResetRenderStates()
{
    // Only the caches are written; the device is not told. The values therefore have to be those
    // the device really has at this point, or a later SetState with the same value would be
    // dropped.
    for (int kind = 0; kind < kRendStateKinds; ++kind) states[kind] = 0;
    states[kStateDither] = 1;
    alphaRef = 0.0f;
    currentStage = 0;
    blendMode = -1;
    batchTexture = -1;
    return 0;
}

void GRend::ResetTextureStages()
{
    for (int stage = 0; stage < kRendTextureStages; ++stage) {
        // The texture entry becomes -1 so that the next real texture is sent again. The combine
        // entry becomes 0, so setting mode 0 next sends nothing: the device is taken to be in that
        // mode already.
        stageTexture[stage] = -1;
        stageCombine[stage] = 0;
    }
    batchTexture = -1;
    blendMode = -1;
}

void GRend::Set2DStates()
{
    // The state and blend calls go through the caches, so repeating this set-up sends the device
    // just what has changed since. The stage count and the colour are passed on each time.
    SetState(kStateDepthTest, 0);
    SetState(kStateCull, 0);
    SetState(kStateFog, 0);
    SetTextureStageCount(1);
    SetColourBytes(255, 255, 255, 255);
    SetState(kStateBlend, 1);
    SetBlendMode(kBlendAlpha);
    SetState(kStateAlphaTest, 0);
}

void GRend::ReapplyCachedStates()
{
    for (int kind = 0; kind < kRendStateKinds; ++kind) {
        if (kind == 7) continue;   // no such state
        // Calls the device directly: SetState would find each value equal to its cache entry and
        // send nothing. The blend mode and the texture stages are not part of this.
        DeviceSetState(kind, states[kind]);
    }
    DeviceSetAlphaRef(alphaRef);
}

void GRend::SetTextureUnitCount(int reported)
{
    // Stages above the cache size are left out of the count, and a negative report counts as 0.
    settings.textureStages = std::clamp(reported, 0, kRendTextureStages);
    if (reported > kRendTextureStages)
        LogRaport("Renderer: %d texture units reported, %d used", reported, kRendTextureStages);
}

// ---- matrices ----

int GRend::PushMatrix(const Matrix34& transform, uint32_t flags)
{
    // A refused push gives 0, while a successful one gives the new depth, at least 1. A caller
    // must not pop after a 0, since that would remove its parent's matrix.
    if (matrixDepth >= kRendMatrixStackDepth) {
        LogWarning("Renderer: scene deeper than %d levels; the push is refused",
                   kRendMatrixStackDepth);
        return 0;
    }
    Matrix44 local;
    local.FromMatrix34(transform);
    Matrix44& entry = matrixStack[matrixDepth];
    // Each entry is the parent's product with the local matrix, so the top of the stack is the
    // whole transform and a pop needs no recalculation.
    if (matrixDepth == 0)
        entry = local;
    else
        entry.Multiply(matrixStack[matrixDepth - 1], local);

    // The turn is applied to the stored entry, so matrices pushed on top of a billboard inherit
    // it.
    if (flags & kPushBillboard) {
        // Columns j are elements j, 4 + j and 8 + j; the translation column stays.
        float* m = entry.m;
        if (flags & kPushBillboardAxis) {
            // Turn toward the camera about the node's own z axis only: keep z, make y = z x
            // (1, 0, 0) and x = y x z, none of them normalised.
            const float cx = m[2], cy = m[6], cz = m[10];
            const float vx = 0.0f, vy = cz, vz = -cy;
            m[0] = vy * cz - vz * cy;
            m[4] = vz * cx - vx * cz;
            m[8] = vx * cy - vy * cx;
            m[1] = vx;
            m[5] = vy;
            m[9] = vz;
        } else {
            // The identity in the upper 3 x 3 part drops inherited rotation and scale alike; only
            // the position is left.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) m[4 * row + col] = row == col ? 1.0f : 0.0f;
        }
    }
    return ++matrixDepth;
}

int GRend::PopMatrix()
{
    // A pop on an empty stack leaves the depth at 0, so the index cannot go negative.
    if (matrixDepth > 0) --matrixDepth;
    return matrixDepth;
}

int GRend::StoreMatrix()
{
    if (matrixDepth < 1) {
        LogWarning("Renderer: a matrix is stored with nothing pushed; the identity is used");
        return 0;
    }
    const int item = matrixTable.Append();
    // The table gets a copy, so later pushes and pops do not alter the stored item.
    matrixTable[item] = matrixStack[matrixDepth - 1];
    return item;
}

const Matrix44* GRend::GetMatrix(int item) const
{
    // An unknown item gives the shared identity, so the result is never null.
    if (item < 0 || item >= matrixTable.Count()) return &kIdentity44;
    return &matrixTable[item];
}

void GRend::SelectMatrix(int item)
{
    // Item numbers are compared, not contents: if the table is refilled, selecting the number
    // already held in selectedMatrix sends nothing.
    if (item == selectedMatrix) return;
    // Item 0 is accepted even while the table is empty; GetMatrix then supplies the identity.
    if (item != 0 && (item < 0 || item >= matrixTable.Count())) {
        LogWarning("Renderer: matrix item %d does not exist; not selected", item);
        return;
    }
    selectedMatrix = item;
    SetWorldMatrix(*GetMatrix(item));
}

int GRend::SetModulateColour(float red, float green, float blue, float alpha)
{
    modulateColour[0] = red;
    modulateColour[1] = green;
    modulateColour[2] = blue;
    modulateColour[3] = alpha;
    // The colour is stored in either case; the result tells the caller whether this renderer uses
    // float colours.
    return UsesFloatColours();
}

// ---- texture preparation ----

int GRend::DitherToBits(uint8_t* pixels, int bytesPerPixel, int width, int height, int bits0,
                        int bits1, int bits2)
{
    if (!pixels || (bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0 || height <= 0) {
        LogWarning("Renderer: cannot dither a %d x %d image of %d bytes per pixel", width, height,
                   bytesPerPixel);
        return 0;
    }
    int masks[3];
    const int bits[3] = {bits0, bits1, bits2};
    for (int c = 0; c < 3; ++c) {
        const int keep = std::clamp(bits[c], 0, 8);
        // Keeps the top bits of a byte: for 5 bits, 255 >> 3 is 31 and 31 << 3 is 248. Keeping 0
        // bits gives mask 0, and keeping 8 gives 255.
        masks[c] = ((255 >> (8 - keep)) << (8 - keep)) & 0xFF;
    }

    // Two error rows: three channel bytes per pixel and a pixel of margin on both sides, sized
    // for this image however wide it is.
    const size_t rowBytes = 3 * static_cast<size_t>(width) + 6;
    ditherRows[0].assign(rowBytes, 0);
    ditherRows[1].assign(rowBytes, 0);
    uint8_t* current = ditherRows[0].data();
    uint8_t* following = ditherRows[1].data();

    uint8_t* p = pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += bytesPerPixel) {
            for (int c = 0; c < 3; ++c) {
                // The offset of 3 skips the left margin, so the first pixel can write to i - 3 and
                // the last to i + 3 without a test. At width 1, i runs from 3 to 5 and the writes
                // stay within 0 to 8 of the 9 bytes.
                const size_t i = 3 + 3 * static_cast<size_t>(x) + c;
                // Errors are held in sixteenths, hence the shift by 4. The sum is capped at 255 so
                // that it still fits a byte.
                const int value = std::min(p[c] + (current[i] >> 4), 255);
                const int kept = value & masks[c];
                const int e = value - kept;
                p[c] = static_cast<uint8_t>(kept);
                // Floyd-Steinberg weights: 7 to the right, then 3, 5 and 1 in the row below. With
                // 5 bits kept, 13 becomes 8 with error 5; the right neighbour gets 35, read back
                // as 35 >> 4 = 2. While at least 4 bits are kept the error is at most 15, and the
                // weights meeting in one entry total 16, so it reaches 240 at most and fits a
                // byte.
                current[i + 3] = static_cast<uint8_t>(current[i + 3] + 7 * e);
                following[i - 3] = static_cast<uint8_t>(following[i - 3] + 3 * e);
                following[i] = static_cast<uint8_t>(following[i] + 5 * e);
                following[i + 3] = static_cast<uint8_t>(following[i + 3] + e);
            }
        }
        // The row below becomes the current one. The other still holds used errors and must be
        // zeroed before it collects new ones.
        std::swap(current, following);
        std::memset(following, 0, rowBytes);
    }
    return height;
}

int GRend::Prefers16BitTextures(int displayBits) const
{
    // A setting of -1 follows the display's depth; any other nonzero value asks for 16-bit
    // textures, and 0 does not.
    if (settings.textures16Bit == -1) return displayBits == 15 || displayBits == 16;
    return settings.textures16Bit != 0;
}
