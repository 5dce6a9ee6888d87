/*
 * Checks how the graphic server turns the pixmaps of a set into renderer textures, and how the
 * packer places tiles on pages. The fixture writes an archive from pictures made in memory, opens
 * it in a server bound to a recording renderer and initialises the set, which makes the textures.
 * The tests then follow a pixmap's chain of tiles through the set and compare sizes, positions and
 * texels with the source picture. The last two tests call the packer directly and look at the
 * geometry it returns. Each renderer is declared before its server and so outlives it.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GTexturePacker.h"
#include "gfx2d/GraphicServer.h"
#include "gfx2d/GfxFixture.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

namespace {

// A renderer that keeps a copy of every texture made in it.
class RecordingRend : public GRend2D {
public:
    explicit RecordingRend(int maxSize) : m_maxSize(maxSize) {}
    struct Texture {
        int width, height;
        std::vector<uint8_t> pixels;
    };
    int CreateTextureFromImage(uint8_t* pixels, int width, int height, int mipmaps, int pixelType) override
    {
        EXPECT_EQ(mipmaps, 1);
        EXPECT_EQ(pixelType, 4);
        // The pixels are copied in full, four bytes each, because the tests read them long after
        // this call has returned.
        textures.push_back({width, height, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height * 4)});
        // The size is taken after the push, so the first id is 101. An id is thus never equal to
        // the texture's index in the list.
        return 100 + static_cast<int>(textures.size());
    }
    // Only the id is noted and the recorded texture stays, so the size of `textures` is the number
    // ever made, not the number alive.
    void DeleteTexture(int texture) override { deleted.push_back(texture); }
    int GetMaxTextureSize() override { return m_maxSize; }
    int GetTextureMemoryUsed() override { return 4321; }

    std::vector<Texture> textures;
    std::vector<int> deleted;

private:
    int m_maxSize;
};

// Every pixel distinct, so a misplaced tile shows.
KPixmapDesc Gradient(int width, int height)
{
    KPixmapDesc d = OpaquePicture(width, height, [](int x, int y) {
        // Pixel (3, 2) becomes 0x030217: x in red, y in green and 3 * 7 + 2 = 23 in blue. Colours
        // stay distinct while both sides are at most 256.
        return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) << 8) |
               static_cast<uint32_t>((x * 7 + y) & 0xFF);
    });
    d.alpha = true;
    return d;
}

// Follows the `next` links from tile `first` until a negative one. Sorting by width, then height,
// keeps the expected lists independent of the order in which a chain links its tiles.
std::vector<std::pair<int, int>> ChainSizes(const GSetState& set, int first)
{
    std::vector<std::pair<int, int>> sizes;
    for (int t = first; t >= 0; t = set.tiles[static_cast<size_t>(t)].next)
        sizes.push_back({set.tiles[t].x1 - set.tiles[t].x0, set.tiles[t].y1 - set.tiles[t].y0});
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

class SetTextureTest : public GfxTest {
protected:
    // Loads a set of the given pixmaps (entry 0 gets a mask when asked) through `rend`.
    void Load(const std::vector<KPixmapDesc>& pixmaps, RecordingRend& rend, GraphicServer& gs, bool maskFirst = false)
    {
        KSetArchiveWriter w;
        KMetaset m;
        m.depth = 32;
        KSet s;
        // Entry i gets the id i + 1, so three pixmaps are 1 to 3 and the animation over them is 4.
        s.firstPixmapId = 1;
        for (size_t i = 0; i < pixmaps.size(); ++i) {
            const std::vector<uint8_t> mask =
                EncodeMask(pixmaps[i].width, pixmaps[i].height,
                           std::vector<uint8_t>(static_cast<size_t>(pixmaps[i].width) * pixmaps[i].height, 255));
            s.AddPixmap(EncodePixmap(pixmaps[i]), i == 0 && maskFirst ? &mask : nullptr);
        }
        std::vector<uint16_t> frames;
        for (size_t i = 0; i < pixmaps.size(); ++i) frames.push_back(static_cast<uint16_t>(i));
        s.AddAnimation(frames);   // over all pixmaps, id = pixmap count + 1
        m.sets = {s};
        w.metasets = {m};
        // A file per load: another server may still hold the last one open.
        const std::string path = Path("tex" + std::to_string(files++) + ".bmb");
        // A failed ASSERT leaves only this method, not the test, so callers wrap Load in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(w.Write(path));
        gs.SetRenderer(&rend);
        gs.SetDrawMode(2);
        ASSERT_TRUE(gs.LoadSetFile(1, path.c_str(), false));
        // This takes one use of the set, which a test has to give back with UnloadSet in addition
        // to those it takes itself.
        ASSERT_TRUE(gs.InitSet(1));
    }
    const GSetState& Set(GraphicServer& gs) { return gs.SetFileAt(0)->sets[0]; }

    int files = 0;
};

TEST_F(SetTextureTest, PixmapsAreCutIntoTilesOfTheTextureSideMinusTwo)
{
    RecordingRend rend(4096);   // taken as 128
    GraphicServer gs(nullptr);
    ASSERT_NO_FATAL_FAILURE(Load({Gradient(126, 126), Gradient(127, 127)}, rend, gs));
    const GSetState& set = Set(gs);
    EXPECT_EQ(ChainSizes(set, 0), (std::vector<std::pair<int, int>>{{126, 126}}));
    // 127 is one more than a tile can hold, so each axis splits into 126 + 1 and the pixmap takes
    // four tiles. The chain starts at tile 1 because tile e is the first one of entry e.
    EXPECT_EQ(ChainSizes(set, 1), (std::vector<std::pair<int, int>>{{1, 1}, {1, 126}, {126, 1}, {126, 126}}));
    EXPECT_EQ(set.tiles.size(), 5u);
    for (const auto& t : rend.textures) {
        EXPECT_LE(t.width, 128);
        EXPECT_LE(t.height, 128);
    }
    EXPECT_NE(Raport().find("## InitSet 1 Used memory 4321"), std::string::npos);
    EXPECT_NE(Raport().find("#######################################"), std::string::npos);

    RecordingRend small(16);
    GraphicServer other(nullptr);
    ASSERT_NO_FATAL_FAILURE(Load({Gradient(30, 20)}, small, other));
    for (const GPixmapTile& t : Set(other).tiles) {
        EXPECT_LE(t.x1 - t.x0, 14);
        EXPECT_LE(t.y1 - t.y0, 14);
    }
}

TEST_F(SetTextureTest, OnePixmapGetsOnePageSizedFromItsArea)
{
    RecordingRend rend(128);
    GraphicServer gs(nullptr);
    ASSERT_NO_FATAL_FAILURE(Load({Gradient(10, 20)}, rend, gs));
    ASSERT_EQ(rend.textures.size(), 1u);
    // With its border the tile needs 12 x 22 texels: 16 rows are too few, and the next power of
    // two holds it.
    EXPECT_EQ(rend.textures[0].width, 32);
    EXPECT_EQ(rend.textures[0].height, 32);
    const GPixmapTile& t = Set(gs).tiles[0];
    // The coordinates leave the border out: the pixels start at texel 1 and their rows end at 1 +
    // 20 = 21.
    EXPECT_FLOAT_EQ(t.u0, 1.0f / 32);
    EXPECT_FLOAT_EQ(t.v1, 21.0f / 32);
    EXPECT_EQ(Set(gs).textures, (std::vector<int>{101}));
}

// Every texel of every tile of the first `descs.size()` entries, and of its border, equals the
// pixmap pixel it stands for, and the tiles of an entry cover its pixmap.
void ExpectTilesHoldTheirPixmaps(const GSetState& set, const RecordingRend& rend, const std::vector<KPixmapDesc>& descs)
{
    for (size_t e = 0; e < descs.size(); ++e) {
        const KPixmapDesc& d = descs[e];
        int covered = 0;
        for (int k = static_cast<int>(e); k >= 0; k = set.tiles[k].next) {
            const GPixmapTile& t = set.tiles[k];
            // A tile names its page by index, not by renderer id. Looking it up here works only
            // while the renderer has made textures for this one set, in page order.
            const RecordingRend::Texture& tex = rend.textures[t.texture];
            // The added half rounds to the nearest texel, since the float product may fall just
            // below a whole number.
            const int px = static_cast<int>(t.u0 * tex.width + 0.5f), py = static_cast<int>(t.v0 * tex.height + 0.5f);
            ASSERT_GE(px, 1);
            ASSERT_GE(py, 1);
            // The border needs one more texel on the right. A 30-wide tile at 1 just fits a
            // 32-wide page: 1 + 30 + 1 = 32.
            ASSERT_LE(px + t.x1 - t.x0 + 1, tex.width);
            ASSERT_LE(py + t.y1 - t.y0 + 1, tex.height);
            for (int y = -1; y <= t.y1 - t.y0; ++y) {
                for (int x = -1; x <= t.x1 - t.x0; ++x) {
                    // The clamp is to the tile, not to the pixmap: a border texel repeats the
                    // tile's own edge even where the picture goes on in the next tile. For a tile
                    // with x0 = 30, x = -1 expects pixel 30, not 29.
                    const int sx = std::clamp(t.x0 + x, t.x0, t.x1 - 1), sy = std::clamp(t.y0 + y, t.y0, t.y1 - 1);
                    const uint32_t c = d.argb[static_cast<size_t>(sy) * d.width + sx];
                    const uint8_t* texel = &tex.pixels[(static_cast<size_t>(py + y) * tex.width + px + x) * 4];
                    ASSERT_EQ(texel[0], c & 0xFF) << e << " " << x << "," << y;
                    ASSERT_EQ(texel[1], (c >> 8) & 0xFF);
                    ASSERT_EQ(texel[2], (c >> 16) & 0xFF);
                    ASSERT_EQ(texel[3], 255);
                }
            }
            covered += (t.x1 - t.x0) * (t.y1 - t.y0);
        }
        EXPECT_EQ(covered, d.width * d.height);
    }
}

TEST_F(SetTextureTest, TexturesHoldThePixelsWithARepeatedBorder)
{
    RecordingRend rend(32);   // tiles of at most 30 x 30
    GraphicServer gs(nullptr);
    // 45 x 33 splits into 30 + 15 by 30 + 3, so the first entry has four tiles and the second has
    // one.
    const std::vector<KPixmapDesc> descs = {Gradient(45, 33), Gradient(7, 5)};
    ASSERT_NO_FATAL_FAILURE(Load(descs, rend, gs));
    ExpectTilesHoldTheirPixmaps(Set(gs), rend, descs);
}

TEST_F(SetTextureTest, ATileWiderThanTheRoomLeftOnAPageGoesToAnotherPage)
{
    // The 8 x 1 pixmap comes last and finds an 8-wide page whose first shelf is full: a new
    // shelf there would hold it only without its border.
    const auto plain = [](int w, int h) {
        return OpaquePicture(w, h, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); });
    };
    const std::vector<KPixmapDesc> descs = {plain(6, 3), plain(8, 1), plain(4, 3)};
    // At 8 a tile holds 6 pixels a side, so the 8 x 1 pixmap is cut into 6 + 2. From 16 on it
    // stays whole and takes 10 texels of width with its border.
    for (int limit : {8, 16, 64, 128, 4096}) {
        SCOPED_TRACE(limit);
        RecordingRend rend(limit);
        GraphicServer gs(nullptr);
        ASSERT_NO_FATAL_FAILURE(Load(descs, rend, gs));
        ExpectTilesHoldTheirPixmaps(Set(gs), rend, descs);
    }
}

TEST_F(SetTextureTest, PremultipliedPixelsAreDividedByTheirAlpha)
{
    KPixmapDesc d;
    d.format = 32;
    d.additive = true;
    d.width = 2;
    d.height = 1;
    d.argb = {0x80193264, 0x00010203};   // blue 100, green 50, red 25, alpha 128; then alpha 0
    RecordingRend rend(128);
    GraphicServer gs(nullptr);
    ASSERT_NO_FATAL_FAILURE(Load({d}, rend, gs));
    ASSERT_EQ(rend.textures.size(), 1u);
    const RecordingRend::Texture& tex = rend.textures[0];
    // Row 1, column 1 steps over the border. The two pixels lie side by side, so eight bytes hold
    // both.
    const uint8_t* p = &tex.pixels[(1 * tex.width + 1) * 4];
    // Each colour is scaled by 255 / alpha and cut to a whole number: 100 * 255 / 128 = 199.2
    // gives 199, 50 gives 99 and 25 gives 49. Alpha 0 cannot be divided by, and that pixel comes
    // out as fully transparent white.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{199, 99, 49, 128, 255, 255, 255, 0}));
}

TEST_F(SetTextureTest, TilesComeFromTheEntryTheyWereBuiltFromEvenAfterMasks)
{
    // Entry 0 has a mask record, so entry 1's colour is record 3: its tiles must still be
    // entry 1's, not those of record number 3 - 1.
    RecordingRend rend(16);
    GraphicServer gs(nullptr);
    ASSERT_NO_FATAL_FAILURE(Load({Gradient(20, 20), Gradient(3, 4), Gradient(5, 6)}, rend, gs, true));
    const GSetState* set = nullptr;
    int first = -1;
    ASSERT_EQ(gs.FindPixmapTiles(2, 0, &set, &first), 1);
    // Entry 0 takes four tiles at this limit, but its three further ones come after the first
    // tiles of all entries, so entry 1 still starts at tile 1.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(ChainSizes(*set, first), (std::vector<std::pair<int, int>>{{3, 4}}));
    ASSERT_EQ(gs.FindPixmapTiles(3, 0, &set, &first), 1);
    EXPECT_EQ(ChainSizes(*set, first), (std::vector<std::pair<int, int>>{{5, 6}}));

    // Frame -1 of an animation is its last frame here as in the software path.
    int frame = -1;
    const GPixmapRecord* colour = nullptr;
    ASSERT_TRUE(gs.ResolvePixmap(4, frame, &colour, nullptr));
    EXPECT_EQ(colour->header.width, 5);
    ASSERT_EQ(gs.FindPixmapTiles(4, -1, &set, &first), 1);
    EXPECT_EQ(first, 2);

    // Under the renderer only the headers stay.
    GPixmapHeader h;
    ASSERT_TRUE(gs.GetPixmapHeader(&h, 0, 2, 0));
    EXPECT_EQ(h.width, 3);
    // At most 96 bytes may remain: 24 for each of the four records, three colours and one mask.
    EXPECT_LT(Set(gs).data.size(), 4u * 24 + 1);
}

TEST_F(SetTextureTest, TexturesLiveWhileTheSetIsInUse)
{
    RecordingRend rend(64);
    GraphicServer gs(nullptr);
    ASSERT_NO_FATAL_FAILURE(Load({Gradient(100, 10)}, rend, gs));
    const size_t made = rend.textures.size();
    ASSERT_GT(made, 0u);
    ASSERT_TRUE(gs.InitSet(1));   // already loaded: nothing read or made
    EXPECT_EQ(rend.textures.size(), made);
    EXPECT_TRUE(gs.UnloadSet(1));
    EXPECT_TRUE(rend.deleted.empty());
    // Load and the InitSet above each took a use, so the textures go only with this second unload.
    EXPECT_TRUE(gs.UnloadSet(1));
    EXPECT_EQ(rend.deleted.size(), made);
    EXPECT_TRUE(Set(gs).tiles.empty());

    ASSERT_TRUE(gs.InitSet(1));
    gs.UnloadAll();
    // The list still holds the ids of the first round, so a second round of the same size doubles
    // it.
    EXPECT_EQ(rend.deleted.size(), 2 * made);
}

TEST(TexturePacker, ATileThatDoesNotFitTheShelfStartsANewOne)
{
    // 30-wide tiles on 32-wide pages: the second goes on a new shelf of the same page.
    std::vector<GTexturePacker::Pixmap> entries = {{30, 10}, {30, 10}};
    std::vector<GPixmapTile> tiles;
    std::vector<GTexturePage> pages;
    std::vector<std::pair<int, int>> where;
    GTexturePacker::Pack(entries, 32, tiles, pages, where);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].side, 32);
    EXPECT_EQ(pages[0].height, 32);
    EXPECT_EQ(where[0], std::make_pair(1, 1));
    // The positions are those of the pixels, without the border. The first shelf is 10 + 2 = 12
    // high, so the second tile's border is in row 12 and its pixels start in row 13.
    EXPECT_EQ(where[1], std::make_pair(1, 13));
}

TEST(TexturePacker, TilesOfMixedOddSizesStayInsideTheirPagesAndApart)
{
    // Sets of random sizes, many of them odd and some wider than a tile, under every limit:
    // each tile with its border lies inside its page and overlaps no other.
    uint32_t state = 12345;
    // The seed is fixed, so a failing round can be repeated. The shifted bits give 0 to 32767, and
    // the remainder brings that to 0 to n - 1.
    auto next = [&](int n) {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF) % n;
    };
    for (int limit : {3, 5, 8, 13, 16, 32, 100, 128, 4096}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<GTexturePacker::Pixmap> entries(static_cast<size_t>(1 + next(12)));
            for (auto& e : entries) {
                const int big = next(4) == 0 ? std::min(150, 3 * limit) : 12;
                e = {1 + next(big), 1 + next(big)};
            }
            std::vector<GPixmapTile> tiles;
            std::vector<GTexturePage> pages;
            std::vector<std::pair<int, int>> where;
            GTexturePacker::Pack(entries, limit, tiles, pages, where);
            std::vector<std::vector<uint8_t>> used(pages.size());
            for (size_t p = 0; p < pages.size(); ++p) used[p].assign(static_cast<size_t>(pages[p].side) * pages[p].height, 0);
            for (size_t t = 0; t < tiles.size(); ++t) {
                const GPixmapTile& tile = tiles[t];
                // A negative index would become a huge subscript in the cast below.
                if (tile.texture < 0) continue;
                const GTexturePage& page = pages[static_cast<size_t>(tile.texture)];
                const int x0 = where[t].first - 1, y0 = where[t].second - 1;
                // These ends are exclusive and take in the border: a 30-wide tile at 1 covers
                // columns 0 to 31, so x1 is 32.
                const int x1 = where[t].first + tile.x1 - tile.x0 + 1, y1 = where[t].second + tile.y1 - tile.y0 + 1;
                ASSERT_GE(x0, 0) << limit << " " << round;
                ASSERT_GE(y0, 0);
                ASSERT_LE(x1, page.side) << limit << " " << round << " tile " << t;
                ASSERT_LE(y1, page.height) << limit << " " << round << " tile " << t;
                // Each texel of a page has a counter, and the increment returns its old value,
                // which must be 0. The bounds were asserted first, so the subscript stays inside
                // the page.
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        ASSERT_EQ(used[static_cast<size_t>(tile.texture)][static_cast<size_t>(y) * page.side + x]++, 0)
                            << "tiles overlap at " << x << "," << y;
            }
        }
    }
}

} // namespace
