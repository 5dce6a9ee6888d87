/*
 * Turns texture names into ids and ids into renderer textures. A folder scan fills the file table
 * and the size list; between BeginRegistration and EndRegistration, GetTextureId adds records with
 * one or more frame slots. The outermost EndRegistration creates the renderer textures and loads
 * each frame, from the cache or from its image file, through the shared m_mipBuffer.
 * GetFrameTexture and GetBlendFrames then pick a frame by the simulation clock. ReleaseTextures
 * drops the records but keeps the file table, so names can be registered again.
 */
#include "render/image/TextManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "core/GSearchPaths.h"
#include "render/GRend.h"
#include "render/image/ImageFile.h"
#include "render/image/MipChain.h"
#include "render/image/TexturePrep.h"
#include "sys/SysFile.h"

namespace {

// Longest part of an animated name before '#' that is used. The frame-name buffer adds 16 bytes to
// it for the frame number and the terminator.
constexpr int kMaxBaseName = 251;
// Tied to the "%99s" in ReadSizeList: change both together, or the name buffer there no longer
// fits.
constexpr int kSizeListNameMax = 99;
constexpr int kPlaceholderSide = 64;
// The largest side a size list may ask for: a whole chain of it stays well within 32-bit sizes.
constexpr int kMaxTextureSide = 8192;

// Makes the keys of m_names and m_sizeList, so each lookup in them has to go through here. The
// cast matters because tolower is undefined for negative characters.
std::string Lower(const char* text)
{
    std::string s(text);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file that cannot be examined gets time 0, so it loses to a file of the same name with a later
// time.
int32_t FileTime(const char* path)
{
    struct stat st;
    if (stat(sys::ResolvePath(path).c_str(), &st) != 0) return 0;
    return int32_t(st.st_mtime);
}

int HalveSide(int side) { return std::max(1, side / 2); }

} // namespace

// Walks the texture folders on behalf of the manager.
class TextureFolderVisitor : public GSearchVisitor {
public:
    explicit TextureFolderVisitor(TextManager& manager) : manager_(manager) {}
    int Visit(const char* path, const char* name, const char* extension, const sys::DirEntry&) override
    {
        // Accepts the extension with or without its dot.
        const char* ext = extension[0] == '.' ? extension + 1 : extension;
        if (Lower(ext) == "dsc")
            manager_.ReadSizeList(path);
        else
            manager_.AddTextureFile(path, name, FileTime(path));
        return 1;
    }

private:
    TextManager& manager_;
};

TextManager::TextManager(GTextureOwner* owner) : m_owner(owner) {}

TextManager::~TextManager()
{
    if (m_cacheFile) std::fclose(m_cacheFile);
}

// May be null, with no owner or no active renderer, so the callers test the result before using
// it.
GRend* TextManager::Renderer() const { return m_owner ? m_owner->ActiveRenderer() : nullptr; }

int TextManager::StoredColours() const
{
    const GRend* rend = Renderer();
    return rend ? rend->StoredColours() : 1;
}

// Takes the current values as defaults, so a missing setting changes nothing. It also resets the
// registration counters, which is why ReleaseTextures calls it once the records are gone.
void TextManager::ReadConfig()
{
    m_passDepth = 0;
    m_firstNewRecord = 0;
    m_frameTotal = 0;
    if (!gc) return;   // no configuration store: the values stay
    GConfigBase& config = gc->config;
    int maxSize = config.GetInt("text", "maxSize", m_maxSize);
    if (maxSize <= 4) {
        maxSize = 4;
    } else {
        // Rounds down to a power of two: 1000 gives 512 and 1024 stays 1024. Comparing with half
        // the size keeps p from overflowing when the setting is very large.
        int p = 4;
        while (p <= maxSize / 2) p *= 2;
        maxSize = p;
    }
    m_maxSize = maxSize;
    m_useGTX = config.GetInt("text", "useGTX", m_useGTX);
    m_compressGTX = config.GetInt("text", "compressGTX", m_compressGTX);
    m_compressGTXQuality = config.GetFloat("text", "compressGTXQuality", m_compressGTXQuality);
    m_compressGTXSize = config.GetInt("text", "compressGTXSize", m_compressGTXSize);
    m_active = config.GetInt("text", "active", m_active);
}

int TextManager::ScanTextureFolders()
{
    // Both go together, because m_names holds indices into m_files.
    m_files.clear();
    m_names.clear();
    ForgetCache();
    // The cache is loaded before the folders are walked, so AddTextureFile can compare the time of
    // each file found with that of the cached texture.
    LoadCache();
    if (m_owner) {
        TextureFolderVisitor visitor(*this);
        m_owner->WalkTextureFolders(visitor);
    }
    return 1;
}

void TextManager::AddTextureFile(const char* path, const char* name, int32_t time)
{
    const std::string key = Lower(name);
    auto found = m_names.find(key);
    if (found != m_names.end()) {
        GTextureFile& file = m_files[size_t(found->second)];
        if (file.time >= time) {
            // The newest file of a name wins; a tie keeps the first. A texture read from the
            // cache keeps this image to fall back on.
            if (file.path.empty() && file.source.empty()) file.source = path;
            return;
        }
        // A newer file takes over. Its non-empty path makes LoadRecordTextures read the image
        // instead of the cache, and record -1 makes the next GetTextureId register it afresh.
        file.path = path;
        file.source = path;
        file.time = time;
        file.record = -1;
        return;
    }
    // The index is taken before the push, when the size still equals the new entry's position.
    m_names[key] = int(m_files.size());
    m_files.push_back(GTextureFile{path, name, -1, time, -1, path});
}

// Each line holds a name and optionally a width, a height and a format. A later line for the same
// name, in whatever case, replaces the earlier one.
void TextManager::ReadSizeList(const char* path)
{
    FILE* file = sys::OpenFile(path, "r");
    if (!file) return;
    char line[512];
    int number = 0;
    while (std::fgets(line, sizeof line, file)) {
        ++number;
        // A name longer than the size list allows would not fit its entry: skip the line.
        const char* start = line;
        while (*start && std::isspace(static_cast<unsigned char>(*start))) ++start;
        size_t nameLength = 0;
        while (start[nameLength] && !std::isspace(static_cast<unsigned char>(start[nameLength]))) ++nameLength;
        if (nameLength == 0) continue;
        if (nameLength > size_t(kSizeListNameMax)) {
            LogWarning("Size list %s line %d: texture name longer than %d characters; line skipped", path, number,
                       kSizeListNameMax);
            continue;
        }
        char name[kSizeListNameMax + 1];
        GTextureSizeEntry entry;
        const int fields = std::sscanf(start, "%99s %d %d %d", name, &entry.width, &entry.height, &entry.format);
        if (fields < 1) continue;
        // "wall 256" means 256 x 256 with format -1, while "wall 256 128" sets both sides.
        if (fields == 2) entry.height = entry.width;
        if (fields < 4) entry.format = -1;
        // No target larger than the renderer could take: keeps every buffer size within 32 bits.
        for (int32_t* side : {&entry.width, &entry.height})
            if (*side > kMaxTextureSide) *side = kMaxTextureSide;
        m_sizeList[Lower(name)] = entry;
    }
    std::fclose(file);
}

int TextManager::FindFile(const char* name) const
{
    auto found = m_names.find(Lower(name));
    return found == m_names.end() ? -1 : found->second;
}

// Null for an unknown name and also for a texture whose path is empty, as with one held only in
// the cache. The pointer lasts only as long as the file entry and its path stay unchanged.
const char* TextManager::GetTexturePath(const char* name) const
{
    const int f = name ? FindFile(name) : -1;
    if (f < 0 || m_files[size_t(f)].path.empty()) return nullptr;
    return m_files[size_t(f)].path.c_str();
}

const GTextureRecord* TextManager::Record(int id) const
{
    return id >= 0 && id < int(m_records.size()) ? &m_records[size_t(id)] : nullptr;
}

// The two arrays grow in step, so a frame has the same index in both. The texture stays 0 until
// EndRegistration lets the renderer create it.
int TextManager::AppendFrame(int slot)
{
    m_frameTextures.push_back(0);
    m_frameSlots.push_back(slot);
    return int(m_frameSlots.size()) - 1;
}

// Calls may nest, and each needs its own EndRegistration. The first pass puts a placeholder record
// at id 0, the value GetTextureId returns on failure, so a missing texture still has something to
// show. Its slot of -1 leads LoadRecordTextures to the checkerboard.
void TextManager::BeginRegistration()
{
    m_passDepth = m_passDepth <= 0 ? 1 : m_passDepth + 1;
    if (m_passDepth != 1 || m_firstNewRecord != 0) return;
    GTextureRecord placeholder{};
    placeholder.frameCount = 1;
    placeholder.file = -1;
    placeholder.firstFrameSlot = int(m_frameSlots.size());
    m_records.push_back(placeholder);
    AppendFrame(-1);
}

// Returns the id of a still texture, or of an animation when the name contains '#'. A name already
// registered gets its existing id and one more registration; its first kind, flags and rate
// remain.
int TextManager::GetTextureId(const char* name, int kind, int flags)
{
    if (m_passDepth <= 0) {
        LogRaport("##TextManager not started");
        return 0;
    }
    if (!name) {
        LogRaport("bad texture nameA ");
        return 0;
    }
    if (!*name) return 0;

    GTextureRecord record{};
    record.kind = kind;
    // Flag bits 4 and 8 switch wrapping off along u and v; without them the texture wraps.
    record.wrapU = (flags & 4) ? 0 : 1;
    record.wrapV = (flags & 8) ? 0 : 1;
    record.registrations = 1;

    const char* hash = std::strchr(name, '#');
    if (!hash) {
        const int f = FindFile(name);
        if (f < 0) {
            LogRaport("Cannot find texture %s", name);
            return 0;
        }
        GTextureFile& file = m_files[size_t(f)];
        // Looked up by file and not by the given spelling, so names differing only in case share
        // one record.
        if (file.record >= 0) {
            ++m_records[size_t(file.record)].registrations;
            return file.record;
        }
        record.firstFrameSlot = int(m_frameSlots.size());
        record.frameCount = 1;
        record.file = f;
        record.rate = 30.0f;
        const int id = int(m_records.size());
        m_records.push_back(record);
        AppendFrame(f);
        file.record = id;
        return id;
    }

    // In "fire#f12" the base is "fire", 'f' asks for back-and-forth play and 12 is the rate; the
    // frames are fire0000, fire0001 and so on.
    const std::string base(name, size_t(std::min<ptrdiff_t>(hash - name, kMaxBaseName)));
    const char* rateText = hash + 1;
    int pingPong = 0;
    if (*rateText == 'f' || *rateText == 'F') {
        pingPong = 1;
        ++rateText;
    }
    float rate = 30.0f;
    int consumed = 0;
    // %n stores how many characters the number took without adding to the result, so a second '#'
    // can be looked for right behind it.
    if (std::sscanf(rateText, "%f%n", &rate, &consumed) >= 1) {
        if (!(rate >= 0.02f)) rate = 0.02f;   // a nan clamps low too
        if (rate > 50.0f) rate = 50.0f;
        if (rateText[consumed] == '#') {
            float exact = 0.0f;
            // The number after a second '#' replaces the rate without the limits above, so
            // GetFrameTexture and GetBlendFrames must cope with extreme values.
            if (std::sscanf(rateText + consumed + 1, "%f", &exact) == 1) rate = exact;
        }
    } else {
        rate = 30.0f;
    }

    char frameName[kMaxBaseName + 16];
    std::snprintf(frameName, sizeof frameName, "%s%04d", base.c_str(), 0);
    const int first = FindFile(frameName);
    if (first < 0) {
        LogWarning("Cannot find texture %s", name);
        return 0;
    }
    if (m_files[size_t(first)].record >= 0) {
        const int id = m_files[size_t(first)].record;
        ++m_records[size_t(id)].registrations;
        return id;
    }
    const int id = int(m_records.size());
    record.firstFrameSlot = int(m_frameSlots.size());
    record.frameCount = 0;
    record.file = first;
    record.rate = rate;
    record.pingPong = pingPong;
    // Stops at the first missing number: files 0000, 0001 and 0003 give two frames. The slots are
    // appended without interruption, because a record stores only its first slot and a count.
    for (int k = 0;; ++k) {
        std::snprintf(frameName, sizeof frameName, "%s%04d", base.c_str(), k);
        const int f = FindFile(frameName);
        if (f < 0) break;
        AppendFrame(f);
        ++record.frameCount;
        // Each frame's file points back to the record, so asking for that file by name returns the
        // animation's id.
        m_files[size_t(f)].record = id;
    }
    // Pushed after the loop, when the frame count is complete. Nothing else adds records in
    // between, so the id taken above is still right.
    m_records.push_back(record);
    return id;
}

// Only the call that closes the outermost pass acts. With `load` it creates and fills the textures
// of the new records, without it the new records are taken back. Returns 1 when loading ran to the
// end or there was nothing new, otherwise 0.
int TextManager::EndRegistration(int load)
{
    if (m_passDepth <= 0) return 0;
    if (--m_passDepth > 0) return 0;
    LogRaport("Text 0");
    const int recordCount = int(m_records.size());
    if (m_firstNewRecord >= recordCount) return 1;

    if (!load) {
        // Records take their slots in order, so cutting at the first slot of the first new record
        // removes exactly the slots of this pass. The files are detached first, while the slots
        // still say which ones they are.
        const int cutSlot = m_records[size_t(m_firstNewRecord)].firstFrameSlot;
        for (int r = m_firstNewRecord; r < recordCount; ++r) {
            const GTextureRecord& rec = m_records[size_t(r)];
            for (int i = 0; i < rec.frameCount; ++i) {
                const int f = m_frameSlots[size_t(rec.firstFrameSlot + i)];
                if (f >= 0) m_files[size_t(f)].record = -1;
            }
        }
        m_frameSlots.resize(size_t(cutSlot));
        m_frameTextures.resize(size_t(cutSlot));
        m_records.resize(size_t(m_firstNewRecord));
        return 0;
    }

    int newFrames = 0;
    for (int r = m_firstNewRecord; r < recordCount; ++r) newFrames += m_records[size_t(r)].frameCount;
    // m_frameTotal still counts the frames of earlier passes here, so it is the index of the first
    // texture to create.
    if (GRend* rend = Renderer(); rend && newFrames > 0)
        rend->CreateTextures(m_frameTextures.data() + m_frameTotal, 4000, newFrames);

    m_loadList.clear();
    for (int r = m_firstNewRecord; r < recordCount; ++r) {
        // A running sum: new records of 1, 4 and 1 frames start at 0, 1 and 5 in a first pass.
        m_records[size_t(r)].firstFrameTexture = m_frameTotal;
        m_loadList.push_back({r, m_frameTotal});
        m_frameTotal += m_records[size_t(r)].frameCount;
    }

    LogRaport("Text 1");
    // Open before the loop, since LoadRecordTextures stores into the cache only while m_cacheFile
    // is set.
    OpenCache();
    const int n = int(m_loadList.size());
    bool stopped = false;
    for (int j = 0; j < n; ++j) {
        const GTextureRecord& rec = m_records[size_t(m_loadList[size_t(j)].record)];
        // The first frame's file name stands for the whole record, both in the progress text and
        // in the size-list lookups for all of its frames.
        const std::string displayName = rec.file >= 0 ? m_files[size_t(rec.file)].name : std::string();
        if (!displayName.empty() && m_progress) {
            // The last item gives 1; a single item gives 0, which avoids dividing by zero.
            const float fraction = n > 1 ? float(j) / float(n - 1) : 0.0f;
            if (m_progress->ShowsScreen() || j % 4 == 0) {
                char text[300];
                std::snprintf(text, sizeof text, "texture: %s", displayName.c_str());
                // A zero answer stops loading. The clean-up below still runs, and the remaining
                // records stay registered without having their images uploaded.
                if (!m_progress->Progress(text, fraction)) {
                    stopped = true;
                    break;
                }
            }
        }
        LoadRecordTextures(j, displayName);
    }

    WriteCache();
    m_loadList.clear();
    m_loadList.shrink_to_fit();
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<uint8_t>().swap(m_mipBuffer);
    std::vector<uint8_t>().swap(m_imageBuffer);

    LogRaport("Text 4");
    if (m_progress) m_progress->Progress("Everyting loaded", -1.0f);
    LogRaport("#######################################");
    LogRaport("## Used memory %d", Renderer() ? Renderer()->GetTextureMemoryUsed() : 0);
    LogRaport("#######################################");
    // Marks these records as done, so the next pass creates and loads only what is added after
    // them.
    m_firstNewRecord = int(m_records.size());
    return stopped ? 0 : 1;
}

// Only grows, so one buffer serves texture after texture. Growing can move it: take data() after
// this call, not before.
void TextManager::GrowMip(size_t bytes)
{
    if (m_mipBuffer.size() < bytes) m_mipBuffer.resize(bytes);
}

// Fills m_mipBuffer for one frame at a time and uploads it before the next frame overwrites it. An
// empty path means the texture is expected in the cache; otherwise its image file is read, and
// when neither works the placeholder takes its place.
bool TextManager::LoadRecordTextures(int listIndex, const std::string& displayName)
{
    const LoadItem item = m_loadList[size_t(listIndex)];
    GTextureRecord& record = m_records[size_t(item.record)];
    for (int i = 0; i < record.frameCount; ++i) {
        const int f = m_frameSlots[size_t(record.firstFrameSlot + i)];
        GTextureImage image{};
        bool fromCache = false;
        if (f >= 0 && m_files[size_t(f)].path.empty()) {
            fromCache = LoadFromCache(listIndex, i, &image, displayName.c_str());
            // The cache lost it (a failed write dropped its entry): its image file still has it.
            if (!fromCache && !m_files[size_t(f)].source.empty()) m_files[size_t(f)].path = m_files[size_t(f)].source;
        }
        if (!fromCache && f >= 0 && !m_files[size_t(f)].path.empty()) {
            if (LoadImageTexture(&image, record, m_files[size_t(f)], displayName.c_str())) {
                // Stored before levels are dropped, so the cache receives the full chain whatever
                // size limits apply at the moment.
                if (m_cacheFile) StoreInCache(m_files[size_t(f)], image, m_mipBuffer.data());
                const int skip = GetMipSkip(image.width, image.height, displayName.c_str());
                if (skip > 0) {
                    size_t offset = 0;
                    for (int s = 0; s < skip; ++s) {
                        // Adds up the bytes of the levels to drop: skipping one level of a 256 x
                        // 256 image with 3 bytes per pixel moves the start by 196608 bytes and
                        // leaves 128 x 128.
                        offset += size_t(image.width) * image.height * image.pixelType;
                        image.width = HalveSide(image.width);
                        image.height = HalveSide(image.height);
                    }
                    const size_t rest = size_t(MipPixelsWithoutLast(image.width, image.height) + 1) * image.pixelType;
                    // The remaining levels move to the front, where the upload expects the largest
                    // one. Source and destination can overlap, hence memmove.
                    std::memmove(m_mipBuffer.data(), m_mipBuffer.data() + offset, rest);
                }
            } else {
                LoadPlaceholder(f, &image, record);
            }
        } else if (!fromCache) {
            LoadPlaceholder(f, &image, record);
        }
        if (GRend* rend = Renderer())
            rend->UploadTextureLevels(m_frameTextures[size_t(item.firstFrameTexture + i)], &record, &image,
                                      m_mipBuffer.data());
    }
    return true;
}

void TextManager::LoadPlaceholder(int fileIndex, GTextureImage* image, GTextureRecord& record)
{
    if (fileIndex >= 0) {
        GTextureFile& file = m_files[size_t(fileIndex)];
        LogWarning("Cannot load texture %s", file.path.empty() ? file.name.c_str() : file.path.c_str());
        // Clearing the failed path keeps it from being tried again. A source that differs from it
        // is kept and can still be used on a later load.
        if (file.path == file.source) file.source.clear();
        file.path.clear();
    }
    *image = GTextureImage{kPlaceholderSide, kPlaceholderSide, kPlaceholderSide, kPlaceholderSide, 4, {}};
    // The extra pixel is the last, 1 x 1 level, which the count leaves out.
    GrowMip(size_t(MipPixelsWithoutLast(kPlaceholderSide, kPlaceholderSide) + 1) * 4);
    for (int y = 0; y < kPlaceholderSide; ++y)
        for (int x = 0; x < kPlaceholderSide; ++x) {
            // Squares of 8 pixels: (0, 0) is black, (8, 0) white and (8, 8) black again.
            const uint8_t v = ((x ^ y) & 8) ? 255 : 0;
            uint8_t* p = m_mipBuffer.data() + (size_t(y) * kPlaceholderSide + x) * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    // Set on the record, so one failed frame makes the whole animation wrap.
    record.wrapU = 1;
    record.wrapV = 1;
    BuildMipChainRGBA(m_mipBuffer.data(), kPlaceholderSide, kPlaceholderSide, 0);
}

// Counts the largest levels to leave out until both sides fit the renderer's limits, the size-list
// entry and m_maxSize. 1024 x 256 with limits of 256 skips two levels and gives 256 x 64.
int TextManager::GetMipSkip(int width, int height, const char* name)
{
    int limitW = width, limitH = height;
    if (GRend* rend = Renderer()) rend->ClampTextureSize(&limitW, &limitH);
    if (name) {
        auto found = m_sizeList.find(Lower(name));
        if (found != m_sizeList.end()) {
            // A side of zero or less in the size list sets no limit.
            if (found->second.width > 0) limitW = std::min(limitW, int(found->second.width));
            if (found->second.height > 0) limitH = std::min(limitH, int(found->second.height));
        }
    }
    limitW = std::min(limitW, m_maxSize);
    limitH = std::min(limitH, m_maxSize);
    int skip = 0;
    // Ends at 1 x 1 even if a limit is below 1, since there is no smaller level.
    while ((width > limitW || height > limitH) && (width > 1 || height > 1)) {
        width >>= 1;
        height >>= 1;
        ++skip;
    }
    return skip;
}

int TextManager::ResolveFrame(const GTextureRecord& record, int frame) const
{
    const int n = std::max(record.frameCount, 1);
    frame %= n;
    // In C++ the remainder keeps the sign of the frame: with four frames, -1 becomes 3.
    if (frame < 0) frame += n;
    const size_t index = size_t(record.firstFrameTexture + frame);
    return index < m_frameTextures.size() ? m_frameTextures[index] : 0;
}

int TextManager::GetFrameTexture(int id, float phase, float speed)
{
    const GTextureRecord* record = Record(id);
    if (!record) return 0;
    const int n = record->frameCount;
    if (n <= 1) return ResolveFrame(*record, 0);
    const float clock = m_owner ? m_owner->SimulationClock() : 0.0f;
    // Position in frames. The phase counts whole cycles: clock 2.5 at rate 10 and speed 1, phase
    // 0.25 and four frames give 25 + 1 = 26, which is frame 2.
    const float x = (clock - record->startTime) * record->rate * speed + (phase + record->phaseOffset) * float(n);
    // A rate that is not a finite number (a second '#' may give one) shows the first frame.
    if (!std::isfinite(x) || std::fabs(x) > 1.0e9f) return ResolveFrame(*record, 0);
    const int k = int(x);
    int frame;
    if (record->pingPong) {
        // Four frames play as 0, 1, 2, 3, 3, 2, 1, 0, so both end frames show twice in a row.
        int m = k % (2 * n);
        if (m < 0) m += 2 * n;
        frame = m < n ? m : 2 * n - m - 1;
    } else {
        frame = k;
    }
    return ResolveFrame(*record, frame);
}

// Gives two neighbouring frames and how far to blend from one to the other. The three output
// pointers must be valid, as they are written even for an unknown id. Phase, speed and
// back-and-forth play have no part here.
int TextManager::GetBlendFrames(int id, int* current, int* next, float* fraction)
{
    const GTextureRecord* record = Record(id);
    *current = *next = 0;
    *fraction = 0.0f;
    if (!record) return 0;
    const float clock = m_owner ? m_owner->SimulationClock() : 0.0f;
    const float x = (clock - record->startTime) * record->rate;
    // Also keeps the conversion to int defined, as it would not be for a huge or non-finite value.
    if (!std::isfinite(x) || std::fabs(x) > 1.0e9f) {
        *current = *next = ResolveFrame(*record, 0);
        return *current;
    }
    // With four frames, x = 3.25 gives current 3, next 0 and fraction 0.25, so the end blends into
    // the start.
    const int k = int(x);
    *fraction = x - float(k);
    *current = ResolveFrame(*record, k);
    *next = ResolveFrame(*record, k + 1);
    return *current;
}

void TextManager::ReleaseTextures()
{
    // Must come first, while m_frameTextures still holds the names the renderer needs for
    // deleting.
    if (GRend* rend = Renderer(); rend && !m_frameTextures.empty())
        rend->DeleteTextures(m_frameTextures.data(), int(m_frameTextures.size()));
    m_frameTotal = 0;
    m_frameSlots.clear();
    m_frameTextures.clear();
    m_records.clear();
    m_firstNewRecord = 0;
    m_loadList.clear();
    // Otherwise GetTextureId would return ids of records that no longer exist.
    for (GTextureFile& file : m_files) file.record = -1;
    ReadConfig();
}

// Empties only the file table and the cache data; records and renderer textures are left to
// ReleaseTextures.
void TextManager::Clear()
{
    m_files.clear();
    m_names.clear();
    ForgetCache();
}

// Loads an image into m_imageBuffer with 1, 3 or 4 bytes per pixel and its original size. Returns
// 0 without touching the buffer when the file cannot be read.
int TextManager::ReadImage(GTextureImage* image, const GTextureRecord& record, const GTextureFile& file)
{
    uint8_t palette[kImagePaletteBytes] = {};
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, b = 0;
    if (file.path.empty() || !LoadImageFile(file.path.c_str(), palette, &pixels, 0, &w, &h, &b, 0)) return 0;
    // Copied into a vector so that the loader's array can be freed at once and the returns below
    // need no clean-up.
    std::vector<uint8_t> owned(pixels, pixels + size_t(w) * h * b);
    delete[] pixels;
    const size_t count = size_t(w) * h;

    if (b == 1) {
        PaletteToLuminance(owned.data(), count, palette);
    } else if (b == 2) {
        // Two-byte pixels are widened here, so the steps that follow need not handle them.
        std::vector<uint8_t> bgr(count * 3);
        Rgb565ToBgr(owned.data(), count, bgr.data());
        owned.swap(bgr);
        b = 3;
    }
    // Kind 1 wants a single value per pixel, so colour images are reduced.
    if (b == 3 && record.kind == 1) {
        b = ConvertTextureFormat(owned.data(), count, 3, 1);
        owned.resize(count);
    }
    if (b == 4 && record.kind != 7 && !(record.kind == 6 && StoredColours() == 1)) {
        DivideColoursByAlpha(owned.data(), count);
        BleedColours(owned.data(), w, h);
    }
    *image = GTextureImage{w, h, w, h, b, {}};
    // Room for four bytes per pixel whatever the format, because LoadImageTexture may convert the
    // pixels in place to a wider one.
    if (m_imageBuffer.size() < 4 * count) m_imageBuffer.resize(4 * count);
    std::memcpy(m_imageBuffer.data(), owned.data(), count * size_t(b));
    return 1;
}

// Leaves the finished mip chain in m_mipBuffer: read, convert, resize, swap channels, build
// levels. Each step works on the result of the one before, and the levels come last because they
// are computed from the largest one.
int TextManager::LoadImageTexture(GTextureImage* image, const GTextureRecord& record, const GTextureFile& file,
                                  const char* displayName)
{
    if (!ReadImage(image, record, file)) return 0;
    const int w = image->sourceWidth, h = image->sourceHeight;
    int b = image->pixelType;
    int targetW = w, targetH = h;
    auto found = displayName ? m_sizeList.find(Lower(displayName)) : m_sizeList.end();
    if (found != m_sizeList.end()) {
        if (found->second.width > 0) targetW = found->second.width;
        if (found->second.height > 0) targetH = found->second.height;
        // Converts at the source size, before resampling, and updates b, on which the sizes and
        // calls below depend.
        b = ConvertTextureFormat(m_imageBuffer.data(), size_t(w) * h, b, found->second.format);
    }
    // Adjusts the wanted size in place, so from here on only targetW and targetH describe the
    // largest level.
    TextureSize(&targetW, &targetH);
    const int64_t levels = MipPixelsWithoutLast(targetW, targetH);
    LogRaport("Texture [%20s] Size[%3dx%3d] ValidSize[%3dx%3d] MaxMemUsage16bits[%7d] MaxMemUsage24bits[%7d]",
              displayName ? displayName : "", w, h, targetW, targetH, int(std::min(b, 2) * (levels + 1)),
              int(b * (levels + 1)));
    // Sized for four bytes per pixel even if b is smaller, with one pixel added for the last
    // level.
    GrowMip(size_t(4 * (levels + 1)));
    if (targetW == w && targetH == h)
        std::memcpy(m_mipBuffer.data(), m_imageBuffer.data(), size_t(w) * h * b);
    else
        ResampleTexture(m_imageBuffer.data(), w, h, b, m_mipBuffer.data(), targetW, targetH);
    SwapRedBlue(m_mipBuffer.data(), size_t(targetW) * targetH, b);
    BuildTextureMips(m_mipBuffer.data(), targetW, targetH, b, record.kind);
    *image = GTextureImage{w, h, targetW, targetH, b, {}};
    return 1;
}
