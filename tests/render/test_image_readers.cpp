/*
 * Checks LoadImageFile against files whose right answer is known, then against files that must be
 * refused. Fixtures go through a table of variants and are compared with their plain-text
 * reference pictures; damaged copies of them must fail, leave no buffer and log a reason; small
 * files assembled in memory pin down packet, row-order and conversion rules. Helpers build the
 * bytes, which are written to a fresh folder under a name whose extension picks the reader, and
 * then loaded through Loaded or LoadBytes, both of which own and free the buffer the reader makes.
 * The tests on warnings drain the log before the load they examine, because it also holds what
 * earlier loads wrote.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "render/image/ImageFile.h"

namespace {

using imagetest::Picture;
using imagetest::Put16;
using imagetest::Put32;
namespace fs = std::filesystem;

// One LoadImageFile call with a buffer of its own making and a palette preset to `fill`.
struct Loaded {
    // Passes a null pixel pointer and a capacity of 0, so the reader has to allocate. The member
    // initialisers below run before this body, which is what makes `pixels` null at the call and
    // at the destructor if the load fails.
    explicit Loaded(const fs::path& path, int frame = 0, uint8_t fill = 0)
    {
        // Entries the file does not define keep this value, so a test can tell them from entries
        // the reader wrote.
        std::memset(palette, fill, sizeof palette);
        ok = LoadImageFile(path.string().c_str(), palette, &pixels, 0, &width, &height, &bytesPerPixel, frame);
    }
    ~Loaded() { delete[] pixels; }
    // A copy would hold the same `pixels` pointer, and both destructors would delete it.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    Picture picture() const { return imagetest::ToPicture(pixels, width, height, bytesPerPixel, palette); }

    int ok = 0;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    uint8_t palette[kImagePaletteBytes];
};

// ---- files written by ImageMagick, compared with the pictures they were made from ----

struct Variant {
    // Doubles as the source of the test's name, so it has to be unique within the table.
    const char* file;
    const char* reference;   // the plain-text picture the file was made from
    bool alpha;              // alpha compared with alpha.pgm
    int bytesPerPixel;
    // Checked before decoding, so a fixture regenerated in another encoding fails loudly instead
    // of quietly testing some other path.
    std::vector<std::pair<int, int>> header;   // (offset, byte): what makes the file this variant
    // Largest difference accepted in a channel; 0 demands an exact match.
    int tolerance;
    bool fiveBits = false;   // 5-bit channels: the reader gives back the top five bits of the picture's
};

// The expected bytes per pixel are the reader's output, not the file's depth: 32-bit BMPs and grey
// JPEGs come out as 3, 32-bit TGAs as 4, 16-bit TGAs as 2 but 16-bit BMPs as 3. BMP rows check
// byte 14, the size of the info header, since it decides where the depth lies: at 24 after the
// 12-byte core header, at 28 after the longer ones.
const Variant kVariants[] = {
    {"tga_24_bottom_up.tga", "full.ppm", false, 3, {{2, 2}, {16, 24}, {17, 0}}, 0},
    {"tga_24_top_down.tga", "full.ppm", false, 3, {{2, 2}, {16, 24}, {17, 0x20}}, 0},
    {"tga_24_rle.tga", "full.ppm", false, 3, {{2, 10}, {16, 24}}, 0},
    {"tga_32.tga", "full.ppm", true, 4, {{2, 2}, {16, 32}}, 0},
    {"tga_32_rle_top_down.tga", "full.ppm", true, 4, {{2, 10}, {16, 32}, {17, 0x28}}, 0},
    // convert's 16-bit TGA writer may come out one 5-bit step low: it scales down twice.
    {"tga_16.tga", "r5.ppm", false, 2, {{2, 2}, {16, 16}}, 8, true},
    {"tga_mapped.tga", "pal256.ppm", false, 1, {{1, 1}, {2, 1}, {7, 24}}, 0},
    {"tga_mapped_rle_top_down.tga", "pal256.ppm", false, 1, {{1, 1}, {2, 9}, {17, 0x20}}, 0},
    {"tga_grey.tga", "grey.pgm", false, 1, {{2, 3}}, 0},
    {"tga_grey_rle.tga", "grey.pgm", false, 1, {{2, 11}}, 0},
    {"pcx_8.pcx", "pal256.ppm", false, 1, {{3, 8}, {65, 1}}, 0},
    {"bmp_1.bmp", "pal2.ppm", false, 1, {{14, 40}, {28, 1}, {30, 0}}, 0},
    {"bmp_4.bmp", "pal16.ppm", false, 1, {{14, 40}, {28, 4}, {30, 0}}, 0},
    {"bmp_8.bmp", "pal256.ppm", false, 1, {{14, 40}, {28, 8}, {30, 0}}, 0},
    {"bmp_8_rle.bmp", "pal256.ppm", false, 1, {{14, 40}, {28, 8}, {30, 1}}, 0},
    {"bmp_24.bmp", "full.ppm", false, 3, {{14, 40}, {28, 24}, {30, 0}}, 0},
    {"bmp_32.bmp", "full.ppm", false, 3, {{14, 40}, {28, 32}, {30, 0}}, 0},
    {"bmp_core_1.bmp", "pal2.ppm", false, 1, {{14, 12}, {24, 1}}, 0},
    {"bmp_core_4.bmp", "pal16.ppm", false, 1, {{14, 12}, {24, 4}}, 0},
    {"bmp_core_8.bmp", "pal256.ppm", false, 1, {{14, 12}, {24, 8}}, 0},
    {"bmp_core_24.bmp", "full.ppm", false, 3, {{14, 12}, {24, 24}}, 0},
    {"bmp_core_16.bmp", "r5.ppm", false, 3, {{14, 12}, {24, 16}}, 0, true},
    {"bmp_v4_8.bmp", "pal256.ppm", false, 1, {{14, 108}, {28, 8}, {30, 0}}, 0},
    {"bmp_v4_16_565.bmp", "r5.ppm", false, 3, {{14, 108}, {28, 16}, {30, 3}, {55, 0xF8}}, 0, true},
    {"bmp_v5_4.bmp", "pal16.ppm", false, 1, {{14, 124}, {28, 4}, {30, 0}}, 0},
    {"bmp_v5_8_rle.bmp", "pal256.ppm", false, 1, {{14, 124}, {28, 8}, {30, 1}}, 0},
    {"bmp_v5_16_555.bmp", "r5.ppm", false, 3, {{14, 124}, {28, 16}, {30, 3}, {55, 0x7C}}, 0, true},
    {"bmp_v5_16_565.bmp", "r5.ppm", false, 3, {{14, 124}, {28, 16}, {30, 3}, {55, 0xF8}}, 0, true},
    {"bmp_v5_24.bmp", "full.ppm", false, 3, {{14, 124}, {28, 24}, {30, 0}}, 0},
    {"bmp_v5_32.bmp", "full.ppm", false, 3, {{14, 124}, {28, 32}, {30, 3}}, 0},
    {"jpeg_rgb.jpg", "smooth.ppm", false, 3, {{0, 0xFF}, {1, 0xD8}}, 6},
    {"jpeg_progressive.jpeg", "smooth.ppm", false, 3, {{0, 0xFF}, {1, 0xD8}}, 10},
    {"jpeg_grey.jpg", "grey.pgm", false, 3, {{0, 0xFF}, {1, 0xD8}}, 6},
};

// Takes its table row as the parameter, so each file is reported as a test of its own.
class ConvertMadeImage : public ::testing::TestWithParam<Variant> {};

TEST_P(ConvertMadeImage, DecodesToThePictureItWasMadeFrom)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    const Variant& v = GetParam();
    const std::string bytes = testsupport::ReadFile(dir / v.file);
    // The cast matters where char is signed: a stored 0xFF would otherwise compare as -1 and never
    // equal 255.
    for (auto [offset, value] : v.header)
        ASSERT_EQ(uint8_t(bytes.at(offset)), value) << "the file is not the variant under test: byte " << offset;

    Picture expected;
    ASSERT_TRUE(imagetest::ReadPlainPnm(dir / v.reference, expected));
    if (v.alpha) {
        // The alpha reference is a grey picture, so its red channel serves as the alpha value.
        // Pixels are paired by index, which needs both pictures to have the same size.
        Picture alpha;
        ASSERT_TRUE(imagetest::ReadPlainPnm(dir / "alpha.pgm", alpha));
        for (size_t i = 0; i < expected.pixels.size(); ++i) expected.pixels[i].a = alpha.pixels[i].r;
    }
    // Drops the three low bits, which five-bit storage cannot keep: 0xFF becomes 0xF8 and 0x07
    // becomes 0.
    if (v.fiveBits)
        for (imagetest::Rgba& p : expected.pixels) p = {p.r & 0xF8, p.g & 0xF8, p.b & 0xF8, p.a};

    Loaded image(dir / v.file);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.bytesPerPixel, v.bytesPerPixel);
    // Alpha takes part only where the variant asks for it; the other references carry no alpha to
    // compare with.
    EXPECT_LE(imagetest::LargestDifference(image.picture(), expected, v.alpha), v.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, ConvertMadeImage, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.file;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so `bmp_8.bmp` becomes `bmp_8_bmp`.
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST(ImageReaders, PaletteEntriesTheFileDoesNotDefineKeepTheirContent)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    Loaded image(dir / "tga_mapped.tga", 0, 0xAB);   // its colour map has 171 entries
    ASSERT_TRUE(image.ok);
    // Entry 170 is the last one defined and starts at byte 510. Finding it overwritten shows the
    // map was read to its end, so the untouched bytes from 513 on are not just the result of a
    // palette never filled.
    EXPECT_NE(image.palette[3 * 170], 0xAB);
    for (int i = 3 * 171; i < kImagePaletteBytes; ++i) ASSERT_EQ(image.palette[i], 0xAB) << i;
}

TEST(ImageReaders, ExtensionsMatchInAnyCase)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    const fs::path folder = testsupport::FreshDir("ext");
    fs::copy_file(dir / "tga_24_bottom_up.tga", folder / "a.Tga");
    fs::copy_file(dir / "jpeg_rgb.jpg", folder / "b.JPEG");
    // The content is a good TGA under another extension, so its refusal shows that the name, not
    // the bytes, selects the reader.
    fs::copy_file(dir / "tga_24_bottom_up.tga", folder / "c.gif");
    EXPECT_TRUE(Loaded(folder / "a.Tga").ok);
    EXPECT_TRUE(Loaded(folder / "b.JPEG").ok);
    EXPECT_FALSE(Loaded(folder / "c.gif").ok);
    EXPECT_FALSE(Loaded(folder / "missing.tga").ok);
}

TEST(ImageReaders, CallersBufferIsUsedWhenLargeEnoughAndKeptOnFailure)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    const std::string path = (dir / "bmp_24.bmp").string();
    // Rows are packed in the output: 37 x 3 = 111 bytes each, 2553 in all, although a BMP pads
    // each row to 112 bytes in the file.
    const size_t needed = 37 * 23 * 3;
    std::vector<uint8_t> storage(needed, 0);
    uint8_t* buffer = storage.data();
    int w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(LoadImageFile(path.c_str(), nullptr, &buffer, needed, &w, &h, &bpp, 0));
    // An unchanged pointer means no allocation took place; the vector still owns the memory, so
    // nothing is deleted here.
    EXPECT_EQ(buffer, storage.data());
    Loaded own(dir / "bmp_24.bmp");
    EXPECT_EQ(std::memcmp(storage.data(), own.pixels, needed), 0);

    // The first load left real pixels behind, so the buffer is refilled to make a stray write
    // visible. One byte short of the need must be enough for refusal.
    std::fill(storage.begin(), storage.end(), 0xEE);
    EXPECT_FALSE(LoadImageFile(path.c_str(), nullptr, &buffer, needed - 1, &w, &h, &bpp, 0));
    EXPECT_EQ(buffer, storage.data());
    EXPECT_EQ(storage[0], 0xEE) << "pixels read into a buffer that is too small";
}

// ---- damaged files: every one fails with a warning, and leaves no buffer behind ----

struct Damage {
    // One way to spoil a fixture. The change works on a copy of the file in memory, so the fixture
    // itself stays intact for the next case.
    std::string name;
    std::string source;                       // a fixture file
    std::function<void(std::string&)> change;  // what is done to its bytes
    // Cases that give no reason still have to log `not loaded`.
    std::string because = {};                  // part of the warning, where the reason matters
};

std::function<void(std::string&)> CutTo(size_t size)
{
    // Without the minimum, resize would lengthen a shorter file with zero bytes instead of leaving
    // it alone. The size is captured by value because the function outlives this call.
    return [size](std::string& b) { b.resize(std::min(size, b.size())); };
}
std::function<void(std::string&)> CutBy(size_t count)
{
    // The count must not exceed the file's size, because the subtraction is unsigned and would
    // wrap round.
    return [count](std::string& b) { b.resize(b.size() - count); };
}

// The offset of a JPEG's start-of-frame segment.
size_t JpegFrameHeader(const std::string& b)
{
    // Starts behind the two-byte start-of-image marker and looks for the baseline (C0) or
    // progressive (C2) frame marker. A hit is therefore at 2 or later, and 0 can only mean that
    // none was found.
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (uint8_t(b[i]) == 0xFF && (uint8_t(b[i + 1]) == 0xC0 || uint8_t(b[i + 1]) == 0xC2)) return i;
    return 0;
}

std::vector<Damage> DamagedFiles()
{
    std::vector<Damage> cases;
    // Covers raw, run-length, colour-mapped and JPEG data, so that each cut length falls into
    // headers, palettes or pixels depending on the file.
    const char* cutFiles[] = {"tga_24_bottom_up.tga", "tga_32_rle_top_down.tga", "tga_mapped.tga",
                              "pcx_8.pcx",           "bmp_8.bmp",              "bmp_8_rle.bmp",
                              "bmp_v5_16_565.bmp",   "bmp_core_8.bmp",         "jpeg_rgb.jpg",
                              "jpeg_progressive.jpeg"};
    for (const char* file : cutFiles) {
        cases.push_back({"cut to 10 bytes", file, CutTo(10)});
        cases.push_back({"cut to 60 bytes", file, CutTo(60)});
        cases.push_back({"cut to 300 bytes", file, CutTo(300)});
        // A JPEG that lacks only its end marker is good; one byte of scan data less is not.
        const bool jpeg = std::string(file).find("jpeg") == 0;
        cases.push_back({jpeg ? "cut by its end marker and a byte" : "cut by its last byte", file, CutBy(jpeg ? 3 : 1)});
    }
    // FF DA begins a scan, so the search from the end finds the last one. The earlier scans stay
    // whole, which makes this a file that would still give a coarse picture but must be refused.
    cases.push_back({"JPEG cut before its last scan", "jpeg_progressive.jpeg",
                     [](auto& b) { b.resize(b.rfind("\xFF\xDA")); }, "cut short inside its scan data"});
    // Lying sizes and huge dimensions.
    cases.push_back({"TGA taller than its data", "tga_24_bottom_up.tga", [](auto& b) { Put16(b, 14, 24); }});
    // At three bytes a pixel this claims about 12.9 billion bytes, more than a 32-bit size can
    // hold.
    cases.push_back({"TGA 65535 x 65535", "tga_24_rle.tga", [](auto& b) { Put16(b, 12, 65535); Put16(b, 14, 65535); }});
    cases.push_back({"TGA of width 0", "tga_24_bottom_up.tga", [](auto& b) { Put16(b, 12, 0); }});
    cases.push_back({"TGA colour-mapped pixels of 16 bits", "tga_mapped.tga", [](auto& b) { b[16] = 16; }});
    cases.push_back({"TGA true colour of 20 bits", "tga_24_bottom_up.tga", [](auto& b) { b[16] = 20; }});
    cases.push_back({"PCX taller than its data", "pcx_8.pcx", [](auto& b) { Put16(b, 10, 400); }});
    // A PCX stores its first and last column, so the width is 65535 - 0 + 1 = 65536, one more than
    // 16 bits can hold.
    cases.push_back({"PCX 65536 wide", "pcx_8.pcx", [](auto& b) { Put16(b, 4, 0); Put16(b, 8, 65535); }});
    cases.push_back({"PCX xmax before xmin", "pcx_8.pcx", [](auto& b) { Put16(b, 4, 50); }});
    cases.push_back({"PCX of three planes", "pcx_3_planes.pcx", [](auto&) {}});
    // Refused before a buffer of the claimed size is made: the file cannot hold that many rows.
    cases.push_back({"PCX 30000 x 8000 in a small file", "pcx_8.pcx",
                     [](auto& b) { Put16(b, 8, 29999); Put16(b, 10, 7999); Put16(b, 66, 30000); },
                     "cannot come from"});
    // Claims 20000 x 4000 x 3 = 240 million bytes.
    cases.push_back({"TGA run-length 20000 x 4000 in a small file", "tga_24_rle.tga",
                     [](auto& b) { Put16(b, 12, 20000); Put16(b, 14, 4000); }, "cannot come from"});
    cases.push_back({"BMP taller than its data", "bmp_24.bmp", [](auto& b) { Put32(b, 22, 24); }});
    cases.push_back({"BMP 100000 wide", "bmp_24.bmp", [](auto& b) { Put32(b, 18, 100000); }});
    // 900 million pixels come to 2.7 billion bytes at three a pixel, beyond a signed 32-bit size.
    cases.push_back({"BMP 30000 x 30000", "bmp_v5_32.bmp", [](auto& b) { Put32(b, 18, 30000); Put32(b, 22, 30000); }});
    cases.push_back({"BMP RLE8 of fewer rows than its data", "bmp_8_rle.bmp", [](auto& b) { Put32(b, 22, 1); }});
    cases.push_back({"BMP data offset past the end", "bmp_24.bmp", [](auto& b) { Put32(b, 10, 1u << 30); }});
    cases.push_back({"BMP header of 5000 bytes", "bmp_24.bmp", [](auto& b) { Put32(b, 14, 5000); }});
    cases.push_back({"BMP header of 20 bytes", "bmp_24.bmp", [](auto& b) { Put32(b, 14, 20); }});
    cases.push_back({"BMP of 7 bits", "bmp_24.bmp", [](auto& b) { Put16(b, 28, 7); }});
    // A negative height means rows stored from the top down. The amount of data still fits the 23
    // rows, so only the row order is left to refuse.
    cases.push_back({"BMP top-down rows", "bmp_24.bmp", [](auto& b) { Put32(b, 22, uint32_t(-23)); }});
    cases.push_back({"BMP bit fields without masks", "bmp_16_no_masks.bmp", [](auto&) {}, "masks missing"});
    // 0xA800 has bits 15, 13 and 11 set with gaps between them, where the file's own red mask is
    // one unbroken run of bits.
    cases.push_back({"BMP split red mask", "bmp_v5_16_565.bmp", [](auto& b) { Put32(b, 54, 0xA800); }});
    cases.push_back({"BMP 24 bits run-length", "bmp_24.bmp", [](auto& b) { Put32(b, 30, 1); }});
    cases.push_back({"not a BMP", "bmp_24.bmp", [](auto& b) { b[0] = 'X'; }});
    // Palettes of more than 256 entries.
    cases.push_back({"TGA colour map of 300", "tga_mapped.tga", [](auto& b) { Put16(b, 5, 300); }});
    // Neither number exceeds 256 by itself; it is 200 + 100 = 300 that runs past the palette, so
    // the start has to be counted in.
    cases.push_back({"TGA colour map 200..299", "tga_mapped.tga", [](auto& b) { Put16(b, 3, 200); Put16(b, 5, 100); }});
    cases.push_back({"BMP palette of 300", "bmp_8.bmp", [](auto& b) { Put32(b, 46, 300); }});
    cases.push_back({"BMP V5 palette of 70000", "bmp_v5_4.bmp", [](auto& b) { Put32(b, 46, 70000); }});
    // JPEG.
    cases.push_back({"JPEG 60000 x 60000", "jpeg_rgb.jpg", [](auto& b) {
        // Behind the marker come two length bytes and one of precision, so the height lies at +5
        // and the width at +7, high byte first: 0xEA60 is 60000.
        const size_t f = JpegFrameHeader(b);
        b[f + 5] = b[f + 7] = char(0xEA);
        b[f + 6] = b[f + 8] = char(0x60);
    }});
    cases.push_back({"JPEG frame of width 0", "jpeg_rgb.jpg", [](auto& b) {
        const size_t f = JpegFrameHeader(b);
        b[f + 7] = b[f + 8] = 0;
    }});
    cases.push_back({"JPEG markers overwritten", "jpeg_rgb.jpg", [](auto& b) {
        // Leaves the two-byte start marker in place, so the file still opens like a JPEG and fails
        // on what follows.
        for (size_t i = 2; i < 40; ++i) b[i] = char(0x5A);
    }});
    cases.push_back({"JPEG of four components", "jpeg_cmyk.jpg", [](auto&) {}});
    return cases;
}

class DamagedImage : public imagetest::WarningLogTest {};

TEST_F(DamagedImage, AJpegWithoutItsEndMarkerDecodesWholeAndSaysSo)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    const fs::path folder = testsupport::FreshDir("jpeg_end");
    for (const char* file : {"jpeg_rgb.jpg", "jpeg_progressive.jpeg"}) {
        SCOPED_TRACE(file);
        Loaded whole(dir / file);
        ASSERT_TRUE(whole.ok);
        std::string bytes = testsupport::ReadFile(dir / file);
        // Makes sure the cuts below remove the end marker and not picture data.
        ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
        // Without the marker, and with only its first byte left.
        for (size_t cut : {2, 1}) {
            testsupport::WriteFile(folder / file, bytes.substr(0, bytes.size() - cut));
            // Discards what loading the whole file may have logged, so the text found below
            // belongs to the cut file.
            TakeWarnings();
            Loaded image(folder / file);
            ASSERT_TRUE(image.ok) << cut;
            ASSERT_EQ(image.width, whole.width);
            ASSERT_EQ(image.height, whole.height);
            EXPECT_TRUE(std::equal(image.pixels, image.pixels + size_t(image.width) * image.height * 3, whole.pixels));
            EXPECT_NE(TakeWarnings().find("end-of-image marker missing; every row decoded"), std::string::npos);
        }
    }
}

TEST_F(DamagedImage, FailsWithAWarningAndKeepsNoBuffer)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    const fs::path folder = testsupport::FreshDir("damaged");
    int index = 0;
    for (const Damage& d : DamagedFiles()) {
        SCOPED_TRACE(d.source + ": " + d.name);
        std::string bytes = testsupport::ReadFile(dir / d.source);
        ASSERT_FALSE(bytes.empty());
        d.change(bytes);
        // The running number keeps the cases apart, while the source's extension is kept so that
        // the same reader gets the damaged copy.
        const fs::path path = folder / (std::to_string(index++) + fs::path(d.source).extension().string());
        testsupport::WriteFile(path, bytes);
        TakeWarnings();
        Loaded image(path);
        EXPECT_FALSE(image.ok);
        EXPECT_EQ(image.pixels, nullptr);
        // Stored once because taking the warnings empties the log, and both searches need the same
        // text.
        const std::string warnings = TakeWarnings();
        EXPECT_NE(warnings.find("not loaded"), std::string::npos);
        EXPECT_NE(warnings.find(d.because), std::string::npos) << warnings;
    }
}

TEST_F(DamagedImage, WarningNamesTheFileAndTheReason)
{
    REQUIRE_IMAGE_FIXTURES(dir);
    std::string bytes = testsupport::ReadFile(dir / "tga_mapped.tga");
    // Sets the colour map's length to 300 entries; the warning is expected to quote the limit of
    // 256.
    Put16(bytes, 5, 300);
    const fs::path path = testsupport::FreshDir("reason") / "map.tga";
    testsupport::WriteFile(path, bytes);
    TakeWarnings();
    EXPECT_FALSE(Loaded(path).ok);
    const std::string log = TakeWarnings();
    EXPECT_NE(log.find("256"), std::string::npos) << log;
    EXPECT_NE(log.find(path.string()), std::string::npos) << log;
}

// ---- cases convert does not write, made byte by byte ----

std::string TgaHeader(int type, int width, int height, int depth, int descriptor)
{
    // The zeros left in place mean no identification text and no colour map, so pixel data can be
    // appended directly behind the 18 bytes.
    std::string h(18, '\0');
    h[2] = char(type);
    Put16(h, 12, width);
    Put16(h, 14, height);
    h[16] = char(depth);
    h[17] = char(descriptor);
    return h;
}

// Writes the bytes, loads them and hands back a copy of the pixels. An empty result stands for a
// failed load, which is how the refusal tests use it; `bytesPerPixel` is then left as it was.
std::vector<uint8_t> LoadBytes(const fs::path& folder, const std::string& name, const std::string& bytes,
                               int* bytesPerPixel = nullptr, uint8_t* palette = nullptr)
{
    testsupport::WriteFile(folder / name, bytes);
    uint8_t scratch[kImagePaletteBytes];
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, bpp = 0;
    if (!LoadImageFile((folder / name).string().c_str(), palette ? palette : scratch, &pixels, 0, &w, &h, &bpp, 0))
        return {};
    std::vector<uint8_t> out(pixels, pixels + size_t(w) * h * bpp);
    delete[] pixels;
    if (bytesPerPixel) *bytesPerPixel = bpp;
    return out;
}

// Descriptor 0x60 combines top-down rows with two-way interleave. Of five rows, the first pass
// fills 0, 2 and 4 with 0, 1, 2 and the second fills 1 and 3 with 3, 4, which reads 0, 3, 1, 4, 2
// from the top. The explicit string lengths keep the leading zero byte from ending the literal.
TEST(TgaReader, InterleavedRowsLandInPassOrder)
{
    const fs::path folder = testsupport::FreshDir("tga");
    // One grey pixel per row, stored values 0, 1, 2, ... in file order; two-way interleave, top-down.
    EXPECT_EQ(LoadBytes(folder, "4.tga", TgaHeader(3, 1, 4, 8, 0x60) + std::string("\0\1\2\3", 4)),
              (std::vector<uint8_t>{0, 2, 1, 3}));
    EXPECT_EQ(LoadBytes(folder, "5.tga", TgaHeader(3, 1, 5, 8, 0x60) + std::string("\0\1\2\3\4", 5)),
              (std::vector<uint8_t>{0, 3, 1, 4, 2}));
}

TEST(TgaReader, RunPacketsRepeatAndStopAtTheRowEnd)
{
    const fs::path folder = testsupport::FreshDir("tga");
    // In a packet byte the top bit marks a run and the low seven bits hold the count less one:
    // 0xFF is the longest run, 128 pixels, and 0x84 below is one of five.
    const std::vector<uint8_t> run =
        LoadBytes(folder, "run.tga", TgaHeader(11, 128, 1, 8, 0x20) + std::string("\xFF\x07", 2));
    EXPECT_EQ(run, std::vector<uint8_t>(128, 7));
    // Four pixels a row, a packet of five.
    EXPECT_TRUE(LoadBytes(folder, "cross.tga", TgaHeader(11, 4, 2, 8, 0x20) + std::string("\x84\x07\x81\x01", 4))
                    .empty());
}

TEST(TgaReader, FifteenBitPixelsBecome565)
{
    const fs::path folder = testsupport::FreshDir("tga");
    int bpp = 0;
    const std::vector<uint8_t> px =
        LoadBytes(folder, "16.tga", TgaHeader(2, 2, 1, 16, 0x20) + std::string("\xFF\x7F\x1F\x00", 4), &bpp);
    EXPECT_EQ(bpp, 2);
    // White, 0x7FFF, turns into 0xFFDF: red and blue keep their five bits, while green moves up
    // one and its new lowest bit stays 0. Pure blue, 0x001F, does not change. Both are listed low
    // byte first.
    EXPECT_EQ(px, (std::vector<uint8_t>{0xDF, 0xFF, 0x1F, 0x00}));
}

// Builds an 8-bit, one-plane, run-length PCX. The first column and row stay 0, so the last ones
// are the size less one. `bytesPerLine` is independent of the width, which lets the tests make
// rows with padding or rows that are too narrow.
std::string PcxFile(int width, int height, int bytesPerLine, const std::string& data)
{
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    Put16(h, 8, width - 1);
    Put16(h, 10, height - 1);
    h[65] = 1;
    Put16(h, 66, bytesPerLine);
    std::string palette(1 + kImagePaletteBytes, '\0');
    // The value 12 marks the palette that closes the file, right before its first entry.
    palette[0] = 12;
    palette[1 + 3 * 5] = 10;       // entry 5: red 10, green 20, blue 30
    palette[1 + 3 * 5 + 1] = 20;
    palette[1 + 3 * 5 + 2] = 30;
    return h + data + palette;
}

TEST(PcxReader, OddWidthSkipsRowPaddingAndRunsMayCrossRows)
{
    const fs::path folder = testsupport::FreshDir("pcx");
    uint8_t palette[kImagePaletteBytes] = {};
    // Width 3, 4 bytes a row: row 0 literal 1 2 3 + pad 9; a run of 6 fives fills row 1 (its pad
    // included) and begins row 2, which ends with a literal 6 and the pad 7.
    const std::string data = std::string("\x01\x02\x03\x09\xC6\x05\x06\x07", 8);
    // 0xC6 has its two top bits set, which marks a run, and its low six give the count 6. Values
    // such as 9 and 7 that land in the fourth byte of a row are padding and must not appear in the
    // result.
    EXPECT_EQ(LoadBytes(folder, "odd.pcx", PcxFile(3, 3, 4, data), nullptr, palette),
              (std::vector<uint8_t>{1, 2, 3, 5, 5, 5, 5, 5, 6}));
    // Entry 5 starts at byte 3 x 5 = 15. The file holds it as red, green, blue, so the reader has
    // swapped the order.
    EXPECT_EQ(palette[15], 30);   // blue, green, red
    EXPECT_EQ(palette[16], 20);
    EXPECT_EQ(palette[17], 10);
}

TEST(PcxReader, RowsNarrowerThanTheImageLeaveZeros)
{
    const fs::path folder = testsupport::FreshDir("pcx");
    testsupport::WriteFile(folder / "narrow.pcx", PcxFile(4, 2, 2, std::string("\x01\x02\x03\x04", 4)));
    // The caller's buffer starts as 0xEE so that the zeros expected below must have been written
    // by the reader; a buffer of its own could hold zeros by chance.
    std::vector<uint8_t> storage(8, 0xEE);
    uint8_t* buffer = storage.data();
    int w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(LoadImageFile((folder / "narrow.pcx").string().c_str(), nullptr, &buffer, storage.size(), &w, &h,
                              &bpp, 0));
    EXPECT_EQ(storage, (std::vector<uint8_t>{1, 2, 0, 0, 3, 4, 0, 0}));
}

std::string Rle8Bmp(int width, int height, const std::string& data)
{
    // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes: the
    // run-length data starts at 1078, the offset stored at byte 10.
    std::string b(54 + 1024, '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, uint32_t(b.size()));
    Put32(b, 14, 40);
    Put32(b, 18, width);
    Put32(b, 22, height);
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    Put32(b, 30, 1);
    return b + data;
}

TEST(BmpReader, Rle8MovesEndsEarlyAndRefusesOverruns)
{
    const fs::path folder = testsupport::FreshDir("bmp");
    // Bottom row: two 7s, move up 1, three 9s (one past the width), end of image. Rows listed top first.
    EXPECT_EQ(LoadBytes(folder, "move.bmp", Rle8Bmp(4, 3, std::string("\x02\x07\x00\x02\x00\x01\x03\x09\x00\x01", 10))),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 9, 9, 7, 7, 0, 0}));
    // An absolute run of 3 (padded) after an end of row, then an early end.
    EXPECT_EQ(LoadBytes(folder, "abs.bmp", Rle8Bmp(4, 2, std::string("\x00\x00\x00\x03\x01\x02\x03\x00\x00\x01", 10))),
              (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    // Runs past the width are dropped.
    EXPECT_EQ(LoadBytes(folder, "wide.bmp", Rle8Bmp(2, 1, std::string("\x05\x04\x00\x01", 4))),
              (std::vector<uint8_t>{4, 4}));
    // A literal run of three in a row of two is refused, unlike the repeated run above, which is
    // merely clipped.
    EXPECT_TRUE(LoadBytes(folder, "absover.bmp", Rle8Bmp(2, 1, std::string("\x00\x03\x01\x02\x03\x00\x00\x01", 8))).empty());
    // Moving up 2 from row 0 leaves a picture that has only rows 0 and 1.
    EXPECT_TRUE(LoadBytes(folder, "moveover.bmp", Rle8Bmp(2, 2, std::string("\x00\x02\x00\x02\x00\x01", 6))).empty());
    // The run fills the whole row, yet the data stops without an end-of-image code, and that alone
    // is reason to refuse it.
    EXPECT_TRUE(LoadBytes(folder, "noend.bmp", Rle8Bmp(2, 1, std::string("\x02\x04", 2))).empty());
}

// A film strip of `frames` frames whose pixel bytes count up from 0.
std::string FilmStrip(int width, int height, int leading, int frames, const char* signature = "Rand")
{
    std::string b(size_t(frames) * width * (height + leading) * 4, '\0');
    // The strip of three frames used below has 3 x 4 x 4 x 3 = 144 bytes, fewer than 256, so each
    // byte value there tells its exact position.
    for (size_t i = 0; i < b.size(); ++i) b[i] = char(i & 0xFF);
    // The 36-byte trailer goes behind the pixels, so a reader has to find it from the end of the
    // file. The frame count is not written into it; strips differ only in how much pixel data they
    // hold.
    std::string t(36, '\0');
    std::memcpy(&t[0], signature, 4);
    // The trailer's numbers are stored high byte first, opposite to Put16 for the other formats.
    auto be16 = [&t](int at, int v) {
        t[at] = char(v >> 8);
        t[at + 1] = char(v & 0xFF);
    };
    be16(12, width);
    be16(14, height);
    be16(16, leading);
    return b + t;
}

class FilmStripReader : public imagetest::WarningLogTest {};

TEST_F(FilmStripReader, FramesFollowEachOtherWithTheirLeading)
{
    const fs::path folder = testsupport::FreshDir("flm");
    testsupport::WriteFile(folder / "s.flm", FilmStrip(3, 2, 2, 3));
    Loaded frame1(folder / "s.flm", 1);
    ASSERT_TRUE(frame1.ok);
    EXPECT_EQ(frame1.bytesPerPixel, 4);
    EXPECT_EQ(frame1.width, 3);
    EXPECT_EQ(frame1.height, 2);
    // A frame takes up its two rows and two rows of leading, 48 bytes, so frame 1 covers bytes 48
    // to 71 and its own leading is skipped.
    const int offset = 3 * (2 + 2) * 4;
    for (int i = 0; i < 3 * 2 * 4; ++i) ASSERT_EQ(frame1.pixels[i], uint8_t(offset + i)) << i;

    EXPECT_TRUE(Loaded(folder / "s.flm", 2).ok);
    TakeWarnings();
    // Frames count from 0, so 3 is the first past the end.
    for (int frame : {3, -1}) EXPECT_FALSE(Loaded(folder / "s.flm", frame).ok) << frame;
    testsupport::WriteFile(folder / "sig.flm", FilmStrip(3, 2, 0, 1, "Rant"));
    EXPECT_FALSE(Loaded(folder / "sig.flm").ok);
    // Shorter than the trailer itself.
    testsupport::WriteFile(folder / "short.flm", std::string(20, 'R'));
    EXPECT_FALSE(Loaded(folder / "short.flm").ok);
    std::string tall = FilmStrip(3, 2, 0, 1);
    tall[tall.size() - 36 + 15] = 3;   // height 3, data for 2
    testsupport::WriteFile(folder / "tall.flm", tall);
    EXPECT_FALSE(Loaded(folder / "tall.flm").ok);
    std::string huge = FilmStrip(3, 2, 0, 1);
    // Only the high bytes change: width 3 becomes 0xFF03 = 65283 and height 2 becomes 0xFF02 =
    // 65282, about 17 billion bytes at four a pixel.
    huge[huge.size() - 36 + 12] = huge[huge.size() - 36 + 14] = char(0xFF);
    testsupport::WriteFile(folder / "huge.flm", huge);
    EXPECT_FALSE(Loaded(folder / "huge.flm").ok);
    const std::string log = TakeWarnings();
    size_t failures = 0;
    // Six loads have failed since the log was drained: two frame numbers, then the signature,
    // short, tall and huge files. Counting them shows that each one logged its own warning.
    for (size_t at = log.find("not loaded"); at != std::string::npos; at = log.find("not loaded", at + 1)) ++failures;
    EXPECT_EQ(failures, 6u) << log;
}

// Puts a 22-byte header with the size at 6 and 10 in front of the angles. Each float's bits are
// copied into an integer first, so Put32 can store them unchanged.
std::string AngleMap(int width, int height, const std::vector<float>& angles)
{
    std::string b(22, '\0');
    Put32(b, 6, uint32_t(width));
    Put32(b, 10, uint32_t(height));
    for (float a : angles) {
        uint32_t word;
        std::memcpy(&word, &a, 4);
        std::string w(4, '\0');
        Put32(w, 0, word);
        b += w;
    }
    return b;
}

TEST(AngleMapReader, AnglesWrapIntoHalfTurnsAndBecomeBinaryAngles)
{
    const fs::path folder = testsupport::FreshDir("vtr");
    const std::vector<float> degrees = {0.0f, 190.0f, 180.0f, -180.0f, 90.0f, -190.0f, 720.5f, 1e9f};
    int bpp = 0;
    const std::vector<uint8_t> px = LoadBytes(folder, "a.vtr", AngleMap(4, 2, degrees), &bpp);
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(bpp, 2);
    std::vector<int> values;
    // Joins the low and high byte and reads them as signed, so the upper half of the range stands
    // for negative angles.
    for (size_t i = 0; i < px.size(); i += 2) values.push_back(int16_t(px[i] | (px[i + 1] << 8)));
    // 1e9 degrees is 280 past a whole number of turns: -80 degrees.
    EXPECT_EQ(values, (std::vector<int>{0, -30947, -32768, -32768, 16384, 30947, 91, -14563}));

    // Two angles where the header promises eight.
    EXPECT_TRUE(LoadBytes(folder, "short.vtr", AngleMap(4, 2, {1.0f, 2.0f}), &bpp).empty());
    EXPECT_TRUE(LoadBytes(folder, "nan.vtr", AngleMap(1, 1, {std::numeric_limits<float>::quiet_NaN()})).empty());
    // Ten billion cells, a product that does not fit 32 bits, with a single angle behind the
    // header.
    EXPECT_TRUE(LoadBytes(folder, "huge.vtr", AngleMap(100000, 100000, {1.0f})).empty());
    EXPECT_TRUE(LoadBytes(folder, "neg.vtr", AngleMap(-4, 2, {1.0f})).empty());
}

} // namespace
