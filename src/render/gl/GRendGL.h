#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/GRend.h"
#include "render/GRendDisplay.h"

namespace sys {
struct GLDriver;
}

// Extension flags: which drawing paths the driver offers.
struct GRendGLExtensions {
    int edgeClamp = 0;
    int anisotropic = 0;
    int vertexArrays = 0;
    int coreVertexArrays = 0;
    int drawArrays = 0;
    int drawElements = 0;
    int compiledArrays = 0;
    int multitexture = 0;   // 0 none, 1 ARB, 2 SGIS with coordinate sets, 3 SGIS without
    int transposeMatrix = 0;
    int swapControl = 0;
    int clipVolumeHint = 0;
};

// A driver of the OpenGL back end: a named driver library.
class GRendGLDriver : public GRendDriver {
public:
    GRendGLDriver(const char* name, const char* libraryPath)
        : GRendDriver(name), path(libraryPath ? libraryPath : "") {}
    std::string path;
};

// The OpenGL back end of the renderer. The driver library is loaded at run time and every entry
// point is taken by name (render/gl/GLApi.h); the context lives on the application window.
class GRendGL : public GRend {
public:
    static constexpr int kImmediateVertices = 16000;

    explicit GRendGL(GAppBase* app);
    ~GRendGL() override;

    // ---- driver, display modes and context ----
    void ReadConfig(int keepFloatColour) override;
    int Init() override;
    int EnumAdapters() override;
    int EnumDrivers() override;
    int EnumDisplayModes(int testDepths, int ignored) override;
    int Start(void* parentWindow) override;
    void Stop(int freeLibrary) override;
    int QueryTextureMemory(int limit) override;

    // Loads the selected driver's library and binds its entry points; 1 when every required one
    // is bound.
    int BindDriver();
    // The same for a library path (the one loaded from the same path is kept).
    int BindLibrary(const char* path);
    void ResetBindings();
    int OpenContextWindow(void* parentWindow);
    int CreateContext();
    int SetupPixelFormat();
    // Reads and logs (to the standard error stream) the pending OpenGL errors; 1 when there were any.
    int LogGLErrors(int place);

    // ---- driver information ----
    // 0 for the generic software driver, else 1.
    int ReadDriverInfo();
    int DetectExtensions();

    // ---- frame and camera ----
    int BeginScene() override;
    void EndScene() override;
    void EndFrame(int present) override;
    int SetCamera(const GRect& view, float fovDegrees, float nearPlane, const Matrix34& camera, int flagA,
                  int flagB) override;
    void Begin2D(int clear) override;
    void SetViewport(const GRect& rect) override;
    void Clear(int colour, int depth) override;
    void DrawFade(const float* colour, float strength) override;
    void SetWorldMatrix(const Matrix44& matrix) override;
    // Rows bottom first, bytes blue, green, red, alpha.
    void GrabFrame(uint32_t* buffer) override;

    // ---- render states ----
    int ResetRenderStates() override;
    void ResetTextureStages() override;
    void BeginAdditiveOverlay() override;
    void EndAdditiveOverlay() override;
    void SetEnvColour(int index);
    void SelectTextureUnit(int unit);

    // ---- textures ----
    int CreateTextures(int* textures, int first, int count) override;
    int CreateTexture(uint8_t* pixels, int width, int height, int filtered, int pixelType) override;
    int UploadTextureLevels(int texture, const GTextureRecord* record, const GTextureImage* image,
                            uint8_t* levels) override;
    // allLevels 0 uploads level 0 only.
    void UploadLevels(int width, int height, uint8_t* data, int pixelType, int allLevels = 1);
    void DeleteTexture(int texture) override;
    void DeleteTextures(const int* textures, int count) override;
    void ClampTextureSize(int* width, int* height) override;
    void SetTextureStageCount(int count) override;
    void SetTextureWithMode(int texture, int mode) override;
    void SetManagedTextureWithMode(int managedTexture, int mode, float phase, float rate) override;
    void SetManagedTexturePair(int managedA, int modeA, int managedB, int modeB, float phase,
                               float rate) override;
    void SetTexturePair(int textureA, int modeA, int textureB, int modeB);

    // ---- immediate mode ----
    void Begin(int primitive, int count) override;
    void End() override;
    void Vertex(const GVector& position) override;
    void Vertex3f(float x, float y, float z) override;

    // ---- vertex buffers (not offered) and the client arrays of the patch passes ----
    int SupportsVertexBuffers() override;
    int CreateVertexArrays(int patchCount, int indexCount, int vertexCount, const void* groups,
                           const uint16_t* indices, const GVector* positions, const GVector* normals,
                           const float* uv, const float* uv2, int shared, GRendNodeBuffers* buffers,
                           int* indexArray) override;
    int UsesFloatColours() override;
    int UsesRgbByteOrder() override;
    int LockVertexArray(int indexArray, int vertexArray, int component, int readOnly, int bytes, void** data,
                        int* stride) override;
    int UnlockVertexArray(int indexArray, int vertexArray, int component, void** data) override;
    void FreeIndexArray(int* indexArray) override;
    void FreeVertexArray(int* vertexArray) override;
    int IsVertexArrayValid(const int* handle, int ignored) override;
    // colours: 4 bytes or 4 floats per vertex (UsesFloatColours), or null for the constant colour.
    void SetupVertexArrays(int vertexCount, const GVector* positions, const float* uv0, const float* uv1,
                           const void* colours, const uint8_t* constantColour, int hasAlpha);
    void SetTexCoordArray(int unit, int vertexCount, const float* uv);

