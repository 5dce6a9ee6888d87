/*
 * Checks how texture names become ids, how files are loaded and converted for the renderer, and
 * which animation frame is shown at a given time. A typical test writes its files into the
 * fixture's folder, calls Start so that the manager finds them, and asks for ids between
 * BeginRegistration and EndRegistration. Loading happens when the outermost pass closes with
 * success, so uploads can be inspected only after that. Animation tests move time by setting
 * owner.clock, and size tests change the configuration and read it again. The last test works on
 * the image files directly and compares neighbouring colours.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GSearchPaths.h"
#include "kdata/KParticleSprites.h"
#include "kdata/KTextureSet.h"
#include "render/GRend.h"
#include "render/GRendSkyBox.h"
#include "render/image/ImageFile.h"
#include "render/image/TextManager.h"
#include "support/EngineTest.h"
#include "TextureTestSupport.h"
#include "sys/SysFile.h"

namespace fs = std::filesystem;

namespace {

using namespace texturetest;

TEST_F(TextManagerTest, UnknownAndUnreadableTexturesDrawTheCheckerboard)
{
    Write("rock", kdata::SolidTexture(4, 4, 0xFF808080));
    // The name is found, so it gets an id of its own; that the content cannot be decoded comes out
    // only when the pass ends.
    testsupport::WriteFile(folder / "broken.tga", "not an image at all");
    Start();
    textures.BeginRegistration();
    EXPECT_EQ(textures.GetTextureId("nothing", 0, 0), 0);
    EXPECT_EQ(textures.GetTextureId("", 0, 0), 0);
    EXPECT_EQ(textures.GetTextureId(nullptr, 0, 0), 0);
    const int broken = textures.GetTextureId("broken", 0, 12);
    const int rock = textures.GetTextureId("rock", 0, 0);
    EXPECT_GT(broken, 0);
    EXPECT_GT(rock, broken);
    EXPECT_EQ(textures.GetTextureId("ROCK", 0, 0), rock);   // names are case-insensitive
    // Asking again under another spelling adds to the count of the same record instead of making a
    // second one.
    EXPECT_EQ(textures.Record(rock)->registrations, 2);
    ASSERT_EQ(textures.EndRegistration(1), 1);

    // Both the reserved id 0 and the id of the failed file must lead to the placeholder image.
    for (int id : {0, broken}) {
        const TextureRend::Upload* u = rend.Find(textures.GetFrameTexture(id, 0, 0));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->image.width, 64);
        EXPECT_EQ(u->image.pixelType, 4);
        EXPECT_EQ(u->level0[0], 0);                   // (0, 0) black
        EXPECT_EQ(u->level0[8 * 4], 255);             // (8, 0) white
        // The byte offset is (y * width + x) * 4. The squares are 8 texels wide, so moving by 8 in
        // both directions arrives at the starting colour.
        EXPECT_EQ(u->level0[(8 * 64 + 8) * 4], 0);    // (8, 8) black again
    }
    // The failed file keeps its id, is clamped no more and is not tried again.
    EXPECT_EQ(textures.Record(broken)->wrapU, 1);
    // The path is gone after the failure, which is how a later pass knows not to open the file
    // again.
    EXPECT_EQ(textures.GetTexturePath("broken"), nullptr);
    EXPECT_NE(Warnings().find("Cannot load texture"), std::string::npos);
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(rock, 0, 0))->image.width, 4);
}

// The name's suffix asks for 12 frames a second running to and fro. The frames share one id and
// one record, and their renderer textures have consecutive numbers.
TEST_F(TextManagerTest, PingPongAnimationRunsForwardAndBack)
{
    ASSERT_TRUE(kdata::WriteTextureFrames(folder.string(), "water", {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040}));
    Start();
    textures.BeginRegistration();
    const int id = textures.GetTextureId("water#f12", 0, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(textures.GetTextureId("water0002", 0, 0), id);   // a frame's own name finds the animation
    ASSERT_EQ(textures.EndRegistration(1), 1);
    const GTextureRecord* r = textures.Record(id);
    ASSERT_EQ(r->frameCount, 4);
    EXPECT_FLOAT_EQ(r->rate, 12.0f);
    const int first = textures.GetFrameTexture(id, 0.0f, 0.0f);
    std::vector<int> shown;
    for (int step = 0; step < 10; ++step) {
        // The clock is put in the middle of a step, so rounding cannot tip it into a neighbouring
        // one: step 3 is 3.5 / 12 seconds and gives 3.
        owner.clock = (float(step) + 0.5f) / 12.0f;
        shown.push_back(FrameOf(textures.GetFrameTexture(id, 0.0f, 1.0f), first));
    }
    // Both end frames are shown for two steps, so four frames make a cycle of eight and step 8
    // starts again at frame 0.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 3, 2, 1, 0, 0, 1}));
    // Each frame's upload carries its own picture, red-green-blue ordered: blue 0x10.. lands in byte 2.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rend.Find(first + k)->level0[2], 0x10 * (k + 1));
}

// The number after the first '#' is limited to 0.02 to 50, and a missing or unreadable one becomes
// 30. A number after a second '#' replaces it without that limit, which is how zero and negative
// rates get in.
TEST_F(TextManagerTest, RatesAreClampedAndOddRatesShowAFrameInRange)
{
    ASSERT_TRUE(kdata::WriteTextureFrames(folder.string(), "water", {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003}));
    Start();
    struct Case {
        const char* name;
        float rate;
    } cases[] = {{"water#100", 50.0f}, {"water#0.001", 0.02f}, {"water#", 30.0f}, {"water#abc", 30.0f},
                 {"water#5#-3", -3.0f}, {"water#5#0", 0.0f}};
    for (const Case& c : cases) {
        textures.BeginRegistration();
        const int id = textures.GetTextureId(c.name, 0, 0);
        ASSERT_GT(id, 0) << c.name;
        EXPECT_FLOAT_EQ(textures.Record(id)->rate, c.rate) << c.name;
        // Closing with 0 discards the record. If it stayed, the next name would find the same
        // animation and keep the first case's rate.
        EXPECT_EQ(textures.EndRegistration(0), 0);   // dropped again for the next case
    }

    // A second '#' may give a negative or an undefined rate: the frame stays in 0..n-1.
    textures.BeginRegistration();
    const int backwards = textures.GetTextureId("water#1#-4", 0, 0);
    ASSERT_EQ(textures.EndRegistration(1), 1);
    textures.BeginRegistration();
    const int undefined = textures.GetTextureId("water#1#nan", 0, 0);
    EXPECT_EQ(undefined, backwards);   // frame 0 is taken: the first registration's rate stays
    textures.EndRegistration(1);
    const int first = textures.GetFrameTexture(backwards, 0, 0);
    // The rate is -4, so 0.3 seconds give -1.2. Cut to -1 and wrapped into four frames this is
    // frame 3, and the one after it wraps round to frame 0.
    owner.clock = 0.3f;   // x = -1.2
    int current = 0, next = 0;
    float fraction = 0.0f;
    EXPECT_EQ(FrameOf(textures.GetFrameTexture(backwards, 0.0f, 1.0f), first), 3);
    EXPECT_EQ(FrameOf(textures.GetBlendFrames(backwards, &current, &next, &fraction), first), 3);
    EXPECT_EQ(FrameOf(current, first), 3);
    EXPECT_EQ(FrameOf(next, first), 0);
}

// A NaN rate makes the computed position NaN at whatever time, and converting that to an integer
// is undefined in C++. The frame choice must therefore fall back to the first frame before any
// such conversion.
TEST_F(TextManagerTest, NotANumberRateShowsTheFirstFrame)
{
    ASSERT_TRUE(kdata::WriteTextureFrames(folder.string(), "fire", {0xFF000000, 0xFF000001, 0xFF000002}));
    Start();
    textures.BeginRegistration();
    const int id = textures.GetTextureId("fire#1#nan", 0, 0);
    ASSERT_EQ(textures.EndRegistration(1), 1);
    ASSERT_TRUE(std::isnan(textures.Record(id)->rate));
    // The record holds the manager's own index of the frame; the test renderer's number for the
    // same texture is 100 higher.
    const int first = textures.Record(id)->firstFrameTexture + 100;
    owner.clock = 2.5f;
    int current = -1, next = -1;
    float fraction = 0.0f;
    EXPECT_EQ(textures.GetFrameTexture(id, 0.0f, 1.0f), first);
    EXPECT_EQ(textures.GetBlendFrames(id, &current, &next, &fraction), first);
}

// Passes nest, and only closing the outermost one loads anything. Closing with 0 takes back what
// that pass registered and leaves textures of earlier passes loaded.
TEST_F(TextManagerTest, OnlyTheOutermostPassLoadsAndAFailedPassKeepsEarlierTextures)
{
    Write("rock", kdata::SolidTexture(4, 4, 0xFF112233));
    Write("sand", kdata::SolidTexture(4, 4, 0xFF445566));
    Start();
    textures.BeginRegistration();
    textures.BeginRegistration();
    const int rock = textures.GetTextureId("rock", 0, 0);
    // The inner close reports 0 even though it was told of success, because the outer pass is
    // still open.
    EXPECT_EQ(textures.EndRegistration(1), 0);
    EXPECT_TRUE(rend.uploads.empty());
    EXPECT_EQ(textures.EndRegistration(1), 1);
    EXPECT_EQ(rend.uploads.size(), 2u);   // the placeholder and rock
    EXPECT_EQ(textures.EndRegistration(1), 0);   // no pass open

    textures.BeginRegistration();
    const int sand = textures.GetTextureId("sand", 0, 0);
    EXPECT_EQ(sand, rock + 1);
    EXPECT_EQ(textures.EndRegistration(0), 0);
    // Ids are indices into the records, so a count of rock + 1 means sand's record was removed and
    // its id is free again.
    EXPECT_EQ(textures.RecordCount(), rock + 1);
    EXPECT_EQ(textures.FrameTextureCount(), 2);
    // rock is still loaded; sand registers afresh with the id it had.
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(rock, 0, 0))->level0[0], 0x11);
    textures.BeginRegistration();
    EXPECT_EQ(textures.GetTextureId("sand", 0, 0), sand);
    EXPECT_EQ(textures.EndRegistration(1), 1);
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(sand, 0, 0))->level0[0], 0x44);
    // A registration outside a pass gets 0.
    EXPECT_EQ(textures.GetTextureId("rock", 0, 0), 0);

    textures.ReleaseTextures();
    // The three are the placeholder, rock and sand; the placeholder is released with the others.
    EXPECT_EQ(rend.deleted, 3);
    EXPECT_EQ(textures.FrameTextureCount(), 0);
    // The file list stays: rock registers again and comes from the cache this time.
    textures.BeginRegistration();
    const int again = textures.GetTextureId("rock", 0, 0);
    // Numbering starts over after the release, with 0 still reserved, so the first name registered
    // gets 1.
    EXPECT_EQ(again, 1);
    EXPECT_EQ(textures.EndRegistration(1), 1);
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(again, 0, 0))->level0[0], 0x11);
}

// Covers the conversion between file and upload: sides grow to powers of two, colours are put in
// red-green-blue order, premultiplied colour is divided by alpha, and a luminance texture shrinks
// to one byte per pixel.
TEST_F(TextManagerTest, PreparedImagesReachTheRenderer)
{
    // 100x50 blue-green-red becomes 128x64 red-green-blue.
    Write("wide", kdata::SolidTexture(100, 50, 0xFF204060));
    // A premultiplied half-transparent pixel: divided unless kind 7.
    Write("glass", kdata::SolidTexture(2, 2, 0x80404040, 4));
    // The pixels are the same as in glass, so a difference in the uploads can come only from the
    // kind given at registration.
    Write("cut", kdata::SolidTexture(2, 2, 0x80404040, 4));
    Write("lum", kdata::SolidTexture(8, 8, 0xFF0000FF), "bmp");
    Start();
    textures.BeginRegistration();
    const int wide = textures.GetTextureId("wide", 0, 0);
    const int glass = textures.GetTextureId("glass", 0, 0);
    const int cut = textures.GetTextureId("cut", 7, 0);
    const int lum = textures.GetTextureId("lum", 1, 0);
    ASSERT_EQ(textures.EndRegistration(1), 1);

    const TextureRend::Upload* u = rend.Find(textures.GetFrameTexture(wide, 0, 0));
    // The original width is kept beside the enlarged one, so the size of the source picture is not
    // lost.
    EXPECT_EQ(u->image.sourceWidth, 100);
    EXPECT_EQ(u->image.width, 128);
    EXPECT_EQ(u->image.height, 64);
    EXPECT_EQ(std::vector<uint8_t>(u->level0.begin(), u->level0.begin() + 3), (std::vector<uint8_t>{0x20, 0x40, 0x60}));
    // Dividing by alpha gives 0x40 * 255 / 0x80 = 64 * 255 / 128 = 127.5, cut to 127. The alpha
    // byte itself stays 0x80.
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(glass, 0, 0))->level0[0], 127);
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(glass, 0, 0))->level0[3], 0x80);
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(cut, 0, 0))->level0[0], 0x40);
    const TextureRend::Upload* l = rend.Find(textures.GetFrameTexture(lum, 0, 0));
    EXPECT_EQ(l->image.pixelType, 1);
    // The picture is pure blue, so only blue's weight of 116 in 1024 counts: 116 * 255 / 1024 is
    // 28 in whole numbers.
    EXPECT_EQ(l->level0[0], (116 * 0xFF) / 1024);
}

// An entry in the size list may give one number for a square, width and height, a format as the
// third number, or nothing, which leaves the picture's size alone.
TEST_F(TextManagerTest, SizeListsResampleAndConvert)
{
    Write("rock", kdata::SolidTexture(100, 30, 0xFF102030));
    Write("plain", kdata::SolidTexture(16, 16, 0xFF102030));
    Write("gray", kdata::SolidTexture(32, 32, 0xFF000000));
    // The second list adds a raw line whose name has 120 characters; it has to be reported without
    // spoiling the valid entries.
    ASSERT_TRUE(kdata::WriteSizeList((folder / "sizes.dsc").string(),
                                     {{"rock", {64}}, {"plain", {}}, {"gray", {16, 8, 4}}, {"huge", {2000000000}}},
                                     {"", std::string(120, 'n') + " 4 4 4"}));
    Start();
    textures.BeginRegistration();
    const int rock = textures.GetTextureId("rock", 0, 0);
    const int plain = textures.GetTextureId("plain", 0, 0);
    const int gray = textures.GetTextureId("gray", 0, 0);
    ASSERT_EQ(textures.EndRegistration(1), 1);
    const TextureRend::Upload* r = rend.Find(textures.GetFrameTexture(rock, 0, 0));
    EXPECT_EQ(r->image.width, 64);
    EXPECT_EQ(r->image.height, 64);
    EXPECT_EQ(r->level0[0], 0x10);   // red first
    EXPECT_EQ(rend.Find(textures.GetFrameTexture(plain, 0, 0))->image.width, 16);
    // gray: resampled to 16x8, then the size list's own limits skip nothing; format 4 adds alpha.
    const TextureRend::Upload* g = rend.Find(textures.GetFrameTexture(gray, 0, 0));
    EXPECT_EQ(g->image.width, 16);
    EXPECT_EQ(g->image.height, 8);
    EXPECT_EQ(g->image.pixelType, 4);
    EXPECT_EQ(g->level0[3], 255);
    EXPECT_NE(Warnings().find("longer than 99 characters"), std::string::npos);
    // A target beyond what any renderer takes is clamped when read: 65536-wide textures halve to it.
    gc->config.SetInt("text", "maxSize", 65536);
    textures.ReadConfig();
    // Three halvings take 65536 to 8192. The listed 2000000000 lies above the picture's size, so
    // without the clamp nothing would be skipped.
    EXPECT_EQ(textures.GetMipSkip(65536, 65536, "huge"), 3);
}

// The setting is rounded down to a power of two and does not go below 4: 1000 becomes 512 and 5
// becomes 4, while 3 and -7 are raised to 4.
TEST_F(TextManagerTest, MaxSizeReadsAsAPowerOfTwo)
{
    const int cases[][2] = {{1000, 512}, {3, 4}, {-7, 4}, {1024, 1024}, {5, 4}};
    for (const auto& c : cases) {
        gc->config.SetInt("text", "maxSize", c[0]);
        textures.ReadConfig();
        EXPECT_EQ(textures.MaxSize(), c[1]) << c[0];
    }
    gc->config.SetInt("text", "maxSize", 1000);
    textures.ReadConfig();
    // The longer side decides: 256 would already fit within 512.
    EXPECT_EQ(textures.GetMipSkip(1024, 256, "any"), 1);   // 1024 halves once to 512
}

// Two files in different folders share a name and differ in extension. The one with the later
// modification time must be used, whichever folder or format it has.
TEST_F(TextManagerTest, TheNewestFileOfANameWins)
{
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    const std::string older = kdata::WriteTexture((folder / "a").string(), "rock", kdata::SolidTexture(2, 2, 0));
    const std::string newer = kdata::WriteTexture((folder / "b").string(), "rock", kdata::SolidTexture(2, 2, 0), "bmp");
    const auto now = fs::last_write_time(older);
    // The times are set explicitly, since two files written in quick succession may carry the same
    // stamp. In this first round the file called newer is in fact an hour older.
    fs::last_write_time(newer, now - std::chrono::hours(1));
    Start();
    EXPECT_EQ(fs::path(sys::ResolvePath(textures.GetTexturePath("rock"))), fs::path(older));
    fs::last_write_time(newer, now + std::chrono::hours(1));
    // The file times are looked at when the manager starts, so the changed stamp needs a fresh
    // start to take effect.
    Start();
    EXPECT_EQ(fs::path(sys::ResolvePath(textures.GetTexturePath("rock"))), fs::path(newer));
}

TEST_F(TextManagerTest, TheDemoTexturesAllLoad)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteDemoTextures(folder.string(), &error)) << error;
    Start();
    textures.BeginRegistration();
    const int sky = textures.GetTextureId("sky_01_#5", 0, 12);
    const int stone = textures.GetTextureId("stone#30", 0, 0);
    for (const char* name : {"grass", "mud", "gravel", "wood", "metal", "sign", "smoke", "spark", "ww_fire", "booble"})
        EXPECT_GT(textures.GetTextureId(name, 0, 0), 0) << name;
    ASSERT_EQ(textures.EndRegistration(1), 1);
    EXPECT_EQ(textures.Record(sky)->frameCount, 5);
    EXPECT_EQ(textures.Record(stone)->frameCount, kdata::kStoneSpriteFrames);
    // Load failures leave a warning containing this word, so its absence shows that no file fell
    // back to the placeholder, which the ids alone would not reveal.
    EXPECT_EQ(Warnings().find("Cannot"), std::string::npos);
}

// The demo's sky looks like a sky: no frame holds a hard edge (a cloud's rim is soft), and where
// two frames of the box meet, the colours on both sides match, so the box never shows.
TEST_F(TextManagerTest, TheDemoSkyIsSoftAndItsFramesMeetWithoutASeam)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteDemoTextures(folder.string(), &error)) << error;
    // A decoded picture. The loader fills in the raw pointer, and owned takes the buffer over to
    // free it with delete[]; At reads through the raw pointer and does not check its arguments.
    struct Frame {
        int width = 0, height = 0, bytes = 0;
        uint8_t* pixels = nullptr;
        std::unique_ptr<uint8_t[]> owned;
        int At(int x, int y, int c) const { return pixels[(size_t(y) * width + x) * bytes + c]; }
    } frames[5];
    for (int k = 0; k < 5; ++k) {
        const std::string path = (folder / ("sky_01_000" + std::to_string(k) + ".tga")).string();
        Frame& f = frames[k];
        ASSERT_EQ(LoadImageFile(path.c_str(), nullptr, &f.pixels, 0, &f.width, &f.height, &f.bytes, 0), 1) << path;
        f.owned.reset(f.pixels);
        // The comparison below reads three channels, so a picture with fewer bytes per pixel would
        // be read out of step.
        ASSERT_GE(f.bytes, 3);
    }
    // The measure is the largest difference in any one channel, so a jump in blue alone is not
    // averaged away by red and green.
    auto difference = [](const Frame& a, int ax, int ay, const Frame& b, int bx, int by) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.At(ax, ay, c) - b.At(bx, by, c)));
        return worst;
    };
    // Neighbouring texels differ by a few steps at most.
    for (int k = 0; k < 5; ++k) {
        const Frame& f = frames[k];
        int worst = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // Looking only right and down visits each neighbouring pair once, and the bounds
                // keep opposite edges of the frame from being compared.
                if (x + 1 < f.width) worst = std::max(worst, difference(f, x, y, f, x + 1, y));
                if (y + 1 < f.height) worst = std::max(worst, difference(f, x, y, f, x, y + 1));
            }
        EXPECT_LE(worst, 12) << "frame " << k << " has a hard edge";
    }
    // The texels along each frame's border, with the direction they show.
    struct Border {
        int frame, x, y;
        GVector d;
    };
    std::vector<Border> borders;
    for (int k = 0; k < 5; ++k) {
        const Frame& f = frames[k];
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // Only the outermost ring of texels can touch another frame; leaving out the
                // interior also keeps the pairwise comparison below affordable.
                if (x != 0 && y != 0 && x != f.width - 1 && y != f.height - 1) continue;
                // Half a texel is added to sample at the centre. The point is then scaled to
                // length 1, so texels of different frames can be matched by the direction they are
                // seen in.
                GVector p = SkyBoxPoint(k, (x + 0.5f) / f.width, (y + 0.5f) / f.height, 0.5f);
                const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                borders.push_back({k, x, y, GVector{p.x / l, p.y / l, p.z / l}});
            }
    }
    int pairs = 0, worstSeam = 0;
    for (const Border& a : borders)
        for (const Border& b : borders) {
            // Taking only higher frame numbers skips pairs within one frame and counts each pair
            // across a seam once.
            if (b.frame <= a.frame) continue;
            const float dx = a.d.x - b.d.x, dy = a.d.y - b.d.y, dz = a.d.z - b.d.z;
            // Squared lengths are compared, which saves a square root per pair. On the unit sphere
            // a distance of 0.012 is about 0.7 degrees.
            if (dx * dx + dy * dy + dz * dz > 0.012f * 0.012f) continue;
            ++pairs;
            worstSeam = std::max(worstSeam, difference(frames[a.frame], a.x, a.y, frames[b.frame], b.x, b.y));
        }
    // The top meets four sides along a whole border each, and the sides meet each other upright.
    EXPECT_GE(pairs, 4 * frames[0].width + 4 * frames[1].height / 2);
    // The limit equals the one inside a frame, so a step across a seam may be no larger than one
    // between ordinary neighbours.
    EXPECT_LE(worstSeam, 12);
}

} // namespace
