// The object libraries of the world: the index of every ".g" file of the Objects search list,
// the name hash, and the reading of an entry's node tree and object chunks on first use.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/GHashMap.h"
#include "core/GLog.h"
#include "core/GSearchPaths.h"
#include "gfx2d/GByteOrder.h"
#include "sys/SysFile.h"
#include "world/mesh/GMesh.h"
#include "world/GAnimObject.h"
#include "world/GChunkFactory.h"
#include "world/GChunkStream.h"
#include "world/GLodNode.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/GWorldFile.h"

namespace {

// The comparison in ReadLibraryDirectory takes sizeof kMagic, so the terminating zero counts: a
// library begins with these seven letters and a zero byte.
constexpr char kMagic[] = "vellora";
// Three fields of the header are used: a status number at byte 10, the directory's offset at 18
// and the entry count at 22, whose last byte is byte 25.
constexpr int kHeaderSize = 26;
constexpr int kDirRecordSize = 12;
// Five little-endian words: offset of the object chunks, slot count, size of the node block,
// offset of the node block, node count. Both offsets count from the start of the entry, not of the
// file.
constexpr int kEntryHeaderSize = 20;
// Three words (12 bytes) and twelve floats (48) put the radius at byte 60; bytes 64 to 67 are
// skipped and the name length is byte 68.
constexpr int kNodeFixedSize = 69;        // up to and including the name length byte
// Leaves 321 - 69 = 252 bytes for the name; an entry whose first record has a longer one is
// ignored by AddLibraryEntry.
constexpr uint32_t kNameReadLimit = 321;  // what the directory reads of an entry's node block
constexpr int kAnimRecordSize = 100;
constexpr int kShadowHeaderSize = 48;
constexpr int kShadowRecordSize = 16;
constexpr int kBodyParamsSize = 48;

// Bits as stored in the file. They are not the kNode flags of a live node: ReadEntry translates
// them one by one. kRecLod and kRecValue also lengthen the record, so ParseNodeRecords must know
// them to find the next one.
enum RecordFlag : uint32_t {
    kRecLod = 0x1,
    kRecValue = 0x2,
    kRecFaceCamera = 0x10,
    kRecTurnVertical = 0x20,
    kRecExternalLod = 0x40,
};

// One node record of an entry's node block, taken apart.
struct NodeRecord {
    uint32_t flags = 0;
    // Index into the entry's object slots; -1 means a node without an object. Other values out of
    // range are logged in ReadEntry and then treated the same way.
    int32_t slot = -1;
    // Index of an earlier record; a negative value means no parent.
    int32_t parent = -1;
    float matrix[12] = {};
    float radius = 0.0f;
    std::string name;
    // The record shown at this level, by index, and the range it covers. Unlike a parent, it may
    // be a later record.
    struct Level {
        int32_t record;
        float minimum, maximum;
    };
    std::vector<Level> levels;
    uint32_t value = 0;
};

// Goes through an integer so that the byte order is settled first, and copies the bits because p
// need not be aligned for a float.
float F32At(const uint8_t* p)
{
    const uint32_t bits = ReadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Parses the node block; false (with a warning) when a record runs past the block.
bool ParseNodeRecords(const std::vector<uint8_t>& block, int count, const char* entry, std::vector<NodeRecord>& out)
{
    // Each advance of at is checked against the remaining bytes first, so at never passes size and
    // the unsigned difference size - at cannot wrap.
    size_t at = 0;
    const size_t size = block.size();
    auto fail = [entry](int k, const char* what) {
        LogWarning("Library entry %s: node record %d %s", entry, k, what);
        return false;
    };
    // ReadEntry has already limited count to the block size divided by 69, so a wild count cannot
    // ask for a huge allocation here.
    out.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        NodeRecord& r = out[static_cast<size_t>(k)];
        if (size - at < static_cast<size_t>(kNodeFixedSize)) return fail(k, "runs past the node block");
        const uint8_t* p = block.data() + at;
        r.flags = ReadLE32(p);
        r.slot = static_cast<int32_t>(ReadLE32(p + 4));
        r.parent = static_cast<int32_t>(ReadLE32(p + 8));
        for (int i = 0; i < 12; ++i) r.matrix[i] = F32At(p + 12 + 4 * i);
        r.radius = F32At(p + 60);
        const size_t length = p[68];
        at += kNodeFixedSize;
        if (size - at < length) return fail(k, "has a name longer than the node block");
        r.name.assign(reinterpret_cast<const char*>(block.data() + at), length);
        at += length;
        // The optional parts follow the name in a fixed order, the level list before the value;
        // swapping the two tests would misread a record that has both.
        if (r.flags & kRecLod) {
            if (size - at < 4) return fail(k, "runs past the node block");
            const int32_t levels = static_cast<int32_t>(ReadLE32(block.data() + at));
            at += 4;
            // Dividing the remaining bytes avoids an overflowing product: with 30 bytes left, at
            // most 2 levels of 12 bytes are accepted. The sign is tested first because the cast
            // would turn a negative count into a huge one.
            if (levels < 0 || static_cast<size_t>(levels) > (size - at) / 12)
                return fail(k, "has a level count past the node block");
            for (int32_t i = 0; i < levels; ++i, at += 12) {
                const uint8_t* q = block.data() + at;
                r.levels.push_back({static_cast<int32_t>(ReadLE32(q)), F32At(q + 4), F32At(q + 8)});
            }
        }
        if (r.flags & kRecValue) {
            if (size - at < 4) return fail(k, "runs past the node block");
            r.value = ReadLE32(block.data() + at);
            at += 4;
        }
    }
    return true;
}

// Every node must have one owner (its parent record, or the level-of-detail node whose level
// names it), record 0 none, and following owners must never come back to a node: otherwise
// one node would be deleted twice or a tree would hold itself.
bool CheckOwnership(const std::vector<NodeRecord>& records, const char* entry, std::vector<int>& owner)
{
    const int count = static_cast<int>(records.size());
    // -1 stands for no owner. ReadEntry uses the finished table to find the records that hang
    // nowhere.
    owner.assign(records.size(), -1);
    for (int k = 0; k < count; ++k) {
        const int32_t parent = records[k].parent;
        if (parent >= 0) {
            // ReadEntry attaches a child in the same pass that creates the nodes, so the parent
            // must already exist. Record 0 can therefore have no parent at all.
            if (parent >= k) {
                LogWarning("Library entry %s: node record %d names parent %d, which is not an earlier record", entry,
                           k, parent);
                return false;
            }
            owner[k] = parent;
        }
    }
    for (int k = 0; k < count; ++k)
        for (const NodeRecord::Level& l : records[k].levels) {
            // The range tests come before owner is indexed with the number. Record 0 is refused
            // because it becomes the prototype's root.
            if (l.record < 0 || l.record >= count || l.record == k || l.record == 0) {
                LogWarning("Library entry %s: level-of-detail node %d names record %d", entry, k, l.record);
                return false;
            }
            // This also catches a record named by two levels, whether of one node or of two.
            if (owner[l.record] != -1) {
                LogWarning("Library entry %s: record %d is a level of node %d and already has a place in the tree",
                           entry, l.record, k);
                return false;
            }
            owner[l.record] = k;
        }
    // Parent links lead only to lower indices, so a loop needs a level link. Example: record 2 has
    // parent 1, and record 1 is a level of record 2. From 1 the walk goes to 2 and back to 1,
    // which is refused. The step limit ends a walk that enters a loop not containing k; a chain
    // without loops has fewer than count steps.
    for (int k = 0; k < count; ++k) {
        int steps = 0;
        for (int n = owner[k]; n != -1; n = owner[n])
            if (n == k || ++steps > count) {
                LogWarning("Library entry %s: node record %d is its own ancestor", entry, k);
                return false;
            }
    }
    return true;
}

// The seconds count from the file clock's own epoch, which differs between platforms, so the
// results are only good for comparing with each other. A failed query gives 0.
int64_t ModificationSeconds(const std::string& resolved)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(resolved, error);
    if (error) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

} // namespace

