#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AviReader.h"
#include "CaptureRend.h"
#include "ImageTestSupport.h"
#include "render/GRend.h"
#include "render/image/ImageFile.h"
#include "support/TestSupport.h"
#include "sys/SysCapture.h"
#include "sys/SysFile.h"

namespace {

namespace fs = std::filesystem;
using imagetest::Picture;
using imagetest::Rgba;

// ---- halving ----

TEST(HalveFrame, AveragesBlocksCarryingRemaindersAlongTheRow)
{
    // 5 x 3 becomes 2 x 1: blocks at columns 0-1 and 2-3 of rows 0-1; column 4 and row 2 drop out.
    // Blue 1+2+1+1 = 5 gives 1 and carries 1; then 3+2+1+1 + 1 = 8 gives 2 (without the carry 1).
    // Green stays 255 at full strength. The fourth byte: 6 gives 1, carrying 2; 6 + 2 gives 2.
    auto px = [](uint32_t blue, uint32_t fourth) { return blue | 0xFF00u | fourth << 24; };
    const std::vector<uint32_t> source = {
        px(1, 0), px(2, 0), px(3, 0), px(2, 0), px(5, 0),
        px(1, 3), px(1, 3), px(1, 3), px(1, 3), px(9, 3),
        px(200, 9), px(200, 9), px(200, 9), px(200, 9), px(200, 9),
    };
    std::vector<uint32_t> half(2, 0xDEADBEEF);
    ASSERT_EQ(HalveFrame(source.data(), 5, 3, half.data()), 1);
    EXPECT_EQ(half[0], px(1, 1));
    EXPECT_EQ(half[1], px(2, 2));

    // Red of 10, 20, 30 and 41 in a 2 x 2 frame: 101 / 4.
    const std::vector<uint32_t> square = {10u << 16, 20u << 16, 30u << 16, 41u << 16};
    uint32_t one = 0;
    ASSERT_EQ(HalveFrame(square.data(), 2, 2, &one), 1);
    EXPECT_EQ(one, 25u << 16);
}

TEST(HalveFrame, FramesBelowTwoPixelsGiveNothing)
{
    const std::vector<uint32_t> source(8, 0x01020304);
    for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {1, 8}, {8, 1}, {0, 4}}) {
        uint32_t target = 0xDEADBEEF;
        EXPECT_EQ(HalveFrame(source.data(), w, h, &target), 0) << w << "x" << h;
        EXPECT_EQ(target, 0xDEADBEEFu) << w << "x" << h;
    }
}

// ---- screenshots ----

class Capture : public imagetest::WarningLogTest {
protected:
    // The picture the fake grab delivers, as a reader sees it: rows from the top; with scale 2
    // one pixel of each block.
    static Picture Expected(const CaptureRend& rend, int w, int h, int scale, bool alpha)
    {
        Picture p{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = rend.Pixel(x * scale, y * scale, 0);
                p.pixels.push_back(Rgba{int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF),
                                        alpha ? int(v >> 24) : 255});
            }
        return p;
    }
    static Picture Load(const fs::path& path, int* bytesPerPixel)
    {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        Picture p;
        if (LoadImageFile(path.string().c_str(), nullptr, &pixels, 0, &w, &h, bytesPerPixel, 0)) {
            p = imagetest::ToPicture(pixels, w, h, *bytesPerPixel, nullptr);
            delete[] pixels;
        }
        return p;
    }
};

struct ShotCase {
    const char* name;
    int bmp;
    int halfSize;
};

class CaptureShot : public Capture, public ::testing::WithParamInterface<ShotCase> {};

