// Whole frames drawn through the OpenGL back end and read back: 2D batches and shapes, a
// mip-mapped sprite and the sky box, each checked where its pixels must land; screenshots and
// AVI capture of such frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CGameApp.h"
#include "core/TestMode.h"
#include "render/AviReader.h"
#include "render/GLWindowFixture.h"
#include "render/image/GTextureRecord.h"
#include "render/image/ImageFile.h"
#include "render/image/MipChain.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Straight alpha blending of `over` on `under` with alpha a/255, channel by channel.
uint32_t Blend(uint32_t over, uint32_t under, int a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>((Channel(over, shift) * a + Channel(under, shift) * (255 - a) + 127) / 255)
               << shift;
    return out;
}

// A w x h image of pixel type 3 (blue, green, red) or 4 (blue, green, red, alpha) from a
// function giving 0xAARRGGBB, with room behind it for its mip chain.
std::vector<uint8_t> Image(int w, int h, int bytes, const std::function<uint32_t(int, int)>& argb)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * bytes * 2 + 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb(x, y);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * bytes];
            for (int k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(c >> (8 * k));
        }
    return pixels;
}

// The neighbours the world passes read: managed texture m is renderer texture m, and the sky
// is the five textures given.
class SceneOfTextures : public GRendScene {
public:
    GRendSky sky{};
    int TexturesActive() override { return 1; }
    int FrameTexture(int managed, float, float) override { return managed; }
    void GetLighting(GVector& ambient, GVector& light) override
    {
        ambient = GVector{0, 0, 0};
        light = GVector{0, 0, 0};
    }
    int GetSky(GRendSky& out) override
    {
        out = sky;
        return 1;
    }
};

class GLSceneTest : public GLWindowTest {
protected:
    static constexpr uint32_t kBackground = Rgb(64, 128, 191);

    // Opens a frame cleared to the background (or black) in 2D.
    static void BeginFrame(bool black = false)
    {
        s_rend->level.backColour[0] = black ? 0.0f : 0.25f;
        s_rend->level.backColour[1] = black ? 0.0f : 0.5f;
        s_rend->level.backColour[2] = black ? 0.0f : 0.75f;
        ASSERT_TRUE(s_rend->BeginScene());
        s_rend->Begin2D(0);
        s_rend->Clear(1, 1);
        s_rend->Begin2D(0);
    }

    // The camera at the origin whose right, up and backward axes point along the world
    // directions given, a quarter turn of view across the window. Its rows are the world's axes
    // seen from the camera, so the directions given are its columns.
    static Matrix34 Camera(const GVector& right, const GVector& up, const GVector& backward)
    {
        Matrix34 camera;
        const GVector axes[3] = {right, up, backward};
        for (int c = 0; c < 3; ++c) {
            camera.R.m[c] = axes[c].x;
            camera.R.m[3 + c] = axes[c].y;
            camera.R.m[6 + c] = axes[c].z;
        }
        camera.t = GVector{0, 0, 0};
        s_rend->ResetQueues();
        s_rend->SetCamera(GRect{0, 0, kWidth, kHeight}, 90.0f, 1.0f, camera, 0, 0);
        return camera;
    }

    // A frame with a different shape in each corner and a colour gradient between them; `shift`
    // moves the corner shapes, so that frames drawn with different shifts differ.
    static void DrawKnownFrame(int shift)
    {
        BeginFrame();
        s_rend->FillRect2D(static_cast<float>(shift), 0, 40.0f + shift, 30, 0, 0xFF2010);
        s_rend->FillRect2D(285, 205.0f - shift, 320, 240.0f - shift, 0, 0x10F020);
        s_rend->FillRect2D(0, 220, 60, 240, 0, 0xF0F0F0);
        const float square[8] = {60, 40, 260, 40, 260, 200, 60, 200};
        const uint32_t corners[4] = {0xFF000000, 0xFFFF4000, 0xFF80FF20, 0xFF2040FF};
        s_rend->FillPolygon2D(4, 3, square, corners);
    }