    // ---- the main patch pass ----
    // overlay nonzero: no fog and no translucency for the whole pass.
    void DrawPatches(const GRendView* view, int overlay) override;

    // ---- the blended pass: tyre tracks, shadows, blended kinds and particles ----
    // overlay nonzero: no tracks, no shadows, no fog and no translucency.
    void DrawPatchesBlended(const GRendView* view, int overlay) override;
    void DrawTrackStrips(int overlay) override;
    void DrawShadowTriangles(int overlay) override;

    // ---- what the rest of the program reads and sets ----
    const GRendGLExtensions& Extensions() const { return extensions; }
    int UsableTextureSize() const { return usableTextureSize; }
    int TrueColour() const { return trueColour; }
    const char* DriverPath() const { return driverPath; }
    int SwapInterval() const { return swapInterval; }
    int UseVertexArray() const { return useVertexArray; }
    int Voodoo() const { return voodoo; }
    int StencilBits() const { return settings.depthHasStencil; }

    float anisotropyLevel = 1.0f;
    int deleteContext = 1;          // 0: a card preset keeps the context alive at a stop
    int useWinForCapturing = 0;     // rend/useWinForCapturing: frame grabs through the window

protected:
    // What one pass does with one patch: its step, the coordinate sets units 0 and 1 draw with
    // and how its colours blend.
    struct PatchPass {
        enum Step { kDraw, kSkipPatch, kSkipMaterial };
        const float* c0 = nullptr;
        const float* c1 = nullptr;
        int translucent = 0;   // blended with the patch's alpha over what is there
        int hasAlpha = 0;      // per-vertex colours carry alpha
        float fraction = 0.0f; // of a cross-fading texture: how far the next frame shows
    };
    // Binds the textures and sets the states of one pass of a patch of this (adjusted) kind.
    PatchPass::Step SetupPatchPass(const GRendMaterial& material, int kind, const GRendPatch& patch, int pass,
                                   int overlay, PatchPass& out);
    void DrawPatch(const GRendPatch& patch, int kind, int pass, const PatchPass& setup);
    void DrawPatchArrays(const GRendPatch& patch, const PatchPass& setup, const void* colours,
                         const uint8_t* colour, int hasAlpha);
    void DrawPatchImmediate(const GRendPatch& patch, const PatchPass& setup, const void* colours,
                            const uint8_t* colour, int hasAlpha);
    void SelectClientUnit(int unit);
    // One element of the enabled client arrays, through the core or the extension entry point.
    void ArrayElement(int index);
    // After a draw from client arrays: unlocks them when locked and disables every array.
    void EndClientArrays(bool locked);
    // The clip-volume hint, sent only when it changes.
    void SendClipHint(int hint);
    void DrawBlendedPatch(const GRendPatch& patch, int overlay, int fog, int lighting);
    void DrawDepthParticle(GRendParticle& particle);
    // Vertices first .. first + count - 1 of world-space arrays (3 floats a position, 2 a
    // coordinate pair, 4 floats or 4 bytes red first a colour) as one primitive.
    void DrawVertexRun(unsigned primitive, int first, int count, const float* positions, const float* uv,
                       const void* colours, bool floatColours);

    GRendGLExtensions extensions;
    int clipHint = 0;   // the clip-volume hint last sent
    int voodoo = 0;     // rendGL/"voodoo": a single-texture board; the blended pass binds one texture

    void DeviceSetState(int kind, int value) override;
    void DeviceSetBlendMode(int mode) override;
    void DeviceSetAlphaRef(float reference) override;
    void DeviceSetTextureEnvMode(int stage, int mode) override;
    void DeviceSetTexture(int stage, int texture) override;

private:
    struct ImmediateVertex {
        float x, y, z;
        uint8_t colour[4];   // blue, green, red, alpha
        float u, v;
    };

    void ApplyAnisotropy();
    // The bound texture's filter as the open 2D batch wants it (nearest or as made).
    void ApplyFilter2D();
    // The unit's texture binding changed behind the cache.
    void ForgetBoundTexture();
    void ApplyWrap(int repeatU, int repeatV);
    void SendFog();
    bool WireFrame() const;
    int Swap();
    int DeviceViewportHeight() const { return viewport.y1 - viewport.y0; }

    char driverPath[100] = {};
    sys::GLDriver* driver = nullptr;
    void* deviceContext = nullptr;
    void* renderContext = nullptr;
    int pixelFormatNumber = 0;
    int requestedColourBits = 16;   // of the display mode being started
    int trueColour = 0;
    int swapInterval = 0;
    int useVertexArray = 0;
    int byteColours = 0;
    int usableTextureSize = 0;
    int envColour[kRendTextureStages] = {};
    std::vector<ImmediateVertex> immediate;
    // The textures CreateTexture made, by name: whether they were made filtered, and whether
    // they now take the nearest texel for SetNearest2D.
    struct Filter2D {
        bool filtered = false;
        bool nearestNow = false;
    };
    std::unordered_map<int, Filter2D> filters2D;
};
