// The Direct3D back end's tables: result-code names, texture formats and their conversions, and
// the handle pools. (The back end exists only in the Windows build.)
#ifdef _WIN32

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "render/d3d8/GRendDXFormats.h"
#include "render/d3d8/GRendDXPool.h"
#include "render/d3d8/LogHResult.h"
#include "support/TestSupport.h"

namespace {

// A log line of LogHResult: the name in a column of 33 characters.
std::string ErrorLine(const std::string& name)
{
    return "###### Error " + name + std::string(name.size() < 33 ? 33 - name.size() : 1, ' ');
}

} // namespace

TEST(LogHResult, NamesKnownCodesAndNumbersUnknownOnes)
{
    LogCloseFiles();
    GClass engine;
    const auto path = testsupport::FreshDir("log") / "raport.txt";
    std::snprintf(gc->raportPath, sizeof gc->raportPath, "%s", path.string().c_str());
    gc->raportEnabled = 1;

    const struct {
        uint32_t code;
        std::string name;
    } cases[] = {
        {0x88760868, "D3DERR_DEVICELOST"},
        {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY"},
        {0x000401E4, "MK_S_ME"},                              // a success code is named too
        {0x00000000, "Unknown Error 0"},                      // S_OK has no entry
        {0x80070003, "Unknown Error -2147024893"},
        {0x8876086E, "Unknown Error -2005530514"},
        {0x8000400B, "CO_E_INIT_TLS_SET_CHANNEL_CONTROL"},    // 33 characters: one blank
        {0x80070002, "The system cannot find the file specified"},
        {0x80040200, "CO_E_FAILEDTOIMPERSONATE"},
        {0x80095000, "CERTDB_E_JET_ERROR"},
    };
    std::string expected;
    for (const auto& c : cases) {
        LogHResult(static_cast<int32_t>(c.code));
        expected += ErrorLine(c.name) + "\r\n";
    }
    LogCloseFiles();
    EXPECT_EQ(testsupport::ReadFile(path), expected);
    gc = nullptr;
}

TEST(LogHResult, TableCoversExactlyItsRanges)
{
    EXPECT_EQ(HResultNameCount(), 586);
    // Both ends of ranges are named, their neighbours outside are not.
    for (const uint32_t named : {0x00005011u, 0x00005013u, 0x800F0200u, 0x800F022Cu, 0x80040201u,
                                 0x8004021Bu, 0x88760818u, 0x8876081Fu, 0x8876086Du})
        EXPECT_NE(HResultName(static_cast<int32_t>(named)), nullptr) << std::hex << named;
    for (const uint32_t unnamed : {0x00005010u, 0x00005014u, 0x800F022Du, 0x8004021Cu,
                                   0x88760820u, 0x88760865u, 0x80004024u, 0x80070001u})
        EXPECT_EQ(HResultName(static_cast<int32_t>(unnamed)), nullptr) << std::hex << unnamed;
}

TEST(DXFormats, ConvertsEachSourceTypeIntoItsFormats)
{
    const uint8_t bgr[3] = {0x18, 0x3C, 0xF0};
    const uint8_t bgra[4] = {0x18, 0x3C, 0xF0, 0x80};
    const uint8_t grey[1] = {0x9C};
    const struct {
        int format;
        int type;
        const uint8_t* source;
        std::vector<uint8_t> texel;
    } cases[] = {
        {kFmtR8G8B8, 3, bgr, {0x18, 0x3C, 0xF0}},
        {kFmtX8R8G8B8, 3, bgr, {0x18, 0x3C, 0xF0, 0xFF}},
        {kFmtR5G6B5, 3, bgr, {0xE3, 0xF1}},
        {kFmtX1R5G5B5, 3, bgr, {0xE3, 0x78}},
        {kFmtX4R4G4B4, 3, bgr, {0x31, 0x0F}},
        {kFmtA8R8G8B8, 4, bgra, {0x18, 0x3C, 0xF0, 0x80}},
        {kFmtA1R5G5B5, 4, bgra, {0xE3, 0xF8}},
        {kFmtA4R4G4B4, 4, bgra, {0x31, 0x8F}},
        {kFmtA8, 0, grey, {0x9C}},
        {kFmtL8, 1, grey, {0x9C}},
        {kFmtA8R8G8B8, 2, grey, {0x9C, 0x9C, 0x9C, 0x9C}},
        {kFmtA1R5G5B5, 0, grey, {0x73, 0xCE}},
        {kFmtA4R4G4B4, 1, grey, {0x99, 0x99}},
    };
    for (const auto& c : cases) {
        uint8_t texel[8] = {};
        ASSERT_EQ(DXConvertRow(c.format, c.type, c.source, texel, 1), 1) << DXFormatName(c.format);
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + c.texel.size()), c.texel)
            << DXFormatName(c.format) << " from type " << c.type;
        EXPECT_EQ(DXFormatBytes(c.format), static_cast<int>(c.texel.size()));
    }
    uint8_t texel[8];
    EXPECT_EQ(DXConvertRow(kFmtR8G8B8, 4, bgra, texel, 1), 0);
    EXPECT_EQ(DXConvertRow(kFmtA8, 3, bgr, texel, 1), 0);
    EXPECT_EQ(DXConvertRow(kFmtDXT1, 4, bgra, texel, 1), 0);
}

