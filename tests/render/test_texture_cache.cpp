#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TextureTestSupport.h"
#include "kdata/KTextureCache.h"
#include "support/TestSupport.h"
#include "sys/SysFile.h"

namespace {

using namespace texturetest;

std::vector<uint8_t> Bytes(const std::string& path)
{
    const std::string text = testsupport::ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

uint32_t TimeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint32_t(st.st_mtime) : 0;
}

class TextureCacheTest : public TextManagerTest {
protected:
    // One load pass registering `names`; returns their ids.
    std::vector<int> Load(TextManager& manager, const std::vector<std::string>& names, int kind = 0)
    {
        std::vector<int> ids;
        manager.BeginRegistration();
        for (const std::string& n : names) ids.push_back(manager.GetTextureId(n.c_str(), kind, 0));
        EXPECT_EQ(manager.EndRegistration(1), 1);
        return ids;
    }
    const TextureRend::Upload& Uploaded(TextManager& manager, int id)
    {
        const TextureRend::Upload* u = rend.Find(manager.GetFrameTexture(id, 0, 0));
        EXPECT_NE(u, nullptr);
        static TextureRend::Upload none{};
        return u ? *u : none;
    }
    // The coding of level `k` of directory entry `entry`.
    static int Coding(const std::vector<uint8_t>& cache, int entry, int k)
    {
        const uint32_t dir = kdata::CacheField(cache, 32) + 24u * uint32_t(entry);
        const uint32_t first = kdata::CacheField(cache, dir + 20);
        return cache[kdata::CacheField(cache, 28) + 12u * (first + uint32_t(k))];
    }
};

TEST_F(TextureCacheTest, AFreshCacheOfOneSmallTextureIsExactlyLaidOut)
{
    const std::string image = Write("ab", kdata::SolidTexture(2, 2, 0xFF010203));
    const uint32_t t = TimeOf(image);
    Start();
    Load(textures, {"ab"});
    const std::vector<uint8_t> c = Bytes(cachePath);
    ASSERT_EQ(c.size(), 106u);
    EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "TEXT");
    const uint32_t header[] = {200, 55, 2, 1, 3, 55, 79, 103};   // version, then from data end on
    EXPECT_EQ(kdata::CacheField(c, 4), header[0]);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(kdata::CacheField(c, 8 + 4 * size_t(i)), header[i]) << "field " << i;
    // Raw levels: 2x2 then 1x1, red first.
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 40, c.begin() + 43), (std::vector<uint8_t>{1, 2, 3}));
    const uint32_t records[2][3] = {{0, 40, 12}, {0, 52, 3}};
    for (int r = 0; r < 2; ++r)
        for (int f = 0; f < 3; ++f) EXPECT_EQ(kdata::CacheField(c, 55 + 12 * size_t(r) + 4 * size_t(f)) & (f ? ~0u : 0xFFu), records[r][f]);
    const std::vector<uint8_t> entry(c.begin() + 79, c.begin() + 103);
    EXPECT_EQ(entry[0], 3);
    EXPECT_EQ(entry[2], 2);
    EXPECT_EQ(kdata::CacheField(c, 79 + 4), t);
    EXPECT_EQ(kdata::CacheField(c, 79 + 8), 0x00020002u);
    EXPECT_EQ(kdata::CacheField(c, 79 + 12), 0u);
    EXPECT_EQ(kdata::CacheField(c, 79 + 20), 0u);
    EXPECT_EQ(std::string(c.begin() + 103, c.end()), std::string("ab\0", 3));
    // The texture is now read from the cache, not from its image.
    EXPECT_EQ(textures.GetTexturePath("ab"), nullptr);
}

