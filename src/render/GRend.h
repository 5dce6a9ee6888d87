#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GMath.h"
#include "core/GPtrArray.h"
#include "render/GRendDisplay.h"
#include "render/GRend2D.h"
#include "render/GRendMaterial.h"

class GAppBase;
struct GTextureRecord;
struct GTextureImage;
namespace sys {
class AviWriter;
}

// Immediate-mode primitives (GRend::Begin).
enum GRendPrimitive {
    kPrimLineStrip = 0,
    kPrimLines = 1,
    kPrimLineLoop = 2,
    kPrimTriangles = 3,
    kPrimTriangleStrip = 4,
    kPrimTriangleFan = 5,
    kPrimQuads = 6,   // four vertices each: triangles (v0, v1, v2) and (v0, v2, v3)
};

// Render-state switches (GRend::SetState); each takes an on/off value. Kind 7 is unused.
enum GRendState {
    kStateBlend = 0,
    kStateCull = 1,
    kStateDepthTest = 2,
    kStateAlphaTest = 3,
    kStateClip = 4,
    kStateDither = 5,
    kStateFog = 6,
    kStateDepthWrite = 8,
};
constexpr int kRendStateKinds = 9;

// Blend modes (GRend::SetBlendMode): source, destination factors.
enum GRendBlend {
    kBlendOpaque = 0,         // one, zero
    kBlendAdditive = 1,       // source alpha, one
    kBlendAlpha = 2,          // source alpha, one minus source alpha
    kBlendInverseAlpha = 3,   // one minus source alpha, source alpha
    kBlendAdd = 4,            // one, one
    kBlendDarken = 5,         // zero, one minus source alpha
    kBlendPremultiplied = 6,  // one, one minus source alpha
};

constexpr int kRendTextureStages = 4;
constexpr int kRendMatrixStackDepth = 40;
constexpr uint32_t kPushBillboard = 0x800000;        // the node faces the camera
constexpr uint32_t kPushBillboardAxis = 0x1000000;   // ... turning only about its own z axis

// The renderer settings: what GRend::ReadConfig reads and what the back end records when it
// starts. All zero until then.
struct GRendSettings {
    int particlesActive;
    int lens;
    int micro;
    int env;
    int damage;
    int dither;
    int hl;
    int useCubeMaps;
    float lodBias;
    int textures16Bit;          // 1 on, 0 off, -1 automatic (on for a 15 or 16 bit display)
    int textures16BitDither;
    int objectsLighted;
    int floatColour;
    int mipMode;
    int minMode;
    int magMode;
    int usePresets;
    int singleTextureOverlay;   // cleared by every ReadConfig
    // Recorded by the back end when it starts.
    int maxTextureSize;
    int textureStages;          // texture units in use, never above kRendTextureStages
    int lodBiasSupported;
    float lodBiasMin;
    float lodBiasMax;
    int depthHasStencil;
    int canCalibrateGamma;
};

// The part of a world view the renderer reads: the camera transform (its rotation rows carry
// world directions into camera space) and the normals of the six frustum planes, which pass
// through the camera.
struct GRendView {
    Matrix34 camera;
    GVector frustumNormals[6];
};

// The level's parameters the back ends draw with: the clear colour, the fog, the view distance
// and the managed textures of the shiny material passes. The race sets them for its level.
struct GRendLevel {
    float backColour[3] = {0.0f, 0.0f, 0.0f};   // red, green, blue 0..1
    int fog = 0;                                 // the level has fog
    float fogColour[3] = {0.0f, 0.0f, 0.0f};
    float fogMode = 0.0f;                        // 0 linear, 1 exponential, 2 squared exponential
    float fogDensity = 0.0f;
    float fogRange0 = 0.0f;                      // fog start and end as shares of the view distance
    float fogRange1 = 1.0f;
    float fogUseRange = 0.0f;
    float viewDistance = 4096.0f;
    int envTextures[3] = {-1, -1, -1};           // managed: environment maps w, m, s
    int glassTexture = -1;                       // managed
};

