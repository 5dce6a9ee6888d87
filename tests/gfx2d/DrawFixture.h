#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GLScreen.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/GraphicServer.h"
#include "gfx2d/RefRend.h"
#include "kdata/KSetArchiveWriter.h"
#include "support/ImageCompare.h"

// What draws the renderer path: the reference rasteriser, or the OpenGL back end on a window
// whose frame is read back.
enum class DrawBackEnd { Reference, OpenGL };

inline std::string BackEndName(const ::testing::TestParamInfo<DrawBackEnd>& info)
{
    return info.param == DrawBackEnd::OpenGL ? "OpenGL" : "Reference";
}

// Two servers over the same archive: `soft` draws in software into a 32-bit image, `rend`
// through the renderer into an image of the same size (the reference rasteriser's, or the
// OpenGL frame read back), so that every drawing can be done on both and the pixels compared.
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
        softSurface = {softPixels.data(), kWidth, kHeight, 32, kWidth * 4, {0, 0, kWidth, kHeight}};
        if (backEnd == DrawBackEnd::OpenGL) {
            // Tests run on a display: without a window the OpenGL comparisons fail.
            std::string why;
            screen = GLScreen::Get(kWidth, kHeight, &why);
            ASSERT_NE(screen, nullptr) << why;
            rend->SetRenderer(&screen->Rend());
            rendSurface = {nullptr, kWidth, kHeight, 32, 0, {0, 0, kWidth, kHeight}};
        } else {
            rend->SetRenderer(ref.get());
            rendSurface = ref->Surface();
        }
        rend->SetDrawMode(2);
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
                uint8_t* d = &softPixels[(static_cast<size_t>(y) * kWidth + x) * 4];
                d[0] = static_cast<uint8_t>(x * 3);
                d[1] = static_cast<uint8_t>(y * 5);
                d[2] = static_cast<uint8_t>((x + y) * 2);
                d[3] = 255;
            }
        background = softPixels;
        std::fill(depthPixels.begin(), depthPixels.end(), 0xFF);
        if (screen)
            screen->Begin(background);
        else
            ref->pixels = background;
    }

    // The renderer's image as drawn so far.
    const std::vector<uint8_t>& RendPixels() { return screen ? screen->Read() : ref->pixels; }

    // The largest difference of blue, green or red between the two images, and where.
    int MaxDifference(int* atX = nullptr, int* atY = nullptr)
    {
        const std::vector<uint8_t>& rendPixels = RendPixels();
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + k;
                    const int d = std::abs(softPixels[i] - rendPixels[i]);
                    if (d > worst) {
                        worst = d;
                        if (atX) *atX = x;
                        if (atY) *atY = y;
                    }
                }
        return worst;
    }

    // What the drawing put on each image lies in the other within `reach` pixels. The pixels it
    // left alone turn black in both first, so that the busy background matches only itself.
    void ExpectSameDrawingWithin(int reach)
    {
        std::vector<uint8_t> drawn[2] = {softPixels, RendPixels()};
        for (std::vector<uint8_t>& image : drawn)
            for (size_t i = 0; i < image.size(); i += 4)
                if (std::memcmp(&image[i], &background[i], 3) == 0) std::fill_n(&image[i], 3, 0);
        const GRect all = {0, 0, kWidth, kHeight};
        const auto softAlone = testsupport::Unmatched(drawn[0].data(), drawn[1].data(), kWidth, kHeight,
                                                      kTolerance, reach, all);
        const auto rendAlone = testsupport::Unmatched(drawn[1].data(), drawn[0].data(), kWidth, kHeight,
                                                      kTolerance, reach, all);
        EXPECT_TRUE(softAlone.empty()) << softAlone.size() << " software pixels unmatched:\n"
                                       << testsupport::FirstOf(softAlone);
        EXPECT_TRUE(rendAlone.empty()) << rendAlone.size() << " renderer pixels unmatched:\n"
                                       << testsupport::FirstOf(rendAlone);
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

    // A channel may differ by 2. Software blending weighs the picture and the pixel under it by
    // table and truncates each share (together less than 2 below the exact blend, never above); the
    // reference rasteriser and OpenGL round once (half a step either way). Premultiplied pictures
    // reach their textures divided by their opacity (truncated) and the renderer multiplies them
    // back; over the table of stored pixmaps that, too, stays within the 2.
    static constexpr int kTolerance = 2;

    DrawBackEnd backEnd = DrawBackEnd::Reference;   // chosen before SetUp
    GLScreen* screen = nullptr;                       // the OpenGL back end's, when it draws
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

// Runs a drawing on both servers, each on the busy background.
#define DRAW_ON_BOTH(...)                                                                             \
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
    } while (0)

// Runs a drawing on both servers and expects the same pixels.
#define EXPECT_SAME_PIXELS(...)                                                                       \
    do {                                                                                              \
        DRAW_ON_BOTH(__VA_ARGS__);                                                                    \
        int badX = -1, badY = -1;                                                                     \
        EXPECT_LE(MaxDifference(&badX, &badY), kTolerance) << "first at " << badX << ", " << badY;    \
    } while (0)
