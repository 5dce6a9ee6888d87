// The same scenes through both back ends of the Windows build, Direct3D 8 and OpenGL (both on
// Wine, over Mesa), compared pixel by pixel: the back ends must draw alike.
#ifdef _WIN32

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "gfx2d/GraphicServer.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"
#include "render/d3d8/GRendDX.h"
#include "render/gl/GRendGL.h"
#include "support/ImageCompare.h"
#include "support/TestSupport.h"
#include "sys/SysWindow.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

intptr_t PlainProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return sys::DefaultWindowProcedure(window, message, wParam, lParam);
}

// An OpenGL back end on a window the test hands in.
class WindowedGL : public GRendGL {
public:
    WindowedGL() : GRendGL(nullptr) {}
    void UseWindow(void* w)
    {
        window = w;
        viewport = GRect{0, 0, kWidth, kHeight};
    }
};

// A w x h image, blue-green-red-alpha, from a function of the pixel.
std::vector<uint8_t> Image(int w, int h, const std::function<uint32_t(int, int)>& argb)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb(x, y);
            uint8_t* p = &pixels[4 * (static_cast<size_t>(y) * w + x)];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = c >> 24;
        }
    return pixels;
}

// The scenes: each draws through the common interface only, after the frame was begun and
// cleared to the level's background.
void TexturedQuads(GRend& r)
{
    auto checker = Image(4, 4, [](int x, int y) {
        static const uint32_t kColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        return kColours[(x + 2 * y) % 4];
    });
    auto translucent = Image(4, 4, [](int, int) { return 0x80FFC040u; });
    const int a = r.CreateTexture(checker.data(), 4, 4, 0, 4);
    const int b = r.CreateTexture(translucent.data(), 4, 4, 0, 4);
    r.SetQuadBatchSize(4);
    r.SetTriangleBatchSize(4);
    r.DrawQuad2D(a, 10, 10, 14, 14, 0, 0, 1, 1);     // texel for pixel
    r.DrawQuad2D(a, 20, 10, 52, 42, 0, 0, 1, 1);     // each texel 8 x 8 pixels
    r.DrawQuad2D(b, 60, 10, 100, 50, 0, 0, 1, 1);    // blended over the background
    const float xy[10] = {150, 20, 200, 40, 190, 90, 140, 100, 120, 60};
    const float uv[10] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0.5f};
    r.DrawTriangles2D(a, 5, xy, uv);
    r.Flush2D();
}

void Shapes(GRend& r)
{
    r.DrawLine2D(10, 120, 110, 120, 0xFFFF00);
    r.DrawLine2D(10, 130, 10, 200, 0x00FFFF);
    r.FillRect2D(120, 120, 150, 150, 0, 0xFF8000);
    r.FillRect2D(160, 120, 190, 150, 1, 0xFFFFFF);
    r.FillRect2D(200, 120, 230, 150, 2, 0xFFFFFF);
    const float square[8] = {30, 140, 90, 140, 90, 200, 30, 200};
    // A gentle gradient (about one step a pixel): the half-pixel apart sampling of the two back
    // ends then stays within the colour tolerance.
    const uint32_t corners[4] = {0xFFC08040, 0xFFA0A060, 0xFF8080A0, 0x80C0C0C0};
    r.FillPolygon2D(4, 3, square, corners);
    const float triangle[6] = {250, 130, 310, 200, 240, 220};
    const uint32_t one[3] = {0xC800FF80, 0, 0};
    r.FillPolygon2D(3, 1, triangle, one);
}

void Sprite(GRend& r)
{
    auto disc = Image(16, 16, [](int x, int y) {
        const int dx = 2 * x - 15, dy = 2 * y - 15;
        return dx * dx + dy * dy < 200 ? 0xFF40C0FFu : 0x00000000u;
    });
    const int texture = r.CreateTexture(disc.data(), 16, 16, 0, 4);
    Matrix34 camera;
    camera.R.SetIdentity();
    camera.t = GVector{0, 0, 0};
    r.ResetQueues();
    r.SetCamera(GRect{0, 0, kWidth, kHeight}, 90.0f, 1.0f, camera, 0, 0);
    r.BeginWorldSprites();
    r.SetTexture(texture);
    r.DrawSprite(GVector{1, 0.5f, 1}, 0.75f, GVector{-2, 1, -10}, 3.0f);
    r.BeginOverlaySprites();
    r.DrawSprite(GVector{1, 1, 1}, 1.0f, GVector{5, -3, -10}, 1.5f);
}