// What the material passes drew: patches, their primitive records and the triangles of those.
// The statistics display shows and resets them.
struct GRendStatistics {
    int patches = 0;
    int subPatches = 0;
    int faces = 0;
};

// The projected shadows' triangles of a frame as the blended pass reads them: every three
// vertices one triangle, drawn in runs of one texture each. The shadow system fills it in after
// projecting a view's shadows; the arrays must live until the view is drawn.
struct GRendShadows {
    int enabled = 0;
    const uint16_t* runs = nullptr;     // pairs (renderer texture, vertex count)
    int runWords = 0;                   // length of runs in 16-bit words
    int vertexCount = 0;
    const float* positions = nullptr;   // 3 floats per vertex, world space, in run order
    const float* uv = nullptr;          // 2 floats per vertex
    const float* colours = nullptr;     // red, green, blue, alpha (the shadow's strength) per vertex
};

// The level's sky as the sky box draws it.
struct GRendSky {
    int textures[5];     // managed texture ids: top, +y, -y, +x, -x
    float lowerBorder;   // 0 a full cube, 0.5 a half cube
};

// What the shared renderer code reads of its neighbours: the texture manager's animation
// frames, the world's lighting and the level's sky. The application provides it; without one
// no managed texture is bound, no sky is drawn and the world is unlit.
class GRendScene {
public:
    virtual ~GRendScene() = default;
    // Whether the texture manager has started; managed textures are bound only then.
    virtual int TexturesActive() = 0;
    // The renderer texture of a managed texture's current animation frame.
    virtual int FrameTexture(int managedTexture, float phase, float rate) = 0;
    virtual void GetLighting(GVector& ambient, GVector& lightDirection) = 0;
    // 0 when no sky is to be drawn (switched off for the level, or suppressed).
    virtual int GetSky(GRendSky& sky) = 0;
    // The two frames a cross-fading texture shows now (renderer textures) and how far the fade
    // from the first to the second has gone (0..1). Without a fade: the current frame alone.
    virtual void GetBlendFrames(int managedTexture, int& current, int& next, float& fraction)
    {
        current = next = FrameTexture(managedTexture, 0.0f, 1.0f);
        fraction = 0.0f;
    }
    // The world gives up its buffers on the device (before a device reset or a stop) and makes
    // them again when it next draws.
    virtual void ReleaseDeviceResources() {}
};

// The renderer: the interface both back ends implement, and the state and drawing code they
// share. Everything here reaches the device only through the virtual operations, so a back end
// supplies the device calls and inherits the rest.
class GRend : public GRend2D {
public:
    explicit GRend(GAppBase* app);
    ~GRend() override;

    // ---- the 2D face (GRend2D) ----
    int CreateTextureFromImage(uint8_t* pixels, int width, int height, int mipmaps,
                               int pixelType) override;
    void DeleteTexture(int texture) override;
    int GetMaxTextureSize() override;
    void SetQuadBatchSize(int quads) override;
    void DrawTriangles2D(int texture, int count, const float* xy, const float* uv) override;
    void DrawQuad2D(int texture, float x0, float y0, float x1, float y1, float u0, float v0,
                    float u1, float v1) override;
    void Flush2D() override;
    int SetBlend2D(int blend) override;
    int SetNearest2D(int nearest) override;
    void SetTriangleBatchSize(int triangles) override;
    int DrawLine2D(float x0, float y0, float x1, float y1, uint32_t colour) override;
    int FillPolygon2D(int count, int alphaMode, const float* xy, const uint32_t* colours) override;
    int FillRect2D(float x0, float y0, float x1, float y1, int alphaMode, uint32_t colour) override;
    int SetColour(uint32_t colour) override;
    void SetViewport(const GRect& rect) override;
    void RestoreViewport() override;
    void SetWorldMatrix(const Matrix44& matrix) override;
    int GetTextureMemoryUsed() override;

