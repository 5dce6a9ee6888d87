#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "render/image/TexturePrep.h"

namespace {

struct SizeCase {
    int width, height, expectWidth, expectHeight;
};

TEST(TexturePrep, SizesRoundToPowersOfTwoWithBoundedAspect)
{
    const SizeCase cases[] = {
        {100, 50, 128, 64}, {95, 95, 64, 64}, {512, 32, 256, 32}, {32, 512, 32, 256}, {96, 191, 128, 128},
        {1, 1, 1, 1},       {3, 3, 4, 4},     {192, 1, 8, 1},     {64, 64, 64, 64},
    };
    for (const SizeCase& c : cases) {
        int w = c.width, h = c.height;
        TextureSize(&w, &h);
        EXPECT_EQ(w, c.expectWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.expectHeight) << c.width << "x" << c.height;
    }
}

TEST(TexturePrep, ColourDivisionUndoesPremultipliedAlpha)
{
    struct Case {
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        {{64, 64, 64, 128}, {127, 127, 127, 128}},   // 64 x 510 >> 8
        {{10, 200, 255, 255}, {10, 200, 255, 255}},  // opaque: unchanged
        {{0, 1, 90, 0}, {0, 255, 255, 0}},           // transparent: 0 stays, the rest saturates
        {{200, 100, 0, 100}, {255, 254, 0, 100}},    // clamped at 255
    };
    for (const Case& c : cases) {
        uint8_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        DivideColoursByAlpha(p, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.out[i]) << "byte " << i << " of alpha " << int(c.in[3]);
    }
}

std::vector<uint8_t> Rgba(int count, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < count; ++i) pixels.insert(pixels.end(), {b, g, r, a});
    return pixels;
}

TEST(TexturePrep, BleedingFillsEmptyTexelsFromFilledNeighbours)
{
    // 3x3: the centre is transparent, its top row of neighbours opaque with different colours.
    std::vector<uint8_t> img = Rgba(9, 0, 0, 0, 0);
    const uint8_t top[3][3] = {{30, 60, 90}, {60, 90, 120}, {90, 120, 150}};
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) img[4 * x + c] = top[x][c];
        img[4 * x + 3] = 255;
    }
    BleedColours(img.data(), 3, 3);
    // The centre sees the three opaque top pixels: their mean, alpha untouched.
    EXPECT_EQ(img[4 * 4 + 0], 59);   // (180 x 21845) >> 16
    EXPECT_EQ(img[4 * 4 + 1], 89);
    EXPECT_EQ(img[4 * 4 + 2], 119);
    EXPECT_EQ(img[4 * 4 + 3], 0);
    // The top row itself never changes.
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(img[4 * x + c], top[x][c]);
}

TEST(TexturePrep, BleedingLeavesFullyTransparentImagesAlone)
{
    std::vector<uint8_t> img = Rgba(16, 7, 8, 9, 0);
    const std::vector<uint8_t> before = img;
    BleedColours(img.data(), 4, 4);
    EXPECT_EQ(img, before);
}

TEST(TexturePrep, BleedingOnImagesSmallerThanTheirNeighbourhood)
{
    // 1x1 and 2x1 images: every neighbour offset lies several pixel counts away. Under
    // AddressSanitizer a read outside the exact-size buffers fails this test.
    for (int width : {1, 2}) {
        std::vector<uint8_t> img = Rgba(width, 40, 50, 60, 0);
        img[3] = 255;   // first pixel opaque
        const std::vector<uint8_t> exact(img);
        BleedColours(img.data(), width, 1);
        if (width == 1) EXPECT_EQ(img, exact);
        else {
            // The transparent pixel's neighbours all wrap onto the two pixels: the opaque one
            // counts five times, and the 16.16 mean (x 13107) truncates just below the colour.
            EXPECT_EQ(img[4], 39);
            EXPECT_EQ(img[5], 49);
            EXPECT_EQ(img[6], 59);
            EXPECT_EQ(img[7], 0);
        }
    }
}