// Managed texture m is renderer texture m.
class IdentityTextures : public GRendScene {
public:
    int TexturesActive() override { return 1; }
    int FrameTexture(int managed, float, float) override { return managed; }
    void GetLighting(GVector& ambient, GVector& light) override
    {
        ambient = GVector{10.0f / 9.0f, 10.0f / 9.0f, 10.0f / 9.0f};   // every light factor 1
        light = GVector{0, 0, 0};
    }
    int GetSky(GRendSky&) override { return 0; }
};

// The blended pass: a tyre-track ribbon in the back end's colour form, two shadow runs darkening
// the background by their alphas, and a depth-sorted particle of each drawing style.
void BlendedPass(GRend& r)
{
    static IdentityTextures scene;
    r.SetScene(&scene);
    auto white = Image(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    auto half = Image(4, 4, [](int, int) { return 0x80FFFFFFu; });
    const int opaque = r.CreateTexture(white.data(), 4, 4, 0, 4);
    const int faint = r.CreateTexture(half.data(), 4, 4, 0, 4);
    r.trackTexture = opaque;
    Matrix34 camera;
    camera.R.SetIdentity();
    camera.t = GVector{0, 0, 0};
    r.ResetQueues();
    r.SetCamera(GRect{0, 0, kWidth, kHeight}, 90.0f, 1.0f, camera, 0, 0);
    GRendView view{};
    view.camera = camera;
    r.ComputeLightFactors(view);

    // Pixel (px, py) of the window at depth 10, 16 pixels a unit.
    auto at = [](float px, float py) { return GVector{(px - 160.0f) / 16.0f, (120.0f - py) / 16.0f, -10.0f}; };
    static GVector ribbon[8];
    static float ribbonUv[16];
    static float floatColours[32];
    static uint8_t byteColours[32];
    for (int k = 0; k < 8; ++k) {
        ribbon[k] = at(30.0f + 40.0f * (k / 2), k % 2 ? 200.0f : 170.0f);
        ribbonUv[2 * k] = static_cast<float>(k % 2);
        ribbonUv[2 * k + 1] = static_cast<float>(k / 2);
        const float rgba[4] = {0.8f, 0.3f, 0.1f, k < 2 ? 0.0f : 0.75f};
        for (int c = 0; c < 4; ++c) floatColours[4 * k + c] = rgba[c];
        const int red = r.UsesRgbByteOrder() ? 0 : 2;
        byteColours[4 * k + red] = 204;
        byteColours[4 * k + 1] = 77;
        byteColours[4 * k + 2 - red] = 26;
        byteColours[4 * k + 3] = k < 2 ? 0 : 191;
    }
    const uint8_t* colours =
        r.UsesFloatColours() ? reinterpret_cast<const uint8_t*>(floatColours) : byteColours;
    r.QueueTrackStrip(0, ribbon, ribbonUv, colours, 8, 0);

    static float shadowPositions[27];
    static float shadowUv[18];
    static float shadowColours[36];
    const float corners[9][2] = {{180, 20}, {280, 120}, {280, 20}, {180, 20}, {180, 120},
                                 {280, 120}, {40, 20}, {140, 120}, {140, 20}};
    for (int k = 0; k < 9; ++k) {
        const GVector p = at(corners[k][0], corners[k][1]);
        shadowPositions[3 * k] = p.x;
        shadowPositions[3 * k + 1] = p.y;
        shadowPositions[3 * k + 2] = p.z;
        shadowUv[2 * k] = shadowUv[2 * k + 1] = 0.5f;
        for (int c = 0; c < 4; ++c) shadowColours[4 * k + c] = c == 3 ? 0.6f : 1.0f;
    }
    static uint16_t runs[4];
    runs[0] = static_cast<uint16_t>(opaque);
    runs[1] = 6;
    runs[2] = static_cast<uint16_t>(faint);
    runs[3] = 3;
    r.shadows = GRendShadows{1, runs, 4, 9, shadowPositions, shadowUv, shadowColours};

    uint8_t description[kRendMaterialDescSize] = {};
    std::memcpy(description + kRendMaterialTextureOffset, &opaque, 4);
    const int material = r.RegisterMaterial(description);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    r.QueueParticle(material, orange, 5, 1.0f, GVector{-4, -3, -10}, GVector{0, 0, 0}, 0.0f, 1.0f);
    r.QueueParticle(material, green, 3, 1.0f, GVector{4, -5, -10}, GVector{0, 0, 0}, 0.0f, 1.0f);
    r.SortMaterials();
    r.CollectBlendedPatches();
    r.CollectParticles();
    r.DrawPatchesBlended(&view, 0);
    r.shadows = GRendShadows{};
    r.SetScene(nullptr);
}

// A set archive with one picture and one font, written once for the run.
struct SceneArchive {
    std::string path;
    uint32_t setId = 0;
    uint32_t picture = 0;
    uint32_t font = 0;
};

const SceneArchive& Archive()
{
    static SceneArchive archive = [] {
        using namespace kdata;
        SceneArchive a;
        KSetArchiveWriter writer;
        KMetaset metaset;
        metaset.depth = 32;
        KSet set;
        set.firstPixmapId = 500;
        a.picture = set.PixmapId(set.AddPixmap(OpaquePicture(48, 24, [](int x, int y) {
            return (static_cast<uint32_t>(x * 5) << 16) | (static_cast<uint32_t>(y * 10) << 8) | 0x60u;
        })));
        metaset.sets.push_back(set);
        writer.metasets.push_back(metaset);
        a.font = AddFont(writer, BoxFont("Scene Font", 14), 2000);
        a.setId = writer.SetId(0);
        // Beside the test folders, not in one: the archive outlives the test that made it, whose
        // folder goes when it passes.
        a.path = (testsupport::ScratchRoot() / "compare-scene.bmb").string();
        writer.Write(a.path);
        return a;
    }();
    return archive;
}

// A picture and a line of text, drawn by a GraphicServer on the surface given.
void DrawPictureAndText(GraphicServer& gs, GSurface& surface)
{
    const SceneArchive& a = Archive();
    ASSERT_TRUE(gs.LoadSetFile(1, a.path.c_str(), false));
    ASSERT_TRUE(gs.InitSet(a.setId));
    ASSERT_TRUE(gs.AcquireFont(a.font));
    gs.SetTarget(&surface);
    EXPECT_TRUE(gs.DrawPixmap(a.picture, 20, 30, 0, 0));
    gs.SelectFont(a.font);
    gs.SetFontColor(0xFFD040, a.font);
    EXPECT_TRUE(gs.DrawTextXY("Kestrundo 4x4", 20, 80));
}

void PictureAndText(GRend& r)
{
    GraphicServer gs(nullptr);
    gs.SetRenderer(&r);
    gs.SetDrawMode(2);
    GSurface surface{nullptr, kWidth, kHeight, 32, 0, {0, 0, kWidth, kHeight}};
    DrawPictureAndText(gs, surface);
    r.Flush2D();
}

class CompareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LogCloseFiles();
        s_engine = new GClass;
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "KestrundoCompare", 108, &PlainProcedure));
        s_glWindow = sys::CreateMainWindow(nullptr, "KestrundoCompare", "gl", true,
                                           sys::Rect{0, 0, kWidth, kHeight}, nullptr);
        s_dxWindow = sys::CreateMainWindow(nullptr, "KestrundoCompare", "dx", true,
                                           sys::Rect{400, 0, 400 + kWidth, kHeight}, nullptr);
        ASSERT_NE(s_glWindow, nullptr);
        ASSERT_NE(s_dxWindow, nullptr);
        s_gl = new WindowedGL;
        s_gl->ReadConfig(0);
        s_gl->UseWindow(s_glWindow);
        ASSERT_EQ(s_gl->BindLibrary("opengl32.dll"), 1);
        ASSERT_EQ(s_gl->CreateContext(), 1);
        ASSERT_EQ(s_gl->ReadDriverInfo(), 1);
        s_dx = new GRendDX(nullptr);
        s_dx->ReadConfig(0);
        ASSERT_EQ(s_dx->Select(s_dxWindow, 0, 0, kWidth, kHeight, 32, 0, 1), 1);
    }
    static void TearDownTestSuite()
    {
        if (s_dx) s_dx->Stop(1);
        if (s_gl) s_gl->Stop(1);
        delete s_dx;
        delete s_gl;
        s_dx = nullptr;
        s_gl = nullptr;
        LogCloseFiles();
        gc = nullptr;
        delete s_engine;
    }

    // Draws the scene through both back ends on the same background; both frames top row first.
    void DrawBoth(void (*scene)(GRend&), std::vector<uint32_t>& gl, std::vector<uint32_t>& dx)
    {
        const float background[3] = {0.1f, 0.2f, 0.3f};
        std::copy(background, background + 3, s_gl->level.backColour);
        std::copy(background, background + 3, s_dx->level.backColour);

        ASSERT_TRUE(s_gl->BeginScene());
        s_gl->Begin2D(0);
        s_gl->Clear(1, 1);
        s_gl->Begin2D(0);
        scene(*s_gl);
        std::vector<uint32_t> bottomUp(kWidth * kHeight);
        s_gl->GrabFrame(bottomUp.data());
        s_gl->EndFrame(1);
        gl.resize(bottomUp.size());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&bottomUp[static_cast<size_t>(kHeight - 1 - y) * kWidth], kWidth,
                        &gl[static_cast<size_t>(y) * kWidth]);

        ASSERT_TRUE(s_dx->BeginScene());
        s_dx->Begin2D(0);
        s_dx->Clear(1, 1);
        s_dx->Begin2D(0);
        scene(*s_dx);
        int w = 0, h = 0;
        ASSERT_TRUE(s_dx->ReadBackBuffer(dx, &w, &h));
        s_dx->EndScene();
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }

    // Pixels of `a` within the region whose colour `b` has nowhere within `reach` pixels (within
    // `tolerance` a channel).
    static std::vector<std::string> Unmatched(const std::vector<uint32_t>& a,
                                              const std::vector<uint32_t>& b, int tolerance,
                                              int reach, GRect region = {0, 0, kWidth, kHeight})
    {
        return testsupport::Unmatched(reinterpret_cast<const uint8_t*>(a.data()),
                                      reinterpret_cast<const uint8_t*>(b.data()), kWidth, kHeight,
                                      tolerance, reach, region);
    }

    static GClass* s_engine;
    static void* s_glWindow;
    static void* s_dxWindow;
    static WindowedGL* s_gl;
    static GRendDX* s_dx;
};