    // ---- device set-up and display modes ----
    virtual int Init();
    virtual int Select(void* parentWindow, int adapter, int driver, int width, int height,
                       int bitsPerPixel, int refreshRate, int windowed);
    virtual int Start(void* parentWindow);
    virtual void Stop(int unload);
    virtual int EnumAdapters();
    virtual int EnumDrivers();
    virtual int EnumDisplayModes(int flagA, int flagB);
    virtual int QueryTextureMemory(int unused);
    virtual int IsStarted();

    // ---- adapters, drivers, display modes and the window ----
    // The display mode nearest to the request among the entries of the requested windowed flag
    // (0 in width, height, depth or refresh means any); -1 when there is none, or with exactOnly
    // when none matches exactly.
    int FindNearestDisplayMode(int width, int height, int bitsPerPixel, int refreshRate, int windowed,
                               int exactOnly);
    // The selected entries, or null when the selection lies outside the list.
    GRendAdapter* GetCurrentAdapter();
    GRendDisplayMode* GetCurrentDisplayMode();
    // Makes the application's window for the selected display mode, or takes over `existing`;
    // 1 when a window exists afterwards.
    int CreateAppWindow(void* existing);
    // For the back ends' display-mode lists: the window sizes that fit on the desktop, then the
    // system's full-screen modes. Each returns how many entries it added.
    int AddWindowedDisplayModes(int desktopWidth, int desktopHeight, int desktopBits);
    int AddSystemDisplayModes();

    int AdapterCount() const { return adapters.Count(); }
    int DriverCount() const { return drivers.Count(); }
    int DisplayModeCount() const { return displayModes.Count(); }
    GRendDisplayMode* DisplayMode(int index);
    int SelectedAdapter() const { return selectedAdapter; }
    int SelectedDriver() const { return selectedDriver; }
    int SelectedDisplayMode() const { return selectedDisplayMode; }
    void* Window() const { return window; }
    int WindowCreated() const { return windowCreated; }

    // ---- frame and camera ----
    virtual int BeginScene();
    virtual void EndScene();
    // Returns the camera's matrix item.
    virtual int SetCamera(const GRect& viewport, float fovDegrees, float nearPlane,
                          const Matrix34& camera, int flagA, int flagB);
    virtual void Begin2D(int clear);
    virtual void EndFrame(int present);

    // ---- vertex arrays ----
    virtual int SupportsVertexBuffers();
    virtual int CreateVertexArrays(int patchCount, int indexCount, int vertexCount,
                                   const void* groups, const uint16_t* indices,
                                   const GVector* positions, const GVector* normals,
                                   const float* uv, const float* uv2, int shared,
                                   GRendNodeBuffers* buffers, int* indexArray);
    virtual int UsesFloatColours();
    virtual int UsesRgbByteOrder();
    virtual int LockVertexArray(int indexArray, int vertexArray, int component, int readOnly,
                                int bytes, void** data, int* stride);
    virtual int UnlockVertexArray(int indexArray, int vertexArray, int component, void** data);
    virtual void FreeIndexArray(int* indexArray);
    virtual void FreeVertexArray(int* vertexArray);
    virtual int IsVertexArrayValid(const int* handle, int ignored);

    // ---- world passes and textures ----
    virtual void DrawTrackStrips(int reduced);
    virtual void DrawShadowTriangles(int reduced);
    virtual int UploadTextureLevels(int texture, const GTextureRecord* record,
                                    const GTextureImage* image, uint8_t* pixels);
    virtual int CreateTexture(uint8_t* pixels, int width, int height, int mipmaps, int pixelType);
    virtual int CreateTextures(int* textures, int first, int count);
    virtual void DeleteTextures(const int* textures, int count);
    virtual void ClampTextureSize(int* width, int* height);
    virtual void DrawPatches(const GRendView* view, int reduced);
    virtual void DrawPatchesBlended(const GRendView* view, int reduced);
    virtual void DrawSkyBox(const GRendView* view, int depthTest);

