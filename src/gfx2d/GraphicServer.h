#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/GLog.h"
#include "core/GMath.h"
#include "core/GPtrArray.h"
#include "gfx2d/GPixmap.h"
#include "gfx2d/GSetFile.h"
#include "gfx2d/GSoundFile.h"
#include "gfx2d/GSurface.h"
#include "render/GRend2D.h"

class GApp;

// Told how far the loading of a set's data has come; returning false aborts the load.
class GLoadProgress {
public:
    virtual ~GLoadProgress() = default;
    virtual bool OnProgress(uint64_t done, uint64_t total) = 0;
};

// The current drawing colour in every form the blitters take.
struct GDrawColor {
    GColor24 bgr = {255, 255, 255};
    uint8_t index = 255;             // 8-bit targets
    uint16_t c555 = 0x7FFF;
    uint16_t c565 = 0xFFFF;
    uint8_t c24[3] = {255, 255, 255};          // blue, green, red
    uint8_t c32[4] = {255, 255, 255, 255};     // blue, green, red, alpha
};

constexpr int kClipVertexCapacity = 400;   // the shared buffer of clip-polygon vertices
constexpr int kClipStackDepth = 20;
constexpr int kTransformLevels = 20;       // numbered 1 to 20

// One level of the 2D transform stack: where its coordinates land on the target, how it tints,
// spaces and slants, and its convex clip polygon (a range of the shared vertex buffer, in the
// level's own coordinates).
struct GTransformLevel {
    Matrix44 matrix;
    float color[4];   // red, green, blue, alpha multipliers; 1 = unchanged
    float spacing;    // added to every font's spacing
    float slant;      // added to every font's slant
    int first;
    int count;
};

// A saved clip: the target's clip rectangle and the polygon current when it was pushed.
struct GClipEntry {
    GRect clip;
    int first;
    int count;
};

// A string as it was drawn: its text and its layout box on the target (from the pen's corner, the
// measured width by the font's height, through the level's transform), cut by the clip.
struct GDrawnString {
    std::string text;
    GRect box;
};

// A saved font state (PushFont and its variants).
struct GFontStackEntry {
    float spacing = 0.0f;
    float slant = 0.0f;
    uint32_t fontId = 0;         // the font the push selected
    uint32_t previousFont = 0;   // the current font before the push
    GColor24 color = {255, 255, 255};
};

// The program's server of 2D graphics data and sound samples: it owns the registered
// pixmap-set and sound archives, resolves the global ids of their sets, pixmaps, palettes,
// fonts and samples, and holds the drawing state. All ids are global across the registered
// archives; 0 means none.
class GraphicServer {
public:
    explicit GraphicServer(GApp* app);
    ~GraphicServer();
    GraphicServer(const GraphicServer&) = delete;
    GraphicServer& operator=(const GraphicServer&) = delete;

    // ---- object and drawing state ----
    void Reset();
    void SetRenderer(GRend2D* renderer);   // null: the embedded renderer that does nothing
    GRend2D* GetRenderer() const { return m_rend; }
    void SetDrawMode(int mode) { m_drawMode = mode; }   // 1 software, 2 through the renderer
    int GetDrawMode() const { return m_drawMode; }
    static void SetShadeLevel(int level);   // 0..255
    static int GetShadeLevel() { return s_shadeLevel; }   // level x 256
    static void BuildBlendTables();
    void SetColor(uint32_t rgb);            // 0xRRGGBB
    const GDrawColor& GetColor() const { return m_color; }

    // ---- target, clip and transform stacks ----
    // Every push returns nonzero when it was made; a refused push must not be popped.
    void SetTarget(GSurface* surface);
    GSurface* GetTarget() const { return m_target; }
    // 16-bit depth values (smaller is nearer) for pixmaps that carry depth; null for none.
    void SetDepthSurface(GSurface* surface) { m_depthSurface = surface; }
    GSurface* GetDepthSurface() const { return m_depthSurface; }
    int PushClip(const GRect& rect, bool intersect);
    void PopClip();
    int ClipDepth() const { return m_clipDepth; }
    int PushTransform(const Matrix44& matrix);
    static void BuildRotateScale(Matrix44& out, float x, float y, float angle, float scaleX, float scaleY);
    int PushRotateScale(float x, float y, float angle, float scaleX, float scaleY, float alpha);
    int PushRotateScaleColor(float x, float y, float angle, float scaleX, float scaleY, float red, float green,
                             float blue, float alpha, float spacing, float slant);
    int PopTransform();   // 1 when a level was popped
    bool SetUseTransform(bool use) { return m_useTransform = use; }
    void UploadTransform();
    const GTransformLevel& CurrentLevel() const { return m_levels[m_level]; }
    int TransformLevel() const { return m_level; }
    // The current level's clip polygon: count x (x, y).
    const float* ClipPolygon(int* count) const;
    int ClipVertexCount() const { return m_clipVertexCount; }