GClass* CompareTest::s_engine = nullptr;
void* CompareTest::s_glWindow = nullptr;
void* CompareTest::s_dxWindow = nullptr;
WindowedGL* CompareTest::s_gl = nullptr;
GRendDX* CompareTest::s_dx = nullptr;

// The back ends put pixel centres differently: Direct3D at whole coordinates, OpenGL half a
// pixel further on. Batched 2D work makes up for it (Direct3D shifts it by half a pixel), so
// textured quads on whole pixels must come out the same in every pixel; lines, slanted edges
// and the world's geometry may land one pixel apart. Colours may differ by 2 a channel.
struct Case {
    const char* name;
    void (*scene)(GRend&);
    GRect exact;   // where every pixel must agree in place
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CompareScenes : public CompareTest, public ::testing::WithParamInterface<Case> {};

using testsupport::FirstOf;

TEST_P(CompareScenes, BothBackEndsDrawTheSamePixels)
{
    std::vector<uint32_t> gl, dx;
    DrawBoth(GetParam().scene, gl, dx);
    const auto glAlone = Unmatched(gl, dx, 2, 1);
    const auto dxAlone = Unmatched(dx, gl, 2, 1);
    EXPECT_TRUE(glAlone.empty()) << glAlone.size() << " OpenGL pixels unmatched:\n" << FirstOf(glAlone);
    EXPECT_TRUE(dxAlone.empty()) << dxAlone.size() << " Direct3D pixels unmatched:\n" << FirstOf(dxAlone);
    const auto inPlace = Unmatched(gl, dx, 2, 0, GetParam().exact);
    EXPECT_TRUE(inPlace.empty()) << inPlace.size() << " pixels differ in place:\n" << FirstOf(inPlace);
    // The scene did draw: the frame is not the background alone.
    EXPECT_GT(std::count_if(dx.begin(), dx.end(), [&](uint32_t p) { return p != dx[0]; }), 100);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CompareScenes,
                         ::testing::Values(Case{"TexturedQuads", &TexturedQuads, {0, 0, 110, 60}},
                                           Case{"Shapes", &Shapes, {110, 110, 240, 160}},
                                           Case{"Sprite", &Sprite, {0, 0, 0, 0}},
                                           Case{"BlendedPass", &BlendedPass, {0, 0, 0, 0}},
                                           Case{"PictureAndText", &PictureAndText,
                                                {0, 0, kWidth, kHeight}}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The GraphicServer's own software drawing of the same picture and text is what Direct3D must
// show (its blending truncates where the device rounds: 3 steps a channel).
TEST_F(CompareTest, PictureAndTextLookAsTheSoftwareDrawsThem)
{
    std::vector<uint32_t> gl, dx;
    DrawBoth(&PictureAndText, gl, dx);
    std::vector<uint32_t> soft(dx.size(), dx[0]);
    GraphicServer gs(nullptr);
    gs.SetDrawMode(1);
    GSurface surface{reinterpret_cast<uint8_t*>(soft.data()), kWidth, kHeight, 32, kWidth * 4,
                     {0, 0, kWidth, kHeight}};
    DrawPictureAndText(gs, surface);
    const auto unmatched = Unmatched(soft, dx, 3, 0);
    EXPECT_TRUE(unmatched.empty()) << unmatched.size() << " pixels differ:\n" << FirstOf(unmatched);
    EXPECT_GT(std::count_if(soft.begin(), soft.end(), [&](uint32_t p) { return p != soft[0]; }), 500);
}

} // namespace

#endif