    // ---- sprites, particles and presets ----
    virtual void BeginOverlaySprites();
    virtual void BeginWorldSprites();
    virtual void BeginAdditiveOverlay();
    virtual void EndOverlaySprites();
    virtual void EndWorldSprites();
    virtual void EndAdditiveOverlay();
    // colour: red, green, blue in 0..1.
    virtual void DrawSprite(const GVector& colour, float alpha, const GVector& centre,
                            float halfSize);
    // record: half size, x, y, z, red, green, blue, alpha.
    virtual void DrawSpritePacked(const float* record, float ignored);
    // colour: red, green, blue, alpha in 0..1.
    virtual void QueueParticle(int material, const float* colour, int style, float size,
                               const GVector& position, const GVector& end, float phase,
                               float rate);

    // ---- render states (cached: only changes reach the device) ----
    virtual void SetState(int kind, int value);
    virtual void SetBlendMode(int mode);
    virtual void SetTextureEnvMode(int mode);
    virtual void SetAlphaRef(float reference);
    virtual void SetTexture(int texture);
    virtual void SetTextureStageCount(int count);
    // colour: red, green, blue, alpha in 0..1.
    virtual void DrawFade(const float* colour, float strength);
    virtual void Reserved66();
    // keepFloatColour 1 leaves the floatColor setting as it is.
    virtual void ReadConfig(int keepFloatColour);

    // ---- frame capture ----
    virtual void AllocCaptureBuffers(int halfSize);
    virtual int OpenCapture(int halfSize, const char* fileName, int ignored, int framesPerSecond,
                            uint32_t compressor, int dataRate);
    virtual void CloseCapture();
    // Fills the buffer with the visible frame: viewport-sized 32-bit pixels (blue, green, red and
    // a fourth byte), rows of viewport width from the bottom up. An override that cannot grab
    // sets grabFailed.
    virtual void GrabFrame(uint32_t* buffer);

    // ---- textures with combine modes, vertex-buffer bookkeeping ----
    virtual void SetManagedTextureWithMode(int managedTexture, int mode, float phase, float rate);
    virtual void SetManagedTexturePair(int managedA, int modeA, int managedB, int modeB,
                                       float phase, float rate);
    virtual void SetTextureWithMode(int texture, int mode);
    virtual void Reserved75(int a, int b, int c, int d);
    virtual void MarkVertexArraysUsed(int vertexArray, int indexArray);
    virtual int AreVertexBuffersReadable();

    // ---- immediate mode and resets ----
    virtual void Clear(int colour, int depth);
    // Opens a primitive of at most count vertices.
    virtual void Begin(int primitive, int count);
    virtual void End();
    virtual void Vertex(const GVector& position);
    virtual void Vertex3f(float x, float y, float z);
    virtual int ResetRenderStates();
    virtual void ResetTextureStages();
    virtual void ApplyGamma();

    // ---- shared state: matrices ----
    // Pushes the stack top composed with the transform (flags kPushBillboard...). Returns the
    // new depth, or 0 when the stack is full (the push is refused).
    int PushMatrix(const Matrix34& transform, uint32_t flags);
    // Returns the new depth; a pop at depth 0 does nothing.
    int PopMatrix();
    void ClearMatrixStack() { matrixDepth = 0; }
    int MatrixDepth() const { return matrixDepth; }
    // Appends the stack top to the matrix table and returns its item; item 0 (the identity)
    // when the stack is empty.
    int StoreMatrix();
    // The item's matrix; the identity for an item not in the table.
    const Matrix44* GetMatrix(int item) const;
    int MatrixCount() const { return matrixTable.Count(); }
    // Gives the item to the device as world matrix unless it is already selected.
    void SelectMatrix(int item);
    int SelectedMatrix() const { return selectedMatrix; }

