/*
 * Serves pixmaps, animations, palettes, fonts and sound samples out of archive files by global
 * number, and keeps the drawing state such as colour and shade. LoadSetFile registers an archive
 * and checks its tables; InitSet later reads the pixel data of one set, converts it to the
 * metaset's colour depth, takes references to the palettes it names and, in draw mode 2, packs it
 * into textures. A pixmap lookup then runs from id to archive, to set, to index entry, to record,
 * and fails until the set has been initialised. Sets and palettes are reference counted, so a
 * successful InitSet is paired with an UnloadSet. Damaged parts are logged and left out where the
 * rest can still be used.
 */
#include "gfx2d/GraphicServer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/GLog.h"
#include "gfx2d/GBlend.h"
#include "gfx2d/GByteOrder.h"
#include "gfx2d/GTexturePacker.h"
#include "sys/SysFile.h"
#include "sys/SysMessageBox.h"

// Held as the level times 256, so 0xFF00 is level 255, the top of what SetShadeLevel accepts. It
// is static: constructing or resetting one server changes it for others too.
int GraphicServer::s_shadeLevel = 0xFF00;

GraphicServer::GraphicServer(GApp* app) : m_app(app)
{
    Reset();
}

// Deleting the textures of loaded sets goes through m_rend, so the renderer in use must still
// exist when the server is destroyed.
GraphicServer::~GraphicServer()
{
    UnloadAll();
    CloseSoundFiles();
}

// Puts colour, shade, fonts, slant, target and transform flags back to their starting values.
// Archives, sets, palettes and sound files stay as they are; UnloadAll and CloseSoundFiles deal
// with those.
void GraphicServer::Reset()
{
    m_color = GDrawColor{};
    m_depthSurface = nullptr;
    s_shadeLevel = 0xFF00;
    m_fontStack.clear();
    m_currentFont = 0;
    m_textSlant = 0.0f;
    SetTarget(nullptr);
    m_useTransform = true;
    m_transformUploaded = false;
    BuildBlendTables();
}

void GraphicServer::BuildBlendTables()
{
    ::BuildBlendTables();
}

// Null selects the embedded renderer. Loaded sets hold texture numbers handed out by the renderer
// that was current during InitSet, and UnloadSet passes them to whichever is current then, so
// switch only while no set holds textures.
void GraphicServer::SetRenderer(GRend2D* renderer)
{
    m_rend = renderer ? renderer : &m_embeddedRend;
}

void GraphicServer::SetShadeLevel(int level)
{
    // The clamp comes before the scaling: 128 gives 0x8000, 300 gives 0xFF00 and -5 gives 0.
    s_shadeLevel = std::clamp(level, 0, 255) * 256;
}