// The next pointer is read before its holder is deleted. As the head is taken by reference, the
// caller's pointer ends up null and a second call does nothing.
void DeleteNodeDataChain(GNodeData*& chain)
{
    while (chain) {
        GNodeData* next = chain->next;
        delete chain;
        chain = next;
    }
}

// Digits and white space are removed in any mix, so "lamp 12" gives "lamp", and a name made only
// of digits gives an empty string. Null also gives an empty string. The cut to 1023 characters
// comes first, so digits beyond it do not matter.
std::string StripTrailingDigits(const char* name)
{
    std::string s(name ? name : "");
    if (s.size() > 1023) s.resize(1023);
    // The cast is needed because the character tests are undefined for negative values, which a
    // plain char above 127 may have.
    while (!s.empty() && (std::isdigit(static_cast<unsigned char>(s.back())) ||
                          std::isspace(static_cast<unsigned char>(s.back()))))
        s.pop_back();
    return s;
}

// Letters are folded to upper case so that names differing only in case share a bucket, as the
// case-blind comparison in FindEntry requires. For "ab" the value goes from 0x41 to 0x4142. Null
// and the empty name both give 0.
int GWorld::HashName(const char* name)
{
    // Bytes are taken unsigned, so a name of any bytes lands in the same bucket every time.
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); c && *c; ++c) {
        // The right shift works on the signed value and so copies the sign bit, while the left
        // shift stays unsigned and cannot overflow. Using an unsigned right shift would change the
        // hash of longer names.
        const int32_t signedH = static_cast<int32_t>(h);
        h = (h << 8) ^ static_cast<uint32_t>(signedH >> 8) ^ static_cast<uint32_t>(std::toupper(*c));
    }
    return static_cast<int32_t>(h);
}

