#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "support/TestSupport.h"

namespace imagetest {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// A picture as colours, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
};

// Reads a plain-text PPM (P3) or PGM (P2), as the fixture step and `convert -compress none` write them.
inline bool ReadPlainPnm(const std::filesystem::path& path, Picture& picture)
{
    std::ifstream in(path);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    if ((magic != "P3" && magic != "P2") || maxValue != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    picture.pixels.assign(size_t(picture.width) * picture.height, Rgba{});
    for (Rgba& p : picture.pixels) {
        if (magic == "P3") in >> p.r >> p.g >> p.b;
        else {
            in >> p.r;
            p.g = p.b = p.r;
        }
    }
    return bool(in);
}

// Colours of an image as the readers deliver it: palette indices through the palette, 5-6-5 words,
// blue-green-red bytes, blue-green-red-alpha bytes.
inline Picture ToPicture(const uint8_t* pixels, int width, int height, int bytesPerPixel, const uint8_t* palette)
{
    Picture picture{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels + size_t(i) * bytesPerPixel;
        Rgba c;
        if (bytesPerPixel == 1) {
            c = {palette[3 * p[0] + 2], palette[3 * p[0] + 1], palette[3 * p[0]], 255};
        } else if (bytesPerPixel == 2) {
            const int v = p[0] | (p[1] << 8);
            c = {(v >> 11) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3, 255};
        } else {
            c = {p[2], p[1], p[0], bytesPerPixel == 4 ? p[3] : 255};
        }
        picture.pixels.push_back(c);
    }
    return picture;
}

// The largest difference of any colour channel (and alpha when `withAlpha`), or a large number when
// the sizes differ.
inline int LargestDifference(const Picture& a, const Picture& b, bool withAlpha)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 1 << 20;
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgba& p = a.pixels[i];
        const Rgba& q = b.pixels[i];
        for (int d : {p.r - q.r, p.g - q.g, p.b - q.b, withAlpha ? p.a - q.a : 0})
            largest = std::max(largest, std::abs(d));
    }
    return largest;
}

// The folder of files made by ImageMagick before the tests (see make_image_fixtures.sh), or empty.
inline std::filesystem::path FixtureDir()
{
    const char* dir = std::getenv("KESTRUNDO_IMAGE_FIXTURES");
    if (!dir || !*dir || !std::filesystem::exists(std::filesystem::path(dir) / "ready.txt")) return {};
    return dir;
}

#define REQUIRE_IMAGE_FIXTURES(dir)                                                                  \
    const std::filesystem::path dir = imagetest::FixtureDir();                                       \
    if (dir.empty()) GTEST_SKIP() << "no image fixtures (ImageMagick's convert missing, or the "   \
                                     "test not started by ctest)"

// An engine object whose warning log goes to a fresh file; Take() returns what was logged since
// the last call.
class WarningLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCloseFiles();
        engine_ = new GClass;
        logPath_ = testsupport::FreshDir("log") / "warnings.txt";
        std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", logPath_.string().c_str());
        gc->warningEnabled = 1;
    }
    void TearDown() override
    {
        LogCloseFiles();
        gc = nullptr;
        delete engine_;
    }
    std::string TakeWarnings()
    {
        LogCloseFiles();
        std::string text = testsupport::ReadFile(logPath_);
        std::error_code ec;
        std::filesystem::remove(logPath_, ec);
        return text;
    }

private:
    GClass* engine_ = nullptr;
    std::filesystem::path logPath_;
};

inline void Put16(std::string& bytes, size_t at, unsigned v)
{
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char((v >> 8) & 0xFF);
}
inline void Put32(std::string& bytes, size_t at, uint32_t v)
{
    Put16(bytes, at, v & 0xFFFF);
    Put16(bytes, at + 2, v >> 16);
}

} // namespace imagetest