TEST_F(TextureCacheTest, SecondPassExtendsTheCacheAndBothReadBack)
{
    Write("ab", kdata::SolidTexture(2, 2, 0xFF010203));
    Write("cd", kdata::SolidTexture(4, 4, 0xFF405060));
    Start();
    Load(textures, {"ab"});
    const size_t firstSize = Bytes(cachePath).size();
    Load(textures, {"cd"});
    const std::vector<uint8_t> c = Bytes(cachePath);
    // The new levels lie after the old file's end; the old tables stay as dead space.
    EXPECT_EQ(kdata::CacheField(c, 12) - 4 * 4 * 3 - 2 * 2 * 3 - 3, firstSize);
    EXPECT_EQ(kdata::CacheField(c, 20), 2u);

    // A new run knows both from the cache alone.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TextManager later(&owner);
    later.ReadConfig();
    later.ScanTextureFolders();
    const std::vector<int> ids = Load(later, {"ab", "cd"});
    EXPECT_EQ(Uploaded(later, ids[0]).level0[0], 0x01);
    EXPECT_EQ(Uploaded(later, ids[1]).image.width, 4);
    EXPECT_EQ(Uploaded(later, ids[1]).level0[0], 0x40);
    EXPECT_EQ(Warnings().find("Cannot load"), std::string::npos);
}

TEST_F(TextureCacheTest, ANewerImageReplacesItsEntry)
{
    const std::string image = Write("ab", kdata::SolidTexture(2, 2, 0xFF010203));
    Start();
    Load(textures, {"ab"});
    textures.ReleaseTextures();
    // Same time: the cache serves.
    Start();
    EXPECT_EQ(textures.GetTexturePath("ab"), nullptr);
    Write("ab", kdata::SolidTexture(2, 2, 0xFF0A0B0C));
    std::filesystem::last_write_time(image, std::filesystem::file_time_type::clock::now() + std::chrono::hours(2));
    Start();
    ASSERT_NE(textures.GetTexturePath("ab"), nullptr);
    const int id = Load(textures, {"ab"})[0];
    EXPECT_EQ(Uploaded(textures, id).level0[0], 0x0A);
    const std::vector<uint8_t> c = Bytes(cachePath);
    EXPECT_EQ(kdata::CacheField(c, 20), 1u);   // one entry, rewritten
    EXPECT_EQ(kdata::CacheField(c, 16), 2u);   // its two levels, the old ones dropped
    TextManager later(&owner);
    later.ReadConfig();
    std::filesystem::remove(image);
    later.ScanTextureFolders();
    EXPECT_EQ(Uploaded(later, Load(later, {"ab"})[0]).level0[0], 0x0A);
}

TEST_F(TextureCacheTest, CodingsFollowTheSettings)
{
    auto pattern = [](int x, int y) { return 0xFF000000u | uint32_t((x * 8) << 16) | uint32_t((y * 8) << 8) | uint32_t(x ^ y); };
    Write("rgb", kdata::DrawTexture(32, 32, 3, pattern));
    Write("rgba", kdata::DrawTexture(32, 32, 4, pattern));
    gc->config.SetInt("text", "compressGTX", 2);
    Start();
    const std::vector<int> fromImages = Load(textures, {"rgb", "rgba"});
    const std::vector<uint8_t> c = Bytes(cachePath);
    EXPECT_EQ(Coding(c, 0, 0), 2);   // JPEG
    EXPECT_EQ(Coding(c, 1, 0), 0);   // RGBA stays raw
    EXPECT_EQ(Coding(c, 0, 1), 2);   // 16x16: not below compressGTXSize
    EXPECT_EQ(Coding(c, 0, 2), 0);   // 8x8: below it, raw
    // Texels from the cache come within a tolerance of those from the image.
    TextManager later(&owner);
    later.ReadConfig();
    later.ScanTextureFolders();
    const std::vector<int> fromCache = Load(later, {"rgb", "rgba"});
    const auto& a = Uploaded(textures, fromImages[0]).level0;
    const auto& b = Uploaded(later, fromCache[0]).level0;
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    EXPECT_LE(worst, 48);
    EXPECT_EQ(Uploaded(textures, fromImages[1]).level0, Uploaded(later, fromCache[1]).level0);
}

TEST_F(TextureCacheTest, DeflatedLevelsReadBackExactly)
{
    Write("stripes", kdata::DrawTexture(64, 64, 3, [](int x, int) { return (x & 4) ? 0xFFFFFFFFu : 0xFF102030u; }));
    gc->config.SetInt("text", "compressGTX", 1);
    Start();
    const int first = Load(textures, {"stripes"})[0];
    const std::vector<uint8_t> c = Bytes(cachePath);
    EXPECT_EQ(Coding(c, 0, 0), 1);
    EXPECT_EQ(Coding(c, 0, 4), 0);   // 4x4: below compressGTXSize, raw
    TextManager later(&owner);
    later.ReadConfig();
    later.ScanTextureFolders();
    const int again = Load(later, {"stripes"})[0];
    EXPECT_EQ(Uploaded(textures, first).level0, Uploaded(later, again).level0);
}