namespace {
int Bucket(const char* name)
{
    // The hash may be negative, and so may its remainder: -3 becomes kBuckets - 3, a valid index.
    const int r = GWorld::HashName(name) % GWorld::kBuckets;
    return r < 0 ? r + GWorld::kBuckets : r;
}
} // namespace

// Expects the exact entry name apart from case; stripping an instance number is left to
// Instantiate.
GLibraryEntry* GWorld::FindEntry(const char* name) const
{
    if (!name) return nullptr;
    for (GLibraryEntry* e = buckets[Bucket(name)]; e; e = e->next)
        if (StrEqualNoCase(e->name.c_str(), name)) return e;
    return nullptr;
}

// head is a reference to the bucket itself, so every bucket is null afterwards and the table can
// be filled again at once.
void GWorld::DeleteEntries()
{
    for (GLibraryEntry*& head : buckets)
        while (head) {
            GLibraryEntry* next = head->next;
            delete head;
            head = next;
        }
    while (supersededEntries) {
        GLibraryEntry* next = supersededEntries->next;
        delete supersededEntries;
        supersededEntries = next;
    }
}

void GWorld::CloseLibraries()
{
    // Entries go first because each holds a plain pointer to its library, which the list owns.
    DeleteEntries();
    libraries.clear();
}

// The entries stay, so the next LoadPrototype reads the tree from the file again. Pointers got
// earlier from FindPrototype are dead after this.
void GWorld::DeletePrototypes()
{
    for (GLibraryEntry* head : buckets)
        for (GLibraryEntry* e = head; e; e = e->next) {
            delete e->prototype;
            e->prototype = nullptr;
        }
}

// Only notes the file and its time; nothing is read yet. Each library is allocated on its own, so
// the pointers that entries keep stay valid when the list grows.
void GWorld::AddLibraryFile(const char* path)
{
    auto library = std::make_unique<GObjectLibrary>();
    library->path = path;
    library->modified = ModificationSeconds(sys::ResolvePath(path));
    libraries.push_back(std::move(library));
}