    // The colour later queued patches take (0..1 each); returns UsesFloatColours.
    int SetModulateColour(float red, float green, float blue, float alpha);

    // ---- shared state: materials and per-frame queues ----
    // description: the world's 152-byte material description.
    int RegisterMaterial(const void* description);
    int MaterialCount() const { return materials.Count(); }
    GRendMaterial& Material(int index) { return materials[index]; }
    // descs: patchCount 12-byte patch descriptors; remap: remapCount material indices,
    // addressed by the descriptors' material slots; visible: one bit per patch, or null for all.
    void QueueVisiblePatches(int remapCount, const int* remap, int patchCount,
                             const uint8_t* descs, const void* groups, const uint16_t* indices,
                             const GVector* positions, const float* uv, const float* uv2,
                             const GRendNodeBuffers* buffers, const GRendNode& node,
                             const uint32_t* visible);
    void QueueVertexBufferPatches(int vertexArray, int indexArray, int remapCount,
                                  const int* remap, int patchCount, const uint8_t* descs,
                                  const void* groups, const GRendNode& node,
                                  const uint32_t* visible);
    void QueueMeshPatches(int remapCount, const int* remap, int patchCount,
                          const uint8_t* descs, const void* groups, const uint16_t* indices,
                          const GVector* positions, const float* uv, const float* uv2,
                          const GRendNodeBuffers* buffers, const GRendNode& node);
    void QueueTrackStrip(int pass, const GVector* positions, const float* uv,
                         const uint8_t* colours, int count, int value);
    // Starts a view: empties every queue and the matrix table (item 0 the identity).
    void ResetQueues();
    void SortMaterials();
    void CollectBlendedPatches();
    void CollectParticles();
    void SortByDepth(int list);
    void ComputeLightFactors(const GRendView& view);
    void DrawParticles();

    int SortedMaterialCount() const { return static_cast<int>(sortedMaterials.size()); }
    GRendMaterial* SortedMaterial(int i) const { return sortedMaterials[i]; }
    GRendPatch& Patch(int index) { return patches[index]; }
    int PatchCount() const { return patches.Count(); }
    GRendVBPatch& VBPatch(int index) { return vbPatches[index]; }
    int VBPatchCount() const { return vbPatches.Count(); }
    GRendParticle& Particle(int index) { return particles[index]; }
    int ParticleCount() const { return particles.Count(); }
    int ParticleKeyCount() const { return particleKeyCount; }
    const GRendParticleKey& ParticleKey(int i) const { return particleKeys[i]; }
    GRendStrip& Strip(int index) { return strips[index]; }
    int StripCount() const { return strips.Count(); }
    int DepthCount(int list) const { return depthLists[list & 1].Count(); }
    GRendDepthEntry& DepthEntry(int list, int index) { return depthLists[list & 1][index]; }
    // The list last sorted by SortByDepth, farthest first.
    int SortedDepthCount() const { return static_cast<int>(sortedDepth.size()); }
    const GRendDepthEntry* SortedDepth(int i) const { return sortedDepth[i]; }
    float LightFactor(int corner) const { return lightFactors[corner & 3]; }

    // The kind a material is drawn as by the material passes: the damage, environment and detail
    // layers give way to the plain kinds where the settings switch them off or the node is too
    // far (its flags 0x8 and 0x4) for them to be seen.
    int PassKind(int kind, uint32_t patchFlags) const;

    // Binds the current frame of a managed texture, when the texture manager is active.
    void SetManagedTexture(int managedTexture, float phase, float rate);

    // ---- frame capture ----
    // Grabs the frame and writes it, halved when the half-size buffer exists: as the open AVI
    // stream's next frame, else to the file (BMP flag: a 24-bit BMP, otherwise a run-length
    // 32-bit TGA) with the top row first. Nonzero when written.
    int SaveCapturedFrame(const char* fileName, int bmp);
    // Appends (x1 - x0) x (y1 - y0) pixels to the open AVI stream; 1 when written.
    int WriteCaptureFrame(const uint32_t* pixels, int x0, int y0, int x1, int y1);

