#pragma once
#include "render/GRend.h"

// The Direct3D 8 back end of the renderer.
//
// The application object holds one in both builds, so this header compiles everywhere without
// any Windows header. The Windows build declares the whole back end (its code lives in
// render/d3d8/, compiled only there); the Linux build, which has no Direct3D, declares a GRend
// that cannot start (render/GRendDXUnavailable.cpp).

#ifdef _WIN32

#include <cstdint>
#include <memory>
#include <vector>

#include "render/d3d8/GRendDXPool.h"

struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DTexture8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct GRendDXRecords;
struct GRendDXAdapter;
struct GRendDXDisplayMode;

// Texture entry flags.
constexpr uint32_t kDXTexFiltered = 1;      // configured minification and magnification
constexpr uint32_t kDXTexMipFiltered = 2;   // configured mip-map filtering
constexpr uint32_t kDXTexWrapU = 8;         // otherwise clamped
constexpr uint32_t kDXTexWrapV = 16;
constexpr uint32_t kDXTexAllocated = 32;
constexpr uint32_t kDXTexCreated = 64;      // holds a Direct3D texture

struct GRendDXTexture {
    uint32_t flags;
    IDirect3DTexture8* texture;
};

// Vertex components of mesh buffers, in the order they lie in a vertex.
constexpr int kDXPosition = 1;   // 3 floats
constexpr int kDXNormal = 2;     // 3 floats
constexpr int kDXColour = 4;     // 4 bytes blue, green, red, alpha
constexpr int kDXUV0 = 8;        // 2 floats each
constexpr int kDXUV1 = 16;
constexpr int kDXExtra = 32;
constexpr int kDXDeclarations = 12;
constexpr int kDXDeclVCT = 2;    // the declaration the back end cannot start without

// A mesh's shared buffers: the indices and, in two-stream layouts, its positions and texture
// coordinates.
struct GRendDXIndexArray {
    IDirect3DVertexBuffer8* vertexBuffer;   // null for one-stream layouts
    IDirect3DIndexBuffer8* indexBuffer;
    uint8_t mask;
    uint8_t stride;
    float lastUse;                          // frame clock
};

// One instance's buffer: its colours, or the whole vertex in one-stream layouts.
struct GRendDXVertexArray {
    IDirect3DVertexBuffer8* vertexBuffer;
    uint8_t stride;
    uint8_t mask;
    int declaration;
    float lastUse;
};

class GRendDX : public GRend {
public:
    // Stands a factory in front of Direct3DCreate8 (null: Direct3DCreate8 itself). The factory
    // gets the SDK version and returns an IDirect3D8; tests use it to put a card with its own
    // limits in front of the real one.
    using Factory = void* (*)(unsigned sdkVersion);
    static void SetFactory(Factory factory);

    explicit GRendDX(GAppBase* app);
    ~GRendDX() override;

    // ---- life of the device ----
    int Init() override;
    void ReadConfig(int keepFloatColour) override;
    int EnumAdapters() override;
    int EnumDrivers() override;
    int EnumDisplayModes(int flagA, int flagB) override;
    int Start(void* parentWindow) override;
    void Stop(int unload) override;
    int QueryTextureMemory(int unused) override;
    int BeginScene() override;
    void EndScene() override;
    void EndFrame(int present) override;
    // Frees everything of the default pool (before a reset or a stop).
    void ReleaseDeviceResources(int stopping);

    // ---- textures ----
    int CreateTexture(uint8_t* pixels, int width, int height, int mipmaps, int pixelType) override;
    int CreateTextures(int* textures, int ignored, int count) override;
    // Kind 4 of the record is one level, any other kind a whole mip chain (red first).
    int UploadTextureLevels(int texture, const GTextureRecord* record,
                            const GTextureImage* image, uint8_t* pixels) override;
    void DeleteTexture(int texture) override;
    void DeleteTextures(const int* textures, int count) override;
    void ClampTextureSize(int* width, int* height) override;
    // The support table of the texture formats for the current mode, logged.
    void CheckTextureFormats();
    // Creates the Direct3D texture of an entry and fills its levels from the pixels.
    int CreateTextureLevels(int mipmaps, int width, int height, int pixelType, int texture,
                            uint8_t* pixels);

    // ---- vertex buffers and immediate mode ----
    int SupportsVertexBuffers() override;
    int CreateVertexArrays(int patchCount, int indexCount, int vertexCount, const void* groups,
                           const uint16_t* indices, const GVector* positions,
                           const GVector* normals, const float* uv, const float* uv2, int shared,
                           GRendNodeBuffers* buffers, int* indexArray) override;
    int CreateMeshBuffers(int indexCount, int vertexCount, const uint16_t* indices,
                          const GVector* positions, const GVector* normals, const float* uv,
                          const float* uv2, int oneStream, GRendNodeBuffers* mesh,
                          int* indexArray);
    int UsesFloatColours() override;
    int UsesRgbByteOrder() override;
    int LockVertexArray(int indexArray, int vertexArray, int component, int flags, int bytes,
                        void** data, int* stride) override;
    int UnlockVertexArray(int indexArray, int vertexArray, int component, void** data) override;
    void FreeIndexArray(int* indexArray) override;
    void FreeVertexArray(int* vertexArray) override;
    int IsVertexArrayValid(const int* handle, int ignored) override;
    void MarkVertexArraysUsed(int vertexArray, int indexArray) override;
    int AreVertexBuffersReadable() override;
    void Begin(int primitive, int count) override;
    void End() override;
    void Vertex(const GVector& position) override;
    void Vertex3f(float x, float y, float z) override;
    // Takes every texture, index buffer and stream off the device.
    void UnbindAll();

