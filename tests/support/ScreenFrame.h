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
#include "support/ImageCompare.h"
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

// How far Direct3D 8 and OpenGL may differ at any pixel of the same frame, allowing a pixel of
// shift at edges. The widest gap is where far ground fades out towards the horizon: its alpha
// runs from 1 to 0 across long triangles, and the back ends interpolate it a little differently
// there (up to 12 a channel on Mesa and Wine's Direct3D 8).
constexpr int kBackEndTolerance = 16;

// The count of pixels of `a` inside `region` (x0, y0 inclusive, x1, y1 exclusive) that have no
// pixel within `tolerance` a channel at most one pixel away in `b`: how two back ends compare,
// allowing each its own rasterisation of edges. The frames are the same size. Given `aBare`, the
// same frame drawn without an overlay, only the overlay's own pixels are counted: those where `a`
// differs from `aBare` by more than `tolerance`, so what lies behind the overlay is left out.
// Given `bBare` too, an overlay pixel is left out where the two bare frames differ: a translucent
// edge of the overlay (a letter's rim) blends there with each back end's own rasterisation of the
// world behind it, such as the edge of a wall one row lower in one of them.
inline int PixelsWithoutACloseNeighbour(const ScreenFrame& a, const ScreenFrame& b, int tolerance, const GRect& region,
                                        const ScreenFrame* aBare = nullptr, const ScreenFrame* bBare = nullptr)
{
    int differing = 0;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            if (aBare && ClosePixels(a.At(x, y), aBare->At(x, y), tolerance)) continue;
            if (aBare && bBare && !ClosePixels(aBare->At(x, y), bBare->At(x, y), tolerance)) continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width && v < b.height && ClosePixels(a.At(x, y), b.At(u, v), tolerance);
                }
            if (!found) ++differing;
        }
    return differing;
}

// The count of pixels inside `region` where `a` differs from `b` by more than `tolerance`.
inline int PixelsThatDiffer(const ScreenFrame& a, const ScreenFrame& b, int tolerance, const GRect& region)
{
    int differing = 0;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) differing += !ClosePixels(a.At(x, y), b.At(x, y), tolerance);
    return differing;
}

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