    // Whether two frames (0xRRGGBB, top row first) are equal, naming the first pixel that is not.
    static ::testing::AssertionResult SameFrame(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
    {
        if (got.size() != want.size())
            return ::testing::AssertionFailure() << got.size() << " pixels, not " << want.size();
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %06X, not %06X", static_cast<int>(i % kWidth),
                              static_cast<int>(i / kWidth), got[i], want[i]);
                return ::testing::AssertionFailure() << text;
            }
        return ::testing::AssertionSuccess();
    }

    // A picture file as 0xRRGGBB pixels, top row first; empty unless it loads as a picture of
    // three bytes a pixel the size of the window.
    static std::vector<uint32_t> LoadShot(const fs::path& file)
    {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0, bytesPerPixel = 0;
        if (!LoadImageFile(file.string().c_str(), nullptr, &pixels, 0, &w, &h, &bytesPerPixel, 0)) return {};
        std::unique_ptr<uint8_t[]> owned(pixels);
        if (w != kWidth || h != kHeight || bytesPerPixel != 3) return {};
        std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = Rgb(pixels[3 * i + 2], pixels[3 * i + 1], pixels[3 * i]);
        return picture;
    }

    // A read that fails: OpenGL refuses its pixel format.
    static void APIENTRY ReadPixelsRefused(GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum type, GLvoid* pixels)
    {
        s_real.ReadPixels(x, y, w, h, GL_TEXTURE_2D, type, pixels);
    }
};

TEST_F(GLSceneTest, BatchesAndShapesLandOnTheirPixels)
{
    static const uint32_t kChecker[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto checker = Image(4, 4, 4, [](int x, int y) { return kChecker[(x + 2 * y) % 4]; });
    auto translucent = Image(4, 4, 4, [](int, int) { return 0x80FFC040u; });
    auto plain = Image(2, 2, 4, [](int, int) { return 0xFF30D050u; });
    const int a = s_rend->CreateTexture(checker.data(), 4, 4, 0, 4);
    const int b = s_rend->CreateTexture(translucent.data(), 4, 4, 0, 4);
    const int c = s_rend->CreateTexture(plain.data(), 2, 2, 0, 4);
    ASSERT_GT(a, 0);

    BeginFrame();
    // Two quads of one texture and a polygon of another: batches change with the texture.
    s_rend->SetQuadBatchSize(4);
    s_rend->SetTriangleBatchSize(4);
    s_rend->DrawQuad2D(a, 16, 16, 48, 48, 0, 0, 1, 1);   // each texel 8 x 8 pixels
    s_rend->DrawQuad2D(b, 60, 16, 100, 56, 0, 0, 1, 1);  // half covering
    const float xy[8] = {120, 16, 180, 16, 180, 56, 120, 56};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    s_rend->DrawTriangles2D(c, 4, xy, uv);
    s_rend->Flush2D();
    // Shapes: opaque, half and quarter rectangles, two lines, a gradient square.
    s_rend->FillRect2D(16, 80, 56, 120, 0, 0xFF8000);
    s_rend->FillRect2D(70, 80, 110, 120, 1, 0xFFFFFF);
    s_rend->FillRect2D(120, 80, 160, 120, 2, 0x000000);
    s_rend->DrawLine2D(16, 150.5f, 216, 150.5f, 0xFFFF00);
    s_rend->DrawLine2D(250.5f, 140, 250.5f, 220, 0x00FFFF);
    // Corners of a colour linear in x and y, so both triangles of the fan agree everywhere.
    auto linear = [](float x, float y) {
        return Rgb(static_cast<int>(40 + (x - 16)), static_cast<int>(200 - (y - 160)), static_cast<int>(100 + (x - 16) / 2));
    };
    const float square[8] = {16, 160, 96, 160, 96, 230, 16, 230};
    uint32_t corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = 0xFF000000u | linear(square[2 * i], square[2 * i + 1]);
    s_rend->FillPolygon2D(4, 3, square, corners);
    const auto frame = ReadFrame();

    // The checker: each texel's block, and nothing beyond the quad's edges.
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
            for (const auto& d : {std::pair{0, 0}, std::pair{7, 7}})
                EXPECT_TRUE(Near(frame, 16 + 8 * tx + d.first, 16 + 8 * ty + d.second,
                                 kChecker[(tx + 2 * ty) % 4] & 0xFFFFFF, 1));
    EXPECT_TRUE(Near(frame, 15, 30, kBackground, 1));
    EXPECT_TRUE(Near(frame, 48, 30, kBackground, 1));
    EXPECT_TRUE(Near(frame, 30, 48, kBackground, 1));
    // Blended at its alpha over the background.
    EXPECT_TRUE(Near(frame, 80, 36, Blend(0xFFC040, kBackground, 0x80)));
    EXPECT_TRUE(Near(frame, 150, 36, 0x30D050, 1));
    EXPECT_TRUE(Near(frame, 119, 36, kBackground, 1));
    // Rectangles of alpha 255, 128 and 64.
    EXPECT_TRUE(Near(frame, 16, 80, 0xFF8000, 1));
    EXPECT_TRUE(Near(frame, 55, 119, 0xFF8000, 1));
    EXPECT_TRUE(Near(frame, 56, 100, kBackground, 1));
    EXPECT_TRUE(Near(frame, 90, 100, Blend(0xFFFFFF, kBackground, 128)));
    EXPECT_TRUE(Near(frame, 140, 100, Blend(0x000000, kBackground, 64)));
    // Lines through pixel centres light their row and column from end to end.
    for (int x = 17; x < 215; x += 9) EXPECT_TRUE(Near(frame, x, 150, 0xFFFF00, 1));
    EXPECT_TRUE(Near(frame, 100, 149, kBackground, 1));
    for (int y = 141; y < 219; y += 7) EXPECT_TRUE(Near(frame, 250, y, 0x00FFFF, 1));
    EXPECT_TRUE(Near(frame, 251, 180, kBackground, 1));
    // The gradient at its pixel centres.
    for (const auto& p : {std::pair{20, 165}, std::pair{56, 195}, std::pair{90, 225}, std::pair{30, 220}})
        EXPECT_TRUE(Near(frame, p.first, p.second, linear(p.first + 0.5f, p.second + 0.5f)));
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int t : {a, b, c}) s_rend->DeleteTexture(t);
}

