#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/image/GTextureRecord.h"

class GRend;
class GSearchVisitor;

// What the texture manager needs of the application that owns it.
class GTextureOwner {
public:
    virtual ~GTextureOwner() = default;
    // The renderer textures are created in and uploaded to; null while none runs.
    virtual GRend* ActiveRenderer() = 0;
    // Seconds of simulation (0 without a level): animated textures run on it.
    virtual float SimulationClock() = 0;
    // Hands every file of the Textures search list to the visitor, sub-folders included.
    virtual void WalkTextureFolders(GSearchVisitor& visitor) = 0;
    // A configured file path with its macros expanded, made absolute from the start folder.
    virtual std::string ExpandPath(const char* path) = 0;
};

// Receives the progress of a texture load pass.
class GTextureProgress {
public:
    virtual ~GTextureProgress() = default;
    // 0 asks the load to stop. `fraction` is -1 once everything is loaded.
    virtual int Progress(const char* text, float fraction) = 0;
    // Whether a screen is up that shows every step; without one only every fourth is reported.
    virtual int ShowsScreen() { return 0; }
};

// One texture file known by name: an image file of the texture folders or a texture of the cache.
struct GTextureFile {
    std::string path;   // image to load; empty when known only from the cache or after a load
    std::string name;   // file name without folder and extension
    int32_t record = -1;
    int32_t time = 0;   // last-write time (seconds) of the image, or the cached copy's
    int32_t cacheEntry = -1;
    // The image file of this name found by the folder scan, kept when the texture is read from
    // the cache: it loads the texture when the cache cannot (a failed write dropped the entry).
    std::string source;
};

// A size-list line: target width and height and pixel format, -1 where the line gives none.
struct GTextureSizeEntry {
    int32_t width = -1;
    int32_t height = -1;
    int32_t format = -1;
};

// The texture registry and its cache. Textures are asked for by name inside registration passes
// and keep the id they get; when the outermost pass closes, every new texture is loaded, prepared,
// cached and uploaded in one batch. While drawing, an id turns into the renderer texture of its
// current animation frame. Ids stay valid until ReleaseTextures.
class TextManager {
public:
    explicit TextManager(GTextureOwner* owner = nullptr);
    ~TextManager();
    TextManager(const TextManager&) = delete;
    TextManager& operator=(const TextManager&) = delete;

    // ---- start-up and shut-down ----
    // Resets the pass state and reads section "text" of the configuration.
    void ReadConfig();
    // Forgets every known file, reads the cache and walks the texture folders. Returns 1.
    int ScanTextureFolders();
    // When the renderer stops: deletes the renderer textures and forgets every record.
    void ReleaseTextures();
    // At shut-down: forgets every file and the cache tables.
    void Clear();

    // ---- registration ----
    void BeginRegistration();
    // The id of a texture by name: "name" a still texture, "base#rate", "base#frate" (ping-pong)
    // an animation of the files base0000, base0001, ... flags 4 and 8 clamp u and v.
    // 0 (the checkerboard) when it cannot be registered.
    int GetTextureId(const char* name, int kind, int flags);
    // Closes a pass; the outermost loads every new texture (load != 0) or drops them (load 0).
    // 1 when the outermost pass loaded to the end.
    int EndRegistration(int load);
    void SetLoadProgress(GTextureProgress* progress) { m_progress = progress; }

    // ---- queries ----
    // Null when the name is unknown or has no image file.
    const char* GetTexturePath(const char* name) const;
    // Halvings that bring a texture of this size within the card's, the size list's and maxSize's limits.
    int GetMipSkip(int width, int height, const char* name);
    // Callers bind nothing while this is 0.
    int FrameTextureCount() const { return int(m_frameTextures.size()); }
    int RecordCount() const { return int(m_records.size()); }
    const GTextureRecord* Record(int id) const;
    int Active() const { return m_active; }
    // Texturing on or off for what is drawn from now on (a developer's command).
    void SetActive(int active) { m_active = active; }
    int MaxSize() const { return m_maxSize; }
    // The renderer texture of the frame shown now.
    int GetFrameTexture(int id, float phase, float speed);
    // The frame shown now and the next, and how far between them the clock is.
    int GetBlendFrames(int id, int* current, int* next, float* fraction);

    // ---- image preparation ----
    // Reads the file's image and normalises it: 1 byte luminance, 3 bytes B, G, R, 4 bytes with
    // straight colours bled into transparent texels. 0 when the file cannot be read.
    int ReadImage(GTextureImage* image, const GTextureRecord& record, const GTextureFile& file);
    // ReadImage, then the size list, power-of-two sizes, resampling, R, G, B order and the mip
    // chain, left in MipBuffer(). 0 when the image cannot be read.
    int LoadImageTexture(GTextureImage* image, const GTextureRecord& record, const GTextureFile& file,
                         const char* displayName);
    const uint8_t* MipBuffer() const { return m_mipBuffer.data(); }