// Levels the writer stored deflated or JPEG-coded read back: deflate exactly, JPEG close to the
// pixels described (a smooth picture at a high quality).
TEST_F(TextureCacheTest, CodedLevelsOfTheWriterReadBack)
{
    auto gradient = [](int side, int bytes) {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint8_t rgb[4] = {uint8_t(40 + 5 * x), uint8_t(200 - 4 * y), uint8_t(90 + 2 * (x + y)), uint8_t(8 * x)};
                pixels.insert(pixels.end(), rgb, rgb + bytes);
            }
        return pixels;
    };
    kdata::CachedTextureDesc rgb{"rgb", 3, 32, 32, 5, gradient(32, 3), {}};
    rgb.coding = kdata::kCacheJpeg;
    rgb.jpegQuality = 95;
    kdata::CachedTextureDesc grey{"grey", 1, 32, 32, 5, gradient(32, 1), {}};
    grey.coding = kdata::kCacheJpeg;
    grey.jpegQuality = 95;
    kdata::CachedTextureDesc packed{"packed", 4, 32, 32, 5, gradient(32, 4), {}};
    packed.coding = kdata::kCacheDeflate;
    const std::vector<uint8_t> cache = kdata::BuildTextureCache({rgb, grey, packed});
    EXPECT_EQ(Coding(cache, 0, 0), 2);
    EXPECT_EQ(Coding(cache, 1, 0), 2);
    EXPECT_EQ(Coding(cache, 2, 0), 1);
    ASSERT_TRUE(kdata::WriteBytesFile(cachePath, cache));

    Start();
    const std::vector<int> ids = Load(textures, {"rgb", "grey", "packed"});
    for (size_t i : {size_t(0), size_t(1)}) {
        const kdata::CachedTextureDesc& d = i == 0 ? rgb : grey;
        const auto& level0 = Uploaded(textures, ids[i]).level0;
        ASSERT_EQ(level0.size(), d.level0.size()) << d.name;
        int worst = 0;
        for (size_t k = 0; k < level0.size(); ++k) worst = std::max(worst, std::abs(int(level0[k]) - int(d.level0[k])));
        EXPECT_LE(worst, 8) << d.name;
    }
    EXPECT_EQ(Uploaded(textures, ids[2]).level0, packed.level0);
    EXPECT_EQ(Warnings().find("does not decode"), std::string::npos);
}

// A JPEG level that does not decode to its level's size fails its frame: the checkerboard.
TEST_F(TextureCacheTest, JpegLevelsOfAnotherSizeOrNoPictureFailTheirFrame)
{
    const std::vector<uint8_t> small(16 * 16 * 3, 128);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a smaller picture", kdata::EncodeJpeg(small.data(), 16, 16, 3, 90)},
        {"no picture", std::vector<uint8_t>(300, 0x5A)},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        // Level 0 holds the bytes as they are; its coding then says JPEG.
        kdata::CachedTextureDesc big{"big", 3, 32, 32, 5, std::vector<uint8_t>(32 * 32 * 3, 200), {c.bytes}};
        std::vector<uint8_t> cache = kdata::BuildTextureCache({big});
        cache[kdata::CacheField(cache, 28)] = 2;
        ASSERT_TRUE(kdata::WriteBytesFile(cachePath, cache));
        ClearWarnings();
        TextManager manager(&owner);
        manager.ReadConfig();
        manager.ScanTextureFolders();
        const int id = Load(manager, {"big"})[0];
        EXPECT_GT(id, 0) << c.what;
        EXPECT_EQ(Uploaded(manager, id).image.width, 64) << c.what;   // the checkerboard
        EXPECT_NE(Warnings().find("does not decode"), std::string::npos) << c.what;
    }
}

TEST_F(TextureCacheTest, UseGTXZeroTouchesNoFile)
{
    Write("ab", kdata::SolidTexture(2, 2, 0xFF010203));
    kdata::WriteBytesFile(cachePath, {'j', 'u', 'n', 'k'});
    gc->config.SetInt("text", "useGTX", 0);
    Start();
    Load(textures, {"ab"});
    EXPECT_EQ(testsupport::ReadFile(cachePath), "junk");
    EXPECT_NE(textures.GetTexturePath("ab"), nullptr);
}

