#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/image/MipChain.h"

namespace {

struct LevelSize {
    int width;
    int height;
    bool operator==(const LevelSize&) const = default;
};

// The levels of a chain as defined: each side ceil(side / 2^L), down to 1 x 1.
std::vector<LevelSize> Levels(int width, int height)
{
    std::vector<LevelSize> levels{{width, height}};
    while (levels.back().width > 1 || levels.back().height > 1)
        levels.push_back({(levels.back().width + 1) / 2, (levels.back().height + 1) / 2});
    return levels;
}

// A chain buffer with level 0 filled by `pixel(x, y, channel)`, the rest (and guard bytes after
// the chain) by `unwritten`.
class Chain {
public:
    static constexpr int kGuard = 64;
    static constexpr uint8_t kUnwritten = 0xA5;

    template <class Pixel>
    Chain(int width, int height, int bytesPerPixel, Pixel pixel, uint8_t unwritten = kUnwritten)
        : bytes_(bytesPerPixel), unwritten_(unwritten), levels_(Levels(width, height))
    {
        size_t total = 0;
        for (const LevelSize& l : levels_) {
            offsets_.push_back(total);
            total += size_t(l.width) * l.height * bytesPerPixel;
        }
        data_.assign(total + kGuard, unwritten);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < bytesPerPixel; ++c) At(0, x, y)[c] = uint8_t(pixel(x, y, c));
    }
    uint8_t* Start() { return data_.data(); }
    uint8_t* At(int level, int x, int y)
    {
        return &data_[offsets_[level] + (size_t(y) * levels_[level].width + x) * bytes_];
    }
    const std::vector<LevelSize>& Sizes() const { return levels_; }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    bool GuardIntact() const
    {
        for (size_t i = data_.size() - kGuard; i < data_.size(); ++i)
            if (data_[i] != unwritten_) return false;
        return true;
    }

private:
    int bytes_;
    uint8_t unwritten_;
    std::vector<LevelSize> levels_;
    std::vector<size_t> offsets_;
    std::vector<uint8_t> data_;
};

using Builder = void (*)(uint8_t*, int, int, int);
struct Kind {
    const char* name;
    Builder build;
    int bytesPerPixel;
};
const Kind kKinds[] = {{"8", BuildMipChain8, 1},
                       {"RGB", BuildMipChainRGB, 3},
                       {"RGBA", BuildMipChainRGBA, 4},
                       {"8Fading", BuildMipChain8Fading, 1},
                       {"RGBAFading", BuildMipChainRGBAFading, 4}};

TEST(MipChain, EveryBuilderFillsEachLevelDownToOnePixelAndNoFurther)
{
    const LevelSize shapes[] = {{5, 3}, {1, 5}, {8, 1}, {16, 16}, {7, 2}};
    EXPECT_EQ(Levels(5, 3), (std::vector<LevelSize>{{5, 3}, {3, 2}, {2, 1}, {1, 1}}));
    EXPECT_EQ(Levels(1, 5), (std::vector<LevelSize>{{1, 5}, {1, 3}, {1, 2}, {1, 1}}));
    for (const Kind& kind : kKinds) {
        for (const LevelSize& shape : shapes) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(shape.width) + "x" + std::to_string(shape.height));
            // Built over two different fillings, every byte of the chain must come out the same.
            auto pixel = [](int x, int y, int c) { return x * 40 + y * 9 + c; };
            Chain zeros(shape.width, shape.height, kind.bytesPerPixel, pixel, 0x00);
            Chain ones(shape.width, shape.height, kind.bytesPerPixel, pixel, 0xFF);
            kind.build(zeros.Start(), shape.width, shape.height, 0);
            kind.build(ones.Start(), shape.width, shape.height, 0);
            const std::vector<uint8_t>& a = zeros.Bytes();
            const std::vector<uint8_t>& b = ones.Bytes();
            EXPECT_TRUE(std::equal(a.begin(), a.end() - Chain::kGuard, b.begin())) << "a byte left unwritten";
            EXPECT_TRUE(zeros.GuardIntact());
            EXPECT_TRUE(ones.GuardIntact());
        }
    }
}

TEST(MipChain, ImagesWithoutSmallerLevelsOrPixelsBuildNothing)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        for (const LevelSize& shape : {LevelSize{1, 1}, LevelSize{0, 4}, LevelSize{4, 0}, LevelSize{-3, 2}}) {
            std::vector<uint8_t> buffer(64, Chain::kUnwritten);
            buffer[0] = 7;
            kind.build(buffer.data(), shape.width, shape.height, 0);
            EXPECT_EQ(buffer[0], 7);
            for (size_t i = 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], Chain::kUnwritten) << i;
        }
    }
}

TEST(MipChain, AveragesAreTruncatedOverThePixelsInsideTheLevel)
{
    // 5 x 3 RGB: the 3 x 2 level averages 4, 2 or 1 pixels.
    Chain rgb(5, 3, 3, [](int x, int y, int c) { return (x + 1) * 10 + y * 3 + c * 100; });
    BuildMipChainRGB(rgb.Start(), 5, 3, 0);
    const uint8_t* p00 = rgb.At(1, 0, 0);   // (10+20+13+23)/4 = 16 (16.5 truncated)
    EXPECT_EQ(p00[0], 16);
    EXPECT_EQ(p00[2], 216);
    EXPECT_EQ(rgb.At(1, 2, 0)[0], 51);      // right column: (50 + 53) / 2
    EXPECT_EQ(rgb.At(1, 1, 1)[0], 41);      // bottom row: (36 + 46) / 2
    EXPECT_EQ(rgb.At(1, 2, 1)[0], 56);      // corner: source (4, 2) unchanged
    EXPECT_EQ(rgb.At(1, 2, 1)[1], 156);
    // 2 x 1: one level, (1 + 2) / 2.
    Chain two(2, 1, 1, [](int x, int, int) { return x + 1; });
    BuildMipChain8(two.Start(), 2, 1, 0);
    EXPECT_EQ(*two.At(1, 0, 0), 1);
}

