/*
 * These tests check that the light cache carries computed vertex bytes and packed colours through
 * a byte block or a file. SetUpLevel builds links with known bytes, BuildCache turns them into a
 * cache, Forget wipes the links, and ReadCache has to bring back what still matches the level.
 * Damaged input comes from the kdata writer instead of BuildCache. A test that needs a level must
 * call SetUpLevel first, and Forget before a read, or old results would pass for restored ones.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "LightTest.h"
#include "core/GFile.h"
#include "kdata/KLightWriter.h"

namespace {

// Reads four bytes, lowest first. The top byte is widened before its shift because a value of 128
// or more shifted by 24 would not fit an int. The caller must make sure that at + 3 lies inside
// the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Two lights and three lit meshes: the first light reaches every mesh, the second (far off) none.
struct CacheTest : LightTest {
    // Called by the tests themselves rather than from SetUp, so that the empty cache test can run
    // without a level. The last Mesh argument is the vertex count: 3, 4 and 2.
    void SetUpLevel(const char* wallName = "Wall")
    {
        wall = Mesh(wallName, {5, 0, 0}, 3);
        floor = Mesh("floor", {0, -2, 0}, 4);
        post = Mesh("post", {0, 3, 0}, 2);
        lamp = PlaceLight(Point(20), {0, 0, 0}, "lamp");
        PlaceLight(Point(2), {500, 0, 0}, "far");
        // Has to come before Fill and LitMeshes, which look up the links between lights and
        // meshes.
        calc.RebuildLinks();
        // Intensity bytes for two meshes; the post stays black (no buffer).
        Fill(wall, 10);
        Fill(floor, 100);
        // The post is marked too, although it has no buffer: "computed and black" differs from
        // "not computed".
        for (GLitMesh* m : LitMeshes(calc.Light(0))) m->computed = 1;
        auto* baked = static_cast<GBakedColours*>(floor->FindData(GNodeData::kBakedColours));
        ASSERT_NE(baked, nullptr);
        // Four colours of three bytes each, holding 200 to 211.
        baked->packedCount = 4;
        baked->packed = std::make_unique<uint8_t[]>(12);
        for (int i = 0; i < 12; ++i) baked->packed[i] = static_cast<uint8_t>(200 + i);
    }
    // Gives each vertex its own value, so a shifted or swapped buffer shows up: the wall gets 10,
    // 11, 12 and the floor 100 to 103. Use it on a link without a buffer, as the old pointer is
    // overwritten.
    void Fill(GNode* node, int first)
    {
        GLitMesh* m = Find(0, node);
        ASSERT_NE(m, nullptr);
        const int n = static_cast<GMesh*>(node->GetObject())->vertexCount;
        m->buffer = calc.GetBuffer(n);
        for (int i = 0; i < n; ++i) m->buffer->data[i] = static_cast<uint8_t>(first + i);
    }
    // Forgets every computed result, as a fresh start would have it.
    void Forget()
    {
        // Clears only what hangs on the links; the floor's packed colours stay.
        for (int l = 0; l < calc.LightCount(); ++l)
            for (GLitMesh* m : LitMeshes(calc.Light(l))) {
                calc.FreeBuffer(m->buffer);
                m->buffer = nullptr;
                m->computed = 0;
            }
    }
    GNode *wall = nullptr, *floor = nullptr, *post = nullptr, *lamp = nullptr;
};

} // namespace

TEST_F(CacheTest, WrittenAndReadBackRestoresEveryByte)
{
    SetUpLevel();
    const std::vector<uint8_t> bytes = calc.BuildCache();
    // Stops the test here if the header is short, since U32 does not check its range.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::memcmp(bytes.data(), "light\0\0\0", 8), 0);
    EXPECT_EQ(U32(bytes, 8), 1u);    // packed
    EXPECT_EQ(U32(bytes, 12), 2u);   // lights
    EXPECT_EQ(U32(bytes, 16), 3u);   // meshes, all of the first light
    EXPECT_EQ(U32(bytes, 20), 7u);   // 3 + 4 bytes; the post wrote size 0
    // Two light records of 80 bytes follow the 24 byte header, so mesh records start at 184 and
    // this reads offsets 228, 284 and 340.
    for (int m = 0; m < 3; ++m) EXPECT_EQ(U32(bytes, 24 + 160 + 56 * m + 44), 0u);

    Forget();
    auto* baked = static_cast<GBakedColours*>(floor->FindData(GNodeData::kBakedColours));
    ASSERT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
    for (GLitMesh* m : LitMeshes(calc.Light(0))) EXPECT_EQ(m->computed, 1) << m->node->Name();
    // Size 0 in the file comes back as computed without a buffer.
    EXPECT_EQ(Find(0, post)->buffer, nullptr);
    ASSERT_NE(Find(0, wall)->buffer, nullptr);
    EXPECT_EQ(Find(0, wall)->buffer->data[2], 12);
    ASSERT_EQ(baked->packedCount, 4);
    EXPECT_EQ(baked->packed[11], 211);
    EXPECT_EQ(calc.BuildCache(), bytes);   // byte for byte
}

TEST_F(CacheTest, OnlyTheMovedLightsMeshesStayUncomputed)
{
    SetUpLevel();
    // Becomes light 2, after the lamp (0) and the far light (1).
    GNode* second = PlaceLight(Point(20), {0, 1, 0}, "second");
    calc.RebuildLinks();
    for (GLitMesh* m : LitMeshes(calc.Light(2))) {
        m->buffer = calc.GetBuffer(4);
        m->buffer->data[0] = 77;
        m->computed = 1;
    }
    const std::vector<uint8_t> bytes = calc.BuildCache();
    Forget();
    // Moved after the cache was built; a shift of 0.02 is already enough to make it a different
    // light.
    second->SetLocalMatrix(At({0.02f, 1, 0}));
    // A light that no longer matches is no error: the answer stays 1 and its meshes just remain
    // uncomputed.
    ASSERT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
    for (GLitMesh* m : LitMeshes(calc.Light(0))) EXPECT_EQ(m->computed, 1) << m->node->Name();
    ASSERT_EQ(LitMeshes(calc.Light(2)).size(), 3u);
    for (GLitMesh* m : LitMeshes(calc.Light(2))) {
        EXPECT_EQ(m->computed, 0) << m->node->Name();
        EXPECT_EQ(m->buffer, nullptr);
    }

    // Changed parameters are a different light too.
    Forget();
    static_cast<GLightSource*>(lamp->GetObject())->params.intensity = 3.0f;
    ASSERT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
    for (GLitMesh* m : LitMeshes(calc.Light(0))) EXPECT_EQ(m->computed, 0) << m->node->Name();
}

TEST_F(CacheTest, NamesMatchIgnoringCaseWithinTheirField)
{
    // Longer than the 32 byte name field, so only 31 characters and the closing zero fit.
    const std::string longName(40, 'n');
    SetUpLevel(longName.c_str());
    floor->SetName("FLOOR");
    post->SetName(nullptr);   // after gathering: written with an empty name
    const std::vector<uint8_t> bytes = calc.BuildCache();
    bool emptyName = false;
    for (int m = 0; m < 3; ++m) {
        const uint8_t* record = bytes.data() + 24 + 160 + 56 * m;
        // Looks through all records, so the test does not depend on their order, and wants the
        // whole field zero, not just its first byte.
        emptyName = emptyName || std::all_of(record, record + 32, [](uint8_t b) { return b == 0; });
        EXPECT_EQ(record[31], 0) << m;   // every name ends inside its field
    }
    EXPECT_TRUE(emptyName);
    Forget();
    floor->SetName("floor");
    // Both sides now have an empty name, which still must not count as a match.
    post->SetName("");
    ASSERT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(Find(0, floor)->computed, 1);   // case differs only
    EXPECT_EQ(Find(0, wall)->computed, 1);    // matched on its first 31 characters
    ASSERT_NE(Find(0, post), nullptr);
    EXPECT_EQ(Find(0, post)->computed, 0);    // an empty name never matches
    auto* baked = static_cast<GBakedColours*>(floor->FindData(GNodeData::kBakedColours));
    EXPECT_EQ(baked->packedCount, 4);
}

TEST_F(CacheTest, HeaderMagicIsNotCheckedAndPackedFlagZeroSkipsThePackedSection)
{
    SetUpLevel();
    kdata::KLightCacheDesc desc;
    std::vector<uint8_t> params(68);
    static_cast<GLightSource*>(lamp->GetObject())->params.Write(params.data());
    // 68 parameter bytes plus a 12 byte position make up the 80 byte light record.
    desc.lights.push_back({params, {0, 0, 0}});
    GLitMesh* lit = Find(0, wall);
    // The light position is copied from the live link so that the record agrees with it.
    desc.meshes.push_back({"wall", {lit->lightPos.x, lit->lightPos.y, lit->lightPos.z}, 0, {1, 2, 3}});
    desc.packed.push_back({"floor", {0, -2, 0}, std::vector<uint8_t>(12, 9)});
    desc.packedFlag = 0;
    std::vector<uint8_t> bytes = kdata::LightCacheFile(desc);
    std::memcpy(bytes.data(), "garbage!", 8);
    Forget();
    ASSERT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(lit->computed, 1);
    EXPECT_EQ(lit->buffer->data[1], 2);
    auto* baked = static_cast<GBakedColours*>(floor->FindData(GNodeData::kBakedColours));
    // SetUpLevel gave the floor packed bytes and Forget keeps them, so null means that the read
    // dropped them.
    EXPECT_EQ(baked->packed, nullptr);

    desc.packedFlag = 1;
    bytes = kdata::LightCacheFile(desc);
    ASSERT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
    ASSERT_NE(baked->packed, nullptr);
    EXPECT_EQ(baked->packed[0], 9);
}

// No SetUpLevel here: without lights, the 24 byte header is followed by just four more bytes, all
// zero after the magic.
TEST_F(CacheTest, EmptyLightListWritesTwentyEightBytes)
{
    const std::vector<uint8_t> bytes = calc.BuildCache();
    ASSERT_EQ(bytes.size(), 28u);
    for (size_t i = 8; i < 28; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(calc.ReadCache(bytes.data(), bytes.size()), 1);
}

TEST_F(CacheTest, DamagedCachesAreRefusedAndKeepWhatWasMatched)
{
    SetUpLevel();
    const std::vector<uint8_t> bytes = calc.BuildCache();
    kdata::KLightCacheDesc desc;
    std::vector<uint8_t> params(68);
    static_cast<GLightSource*>(lamp->GetObject())->params.Write(params.data());
    desc.lights.push_back({params, {0, 0, 0}});
    // The post is left out, so the cases below look at the wall and the floor only.
    for (GNode* n : {wall, floor}) {
        const GLitMesh* lit = Find(0, n);
        const int vertices = static_cast<GMesh*>(n->GetObject())->vertexCount;
        desc.meshes.push_back({n->Name(), {lit->lightPos.x, lit->lightPos.y, lit->lightPos.z}, 0,
                               std::vector<uint8_t>(static_cast<size_t>(vertices), 5)});
    }
    desc.packed.push_back({"floor", {0, -2, 0}, std::vector<uint8_t>(12, 9)});
    using kdata::KCacheDamage;
    // The answer and the restored state are separate. A cut in the packed section answers 0 but
    // keeps the meshes matched before it, while a bad mesh record answers 1 and restores neither
    // mesh.
    struct Case {
        KCacheDamage damage;
        int answer;
        int wallComputed, floorComputed;
    } cases[] = {
        {KCacheDamage::kCutInHeader, 0, 0, 0},   {KCacheDamage::kCutInRecords, 0, 0, 0},
        {KCacheDamage::kCutInData, 0, 0, 0},     {KCacheDamage::kCutInPacked, 0, 1, 1},
        {KCacheDamage::kHugeCounts, 0, 0, 0},    {KCacheDamage::kBadMeshRecord, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Needed for each case, or the flags set by kCutInPacked would still stand when
        // kHugeCounts is checked.
        Forget();
        const std::vector<uint8_t> damaged = kdata::DamagedLightCache(desc, c.damage);
        EXPECT_EQ(calc.ReadCache(damaged.data(), damaged.size()), c.answer) << static_cast<int>(c.damage);
        EXPECT_EQ(Find(0, wall)->computed, c.wallComputed) << static_cast<int>(c.damage);
        EXPECT_EQ(Find(0, floor)->computed, c.floorComputed) << static_cast<int>(c.damage);
    }

    // Through the file: a damaged cache is reported in the warning log.
    const std::string path = (logDir / "level.lt").string();
    const std::vector<uint8_t> cut = kdata::DamagedLightCache(desc, KCacheDamage::kCutInData);
    ASSERT_TRUE(WriteWholeFile(path.c_str(), std::string(cut.begin(), cut.end())));
    EXPECT_EQ(calc.LoadCache(path.c_str()), 0);
    EXPECT_NE(Warnings().find("level.lt"), std::string::npos);
    // The name is kept even though the load failed.
    EXPECT_EQ(calc.CacheName(), path);
    EXPECT_EQ(calc.LoadCache((logDir / "missing.lt").string().c_str()), 0);
}

TEST_F(CacheTest, WritingReplacesTheOldFileOnlyWhenItSucceeds)
{
    SetUpLevel();
    const std::string path = (logDir / "level.lt").string();
    ASSERT_EQ(calc.LoadCache(path.c_str()), 0);   // no cache yet; the name is kept
    // Without an argument the cache goes to the name kept from LoadCache.
    ASSERT_EQ(calc.WriteCache(), 1);
    std::string written;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), written));
    const std::vector<uint8_t> expected = calc.BuildCache();
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A target that cannot be replaced keeps what stood there and says so.
    const std::filesystem::path blocked = logDir / "blocked.lt";
    // A directory with something in it cannot be replaced by a file, which makes the write fail.
    std::filesystem::create_directories(blocked / "inside");
    ClearWarnings();
    EXPECT_EQ(calc.WriteCache(blocked.string().c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_NE(Warnings().find("blocked.lt"), std::string::npos);
}