TEST_F(GLSceneTest, MipMappedSpriteShowsItsTexelsNearAndTheirAverageFar)
{
    // A checker of single black and white texels: every smaller level of its chain is grey
    // (127), so from afar the sprite must be an even grey, where level 0 alone would alias.
    constexpr int kSide = 64;
    auto chain = Image(kSide, kSide, 3, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
    BuildMipChainRGB(chain.data(), kSide, kSide, 0);
    int texture = -1;
    s_rend->CreateTextures(&texture, 4000, 1);
    GTextureRecord record{};
    GTextureImage image{};
    image.width = kSide;
    image.height = kSide;
    image.pixelType = 3;
    ASSERT_EQ(s_rend->UploadTextureLevels(texture, &record, &image, chain.data()), 1);
    ASSERT_GE(s_rend->Settings().mipMode, 1);   // the standard set-up filters between levels

    BeginFrame(true);
    Camera(GVector{1, 0, 0}, GVector{0, 1, 0}, GVector{0, 0, 1});
    s_rend->BeginOverlaySprites();
    s_rend->SetTexture(texture);
    // At depth 10 a unit spans 16 pixels: the near sprite is 256 pixels wide (four a texel),
    // the far one 10 (six texels a pixel).
    const GVector white{1, 1, 1};
    s_rend->DrawSprite(white, 1.0f, GVector{-2, 0, -10}, 8.0f);
    s_rend->DrawSprite(white, 1.0f, GVector{8.5f, 0, -10}, 0.3125f);
    s_rend->EndOverlaySprites();
    const auto frame = ReadFrame();

    // Near, filtering between neighbouring texels still leaves them far apart.
    int darkest = 255, brightest = 0;
    for (int y = 20; y < 220; ++y)
        for (int x = 20; x < 236; ++x) {
            darkest = std::min(darkest, Channel(At(frame, x, y), 8));
            brightest = std::max(brightest, Channel(At(frame, x, y), 8));
        }
    EXPECT_LT(darkest, 70);
    EXPECT_GT(brightest, 185);
    for (int y = 116; y < 124; ++y)
        for (int x = 292; x < 300; ++x) EXPECT_TRUE(Near(frame, x, y, Rgb(127, 127, 127), 4));
    // Beyond both sprites the frame stays black.
    EXPECT_TRUE(Near(frame, 270, 120, 0, 0));
    EXPECT_TRUE(Near(frame, 296, 100, 0, 0));
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    s_rend->DeleteTexture(texture);
}

TEST_F(GLSceneTest, SkyBoxShowsTheFaceAheadAboveTheHorizonAndTheTopOverhead)
{
    // Each face: the upper half of its texture one colour, the lower half another. Faces: top,
    // +y, -y, +x, -x.
    const uint32_t upper[5] = {Rgb(250, 250, 250), Rgb(200, 40, 40), Rgb(40, 200, 40), Rgb(40, 40, 200),
                               Rgb(200, 200, 40)};
    const uint32_t lower[5] = {Rgb(160, 160, 250), Rgb(120, 20, 20), Rgb(20, 120, 20), Rgb(20, 20, 120),
                               Rgb(120, 120, 20)};
    SceneOfTextures scene;
    scene.sky.lowerBorder = 0.5f;   // a half cube: nothing below the horizon
    for (int f = 0; f < 5; ++f) {
        auto face = Image(64, 64, 3, [&](int, int y) { return 0xFF000000u | (y < 32 ? upper[f] : lower[f]); });
        scene.sky.textures[f] = s_rend->CreateTexture(face.data(), 64, 64, 1, 3);
        ASSERT_GT(scene.sky.textures[f], 0);
    }
    s_rend->SetScene(&scene);

    struct Look {
        const char* name;
        GVector right, up, backward;
        int face;
    };
    const Look looks[] = {
        {"+x", {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}, 3},
        {"-x", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 4},
        {"+y", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1},
        {"-y", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 2},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        BeginFrame();
        GRendView view{};   // no frustum planes: no face is left out
        view.camera = Camera(look.right, look.up, look.backward);
        s_rend->DrawSkyBox(&view, 0);
        const auto frame = ReadFrame();
        // Straight ahead the face runs from the horizon (the middle row) to 45 degrees up, its
        // texture's middle at half that height's tangent: 80 rows above the middle.
        for (int x : {10, 160, 310}) {
            EXPECT_TRUE(Near(frame, x, 10, upper[look.face]));
            EXPECT_TRUE(Near(frame, x, 30, upper[look.face]));
            EXPECT_TRUE(Near(frame, x, 110, lower[look.face]));
            EXPECT_TRUE(Near(frame, x, 130, kBackground, 1));
            EXPECT_TRUE(Near(frame, x, 230, kBackground, 1));
        }
        EXPECT_TRUE(Near(frame, 160, 55, lower[look.face]));
    }

    // Overhead, with +x up the window, the top fills the view: its texture's upper half lies
    // toward -x, below the middle row.
    BeginFrame();
    GRendView view{};
    view.camera = Camera(GVector{0, 1, 0}, GVector{1, 0, 0}, GVector{0, 0, -1});
    s_rend->DrawSkyBox(&view, 0);
    const auto frame = ReadFrame();
    for (const auto& p : {std::pair{160, 30}, std::pair{60, 60}, std::pair{300, 10}})
        EXPECT_TRUE(Near(frame, p.first, p.second, lower[0]));
    for (const auto& p : {std::pair{160, 210}, std::pair{260, 180}, std::pair{5, 235}})
        EXPECT_TRUE(Near(frame, p.first, p.second, upper[0]));

    s_rend->SetScene(nullptr);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int t : scene.sky.textures) s_rend->DeleteTexture(t);
}

