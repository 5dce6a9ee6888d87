// The texture cache: every prepared mip chain in one file, so later runs skip decoding, conversion,
// resampling and mip building. Layout: a 40-byte header, level data, the level table, the directory
// and the name strings, all little-endian. A pass appends whole chains after the previous end of
// file and rewrites the tables after them, the header last, so a run stopped half way leaves the
// previous cache readable; replaced levels, old tables and whatever a stopped pass appended stay
// behind as dead space.
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <jerror.h>
#include <jpeglib.h>
#include <zlib.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"
#include "render/image/TextManager.h"
#include "render/image/TexturePrep.h"
#include "sys/SysFile.h"

namespace {

// ReadCache accepts this version alone and LoadCache deletes a file with another, so raising the
// number makes old caches be built again.
constexpr uint32_t kCacheVersion = 200;
// Four magic bytes and nine 32-bit fields: 4 + 9 * 4 = 40.
constexpr uint32_t kHeaderBytes = 40;
// Coding at byte 0, offset at 4, length at 8; bytes 1 to 3 are written as zero and not read back.
constexpr uint32_t kLevelBytes = 12;
// Bytes 1, 3 and 16 to 19 of an entry carry nothing: WriteCache leaves them zero and ReadCache
// skips them.
constexpr uint32_t kEntryBytes = 24;
// These values are stored in the level table, so they must keep their numbers. ReadCache rejects
// anything above kJpeg, so a coding added after it needs that check changed as well.
enum Coding : uint8_t { kRaw = 0, kDeflate = 1, kJpeg = 2 };

// Counts the levels of a full chain down to 1x1, the shorter side staying at 1 while the longer
// goes on halving: 256x64 gives 9, 5x3 gives 3 (5x3, 2x1, 1x1). ReadCache checks stored counts
// against it and StoreInCache writes by it, so both must halve in the same way.
int LevelCount(int width, int height)
{
    int count = 1;
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++count;
    }
    return count;
}

