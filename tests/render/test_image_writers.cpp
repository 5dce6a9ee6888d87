/*
 * Checks the BMP and TGA writers by saving known pixels and examining the resulting files. Canvas
 * holds one picture in several source depths, and the Written table pairs source depths with
 * output depths. Two parameterised tests send each pair through Save, then compare the decoded
 * file with Canvas::Expected, once through LoadImageFile and once through ImageMagick's convert.
 * The remaining tests cover refused arguments, replacement of an existing file, row padding, the
 * width at which run-length output stops, and the exact packets from EncodeTgaRle.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "render/image/ImageFile.h"

namespace {

using imagetest::Picture;
using imagetest::Rgba;
namespace fs = std::filesystem;

// A picture inside a larger canvas, in every source depth the writers take. Colours come from a
// palette whose channels are multiples of 8, so 5- and 6-bit forms hold them exactly; the left
// columns repeat along each row so run-length packets occur.
class Canvas {
public:
    static constexpr int kWidth = 40, kHeight = 30;
    // The window's right and bottom edges are exclusive: 24 - 3 = 21 columns and 13 - 2 = 11 rows.
    // Its offset from the canvas corner makes a writer that ignores the origin or the stride
    // produce the wrong picture.
    static constexpr int kX0 = 3, kY0 = 2, kX1 = 24, kY1 = 13;   // 21 x 11

    Canvas()
    {
        // Entries are stored blue, green, red. Entry 1 is 8, 40, 240: 255 - 8 = 247, and the mask
        // drops it to 240. The mask keeps the low three bits zero, which is what lets a 15-bit
        // file compare with a difference of 0.
        for (int i = 0; i < 256; ++i) {
            palette[3 * i] = uint8_t((i * 8) & 0xF8);
            palette[3 * i + 1] = uint8_t((i * 24 + 16) & 0xF8);
            palette[3 * i + 2] = uint8_t((255 - i * 8) & 0xF8);
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Columns below 9 depend on y alone, so a window row starts with six equal pixels
                // (x 3 to 8) and then changes at each step. Row 2 gives index 10 six times, then
                // 89, 96 and so on, so one row needs both run and raw packets.
                const int index = x < kX0 + 6 ? (y * 5) % 256 : (x * 7 + y * 13) % 256;
                const uint8_t* c = palette + 3 * index;
                const int b = c[0], g = c[1], r = c[2];
                const size_t at = size_t(y) * kWidth + x;
                indices[at] = uint8_t(index);
                std::memcpy(&bgr[3 * at], c, 3);
                std::memcpy(&bgra[4 * at], c, 3);
                // Alpha varies with both x and y and wraps at 256: the window's first pixel gets
                // 33 + 10 = 43, its last 253 + 60 = 313, stored as 57.
                bgra[4 * at + 3] = uint8_t(x * 11 + y * 5);
                // Red takes the top bits in both forms. Entry 1 (blue 8, green 40, red 240)
                // becomes 30, 5, 1 or 0x78A1 here, and 30, 10, 1 or 0xF141 in the 5-6-5 form
                // below.
                Store16(&rgb555[2 * at], ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                Store16(&rgb565[2 * at], ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            }
        }
    }

    // Returns the start of the whole canvas, not of the window; the writers are given the window's
    // edges separately. Any depth not listed gets the 32-bit pixels, so the refusal test can pass
    // 12 and still hand over a valid buffer.
    const uint8_t* Pixels(int bits) const
    {
        switch (bits) {
        case 8: return indices;
        case 15: return rgb555;
        case 16: return rgb565;
        case 24: return bgr;
        default: return bgra;
        }
    }
    // Bytes per canvas row, with the depth rounded up to whole bytes: 15 bits gives (15 + 7) / 8 =
    // 2, so 80 bytes.
    int Stride(int bits) const { return kWidth * ((bits + 7) / 8); }

    // The window's colours; alpha only when `withAlpha`.
    Picture Expected(bool withAlpha) const
    {
        Picture p{kX1 - kX0, kY1 - kY0, {}};
        for (int y = kY0; y < kY1; ++y) {
            for (int x = kX0; x < kX1; ++x) {
                // The 32-bit copy serves as the reference for all depths, since the others were
                // filled from the same palette entry. Its bytes are blue, green, red, alpha, hence
                // the swapped order below.
                const uint8_t* c = &bgra[4 * (size_t(y) * kWidth + x)];
                p.pixels.push_back({c[2], c[1], c[0], withAlpha ? c[3] : 255});
            }
        }
        return p;
    }

    uint8_t palette[kImagePaletteBytes];

private:
    // Stores the low byte first, whatever the byte order of the host.
    static void Store16(uint8_t* p, int v)
    {
        p[0] = uint8_t(v & 0xFF);
        p[1] = uint8_t(v >> 8);
    }
    uint8_t indices[kWidth * kHeight];
    uint8_t rgb555[kWidth * kHeight * 2];
    uint8_t rgb565[kWidth * kHeight * 2];
    uint8_t bgr[kWidth * kHeight * 3];
    uint8_t bgra[kWidth * kHeight * 4];
};

// One save to try. A negative outputBits leaves the depth to the writer, and runLength has no
// effect on BMP rows because SaveBmp takes no such argument.
struct Written {
    bool tga;
    int sourceBits;
    int outputBits;
    bool runLength;
    int fileBytesPerPixel;   // what our reader gives back
};

// Serves as both file name and test name, for example tga_24_to_15_rle. GoogleTest accepts only
// letters, digits and underscores there, so -1 is spelled "default". Names must also be unique, so
// two rows of the table may not agree in all four fields used here.
std::string Name(const Written& w)
{
    return std::string(w.tga ? "tga" : "bmp") + "_" + std::to_string(w.sourceBits) + "_to_" +
           (w.outputBits < 0 ? std::string("default") : std::to_string(w.outputBits)) + (w.runLength ? "_rle" : "");
}

const Written kWritten[] = {
    {false, 8, -1, false, 1},  {false, 8, 24, false, 3},  {false, 15, 15, false, 3}, {false, 16, 16, false, 3},
    {false, 15, 24, false, 3}, {false, 16, 24, false, 3}, {false, 24, -1, false, 3}, {false, 32, 32, false, 3},
    {false, 32, 24, false, 3}, {true, 8, 8, false, 1},    {true, 8, 8, true, 1},     {true, 8, 15, true, 2},
    {true, 8, 24, false, 3},   {true, 15, 15, false, 2},  {true, 16, 16, true, 2},   {true, 16, 15, false, 2},
    {true, 16, 24, true, 3},   {true, 15, 24, false, 3},  {true, 24, 15, true, 2},   {true, 24, -1, false, 3},
    {true, 24, 24, true, 3},   {true, 32, -1, false, 4},  {true, 32, 32, true, 4},
};

// Writes the canvas window into the folder and returns the file's path, or an empty path when the
// writer reports failure; callers must check for that before reading.
fs::path Save(const Canvas& canvas, const Written& w, const fs::path& folder)
{
    const fs::path path = folder / (Name(w) + (w.tga ? ".tga" : ".bmp"));
    const uint8_t* pixels = canvas.Pixels(w.sourceBits);
    const int stride = canvas.Stride(w.sourceBits);
    const int ok = w.tga ? SaveTga(path.string().c_str(), canvas.palette, pixels, stride, Canvas::kX0, Canvas::kY0,
                                   Canvas::kX1, Canvas::kY1, w.sourceBits, w.outputBits, w.runLength)
                         : SaveBmp(path.string().c_str(), canvas.palette, pixels, stride, Canvas::kX0, Canvas::kY0,
                                   Canvas::kX1, Canvas::kY1, w.sourceBits, w.outputBits);
    return ok ? path : fs::path();
}

bool ConvertAvailable()
{
#ifdef _WIN32
    return false;   // std::system runs cmd.exe here; convert is the build machine's
#else
    return std::system("convert -version >/dev/null 2>&1") == 0;
#endif
}

// Carries no state of its own; each test builds its own Canvas and output folder from the row it
// is given.
class WrittenImage : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenImage, ReadsBackAsThePicture)
{
    const Written& w = GetParam();
    const Canvas canvas;
    const fs::path path = Save(canvas, w, testsupport::FreshDir("out"));
    ASSERT_FALSE(path.empty());
    // Alpha is compared only for 32-bit sources saved as TGA. A 32-bit BMP is expected back with 3
    // bytes per pixel, so its fourth byte is not there to compare.
    const bool alpha = w.tga && w.sourceBits == 32;

    uint8_t palette[kImagePaletteBytes] = {};
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, bpp = 0;
    ASSERT_TRUE(LoadImageFile(path.string().c_str(), palette, &pixels, 0, &width, &height, &bpp, 0));
    const Picture back = imagetest::ToPicture(pixels, width, height, bpp, palette);
    // The loader hands over an array that the caller must release, and ToPicture needs it first.
    delete[] pixels;
    EXPECT_EQ(bpp, w.fileBytesPerPixel);
    EXPECT_EQ(imagetest::LargestDifference(back, canvas.Expected(alpha), alpha), 0);
}

TEST_P(WrittenImage, ConvertReadsTheSamePicture)
{
    if (!ConvertAvailable()) GTEST_SKIP() << "ImageMagick's convert not available";
    const Written& w = GetParam();
    const Canvas canvas;
    const fs::path folder = testsupport::FreshDir("convert");
    const fs::path path = Save(canvas, w, folder);
    ASSERT_FALSE(path.empty());
    // convert widens 5-bit channels by scaling (31 becomes 255), the game by shifting (248).
    const int outputBits = w.outputBits < 0 ? w.sourceBits : w.outputBits;
    const int tolerance = outputBits == 15 || outputBits == 16 ? 7 : 0;
    // 32-bit files keep the fourth byte (convert takes it for alpha); every other file reads as
    // opaque. Only the former has its alpha extracted: convert's alpha of a colour-mapped picture
    // without one is not always opaque (its bytes were seen to change from run to run).
    const bool hasAlpha = outputBits == 32;
    // The parenthesised step works on a clone, writes its alpha as a grey map and deletes it, so
    // the colour image is still the one written at the end. Turning compression off makes convert
    // write the text form of both files.
    const std::string alphaStep = hasAlpha ? " \\( +clone -alpha extract -compress none -write pgm:\"" +
                                                 (folder / "alpha.pgm").string() + "\" +delete \\)"
                                           : std::string();
    const std::string command = "convert \"" + path.string() + "\"" + alphaStep + " -compress none ppm:\"" +
                                (folder / "rgb.ppm").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Picture seen, alpha;   // read from a pixmap, every pixel is opaque
    ASSERT_TRUE(imagetest::ReadPlainPnm(folder / "rgb.ppm", seen));
    if (hasAlpha) {
        ASSERT_TRUE(imagetest::ReadPlainPnm(folder / "alpha.pgm", alpha));
        ASSERT_EQ(alpha.pixels.size(), seen.pixels.size());
        // The grey level, read back as red, is the alpha value. The size check above keeps this
        // loop inside both arrays.
        for (size_t i = 0; i < seen.pixels.size(); ++i) seen.pixels[i].a = alpha.pixels[i].r;
    }
    // Alpha is compared in all cases: files of other depths must come out opaque, matching the 255
    // that Expected fills in.
    EXPECT_LE(imagetest::LargestDifference(seen, canvas.Expected(outputBits == 32), true), tolerance);
}

INSTANTIATE_TEST_SUITE_P(Pairs, WrittenImage, ::testing::ValuesIn(kWritten),
                         [](const ::testing::TestParamInfo<Written>& info) { return Name(info.param); });

class RefusedWrite : public imagetest::WarningLogTest {};

TEST_F(RefusedWrite, FailsWithAWarningAndLeavesNoFile)
{
    const Canvas canvas;
    const fs::path folder = testsupport::FreshDir("refused");
    const std::string path = (folder / "x.img").string();
    struct Case {
        bool tga;
        int source, output;
        bool palette;
    };
    // Each row is a combination the writers must refuse: 8-bit sources without a palette, and
    // depths or conversions they do not offer. All rows share one path, so a single emptiness
    // check after the loop covers them all.
    const Case cases[] = {{false, 8, 8, false}, {false, 16, 8, true},  {false, 24, 32, true}, {false, 12, 24, true},
                          {true, 8, 24, false}, {true, 32, 24, true},  {true, 24, 8, true},   {true, 24, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.output) + (c.tga ? " TGA" : " BMP"));
        const uint8_t* palette = c.palette ? canvas.palette : nullptr;
        const uint8_t* pixels = canvas.Pixels(c.source);
        // A stride of 160 is the 32-bit canvas row. For narrower sources it skips rows, but four
        // rows of four pixels still end well inside the smallest buffer: 3 * 160 + 4 = 484 of 1200
        // bytes.
        const int ok = c.tga ? SaveTga(path.c_str(), palette, pixels, 160, 0, 0, 4, 4, c.source, c.output, 0)
                             : SaveBmp(path.c_str(), palette, pixels, 160, 0, 0, 4, 4, c.source, c.output);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(TakeWarnings().empty());
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "a refused write left a file";
    // The format here is one the writer accepts, so the failure comes from the missing folder. It
    // runs after the emptiness check and must also warn.
    EXPECT_FALSE(SaveBmp((folder / "no" / "such" / "x.bmp").string().c_str(), canvas.palette, canvas.Pixels(24), 120,
                         0, 0, 4, 4, 24, 24));
    EXPECT_FALSE(TakeWarnings().empty());
}

TEST(ImageWriters, SavingReplacesTheOldFileAndLeavesNoTemporary)
{
    const Canvas canvas;
    const fs::path folder = testsupport::FreshDir("replace");
    testsupport::WriteFile(folder / "shot.bmp", "old contents");
    ASSERT_TRUE(SaveBmp((folder / "shot.bmp").string().c_str(), nullptr, canvas.Pixels(24), canvas.Stride(24), 0, 0, 5,
                        4, 24, -1));
    const std::string bytes = testsupport::ReadFile(folder / "shot.bmp");
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(bytes.size(), 54u + 16 * 4);   // 5 pixels of 3 bytes padded to 16
    // Exactly one entry may remain, so a temporary file left beside the picture would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(ImageWriters, ScreenshotRowsArePaddedToFourBytes)
{
    const int width = 798, height = 600;
    std::vector<uint8_t> frame(size_t(width) * height * 4, 0x40);
    const fs::path path = testsupport::FreshDir("shot") / "screen0000.bmp";
    ASSERT_TRUE(SaveBmp(path.string().c_str(), nullptr, frame.data(), width * 4, 0, 0, width, height, 32, -1));
    const std::string bytes = testsupport::ReadFile(path);
    // A row is 798 * 3 = 2394 bytes, padded to 2396. The width is chosen so that padding is
    // needed, and the 0x40 fill makes the two zero bytes stand out from pixel data.
    ASSERT_EQ(bytes.size(), 54u + 2396u * height);
    // Offset 28 of a BMP holds the bits per pixel: a 32-bit source is saved as 24 by default.
    EXPECT_EQ(uint8_t(bytes[28]), 24);
    EXPECT_EQ(bytes[54 + 2394], 0);   // padding of the first stored row
    EXPECT_EQ(bytes[54 + 2393], 0x40);
}

TEST(ImageWriters, WideTgaIsWrittenRawEvenWhenRunLengthIsAsked)
{
    const int width = 5000;
    std::vector<uint8_t> row(size_t(width) * 3, 0x11);
    const fs::path folder = testsupport::FreshDir("wide");
    ASSERT_TRUE(SaveTga((folder / "wide.tga").string().c_str(), nullptr, row.data(), width * 3, 0, 0, width, 1, 24, -1, 1));
    ASSERT_TRUE(SaveTga((folder / "narrow.tga").string().c_str(), nullptr, row.data(), width * 3, 0, 0, 4096, 1, 24, -1, 1));
    const std::string wide = testsupport::ReadFile(folder / "wide.tga");
    // Byte 2 of a TGA header is the image type: 2 is raw true colour, 10 is run-length true
    // colour. A width of 4096 is still encoded while 5000 is not, so the limit lies between them.
    EXPECT_EQ(wide[2], 2);
    EXPECT_EQ(wide.size(), 18u + width * 3);
    EXPECT_EQ(testsupport::ReadFile(folder / "narrow.tga")[2], 10);
}

// A packet starts with a byte whose high bit marks a run and whose low seven bits hold the pixel
// count minus one, so a packet covers at most 128 pixels. The 130 equal bytes therefore become
// 0xFF 9 (128 pixels) and 0x81 9 (2 pixels).
TEST(TgaRunLength, PacketsForEachKindOfRow)
{
    struct Case {
        std::vector<uint8_t> row;
        std::vector<uint8_t> packets;
    };
    std::vector<uint8_t> run130(130, 9);
    std::vector<uint8_t> distinct129(129);
    for (int i = 0; i < 129; ++i) distinct129[i] = uint8_t(i);
    std::vector<uint8_t> raw129;
    raw129.reserve(131);
    // 129 different values exceed one raw packet by one: header 127 with 128 values, then header 0
    // with the last value, 128.
    raw129.push_back(127);
    raw129.insert(raw129.end(), distinct129.begin(), distinct129.begin() + 128);
    raw129.insert(raw129.end(), {0, 128});
    const Case cases[] = {
        {{5}, {0x80, 5}},
        {{1, 2}, {0x01, 1, 2}},
        {{1, 1, 2, 3, 4, 4, 4}, {0x81, 1, 0x01, 2, 3, 0x82, 4}},
        {{1, 2, 2}, {0x00, 1, 0x81, 2}},
        {{1, 1, 2}, {0x81, 1, 0x00, 2}},
        {run130, {0xFF, 9, 0x81, 9}},
        {distinct129, raw129},
    };
    const fs::path folder = testsupport::FreshDir("rle");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const fs::path path = folder / std::to_string(index++);
        // Binary mode matters: the distinct row contains byte 10, which text mode on Windows would
        // expand to two bytes.
        FILE* file = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(EncodeTgaRle(c.row.data(), 1, int(c.row.size()), file));
        // Closing flushes the packets to disk, so it has to come before the file is read back.
        std::fclose(file);
        const std::string bytes = testsupport::ReadFile(path);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.packets);
    }
    // Pixels of several bytes compare whole: these two differ only in their last byte.
    const uint8_t pixels[] = {1, 2, 3, 1, 2, 4};
    const fs::path path = folder / "wide";
    FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(EncodeTgaRle(pixels, 3, 2, file));
    std::fclose(file);
    // One raw packet of two pixels. Comparing only the leading bytes would have merged them into a
    // run, 0x81 1 2 3.
    EXPECT_EQ(testsupport::ReadFile(path), std::string("\x01\x01\x02\x03\x01\x02\x04", 7));
}

} // namespace