TEST(TexturePrep, FormatConversionTable)
{
    struct Case {
        int from, to;
        std::vector<uint8_t> in, out;
        int bytesAfter;
    } cases[] = {
        {1, 4, {77}, {77, 77, 77, 255}, 4},
        {1, 3, {9}, {9, 9, 9}, 3},
        {3, 1, {10, 20, 30}, {uint8_t((116 * 10 + 601 * 20 + 306 * 30) / 1024)}, 1},
        {4, 1, {255, 255, 255, 0}, {254}, 1},
        {3, 4, {1, 2, 3}, {1, 2, 3, 255}, 4},
        {4, 3, {1, 2, 3, 4}, {1, 2, 3}, 3},
        {3, 7, {1, 2, 3}, {1, 2, 3}, 3},   // unknown format: unchanged
    };
    for (const Case& c : cases) {
        // Two pixels so a growing conversion that overwrites its source before reading shows.
        std::vector<uint8_t> buffer(8, 0);
        std::vector<uint8_t> two(c.in);
        two.insert(two.end(), c.in.begin(), c.in.end());
        std::copy(two.begin(), two.end(), buffer.begin());
        ASSERT_EQ(ConvertTextureFormat(buffer.data(), 2, c.from, c.to), c.bytesAfter) << c.from << "->" << c.to;
        std::vector<uint8_t> expect(c.out);
        expect.insert(expect.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + expect.size()), expect)
            << c.from << "->" << c.to;
    }
}

TEST(TexturePrep, PaletteAnd565Conversions)
{
    uint8_t palette[768] = {};
    palette[3 * 5 + 0] = 100;  // blue
    palette[3 * 5 + 1] = 150;
    palette[3 * 5 + 2] = 200;  // red
    uint8_t index[2] = {5, 0};
    PaletteToLuminance(index, 2, palette);
    EXPECT_EQ(index[0], (116 * 100 + 601 * 150 + 306 * 200) / 1024);
    EXPECT_EQ(index[1], 0);

    // Red 31, green 63, blue 0 and a pure blue.
    const uint8_t words[4] = {0xE0, 0xFF, 0x1F, 0x00};
    uint8_t bgr[6];
    Rgb565ToBgr(words, 2, bgr);
    EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 6), (std::vector<uint8_t>{0, 252, 248, 248, 0, 0}));
}

TEST(TexturePrep, ResamplingAveragesSixteenSamples)
{
    // 4x4 to 1x1: every source pixel is one sample.
    std::vector<uint8_t> rgb(16 * 3), gray(16);
    int sum[3] = {0, 0, 0}, graySum = 0;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            rgb[3 * i + c] = uint8_t(i * 13 + c * 40);
            sum[c] += rgb[3 * i + c];
        }
        gray[i] = uint8_t(i * 15 + 1);
        graySum += gray[i];
    }
    uint8_t out[3];
    ResampleTexture(rgb.data(), 4, 4, 3, out, 1, 1);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], sum[c] / 16);
    ResampleTexture(gray.data(), 4, 4, 1, out, 1, 1);
    EXPECT_EQ(out[0], graySum / 16);
}

TEST(TexturePrep, ResamplingCarriesRemaindersAlongARow)
{
    // 8x4 to 2x1: each output pixel takes the 4x4 block under it. Half the samples are 2, so a
    // block sums to 24: 1 remainder 8. The second pixel receives that remainder: 32, so 2.
    std::vector<uint8_t> src(8 * 4 * 3, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; x += 2) src[(y * 8 + x) * 3] = 2;
    uint8_t out[6];
    ResampleTexture(src.data(), 8, 4, 3, out, 2, 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[4], 1);
    // Upsampling a 1x1 image repeats it.
    const uint8_t one[4] = {9, 8, 7, 6};
    uint8_t big[4 * 4 * 4];
    ResampleTexture(one, 1, 1, 4, big, 4, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(std::vector<uint8_t>(big + 4 * i, big + 4 * i + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST(TexturePrep, MipPixelCountAndChannelSwap)
{
    EXPECT_EQ(MipPixelsWithoutLast(1, 1), 0);
    EXPECT_EQ(MipPixelsWithoutLast(2, 2), 4);
    EXPECT_EQ(MipPixelsWithoutLast(4, 2), 8 + 2);
    EXPECT_EQ(MipPixelsWithoutLast(256, 64), 256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2);
    uint8_t p[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapRedBlue(p, 2, 4);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

} // namespace