    // ---- other shared operations ----
    // Error-diffusion dithering in place, down to the given bits of bytes 0, 1 and 2 of each
    // pixel, before a 16-bit upload. Returns the height.
    int DitherToBits(uint8_t* pixels, int bytesPerPixel, int width, int height, int bits0,
                     int bits1, int bits2);
    // Whether 16-bit texture formats are preferred on a display of this colour depth.
    int Prefers16BitTextures(int displayBits) const;

    const GRendSettings& Settings() const { return settings; }
    // The developer's typed commands switch a few settings while a race runs; the back ends read
    // them as they draw.
    GRendSettings& EditSettings() { return settings; }
    const GRect& Viewport() const { return viewport; }
    void SetScene(GRendScene* source) { scene = source; }
    // 1 while the card keeps texture colours premultiplied as stored; the texture manager then
    // leaves the colours of such textures undivided.
    int StoredColours() const { return storedColours; }
    GAppBase* App() const { return app; }

    GRendLevel level;
    GRendStatistics statistics;
    // The developer's switch; a back end filters anisotropically only where the card offers it.
    int anisotropicFiltering = 0;
    GRendShadows shadows;
    int trackTexture = -1;   // managed texture of the tyre tracks, for both track passes

protected:
    // What reaches the device when a cached value changes; the base sends nothing.
    virtual void DeviceSetState(int kind, int value) {}
    virtual void DeviceSetBlendMode(int mode) {}
    virtual void DeviceSetAlphaRef(float reference) {}
    virtual void DeviceSetTextureEnvMode(int stage, int mode) {}
    virtual void DeviceSetTexture(int stage, int texture) {}