    // ---- fonts and text ----
    int AcquireFont(uint32_t fontId);
    int ReleaseFont(uint32_t fontId);
    uint32_t FindFont(const char* name);
    int SelectFont(uint32_t fontId);
    uint32_t SelectFontAndShadow(uint32_t fontId);
    uint32_t GetCurrentFont() const { return m_currentFont; }
    int SetFontColorRGBA(uint32_t argb, uint32_t fontId);   // 0xAARRGGBB
    int SetFontColor(uint32_t rgb, uint32_t fontId);        // 0xRRGGBB, alpha 255
    GColor24 GetFontColor(uint32_t fontId);
    int SetFontSpacing(float spacing, uint32_t fontId);      // font 0: the current one
    // Font 0: the current one.
    void PushFontColorSpacing(uint32_t fontId, uint32_t rgb, float spacing);
    void PushFontColor(uint32_t fontId, uint32_t rgb);
    void PushFont(uint32_t fontId);
    void PushColor(uint32_t rgb);
    void PopFont();
    // A negative maximum measures or draws the whole text.
    int MeasureText(const char* text, float* width, float* height, int max);
    int MeasureTextCeil(const char* text, int* width, int* height, int max);
    int GetTextSize(const char* text, GPoint* size);
    // As MeasureText, with the last glyph counted by its pixmap's width instead of its advance.
    int MeasureTextExact(const char* text, float* width, float* height, int max);
    int MeasureTextExactCeil(const char* text, int* width, int* height, int max);
    int GetTextSizeExact(const char* text, GPoint* size);
    int MeasureChar(int c, float* width, float* height);
    int MeasureCharCeil(int c, int* width, int* height);
    int MeasureCharExact(int c, int* width, int* height);
    int DrawString(const char* text, float x, float y, int max);
    int DrawText(const char* text, int x, int y, int max);
    int DrawTextXY(const char* text, int x, int y);
    int PrintText(int x, int y, const char* format, ...) KESTRUNDO_PRINTF(4, 5);
    int PrintTextFont(int x, int y, uint32_t fontId, uint32_t rgb, const char* format, ...) KESTRUNDO_PRINTF(6, 7);
    // Where set, every string drawn that shows something (not wholly clipped, not transparent)
    // adds itself here: how a test finds where a frame's texts stand.
    std::vector<GDrawnString>* drawnStrings = nullptr;

    // ---- pixmap drawing ----
    // 1 when drawn or wholly clipped, 0 on failure. The depth offset is added to the depth
    // values of pixmaps that carry them (software drawing only).
    int DrawPixmap(uint32_t pixmapId, int x, int y, int frame, int depthOffset);
    int DrawPixmapF(uint32_t pixmapId, float x, float y, int frame, int depthOffset);
    int DrawPixmapInRect(uint32_t pixmapId, GRect rect, int frame, int depthOffset);
    // The pixmap's texture tiles through the renderer in the level's colour, without a batch of
    // their own (text brackets its glyphs in one). 0 for an unknown id or an entry without colour.
    int DrawPixmapTiles(uint32_t pixmapId, float x, float y, int frame);
    // The tiles of the pixmap whose first tile FindPixmapTiles gave, at (x, y); with a texture
    // of 0 or more only the tiles on that renderer texture.
    void DrawTiles(const GSetState& set, int firstTile, float x, float y, int onlyTexture = -1);
    // A textured quad clipped to the level's polygon (slanted while text is drawn).
    void DrawTexturedQuad(int texture, float x0, float y0, float x1, float y1, float tx0, float ty0, float tx1,
                          float ty1);
    void BeginBatch(int count);
    void EndBatch();
    // Whether a pixmap drawn at (x, y) under the current transform puts each texel on one pixel.
    bool TexelsOnPixels(float x, float y) const;
    // Software drawing of run-length rows (x, y with the hot spot applied); always 1.
    int BlitRle(const GPixmapRecord& record, int x, int y, int depthOffset);
    // The coverage of one pixel (pixmap-local x, y) for hit tests; 1 when a value was found.
    int GetPixmapAlpha(uint32_t pixmapId, int frame, int x, int y, uint32_t* value);

