// The OpenGL blended pass, drawn and read back: tyre-track strips, shadow triangle runs, the
// blended material kinds back to front with their alpha tests and depth writes, depth-sorted
// particles and the particles left to the shared drawing, fog, and what the overlay leaves out.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "render/GLPassFixture.h"

namespace {

// A scene whose light is all ambient, so every light factor of the particles is 1.
class LitScene : public PassScene {
public:
    void GetLighting(GVector& ambient, GVector& light) override
    {
        ambient = GVector{10.0f / 9.0f, 10.0f / 9.0f, 10.0f / 9.0f};
        light = GVector{0, 0, 0};
    }
};

class GLBlendedPassTest : public GLPatchPassTest {
protected:
    void SetUp() override
    {
        GLPatchPassTest::SetUp();
        m_lit.current = m_scene.current;
        m_lit.next = m_scene.next;
        s_rend->SetScene(&m_lit);
        m_white = SolidTexture(kWhite, 255);
        m_half = SolidTexture(kWhite, 128);
    }
    void TearDown() override
    {
        const int textures[2] = {m_white, m_half};
        s_rend->DeleteTextures(textures, 2);
        s_rend->MutableVoodoo() = 0;
        s_rend->shadows = GRendShadows{};
        s_rend->trackTexture = -1;
        GLPatchPassTest::TearDown();
    }