// Works in two steps: the walk collects the files, then each directory is read in the order found.
// That order matters when two libraries of the same time hold the same name, as the earlier one
// wins.
void GWorld::OpenLibraries()
{
    CloseLibraries();
    struct Collector : GSearchVisitor {
        GWorld* world;
        int Visit(const char* path, const char*, const char* extension, const sys::DirEntry&) override
        {
            // The walk matches extensions by their start; a library is exactly ".g".
            if (StrEqualNoCase(extension, ".g")) world->AddLibraryFile(path);
            return 1;
        }
    } collector;
    collector.world = this;
    if (context.walkObjectFolders) context.walkObjectFolders(collector);
    for (auto& library : libraries) {
        if (OpenLibrary(*library)) ReadLibraryDirectory(*library);
        // Streams are not kept open after indexing; LoadPrototype opens a library again when one
        // of its entries is first needed.
        library->stream.Close();
        library->open = false;
    }
    // Entries displaced by a newer library were already unlinked from the table, so this list is
    // the only way left to reach them.
    while (supersededEntries) {
        GLibraryEntry* next = supersededEntries->next;
        delete supersededEntries;
        supersededEntries = next;
    }
}

// The size is taken anew at each opening because it is the limit handed to all bounds checks on
// this stream.
bool GWorld::OpenLibrary(GObjectLibrary& library)
{
    library.stream.Close();
    library.open = library.stream.Open(library.path.c_str(), 1) != 0;
    if (library.open) {
        std::error_code error;
        library.size = std::filesystem::file_size(sys::ResolvePath(library.path.c_str()), error);
        if (error) library.size = 0;
    }
    return library.open;
}

void GWorld::ReadLibraryDirectory(GObjectLibrary& library)
{
    // Each early return below leaves the mark set. Entries added before the failure stay in the
    // table and can still be loaded.
    library.damaged = true;   // until the whole directory was read
    GFileStream& s = library.stream;
    uint8_t header[kHeaderSize];
    if (!worldfile::ReadAt(s, library.size, 0, header, sizeof header)) {
        LogWarning("Object library %s is too short for its header", library.path.c_str());
        return;
    }
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        LogWarning("%s is no object library", library.path.c_str());
        return;
    }
    const int32_t count = static_cast<int32_t>(ReadLE32(header + 22));
    // Must precede the allocation of the directory: the count comes straight from the file, and a
    // negative one would turn into a huge size.
    if (count < 0 || count > kMaxLibraryEntries) {
        LogWarning("Object library %s has %d entries (0..%d allowed)", library.path.c_str(), count,
                   kMaxLibraryEntries);
        return;
    }
    // ReadObjectChunks later copies this status to the stream of each object, so it has to be set
    // on the library's stream here.
    s.SetStatus(static_cast<int>(ReadLE32(header + 10)));
    std::vector<uint8_t> directory(static_cast<size_t>(count) * kDirRecordSize);
    if (!worldfile::ReadAt(s, library.size, ReadLE32(header + 18), directory.data(), directory.size())) {
        LogWarning("Object library %s: the directory lies outside the file", library.path.c_str());
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = directory.data() + static_cast<size_t>(i) * kDirRecordSize;
        // The first word must be 0 for the record to be used; the second is the entry's offset
        // from the start of the file, and the third is not read.
        if (ReadLE32(record) != 0) continue;
        if (!AddLibraryEntry(library, ReadLE32(record + 4))) return;
    }
    library.damaged = false;
}