TEST_F(TextureCacheTest, DamagedCachesAreDeletedOrFailTheirFrame)
{
    kdata::CachedTextureDesc ab{"ab", 3, 2, 2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}};
    const std::vector<uint8_t> good = kdata::BuildTextureCache({ab});
    ASSERT_EQ(good.size(), 106u);
    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&);
    } damages[] = {
        {"cut in the strings", [](std::vector<uint8_t>& c) { c.pop_back(); }},
        {"cut in the header", [](std::vector<uint8_t>& c) { c.resize(30); }},
        {"wrong magic", [](std::vector<uint8_t>& c) { c[0] = 'X'; }},
        {"wrong version", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 4, 201); }},
        {"level offset past the data", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 55 + 4, 54); }},
        {"level length past the data", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 55 + 8, 0xFFFFFFF0u); }},
        {"level before the header end", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 55 + 4, 10); }},
        {"name offset past the strings", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 79 + 12, 3); }},
        {"first level past the table", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 79 + 20, 1); }},
        {"level count not the size's", [](std::vector<uint8_t>& c) { c[79 + 2] = 3; }},
        {"two bytes per pixel", [](std::vector<uint8_t>& c) { c[79] = 2; }},
        {"zero width", [](std::vector<uint8_t>& c) { c[79 + 8] = 0; }},
        {"level count past the table", [](std::vector<uint8_t>& c) { kdata::SetCacheField(c, 16, 40); }},
        {"unknown coding", [](std::vector<uint8_t>& c) { c[55] = 9; }},
        {"string without its end", [](std::vector<uint8_t>& c) { c.back() = 'c'; }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        d.apply(bad);
        ASSERT_TRUE(kdata::WriteBytesFile(cachePath, bad));
        ClearWarnings();
        TextManager manager(&owner);
        manager.ReadConfig();
        manager.ScanTextureFolders();
        EXPECT_FALSE(std::filesystem::exists(cachePath)) << d.what;
        EXPECT_NE(Warnings().find("damaged"), std::string::npos) << d.what;
        EXPECT_EQ(manager.GetTexturePath("ab"), nullptr) << d.what;
    }

    // A level whose stored length is not its size passes the tables but fails its frame.
    std::vector<uint8_t> shortLevel = good;
    kdata::SetCacheField(shortLevel, 55 + 8, 11);
    ASSERT_TRUE(kdata::WriteBytesFile(cachePath, shortLevel));
    ClearWarnings();
    TextManager manager(&owner);
    manager.ReadConfig();
    manager.ScanTextureFolders();
    const int id = Load(manager, {"ab"})[0];
    EXPECT_GT(id, 0);
    EXPECT_EQ(Uploaded(manager, id).image.width, 64);   // the checkerboard
    EXPECT_NE(Warnings().find("does not decode"), std::string::npos);

    // The described cache itself reads back, and so does one with bytes after its tables (what
    // a load pass stopped half way leaves behind).
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), 300, 0xEE);
    ASSERT_TRUE(kdata::WriteBytesFile(cachePath, longer));
    ClearWarnings();
    TextManager withDeadSpace(&owner);
    withDeadSpace.ReadConfig();
    withDeadSpace.ScanTextureFolders();
    EXPECT_TRUE(std::filesystem::exists(cachePath));
    EXPECT_EQ(Warnings().find("damaged"), std::string::npos);
    EXPECT_EQ(Uploaded(withDeadSpace, Load(withDeadSpace, {"ab"})[0]).level0[0], 1);

    ASSERT_TRUE(kdata::WriteBytesFile(cachePath, good));
    TextManager reader(&owner);
    reader.ReadConfig();
    reader.ScanTextureFolders();
    const TextureRend::Upload& u = Uploaded(reader, Load(reader, {"ab"})[0]);
    EXPECT_EQ(std::vector<uint8_t>(u.level0.begin(), u.level0.begin() + 12), ab.level0);
}