TEST_F(GLSceneTest, ScreenshotsAreNumberedPicturesOfTheFrame)
{
    const fs::path dir = testsupport::FreshDir("shots");
    CGameApp app;
    gl = s_real;   // the application's own OpenGL back end cleared the one table of entry points
    TestMode mode(&app);
    app.activeRend = s_rend;
    gc->config.SetString("Path", "dir", (dir.string() + "/").c_str());
    gc->config.SetString("screenShot", "path", "screens");
    gc->config.SetInt("screenShot", "num", 12);

    // From the frame buffer, then from a copy of the window (on Windows through GDI). The window
    // shows the frame presented last, the frame buffer the one being drawn: the window's frame is
    // drawn twice so that both hold it.
    for (int window : {0, 1}) {
        SCOPED_TRACE(window ? "window" : "frame buffer");
        DrawKnownFrame(window);
        if (window) {
            s_rend->EndFrame(1);
            DrawKnownFrame(window);
        }
        s_rend->useWinForCapturing = window;
        mode.Handle(123);
        s_rend->useWinForCapturing = 0;
        const auto frame = ReadFrame();
        char name[32];
        std::snprintf(name, sizeof name, "screen%04d.bmp", 12 + window);
        EXPECT_TRUE(SameFrame(LoadShot(dir / "screens" / name), frame)) << name;
        EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 13 + window);
    }

    // Reads that fail write nothing and use no number up.
    using ReadPixelsFunction = decltype(gl.ReadPixels);
    for (ReadPixelsFunction read : {ReadPixelsFunction{nullptr}, ReadPixelsFunction{&ReadPixelsRefused}}) {
        DrawKnownFrame(0);
        gl.ReadPixels = read;
        mode.Handle(123);
        gl = s_real;
        s_rend->EndFrame(1);
        EXPECT_FALSE(fs::exists(dir / "screens" / "screen0014.bmp")) << (read ? "refused" : "missing");
        EXPECT_EQ(gc->config.GetInt("screenShot", "num", 0), 14);
    }
    app.activeRend = nullptr;
}

