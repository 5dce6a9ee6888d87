#include "render/image/MipChain.h"

#include <cstddef>

namespace {

int Halve(int size) { return (size + 1) / 2; }

// A side of level `index`: ceil(side / 2^index).
int LevelSide(int side, int index)
{
    for (int i = 0; i < index && side > 1; ++i) side = Halve(side);
    return side;
}

// The 1, 2 or 4 source pixels of destination pixel (x, y) that lie inside the source level, and the
// shift that divides their sum by their count.
template <int kBytes>
struct Block {
    const uint8_t* pixel[4];
    int count;
    int shift;

    Block(const uint8_t* source, int sw, int sh, int x, int y)
    {
        const int sx = 2 * x;
        const int sy = 2 * y;
        const bool right = sx + 1 < sw;
        const bool below = sy + 1 < sh;
        const uint8_t* top = source + (size_t(sy) * sw + sx) * kBytes;
        count = 0;
        pixel[count++] = top;
        if (right) pixel[count++] = top + kBytes;
        if (below) {
            pixel[count++] = top + size_t(sw) * kBytes;
            if (right) pixel[count++] = top + size_t(sw) * kBytes + kBytes;
        }
        shift = count == 4 ? 2 : count == 2 ? 1 : 0;
    }
    unsigned Sum(int channel) const
    {
        unsigned sum = 0;
        for (int i = 0; i < count; ++i) sum += pixel[i][channel];
        return sum;
    }
    unsigned Max(int channel) const
    {
        unsigned m = 0;
        for (int i = 0; i < count; ++i) m = pixel[i][channel] > m ? pixel[i][channel] : m;
        return m;
    }
    unsigned Min(int channel) const
    {
        unsigned m = 255;
        for (int i = 0; i < count; ++i) m = pixel[i][channel] < m ? pixel[i][channel] : m;
        return m;
    }
    uint8_t Average(int channel) const { return uint8_t(Sum(channel) >> shift); }
};

// A level of the chain: where it starts, its size and its index.
struct Level {
    uint8_t* pixels;
    int width;
    int height;
    int index;
};

// Calls make(source level, destination level) for every level after the start level, up to 1 x 1.
template <int kBytes, class Make>
void WalkChain(uint8_t* chain, int width, int height, int startLevel, Make make)
{
    if (width < 1 || height < 1 || startLevel < 0) return;
    Level source{chain, LevelSide(width, startLevel), LevelSide(height, startLevel), startLevel};
    while (source.width > 1 || source.height > 1) {
        const Level destination{source.pixels + size_t(source.width) * source.height * kBytes,
                                Halve(source.width), Halve(source.height), source.index + 1};
        make(source, destination);
        source = destination;
    }
}

// Calls pixel(block, destination pixel) for every pixel of the destination level.
template <int kBytes, class Pixel>
void ReduceLevel(const Level& source, const Level& destination, Pixel pixel)
{
    uint8_t* out = destination.pixels;
    for (int y = 0; y < destination.height; ++y) {
        for (int x = 0; x < destination.width; ++x, out += kBytes)
            pixel(Block<kBytes>(source.pixels, source.width, source.height, x, y), out);
    }
}

// The number of levels a builder makes after the start level.
// Sizes only: no chain is walked, so no pointer is offset.
int LevelsToBuild(int width, int height, int startLevel)
{
    if (width < 1 || height < 1 || startLevel < 0) return 0;
    int w = LevelSide(width, startLevel), h = LevelSide(height, startLevel), count = 0;
    for (; w > 1 || h > 1; ++count) {
        w = Halve(w);
        h = Halve(h);
    }
    return count;
}

// Of a fading chain, the blend of the k-th built level (k = 1 .. n) as 256ths of the average, and what
// is added: full average and nothing on the first level, nothing and 255 on the last.
struct Fade {
    int scale;
    int offset;
};
Fade FadeOfLevel(int k, int n)
{
    const int last = n - 1;
    if (last < 1) return {255, 0};
    return {(256 * last - 256 * (k - 1)) / last, 255 * (k - 1) / last};
}

template <int kBytes>
void BuildAveraged(uint8_t* chain, int width, int height, int startLevel)
{
    WalkChain<kBytes>(chain, width, height, startLevel, [](const Level& source, const Level& destination) {
        ReduceLevel<kBytes>(source, destination, [](const Block<kBytes>& block, uint8_t* out) {
            for (int c = 0; c < kBytes; ++c) out[c] = block.Average(c);
        });
    });
}

} // namespace

