/*
 * Prepares decoded pixels for texturing: changes pixel formats, repairs colours around
 * transparency, picks power-of-two sides, resamples, and passes level 0 to the mip builders. The
 * functions work on buffers the caller owns and sizes, several of them in place, and the only data
 * kept between calls is the constant table behind AlphaReciprocals. Reduction to luminance reads
 * bytes as blue, green, red, so it has to come before SwapRedBlue. BleedColours and
 * DivideColoursByAlpha expect four bytes per pixel with alpha last.
 */
#include "render/image/TexturePrep.h"

#include <algorithm>
#include <array>

#include "render/image/MipChain.h"

namespace {

// A texel whose alpha (or bleeding mask) is below this counts as empty.
constexpr uint8_t kFilledMask = 6;
constexpr int kMaxBleedPasses = 256;

// 65536 / count, the multiplier that divides a neighbour sum by its count in 16.16.
constexpr int32_t kNeighbourReciprocal[9] = {0, 65536, 32768, 21845, 16384, 13107, 10922, 9362, 8192};

struct ReciprocalTable {
    std::array<int32_t, 256> entry{};
    ReciprocalTable()
    {
        // Alpha 0 has no reciprocal; 65536 sends a nonzero colour byte to 255 after the shift and
        // clamp, while 0 stays 0.
        entry[0] = 65536;
        // 65280 is 255 x 256, so the product shifted right by 8 is about c x 255 / a. For a = 128
        // the entry is 510, and colour 64 gives 32640 >> 8 = 127.
        for (int a = 1; a < 256; ++a) entry[a] = 65280 / a;
    }
};

} // namespace

void PaletteToLuminance(uint8_t* pixels, size_t count, const uint8_t* palette)
{
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = TextureLuminance(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    for (size_t i = 0; i < count; ++i) pixels[i] = table[pixels[i]];
}

void Rgb565ToBgr(const uint8_t* words, size_t count, uint8_t* bgr)
{
    for (size_t i = 0; i < count; ++i) {
        const unsigned p = unsigned(words[2 * i]) | (unsigned(words[2 * i + 1]) << 8);
        // Each channel lands in the high bits of its byte with the low bits zero, so the word
        // 0xFFFF becomes 248, 252, 248.
        bgr[3 * i] = uint8_t((p & 31) * 8);
        bgr[3 * i + 1] = uint8_t((p >> 3) & 252);
        bgr[3 * i + 2] = uint8_t((p >> 8) & 248);
    }
}

const int32_t* AlphaReciprocals()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static const ReciprocalTable table;
    return table.entry.data();
}

void DivideColoursByAlpha(uint8_t* pixels, size_t count)
{
    const int32_t* reciprocal = AlphaReciprocals();
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        const int64_t d = reciprocal[p[3]];
        // The clamp catches colours larger than their alpha: c = 200 with a = 100 gives 200 x 652
        // >> 8 = 509, stored as 255.
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min<int64_t>(255, (p[c] * d) >> 8));
    }
}

void BleedColours(uint8_t* pixels, int width, int height)
{
    const int64_t count = int64_t(width) * height;
    if (count <= 0) return;
    std::vector<uint8_t> masks[2];
    masks[0].resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) masks[0][size_t(i)] = pixels[4 * i + 3];
    masks[1] = masks[0];
    const int64_t offsets[8] = {-width - 1, -width, -width + 1, -1, 1, width - 1, width, width + 1};

    for (int pass = 0; pass < kMaxBleedPasses; ++pass) {
        // The two masks swap roles each pass. Texels filled now count as neighbours only from the
        // next pass, so the result does not depend on scan order, and one colour buffer is enough
        // because only empty texels are written.
        const std::vector<uint8_t>& previous = masks[pass & 1];
        std::vector<uint8_t>& next = masks[(pass + 1) & 1];
        next = previous;
        bool metEmpty = false;
        for (int64_t i = 0; i < count; ++i) {
            if (previous[size_t(i)] >= kFilledMask) continue;
            metEmpty = true;
            int filled = 0;
            int64_t sum[3] = {0, 0, 0};
            for (int64_t offset : offsets) {
                // A remainder, not one correction: on images smaller than a row and two pixels an
                // offset can lie more than one pixel count away.
                int64_t n = (i + offset) % count;
                if (n < 0) n += count;
                if (previous[size_t(n)] < kFilledMask) continue;
                ++filled;
                for (int c = 0; c < 3; ++c) sum[c] += pixels[4 * n + c];
            }
            if (filled < 3) continue;
            // The product truncates: three neighbours of 255 give 765 x 21845 >> 16 = 254.
            for (int c = 0; c < 3; ++c) pixels[4 * i + c] = uint8_t((sum[c] * kNeighbourReciprocal[filled]) >> 16);
            // The threshold itself is the smallest value that counts as filled; it goes into the
            // mask, not into the alpha byte.
            next[size_t(i)] = kFilledMask;
        }
        if (!metEmpty) break;
    }
}