// Takes the entry's name from its first node record. False means that bytes lie outside the file
// and ends the directory; an entry that is merely skipped, for a bad name or as a duplicate, gives
// true.
bool GWorld::AddLibraryEntry(GObjectLibrary& library, uint32_t entryOffset)
{
    GFileStream& s = library.stream;
    uint8_t header[kEntryHeaderSize];
    if (!worldfile::ReadAt(s, library.size, entryOffset, header, sizeof header)) {
        LogWarning("Object library %s: entry at %u lies outside the file", library.path.c_str(), entryOffset);
        return false;
    }
    const uint32_t blockSize = ReadLE32(header + 8);
    // Added in 64 bits, so two large 32-bit offsets cannot wrap around to a place inside the file.
    const uint64_t blockAt = static_cast<uint64_t>(entryOffset) + ReadLE32(header + 12);
    uint8_t block[kNameReadLimit];
    // A block of 5000 bytes is read up to 321, one of 80 bytes in full.
    const uint32_t take = std::min(blockSize, kNameReadLimit);
    if (!worldfile::ReadAt(s, library.size, blockAt, block, take)) {
        LogWarning("Object library %s: the node block of the entry at %u lies outside the file",
                   library.path.c_str(), entryOffset);
        return false;
    }
    // The size is tested first, since block[68] is only filled when at least 69 bytes were read.
    // With 80 bytes taken, a name of 11 fits and one of 12 does not.
    if (take < static_cast<uint32_t>(kNodeFixedSize) || static_cast<uint32_t>(kNodeFixedSize + block[68]) > take) {
        LogWarning("Object library %s: the name of the entry at %u does not fit its node block; entry ignored",
                   library.path.c_str(), entryOffset);
        return true;
    }
    std::string name(reinterpret_cast<const char*>(block + kNodeFixedSize), block[68]);
    // A name holding a zero byte could never be asked for: it is the part before it.
    name.resize(std::strlen(name.c_str()));

    const int bucket = Bucket(name.c_str());
    // Points at the link rather than the entry, so a match can be taken out of the chain without
    // knowing its predecessor.
    GLibraryEntry** link = &buckets[bucket];
    for (; *link; link = &(*link)->next)
        if (StrEqualNoCase((*link)->name.c_str(), name.c_str())) break;
    if (GLibraryEntry* found = *link) {
        // Within one library the first entry of a name wins. Between libraries only a strictly
        // newer file displaces the entry; equal times keep the one already there.
        if (found->library == &library || found->library->modified >= library.modified) return true;
        *link = found->next;
        found->next = supersededEntries;
        supersededEntries = found;
    }
    auto* entry = new GLibraryEntry;
    entry->library = &library;
    entry->offset = entryOffset;
    entry->name = std::move(name);
    entry->next = buckets[bucket];
    buckets[bucket] = entry;
    return true;
}

// Uses the name as given; trailing digits are not stripped.
GNode* GWorld::FindPrototype(const char* name) { return LoadPrototype(FindEntry(name)); }

// The tree is read once and kept in the entry, so repeated calls return the same node and callers
// must not delete it. After a failed read the prototype stays null and the next call tries again.
GNode* GWorld::LoadPrototype(GLibraryEntry* entry)
{
    if (!entry) return nullptr;
    if (entry->prototype) return entry->prototype;
    GObjectLibrary& library = *entry->library;
    // The stream is left open afterwards, so further entries of the same library need no new
    // opening.
    if (!library.open && !OpenLibrary(library)) return nullptr;
    return ReadEntry(*entry) ? entry->prototype : nullptr;
}