    // ---- states, view set-up and gamma ----
    void SetTexture(int texture) override;
    void SetTextureStageCount(int count) override;
    // Binds a texture on a stage with its filters, coordinate set and combine mode
    // (0 modulate, -1 left as it is, anything else replace).
    void BindTextureOnStage(int stage, int coordinateSet, int combine, int texture);
    int ResetRenderStates() override;
    void ResetTextureStages() override;
    void Clear(int colour, int depth) override;
    int SetCamera(const GRect& viewport, float fovDegrees, float nearPlane,
                  const Matrix34& camera, int flagA, int flagB) override;
    void Begin2D(int clear) override;
    void SetViewport(const GRect& rect) override;
    void SetWorldMatrix(const Matrix44& matrix) override;
    void ApplyGamma() override;
    // Schlick's gain curve of the contrast (0.5: the identity) as a 16-bit ramp.
    static void BuildGammaRamp(float contrast, uint16_t ramp[256]);
    void DrawFade(const float* colour, float strength) override;

    // ---- material passes ----
    void DrawPatches(const GRendView* view, int reduced) override;
    void DrawPatchesBlended(const GRendView* view, int reduced) override;
    void DrawTrackStrips(int reduced) override;
    void DrawShadowTriangles(int reduced) override;
    // Sets up one pass of a material; 0 when the material has no such pass.
    int SetupMaterialPass(const GRendMaterial& material, int pass, int secondSet,
                          uint32_t patchFlags, int reduced, int textured);
    int BindVertexArrays(int indexArray, int vertexArray);
    int DrawVertexBufferPatch(const GRendVBPatch& patch);

    // ---- capabilities ----
    // Writes what the adapter's HAL device can do to the report log.
    void ReportCaps();

    // ---- what the rest of the program sets and reads ----
    int crossFade = 1;               // level-of-detail cross-fading of the world

    // Flags of a texture entry (0 for an id outside the pool).
    uint32_t TextureFlags(int texture) const;
    // The index in the texture-format table of a texture's format, -1 without a texture.
    int TextureFormat(int texture) const;
    int TextureEntriesUsed() const { return textures.UsedCount(); }
    int TextureEntriesFree() const { return textures.FreeCount(); }
    int FormatSupported(int format) const;
    int BackBufferCount() const;
    // Copies the back buffer as 32-bit blue, green, red, alpha pixels, rows top down.
    int ReadBackBuffer(std::vector<uint32_t>& pixels, int* width, int* height);

protected:
    void DeviceSetState(int kind, int value) override;
    void DeviceSetBlendMode(int mode) override;
    void DeviceSetAlphaRef(float reference) override;

private:
    int LoadDirect3D();
    void ReleaseDirect3D();
    int CreateDynamicBuffers();
    void CreateDeclarations();
    void ReleaseTexture(int texture);
    // Creates the Direct3D texture of a reserved entry from red-first pixels (swapped in place);
    // mode 4 is one level, any other mode a whole mip chain.
    int UploadLevels(int texture, int mode, int wrapU, int wrapV, int width, int height,
                     int pixelType, uint8_t* pixels);
    // The selected entries in their Direct3D form (null when nothing valid is selected).
    const GRendDXAdapter* CurrentDXAdapter();
    const GRendDXDisplayMode* CurrentDXMode();
    int ValidTextureId(int texture, const char* operation) const;
    int SetupBlendedMaterial(const GRendMaterial& material, uint32_t patchFlags, float alpha,
                             int replace, int fogWanted);
    // profile: the strips count in the profiler's main-pass strip section.
    void DrawImmediatePatch(const GRendPatch& patch, int fade, int profile);
    void DrawDepthParticle(const GRendParticle& particle);
    int FogWanted(int reduced) const;
    int StartFailed();

    // Configuration of section rendDX.
    int forceVCTT = 0;
    int writeOnly = 1;
    int singleStream = 1;
    int multitexture = 0;
    int presentationIntervalOne = 0;
    int swapEffectFlip = 0;

    IDirect3D8* d3d = nullptr;
    std::unique_ptr<GRendDXRecords> records;   // capabilities and presentation parameters
    IDirect3DDevice8* device = nullptr;
    uint32_t declarations[kDXDeclarations] = {};

    // The dynamic buffers of immediate mode and their write state.
    IDirect3DVertexBuffer8* dynamicVertices = nullptr;
    IDirect3DIndexBuffer8* dynamicIndices = nullptr;
    uint8_t* lockedVertices = nullptr;
    uint16_t* lockedIndices = nullptr;
    int indicesWritten = 0;
    int indexPosition = 0;
    int vertexPosition = 0;
    int indexReserve = 0;
    int discardNext = 0;

    GRendDXPool<GRendDXTexture> textures;
    GRendDXPool<GRendDXIndexArray> indexArrays;
    GRendDXPool<GRendDXVertexArray> vertexArrays;
    int formatSupported[29] = {};

    void* library = nullptr;   // d3d8.dll
};

#else

// Direct3D does not exist in this build: the back end only says so and never starts.
class GRendDX : public GRend {
public:
    explicit GRendDX(GAppBase* app) : GRend(app) {}
    int Init() override;
    int Start(void* parentWindow) override;
};

#endif