void BuildMipChain8(uint8_t* chain, int width, int height, int startLevel)
{
    BuildAveraged<1>(chain, width, height, startLevel);
}

void BuildMipChainRGB(uint8_t* chain, int width, int height, int startLevel)
{
    BuildAveraged<3>(chain, width, height, startLevel);
}

void BuildMipChainRGBA(uint8_t* chain, int width, int height, int startLevel)
{
    if (!chain || width < 1 || height < 1 || startLevel < 0) return;
    // The mean alpha the levels aim at is that of the start level (the only level given).
    double alphaSum = 0;
    const size_t startPixels = size_t(LevelSide(width, startLevel)) * LevelSide(height, startLevel);
    for (size_t i = 0; i < startPixels; ++i) alphaSum += chain[4 * i + 3];
    const double mean0 = alphaSum / double(startPixels);
    int levels = 0;
    for (int size = width > height ? width : height; size > 0; size /= 2) ++levels;

    WalkChain<4>(chain, width, height, startLevel, [&](const Level& source, const Level& destination) {
        ReduceLevel<4>(source, destination, [](const Block<4>& block, uint8_t* out) {
            for (int c = 0; c < 3; ++c) out[c] = block.Average(c);
        });
        // Halving search of the weights of mean, maximum and minimum (always 256 together).
        int weightAvg = 256;
        int weightMax = 0;
        int weightMin = 0;
        const double percent = double(destination.index) * 100.0 / levels;
        const double target = percent + (256.0 - 2.0 * percent) * mean0 / 256.0;
        const size_t pixels = size_t(destination.width) * destination.height;
        for (int step = 128;; step /= 2) {
            unsigned long long sum = 0;
            ReduceLevel<4>(source, destination, [&](const Block<4>& block, uint8_t* out) {
                const unsigned mix = block.Sum(3) * weightAvg +
                                     block.count * (block.Max(3) * weightMax + block.Min(3) * weightMin);
                out[3] = uint8_t(mix >> (8 + block.shift));
                sum += out[3];
            });
            if (step == 0) break;
            // Too transparent: move weight toward the maximum, taking it back from the minimum
            // first; too opaque: the other way round.
            const bool tooTransparent = double(sum) / double(pixels) <= target;
            int& gain = tooTransparent ? weightMax : weightMin;
            int& giveBack = tooTransparent ? weightMin : weightMax;
            if (giveBack > 0 && step < giveBack) {
                giveBack -= step;
                weightAvg += step;
            } else {
                const int rest = step - giveBack;
                weightAvg += giveBack - rest;
                giveBack = 0;
                gain += rest;
            }
        }
    });
}

void BuildMipChain8Fading(uint8_t* chain, int width, int height, int startLevel)
{
    const int n = LevelsToBuild(width, height, startLevel);
    int k = 0;
    WalkChain<1>(chain, width, height, startLevel, [&](const Level& source, const Level& destination) {
        const Fade fade = FadeOfLevel(++k, n);
        ReduceLevel<1>(source, destination, [&](const Block<1>& block, uint8_t* out) {
            out[0] = uint8_t(fade.offset + ((block.Sum(0) * fade.scale) >> (8 + block.shift)));
        });
    });
}

void BuildMipChainRGBAFading(uint8_t* chain, int width, int height, int startLevel)
{
    const int n = LevelsToBuild(width, height, startLevel);
    int k = 0;
    WalkChain<4>(chain, width, height, startLevel, [&](const Level& source, const Level& destination) {
        const Fade fade = FadeOfLevel(++k, n);
        ReduceLevel<4>(source, destination, [&](const Block<4>& block, uint8_t* out) {
            for (int c = 0; c < 3; ++c) out[c] = block.Average(c);
            const unsigned blend = (3 * block.Sum(3) + block.count * block.Max(3)) / 4;
            out[3] = uint8_t((unsigned(fade.scale) * blend) >> (8 + block.shift));
        });
    });
}
