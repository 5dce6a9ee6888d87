#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/GMath.h"
#include "gfx2d/GPixmap.h"

namespace sys { struct ReadOnlyFile; }

// Pixmap-set archives (".bmb"): the file layout, read field by field, and the record of one
// registered archive.

constexpr size_t kSetArchiveHeaderSize = 76;
constexpr uint32_t kSetArchiveVersion = 500;
constexpr size_t kMetasetRecordSize = 20;
constexpr size_t kPaletteSize = 768;
constexpr size_t kFontHeaderSize = 592;
constexpr size_t kSetRecordSize = 48;
constexpr size_t kPixmapIndexEntrySize = 6;
constexpr size_t kAnimationHeaderSize = 10;
// The tag both archive kinds begin with: the word, two blanks and a zero byte.
extern const char kArchiveTag[8];

struct GSetArchiveHeader {
    char tag[8] = {};
    uint32_t version = 0;
    uint32_t reserved12 = 0;
    uint32_t reserved16 = 0;
    int32_t metasetCount = 0;
    int32_t setCount = 0;
    int32_t paletteCount = 0;
    int32_t pixmapCount = 0;     // for the id-overlap check only
    int32_t fontCount = 0;
    int32_t eventCount = 0;
    int32_t eventDataSize = 0;
    uint32_t indirect = 0;       // metaset records may name another metaset's set table
    uint32_t metasetBase = 0;
    uint32_t setBase = 0;
    uint32_t paletteBase = 0;
    uint32_t pixmapBase = 0;     // for the id-overlap check only
    uint32_t fontBase = 0;
    uint32_t eventBase = 0;      // for the id-overlap check only

    static GSetArchiveHeader Read(const uint8_t* bytes);   // kSetArchiveHeaderSize bytes
};

struct GMetasetRecord {
    uint32_t reserved0 = 0;
    uint32_t depth = 0;            // 15, 16, 24 or 32: the depth the set's pixmaps are converted to
    uint32_t setTableOffset = 0;
    uint32_t reserved12 = 0;
    uint32_t indirectId = 0;       // metaset whose set table to use instead, 0 = none

    static GMetasetRecord Read(const uint8_t* bytes);
};

struct GSetRecord {
    uint32_t dataOffset = 0;
    uint32_t storedSize = 0;
    uint32_t size16 = 0;           // of the data after conversion to 15 or 16 bits
    uint32_t size24 = 0;           // after conversion to 24 bits; 32 bits take x 4 / 3
    uint32_t firstPixmapId = 0;
    uint32_t firstAnimationId = 0; // ids from the first pixmap id up to here are plain pixmaps
    uint32_t endId = 0;            // one past the last animation id
    uint32_t reserved28 = 0;
    uint32_t indexCount = 0;
    uint32_t animationCount = 0;
    uint32_t recordCount = 0;
    uint32_t reserved44 = 0;

    static GSetRecord Read(const uint8_t* bytes);
};

struct GFontHeader {
    uint8_t reserved0[8] = {};
    uint32_t height = 0;
    uint8_t reserved12[16] = {};
    uint8_t advance[256] = {};     // 0: the character is neither drawn nor measured
    uint16_t refCount = 0;         // run time
    uint16_t reserved286 = 0;
    uint32_t glyphSet = 0;         // the glyphs are the pixmaps of set (glyphSet + 1)
    uint8_t glyph[256] = {};       // pixmap index within the glyph set
    uint32_t reserved548 = 0;
    uint32_t firstGlyphId = 0;     // run time: first pixmap id of the glyph set
    uint32_t shadowFontId = 0;
    char name[32] = {};            // zero-padded, not always zero-terminated

    static GFontHeader Read(const uint8_t* bytes);   // kFontHeaderSize bytes
};

struct GFontState {
    float spacing = 0.0f;
    float slant = 0.0f;
    uint8_t color[4] = {255, 255, 255, 255};   // blue, green, red, alpha
    uint32_t last = 0;
};

// One palette of an archive with its tint and the tables built for the target depths.
struct GPaletteState {
    uint16_t refCount = 0;
    GColor24 tint = {255, 255, 255};
    GColor24 tablesTint = {0, 0, 0};           // the tint the tables were built with
    std::vector<uint8_t> colours;              // 256 x blue, green, red
    std::vector<uint16_t> table15;
    std::vector<uint16_t> table16;
    std::vector<uint8_t> table24;              // 256 x blue, green, red
    std::vector<uint8_t> table32;              // 256 x blue, green, red, 255

    void FreeTables();
};

struct GPixmapIndexEntry {
    uint16_t reserved = 0;
    uint16_t colour = 0;   // record number counted from 1, 0 = none
    uint16_t mask = 0;     // record number of the opacity mask counted from 1, 0 = none
};

struct GPixmapAnimation {
    uint16_t reserved[4] = {};
    std::vector<uint16_t> frames;   // pixmap-index entry numbers
    bool usable = true;             // false when a frame names no entry or there are no frames
};

// A pixmap record inside a loaded set's data.
struct GPixmapRecord {
    GPixmapHeader header;
    const uint8_t* bytes = nullptr;   // the record in the set's buffer
    size_t size = 0;                  // bytes available at `bytes`
};

// A piece of a pixmap in a renderer texture.
struct GPixmapTile {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // in the pixmap's pixels, x1 and y1 exclusive
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int texture = 0;                      // index into the set's texture ids
    int next = -1;                        // the pixmap's next tile, -1 at the end
    int opaque = 0;                       // nonzero: the pixmap has no transparent texel
};

// One set of an archive; loaded while its reference count is above 0.
struct GSetState {
    uint16_t refCount = 0;
    std::vector<uint8_t> data;                  // converted pixmap records
    std::vector<GPixmapIndexEntry> index;
    std::vector<GPixmapAnimation> animations;
    std::vector<GPixmapRecord> records;         // in record order; record number n is records[n - 1]
    std::vector<uint16_t> recordPalettes;       // palette references taken at loading, one per record
    // Renderer textures: tile k is the first tile of index entry k, further tiles follow.
    std::vector<GPixmapTile> tiles;
    std::vector<int> textures;

    const GPixmapRecord* Record(uint16_t number) const
    {
        return number >= 1 && number <= records.size() ? &records[number - 1] : nullptr;
    }
    void Clear();
};

// A registered pixmap-set archive.
class GSetFile {
public:
    GSetFile() = default;
    virtual ~GSetFile();
    GSetFile(const GSetFile&) = delete;
    GSetFile& operator=(const GSetFile&) = delete;

    // Reads `size` bytes at `offset`; false when they are not all there.
    bool Read(uint64_t offset, void* buffer, size_t size) const;
    void CloseFile();

    // Index helpers of the id spaces; -1 when the id lies outside this archive's range.
    int SetIndex(uint32_t setId) const;
    int FontIndex(uint32_t fontId) const;
    int PaletteIndex(uint32_t paletteId) const;

    std::string name;
    sys::ReadOnlyFile* file = nullptr;
    uint64_t fileSize = 0;
    bool loaded = false;
    GSetArchiveHeader header;
    uint64_t paletteAreaOffset = 0;
    std::vector<GPaletteState> palettes;
    std::vector<GSetState> sets;
    std::vector<GSetRecord> setRecords;     // the chosen metaset's set table
    std::vector<bool> setUsable;            // false for sets whose record is damaged
    GMetasetRecord metaset;
    GMetasetRecord indirectMetaset;
    uint32_t metasetId = 0;
    std::vector<uint32_t> events;
    std::vector<uint8_t> eventData;
    std::vector<GFontHeader> fonts;
    std::vector<GFontState> fontStates;
};