    // Both passes of a view over what was queued; the depth buffer at the centre before the
    // frame is shown.
    std::vector<uint32_t> DrawBoth(int overlay = 0, float* centreDepth = nullptr)
    {
        GRendView view{};
        view.camera.R.m[0] = view.camera.R.m[4] = view.camera.R.m[8] = 1.0f;
        s_rend->ComputeLightFactors(view);
        s_rend->SortMaterials();
        s_rend->CollectBlendedPatches();
        s_rend->CollectParticles();
        s_rend->DrawPatches(nullptr, overlay);
        s_rend->DrawPatchesBlended(nullptr, overlay);
        if (centreDepth) *centreDepth = Depth(160, 120);
        return ReadFrame();
    }
    // The depth buffer at a window pixel (top row 0): 1 where nothing wrote depth.
    static float Depth(int x, int y)
    {
        float d = -1.0f;
        gl.ReadPixels(x, kHeight - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }

    // World positions (camera at the origin looking along -z) of a window pixel at `depth`.
    static void Put(std::vector<float>& xyz, float px, float py, float depth = 10.0f)
    {
        xyz.insert(xyz.end(), {(px - 160.0f) * depth / 160.0f, (120.0f - py) * depth / 160.0f, -depth});
    }

    LitScene m_lit;
    int m_white = -1;
    int m_half = -1;
};

// A strip of four vertices, two triangles, in the renderer's colour form, through immediate mode
// and through vertex arrays; the overlay draws none.
TEST_F(GLBlendedPassTest, TrackStripsAreTwoTrianglesInEitherPathAndNotInTheOverlay)
{
    struct Case {
        int vertexArrays;
        int overlay;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "arrays " << c.vertexArrays << " overlay " << c.overlay);
        s_rend->MutableExtensions().vertexArrays = c.vertexArrays ? m_extensions.vertexArrays : 0;
        BeginView();
        s_rend->trackTexture = m_white;
        std::vector<float> xyz;
        Put(xyz, 40, 200);
        Put(xyz, 280, 200);
        Put(xyz, 40, 160);
        Put(xyz, 280, 160);
        const std::vector<float> uv = {0, 0, 1, 0, 0, 1, 1, 1};
        const bool floats = s_rend->UsesFloatColours() == 1;
        std::vector<float> colourFloats;
        std::vector<uint8_t> colourBytes;
        for (int k = 0; k < 4; ++k) {
            colourFloats.insert(colourFloats.end(), {1.0f, 0.0f, 0.0f, 0.5f});
            colourBytes.insert(colourBytes.end(), {255, 0, 0, 128});
        }
        const uint8_t* colours =
            floats ? reinterpret_cast<const uint8_t*>(colourFloats.data()) : colourBytes.data();
        s_rend->QueueTrackStrip(1, reinterpret_cast<const GVector*>(xyz.data()), uv.data(), colours, 4, 0);
        const auto frame = DrawBoth(c.overlay);
        const uint32_t mark = c.overlay ? kBackground : Over(Rgb(255, 0, 0), kBackground, 128);
        // Both triangles of the quad.
        EXPECT_TRUE(Near(frame, 60, 195, mark));
        EXPECT_TRUE(Near(frame, 260, 165, mark));
        EXPECT_TRUE(Near(frame, 160, 150, kBackground));
    }
}

// Runs [(t1, 6), (t2, 3)]: vertices 0-5 with the first texture, 6-8 with the second; the
// triangles darken what lies below by their alpha times the texture's.
TEST_F(GLBlendedPassTest, ShadowRunsDarkenBelowWithTheirOwnTextures)
{
    std::vector<float> xyz;
    // A quad on the left (vertices 0-5), a triangle on the right (6-8), each turning
    // anticlockwise as seen, since the pass culls the faces turned away.
    for (auto [x, y] : {std::pair{20, 40}, {120, 140}, {120, 40}, {20, 40}, {20, 140}, {120, 140}, {180, 40},
                        {300, 200}, {300, 40}})
        Put(xyz, static_cast<float>(x), static_cast<float>(y));
    std::vector<float> uv(18, 0.5f);
    std::vector<float> colours;
    for (int k = 0; k < 9; ++k) colours.insert(colours.end(), {1.0f, 1.0f, 1.0f, 0.5f});
    const uint16_t runs[4] = {static_cast<uint16_t>(m_white), 6, static_cast<uint16_t>(m_half), 3};

    struct Case {
        int enabled, overlay, vertexArrays;
    };
    for (const Case c : {Case{1, 0, 1}, Case{1, 0, 0}, Case{1, 1, 1}, Case{0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " overlay " << c.overlay << " arrays "
                                        << c.vertexArrays);
        s_rend->MutableExtensions().vertexArrays = c.vertexArrays ? m_extensions.vertexArrays : 0;
        BeginView();
        s_rend->shadows = GRendShadows{c.enabled, runs, 4, 9, xyz.data(), uv.data(), colours.data()};
        const auto frame = DrawBoth(c.overlay);
        const bool drawn = c.enabled && !c.overlay;
        auto darkened = [](int a) {
            return PerChannel(kBackground, 0, [a](int x, int) { return (x * (255 - a) + 127) / 255; });
        };
        EXPECT_TRUE(Near(frame, 70, 90, drawn ? darkened(128) : kBackground));
        EXPECT_TRUE(Near(frame, 280, 100, drawn ? darkened(64) : kBackground));
        EXPECT_TRUE(Near(frame, 160, 220, kBackground));
    }
}

// The blended kinds in a table: alpha reference, blend mode, depth write and textures.
TEST_F(GLBlendedPassTest, BlendedKindsTestAlphaBlendAndWriteDepthAsTheirKindSays)
{
    const int faint = SolidTexture(kTranslucent, 26);   // alpha 0.1: below the fade's reference
    struct Case {
        const char* what;
        int kind, texture, second, units, voodoo;
        uint32_t want;
        bool writesDepth;
    };
    const uint32_t fadeHalf = std::bit_cast<uint32_t>(0.5f);
    const int translucent = s_tex[kTexTranslucent];
    const int base = s_tex[kTexBase];
    const Case cases[] = {
        {"kind 4 above its reference", 4, translucent, 0, 2, 0, Over(kTranslucent, kBackground, 96), true},
        {"kind 4 below its reference", 4, faint, 0, 2, 0, kBackground, false},
        {"kind 14", 14, translucent, 0, 2, 0, Over(kTranslucent, kBackground, 96), false},
        {"kind 18, one unit", 18, base, 0, 1, 0, Add(kBackground, kBase), true},
        {"kind 18, two units", 18, base, 0, 2, 0, Add(kBackground, Mul(kBase, kEnv[0])), true},
        {"kind 26, two units", 26, translucent, base, 2, 0, Over(Mul(kTranslucent, kBase), kBackground, 96), false},
        {"kind 26, voodoo", 26, translucent, base, 2, 1, Over(kTranslucent, kBackground, 96), false},
        {"kind 10", 10, base, 0, 2, 0, Add(kBackground, kBase), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.units == 1) s_rend->MutableExtensions().multitexture = 0;
        s_rend->MutableVoodoo() = c.voodoo;
        BeginView();
        Queue(Rectangle(100, 80, 220, 160), Material(c.kind, c.texture, c.second), 0, {}, fadeHalf);
        float depth = 0.0f;
        const auto frame = DrawBoth(0, &depth);
        EXPECT_TRUE(Near(frame, 160, 120, c.want, 3));
        if (c.writesDepth)
            EXPECT_LT(depth, 1.0f);
        else
            EXPECT_EQ(depth, 1.0f);
        s_rend->MutableExtensions() = m_extensions;
    }
    s_rend->DeleteTextures(&faint, 1);
}

// Fog complete one unit from the camera: the translucent kinds take it in a view, even from a
// node that refuses fog in the opaque pass, and never in the overlay; the additive kinds never.
TEST_F(GLBlendedPassTest, TranslucentKindsTakeFogButNotInTheOverlay)
{
    YellowFogFromOneUnit();
    const uint32_t fadeHalf = std::bit_cast<uint32_t>(0.5f);
    const uint32_t clear = Over(kTranslucent, kBackground, 96);
    const uint32_t fogged = Over(Rgb(255, 255, 0), kBackground, 96);
    const uint32_t added = Add(kBackground, kBase);
    for (int overlay : {0, 1}) {
        SCOPED_TRACE(overlay ? "overlay" : "view");
        BeginView();
        const int translucent = Material(14, s_tex[kTexTranslucent]);
        Queue(Rectangle(10, 10, 90, 90), translucent, 0, {}, fadeHalf);
        Queue(Rectangle(230, 150, 310, 230), translucent, kFlagNoFog, {}, fadeHalf);
        Queue(Rectangle(230, 10, 310, 90), Material(10, s_tex[kTexBase]), 0, {}, fadeHalf);
        const auto frame = DrawBoth(overlay);
        EXPECT_TRUE(Near(frame, 50, 50, overlay ? clear : fogged, 3));
        EXPECT_TRUE(Near(frame, 270, 190, overlay ? clear : fogged, 3));
        EXPECT_TRUE(Near(frame, 270, 50, added, 3));
    }
}

// Items are sorted by their nodes' depth and the farther drawn first, so the nearer blends over
// the farther whichever was queued first.
TEST_F(GLBlendedPassTest, BlendedItemsAreDrawnBackToFront)
{
    BeginView();
    const int nearer = Material(25, s_tex[kTexTranslucent]);
    const int farther = Material(25, s_tex[kTexDamage]);
    Queue(Rectangle(80, 60, 200, 160, 10.0f), nearer);
    // A node 10 units behind the camera's: laid out for depth 10, it shows at half the size,
    // over (140, 100) - (260, 200).
    Matrix34 back{};
    back.R.m[0] = back.R.m[4] = back.R.m[8] = 1.0f;
    back.t = GVector{0, 0, -10};
    s_rend->PushMatrix(back, 0);
    const int cameraItem = m_camera;
    m_camera = s_rend->StoreMatrix();
    s_rend->PopMatrix();
    Queue(Rectangle(120, 80, 360, 280, 10.0f), farther);
    m_camera = cameraItem;
    const auto frame = DrawBoth();
    const uint32_t behind = Over(kDamage, kBackground, 128);
    EXPECT_TRUE(Near(frame, 230, 180, behind));
    EXPECT_TRUE(Near(frame, 100, 80, Over(kTranslucent, kBackground, 96)));
    EXPECT_TRUE(Near(frame, 170, 130, Over(kTranslucent, behind, 96), 3));
}

// A particle of style 5 is a square around its position; other styles stand from half a size to
// two and a half sizes above it, 0.1 nearer. Styles left to the shared drawing follow.
TEST_F(GLBlendedPassTest, DepthSortedParticlesAndTheRestAreDrawn)
{
    BeginView();
    const int material = Material(3, m_white);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    const float half[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    s_rend->QueueParticle(material, orange, 5, 1.0f, GVector{-5, 0, -10}, GVector{0, 0, 0}, 0.0f, 1.0f);
    s_rend->QueueParticle(material, half, 3, 1.0f, GVector{5, 0, -10}, GVector{0, 0, 0}, 0.0f, 1.0f);
    s_rend->QueueParticle(material, orange, 0, 1.0f, GVector{0, -5, -10}, GVector{0, 0, 0}, 0.0f, 1.0f);
    const auto frame = DrawBoth();
    // Style 5 at x = -5 units (80 pixels left of the centre), 16 pixels each way, additive.
    const uint32_t lit = Add(kBackground, Rgb(255, 128, 0));
    EXPECT_TRUE(Near(frame, 80, 120, lit));
    EXPECT_TRUE(Near(frame, 66, 106, lit));
    EXPECT_TRUE(Near(frame, 80, 140, kBackground));
    // Style 3 at x = +5: y from 0.5 to 2.5 units above, at depth 9.9 (a little larger).
    const uint32_t standing = Over(Rgb(0, 255, 0), kBackground, 128);
    EXPECT_TRUE(Near(frame, 240, 120 - 24, standing));
    EXPECT_TRUE(Near(frame, 240, 125, kBackground));
    EXPECT_TRUE(Near(frame, 240, 120 - 48, kBackground));
    EXPECT_FLOAT_EQ(s_rend->Particle(1).position.z, -9.9f);
    EXPECT_FLOAT_EQ(s_rend->Particle(0).position.z, -10.0f);
    // Style 0 below the centre, drawn by the shared particle drawing.
    EXPECT_NE(At(frame, 160, 200), kBackground);
}

} // namespace