// Level ranges of two entries that overlap: replacing one of them (a newer image) once moved the
// other's first level below 0 and read its levels far outside the table.
TEST_F(TextureCacheTest, OverlappingLevelRangesFailTheCheckAndTheCacheIsRebuilt)
{
    kdata::CachedTextureDesc ab{"ab", 3, 2, 2, 5, std::vector<uint8_t>(12, 7), {}};
    kdata::CachedTextureDesc cd{"cd", 3, 2, 2, 5, std::vector<uint8_t>(12, 9), {}};
    const std::vector<uint8_t> good = kdata::BuildTextureCache({ab, cd});
    const uint32_t secondEntry = kdata::CacheField(good, 32) + 24;
    ASSERT_EQ(kdata::CacheField(good, secondEntry + 20), 2u);
    // A newer image of ab, and an image of cd older than its cached copy: cd is read from the cache.
    Write("ab", kdata::SolidTexture(2, 2, 0xFF102030));
    const std::string cdImage = Write("cd", kdata::SolidTexture(2, 2, 0xFF405060));
    utimbuf old{1, 1};
    ASSERT_EQ(utime(cdImage.c_str(), &old), 0);
    for (uint32_t first : {1u, 0u}) {
        std::vector<uint8_t> bad = good;
        kdata::SetCacheField(bad, secondEntry + 20, first);
        ASSERT_TRUE(kdata::WriteBytesFile(cachePath, bad));
        ClearWarnings();
        TextManager manager(&owner);
        manager.ReadConfig();
        manager.ScanTextureFolders();
        EXPECT_NE(Warnings().find("damaged"), std::string::npos) << first;
        const std::vector<int> ids = Load(manager, {"ab", "cd"});
        EXPECT_EQ(Uploaded(manager, ids[0]).level0[0], 0x10) << first;
        EXPECT_EQ(Uploaded(manager, ids[1]).level0[0], 0x40) << first;
        EXPECT_EQ(kdata::CacheField(Bytes(cachePath), 20), 2u) << first;   // rebuilt from the images
    }
}

// A load pass stopped (killed) at each of its file operations in turn, failed by a full disk, or
// failed once at each operation: the cache file then holds the whole old or the whole new cache,
// every failure is reported, and every texture is drawn in this run and the next.
class TextureCacheFaultTest : public TextureCacheTest {
protected:
    static constexpr uint8_t kAb = 0x11, kCd = 0x44;
    void SetUp() override
    {
        TextureCacheTest::SetUp();
        Write("ab", kdata::SolidTexture(2, 2, 0xFF112233));
        Write("cd", kdata::SolidTexture(4, 4, 0xFF445566));
    }
    void TearDown() override
    {
        sys::SetFileFault(sys::kFileFaultNone, 0);
        TextureCacheTest::TearDown();
    }
    // The cache of an earlier run: ab alone.
    void EarlierRun()
    {
        std::filesystem::remove(cachePath);
        TextManager first(&owner);
        first.ReadConfig();
        first.ScanTextureFolders();
        Load(first, {"ab"});
        ASSERT_EQ(kdata::CacheField(Bytes(cachePath), 20), 1u);
    }
    // The pass under the fault: ab from the cache, cd from its image and into the cache. Returns
    // the number of file operations the pass reached.
    int FaultedPass(TextManager& manager, sys::FileFault fault, int at)
    {
        manager.ReadConfig();
        manager.ScanTextureFolders();
        sys::SetFileFault(fault, at);
        manager.BeginRegistration();
        const int ab = manager.GetTextureId("ab", 0, 0), cd = manager.GetTextureId("cd", 0, 0);
        manager.EndRegistration(1);
        const int reached = sys::FileOperationCount();
        sys::SetFileFault(sys::kFileFaultNone, 0);
        if (fault != sys::kFileStop) {   // a killed run draws nothing more
            EXPECT_EQ(Uploaded(manager, ab).level0[0], kAb) << at;
            EXPECT_EQ(Uploaded(manager, cd).level0[0], kCd) << at;
        }
        return reached;
    }
    // What the next runs find: a cache that reads, holding ab or ab and cd with their texels
    // (checked without the images), and with the images every texture drawn.
    void ExpectNextRunsDraw(const std::string& what)
    {
        ClearWarnings();
        const std::vector<uint8_t> c = Bytes(cachePath);
        ASSERT_GE(c.size(), 40u) << what;
        const uint32_t entries = kdata::CacheField(c, 20);
        EXPECT_TRUE(entries == 1 || entries == 2) << what;
        const std::string imagesAt = owner.folder;
        owner.folder = testsupport::FreshDir("empty").string();
        TextManager cacheOnly(&owner);
        cacheOnly.ReadConfig();
        cacheOnly.ScanTextureFolders();
        EXPECT_EQ(Warnings().find("damaged"), std::string::npos) << what << Warnings();
        const std::vector<int> ids = Load(cacheOnly, entries == 2 ? std::vector<std::string>{"ab", "cd"}
                                                                   : std::vector<std::string>{"ab"});
        EXPECT_EQ(Uploaded(cacheOnly, ids[0]).level0[0], kAb) << what;
        if (entries == 2) {
            EXPECT_EQ(Uploaded(cacheOnly, ids[1]).level0[0], kCd) << what;
        }
        owner.folder = imagesAt;
        TextManager next(&owner);
        next.ReadConfig();
        next.ScanTextureFolders();
        const std::vector<int> both = Load(next, {"ab", "cd"});
        EXPECT_EQ(Uploaded(next, both[0]).level0[0], kAb) << what;
        EXPECT_EQ(Uploaded(next, both[1]).level0[0], kCd) << what;
    }
};