// Takes 0xRRGGBB. The plain colour is stored in every case, while the packed form depends on the
// target's depth, so without a target nothing more is computed. Only the form for the current
// depth is refreshed; the others keep their old values.
void GraphicServer::SetColor(uint32_t rgb)
{
    const uint8_t red = static_cast<uint8_t>(rgb >> 16);
    const uint8_t green = static_cast<uint8_t>(rgb >> 8);
    const uint8_t blue = static_cast<uint8_t>(rgb);
    m_color.bgr.Set(red, green, blue);
    if (!m_target) return;
    switch (m_target->depth) {
    case 8:
        m_color.index = 0;
        break;
    case 15:
        // Each channel keeps its top five bits. Red 255, green 128, blue 64 gives 0x7C00 | 0x0200
        // | 0x0008 = 0x7E08.
        m_color.c555 = static_cast<uint16_t>(((red & 0xF8) << 7) | ((green & 0xF8) << 2) | (blue >> 3));
        break;
    case 16:
        m_color.c565 = static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
        // Green keeps six bits here: the same colour, 255, 128, 64, gives 0xF800 | 0x0400 | 0x0008
        // = 0xFC08.
        break;
    case 24:
        m_color.c24[0] = blue;
        m_color.c24[1] = green;
        m_color.c24[2] = red;
        break;
    case 32:
        m_color.c32[0] = blue;
        m_color.c32[1] = green;
        m_color.c32[2] = red;
        m_color.c32[3] = 255;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Registry lookups

GSetFile* GraphicServer::SetFileAt(int i)
{
    // A missing slot becomes a null file instead of a dereference. The loops in this file stay
    // below Count() and therefore use the result unchecked.
    GSetFile** slot = m_setFiles.At(i);
    return slot ? *slot : nullptr;
}

// Asks the archives in the order they were added. The loaded test matters because an archive whose
// LoadSetFile stopped early is still in the list, with tables that may be incomplete.
GSetFile* GraphicServer::FindSetFile(uint32_t setId)
{
    for (int i = 0; i < m_setFiles.Count(); ++i) {
        GSetFile* f = SetFileAt(i);
        if (f->loaded && f->SetIndex(setId) >= 0) return f;
    }
    return nullptr;
}

// Archives may share palette ids, so the first loaded archive that has the id supplies it.
// Reference counts stay consistent only because loading, use and release all search this way.
GSetFile* GraphicServer::FindPaletteFile(uint32_t paletteId)
{
    for (int i = 0; i < m_setFiles.Count(); ++i) {
        GSetFile* f = SetFileAt(i);
        if (f->loaded && f->PaletteIndex(paletteId) >= 0) return f;
    }
    return nullptr;
}

GSetFile* GraphicServer::FindFontFile(uint32_t fontId)
{
    for (int i = 0; i < m_setFiles.Count(); ++i) {
        GSetFile* f = SetFileAt(i);
        if (f->loaded && f->FontIndex(fontId) >= 0) return f;
    }
    return nullptr;
}

// Looks through the loaded archives and bisects the set table of each one whose id span covers the
// pixmap. Id 0 means no pixmap. The set that is found need not be initialised; callers check that
// themselves.
GSetFile* GraphicServer::FindPixmapSet(uint32_t pixmapId, int* setIndex)
{
    if (pixmapId == 0) return nullptr;
    for (int i = 0; i < m_setFiles.Count(); ++i) {
        GSetFile* f = SetFileAt(i);
        const std::vector<GSetRecord>& sets = f->setRecords;
        if (!f->loaded || sets.empty()) continue;
        // Cheap rejection by the span of the whole archive. Passing it does not prove a hit, as
        // there may be gaps between sets: with sets 100..140 and 150..200 (ends exclusive), id 145
        // gets through, the bisection narrows to nothing and the next archive is tried. The empty
        // test above keeps front() and back() valid.
        if (pixmapId < sets.front().firstPixmapId || pixmapId >= sets.back().endId) continue;
        size_t lo = 0, hi = sets.size();
        while (lo < hi) {   // the loader made sure the sets ascend without overlapping
            size_t mid = (lo + hi) / 2;
            if (pixmapId < sets[mid].firstPixmapId) {
                hi = mid;
            } else if (pixmapId < sets[mid].endId) {
                if (setIndex) *setIndex = static_cast<int>(mid);
                return f;
            } else {
                lo = mid + 1;
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Set archives

GSetFile* GraphicServer::AddSetFile()
{
    GSetFile* f = new GSetFile;
    // The list takes ownership at once, so callers must not delete the file on failure; UnloadAll
    // disposes of it.
    m_setFiles.Push(f);
    return f;
}

// Drops every archive whatever the reference counts say, so pointers to set files, sets, records
// and palettes are dead afterwards. Textures go first because their numbers are kept only in the
// sets that DeleteAll destroys. The renderer must still be usable here.
int GraphicServer::UnloadAll()
{
    for (int i = 0; i < m_setFiles.Count(); ++i) {
        GSetFile* f = SetFileAt(i);
        f->CloseFile();
        for (GSetState& set : f->sets)
            for (int texture : set.textures) m_rend->DeleteTexture(texture);
    }
    m_setFiles.DeleteAll();
    SetTarget(nullptr);
    return 1;
}

namespace {

// Overlap of the id ranges [a0, a0 + an) and [b0, b0 + bn); ranges that merely touch count too,
// as archives have always been laid out with a gap between them.
bool RangesConflict(int64_t a0, int64_t an, int64_t b0, int64_t bn)
{
    // 64-bit sums, so a base near the top of the 32-bit range plus its count cannot wrap. Ranges
    // 0..10 and 10..15 conflict through a1 >= b0, while 0..10 and 11..16 do not.
    const int64_t a1 = a0 + an, b1 = b0 + bn;
    return (a0 >= b0 && a0 < b1) || (a1 >= b0 && a1 < b1) || (b0 >= a0 && b0 < a1) || (b1 >= a0 && b1 < a1);
}

std::string Format2(const char* format, const std::string& a, const std::string& b)
{
    // The format must hold exactly two %s. Their four characters are counted in the length but
    // replaced in the output, so the buffer always has room to spare.
    std::vector<char> text(std::strlen(format) + a.size() + b.size() + 1);
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
    return text.data();
}

} // namespace

// Compares the id ranges of the new archive with those of each other registered archive, one kind
// at a time. A conflict is logged and shown in a message box, and makes the result 0; 1 means the
// ids are free. The header of a must already be stored in it.
int GraphicServer::CheckIdOverlap(GSetFile* a)
{
    enum { kMetasets, kSets, kPalettes, kPixmaps, kFonts, kEvents };
    static const char* const kMessages[] = {
        "MetaSet number overlap for %s and %s\n", "Set number overlap for %s and %s\n", nullptr,
        "Pixmap number overlap for %s and %s\n",  "Font number overlap for %s and %s\n",
        "Event number overlap for %s and %s\n"};
    auto ranges = [](const GSetArchiveHeader& h, int kind, int64_t& base, int64_t& count) {
        switch (kind) {
        case kMetasets: base = h.metasetBase; count = h.metasetCount; break;
        case kSets: base = h.setBase; count = h.setCount; break;
        case kPalettes: base = h.paletteBase; count = h.paletteCount; break;
        case kPixmaps: base = h.pixmapBase; count = h.pixmapCount; break;
        case kFonts: base = h.fontBase; count = h.fontCount; break;
        default: base = h.eventBase; count = h.eventCount; break;
        }
    };
    for (int i = 0; i < m_setFiles.Count(); ++i) {
        GSetFile* b = SetFileAt(i);
        if (b == a) continue;
        bool failed = false;
        for (int kind = kMetasets; kind <= kEvents; ++kind) {
            int64_t a0, an, b0, bn;
            ranges(a->header, kind, a0, an);
            ranges(b->header, kind, b0, bn);
            // A kind that either archive lacks cannot clash, whatever base its header gives.
            if (an <= 0 || bn <= 0 || !RangesConflict(a0, an, b0, bn)) continue;
            if (kind == kPalettes) continue;   // archives may share palette ids
            const std::string text = Format2(kMessages[kind], a->name, b->name);
            // The messages end in a newline meant for the message box; the precision cuts it off
            // for the log.
            LogWarning("[GraphicServer] %.*s", static_cast<int>(text.size() - 1), text.c_str());
            sys::ShowMessageBox(nullptr, text.c_str(), "Error", sys::kMbOk);
            if (kind == kEvents) return 0;
            // The loop over the kinds goes on, so the user sees each kind that clashes with this
            // archive before the load is refused. Events are the last kind and can return
            // directly.
            failed = true;
        }
        if (failed) return 0;
    }
    return 1;
}

// Opens an archive for one of its metasets and makes its ids available, returning 1 on success.
// The checks go from the outside in: header, table extents, id conflicts, then the tables
// themselves in ReadSetTables. No pixel data is read here; that waits for InitSet. A metaset id
// can be registered only once.
int GraphicServer::LoadSetFile(uint32_t metasetId, const char* path, bool preloadPalettes)
{
    if (metasetId < 1 || !path) return 0;
    for (int i = 0; i < m_setFiles.Count(); ++i)
        if (SetFileAt(i)->metasetId == metasetId) return 0;

    // Registered before anything is checked, so the error returns below leave the entry in the
    // list. Lookups pass over it because loaded is set only once all checks have succeeded.
    GSetFile* f = AddSetFile();
    f->name = path;
    f->file = sys::OpenReadOnly(path);
    if (!f->file) {
        LogWarning("[GraphicServer] Cannot open %s", path);
        return 0;
    }
    f->fileSize = sys::ReadOnlySize(f->file);

    uint8_t head[kSetArchiveHeaderSize];
    if (!f->Read(0, head, sizeof head)) {
        LogWarning("[GraphicServer] %s: shorter than an archive header", path);
        return 0;
    }
    GSetArchiveHeader h = GSetArchiveHeader::Read(head);
    if (std::memcmp(h.tag, kArchiveTag, 8) != 0 || h.version != kSetArchiveVersion) {
        LogWarning("[GraphicServer] %s: not a set archive of version %u", path, kSetArchiveVersion);
        return 0;
    }
    // Must come before the size sums: a negative count cast to an unsigned 64-bit value would
    // become enormous, and the sums could wrap past the end-of-file test.
    if (h.metasetCount < 0 || h.setCount < 0 || h.paletteCount < 0 || h.pixmapCount < 0 || h.fontCount < 0 ||
        h.eventCount < 0 || h.eventDataSize < 0) {
        LogWarning("[GraphicServer] %s: negative count in the archive header", path);
        return 0;
    }
    // The fixed tables follow the header back to back; all of them must be in the file.
    const uint64_t metasetArea = kSetArchiveHeaderSize + 4 * static_cast<uint64_t>(h.eventCount) +
                                 static_cast<uint64_t>(h.eventDataSize);
    // Each area starts where the previous one ends. With 10 events and 200 bytes of event data,
    // the metasets start 40 + 200 = 240 bytes after the header.
    const uint64_t paletteArea = metasetArea + kMetasetRecordSize * static_cast<uint64_t>(h.metasetCount);
    const uint64_t fontArea = paletteArea + kPaletteSize * static_cast<uint64_t>(h.paletteCount);
    const uint64_t tablesEnd = fontArea + kFontHeaderSize * static_cast<uint64_t>(h.fontCount);
    if (tablesEnd > f->fileSize) {
        LogWarning("[GraphicServer] %s: its tables run past the end of the file (%llu of %llu bytes)", path,
                   static_cast<unsigned long long>(tablesEnd), static_cast<unsigned long long>(f->fileSize));
        return 0;
    }
    // CheckIdOverlap reads the ranges from the stored header, so this assignment has to come
    // first.
    f->header = h;
    if (!CheckIdOverlap(f)) return 0;

    if (h.eventCount > 0) {
        std::vector<uint8_t> table(4 * static_cast<size_t>(h.eventCount));
        f->eventData.resize(static_cast<size_t>(h.eventDataSize));
        if (f->Read(kSetArchiveHeaderSize, table.data(), table.size())) {
            f->events.resize(static_cast<size_t>(h.eventCount));
            for (size_t i = 0; i < f->events.size(); ++i) f->events[i] = ReadLE32(&table[4 * i]);
            f->Read(kSetArchiveHeaderSize + table.size(), f->eventData.data(), f->eventData.size());
        }
    }
    f->palettes.assign(static_cast<size_t>(h.paletteCount), GPaletteState{});
    // ReadSetTables relies on the metaset id, the palette area offset and the header, so all three
    // are in place before the call.
    f->metasetId = metasetId;
    f->paletteAreaOffset = paletteArea;
    if (!ReadSetTables(*f)) return 0;

    // Has to precede the palette loop: LoadPalette finds its archive through FindPaletteFile,
    // which ignores files not marked as loaded.
    f->loaded = true;
    if (preloadPalettes)
        for (int32_t i = 0; i < h.paletteCount; ++i) LoadPalette(h.paletteBase + static_cast<uint32_t>(i));
    return 1;
}

// Reads the chosen metaset, the font headers and the set table. A problem that would upset every
// lookup, such as an unknown metaset, a bad depth or ids out of order, fails the whole archive.
// Damage confined to one set only marks that set unusable.
bool GraphicServer::ReadSetTables(GSetFile& f)
{
    const GSetArchiveHeader& h = f.header;
    const char* path = f.name.c_str();
    // Works back from the palette area, since the metaset records lie directly in front of it.
    const uint64_t metasetArea = f.paletteAreaOffset - kMetasetRecordSize * static_cast<uint64_t>(h.metasetCount);
    auto metasetOffset = [&](uint32_t id, uint64_t& offset) {
        // Metaset ids start at base + 1: with base 10 and 3 metasets, ids 11 to 13 map to records
        // 0 to 2. The 64-bit difference turns an id at or below the base into a negative index
        // instead of a huge one.
        const int64_t index = static_cast<int64_t>(id) - h.metasetBase - 1;
        if (index < 0 || index >= h.metasetCount) return false;
        offset = metasetArea + kMetasetRecordSize * static_cast<uint64_t>(index);
        return true;
    };
    uint8_t bytes[kMetasetRecordSize];
    uint64_t offset = 0;
    if (!metasetOffset(f.metasetId, offset)) {
        LogWarning("[GraphicServer] %s: no metaset %u in this archive", path, f.metasetId);
        return false;
    }
    if (!f.Read(offset, bytes, sizeof bytes)) {
        LogRaport("[GraphicServer]Cannot read metaset \n");
        return false;
    }
    f.metaset = GMetasetRecord::Read(bytes);
    uint32_t setTableOffset = f.metaset.setTableOffset;
    // An indirect metaset borrows only the position of the set table from the one it names. The
    // colour depth below still comes from the metaset that was asked for. One step is followed,
    // not a chain.
    if (h.indirect && f.metaset.indirectId != 0) {
        if (!metasetOffset(f.metaset.indirectId, offset)) {
            LogWarning("[GraphicServer] %s: metaset %u names metaset %u, which is not in this archive", path,
                       f.metasetId, f.metaset.indirectId);
            return false;
        }
        if (!f.Read(offset, bytes, sizeof bytes)) {
            LogRaport("[GraphicServer]Cannot read indirect metaset \n");
            return false;
        }
        f.indirectMetaset = GMetasetRecord::Read(bytes);
        setTableOffset = f.indirectMetaset.setTableOffset;
    }
    const uint32_t depth = f.metaset.depth;
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        LogWarning("[GraphicServer] %s: metaset %u has colour depth %u", path, f.metasetId, depth);
        return false;
    }

    if (h.fontCount > 0) {
        const uint64_t fontArea = f.paletteAreaOffset + kPaletteSize * static_cast<uint64_t>(h.paletteCount);
        std::vector<uint8_t> table(kFontHeaderSize * static_cast<size_t>(h.fontCount));
        if (!f.Read(fontArea, table.data(), table.size())) {
            LogRaport("[GraphicServer]Cannot read font headers \n");
            return false;
        }
        f.fonts.resize(static_cast<size_t>(h.fontCount));
        for (size_t i = 0; i < f.fonts.size(); ++i) f.fonts[i] = GFontHeader::Read(&table[i * kFontHeaderSize]);
        f.fontStates.assign(f.fonts.size(), GFontState{});
    }

    const uint64_t tableBytes = kSetRecordSize * static_cast<uint64_t>(h.setCount);
    // Added in 64 bits, so an offset close to 4 GB cannot wrap round and seem to fit.
    if (static_cast<uint64_t>(setTableOffset) + tableBytes > f.fileSize) {
        LogWarning("[GraphicServer] %s: the set table at %u runs past the end of the file", path, setTableOffset);
        LogRaport("[GraphicServer] Cannot find %pos in file \n",
                  reinterpret_cast<void*>(static_cast<uintptr_t>(setTableOffset)));
        return false;
    }
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    if (!f.Read(setTableOffset, table.data(), table.size())) {
        LogRaport("[GraphicServer] Cannot read set data \n");
        return false;
    }
    f.setRecords.resize(static_cast<size_t>(h.setCount));
    f.setUsable.assign(f.setRecords.size(), true);
    f.sets.assign(f.setRecords.size(), GSetState{});
    for (size_t i = 0; i < f.setRecords.size(); ++i) {
        const GSetRecord r = f.setRecords[i] = GSetRecord::Read(&table[i * kSetRecordSize]);
        const uint32_t setId = h.setBase + 1 + static_cast<uint32_t>(i);
        // Lookups bisect the table: its id ranges must ascend without overlapping.
        if (r.firstPixmapId > r.firstAnimationId || r.firstAnimationId > r.endId ||
            (i > 0 && f.setRecords[i - 1].endId > r.firstPixmapId)) {
            LogWarning("[GraphicServer] %s: set %u has pixmap ids %u..%u..%u out of order", path, setId,
                       r.firstPixmapId, r.firstAnimationId, r.endId);
            return false;
        }
        // The least a set can occupy: index entries, animation headers and one header per pixmap
        // record. Frame lists are not counted, because their lengths are known only once the data
        // is read; ParseSetData checks them.
        const uint64_t minimum = kPixmapIndexEntrySize * static_cast<uint64_t>(r.indexCount) +
                                 kAnimationHeaderSize * static_cast<uint64_t>(r.animationCount) +
                                 kPixmapHeaderSize * static_cast<uint64_t>(r.recordCount);
        const char* damage = nullptr;
        // The first reason that applies is the one reported. The id differences cannot underflow,
        // since the order was checked above. With ids 100, 140, 145 the set needs at least 40
        // index entries and 5 animations.
        if (static_cast<uint64_t>(r.dataOffset) + r.storedSize > f.fileSize)
            damage = "its data runs past the end of the file";
        else if (minimum > r.storedSize)
            damage = "its counts do not fit its data";
        else if (r.firstAnimationId - r.firstPixmapId > r.indexCount)
            damage = "it has more pixmap ids than index entries";
        else if (r.endId - r.firstAnimationId > r.animationCount)
            damage = "it has more animation ids than animations";
        if (damage) {
            LogWarning("[GraphicServer] %s: set %u skipped: %s", path, setId, damage);
            f.setUsable[i] = false;
        }
    }

    // Glyph sets are named by global id and may lie in an archive loaded later: those are
    // checked when the font is acquired.
    for (size_t i = 0; i < f.fonts.size(); ++i) {
        // Asks this archive directly: it is not marked as loaded yet, so FindSetFile would not
        // find it. Set ids are one above the number stored in the font header.
        const int glyphSet = f.SetIndex(f.fonts[i].glyphSet + 1);
        if (glyphSet >= 0) LeaveOutMissingGlyphs(f, static_cast<int>(i), f.setRecords[static_cast<size_t>(glyphSet)]);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sets

void GraphicServer::SetLoadProgress(GLoadProgress* listener, int chunkSize)
{
    // The listener is called during later InitSet reads, so it must stay alive until it is
    // replaced; null turns reporting off. A chunk size of 0 or less reads the data in one piece.
    m_loadProgress = listener;
    m_loadChunkSize = chunkSize;
}

// Returns count when everything was read and 0 otherwise, never a partial count; after a 0 the
// buffer may be partly filled. The listener can cancel by returning false, either before the first
// byte or after any chunk. An empty request succeeds without a call to the listener.
size_t GraphicServer::ReadWithProgress(void* buffer, size_t size, size_t count, GSetFile& archive, uint64_t offset)
{
    if (size == 0 || count == 0) return count;
    if (count > SIZE_MAX / size) return 0;
    const uint64_t total = static_cast<uint64_t>(size) * count;
    if (!m_loadProgress) return archive.Read(offset, buffer, static_cast<size_t>(total)) ? count : 0;
    if (!m_loadProgress->OnProgress(0, total)) return 0;
    // With 2500 bytes and chunks of 1000 the listener hears 0, 1000, 2000 and 2500; the last chunk
    // is cut to the 500 bytes that remain.
    const uint64_t chunk = m_loadChunkSize > 0 ? static_cast<uint64_t>(m_loadChunkSize) : total;
    uint64_t done = 0;
    while (done < total) {
        const uint64_t n = std::min(chunk, total - done);
        if (!archive.Read(offset + done, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(n))) return 0;
        done += n;
        if (!m_loadProgress->OnProgress(done, total)) return 0;
    }
    return count;
}

// Makes the pixmaps of a set usable, or adds a reference when they already are. Returns 0 when no
// loaded archive has the set, the set is damaged, or reading was cancelled or failed.
int GraphicServer::InitSet(uint32_t setId)
{
    GSetFile* f = FindSetFile(setId);
    if (!f) return 0;
    const int si = f->SetIndex(setId);
    GSetState& set = f->sets[static_cast<size_t>(si)];
    if (set.refCount > 0) {
        // Stops at the largest 16-bit value. Wrapping to 0 would make a set in use look unloaded.
        if (set.refCount < UINT16_MAX) ++set.refCount;
        return 1;
    }
    if (!f->setUsable[static_cast<size_t>(si)]) {
        LogWarning("[GraphicServer] %s: set %u is damaged and is not loaded", f->name.c_str(), setId);
        return 0;
    }
    const GSetRecord& r = f->setRecords[static_cast<size_t>(si)];
    std::vector<uint8_t> stored(r.storedSize);
    if (ReadWithProgress(stored.data(), 1, stored.size(), *f, r.dataOffset) != stored.size()) return 0;
    // ParseSetData fails only before it takes palette references, so clearing the set is enough to
    // undo it.
    if (!ParseSetData(*f, si, stored)) {
        set.Clear();
        return 0;
    }
    // Textures are built from the full records, and the count is raised only afterwards, so
    // lookups do not see the set half built. DecodePixmap takes the set directly and does not need
    // the count.
    if (m_drawMode == 2) BuildSetTextures(*f, si);
    set.refCount = 1;
    return 1;
}

// Packs the pixmaps of a set into texture pages, uploads them and then cuts the records in memory
// down to their headers. If the renderer's textures are too small it returns early, leaving the
// set without tiles, which FindPixmapTiles reports as -1.
void GraphicServer::BuildSetTextures(GSetFile& f, int si)
{
    GSetState& set = f.sets[static_cast<size_t>(si)];
    const uint32_t setId = f.header.setBase + 1 + static_cast<uint32_t>(si);
    const int maxSize = m_rend->GetMaxTextureSize();
    if (maxSize < 3) {
        LogWarning("[GraphicServer] The renderer's textures of %d pixels are too small for set %u", maxSize, setId);
        return;
    }
    std::vector<GTexturePacker::Pixmap> sizes(set.index.size());
    for (size_t e = 0; e < set.index.size(); ++e) {
        if (const GPixmapRecord* colour = set.Record(set.index[e].colour)) {
            sizes[e].width = colour->header.width;
            sizes[e].height = colour->header.height;
        }
    }
    std::vector<GTexturePage> pages;
    std::vector<std::pair<int, int>> where;
    GTexturePacker::Pack(sizes, maxSize, set.tiles, pages, where);
    for (GTexturePage& page : pages) page.pixels.assign(static_cast<size_t>(page.side) * page.height * 4, 255);

    std::vector<uint8_t> pixels;
    for (size_t e = 0; e < set.index.size(); ++e) {
        if (set.tiles[e].texture < 0) continue;
        int width = 0, height = 0;
        bool additive = false;
        if (!DecodePixmap(pixels, &f, set, static_cast<int>(e), &width, &height, &additive)) {
            // Depth values only, or pixels that cannot be decoded: its tiles show nothing,
            // rather than the white the pages start with.
            width = sizes[e].width;
            height = sizes[e].height;
            additive = false;
            pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        }
        bool opaque = !additive;
        // An opaque pixmap has 255 in every alpha byte, the fourth of each pixel; additive ones
        // never count as opaque. The scan stops at the first lower value.
        for (size_t a = 3; opaque && a < pixels.size(); a += 4) opaque = pixels[a] == 255;
        // A pixmap may be spread over several tiles. The first has the number of its index entry
        // and the others are chained through next until a negative number. The where list runs
        // parallel to the tiles.
        for (int t = static_cast<int>(e); t >= 0; t = set.tiles[static_cast<size_t>(t)].next) {
            GPixmapTile& tile = set.tiles[static_cast<size_t>(t)];
            tile.opaque = opaque ? 1 : 0;
            GTexturePacker::CopyTile(pixels, width, additive, tile, where[static_cast<size_t>(t)].first,
                                     where[static_cast<size_t>(t)].second, pages[static_cast<size_t>(tile.texture)]);
        }
    }
    // The renderer may build the mip chain inside the buffer it is given: room for twice the page.
    std::vector<uint8_t> scratch;
    for (GTexturePage& page : pages) {
        scratch.assign(page.pixels.size() * 2, 0);
        std::memcpy(scratch.data(), page.pixels.data(), page.pixels.size());
        // Textures are appended in page order, so a tile's texture value, used above as a page
        // index, is also its index into set.textures.
        set.textures.push_back(m_rend->CreateTextureFromImage(scratch.data(), page.side, page.height, 1, 4));
    }

    // Only the headers stay in memory: 24 bytes of each record.
    std::vector<uint8_t> compact(set.records.size() * 24, 0);
    for (size_t k = 0; k < set.records.size(); ++k) {
        GPixmapRecord& rec = set.records[k];
        if (!rec.bytes) continue;
        std::memcpy(&compact[24 * k], rec.bytes, std::min<size_t>(24, rec.size));
        // The size shrinks with the bytes, so code that limits itself by it stays within the 24
        // that are kept. Pixels can no longer be decoded from these records, but the parsed header
        // in each one still answers size queries.
        rec.size = std::min<size_t>(24, rec.size);
    }
    set.data = std::move(compact);
    // Until here the records point into the old buffer, which is why the copying was done before
    // the move and the pointers are renewed after it.
    for (size_t k = 0; k < set.records.size(); ++k)
        if (set.records[k].bytes) set.records[k].bytes = set.data.data() + 24 * k;

    const char* rule = "#######################################";
    LogRaport("%s", rule);
    LogRaport("## InitSet %d Used memory %d", static_cast<int>(setId), m_rend->GetTextureMemoryUsed());
    LogRaport("%s", rule);
}

// Turns the stored bytes of a set into its index, animations and converted pixmap records. It
// returns false only when the animation data does not fit; bad records, masks and animations are
// dropped one by one with a warning. It keeps at <= n throughout, so n - at cannot underflow.
bool GraphicServer::ParseSetData(GSetFile& f, int si, std::vector<uint8_t>& stored)
{
    GSetState& set = f.sets[static_cast<size_t>(si)];
    const GSetRecord& r = f.setRecords[static_cast<size_t>(si)];
    const uint32_t setId = f.header.setBase + 1 + static_cast<uint32_t>(si);
    const char* path = f.name.c_str();
    const uint8_t* p = stored.data();
    const size_t n = stored.size();

    // The loader checked that the index, the animation headers and the record headers fit.
    size_t at = 0;
    set.index.resize(r.indexCount);
    for (GPixmapIndexEntry& e : set.index) {
        e.reserved = ReadLE16(p + at);
        e.colour = ReadLE16(p + at + 2);
        e.mask = ReadLE16(p + at + 4);
        at += kPixmapIndexEntrySize;
    }
    set.animations.resize(r.animationCount);
    for (GPixmapAnimation& a : set.animations) {
        if (n - at < kAnimationHeaderSize) {
            LogWarning("[GraphicServer] %s: set %u: animations run past the set's data", path, setId);
            return false;
        }
        for (int k = 0; k < 4; ++k) a.reserved[k] = ReadLE16(p + at + 2 * k);
        const uint16_t frames = ReadLE16(p + at + 8);
        at += kAnimationHeaderSize;
        // Dividing what is left avoids multiplying the count: 7 remaining bytes hold 3 frames, so
        // a count of 4 is refused.
        if ((n - at) / 2 < frames) {
            LogWarning("[GraphicServer] %s: set %u: animation frames run past the set's data", path, setId);
            return false;
        }
        a.frames.resize(frames);
        for (uint16_t& frame : a.frames) {
            frame = ReadLE16(p + at);
            at += 2;
        }
    }

    const size_t headBytes = at;

    // Records follow one another by their size fields; a record that does not fit ends the
    // walk, a record whose inside is damaged, or whose pixels would take the set past the most
    // it may hold, is skipped.
    std::vector<size_t> storedAt(r.recordCount, SIZE_MAX);
    uint64_t setPixels = 0;
    for (uint32_t k = 0; k < r.recordCount; ++k) {
        // A remainder too short for a header counts as size 0 and fails the next test. Each
        // record's start is known only from the size of the one before, so the walk cannot resume
        // after a bad size.
        const uint32_t size = n - at >= kPixmapHeaderSize ? ReadLE32(p + at) : 0;
        if (size < kPixmapHeaderSize || size > n - at) {
            LogWarning("[GraphicServer] %s: set %u: pixmap record %u does not fit the set's data; it and later "
                       "records skipped", path, setId, k + 1);
            break;
        }
        std::string why;
        if (GPixmap::Check(p + at, size, &why)) {
            const GPixmapHeader h = GPixmapHeader::Read(p + at, size);
            const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
            // Only accepted records add to the total, so a smaller record after a rejected one may
            // still fit.
            if (setPixels + pixels <= kMaxSetPixels) {
                setPixels += pixels;
                storedAt[k] = at;
            } else {
                why = "the set's pixmaps would have more pixels than a set may hold";
            }
        }
        if (storedAt[k] == SIZE_MAX)
            LogWarning("[GraphicServer] %s: set %u: pixmap record %u skipped: %s", path, setId, k + 1, why.c_str());
        at += size;
    }

    // Convert to the metaset's depth into a buffer sized by what the records really need.
    const uint32_t depth = f.metaset.depth;
    std::vector<uint8_t> data;
    data.reserve(n);
    std::vector<size_t> convertedAt(r.recordCount, SIZE_MAX);
    for (uint32_t k = 0; k < r.recordCount; ++k) {
        if (storedAt[k] == SIZE_MAX) continue;
        // Offsets are noted instead of pointers because the buffer may move as it grows. Pointers
        // are taken further down, once the data has its final place in the set.
        const size_t start = data.size();
        if (GPixmap::Convert(p + storedAt[k], ReadLE32(p + storedAt[k]), static_cast<int>(depth), data))
            convertedAt[k] = start;
    }
    const uint64_t declared =
        depth == 32 ? static_cast<uint64_t>(r.size24) * 4 / 3 : (depth == 24 ? r.size24 : r.size16);
    const uint64_t needed = headBytes + data.size();
    if (declared < needed)
        LogWarning("[GraphicServer] %s: set %u declares %llu bytes after conversion but needs %llu", path, setId,
                   static_cast<unsigned long long>(declared), static_cast<unsigned long long>(needed));
    set.data = std::move(data);
    set.records.assign(r.recordCount, GPixmapRecord{});
    for (uint32_t k = 0; k < r.recordCount; ++k) {
        if (convertedAt[k] == SIZE_MAX) continue;
        GPixmapRecord& rec = set.records[k];
        rec.bytes = set.data.data() + convertedAt[k];
        rec.size = ReadLE32(rec.bytes);
        rec.header = GPixmapHeader::Read(rec.bytes, rec.size);
    }

    // Index entries name records of this set; a mask is a plain 8-bit picture of the same size.
    for (size_t e = 0; e < set.index.size(); ++e) {
        GPixmapIndexEntry& entry = set.index[e];
        // Record numbers start at 1, and 0 means none. A bad number is set to 0, so later lookups
        // treat the entry as having no picture.
        if (entry.colour != 0 && (!set.Record(entry.colour) || !set.Record(entry.colour)->bytes)) {
            LogWarning("[GraphicServer] %s: set %u: pixmap %u names record %u, which is missing", path, setId,
                       static_cast<unsigned>(e), entry.colour);
            entry.colour = 0;
        }
        if (entry.mask == 0) continue;
        const GPixmapRecord* mask = set.Record(entry.mask);
        const GPixmapRecord* colour = set.Record(entry.colour);
        if (!mask || !mask->bytes || !colour || mask->header.RunLength() ||
            mask->header.Format() != kPixFormatIndex || GPixmap::PlainPixelBytes(mask->header.flags) != 1 ||
            mask->header.width != colour->header.width || mask->header.height != colour->header.height) {
            LogWarning("[GraphicServer] %s: set %u: mask record %u of pixmap %u is unusable; ignored", path, setId,
                       entry.mask, static_cast<unsigned>(e));
            // The pixmap itself stays usable and is simply treated as having no mask.
            entry.mask = 0;
        }
    }
    for (size_t a = 0; a < set.animations.size(); ++a) {
        GPixmapAnimation& anim = set.animations[a];
        // One bad frame rules out the whole animation. In return FindPixmapEntry can rely on a
        // usable animation having at least one frame and naming only existing index entries.
        anim.usable = !anim.frames.empty();
        for (uint16_t frame : anim.frames)
            if (frame >= set.index.size()) anim.usable = false;
        if (!anim.usable)
            LogWarning("[GraphicServer] %s: set %u: animation %u has no frames or names a missing pixmap; skipped",
                       path, setId, static_cast<unsigned>(a));
    }

    // One palette reference per record that names a palette.
    set.recordPalettes.assign(r.recordCount, 0);
    for (uint32_t k = 0; k < r.recordCount; ++k) {
        const uint16_t palette = set.records[k].bytes ? set.records[k].header.paletteId : 0;
        if (palette == 0) continue;
        // Noted only when the reference was really taken, so UnloadSet gives back exactly as many
        // as were acquired. Two records with the same palette take two references.
        if (LoadPalette(palette)) set.recordPalettes[k] = palette;
        else LogWarning("[GraphicServer] %s: set %u: pixmap record %u names palette %u, which is not loaded", path,
                        setId, k + 1, palette);
    }
    return true;
}

// Gives back one reference; data, textures and palettes go only with the last. Returns 0 for an
// unknown set or one that is not loaded. The palette and texture lists have to be worked through
// before Clear.
int GraphicServer::UnloadSet(uint32_t setId)
{
    GSetFile* f = FindSetFile(setId);
    if (!f) return 0;
    GSetState& set = f->sets[static_cast<size_t>(f->SetIndex(setId))];
    if (set.refCount == 0) return 0;
    if (--set.refCount > 0) return 1;
    for (uint16_t palette : set.recordPalettes)
        if (palette != 0) ReleasePalette(palette);
    for (int texture : set.textures) m_rend->DeleteTexture(texture);
    set.Clear();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Pixmaps and animations

GSetState* GraphicServer::LoadedSet(GSetFile* archive, int setIndex)
{
    // The reference count is the sign of a loaded set. The state object itself exists for every
    // set of the archive, so its address alone proves nothing.
    GSetState& set = archive->sets[static_cast<size_t>(setIndex)];
    return set.refCount > 0 ? &set : nullptr;
}

// Common step of the pixmap queries: turns an id and a frame into archive, set and index entry.
// Ids below firstAnimationId are plain pixmaps and ignore the frame; the rest are animations,
// whose frame is corrected in place for the caller. Any output pointer may be null, and outputs
// are written only on success.
bool GraphicServer::FindPixmapEntry(uint32_t pixmapId, int& frame, GSetFile** archive, int* setIndex, int* entry)
{
    if (pixmapId == 0) return false;
    int si = 0;
    GSetFile* f = FindPixmapSet(pixmapId, &si);
    if (!f) return false;
    GSetState* set = LoadedSet(f, si);
    if (!set) {
        LogRaport("[GraphicServer] Pixmap belongs to unloaded set   %d\n", static_cast<int>(pixmapId));
        return false;
    }
    const GSetRecord& r = f->setRecords[static_cast<size_t>(si)];
    size_t e;
    if (pixmapId < r.firstAnimationId) {
        e = pixmapId - r.firstPixmapId;
    } else {
        const size_t a = pixmapId - r.firstAnimationId;
        if (a >= set->animations.size() || !set->animations[a].usable) return false;
        const std::vector<uint16_t>& frames = set->animations[a].frames;
        const int last = static_cast<int>(frames.size()) - 1;
        // With 4 frames, -1 and 9 both become 3, the last one, while -5 becomes 0.
        if (frame == -1 || frame > last) frame = last;
        else if (frame < 0) frame = 0;
        e = frames[static_cast<size_t>(frame)];
    }
    if (e >= set->index.size()) return false;
    if (archive) *archive = f;
    if (setIndex) *setIndex = si;
    if (entry) *entry = static_cast<int>(e);
    return true;
}

bool GraphicServer::ResolvePixmap(uint32_t pixmapId, int& frame, const GPixmapRecord** colour,
                                  const GPixmapRecord** mask)
{
    GSetFile* f;
    int si, e;
    if (!FindPixmapEntry(pixmapId, frame, &f, &si, &e)) return false;
    const GSetState& set = f->sets[static_cast<size_t>(si)];
    const GPixmapIndexEntry& entry = set.index[static_cast<size_t>(e)];
    if (colour) *colour = set.Record(entry.colour);
    if (mask) *mask = set.Record(entry.mask);
    return true;
}

// Asks for a frame far beyond any animation and reads the count from the corrected value: with 4
// frames the probe comes back as 3 and the result is 4. Returns -1 for an unknown pixmap or a set
// that is not loaded.
int GraphicServer::GetFrameCount(uint32_t pixmapId)
{
    // Frame counts are stored in 16 bits, so no animation can reach this number.
    constexpr int kProbe = 1000000;
    int frame = kProbe;
    if (!FindPixmapEntry(pixmapId, frame, nullptr, nullptr, nullptr)) return -1;
    return frame == kProbe ? 1 : frame + 1;   // a plain pixmap leaves the frame alone
}

// A nonzero which selects the mask, and the call then fails for pixmaps that have none. A null
// header turns it into a plain existence test.
bool GraphicServer::GetPixmapHeader(GPixmapHeader* header, int which, uint32_t pixmapId, int frame)
{
    const GPixmapRecord* colour = nullptr;
    const GPixmapRecord* mask = nullptr;
    if (!ResolvePixmap(pixmapId, frame, &colour, &mask)) return false;
    const GPixmapRecord* chosen = which ? mask : colour;
    if (!chosen) return false;
    if (header) *header = chosen->header;
    return true;
}

// The caller sets the left and top; only right and bottom are computed, exclusive: left 10 and
// width 32 give right 42. On failure rect and size are untouched.
bool GraphicServer::GetPixmapRect(GRect& rect, GPoint* size, int which, uint32_t pixmapId, int frame)
{
    GPixmapHeader h;
    if (!GetPixmapHeader(&h, which, pixmapId, frame)) return false;
    rect.x1 = rect.x0 + h.width;
    rect.y1 = rect.y0 + h.height;
    if (size) {
        size->x = h.width;
        size->y = h.height;
    }
    return true;
}

bool GraphicServer::GetPixmapPosition(uint32_t pixmapId, int* x, int* y, int frame)
{
    GPixmapHeader h;
    if (!GetPixmapHeader(&h, 0, pixmapId, frame)) return false;
    if (x) *x = h.layoutX;
    if (y) *y = h.layoutY;
    return true;
}

// Three results: 1 with the set and its first tile, 0 when there is nothing to draw, and -1 when
// the set is not loaded or has no tiles. The frame is a copy, so its correction does not reach the
// caller.
int GraphicServer::FindPixmapTiles(uint32_t pixmapId, int frame, const GSetState** set, int* firstTile)
{
    int si = 0;
    GSetFile* f = pixmapId ? FindPixmapSet(pixmapId, &si) : nullptr;
    if (!f) return 0;
    const GSetState& s = f->sets[static_cast<size_t>(si)];
    if (s.refCount == 0 || s.tiles.empty()) {
        LogRaport("[GraphicServer] Pixmap belongs to unloaded set   %d\n", static_cast<int>(pixmapId));
        return -1;
    }
    int e = 0;
    if (!FindPixmapEntry(pixmapId, frame, nullptr, nullptr, &e)) return 0;
    // Tile k is the first tile of index entry k, whatever records the set's masks occupy.
    if (s.index[static_cast<size_t>(e)].colour == 0 || s.tiles[static_cast<size_t>(e)].texture < 0) return 0;
    if (set) *set = &s;
    if (firstTile) *firstTile = e;
    return 1;
}

bool GraphicServer::DecodePixmapRGBA(std::vector<uint8_t>& pixels, const uint8_t* record, size_t available,
                                     const uint8_t* mask, size_t maskAvailable, const uint8_t* palette, int* width,
                                     int* height, bool* additive)
{
    int w = 0, h = 0;
    bool add = false;
    const bool ok = GPixmap::DecodeRGBA(record, available, mask, maskAvailable, palette, pixels, w, h, add);
    // Size and additive flag are handed over even when decoding failed, so the return value has to
    // be checked before they are used.
    if (width) *width = w;
    if (height) *height = h;
    if (additive) *additive = add;
    return ok;
}

// Finds colour record, mask and palette for one index entry and passes them on for decoding. An
// entry without a colour record fails. A missing mask or a palette that is not in use is passed as
// null.
bool GraphicServer::DecodePixmap(std::vector<uint8_t>& pixels, GSetFile* archive, const GSetState& set, int entry,
                                 int* width, int* height, bool* additive)
{
    if (!archive || entry < 0 || static_cast<size_t>(entry) >= set.index.size()) return false;
    const GPixmapIndexEntry& e = set.index[static_cast<size_t>(entry)];
    const GPixmapRecord* colour = set.Record(e.colour);
    if (!colour || !colour->bytes) return false;
    const GPixmapRecord* mask = set.Record(e.mask);
    // The palette by its global id: the one InitSet took a reference to.
    const GPaletteState* palette = colour->header.paletteId ? PaletteInUse(colour->header.paletteId) : nullptr;
    return DecodePixmapRGBA(pixels, colour->bytes, colour->size, mask ? mask->bytes : nullptr, mask ? mask->size : 0,
                            palette ? palette->colours.data() : nullptr, width, height, additive);
}

// ---------------------------------------------------------------------------------------------
// Palettes

GPaletteState* GraphicServer::FindPalette(uint32_t paletteId)
{
    GSetFile* f = FindPaletteFile(paletteId);
    return f ? &f->palettes[static_cast<size_t>(f->PaletteIndex(paletteId))] : nullptr;
}

// Like FindPalette, but only for palettes that hold references and have their full colour data, so
// callers may index the colours without further checks.
GPaletteState* GraphicServer::PaletteInUse(uint32_t paletteId)
{
    GPaletteState* p = FindPalette(paletteId);
    return p && p->refCount > 0 && p->colours.size() == kPaletteSize ? p : nullptr;
}

// Takes a reference, reading the colours from the archive for the first one. Each success needs
// one ReleasePalette. Later references leave the tint as it is.
bool GraphicServer::LoadPalette(uint32_t paletteId)
{
    GSetFile* f = FindPaletteFile(paletteId);
    if (!f) return false;
    const int index = f->PaletteIndex(paletteId);
    GPaletteState& p = f->palettes[static_cast<size_t>(index)];
    if (p.refCount > 0) {
        if (p.refCount < UINT16_MAX) ++p.refCount;
        return true;
    }
    // Read into a buffer of its own, so a failed read leaves the palette's state untouched.
    std::vector<uint8_t> colours(kPaletteSize, 0);
    if (!f->Read(f->paletteAreaOffset + kPaletteSize * static_cast<uint64_t>(index), colours.data(), colours.size()))
        return false;
    p.colours = std::move(colours);
    p.refCount = 1;
    // 255 in each channel leaves the colours unchanged. The tables' tint is deliberately
    // different, so the first TintedPalette call records the real one.
    p.tint = {255, 255, 255};
    p.tablesTint = {0, 0, 0};
    p.FreeTables();
    return true;
}

// Releasing a palette that is not in use does nothing, so the count cannot drop below zero. Table
// pointers handed out earlier are invalid once the last reference is gone.
void GraphicServer::ReleasePalette(uint32_t paletteId)
{
    GPaletteState* p = PaletteInUse(paletteId);
    if (!p) return;
    if (--p->refCount > 0) return;
    p->colours = {};
    p->FreeTables();
}

// Call this before using the cached tables: it discards them when the tint has changed since they
// were built, and PaletteTable then rebuilds the one it needs. The original colours are never
// altered, so tints do not accumulate.
GPaletteState* GraphicServer::TintedPalette(uint32_t paletteId)
{
    GPaletteState* p = PaletteInUse(paletteId);
    if (!p) return nullptr;
    if (p->tint.b != p->tablesTint.b || p->tint.g != p->tablesTint.g || p->tint.r != p->tablesTint.r) {
        p->tablesTint = p->tint;
        p->FreeTables();
    }
    return p;
}

// The palette's table for a target depth, built from the tinted colours when it is missing:
// 5-5-5 or 5-6-5 words, or blue, green, red bytes (with a fourth byte 255 for 32 bits).
const void* GraphicServer::PaletteTable(uint32_t paletteId, int depth)
{
    // The table belongs to the palette. The pointer returned holds until the tint changes and the
    // palette is asked for again, or until the last reference is released.
    GPaletteState* p = TintedPalette(paletteId);
    if (!p) return nullptr;
    uint8_t c[256][3];
    for (int i = 0; i < 256; ++i) {
        // Integer scaling that rounds down: 200 with tint 128 is 25600 / 255 = 100, and tint 255
        // gives the value back exactly. Colours are stored in blue, green, red order.
        c[i][0] = static_cast<uint8_t>(p->colours[3 * i] * p->tint.b / 255);
        c[i][1] = static_cast<uint8_t>(p->colours[3 * i + 1] * p->tint.g / 255);
        c[i][2] = static_cast<uint8_t>(p->colours[3 * i + 2] * p->tint.r / 255);
    }
    if (depth == 15 || depth == 16) {
        std::vector<uint16_t>& table = depth == 15 ? p->table15 : p->table16;
        if (table.empty()) {
            table.resize(256);
            for (int i = 0; i < 256; ++i) {
                const int r = c[i][2], g = c[i][1], b = c[i][0];
                table[i] = static_cast<uint16_t>(depth == 15 ? ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3)
                                                             : ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
            }
        }
        return table.data();
    }
    const size_t bytes = depth == 24 ? 3 : 4;
    std::vector<uint8_t>& table = depth == 24 ? p->table24 : p->table32;
    if (table.empty()) {
        // Filled with 255 first and then given three bytes per entry, so in the 32-bit table the
        // fourth byte stays 255.
        table.assign(256 * bytes, 255);
        for (int i = 0; i < 256; ++i) std::memcpy(&table[bytes * i], c[i], 3);
    }
    return table.data();
}

// The four typed getters differ only in depth and element type; each returns null when the palette
// is not in use.
const uint16_t* GraphicServer::GetPalette15(uint32_t paletteId)
{
    return static_cast<const uint16_t*>(PaletteTable(paletteId, 15));
}

const uint16_t* GraphicServer::GetPalette16(uint32_t paletteId)
{
    return static_cast<const uint16_t*>(PaletteTable(paletteId, 16));
}

const uint8_t* GraphicServer::GetPalette24(uint32_t paletteId)
{
    return static_cast<const uint8_t*>(PaletteTable(paletteId, 24));
}

const uint8_t* GraphicServer::GetPalette32(uint32_t paletteId)
{
    return static_cast<const uint8_t*>(PaletteTable(paletteId, 32));
}

// ---------------------------------------------------------------------------------------------
// Sound archives

bool GraphicServer::OpenSoundFile(const char* path)
{
    if (!path) return false;
    GSoundFile* f = new GSoundFile;
    // The list owns the archive even if opening it fails. FindSoundFile passes over entries that
    // are not open.
    m_soundFiles.Push(f);
    f->name = path;
    return f->Open(path);
}

GSoundFile* GraphicServer::FindSoundFile(uint32_t sampleId)
{
    if (sampleId == 0) return nullptr;
    for (int i = 0; i < m_soundFiles.Count(); ++i) {
        GSoundFile* f = *m_soundFiles.At(i);
        if (!f->open) continue;
        // Sample ids start at the base itself, without the offset of one that sets have: base 500
        // with 20 samples covers 500 to 519. The signed 64-bit difference makes smaller ids
        // negative instead of wrapping.
        const int64_t index = static_cast<int64_t>(sampleId) - f->header.sampleBase;
        if (index >= 0 && index < f->header.sampleCount) return f;
    }
    return nullptr;
}

// Fails for unknown samples and for those marked unusable, leaving the outputs unwritten. Either
// output may be null.
bool GraphicServer::GetSampleInfo(uint32_t sampleId, GSampleFormat* format, int* size)
{
    GSoundFile* f = FindSoundFile(sampleId);
    const GSampleRecord* sample = f ? f->Sample(sampleId) : nullptr;
    if (!sample || !sample->usable) return false;
    if (format) *format = sample->format;
    if (size) *size = static_cast<int>(sample->size);
    return true;
}

int GraphicServer::ReadSampleData(uint32_t sampleId, void* destination, int offset, int max)
{
    GSoundFile* f = FindSoundFile(sampleId);
    // An id that no open archive holds reads as 0, just as if there were no data.
    return f ? f->ReadSample(sampleId, destination, offset, max) : 0;
}

bool GraphicServer::GetSoundSetInfo(uint32_t soundSetId, uint32_t* firstSample, uint32_t* endSample)
{
    for (int i = 0; i < m_soundFiles.Count(); ++i) {
        const GSoundSetRecord* set = (*m_soundFiles.At(i))->SoundSet(soundSetId);
        if (!set) continue;
        // The first archive that knows the set decides: if its record is unusable the search ends
        // there, without trying later archives.
        if (!set->usable) return false;
        if (firstSample) *firstSample = set->firstSample;
        if (endSample) *endSample = set->endSample;
        return true;
    }
    return false;
}

// Destroys all sound archives, so pointers from FindSoundFile must not be kept beyond this call.
void GraphicServer::CloseSoundFiles()
{
    m_soundFiles.DeleteAll();
}
