#pragma once
// Reading back what a renderer shows, for tests that check pixels of whole frames: the frame,
// top row first, kept as a PNG file under <build>/test-frames for review.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/GRend.h"
#include "support/PngFile.h"
#include "support/TestSupport.h"

namespace testsupport {

// A frame read back: blue, green, red, x; top row first.
struct ScreenFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return pixels.data() + 4 * (static_cast<size_t>(y) * width + x); }
    uint32_t Rgb(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
};

// Under ctest the frames stay in the build folder for review; a run started by hand keeps them in
// its scratch folder, which stays when a test failed.
inline std::filesystem::path FramesFolder()
{
    const char* tmp = std::getenv("KESTRUNDO_TEST_TMP");
    return (tmp && *tmp ? std::filesystem::path(tmp).parent_path() : ScratchRoot()) / "test-frames";
}

// The renderer's viewport as it is on the screen now, also written to FramesFolder() / file.
inline ScreenFrame GrabScreen(GRend& rend, const std::filesystem::path& file)
{
    ScreenFrame f;
    const GRect view = rend.Viewport();
    f.width = view.x1 - view.x0;
    f.height = view.y1 - view.y0;
    std::vector<uint32_t> raw(static_cast<size_t>(f.width) * f.height);
    rend.GrabFrame(raw.data());
    f.pixels.resize(raw.size() * 4);
    for (int y = 0; y < f.height; ++y)   // the grab's rows run from the bottom up
        std::memcpy(&f.pixels[4 * static_cast<size_t>(y) * f.width], &raw[static_cast<size_t>(f.height - 1 - y) * f.width],
                    4 * static_cast<size_t>(f.width));
    EXPECT_TRUE(WritePng(FramesFolder() / file, f.width, f.height, f.pixels));
    return f;
}

} // namespace testsupport