    // The states every 2D pass starts from (GRend::Begin2D of both back ends): no depth test,
    // culling or fog, one texture stage, opaque white, alpha blending with blend mode 2 and no
    // alpha test.
    void Set2DStates();
    // Sends every cached render state to the device again: back ends call it when a scene
    // begins, since the device may have lost or changed them in between.
    void ReapplyCachedStates();
    // Records the driver's texture-unit count, capped to the stages the caches hold.
    void SetTextureUnitCount(int reported);
    // The immediate-mode colour from four bytes.
    void SetColourBytes(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
    {
        colour[0] = blue;
        colour[1] = green;
        colour[2] = red;
        colour[3] = alpha;
    }
    // The application's developer switch (DevSwitch number); 0 without an application.
    float DevSwitch(int which) const;
    // A 0..1 channel as a byte: rounded, limited to 0..255.
    static uint8_t ColourByte(float value);
    // A frame grab that could not be made: the warning with its reason, and grabFailed, so that
    // SaveCapturedFrame writes nothing.
    void FailGrab(const char* reason);

    GRendSettings settings{};
    GAppBase* app;
    GRendScene* scene = nullptr;
    int storedColours = 1;   // the OpenGL back end clears it when it starts
    int started = 0;
    // Destroys the window the renderer made (the application's window handle with it) or lets go
    // of one it took over.
    void ReleaseAppWindow();

    GPtrArray<GRendAdapter> adapters{10, true};
    GPtrArray<GRendDriver> drivers{10, true};
    GPtrArray<GRendDisplayMode> displayModes{10, true};
    int selectedAdapter = 0;
    int selectedDriver = 0;
    int selectedDisplayMode = 0;
    GRect viewport{0, 0, 0, 0};
    Matrix44 matrixStack[kRendMatrixStackDepth];
    int matrixDepth = 0;
    void* window = nullptr;
    int windowCreated = 0;
    GRect takenOverRect{0, 0, 0, 0};   // where a window we took over was before
    float modulateColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    GRendBlockArray<GRendMaterial, kRendMaterialBlock> materials;
    std::vector<GRendMaterial*> sortedMaterials;
    GRendBlockArray<GRendPatch, kRendQueueBlock> patches;
    GRendBlockArray<GRendVBPatch, kRendQueueBlock> vbPatches;
    GRendBlockArray<GRendDepthEntry, kRendQueueBlock> depthLists[2];
    std::vector<const GRendDepthEntry*> sortedDepth;
    GRendBlockArray<GRendParticle, kRendQueueBlock> particles;
    GRendParticleKey particleKeys[kRendParticleKeys];
    int particleKeyCount = 0;
    GRendBlockArray<GRendStrip, kRendQueueBlock> strips;

    GRendBlockArray<Matrix44, kRendMatrixBlock> matrixTable;
    int selectedMatrix = -1;

    // Immediate-mode vertex state: colour bytes blue, green, red, alpha; texture coordinates.
    uint8_t colour[4] = {255, 255, 255, 255};
    float u = 0.0f;
    float v = 0.0f;
    // The back end's immediate-mode write state.
    int immPrimitive = 0;
    int immWritten = 0;
    int immAnnounced = 0;

    // State caches.
    int currentStage = 0;
    int stageTexture[kRendTextureStages] = {-1, -1, -1, -1};
    int stageCombine[kRendTextureStages] = {};
    int blendMode = -1;
    float alphaRef = 0.0f;
    int states[kRendStateKinds] = {0, 0, 0, 0, 0, 1, 0, 0, 0};

    float lightFactors[4] = {};

    // 2D batching: the open batch's texture (-1: none), its primitive and how many vertices it
    // announced and holds.
    int batchTexture = -1;
    int batchPrimitive = 0;
    int batchCapacity = 0;
    int batchUsed = 0;
    int nearest2D = 0;   // SetNearest2D: the batches take the nearest texel
    int quadBatchSize = 0;
    int triangleBatchSize = 0;
    float pixelOffsetX = 0.0f;   // added to every batched 2D vertex
    float pixelOffsetY = 0.0f;

    int textureBytesUsed = 0;

    // Frame capture: the grab buffer (the viewport plus 100 pixels each way), the half-size
    // buffer (a quarter of it, only when asked for), the AVI stream (null when none is open) with
    // its frame size and the index of its next frame.
    std::vector<uint32_t> captureBuffer;
    std::vector<uint32_t> captureHalf;
    std::unique_ptr<sys::AviWriter> captureStream;
    int captureWidth = 0;
    int captureHeight = 0;
    int captureFrame = 0;
    int grabFailed = 0;   // set by a GrabFrame that failed; SaveCapturedFrame clears it first

private:
    struct PatchSource;
    // Opens (or reopens) a 2D batch with room for one more primitive of `vertices` vertices.
    void ReserveBatch(int texture, int primitive, int vertices);
    void BatchVertex(float x, float y, float tu, float tv);
    void TexVertex(float tu, float tv, float x, float y, float z)
    {
        u = tu;
        v = tv;
        Vertex3f(x, y, z);
    }
    // A camera-facing square around the centre; colours: per vertex blue, green, red, alpha,
    // or null for the current colour.
    void EmitSquare(const GVector& centre, float half, const uint8_t (*colours)[4]);
    void QueuePatches(const PatchSource& source, int patchCount, const uint8_t* descs,
                      const GRendNode& node, const uint32_t* visible);
    void AppendDepth(int list, int32_t code, float depth);
    void EmitParticle(const GRendParticle& particle, int style);

    std::vector<uint8_t> ditherRows[2];
};

// Halves a frame of 32-bit pixels (rows of `width`) into (width / 2) x (height / 2) pixels, each the
// mean of a 2 x 2 block; what the division by 4 leaves of a channel is carried to the next pixel
// of the row. 0 (nothing written) when the frame is narrower or lower than 2 pixels.
int HalveFrame(const uint32_t* source, int width, int height, uint32_t* target);