// libjpeg leaves through error_exit; it jumps back here instead of unwinding through C frames.
struct JpegErrors {
    // Must stay the first member: libjpeg keeps only a pointer to the manager, and JpegExit casts
    // that pointer back to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// libjpeg does not expect error_exit to return. The 1 makes setjmp return non-zero, which takes
// the caller into its clean-up branch.
[[noreturn]] void JpegExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// Takes the place of the standard handler, which would count warnings and print them to stderr.
void JpegQuiet(j_common_ptr, int) {}

// Decodes into a caller's buffer of width * height * components bytes. The size is what the cache
// entry promises; the stream has to agree with it before a row is written.
bool DecompressJpeg(const uint8_t* data, size_t size, int width, int height, int components, uint8_t* out)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegExit;
    errors.manager.emit_message = JpegQuiet;
    // Set before the first libjpeg call that can fail, so that every later error has a place to
    // jump to.
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<uint8_t*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    // The output size is known once decompression has started. Rows are written straight into
    // `out`, so a stream of another size has to be turned away here, before it could run past the
    // buffer.
    if (int(info.output_width) != width || int(info.output_height) != height || info.output_components != components) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const size_t rowBytes = size_t(width) * components;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

// Only plain data in this frame: longjmp skips destructors.
size_t CompressJpeg(const uint8_t* data, int width, int height, int components, int quality, uint8_t* out,
                    size_t capacity)
{
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegExit;
    errors.manager.emit_message = JpegQuiet;
    // With a null buffer jpeg_mem_dest allocates one itself and enlarges it as needed; it belongs
    // to this function, which releases it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return 0;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within the 8-bit range of baseline JPEG, which matters at
    // low qualities.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(data) + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    size_t result = 0;
    // An encoding that does not fit counts as a failure: nothing is copied and 0 is returned, the
    // same answer as for a libjpeg error.
    if (size <= capacity) {
        std::memcpy(out, buffer, size);
        result = size;
    }
    std::free(buffer);
    return result;
}

// Works the path out afresh at each call. Without a configuration the default name stands, and
// without an owner it is used unexpanded.
std::string TextManager::CachePath() const
{
    char name[GConfigBase::kValueSize] = "db.gtx";
    if (gc) gc->config.GetString("text", "gtx", name, sizeof name, "db.gtx");
    return m_owner ? m_owner->ExpandPath(name) : std::string(name);
}

// Also zeroes the magic, which is how OpenCache tells that there is no cache to update: the next
// pass creates a new file. The files themselves stay registered and only lose their link to an
// entry.
void TextManager::ForgetCache()
{
    m_cacheHeader = CacheHeader{};
    m_cacheLevels.clear();
    m_cacheEntries.clear();
    m_cacheStrings.clear();
    for (GTextureFile& file : m_files) file.cacheEntry = -1;
}

void TextManager::DropCache(const char* what)
{
    const std::string path = CachePath();
    m_cacheChanged = false;
    // The snapshot is valid only when OpenCache opened an existing cache, so an invalid one means
    // that this pass created the file. The file is closed before it is removed, since Windows does
    // not delete a file opened by the C library.
    if (!m_cacheBefore.valid) {
        if (m_cacheFile) sys::CloseFile(m_cacheFile);
        m_cacheFile = nullptr;
        LogWarning("Texture cache %s: %s failed; the cache is deleted", path.c_str(), what);
        sys::RemoveFile(path.c_str());
        ForgetCache();
        return;
    }
    // The file stays open for reading the textures of this pass that only the cache holds.
    LogWarning("Texture cache %s: %s failed; the cache keeps what it held before this load", path.c_str(), what);
    // From here on StoreInCache and WriteCache change nothing, while LoadFromCache can still read
    // levels through the open file. This also keeps DropCache from running twice in a pass, when
    // the snapshot is already used up.
    m_cacheReadOnly = true;
    // The error flag is sticky and would otherwise still be set during the reads that follow.
    if (m_cacheFile) std::clearerr(m_cacheFile);
    CacheState& before = m_cacheBefore;
    m_cacheHeader = before.header;
    m_cacheLevels = std::move(before.levels);
    m_cacheEntries = std::move(before.entries);
    m_cacheStrings = std::move(before.strings);
    // Matches files by position, so entries of m_files must not be moved or removed between
    // OpenCache and the end of the pass.
    for (size_t i = 0; i < m_files.size() && i < before.files.size(); ++i) {
        m_files[i].cacheEntry = before.files[i].first;
        // StoreInCache cleared the path of each file it stored. Their new entries are now gone, so
        // the image path has to come back or nothing could load them; a path that is still set is
        // left alone.
        if (m_files[i].path.empty()) m_files[i].path = std::move(before.files[i].second);
    }
    before = CacheState{};
}

// Needed after DropCache, which leaves an updated cache open for reading. For a cache created by
// the pass the file is already closed and null here.
void TextManager::CloseCacheAfterFailure()
{
    if (m_cacheFile) sys::CloseFile(m_cacheFile);
    m_cacheFile = nullptr;
    m_cacheReadOnly = false;
}

int TextManager::LoadCache()
{
    // A cache that is switched off counts as success, with no table read and no file touched.
    if (!m_useGTX) return 1;
    const std::string path = CachePath();
    FILE* file = sys::OpenFile(path.c_str(), "rb");
    if (!file) return 0;
    const int ok = ReadCache(file);
    std::fclose(file);
    if (!ok) {
        LogWarning("Texture cache %s is damaged; it is deleted and made again", path.c_str());
        // ReadCache leaves the members alone when it fails, so tables of an earlier scan could
        // still be there and would describe a file that is about to be deleted.
        ForgetCache();
        sys::RemoveFile(path.c_str());
    }
    return ok;
}

// Checks everything in local tables and hands them to the members only at the end, so a return of
// 0 changes no state. Later code indexes the tables relying on these checks.
int TextManager::ReadCache(FILE* file)
{
    uint8_t header[kHeaderBytes];
    if (!ReadBytes(file, header, sizeof header) || std::memcmp(header, "TEXT", 4) != 0) return 0;
    CacheHeader h{};
    std::memcpy(h.magic, header, 4);
    // The order is the order on disk and must match the field list in WriteCache.
    uint32_t* fields[] = {&h.version,     &h.time,       &h.dataEnd,     &h.levelCount,  &h.entryCount,
                          &h.stringSize, &h.levelOffset, &h.entryOffset, &h.stringOffset};
    for (int i = 0; i < 9; ++i) *fields[i] = Le32(header + 4 + 4 * i);
    if (h.version != kCacheVersion) return 0;
    // The tables follow each other; checked in 64 bits so no count can wrap. Bytes after them are
    // what a stopped update pass appended: dead space, as replaced levels are.
    const int64_t fileLength = BytesLeft(file) + kHeaderBytes;
    // Example: a level table at 1000 with 3 levels and 1 entry puts the directory at 1036 and the
    // strings at 1060; 6 bytes of strings end the tables at 1066, and the file must be at least
    // that long.
    const int64_t tablesEnd = int64_t(h.stringOffset) + h.stringSize;
    if (h.levelOffset < kHeaderBytes || h.entryOffset != int64_t(h.levelOffset) + int64_t(kLevelBytes) * h.levelCount ||
        h.stringOffset != int64_t(h.entryOffset) + int64_t(kEntryBytes) * h.entryCount || fileLength < tablesEnd)
        return 0;

    // The three tables are contiguous, so one read fetches them all; positions inside the buffer
    // are file offsets less levelOffset.
    std::vector<uint8_t> table(size_t(tablesEnd - h.levelOffset));
    if (std::fseek(file, long(h.levelOffset), SEEK_SET) != 0 || !ReadBytes(file, table.data(), table.size())) return 0;
    std::vector<CacheLevel> levels(h.levelCount);
    for (uint32_t i = 0; i < h.levelCount; ++i) {
        const uint8_t* p = table.data() + size_t(i) * kLevelBytes;
        levels[i] = {p[0], Le32(p + 4), Le32(p + 8)};
        // Level data lie between the header and the level table.
        if (levels[i].coding > kJpeg || levels[i].offset < kHeaderBytes ||
            int64_t(levels[i].offset) + levels[i].length > h.levelOffset)
            return 0;
    }
    const uint8_t* strings = table.data() + (h.stringOffset - h.levelOffset);
    std::vector<CacheEntry> entries(h.entryCount);
    for (uint32_t i = 0; i < h.entryCount; ++i) {
        const uint8_t* p = table.data() + (h.entryOffset - h.levelOffset) + size_t(i) * kEntryBytes;
        CacheEntry& e = entries[i];
        e = {p[0], p[2], Le32(p + 4), Le16(p + 8), Le16(p + 10), Le32(p + 12), Le32(p + 20)};
        // The level count must be that of a full chain for the size, and its range must lie inside
        // the level table. The memchr makes sure the name ends within the string table, because it
        // is read below as a C string.
        if ((e.bytesPerPixel != 1 && e.bytesPerPixel != 3 && e.bytesPerPixel != 4) || e.width == 0 || e.height == 0 ||
            e.levelCount != LevelCount(e.width, e.height) || int64_t(e.firstLevel) + e.levelCount > h.levelCount ||
            e.nameOffset >= h.stringSize || !std::memchr(strings + e.nameOffset, 0, h.stringSize - e.nameOffset))
            return 0;
    }

    // Every level record belongs to exactly one entry: replacing an entry closes its gap by moving
    // the entries after it, which overlapping or shared ranges would send outside the table.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;   // first level, count
    for (const CacheEntry& e : entries) ranges.emplace_back(e.firstLevel, e.levelCount);
    std::sort(ranges.begin(), ranges.end());
    // Walks the sorted ranges: with 5 levels, (0,3) and (3,2) take `next` from 0 to 3 to 5 and
    // pass. (0,3) and (2,3) overlap and fail at 2, while (0,3) and (4,1) leave a gap and fail at
    // 4.
    uint32_t next = 0;
    for (const auto& [first, count] : ranges) {
        if (first != next) return 0;
        next += count;
    }
    if (next != h.levelCount) return 0;

    m_cacheHeader = h;
    m_cacheLevels = std::move(levels);
    m_cacheEntries = std::move(entries);
    m_cacheStrings.assign(strings, strings + h.stringSize);
    for (uint32_t i = 0; i < h.entryCount; ++i) {
        const char* name = m_cacheStrings.data() + m_cacheEntries[i].nameOffset;
        // The path stays empty, which marks a file known only from the cache, and the time is that
        // of the image when it was stored.
        GTextureFile file{std::string(), name, -1, int32_t(m_cacheEntries[i].time), int32_t(i), {}};
        std::string key(name);
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Names are looked up in lower case. If two entries share a key the later one takes it
        // over, while both keep their place in m_files.
        m_names[key] = int(m_files.size());
        m_files.push_back(std::move(file));
    }
    return 1;
}

void TextManager::OpenCache()
{
    if (!m_useGTX) return;
    const std::string path = CachePath();
    m_cacheChanged = false;
    m_cacheReadOnly = false;
    m_cacheBefore = CacheState{};
    // The magic is set when ReadCache accepted a file or an earlier pass left tables in memory;
    // then the file is updated, otherwise a new one is made.
    if (std::memcmp(m_cacheHeader.magic, "TEXT", 4) == 0) {
        m_cacheFile = sys::OpenFile(path.c_str(), "rb+");
        if (!m_cacheFile) {
            LogWarning("Texture cache %s cannot be opened for update", path.c_str());
            return;
        }
        // Taken before dataEnd is moved below, so it matches the header in the file.
        m_cacheBefore = CacheState{true, m_cacheHeader, m_cacheLevels, m_cacheEntries, m_cacheStrings, {}};
        for (const GTextureFile& f : m_files) m_cacheBefore.files.emplace_back(f.cacheEntry, f.path);
        // New levels go after everything the file holds: the old tables, and what an earlier
        // pass that failed may have written (a header that did reach the file may describe it),
        // so every header the file may hold stays true until the new one is written.
        int64_t end = int64_t(m_cacheHeader.stringOffset) + m_cacheHeader.stringSize;
        if (std::fseek(m_cacheFile, 0, SEEK_END) == 0) end = std::max<int64_t>(end, std::ftell(m_cacheFile));
        // Offsets are 32 bits wide. A file longer than that is capped at the limit, and
        // EncodeLevel then refuses to add a level.
        m_cacheHeader.dataEnd = uint32_t(std::min<int64_t>(end, 0xFFFFFFFFll));
        return;
    }
    // An empty cache: all three tables are at byte 40 with no content, and the first level will go
    // there. Nothing is written until a level is stored or WriteCache runs.
    m_cacheHeader = CacheHeader{{'T', 'E', 'X', 'T'}, kCacheVersion, uint32_t(std::time(nullptr)), kHeaderBytes, 0, 0, 0,
                                kHeaderBytes, kHeaderBytes, kHeaderBytes};
    m_cacheFile = sys::OpenFile(path.c_str(), "wb+");
    m_cacheChanged = true;   // a new file gets its header even when the pass stores nothing
    if (!m_cacheFile) LogWarning("Texture cache %s cannot be created", path.c_str());
}

// Seeks before each write because passes also read levels from this stream, and C streams need a
// repositioning between reading and writing. A short write counts as a failure.
bool TextManager::WriteAt(uint32_t offset, const void* bytes, size_t size)
{
    if (!m_cacheFile || !sys::SeekFile(m_cacheFile, offset)) return false;
    return size == 0 || sys::WriteFile(m_cacheFile, bytes, size) == size;
}

// Closes the gap in the level table: if A has levels 0 to 2 and B has 3 and 4, removing A moves B
// to first level 0. Only the table changes; the level bytes stay in the file, where the old header
// may still refer to them.
void TextManager::RemoveCacheLevels(int entry)
{
    CacheEntry& e = m_cacheEntries[size_t(entry)];
    const uint32_t first = e.firstLevel, count = e.levelCount;
    for (CacheEntry& other : m_cacheEntries)
        if (&other != &e && other.firstLevel > first) other.firstLevel -= count;
    const size_t end = std::min<size_t>(m_cacheLevels.size(), size_t(first) + count);
    m_cacheLevels.erase(m_cacheLevels.begin() + std::min<size_t>(first, m_cacheLevels.size()),
                        m_cacheLevels.begin() + end);
    // The entry keeps its index, since files refer to it by number, and StoreInCache gives it a
    // new range at once.
    e.firstLevel = 0;
    e.levelCount = 0;
}

void TextManager::StoreInCache(GTextureFile& file, const GTextureImage& image, const uint8_t* chain)
{
    if (!m_cacheFile || m_cacheReadOnly) return;
    m_cacheChanged = true;
    // A level of an earlier texture may still wait in the stream's buffer: a failed write of it
    // must not go unseen until the header calls these levels valid.
    if (std::ferror(m_cacheFile)) {
        DropCache("writing a texture");
        return;
    }
    int index = file.cacheEntry;
    if (index >= 0 && index < int(m_cacheEntries.size())) {
        RemoveCacheLevels(index);
    } else {
        index = int(m_cacheEntries.size());
        m_cacheEntries.push_back(CacheEntry{});
        file.cacheEntry = index;
    }
    int w = image.width, h = image.height;
    const int bpp = image.pixelType;
    // Taken only after push_back, which may move the entries and leave an earlier reference
    // dangling.
    CacheEntry& e = m_cacheEntries[size_t(index)];
    e.bytesPerPixel = uint8_t(bpp);
    e.levelCount = uint8_t(LevelCount(w, h));
    e.time = uint32_t(file.time);
    e.width = uint16_t(w);
    e.height = uint16_t(h);
    // The name is appended even when an entry is replaced; its former copy stays in the string
    // table unused.
    e.nameOffset = uint32_t(m_cacheStrings.size());
    m_cacheStrings.insert(m_cacheStrings.end(), file.name.begin(), file.name.end());
    m_cacheStrings.push_back('\0');
    e.firstLevel = uint32_t(m_cacheLevels.size());
    const int levelCount = e.levelCount;
    for (int k = 0; k < levelCount; ++k) {
        CacheLevel level{};
        if (!EncodeLevel(level, chain, w, h, bpp)) {
            DropCache("writing a texture");
            return;
        }
        m_cacheLevels.push_back(level);
        // Levels are packed without padding: an 8x4 chain of 3 bytes per pixel advances by 96, 24,
        // 6 and 3 bytes. The halving must match LevelCount.
        chain += size_t(w) * h * bpp;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // An empty path sends later loads to the cache. It is cleared only after the whole chain was
    // accepted, and DropCache restores it if a later write fails.
    file.path.clear();
}

bool TextManager::DeflateLevel(const uint8_t* data, size_t size)
{
    // Room for zlib's worst case, as deflate is called once with all input and must finish: 1024
    // bytes get 1034 + 12 = 1046.
    const size_t capacity = size * 101 / 100 + 12;
    if (m_codec[0].size() < capacity) m_codec[0].resize(capacity);
    // Maps the setting to zlib levels 1 to 9: 0 gives 1, 0.5 gives 5 (4.005 cut to 4, plus 1) and
    // 1 gives 9.
    const int strength = int(std::min(std::max(m_compressGTXQuality * 8.01f, 0.0f), 8.1f)) + 1;
    z_stream stream{};
    if (deflateInit(&stream, strength) != Z_OK) return false;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = m_codec[0].data();
    stream.avail_out = uInt(capacity);
    const int result = deflate(&stream, Z_FINISH);
    m_codecSize = stream.total_out;
    deflateEnd(&stream);
    // Data that grew are refused, and EncodeLevel then stores the level raw.
    return result == Z_STREAM_END && m_codecSize <= size;
}

bool TextManager::EncodeJpegLevel(const uint8_t* data, int width, int height, int bytesPerPixel)
{
    // Counts the halvings of width + height, so that small levels keep a higher quality. With
    // m_compressGTXQuality at 1, a 256x256 level has 9 shifts, t = 1 and a quality of about 20; a
    // 16x16 level has 5 shifts, t = 0.625 and about 50. A larger setting means stronger
    // compression here, as it does for deflate: at 0 the quality is 100.
    int shifts = 0;
    for (int sum = width + height; sum > 1; sum >>= 1) ++shifts;
    const float t = std::min(1.0f, std::max(0.0f, float(shifts) * 0.125f));
    float q = 100.0f * ((1.0f - t) + t * (0.2f + 0.8f * (1.0f - m_compressGTXQuality)));
    q = std::min(100.0f, std::max(0.0f, q));
    const size_t size = size_t(width) * height * bytesPerPixel;
    const size_t capacity = size * 105 / 100 + 1000;
    if (m_codec[0].size() < capacity) m_codec[0].resize(capacity);
    m_codecSize = CompressJpeg(data, width, height, bytesPerPixel, int(q), m_codec[0].data(), capacity);
    return m_codecSize > 0 && m_codecSize < size;
}

bool TextManager::EncodeLevel(CacheLevel& level, const uint8_t* data, int width, int height, int bytesPerPixel)
{
    const size_t size = size_t(width) * height * bytesPerPixel;
    // Starts as a raw level at the end of the data; a coding replaces this only when it succeeds,
    // so a failed one costs space but not the level.
    level = {kRaw, m_cacheHeader.dataEnd, uint32_t(size)};
    const uint8_t* bytes = data;
    // Both sides must reach the limit: at 16, a 32x16 level is coded and a 32x8 level stays raw.
    // Mode 1 is deflate and higher modes are JPEG, except that 4-byte pixels stay raw because the
    // JPEG path handles only 1 or 3 components.
    if (width >= m_compressGTXSize && height >= m_compressGTXSize && m_compressGTX > 0) {
        bool coded = false;
        if (m_compressGTX == 1) {
            coded = DeflateLevel(data, size);
            if (coded) level.coding = kDeflate;
        } else if (bytesPerPixel != 4) {
            coded = EncodeJpegLevel(data, width, height, bytesPerPixel);
            if (coded) level.coding = kJpeg;
        }
        if (coded) {
            bytes = m_codec[0].data();
            level.length = uint32_t(m_codecSize);
        }
    }
    if (int64_t(level.offset) + level.length > 0xFFFFFFFFll) return false;
    if (!WriteAt(level.offset, bytes, level.length)) return false;
    // Advances only after the write succeeded, so the next level follows directly.
    m_cacheHeader.dataEnd += level.length;
    return true;
}

void TextManager::WriteCache()
{
    if (!m_useGTX || !m_cacheFile) return;
    if (!m_cacheChanged || m_cacheReadOnly) {
        // Nothing stored this pass: the tables on disk are still right.
        sys::CloseFile(m_cacheFile);
        m_cacheFile = nullptr;
        m_cacheBefore = CacheState{};
        m_cacheReadOnly = false;
        return;
    }
    m_cacheChanged = false;
    CacheHeader& h = m_cacheHeader;
    h.time = uint32_t(std::time(nullptr));
    h.levelCount = uint32_t(m_cacheLevels.size());
    h.entryCount = uint32_t(m_cacheEntries.size());
    h.stringSize = uint32_t(m_cacheStrings.size());
    // The tables begin right behind the last level, which is the order ReadCache insists on: each
    // offset is the previous one plus the size of its table.
    h.levelOffset = h.dataEnd;
    h.entryOffset = h.levelOffset + kLevelBytes * h.levelCount;
    h.stringOffset = h.entryOffset + kEntryBytes * h.entryCount;

    // Zero-filled, so the unused bytes of the records have a fixed value.
    std::vector<uint8_t> tables(size_t(h.stringOffset - h.levelOffset) + h.stringSize, 0);
    for (size_t i = 0; i < m_cacheLevels.size(); ++i) {
        uint8_t* p = tables.data() + i * kLevelBytes;
        p[0] = m_cacheLevels[i].coding;
        PutLe32(p + 4, m_cacheLevels[i].offset);
        PutLe32(p + 8, m_cacheLevels[i].length);
    }
    for (size_t i = 0; i < m_cacheEntries.size(); ++i) {
        const CacheEntry& e = m_cacheEntries[i];
        uint8_t* p = tables.data() + (h.entryOffset - h.levelOffset) + i * kEntryBytes;
        p[0] = e.bytesPerPixel;
        p[2] = e.levelCount;
        PutLe32(p + 4, e.time);
        PutLe16(p + 8, e.width);
        PutLe16(p + 10, e.height);
        PutLe32(p + 12, e.nameOffset);
        PutLe32(p + 20, e.firstLevel);
    }
    if (!m_cacheStrings.empty())
        std::memcpy(tables.data() + (h.stringOffset - h.levelOffset), m_cacheStrings.data(), m_cacheStrings.size());
    uint8_t header[kHeaderBytes];
    std::memcpy(header, h.magic, 4);
    const uint32_t fields[] = {h.version,    h.time,        h.dataEnd,     h.levelCount,  h.entryCount,
                               h.stringSize, h.levelOffset, h.entryOffset, h.stringOffset};
    for (int i = 0; i < 9; ++i) PutLe32(header + 4 + 4 * i, fields[i]);
    // Levels and tables first and on the disk, the header last: until it is written the old
    // header still describes the old tables, which the new data did not overwrite. Any failed
    // write of the pass (the stream's error flag keeps one a later seek flushed) stops the header.
    if (std::ferror(m_cacheFile) || !WriteAt(h.levelOffset, tables.data(), tables.size()) ||
        !sys::FlushFile(m_cacheFile)) {
        DropCache("writing the tables");
        CloseCacheAfterFailure();
        return;
    }
    if (!WriteAt(0, header, sizeof header) || !sys::FlushFile(m_cacheFile)) {
        // The header may or may not have reached the file; either one describes whole tables,
        // but this run cannot tell which, so it goes on with the old.
        DropCache("writing the header");
        CloseCacheAfterFailure();
        return;
    }
    m_cacheBefore = CacheState{};
    // The header was flushed already, so a failing close is only reported and the new tables stay
    // in use.
    const bool closed = sys::CloseFile(m_cacheFile);
    m_cacheFile = nullptr;
    if (!closed) LogWarning("Texture cache %s: closing the file failed", CachePath().c_str());
}

// Fills `into` with exactly width * height * bytesPerPixel bytes or returns false, in which case
// part of it may have been written. Coded bytes go through m_codec[1], apart from the encoder's
// m_codec[0].
bool TextManager::DecodeCacheLevel(const CacheLevel& level, uint8_t* into, int width, int height, int bytesPerPixel)
{
    const size_t size = size_t(width) * height * bytesPerPixel;
    if (level.coding == kRaw) {
        if (level.length != size) return false;
        return std::fseek(m_cacheFile, long(level.offset), SEEK_SET) == 0 && ReadBytes(m_cacheFile, into, size);
    }
    if (m_codec[1].size() < level.length) m_codec[1].resize(level.length);
    if (std::fseek(m_cacheFile, long(level.offset), SEEK_SET) != 0 ||
        !ReadBytes(m_cacheFile, m_codec[1].data(), level.length))
        return false;
    if (level.coding == kDeflate) {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return false;
        stream.next_in = m_codec[1].data();
        stream.avail_in = uInt(level.length);
        stream.next_out = into;
        stream.avail_out = uInt(size);
        const int result = inflate(&stream, Z_FINISH);
        // The stream must end and fill the level exactly; avail_out stops a longer one at the end
        // of the buffer.
        const bool whole = result == Z_STREAM_END && stream.total_out == size;
        inflateEnd(&stream);
        return whole;
    }
    if (level.coding == kJpeg && bytesPerPixel != 4)
        return DecompressJpeg(m_codec[1].data(), level.length, width, height, bytesPerPixel, into);
    return false;
}

int TextManager::LoadFromCache(int listIndex, int frame, GTextureImage* image, const char* displayName)
{
    // The file is open only between OpenCache and WriteCache, so this works only during a load
    // pass.
    if (!m_useGTX || !m_cacheFile) return 0;
    const GTextureRecord& record = m_records[size_t(m_loadList[size_t(listIndex)].record)];
    const int f = m_frameSlots[size_t(record.firstFrameSlot + frame)];
    if (f < 0 || m_files[size_t(f)].cacheEntry < 0 || m_files[size_t(f)].cacheEntry >= int(m_cacheEntries.size()))
        return 0;
    const CacheEntry& e = m_cacheEntries[size_t(m_files[size_t(f)].cacheEntry)];
    int w = e.width, h = e.height;
    // At least the last level remains, however many halvings the limits ask for.
    const int skip = std::min(GetMipSkip(w, h, displayName), e.levelCount - 1);
    for (int s = 0; s < skip; ++s) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    const int bpp = e.bytesPerPixel;
    *image = GTextureImage{w, h, w, h, bpp, {}};
    const int64_t pixels = MipPixelsWithoutLast(w, h) + 1;
    LogRaport("Texture [%20s] ValidSize[%3dx%3d] MaxMemUsage16bits[%7d] MaxMemUsage24bits[%7d]",
              displayName ? displayName : "", w, h, int(std::min(bpp, 2) * pixels), int(bpp * pixels));
    // Sized at 4 bytes a pixel whatever the format; the buffer only grows, so it may be longer
    // than the chain in it.
    if (m_mipBuffer.size() < size_t(4 * pixels)) m_mipBuffer.resize(size_t(4 * pixels));
    uint8_t* out = m_mipBuffer.data();
    // Starts at the first level kept, for which w and h were halved above: 256x256 with a skip of
    // 2 reads levels 2 to 8, from 64x64 to 1x1, packed one after another.
    for (int k = skip; k < e.levelCount; ++k) {
        if (!DecodeCacheLevel(m_cacheLevels[e.firstLevel + size_t(k)], out, w, h, bpp)) {
            LogWarning("Texture cache: level %d of %s does not decode to %dx%d", k, m_files[size_t(f)].name.c_str(), w,
                       h);
            return 0;
        }
        out += size_t(w) * h * bpp;
        if (w == 1 && h == 1) break;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return 1;
}