    // ---- lines, frames and filled rectangles (the current colour unless one is given) ----
    int DrawHLine(int x0, int y, int x1);
    int DrawVLine(int x, int y0, int y1);
    int DrawFrame(int x0, int y0, int x1, int y1);
    int DrawFrameRect(const GRect& rect) { return DrawFrame(rect.x0, rect.y0, rect.x1, rect.y1); }
    // Colour A on the top and left, B on the bottom and right (0xRRGGBB).
    int DrawBevel(int x0, int y0, int x1, int y1, uint32_t colorA, uint32_t colorB);
    int DrawBevelRect(const GRect& rect, uint32_t colorA, uint32_t colorB)
    {
        return DrawBevel(rect.x0, rect.y0, rect.x1, rect.y1, colorA, colorB);
    }
    int FillRect(int x0, int y0, int x1, int y1);
    int FillRectHalf(const GRect& rect);
    // Corner colours 0xAARRGGBB in the order (x0, y0), (x0, y1), (x1, y1), (x1, y0); always
    // through the renderer.
    int FillRectGradient(const GRect& rect, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3);
    int DrawLineF(float x0, float y0, float x1, float y1, uint32_t rgb);
    // Alpha mode 0 opaque, 1 half.
    int FillQuad(float x0, float y0, float x1, float y1, int alphaMode, uint32_t rgb);
    int SpanH(int x0, int y, int x1, uint32_t rgb);
    int SpanV(int x, int y0, int y1, uint32_t rgb);
    int FillRectSoftware(int x0, int y0, int x1, int y1);
    int FillRectHalfSoftware(int x0, int y0, int x1, int y1);

    // ---- pixmap-set archives ----
    int LoadSetFile(uint32_t metasetId, const char* path, bool preloadPalettes);
    int CheckIdOverlap(GSetFile* archive);
    GSetFile* AddSetFile();
    int UnloadAll();
    int SetFileCount() const { return m_setFiles.Count(); }
    GSetFile* SetFileAt(int i);

    GSetFile* FindSetFile(uint32_t setId);
    GSetFile* FindPaletteFile(uint32_t paletteId);
    GSetFile* FindFontFile(uint32_t fontId);
    GSetFile* FindPixmapSet(uint32_t pixmapId, int* setIndex);

    // ---- sets ----
    int InitSet(uint32_t setId);
    int UnloadSet(uint32_t setId);
    void SetLoadProgress(GLoadProgress* listener, int chunkSize);
    // Reads count items of size bytes at `offset` of the archive, through the progress
    // listener when one is set; count on success, 0 on failure or abort.
    size_t ReadWithProgress(void* buffer, size_t size, size_t count, GSetFile& archive, uint64_t offset);

    // ---- pixmaps, animations and palettes ----
    // The archive, set and index entry an id names, for the software and the renderer paths
    // alike. For an animation the frame is clamped into its frames (-1: the last one) and
    // written back; a plain pixmap leaves it alone.
    bool FindPixmapEntry(uint32_t pixmapId, int& frame, GSetFile** archive, int* setIndex, int* entry);
    bool ResolvePixmap(uint32_t pixmapId, int& frame, const GPixmapRecord** colour, const GPixmapRecord** mask);
    int GetFrameCount(uint32_t pixmapId);
    // which: 0 the pixmap, 1 its mask.
    bool GetPixmapHeader(GPixmapHeader* header, int which, uint32_t pixmapId, int frame);
    bool GetPixmapRect(GRect& rect, GPoint* size, int which, uint32_t pixmapId, int frame);
    bool GetPixmapPosition(uint32_t pixmapId, int* x, int* y, int frame);
    // The first tile of a pixmap in the renderer textures of its set: 1 found; 0 unknown id or
    // an entry without colour record; -1 a set without tiles (not loaded, or loaded while the
    // server drew in software).
    int FindPixmapTiles(uint32_t pixmapId, int frame, const GSetState** set, int* firstTile);

    static bool ConvertPixmap(const uint8_t* record, size_t available, int depth, std::vector<uint8_t>& out)
    {
        return GPixmap::Convert(record, available, depth, out);
    }
    static bool DecodePixmapRGBA(std::vector<uint8_t>& pixels, const uint8_t* record, size_t available,
                                 const uint8_t* mask, size_t maskAvailable, const uint8_t* palette,
                                 int* width, int* height, bool* additive);
    bool DecodePixmap(std::vector<uint8_t>& pixels, GSetFile* archive, const GSetState& set, int entry,
                      int* width, int* height, bool* additive);

    bool LoadPalette(uint32_t paletteId);
    void ReleasePalette(uint32_t paletteId);
    GPaletteState* FindPalette(uint32_t paletteId);   // in use or not; null when unknown
    const uint16_t* GetPalette15(uint32_t paletteId);
    const uint16_t* GetPalette16(uint32_t paletteId);
    const uint8_t* GetPalette24(uint32_t paletteId);
    const uint8_t* GetPalette32(uint32_t paletteId);