TEST(MipChain, StartingAtALaterLevelRebuildsOnlyTheLevelsAfterIt)
{
    Chain whole(6, 5, 1, [](int x, int y, int) { return x * 31 + y * 17; });
    BuildMipChain8(whole.Start(), 6, 5, 0);
    const std::vector<uint8_t> expected(whole.At(2, 0, 0), whole.At(3, 0, 0) + 1);

    Chain later(6, 5, 1, [](int x, int y, int) { return x * 31 + y * 17; });
    BuildMipChain8(later.Start(), 6, 5, 0);
    std::fill(later.At(2, 0, 0), later.At(3, 0, 0) + 1, uint8_t(0));
    BuildMipChain8(later.At(1, 0, 0), 6, 5, 1);
    EXPECT_EQ(std::vector<uint8_t>(later.At(2, 0, 0), later.At(3, 0, 0) + 1), expected);
    EXPECT_TRUE(later.GuardIntact());

    // The alpha search takes its mean from the start level, the only one it is given (the full
    // image would lie before the address and be larger than the rest of the chain).
    Chain rgba(16, 16, 4, [](int x, int, int c) { return c == 3 ? 255 : x; });
    BuildMipChainRGBA(rgba.Start(), 16, 16, 0);
    std::fill(rgba.At(2, 0, 0), rgba.At(4, 0, 0) + 4, uint8_t(0));
    BuildMipChainRGBA(rgba.At(1, 0, 0), 16, 16, 1);
    EXPECT_EQ(rgba.At(4, 0, 0)[3], 255);
    EXPECT_EQ(rgba.At(2, 3, 3)[3], 255);
    EXPECT_TRUE(rgba.GuardIntact());
}

TEST(MipChain, AlphaKeepsItsCoverageInsteadOfFadingAway)
{
    // Opaque stays opaque and transparent stays transparent on every level.
    for (int alpha : {255, 0}) {
        Chain chain(256, 256, 4, [alpha](int x, int, int c) { return c == 3 ? alpha : x; });
        BuildMipChainRGBA(chain.Start(), 256, 256, 0);
        for (size_t level = 1; level < chain.Sizes().size(); ++level)
            for (int y = 0; y < chain.Sizes()[level].height; ++y)
                for (int x = 0; x < chain.Sizes()[level].width; ++x)
                    ASSERT_EQ(chain.At(int(level), x, y)[3], alpha) << level;
    }
    // One opaque pixel of four: the plain mean would be 63; the search moves the 1 x 1 level toward
    // the maximum until its alpha is just under the target 50 + 156 x 63.75 / 256 = 88.8.
    Chain sparse(2, 2, 4, [](int x, int y, int c) { return c == 3 ? (x == 1 && y == 1 ? 255 : 0) : 40 * (x + y); });
    BuildMipChainRGBA(sparse.Start(), 2, 2, 0);
    EXPECT_EQ(sparse.At(1, 0, 0)[3], 88);
    EXPECT_EQ(sparse.At(1, 0, 0)[0], 40);   // colours are plain averages
}

TEST(MipChain, FadingLevelsBlendTowardTheirEndValue)
{
    Chain grey(8, 8, 1, [](int, int, int) { return 100; });
    BuildMipChain8Fading(grey.Start(), 8, 8, 0);
    EXPECT_EQ(*grey.At(1, 3, 2), 100);   // first built level: the average
    EXPECT_EQ(*grey.At(2, 1, 1), 177);   // halfway: 127 + 100 x 128 / 256
    EXPECT_EQ(*grey.At(3, 0, 0), 255);   // last: 255

    Chain small(4, 4, 1, [](int x, int y, int) { return x * 10 + y; });
    BuildMipChain8Fading(small.Start(), 4, 4, 0);
    EXPECT_EQ(*small.At(1, 1, 0), 25);   // (20 + 30 + 21 + 31) / 4
    EXPECT_EQ(*small.At(2, 0, 0), 255);

    Chain single(2, 2, 1, [](int, int, int) { return 100; });
    BuildMipChain8Fading(single.Start(), 2, 2, 0);
    EXPECT_EQ(*single.At(1, 0, 0), 99);   // one level: scale 255, 400 x 255 / 1024

    // Alpha: three quarters of the mean plus a quarter of the maximum, faded to 0 on the last level.
    Chain rgba(4, 4, 4, [](int x, int y, int c) { return c < 3 ? 60 : (x % 2 && y % 2 ? 255 : 0); });
    BuildMipChainRGBAFading(rgba.Start(), 4, 4, 0);
    EXPECT_EQ(rgba.At(1, 0, 1)[3], 111);   // (3 x 255 + 4 x 255) / 4 = 446, / 4
    EXPECT_EQ(rgba.At(1, 0, 1)[1], 60);
    EXPECT_EQ(rgba.At(2, 0, 0)[3], 0);
    EXPECT_EQ(rgba.At(2, 0, 0)[2], 60);

    Chain one(2, 2, 4, [](int, int, int c) { return c < 3 ? 10 : 200; });
    BuildMipChainRGBAFading(one.Start(), 2, 2, 0);
    EXPECT_EQ(one.At(1, 0, 0)[3], 199);   // scale 255: 800 x 255 / 1024
}

} // namespace
