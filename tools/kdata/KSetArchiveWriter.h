#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writer of pixmap-set archives (".bmb") from descriptions in code: metasets, sets of pixmaps
// in every stored format (plain and run-length rows), animations, palettes, fonts and events.
// Every field is written little-endian, one by one.
namespace kdata {

// Appends little-endian fields to a byte buffer; Patch overwrites one in place.
void PutU8(std::vector<uint8_t>& out, uint8_t v);
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
// A real as the bits of its IEEE single, little-endian.
void PutF32(std::vector<uint8_t>& out, float f);
void PatchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t v);
void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A picture to store. Which pixel vectors are read depends on the format:
//  - format 8 (palette index, or grey value with value runs): `index`, and `opacity` when
//    the pixmap has alpha;
//  - format 9 (shadow): `opacity` only;
//  - formats 15, 16, 24, 32: `argb` (0xAARRGGBB, A = opacity);
//  - with `depth` set: `depthValues`, one per pixel; format 0 stores only those.
// A missing `opacity` means opaque. Run-length rows store pixels of opacity 0 as transparent
// runs, 255 as opaque runs and any other opacity as blended runs (transparency 255 - opacity).
// Plain rows store the opacity only when `alpha` is set.
struct KPixmapDesc {
    int format = 24;
    bool alpha = false;        // plain rows: an opacity byte per pixel; format 8 runs: 6-bit runs
    bool additive = false;     // premultiplied colour for additive drawing (sets the alpha flag too)
    bool runLength = false;
    bool valueRuns = false;    // format 8 run-length rows as value runs
    bool depth = false;
    uint16_t paletteId = 0;
    int hotX = 0;              // -128 .. 127
    int hotY = 0;
    uint16_t layoutX = 0;
    uint16_t layoutY = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> index;
    std::vector<uint8_t> opacity;
    std::vector<uint16_t> depthValues;

    uint16_t Flags() const;
};

// A plain, opaque 32-bit picture whose pixel (x, y) has the colour rgb(x, y) (0xRRGGBB).
KPixmapDesc OpaquePicture(int width, int height, const std::function<uint32_t(int x, int y)>& rgb);
// The colour between a and b (0xRRGGBB) at t in 0..1 (clamped).
uint32_t MixRGB(uint32_t a, uint32_t b, float t);
// A plain 32-bit picture with an opacity per pixel: argb(x, y) gives 0xAARRGGBB.
KPixmapDesc AlphaPicture(int width, int height, const std::function<uint32_t(int x, int y)>& argb);

// The whole record (header and data) of a described pixmap.
std::vector<uint8_t> EncodePixmap(const KPixmapDesc& desc);
// A plain format-8 record whose bytes are the opacities of a colour pixmap's pixels.
std::vector<uint8_t> EncodeMask(int width, int height, const std::vector<uint8_t>& opacity);
// Records from hand-made bytes: the header fields of `desc` (its pixel vectors are not read)
// with the given plain pixel bytes, or with a row table built for the given run-length rows.
std::vector<uint8_t> PlainRecord(const KPixmapDesc& desc, const std::vector<uint8_t>& pixels);
std::vector<uint8_t> RunLengthRecord(const KPixmapDesc& desc, const std::vector<std::vector<uint8_t>>& rows);

struct KSet {
    struct Entry {
        uint16_t colour = 0;   // record number from 1, 0 = none
        uint16_t mask = 0;
    };
    uint32_t firstPixmapId = 1;
    std::vector<std::vector<uint8_t>> records;   // whole pixmap records, in record order
    std::vector<Entry> entries;
    std::vector<std::vector<uint16_t>> animations;   // frames as entry numbers
    // The last entries that have no pixmap id of their own: frames reached only through an
    // animation, so that the animation's id can follow the set's plain pixmaps directly.
    size_t frameOnlyEntries = 0;

    // Adds a record and an index entry naming it (with its mask record when given); returns
    // the entry number. The plain pixmap id of entry e is firstPixmapId + e.
    int AddPixmap(const std::vector<uint8_t>& record, const std::vector<uint8_t>* mask = nullptr);
    int AddPixmap(const KPixmapDesc& desc) { return AddPixmap(EncodePixmap(desc)); }
    // Adds an animation; returns its number. Its id is FirstAnimationId() + number.
    int AddAnimation(const std::vector<uint16_t>& frames);

    uint32_t PixmapId(int entry) const { return firstPixmapId + static_cast<uint32_t>(entry); }
    uint32_t FirstAnimationId() const
    {
        return firstPixmapId + static_cast<uint32_t>(entries.size() - std::min(frameOnlyEntries, entries.size()));
    }
    uint32_t AnimationId(int n) const { return FirstAnimationId() + static_cast<uint32_t>(n); }
    uint32_t EndId() const { return FirstAnimationId() + static_cast<uint32_t>(animations.size()); }
};

struct KMetaset {
    uint32_t depth = 24;          // 15, 16, 24 or 32
    uint32_t indirectId = 0;      // metaset id whose set table the loader takes instead
    int shareTableOf = -1;        // index of the metaset whose set table this record points at
    std::vector<KSet> sets;       // one per set id; empty when the table is shared
};

struct KFont {
    uint32_t height = 0;
    std::array<uint8_t, 256> advance{};
    uint32_t glyphSetId = 0;      // set id of the glyphs (stored as id - 1)
    std::array<uint8_t, 256> glyph{};   // pixmap index within the glyph set
    uint32_t shadowFontId = 0;
    std::string name;             // at most 32 characters are stored
};

using KPalette = std::array<uint8_t, 768>;   // 256 x blue, green, red

// Where the pieces of a built archive lie, so that tests can damage precise fields.
struct KSetArchiveLayout {
    size_t eventTable = 0;
    size_t metasetRecords = 0;
    size_t palettes = 0;
    size_t fontHeaders = 0;
    std::vector<size_t> setTables;                       // per metaset
    std::vector<std::vector<size_t>> setData;            // per metaset, per set
    std::vector<std::vector<std::vector<size_t>>> records;   // file offset of each pixmap record
    std::vector<std::vector<std::vector<size_t>>> animations;   // file offset of each animation
};

class KSetArchiveWriter {
public:
    uint32_t version = 500;
    uint32_t indirect = 0;
    uint32_t metasetBase = 0;
    uint32_t setBase = 0;
    uint32_t paletteBase = 1;
    uint32_t fontBase = 0;
    uint32_t eventBase = 0;
    // The pixmap id range the header declares; taken from the sets when left at 0.
    uint32_t pixmapBase = 0;
    uint32_t pixmapCount = 0;

    std::vector<KMetaset> metasets;
    std::vector<KPalette> palettes;
    std::vector<KFont> fonts;
    std::vector<uint32_t> events;
    std::vector<uint8_t> eventData;

    uint32_t MetasetId(int index) const { return metasetBase + 1 + static_cast<uint32_t>(index); }
    uint32_t SetId(int index) const { return setBase + 1 + static_cast<uint32_t>(index); }
    uint32_t PaletteId(int index) const { return paletteBase + static_cast<uint32_t>(index); }
    uint32_t FontId(int index) const { return fontBase + 1 + static_cast<uint32_t>(index); }

    std::vector<uint8_t> Build(KSetArchiveLayout* layout = nullptr) const;
    bool Write(const std::string& path, KSetArchiveLayout* layout = nullptr) const;
};

} // namespace kdata