// Reads one object slot: any number of animation, shadow and body chunks, ended by the first chunk
// of another type, which is the object itself. p moves along and is left at the next slot. On
// failure object and templates may already be filled; the caller has to delete them.
int GWorld::ReadObjectChunks(GFileStream& stream, uint64_t fileSize, uint64_t& p, const char* entryName,
                             GObject*& object, GNodeData*& templates)
{
    object = nullptr;
    GAnimParams anim;
    // These defaults stay in force when the slot has no animation record; with several records the
    // last one counts.
    GAnimObject::ResetAnim(anim);
    for (;;) {
        uint8_t header[8];
        if (!worldfile::ReadAt(stream, fileSize, p, header, sizeof header)) {
            LogWarning("Object %s: a chunk header lies outside the file", entryName);
            return 0;
        }
        const uint32_t type = ReadLE32(header);
        const uint32_t size = ReadLE32(header + 4);
        // The size includes the 8-byte header. A smaller value would make size - 8 wrap, and 0
        // would keep the loop on the same chunk forever.
        if (size < 8 || !worldfile::Fits(p, size, fileSize)) {
            LogWarning("Object %s: chunk of type %u has size %u (at least 8, within the file)", entryName, type, size);
            return 0;
        }
        std::vector<uint8_t> payload(size - 8);
        if (!worldfile::ReadAt(stream, fileSize, p + 8, payload.data(), payload.size())) return 0;
        const int32_t kind = static_cast<int32_t>(type);

        if (kind == chunkfactory::kAnimRecord) {
            if (payload.size() < kAnimRecordSize) {
                LogWarning("Object %s: animation record of %u bytes (100 needed)", entryName,
                           static_cast<unsigned>(payload.size()));
                return 0;
            }
            uint32_t words[kAnimRecordSize / 4];
            // Each word is brought into the machine's byte order before the copy. The copy takes
            // sizeof anim bytes, so GAnimParams must not outgrow the 100 bytes of this array.
            for (int i = 0; i < kAnimRecordSize / 4; ++i) words[i] = ReadLE32(payload.data() + 4 * i);
            std::memcpy(&anim, words, sizeof anim);
            p += size;
            continue;
        }
        if (kind == chunkfactory::kShadowModel) {
            // The record count and the level are only read when the 48-byte header is present. The
            // count is then compared by division: a payload of 80 bytes has room for (80 - 48) /
            // 16 = 2 records.
            const size_t n = payload.size() >= kShadowHeaderSize ? ReadLE32(payload.data() + 44) : 0;
            const uint32_t level = payload.size() >= kShadowHeaderSize ? ReadLE32(payload.data() + 36) : 0;
            if (payload.size() < kShadowHeaderSize || n > (payload.size() - kShadowHeaderSize) / kShadowRecordSize) {
                LogWarning("Object %s: shadow model chunk of %u bytes is too short for its records; no shadow",
                           entryName, static_cast<unsigned>(payload.size()));
            } else if (level > 9) {
                LogWarning("Object %s: shadow model with subdivision level %u (0..9 allowed); no shadow", entryName,
                           level);
            } else {
                // A shadow that cannot be set up is dropped and the object still loads, whereas a
                // short animation or body chunk fails the whole entry.
                auto* caster = new GShadowCaster(&context);
                if (caster->Setup(payload.data(), payload.data() + kShadowHeaderSize)) {
                    caster->next = templates;
                    templates = caster;
                } else {
                    delete caster;
                }
            }
            p += size;
            continue;
        }
        if (kind == chunkfactory::kBodyParams) {
            if (payload.size() < kBodyParamsSize) {
                LogWarning("Object %s: body parameter chunk of %u bytes (48 needed)", entryName,
                           static_cast<unsigned>(payload.size()));
                return 0;
            }
            auto* params = new GBodyParams;
            uint32_t words[kBodyParamsSize / 4];
            for (int i = 0; i < kBodyParamsSize / 4; ++i) words[i] = ReadLE32(payload.data() + 4 * i);
            std::memcpy(&params->state, words, sizeof params->state);
            // New data goes to the front, so the chain holds the slot's chunks in reverse file
            // order.
            params->next = templates;
            templates = params;
            p += size;
            continue;
        }

        // The closing chunk.
        if (kind == chunkfactory::kNoObject) {
            object = nullptr;
        } else if (GObject* made = chunkfactory::Create(kind, &context)) {
            // Handed to the caller before Load runs, so a half-read object is deleted by the
            // caller's clean-up when Load fails.
            object = made;
            // The payload is moved away and must not be used below; the step to the next slot
            // relies on size instead.
            GChunkStream chunk(std::move(payload));
            chunk.SetStatus(stream.GetStatus());
            if (!made->Load(chunk)) {
                LogWarning("Object %s: its object of type %d cannot be read", entryName, kind);
                return 0;
            }
        } else {
            LogWarning("Cannot load object of type %d %s", kind, entryName);
            // An unknown type becomes a plain object, so one such slot does not cost the whole
            // entry.
            object = new GObject(&context);
        }
        // Done after Load, so the animation record read earlier overrides whatever Load left in
        // anim.
        if (object && object->IsKindOf(kObjAnimated)) static_cast<GAnimObject*>(object)->anim = anim;
        p += size;
        return 1;
    }
}

