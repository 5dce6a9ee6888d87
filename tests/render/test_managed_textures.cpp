// Managed textures on screen through OpenGL: the application's scene turns texture ids into the
// renderer textures of their current frames, which the back end binds; frames read back show
// the texels of still and animated textures, and nothing of a texture where there is none.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/GConfig.h"
#include "render/GLWindowFixture.h"
#include "render/ManagedTextureScene.h"

namespace {

constexpr uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

constexpr uint32_t kBackground = Rgb(64, 128, 191);

class GLManagedTextureTest : public GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        const texturetest::StoneAndLava ids = managed.Load(s_rend, testsupport::FreshDir("managed"));
        stone = ids.stone;
        lava = ids.lava;
        ASSERT_GT(stone, 0);
        ASSERT_GT(lava, 0);
        s_rend->SetScene(&managed.scene);
    }
    void TearDown() override
    {
        s_rend->SetScene(nullptr);
        managed.textures.ReleaseTextures();
        GLWindowTest::TearDown();
    }

    static void BeginFrame()
    {
        s_rend->level.backColour[0] = 0.25f;
        s_rend->level.backColour[1] = 0.5f;
        s_rend->level.backColour[2] = 0.75f;
        ASSERT_TRUE(s_rend->BeginScene());
        s_rend->Begin2D(0);
        s_rend->Clear(1, 1);
        s_rend->Begin2D(0);
    }
    // A quad of the managed texture, its texture's top row at the top, in the vertex colour.
    // `plain` binds through the renderer base, as the sky, tyre tracks and coronas do, on the
    // unit as it is.
    static void DrawQuad(int managed, float phase, float x0, float y0, float x1, float y1,
                         uint32_t colour = 0xFFFFFFFF, bool plain = false)
    {
        if (plain) s_rend->SetManagedTexture(managed, phase, 1.0f);
        else s_rend->SetManagedTextureWithMode(managed, 0, phase, 1.0f);
        s_rend->SetColour(colour);
        s_rend->Begin(kPrimQuads, 4);
        s_rend->TexturedVertex(0, 0, x0, y0);
        s_rend->TexturedVertex(1, 0, x1, y0);
        s_rend->TexturedVertex(1, 1, x1, y1);
        s_rend->TexturedVertex(0, 1, x0, y1);
        s_rend->End();
    }
    static ::testing::AssertionResult Near(const std::vector<uint32_t>& frame, int x, int y, uint32_t want)
    {
        const uint32_t got = frame[static_cast<size_t>(y) * kWidth + x];
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 2)
                return ::testing::AssertionFailure() << std::hex << "(" << std::dec << x << ", " << y << ") is "
                                                     << std::hex << got << ", not " << want;
        return ::testing::AssertionSuccess();
    }

    texturetest::ManagedTextureScene managed;
    int stone = 0, lava = 0;
};

TEST_F(GLManagedTextureTest, StillTextureShowsItsTexelsWhereTheyBelong)
{
    BeginFrame();
    DrawQuad(stone, 0.0f, 20, 20, 148, 148);   // each texel 8 x 8 pixels
    const auto frame = ReadFrame();
    EXPECT_TRUE(Near(frame, 52, 52, texturetest::kStoneQuadrants[0]));
    EXPECT_TRUE(Near(frame, 116, 52, texturetest::kStoneQuadrants[1]));
    EXPECT_TRUE(Near(frame, 52, 116, texturetest::kStoneQuadrants[2]));
    EXPECT_TRUE(Near(frame, 116, 116, texturetest::kStoneQuadrants[3]));
    EXPECT_TRUE(Near(frame, 10, 10, kBackground));
}

// The frame comes from the simulation clock and the caller's phase: at five frames a second
// 0.5 s is frame 2, and a quarter cycle of phase over four frames moves one frame on.
TEST_F(GLManagedTextureTest, AnimatedTextureShowsTheFrameOfTheClock)
{
    const struct {
        float clock, phase;
        int frame;
    } cases[] = {{0.0f, 0.0f, 0}, {0.5f, 0.0f, 2}, {0.5f, 0.25f, 3}, {0.9f, 0.0f, 0}};
    for (const auto& c : cases) {
        managed.owner.clock = c.clock;
        BeginFrame();
        DrawQuad(lava, c.phase, 180, 20, 260, 100);
        const auto frame = ReadFrame();
        EXPECT_TRUE(Near(frame, 220, 60, texturetest::kLavaFrames[c.frame])) << "clock " << c.clock << ", phase " << c.phase;
    }
}

// After a textured quad, a quad whose material has no texture (-1) or an id the manager never
// gave out shows its vertex colour alone, not the texture bound before it; bound through the
// base, "none" is the default texture object, never a texture named -1.
TEST_F(GLManagedTextureTest, QuadWithoutTextureDrawsUntextured)
{
    for (const bool plain : {false, true})
        for (const int none : {-1, 999}) {
            BeginFrame();
            DrawQuad(stone, 0.0f, 20, 20, 148, 148);
            DrawQuad(none, 0.0f, 180, 140, 260, 220, 0xFF5AA0D2, plain);
            GLint bound = -1;
            gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            const auto frame = ReadFrame();
            EXPECT_TRUE(Near(frame, 52, 52, texturetest::kStoneQuadrants[0]));
            EXPECT_TRUE(Near(frame, 190, 150, Rgb(0x5A, 0xA0, 0xD2))) << none << (plain ? " plain" : "");
            EXPECT_TRUE(Near(frame, 250, 210, Rgb(0x5A, 0xA0, 0xD2))) << none << (plain ? " plain" : "");
            if (plain) {
                EXPECT_EQ(bound, 0) << none;
            }
        }
}

} // namespace
