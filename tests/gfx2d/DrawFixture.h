#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GfxFixture.h"
#include "gfx2d/GraphicServer.h"
#include "gfx2d/RefRend.h"
#include "kdata/KSetArchiveWriter.h"

// Two servers over the same archive: `soft` draws in software into a 32-bit image, `rend`
// through the reference rasteriser into an image of the same size, so that every drawing can
// be done on both and the pixels compared.
class DrawTest : public GfxTest {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override
    {
        GfxTest::SetUp();
        ref = std::make_unique<RefRend>(kWidth, kHeight, 32);
        softPixels.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        depthPixels.assign(static_cast<size_t>(kWidth) * kHeight * 2, 0xFF);
        soft = std::make_unique<GraphicServer>(nullptr);
        rend = std::make_unique<GraphicServer>(nullptr);
        rend->SetRenderer(ref.get());
        rend->SetDrawMode(2);
        softSurface = {softPixels.data(), kWidth, kHeight, 32, kWidth * 4, {0, 0, kWidth, kHeight}};
        rendSurface = ref->Surface();
        depthSurface = {depthPixels.data(), kWidth, kHeight, 16, kWidth * 2, {0, 0, kWidth, kHeight}};
        Retarget();
    }
    void TearDown() override
    {
        soft.reset();
        rend.reset();
        GfxTest::TearDown();
    }

    // Both servers start the frame afresh on their whole image.
    void Retarget()
    {
        softSurface.clip = rendSurface.clip = {0, 0, kWidth, kHeight};
        soft->SetTarget(&softSurface);
        soft->SetDepthSurface(&depthSurface);
        rend->SetTarget(&rendSurface);
    }

    // Loads the archive into both servers (metaset 1), one file each.
    void Load(const kdata::KSetArchiveWriter& writer)
    {
        for (int i = 0; i < 2; ++i) {
            const std::string path = Path("draw" + std::to_string(files++) + ".bmb");
            ASSERT_TRUE(writer.Write(path));
            GraphicServer& gs = i == 0 ? *soft : *rend;
            ASSERT_TRUE(gs.LoadSetFile(1, path.c_str(), false));
            for (size_t s = 0; s < writer.metasets[0].sets.size(); ++s)
                ASSERT_TRUE(gs.InitSet(writer.SetId(static_cast<int>(s))));
        }
    }

    // The same busy background in both images, so that blending shows.
    void Background()
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p[2] = {&softPixels[(static_cast<size_t>(y) * kWidth + x) * 4],
                                 &ref->pixels[(static_cast<size_t>(y) * kWidth + x) * 4]};
                for (uint8_t* d : p) {
                    d[0] = static_cast<uint8_t>(x * 3);
                    d[1] = static_cast<uint8_t>(y * 5);
                    d[2] = static_cast<uint8_t>((x + y) * 2);
                    d[3] = 255;
                }
            }
        background = softPixels;
        std::fill(depthPixels.begin(), depthPixels.end(), 0xFF);
    }

    // The largest difference of blue, green or red between the two images, and where.
    int MaxDifference(int* atX = nullptr, int* atY = nullptr) const
    {
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + k;
                    const int d = std::abs(softPixels[i] - ref->pixels[i]);
                    if (d > worst) {
                        worst = d;
                        if (atX) *atX = x;
                        if (atY) *atY = y;
                    }
                }
        return worst;
    }

    // Pixels of the software image that the drawing changed.
    int Changed() const
    {
        int n = 0;
        for (size_t i = 0; i < softPixels.size(); i += 4)
            if (std::memcmp(&softPixels[i], &background[i], 3) != 0) ++n;
        return n;
    }

    static const uint8_t* Pixel(const std::vector<uint8_t>& image, int x, int y)
    {
        return &image[(static_cast<size_t>(y) * kWidth + x) * 4];
    }

    // Blending in the software tables truncates where the rasteriser rounds.
    static constexpr int kTolerance = 3;

    std::unique_ptr<RefRend> ref;
    std::unique_ptr<GraphicServer> soft;
    std::unique_ptr<GraphicServer> rend;
    std::vector<uint8_t> softPixels;
    std::vector<uint8_t> depthPixels;
    std::vector<uint8_t> background;
    GSurface softSurface;
    GSurface rendSurface;
    GSurface depthSurface;
    int files = 0;
};

// Runs a drawing on both servers and expects the same pixels.
#define EXPECT_SAME_PIXELS(...)                                                                       \
    do {                                                                                              \
        Background();                                                                                 \
        {                                                                                             \
            GraphicServer& gs = *soft;                                                                \
            __VA_ARGS__;                                                                              \
        }                                                                                             \
        {                                                                                             \
            GraphicServer& gs = *rend;                                                                \
            __VA_ARGS__;                                                                              \
        }                                                                                             \
        int badX = -1, badY = -1;                                                                     \
        EXPECT_LE(MaxDifference(&badX, &badY), kTolerance) << "first at " << badX << ", " << badY;    \
    } while (0)