// Needs the library's stream open, which LoadPrototype sees to. Everything that can be refused is
// checked before the first node is created; from then on the function only warns. The prototype is
// stored last, so a failed read leaves the entry as it was.
int GWorld::ReadEntry(GLibraryEntry& entry)
{
    GObjectLibrary& library = *entry.library;
    GFileStream& s = library.stream;
    // Its warnings name the file too: that is what a player can replace.
    const std::string label = entry.name + " of " + library.path;
    const char* name = label.c_str();
    const uint64_t E = entry.offset;
    uint8_t header[kEntryHeaderSize];
    if (!worldfile::ReadAt(s, library.size, E, header, sizeof header)) return 0;
    const uint64_t slotsAt = E + ReadLE32(header);
    const int32_t slotCount = static_cast<int32_t>(ReadLE32(header + 4));
    const uint32_t blockSize = ReadLE32(header + 8);
    const uint64_t blockAt = E + ReadLE32(header + 12);
    const int32_t nodeCount = static_cast<int32_t>(ReadLE32(header + 16));
    // Every slot holds at least one 8-byte chunk and every node record 69 bytes.
    if (slotCount < 0 || !worldfile::Fits(slotsAt, static_cast<uint64_t>(slotCount) * 8, library.size)) {
        LogWarning("Library entry %s: %d object slots do not fit the file", name, slotCount);
        return 0;
    }
    // At least one record is required because nodes[0] becomes the prototype. A block of 200 bytes
    // allows at most 2 records.
    if (!worldfile::Fits(blockAt, blockSize, library.size) || nodeCount < 1 ||
        static_cast<uint64_t>(nodeCount) > blockSize / kNodeFixedSize) {
        LogWarning("Library entry %s: node block of %u bytes for %d records does not fit", name, blockSize, nodeCount);
        return 0;
    }

    std::vector<GObject*> objects(static_cast<size_t>(slotCount), nullptr);
    std::vector<GNodeData*> templates(static_cast<size_t>(slotCount), nullptr);
    // On failure no node holds the objects yet, so all are deleted; on success only those without
    // a holder. The template chains go in both cases, since nodes receive clones. After the call
    // with true, objects may hold dead pointers and must not be used.
    auto cleanUp = [&](bool success) {
        for (GObject*& obj : objects)
            if (obj && (!success || obj->ShareCount() == 0)) delete obj;
        for (GNodeData*& chain : templates) DeleteNodeDataChain(chain);
    };

    // Slots lie back to back without a table of offsets, so slot 3 can only be found by reading
    // slots 0 to 2.
    uint64_t p = slotsAt;
    for (int32_t i = 0; i < slotCount; ++i) {
        s.SetProgressValue(i);
        if (!ReadObjectChunks(s, library.size, p, name, objects[i], templates[i])) {
            cleanUp(false);
            return 0;
        }
    }
    std::vector<uint8_t> block(blockSize);
    std::vector<NodeRecord> records;
    std::vector<int> owner;
    if (!worldfile::ReadAt(s, library.size, blockAt, block.data(), block.size()) ||
        !ParseNodeRecords(block, nodeCount, name, records) || !CheckOwnership(records, name, owner)) {
        cleanUp(false);
        return 0;
    }

    // Pass 0: the nodes, their objects and the parent links.
    std::vector<GNode*> nodes(records.size());
    // Levels may name later records, so all nodes have to exist before any level is set; hence the
    // two passes.
    for (size_t k = 0; k < records.size(); ++k) {
        const NodeRecord& r = records[k];
        GNode* node;
        if (r.flags & kRecLod) {
            node = new GLodNode(&context);
            if (r.flags & kRecExternalLod) node->flags |= kNodeExternalLod;
        } else {
            node = new GNode(&context);
        }
        nodes[k] = node;
        if (r.slot >= 0 && r.slot < slotCount) {
            // Several records may name the same slot; they then share one object.
            node->SetObject(objects[r.slot]);
        } else if (r.slot != -1) {
            LogWarning("Library entry %s: node record %u names object slot %d of %d", name, static_cast<unsigned>(k),
                       r.slot, slotCount);
        }
        node->radius = r.radius;
        node->SetName(r.name.c_str());
        // The parent's index is lower than k, as CheckOwnership made sure, so its node has been
        // created.
        if (r.parent >= 0) nodes[r.parent]->AttachChild(node, 0);
        std::memcpy(&node->local, r.matrix, sizeof r.matrix);
    }
    // Pass 1: levels, flags and node data.
    for (size_t k = 0; k < records.size(); ++k) {
        const NodeRecord& r = records[k];
        GNode* node = nodes[k];
        if (r.flags & kRecLod) {
            auto* lod = static_cast<GLodNode*>(node);
            const int c = static_cast<int>(r.levels.size());
            lod->SetLevelCount(c);
            for (int i = 0; i < c; ++i)
                lod->SetLevel(i, nodes[r.levels[i].record], r.levels[i].minimum, r.levels[i].maximum);
            // One more level than the file lists, without a node, closes the range. Levels 0 to 50
            // and 50 to 200 are followed by an empty one from 200 to 100000; with no levels it
            // starts at 0.
            lod->SetLevel(c, nullptr, c ? r.levels[c - 1].maximum : 0.0f, 100000.0f);
            lod->UpdateRootFlags();
        }
        if (r.flags & kRecValue) node->recordValue = r.value;
        if (r.flags & kRecFaceCamera) node->flags |= kNodeFaceCamera;
        if (r.flags & kRecTurnVertical) node->flags |= kNodeTurnVertical;
        // Everything below depends on the slot's object; a node without one gets neither data nor
        // the flags derived from it.
        if (r.slot < 0 || r.slot >= slotCount || !objects[r.slot]) continue;
        // Each node gets its own copies, as several nodes may use the same slot and the templates
        // are deleted afterwards.
        for (const GNodeData* t = templates[r.slot]; t; t = t->next) node->AddData(t->Clone());
        // A mesh that brings its own collision triangles makes its node collide from the file.
        if (objects[r.slot]->IsKindOf(kObjMesh) && static_cast<const GMesh*>(objects[r.slot])->HasCollision())
            node->flags |= kNodeCollisionFromFile;
        // Looks up the clone just added, so this must follow the loop above. It must also follow
        // the mesh test: body parameters make a node collidable only if the mesh brought its own
        // triangles.
        if (const auto* params = static_cast<const GBodyParams*>(node->FindData(GNodeData::kBodyParams))) {
            if (node->flags & kNodeCollisionFromFile) node->flags |= kNodeCollidable;
            if (params->state.flags & GRBodyState::kInvisible) node->flags |= kNodeInvisible;
            if (params->state.flags & GRBodyState::kPhysicsNode) node->flags |= kNodePhysics;
        }
        if (node->FindData(GNodeData::kShadowCaster)) node->flags |= kNodeShadowCaster;
    }
    // Objects no node took go first; records that nothing owns are then deleted with their
    // subtrees, and the objects they hold go with their last holder, each exactly once.
    cleanUp(true);
    // Starts at 1 because record 0 is the root and rightly has no owner. Only the top of a loose
    // subtree has owner -1, so its descendants are not deleted a second time here.
    for (size_t k = 1; k < records.size(); ++k)
        if (owner[k] == -1) {
            LogWarning("Library entry %s: node record %u hangs nowhere in the tree; dropped", name,
                       static_cast<unsigned>(k));
            delete nodes[k];
        }
    entry.prototype = nodes[0];
    entry.prototype->CreateLightChildren();
    return 1;
}

// "Lamp03" is built from the entry "Lamp" but keeps its full name, so numbered copies share one
// prototype. An entry whose own name ends in a digit cannot be reached this way. Gives null for an
// unknown name or an unreadable entry.
GNode* GWorld::Instantiate(const char* name, int materialSet, int detached)
{
    if (!name) return nullptr;
    const std::string stripped = StripTrailingDigits(name);
    GNode* prototype = LoadPrototype(FindEntry(stripped.c_str()));
    if (!prototype) return nullptr;
    GNode* node = prototype->Clone();
    // The clone drops the placement stored for the prototype's root; the caller moves it from the
    // identity.
    node->local = IdentityMatrix34();
    node->SetName(name);
    node->UnshareStatefulObjects();
    // A detached node enters neither the root list nor the registry, but its lights are registered
    // all the same.
    if (!detached) {
        PushRoot(node);
        if (context.registry) context.registry->Add(node);
    }
    RegisterLights(node);
    // The set number is narrowed to 16 bits, so materialSet has to lie between -32768 and 32767.
    node->SetMaterialSet(static_cast<int16_t>(materialSet));
    node->BindResources();
    node->UpdateWorldMatrix(nullptr);
    return node;
}