TEST_F(GLSceneTest, AviCaptureHoldsTheFramesAsDrawn)
{
    const fs::path file = testsupport::FreshDir("avi") / "run.avi";
    ASSERT_EQ(s_rend->OpenCapture(1, file.string().c_str(), 0, 25, 0, 0), 1);
    std::vector<std::vector<uint32_t>> frames;
    for (int n = 0; n < 3; ++n) {
        DrawKnownFrame(4 * n);
        EXPECT_EQ(s_rend->SaveCapturedFrame(nullptr, 1), 1) << n;
        frames.push_back(ReadFrame());
    }
    s_rend->CloseCapture();

    constexpr int kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;
    avitest::AviFile avi;
    avitest::ExpectAvi(file, 3, kHalfWidth, kHalfHeight, 25, avi);
    if (HasFatalFailure()) return;
    // Each frame halved, its rows from the bottom up as in any device-independent bitmap.
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> bottomUp(frames[n].size());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&frames[n][static_cast<size_t>(y) * kWidth], kWidth,
                        &bottomUp[static_cast<size_t>(kHeight - 1 - y) * kWidth]);
        std::vector<uint32_t> want(static_cast<size_t>(kHalfWidth) * kHalfHeight);
        ASSERT_EQ(HalveFrame(bottomUp.data(), kWidth, kHeight, want.data()), 1);
        ASSERT_EQ(avi.frames[n].size(), want.size() * 4);
        int differing = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            uint32_t got = 0;
            std::memcpy(&got, avi.frames[n].data() + 4 * i, 4);
            differing += (got & 0xFFFFFFu) != (want[i] & 0xFFFFFFu);
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