int ConvertTextureFormat(uint8_t* pixels, size_t count, int bytesPerPixel, int format)
{
    if (format == bytesPerPixel || (format != 1 && format != 3 && format != 4)) return bytesPerPixel;
    if (format == 1) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels + i * bytesPerPixel;
            // Going forward is fine when shrinking, since the write index never passes the pixel
            // being read.
            pixels[i] = TextureLuminance(p[0], p[1], p[2]);
        }
        return 1;
    }
    if (format < bytesPerPixel) { // 4 to 3: alpha dropped
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) pixels[3 * i + c] = pixels[4 * i + c];
        return 3;
    }
    // Growing: from the last pixel back so no source byte is overwritten before it is read.
    for (size_t i = count; i-- > 0;) {
        // The copy is needed because source and output can overlap: growing 3 to 4, pixel 1 is
        // read from bytes 3..5 and written to 4..7.
        uint8_t colour[3];
        for (int c = 0; c < 3; ++c) colour[c] = pixels[i * bytesPerPixel + (bytesPerPixel == 1 ? 0 : c)];
        uint8_t* out = pixels + i * format;
        for (int c = 0; c < 3; ++c) out[c] = colour[c];
        if (format == 4) out[3] = 255;
    }
    return format;
}

int TextureSide(int size)
{
    int p = 1;
    while (p < size && p < (1 << 30)) p *= 2;
    // 3p/4 is the midpoint between p/2 and p, and a size exactly on it keeps p. The 64-bit product
    // matters at p = 2^30, where 3p exceeds an int.
    if (3 * int64_t(p) / 4 > size) p /= 2;
    return std::max(p, 1);
}

void TextureSize(int* width, int* height)
{
    *width = TextureSide(*width);
    *height = TextureSide(*height);
    // Only the longer side shrinks, and it stays a power of two: 2048 x 16 becomes 128 x 16.
    if (*width > 8 * int64_t(*height))
        *width = 8 * *height;
    else if (*height > 8 * int64_t(*width))
        *height = 8 * *width;
}

int64_t MipPixelsWithoutLast(int width, int height)
{
    int64_t total = 0;
    int64_t w = std::max(width, 1);
    int64_t h = std::max(height, 1);
    // A side that reaches 1 stays there while the other halves: 8 x 2 sums 16 + 4 + 2 = 22.
    while (w > 1 || h > 1) {
        total += w * h;
        w = std::max<int64_t>(1, w / 2);
        h = std::max<int64_t>(1, h / 2);
    }
    return total;
}

void ResampleTexture(const uint8_t* source, int width, int height, int bytesPerPixel, uint8_t* target,
                     int targetWidth, int targetHeight)
{
    // Both target sides must be nonzero. Going from width 8 to 4, the step is 2.0 and the sub-step
    // 0.5, so output pixel 1 samples columns 2, 2, 3, 3.
    const int64_t stepX = int64_t(width) * 65536 / targetWidth;
    const int64_t stepY = int64_t(height) * 65536 / targetHeight;
    const int64_t subX = stepX / 4;
    const int64_t subY = stepY / 4;
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    int64_t rowPosition = 0; // 16.16 source row of the destination row, carried by adding stepY
    for (int y = 0; y < targetHeight; ++y, rowPosition += stepY) {
        const uint8_t* rows[4];
        for (int j = 0; j < 4; ++j) {
            const int64_t row = (rowPosition + j * subY) >> 16;
            rows[j] = source + size_t(std::min<int64_t>(row, height - 1)) * rowBytes;
        }
        int carry[4] = {0, 0, 0, 0};
        uint8_t* out = target + size_t(y) * targetWidth * bytesPerPixel;
        for (int x = 0; x < targetWidth; ++x, out += bytesPerPixel) {
            size_t columns[4];
            for (int i = 0; i < 4; ++i)
                columns[i] = size_t(std::min<int64_t>((x * stepX + i * subX) >> 16, width - 1)) * bytesPerPixel;
            if (bytesPerPixel == 1) {
                float sum = 0.0f;
                for (const uint8_t* row : rows)
                    for (size_t column : columns) sum += float(row[column]);
                out[0] = uint8_t(sum * 0.0625f);
                continue;
            }
            for (int c = 0; c < bytesPerPixel; ++c) {
                // The carry is at most 15, so the sum peaks at 16 x 255 + 15 = 4095 and the
                // quotient still fits a byte. Sample sums of 1608 give 100 with 8 carried, then
                // 1616 / 16 = 101.
                int sum = carry[c];
                for (const uint8_t* row : rows)
                    for (size_t column : columns) sum += row[column + c];
                out[c] = uint8_t(sum / 16);
                carry[c] = sum % 16;
            }
        }
    }
}

void SwapRedBlue(uint8_t* pixels, size_t count, int bytesPerPixel)
{
    if (bytesPerPixel < 3) return;
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * bytesPerPixel], pixels[i * bytesPerPixel + 2]);
}

void BuildTextureMips(uint8_t* chain, int width, int height, int bytesPerPixel, int kind)
{
    switch (bytesPerPixel) {
    case 1:
        if (kind == 1 || kind == 3)
            BuildMipChain8Fading(chain, width, height, 0);
        else
            BuildMipChain8(chain, width, height, 0);
        break;
    case 3: BuildMipChainRGB(chain, width, height, 0); break;
    case 4:
        if (kind == 2)
            BuildMipChainRGBAFading(chain, width, height, 0);
        else
            BuildMipChainRGBA(chain, width, height, 0);
        break;
    default: break;
    }
}