// The viewport does not start at the screen's corner: the picture is still the whole grab.
TEST_P(CaptureShot, WritesTheGrabbedFrameTopRowFirst)
{
    const ShotCase& c = GetParam();
    CaptureRend rend(3, 2, 10, 7);   // 7 x 5
    rend.blocks = c.halfSize;        // halves of uniform blocks are known exactly
    const fs::path file = testsupport::FreshDir("shots") / (std::string("shot.") + (c.bmp ? "bmp" : "tga"));

    rend.AllocCaptureBuffers(c.halfSize);
    ASSERT_NE(rend.SaveCapturedFrame(file.string().c_str(), c.bmp), 0) << TakeWarnings();
    rend.CloseCapture();

    int bytesPerPixel = 0;
    const Picture got = Load(file, &bytesPerPixel);
    EXPECT_EQ(bytesPerPixel, c.bmp ? 3 : 4);
    const Picture want = c.halfSize ? Expected(rend, 3, 2, 2, !c.bmp) : Expected(rend, 7, 5, 1, !c.bmp);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(imagetest::LargestDifference(got, want, true), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaptureShot,
                         ::testing::Values(ShotCase{"Bmp", 1, 0}, ShotCase{"Tga", 0, 0},
                                           ShotCase{"HalfBmp", 1, 1}, ShotCase{"HalfTga", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Capture, NothingIsWrittenWithoutAFrameToTake)
{
    const fs::path dir = testsupport::FreshDir("shots");
    auto save = [&](CaptureRend& rend, const char* name) {
        const fs::path file = dir / name;
        const int result = rend.SaveCapturedFrame(file.string().c_str(), 1);
        EXPECT_FALSE(fs::exists(file)) << name;
        EXPECT_NE(TakeWarnings(), "") << name;
        return result;
    };

    // No window to grab from.
    CaptureRend windowless(0, 0, 8, 6);
    windowless.fromWindow = true;
    windowless.AllocCaptureBuffers(0);
    EXPECT_EQ(save(windowless, "windowless.bmp"), 0);

    // No buffers, or buffers made for a smaller viewport (a grab would overrun them).
    CaptureRend rend(0, 0, 8, 6);
    EXPECT_EQ(save(rend, "unallocated.bmp"), 0);
    rend.AllocCaptureBuffers(0);
    rend.SetViewportRect(0, 0, 200, 150);
    EXPECT_EQ(save(rend, "grown.bmp"), 0);
    EXPECT_EQ(rend.grabs, 0);

    // A frame too small to halve.
    CaptureRend thin(0, 0, 1, 6);
    thin.AllocCaptureBuffers(1);
    EXPECT_EQ(save(thin, "thin.bmp"), 0);
}

// ---- AVI capture ----

// Frame n of the stream as the fake grabbed it: rows from the bottom up.
std::string StreamFrame(const CaptureRend& rend, int w, int h, int n, int scale)
{
    std::string bytes;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = rend.Pixel(x * scale, (h - 1 - row) * scale, n);
            for (int k = 0; k < 4; ++k) bytes += char(v >> (8 * k));
        }
    return bytes;
}

class CaptureAvi : public Capture, public ::testing::WithParamInterface<int> {};

TEST_P(CaptureAvi, WritesAValidFileWhoseSizesAgree)
{
    const int halfSize = GetParam();
    CaptureRend rend(0, 0, 8, 6);
    rend.blocks = halfSize;
    const int scale = halfSize ? 2 : 1;
    const int w = 8 / scale, h = 6 / scale;
    const fs::path file = testsupport::FreshDir("avi") / "run.avi";

    // The half-size stream also asks the compressor for a data rate.
    const int dataRate = halfSize ? 50000 : 0;
    ASSERT_EQ(rend.OpenCapture(halfSize, file.string().c_str(), 0, 25, 0, dataRate), 1) << TakeWarnings();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(rend.SaveCapturedFrame("unused.bmp", 1), 1) << n;
    // A viewport of another frame size is refused rather than spoiling the stream.
    rend.SetViewportRect(0, 0, 6, 4);
    EXPECT_EQ(rend.SaveCapturedFrame("unused.bmp", 1), 0);
    EXPECT_NE(TakeWarnings(), "");
    rend.CloseCapture();
    EXPECT_FALSE(fs::exists("unused.bmp"));

    avitest::AviFile avi;
    avitest::ExpectAvi(file, 3, w, h, 25, avi);
    if (HasFatalFailure()) return;
    for (int n = 0; n < 3; ++n) EXPECT_EQ(avi.frames[n], StreamFrame(rend, w, h, n, scale)) << n;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CaptureAvi, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Half" : "Full"; });

TEST_F(Capture, AScreenshotDuringACaptureFinishesTheFile)
{
    CaptureRend rend(0, 0, 8, 6);
    const fs::path dir = testsupport::FreshDir("avi");
    const fs::path file = dir / "run.avi";
    ASSERT_EQ(rend.OpenCapture(1, file.string().c_str(), 0, 10, 0, 0), 1) << TakeWarnings();
    EXPECT_EQ(rend.SaveCapturedFrame(nullptr, 1), 1);
    EXPECT_EQ(rend.SaveCapturedFrame(nullptr, 1), 1);

    // What a screenshot does: new buffers, a picture, the buffers freed.
    rend.AllocCaptureBuffers(0);
    const fs::path shot = dir / "shot.bmp";
    EXPECT_EQ(rend.SaveCapturedFrame(shot.string().c_str(), 1), 1);
    rend.CloseCapture();

    EXPECT_TRUE(fs::exists(shot));
    avitest::AviFile avi;
    avitest::ExpectAvi(file, 2, 4, 3, 10, avi);
}

// A capture is written under a temporary name and takes its own only when finished: a capture
// cut short (the game killed at any file operation, a full disk) leaves an earlier video of that
// name whole, and a finished one replaces it.
TEST_F(Capture, AnUnfinishedCaptureNeverReplacesTheFileOfItsName)
{
    const fs::path file = testsupport::FreshDir("avi") / "run.avi";
    auto capture = [&](int frames) {
        CaptureRend rend(0, 0, 8, 6);
        if (!rend.OpenCapture(1, file.string().c_str(), 0, 10, 0, 0)) return;
        for (int n = 0; n < frames; ++n) rend.SaveCapturedFrame(nullptr, 1);
        if (frames > 1) {   // while it runs, the name still holds the earlier file
            avitest::AviFile avi;
            EXPECT_TRUE(avi.Read(testsupport::ReadFile(file)) && avi.totalFrames == 1) << avi.error;
        }
        rend.CloseCapture();
    };
    auto framesInFile = [&] {
        avitest::AviFile avi;
        return avi.Read(testsupport::ReadFile(file)) ? int(avi.totalFrames) : -1;
    };
    int at = 0;
    for (;; ++at) {
        capture(1);
        ASSERT_EQ(framesInFile(), 1);
        sys::SetFileFault(sys::kFileStop, at);
        capture(3);
        const bool stopped = sys::FileOperationCount() > at;
        sys::SetFileFault(sys::kFileFaultNone, 0);
        const int frames = framesInFile();
        EXPECT_TRUE(frames == 1 || frames == 3) << "stopped at " << at << ": " << frames;
        if (!stopped) {
            EXPECT_EQ(frames, 3);
            break;
        }
    }
#ifndef _WIN32   // Video for Windows writes its file itself
    EXPECT_GE(at, 8);   // open, header, frames, index, sizes, flush, close, rename
    capture(1);
    TakeWarnings();
    sys::SetFileFault(sys::kFileFullDisk, 0);
    capture(3);
    sys::SetFileFault(sys::kFileFaultNone, 0);
    EXPECT_NE(TakeWarnings(), "");
    EXPECT_EQ(framesInFile(), 1);
    EXPECT_FALSE(fs::exists(sys::AviTemporaryName(file.string().c_str())));
#endif
}

TEST_F(Capture, AFailedOpenLeavesNoFileAndNoStream)
{
    const fs::path dir = testsupport::FreshDir("avi");
    struct Case {
        const char* name;
        int x1, y1, halfSize, fps;
        fs::path file;
    };
    const Case cases[] = {
        {"missing folder", 8, 6, 1, 25, dir / "missing" / "run.avi"},
        {"no frame rate", 8, 6, 1, 0, dir / "rate.avi"},
        {"too small to halve", 1, 6, 1, 25, dir / "thin.avi"},
        {"empty viewport", 0, 0, 0, 25, dir / "empty.avi"},
    };
    for (const Case& c : cases) {
        CaptureRend rend(0, 0, c.x1, c.y1);
        EXPECT_EQ(rend.OpenCapture(c.halfSize, c.file.string().c_str(), 0, c.fps, 0, 0), 0) << c.name;
        EXPECT_NE(TakeWarnings(), "") << c.name;
        EXPECT_FALSE(fs::exists(c.file)) << c.name;
        // Without a stream a frame goes to a picture file again.
        if (c.x1 > 1) {
            const fs::path shot = dir / "after.bmp";
            EXPECT_EQ(rend.SaveCapturedFrame(shot.string().c_str(), 1), 1) << c.name;
            EXPECT_TRUE(fs::exists(shot)) << c.name;
        }
        rend.CloseCapture();
    }
    EXPECT_EQ(CaptureRend(0, 0, 8, 6).OpenCapture(1, "", 0, 25, 0, 0), 0);
}

// Video for Windows refuses a compressor that is not installed (and takes its file away); our own
// writer writes plain frames whatever the code.
TEST_F(Capture, ACompressorThatIsNotInstalled)
{
    CaptureRend rend(0, 0, 8, 6);
    const fs::path file = testsupport::FreshDir("avi") / "coded.avi";
    const int opened = rend.OpenCapture(1, file.string().c_str(), 0, 25, sys::FourCC('Q', 'Z', 'Q', 'Z'), 0);
#ifdef _WIN32
    EXPECT_EQ(opened, 0);
    EXPECT_NE(TakeWarnings(), "");
    EXPECT_FALSE(fs::exists(file));
#else
    ASSERT_EQ(opened, 1) << TakeWarnings();
    EXPECT_EQ(rend.SaveCapturedFrame(nullptr, 1), 1);
    rend.CloseCapture();
    avitest::AviFile avi;
    avitest::ExpectAvi(file, 1, 4, 3, 25, avi);
#endif
}

// Our own writer exists in both builds; the Windows build writes through Video for Windows above.
TEST_F(Capture, OurWriterTakesFramesInOrderOnly)
{
    const fs::path file = testsupport::FreshDir("avi") / "own.avi";
    sys::AviVideoFormat format;
    format.width = 3;
    format.height = 2;
    format.framesPerSecond = 30;
    format.compressor = sys::kAviUncompressed;
    std::string error;
    auto writer = sys::OpenRiffAviWriter(file.string().c_str(), format, error);
    ASSERT_TRUE(writer) << error;
    const std::vector<uint32_t> frame(6, 0x00112233);
    EXPECT_TRUE(writer->AppendFrame(0, frame.data(), 24, error)) << error;
    EXPECT_FALSE(writer->AppendFrame(2, frame.data(), 24, error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(writer->AppendFrame(1, frame.data(), 24, error)) << error;
    EXPECT_TRUE(writer->Close(error)) << error;
    EXPECT_FALSE(writer->AppendFrame(2, frame.data(), 24, error));

    avitest::AviFile avi;
    avitest::ExpectAvi(file, 2, 3, 2, 30, avi);
    EXPECT_EQ(avi.trailingBytes, 0u);
    EXPECT_EQ(avi.microSecondsPerFrame, 33333u);
    EXPECT_NE(avi.flags & 0x10, 0u);   // has an index
    if (avi.frames.size() == 2) {
        EXPECT_EQ(avi.frames[1], std::string(reinterpret_cast<const char*>(frame.data()), 24));
    }

    error.clear();
    format.framesPerSecond = 0;
    EXPECT_FALSE(sys::OpenRiffAviWriter((file.string() + "2").c_str(), format, error));
    EXPECT_NE(error, "");
}

} // namespace