TEST_F(TextureCacheFaultTest, AStopAtAnyFileOperationLeavesAWholeCache)
{
    int at = 0;
    for (;; ++at) {
        EarlierRun();
        TextManager manager(&owner);
        if (FaultedPass(manager, sys::kFileStop, at) <= at) break;
        ExpectNextRunsDraw("stopped at operation " + std::to_string(at));
    }
    EXPECT_GT(at, 4);   // the pass has levels, tables, a header and flushes to stop at
}

TEST_F(TextureCacheFaultTest, AFailedWriteOrFlushKeepsTheOldCacheAndEveryTexture)
{
    for (int at = 0;; ++at) {
        EarlierRun();
        ClearWarnings();
        TextManager manager(&owner);
        if (FaultedPass(manager, sys::kFileFailOnce, at) <= at) break;
        const std::string what = "failed at operation " + std::to_string(at);
        const std::vector<uint8_t> c = Bytes(cachePath);
        ASSERT_GE(c.size(), 40u) << what;
        if (kdata::CacheField(c, 20) != 2u) {
            EXPECT_NE(Warnings().find("Texture cache"), std::string::npos) << what;
        }
        ExpectNextRunsDraw(what);
    }
}

TEST_F(TextureCacheFaultTest, AFullDiskKeepsTheOldCacheAndTexturesStayDrawnAfterARelease)
{
    EarlierRun();
    const std::vector<uint8_t> before = Bytes(cachePath);
    ClearWarnings();
    TextManager manager(&owner);
    FaultedPass(manager, sys::kFileFullDisk, 0);
    EXPECT_NE(Warnings().find("Texture cache"), std::string::npos) << Warnings();
    // The header still describes the earlier run's cache.
    const std::vector<uint8_t> after = Bytes(cachePath);
    ASSERT_GE(after.size(), 40u);
    EXPECT_TRUE(std::equal(before.begin() + 8, before.begin() + 40, after.begin() + 8));
    // The end of a race releases the textures; the next level registers them again.
    manager.ReleaseTextures();
    manager.BeginRegistration();
    const int ab = manager.GetTextureId("ab", 0, 0), cd = manager.GetTextureId("cd", 0, 0);
    EXPECT_EQ(manager.EndRegistration(1), 1);
    EXPECT_EQ(Uploaded(manager, ab).level0[0], kAb);
    EXPECT_EQ(Uploaded(manager, cd).level0[0], kCd);
    ExpectNextRunsDraw("full disk");

    // A full disk on the very first pass: no cache to keep, the textures come from their images.
    std::filesystem::remove(cachePath);
    TextManager fresh(&owner);
    FaultedPass(fresh, sys::kFileFullDisk, 0);
    fresh.ReleaseTextures();
    fresh.BeginRegistration();
    const int again = fresh.GetTextureId("ab", 0, 0);
    fresh.EndRegistration(1);
    EXPECT_EQ(Uploaded(fresh, again).level0[0], kAb);
}

} // namespace