    // ---- the texture cache ("text"/"gtx", default "db.gtx") ----
    // Reads the cache's directory at the folder scan; a damaged cache is deleted. 0 without one.
    int LoadCache();
    // At the start of a load pass: opens the cache for update, or creates it.
    void OpenCache();
    // Appends a prepared chain; the file is then loaded from the cache until the next scan.
    void StoreInCache(GTextureFile& file, const GTextureImage& image, const uint8_t* chain);
    // Loads a frame known only from the cache into the mip buffer, mip skip applied.
    int LoadFromCache(int listIndex, int frame, GTextureImage* image, const char* displayName);
    // At the end of a load pass: writes the tables and then the header, and closes the file.
    void WriteCache();

private:
    struct CacheHeader {
        char magic[4];
        uint32_t version, time, dataEnd, levelCount, entryCount, stringSize, levelOffset, entryOffset,
            stringOffset;
    };
    struct CacheLevel {
        uint8_t coding;
        uint32_t offset, length;
    };
    struct CacheEntry {
        uint8_t bytesPerPixel, levelCount;
        uint32_t time;
        uint16_t width, height;
        uint32_t nameOffset, firstLevel;
    };

    int ReadCache(FILE* file);
    void RemoveCacheLevels(int entry);
    bool EncodeLevel(CacheLevel& level, const uint8_t* data, int width, int height, int bytesPerPixel);
    bool DeflateLevel(const uint8_t* data, size_t size);
    bool EncodeJpegLevel(const uint8_t* data, int width, int height, int bytesPerPixel);
    bool DecodeCacheLevel(const CacheLevel& level, uint8_t* into, int width, int height, int bytesPerPixel);
    bool WriteAt(uint32_t offset, const void* bytes, size_t size);
    void ForgetCache();
    // A write of the pass failed: the file is closed without a new header, so it still holds the
    // cache it held before the pass, and the tables in memory go back to that state. A cache
    // created by this pass has no such state: it is deleted and forgotten.
    void DropCache(const char* what);
    void CloseCacheAfterFailure();   // at the end of a pass whose writes failed
    std::string CachePath() const;

    struct LoadItem {
        int record;
        int firstFrameTexture;
    };

    void AddTextureFile(const char* path, const char* name, int32_t time);
    void ReadSizeList(const char* path);
    int FindFile(const char* name) const;
    int AppendFrame(int slot);
    bool LoadRecordTextures(int listIndex, const std::string& displayName);
    void LoadPlaceholder(int fileIndex, GTextureImage* image, GTextureRecord& record);
    int ResolveFrame(const GTextureRecord& record, int frame) const;
    GRend* Renderer() const;
    int StoredColours() const;
    void GrowMip(size_t bytes);

    friend class TextureFolderVisitor;

    GTextureOwner* m_owner;
    std::vector<int32_t> m_frameTextures;
    std::vector<GTextureFile> m_files;
    std::unordered_map<std::string, int> m_names;   // lower-case name -> file
    std::unordered_map<std::string, GTextureSizeEntry> m_sizeList;
    std::vector<LoadItem> m_loadList;
    std::vector<GTextureRecord> m_records;
    std::vector<int32_t> m_frameSlots;
    int m_passDepth = 0;
    int m_firstNewRecord = 0;
    int m_frameTotal = 0;
    GTextureProgress* m_progress = nullptr;
    std::vector<uint8_t> m_mipBuffer;
    std::vector<uint8_t> m_imageBuffer;

    int m_maxSize = 1024;
    int m_useGTX = 1;
    int m_compressGTXSize = 16;
    int m_compressGTX = 0;
    float m_compressGTXQuality = 1.0f;
    int m_active = 1;

    CacheHeader m_cacheHeader{};
    std::vector<CacheLevel> m_cacheLevels;
    std::vector<CacheEntry> m_cacheEntries;
    std::vector<char> m_cacheStrings;
    std::vector<uint8_t> m_codec[2];
    size_t m_codecSize = 0;   // bytes of the last encoding in m_codec[0]
    FILE* m_cacheFile = nullptr;
    bool m_cacheChanged = false;   // a level was stored since the cache was opened
    bool m_cacheReadOnly = false;  // a write of this pass failed: the cache is only read until it closes
    // The cache as the file's header describes it, kept while a pass updates the file.
    struct CacheState {
        bool valid = false;
        CacheHeader header{};
        std::vector<CacheLevel> levels;
        std::vector<CacheEntry> entries;
        std::vector<char> strings;
        std::vector<std::pair<int32_t, std::string>> files;   // cache entry and path of each file
    } m_cacheBefore;
};
