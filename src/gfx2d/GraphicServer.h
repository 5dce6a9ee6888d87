#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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
    void SetColor(uint32_t rgb);            // 0xRRGGBB
    const GDrawColor& GetColor() const { return m_color; }
    void SetTarget(GSurface* surface);
    GSurface* GetTarget() const { return m_target; }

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
    // The first tile of a pixmap in the renderer textures of its set; false when its set has no
    // tiles (loaded without the renderer, or not loaded) or the entry has no colour record.
    bool FindPixmapTiles(uint32_t pixmapId, int frame, const GSetState** set, int* firstTile);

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
    GSurface* m_depthSurface = nullptr;
    GDrawColor m_color;
    uint32_t m_currentFont = 0;
    float m_textSlant = 0.0f;
    int m_drawMode = 1;
    int m_loadChunkSize = 0;
    GLoadProgress* m_loadProgress = nullptr;
    GRend2D m_embeddedRend;
    GRend2D* m_rend = &m_embeddedRend;
    GApp* m_app;

    static int s_shadeLevel;   // level x 256
};