    // ---- sound archives ----
    bool OpenSoundFile(const char* path);
    bool GetSampleInfo(uint32_t sampleId, GSampleFormat* format, int* size);
    // Copies up to `max` bytes (-1: the rest) of the sample from byte `offset` within it.
    // Safe to call from the music thread while the main thread reads other samples.
    int ReadSampleData(uint32_t sampleId, void* destination, int offset, int max);
    int ReadSample(uint32_t sampleId, void* destination, int max)
    {
        return ReadSampleData(sampleId, destination, 0, max);
    }
    bool GetSoundSetInfo(uint32_t soundSetId, uint32_t* firstSample, uint32_t* endSample);
    void CloseSoundFiles();
    int SoundFileCount() const { return m_soundFiles.Count(); }

private:
    // Fonts: the archive and index of a font id; null when no loaded archive holds it.
    GSetFile* FontAt(uint32_t fontId, int* index);
    static void LeaveOutMissingGlyphs(GSetFile& archive, int font, const GSetRecord& glyphSet);
    uint32_t GlyphId(const GFontHeader& font, int c) const;
    float EffectiveSpacing(const GFontState& state) const { return state.spacing + m_levels[m_level].spacing; }
    void PushFontState(uint32_t fontId, const uint32_t* rgb, const float* spacing);
    int FormatAndDraw(int x, int y, const char* format, va_list args);
    using Measure = int (GraphicServer::*)(const char*, float*, float*, int);
    int MeasureRounded(Measure measure, const char* text, int* width, int* height, int max);
    int DrawStringSoftware(GSetFile& archive, int font, const char* text, float x, float y, size_t n);
    int DrawStringRenderer(GSetFile& archive, int font, const char* text, float x, float y, size_t n);
    void ReportDrawnString(const GFontState& state, const char* text, float x, float y, int max);
    // Software drawing: the target's clip rectangle limited to its pixels.
    bool SoftwareClip(GRect& clip) const;
    bool SoftwareRect(int& x0, int& y0, int& x1, int& y1) const;
    void PutPixels(int x, int y, int n, bool down, uint32_t rgb);
    void Outline(int x0, int y0, int x1, int y1, uint32_t a, uint32_t b, int dx, int dy);
    int DrawPixmapSoftware(uint32_t pixmapId, int x, int y, int frame, int depthOffset);
    uint32_t LevelColorBytes() const;
    void FillClippedRect(float x0, float y0, float x1, float y1, const uint32_t* corners, int alphaMode);

    GSetState* LoadedSet(GSetFile* archive, int setIndex);
    GPaletteState* PaletteInUse(uint32_t paletteId);
    GPaletteState* TintedPalette(uint32_t paletteId);
    const void* PaletteTable(uint32_t paletteId, int depth);
    GSoundFile* FindSoundFile(uint32_t sampleId);
    bool ReadSetTables(GSetFile& archive);
    bool ParseSetData(GSetFile& archive, int setIndex, std::vector<uint8_t>& stored);
    void BuildSetTextures(GSetFile& archive, int setIndex);

    GPtrArray<GSetFile> m_setFiles{20, true};
    GPtrArray<GSoundFile> m_soundFiles{20, true};
    GSurface* m_target = nullptr;
    bool m_warnedNoClipTarget = false;   // the refused clip is reported once
    GSurface* m_depthSurface = nullptr;
    GDrawColor m_color;
    uint32_t m_currentFont = 0;
    float m_textSlant = 0.0f;
    std::vector<GFontStackEntry> m_fontStack;   // newest last
    // A string's glyphs while it is drawn through the renderer, and the textures they lie on
    // (kept between strings so that drawing text allocates nothing).
    struct PlacedGlyph {
        const GSetState* set;
        int firstTile;
        float x;
    };
    std::vector<PlacedGlyph> m_placedGlyphs;
    std::vector<int> m_glyphTextures;
    float m_clipVertices[kClipVertexCapacity][2] = {};
    int m_clipVertexCount = 0;                  // the next free vertex
    GClipEntry m_clipStack[kClipStackDepth] = {};
    int m_clipDepth = 0;
    GTransformLevel m_levels[kTransformLevels + 1] = {};   // [0] unused
    int m_level = 1;
    bool m_useTransform = true;
    bool m_transformUploaded = false;
    int m_drawMode = 1;
    int m_loadChunkSize = 0;
    GLoadProgress* m_loadProgress = nullptr;
    GRend2D m_embeddedRend;
    GRend2D* m_rend = &m_embeddedRend;
    GApp* m_app;

    static int s_shadeLevel;   // level x 256
};
