/*
 * Checks two sides of animation sets: reading and writing their files, and sampling the key lists
 * inside them. The file tests build a description in memory, turn it into bytes with the kdata
 * writer, sometimes damage or shorten those bytes, and pass them through a real file into a
 * GAnimSet, whose contents, warnings and saved output are then compared. That set is shared by the
 * loads within a test, so several tests rely on a new load replacing what the last one left. The
 * sampling tests need no file: they fill a GAnimKeys by hand and compare the results with values
 * worked out beforehand.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kdata/KAnimWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "support/EngineTest.h"
#include "world/GAnimSet.h"

namespace {

using kdata::KAnimFileDesc;
using kdata::KAnimKeysDesc;

// GoogleTest builds a fresh fixture for every test, so the set starts empty each time, while files
// go to the log folder of the base class.
class AnimFileTest : public testsupport::WarningLogTest {
protected:
    std::string Path(const char* name) { return (logDir / name).string(); }
    // Returns the loader's own verdict. A failed write is reported separately by the expectation,
    // so a test that expects a rejected load does not quietly pass because of it. Repeated calls
    // overwrite the same file.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        const std::string path = Path("anim.mv");
        EXPECT_TRUE(kdata::WriteBytes(path, bytes));
        return set.LoadFile(path.c_str());
    }
    GAnimSet set;
};

// Hips with two children (legs), the first of which has a child (foot); a second root key set
// follows hips as its sibling.
KAnimFileDesc SampleFile()
{
    // The lists after the name are position, scale, rotation, fourth and children, and a key
    // begins with its time. Children are copied into their parent's list, so the tree has to be
    // built from the leaf upwards: foot before left, left before hips.
    KAnimKeysDesc foot{"foot", {{0, 1, 2, 3}}, {}, {{0, 0, 0, 0, 1}}, {}, {}};
    KAnimKeysDesc left{"leftLeg", {{0, 0, 0, 0}, {1, 2, 0, 0}}, {{0, 1, 1, 1}}, {}, {{0.5f, 1, 2, 3, 4}}, {foot}};
    KAnimKeysDesc right{"rightLeg", {}, {}, {{0, 0, 0, 0, 1}, {2, 0, 0, 1, 0}}, {}, {}};
    KAnimKeysDesc hips{"hips", {{0, 0, 1, 0}}, {}, {}, {}, {left, right}};
    KAnimKeysDesc spare{"spare", {}, {}, {}, {}, {}};
    kdata::KAnimTrackDesc walking{"walking", {}, 7, 9, {hips, spare}};
    // The pattern gives neighbouring bytes different values, so a shifted or shortened read shows.
    // It wraps past 255: the last byte is 87 * 3 = 261, stored as 5.
    for (int i = 0; i < 88; ++i) walking.block[i] = static_cast<uint8_t>(i * 3);
    kdata::KAnimTrackDesc empty{"empty", {}, 1, 2, {}};
    KAnimFileDesc file;
    file.animations.push_back({"run", {walking, empty}});
    file.animations.push_back({"idle", {}});
    return file;
}

TEST_F(AnimFileTest, ReadsTheWholeTreeAndSavesTheSameBytes)
{
    const std::vector<uint8_t> bytes = kdata::AnimFileBytes(SampleFile());
    ASSERT_TRUE(Load(bytes));
    ASSERT_EQ(set.animations.Count(), 2);
    GAnimation* run = *set.animations.At(0);
    EXPECT_STREQ(run->name, "run");
    ASSERT_EQ(run->tracks.Count(), 2);
    GAnimTrack* track = *run->tracks.At(0);
    EXPECT_STREQ(track->name, "walking");
    EXPECT_EQ(track->block[87], static_cast<uint8_t>(87 * 3));
    EXPECT_EQ(track->valueA, 7u);
    EXPECT_EQ(track->valueB, 9u);
    // A track without key sets is valid and loads with a null root, so code walking the tree must
    // allow for it.
    EXPECT_EQ((*run->tracks.At(1))->root, nullptr);

    // Both the first child and the next sibling of a key set come back.
    const GAnimKeys* hips = track->root;
    ASSERT_NE(hips, nullptr);
    EXPECT_STREQ(hips->name, "hips");
    ASSERT_NE(hips->nextSibling, nullptr);
    EXPECT_STREQ(hips->nextSibling->name, "spare");
    // A parent points only at its first child. The second leg is reached through the first one's
    // sibling link, just as spare is reached from hips.
    const GAnimKeys* left = hips->firstChild;
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->name, "leftLeg");
    ASSERT_EQ(left->position.size(), 2u);
    EXPECT_EQ(left->position[1].x, 2.0f);
    ASSERT_EQ(left->fourth.size(), 1u);
    EXPECT_EQ(left->fourth[0].w, 4.0f);
    ASSERT_NE(left->firstChild, nullptr);
    EXPECT_STREQ(left->firstChild->name, "foot");
    ASSERT_NE(left->nextSibling, nullptr);
    EXPECT_STREQ(left->nextSibling->name, "rightLeg");
    EXPECT_EQ(left->nextSibling->rotation.size(), 2u);

    const std::string again = Path("again.mv");
    ASSERT_TRUE(set.Save(again.c_str()));
    const std::string saved = testsupport::ReadFile(again);
    // Comparing whole files also covers fields not checked one by one above, such as key times and
    // the order of the lists.
    EXPECT_EQ(saved, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(std::filesystem::exists(again + ".tmp"));
}

TEST_F(AnimFileTest, HeaderOfNoAnimationsIsAnEmptySet)
{
    EXPECT_TRUE(Load(kdata::AnimFileBytes({})));
    EXPECT_EQ(set.animations.Count(), 0);
}

// A rejected header still clears what the set held.
TEST_F(AnimFileTest, ForeignHeadersAreRejectedAfterClearing)
{
    struct Case { const char* what; size_t at; uint8_t byte; };
    const Case cases[] = {{"letter case", 0, 'G'}, {"value at 8", 8, 1}, {"no terminator", 5, 'x'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load(kdata::AnimFileBytes(SampleFile())));
        // A value the file did not supply, so finding 0 afterwards proves that the rejected load
        // reset the header too. The successful load before it likewise ensures there are
        // animations to clear.
        set.headerValueA = 5;
        std::vector<uint8_t> bytes = kdata::AnimFileBytes(SampleFile());
        bytes[c.at] = c.byte;
        EXPECT_FALSE(Load(bytes));
        EXPECT_EQ(set.animations.Count(), 0);
        EXPECT_EQ(set.headerValueA, 0u);
    }
    // Bytes after the magic's terminator are not examined.
    std::vector<uint8_t> bytes = kdata::AnimFileBytes(SampleFile());
    bytes[6] = 0x55;
    EXPECT_TRUE(Load(bytes));
}

TEST_F(AnimFileTest, EveryTruncationFailsAndKeepsWhatWasRead)
{
    const std::vector<uint8_t> bytes = kdata::AnimFileBytes(SampleFile());
    // Starts with an empty file and stops one byte short of the full one, so no prefix may pass as
    // a complete set.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)));
    }
    // Cut inside the second animation: the first stays whole.
    const size_t lastAnimation = bytes.size() - (4 + 4 + 4);
    EXPECT_FALSE(Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + lastAnimation + 6)));
    // The half-read animation is counted as well, so after a failed load the last entry may be
    // incomplete.
    ASSERT_EQ(set.animations.Count(), 2);
    EXPECT_EQ((*set.animations.At(0))->tracks.Count(), 2);
    EXPECT_NE(Warnings().find("damaged"), std::string::npos);
}

TEST_F(AnimFileTest, BadNamesAndCountsFailTheRead)
{
    struct Case { const char* what; KAnimFileDesc file; };
    auto withKeyName = [](std::string name) {
        KAnimFileDesc f;
        f.animations.push_back({"a", {{"t", {}, 0, 0, {KAnimKeysDesc{name, {}, {}, {}, {}, {}}}}}});
        return f;
    };
    KAnimFileDesc longAnimation;
    longAnimation.animations.push_back({std::string(32, 'n'), {}});
    KAnimFileDesc emptyTrack;
    emptyTrack.animations.push_back({"a", {{"", {}, 0, 0, {}}}});
    KAnimFileDesc thirtyOne;
    thirtyOne.animations.push_back({std::string(31, 'n'), {}});
    // The longest name that loads is 31 characters; the first case below is one longer.
    ASSERT_TRUE(Load(kdata::AnimFileBytes(thirtyOne)));
    EXPECT_STREQ((*set.animations.At(0))->name, std::string(31, 'n').c_str());

    const Case cases[] = {{"animation name of 32", longAnimation},
                          {"track name of 0", emptyTrack},
                          {"key name of 0", withKeyName("")},
                          {"key name of 40", withKeyName(std::string(40, 'k'))},
                          {"key name holding a zero", withKeyName(std::string("k\0k", 3))},
                          {"key name of zeros", withKeyName(std::string(5, '\0'))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a warning left by an earlier case would satisfy the check for this one.
        ClearWarnings();
        EXPECT_FALSE(Load(kdata::AnimFileBytes(c.file)));
        EXPECT_NE(Warnings().find("name of length"), std::string::npos);
    }

    // Counts of animations, tracks and keys far beyond the file.
    const std::vector<uint8_t> good = kdata::AnimFileBytes(withKeyName("k"));
    // The only key set ends the file. Its four lists are empty, leaving four counts of four bytes,
    // followed by two more bytes, so the first count starts 18 bytes from the end.
    const size_t keyCount = good.size() - 2 - 16;  // the position count of the only key set
    // The first animation starts at byte 24; its four-byte name length and one-letter name put its
    // track count at 29.
    for (size_t at : {size_t{12}, size_t{24 + 4 + 1}, keyCount}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> bytes = good;
        // Sets the highest byte of a little-endian count: 1 becomes 0x7f000001, over two billion
        // yet still positive as a signed number, so a test for negative counts alone would not
        // catch it.
        bytes[at + 3] = 0x7f;
        EXPECT_FALSE(Load(bytes));
    }
}

// A key tree nested one level per key set: 256 levels read, 257 fail without using up the stack,
// and a long chain of siblings is no trouble either way.
TEST_F(AnimFileTest, KeyTreeDepthIsLimited)
{
    auto nested = [](int depth) {
        KAnimKeysDesc k{"leaf", {}, {}, {}, {}, {}};
        // Each pass wraps the tree in one more parent. The leaf is already level one, hence the
        // start at 1.
        for (int i = 1; i < depth; ++i) k = KAnimKeysDesc{"n", {}, {}, {}, {}, {k}};
        KAnimFileDesc f;
        f.animations.push_back({"a", {{"t", {}, 0, 0, {k}}}});
        return f;
    };
    EXPECT_TRUE(Load(kdata::AnimFileBytes(nested(GAnimKeys::kMaxDepth))));
    EXPECT_FALSE(Load(kdata::AnimFileBytes(nested(GAnimKeys::kMaxDepth + 1))));
    EXPECT_NE(Warnings().find("deeper"), std::string::npos);

    KAnimFileDesc chain;
    // These 20000 key sets all sit on one level, so the depth limit must count steps to children
    // and not steps to siblings.
    chain.animations.push_back({"a", {{"t", {}, 0, 0, std::vector<KAnimKeysDesc>(20000, KAnimKeysDesc{"s", {}, {}, {}, {}, {}})}}});
    const std::vector<uint8_t> bytes = kdata::AnimFileBytes(chain);
    ASSERT_TRUE(Load(bytes));
    const std::string again = Path("chain.mv");
    ASSERT_TRUE(set.Save(again.c_str()));
    EXPECT_EQ(testsupport::ReadFile(again).size(), bytes.size());
}

TEST_F(AnimFileTest, SaveThatFailsKeepsTheOldFile)
{
    const std::string path = Path("keep.mv");
    ASSERT_TRUE(kdata::WriteBytes(path, kdata::AnimFileBytes(SampleFile())));
    auto* anim = new GAnimation;  // no name: cannot be written
    set.animations.Push(anim);
    EXPECT_FALSE(set.Save(path.c_str()));
    const std::vector<uint8_t> old = kdata::AnimFileBytes(SampleFile());
    EXPECT_EQ(testsupport::ReadFile(path), std::string(old.begin(), old.end()));
    EXPECT_FALSE(set.LoadFile(Path("missing.mv").c_str()));
}

// Sampling ----------------------------------------------------------------------------------

TEST(AnimKeys, PositionInterpolatesExtrapolatesAndHolds)
{
    GAnimKeys k;
    // Without keys the position is the origin, and with a single key it is that key at any time,
    // even before it.
    EXPECT_EQ(k.SamplePosition(3).x, 0.0f);
    k.position = {{1, 10, 0, 0}};
    EXPECT_EQ(k.SamplePosition(-5).x, 10.0f);
    k.position = {{1, 10, 0, 0}, {2, 20, 2, 0}, {4, 40, 0, -4}};
    struct Case { float t; GVector want; };
    const Case cases[] = {{1, {10, 0, 0}},  {1.5f, {15, 1, 0}}, {3, {30, 1, -2}},
                          {0, {0, -2, 0}},  // before the first key: along the first two
                          {9, {40, 0, -4}}};  // after the last key: the last key
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // At time 3 the sample is half way between the keys at 2 and 4, giving (30, 1, -2). At
        // time 0 the fraction between the first two keys is -1, giving 10 - 10 = 0 for x and 0 - 2
        // = -2 for y.
        const GVector p = k.SamplePosition(c.t);
        EXPECT_NEAR(p.x, c.want.x, 1e-5f);
        EXPECT_NEAR(p.y, c.want.y, 1e-5f);
        EXPECT_NEAR(p.z, c.want.z, 1e-5f);
    }
}

TEST(AnimKeys, ScaleIsGeometric)
{
    GAnimKeys k;
    EXPECT_EQ(k.SampleScale(0).y, 1.0f);
    k.scale = {{0, 1, -1, 9}, {2, 4, 4, 1}};
    // Half way, each axis is the square root of the product of its two magnitudes: 1 and 4 give 2,
    // 9 and 1 give 3. A linear blend would give 2.5 for x and 5 for z.
    const GVector s = k.SampleScale(1);
    EXPECT_NEAR(s.x, 2.0f, 1e-5f);
    EXPECT_NEAR(s.y, 2.0f, 1e-5f);  // magnitudes only
    EXPECT_NEAR(s.z, 3.0f, 1e-5f);
}

TEST(AnimKeys, RotationTakesTheShorterArc)
{
    GAnimKeys k;
    // With no keys w is 0, not the 1 of a rotation that does not turn.
    EXPECT_EQ(k.SampleRotation(0).w, 0.0f);
    // The same rotation with opposite signs does not turn.
    k.rotation = {{0, 0, 0, 0, 1}, {1, 0, 0, 0, -1}};
    // A quaternion and its negative describe the same rotation, so one key's sign must be flipped
    // before blending; otherwise the two w values would cancel out.
    Quat q = k.SampleRotation(0.5f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    // Half way between no turn and a half turn about z is a quarter turn.
    k.rotation = {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 0}};
    q = k.SampleRotation(0.5f);
    // A plain linear blend would give 0.5 for both parts, so this tells the spherical path from
    // the linear one.
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
    // Nearly equal keys blend linearly.
    const float c = std::cos(0.01f), s = std::sin(0.01f);
    k.rotation = {{0, 0, 0, 0, 1}, {1, s, 0, 0, c}};
    q = k.SampleRotation(0.5f);
    EXPECT_NEAR(q.x, 0.5f * s, 1e-6f);
    // This is the check that tells the two blends apart: the linear w is about 0.999975 and the
    // spherical one about 0.9999875, a gap wider than the tolerance. The result is not brought
    // back to unit length.
    EXPECT_NEAR(q.w, 0.5f + 0.5f * c, 1e-6f);
}

TEST(AnimKeys, EvaluateBuildsScaledRotationRowsAndTranslation)
{
    GAnimKeys k;
    const float h = std::sqrt(0.5f);
    k.rotation = {{0, 0, 0, h, h}};  // a quarter turn about z
    k.scale = {{0, 2, 3, 4}};
    k.position = {{0, 5, 6, 7}};
    Matrix34 m;
    k.Evaluate(0, m);
    // Row-vector convention: the local x axis turns to +y, the local y axis to -x.
    const float want[9] = {0, 2, 0, -3, 0, 0, 0, 0, 4};
    // Scale multiplies whole rows after the turn: the x row (0, 1, 0) times 2 and the y row (-1,
    // 0, 0) times 3. Scaling columns instead would swap the 2 and the 3. The translation stays
    // unscaled.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.R.m[i], want[i], 1e-5f) << i;
    EXPECT_EQ(m.t.x, 5.0f);
    EXPECT_EQ(m.t.y, 6.0f);
    EXPECT_EQ(m.t.z, 7.0f);
}

}  // namespace