TEST(DXFormats, PreferenceListsFollowTheSixteenBitSetting)
{
    const struct {
        int type, prefer16;
        std::vector<int> list;
    } cases[] = {
        {0, 0, {kFmtA8, kFmtL8, kFmtA8R8G8B8, kFmtA4R4G4B4, kFmtA1R5G5B5}},
        {0, 1, {kFmtA8, kFmtL8, kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtA1R5G5B5}},
        {2, 0, {kFmtL8, kFmtA8, kFmtA8R8G8B8, kFmtA4R4G4B4, kFmtA1R5G5B5}},
        {3, 0, {kFmtR8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtX1R5G5B5, kFmtX4R4G4B4}},
        {3, 1, {kFmtR5G6B5, kFmtX1R5G5B5, kFmtX4R4G4B4, kFmtR8G8B8, kFmtX8R8G8B8}},
        {4, 1, {kFmtA4R4G4B4, kFmtA8R8G8B8, kFmtA1R5G5B5}},
        {5, 0, {}},
    };
    for (const auto& c : cases) {
        const int* list = nullptr;
        const int n = DXFormatPreferences(c.type, c.prefer16, &list);
        EXPECT_EQ(std::vector<int>(list, list + n), c.list) << c.type << " " << c.prefer16;
    }
    int bits[3] = {};
    ASSERT_TRUE(DXFormatDitherBits(kFmtR5G6B5, bits));
    EXPECT_EQ(std::vector<int>(bits, bits + 3), (std::vector<int>{5, 6, 5}));
    ASSERT_TRUE(DXFormatDitherBits(kFmtA4R4G4B4, bits));
    EXPECT_EQ(std::vector<int>(bits, bits + 3), (std::vector<int>{4, 4, 4}));
    EXPECT_FALSE(DXFormatDitherBits(kFmtA8R8G8B8, bits));
    EXPECT_STREQ(DXFormatName(kFmtDXT5), "D3DFMT_DXT5");
    EXPECT_EQ(DXFormatIndex(DXFormatCode(kFmtA4L4)), kFmtA4L4);
}

TEST(DXPool, ReusesReleasedHandlesAndRefusesBadReleases)
{
    struct Record {
        int value;
    };
    GRendDXPool<Record> pool;
    EXPECT_EQ(pool.Allocate(), 0);
    EXPECT_EQ(pool.Allocate(), 1);
    EXPECT_EQ(pool.Allocate(), 2);
    pool[1].value = 77;
    EXPECT_EQ(pool.Release(1), 1);
    EXPECT_EQ(pool.Release(2), 1);

    // Releasing twice, or a handle never handed out, changes nothing.
    for (const int bad : {1, 2, 3, 1024, -1}) EXPECT_EQ(pool.Release(bad), 0) << bad;
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(pool.UsedCount(), 3);

    // The newest released handle comes back first, cleared; then the older one, then new ones.
    EXPECT_EQ(pool.Allocate(), 2);
    const int again = pool.Allocate();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(pool[again].value, 0);
    EXPECT_EQ(pool.Allocate(), 3);
    EXPECT_EQ(pool.FreeCount(), 0);

    // Past one block of 1024 the handles go on, and the first block's records stay in place.
    Record* first = &pool[0];
    for (int i = 4; i < 1030; ++i) ASSERT_EQ(pool.Allocate(), i);
    EXPECT_EQ(first, &pool[0]);
    EXPECT_TRUE(pool.InUse(1029));
    EXPECT_FALSE(pool.InUse(1030));
}

#endif
