#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "LightTest.h"
#include "kdata/KLightWriter.h"
#include "world/GChunkStream.h"

namespace {

struct Mode {
    int floats, rgb;
};

// One mesh of three vertices, lit by lights whose intensity bytes the test gives.
struct ColourTest : LightTest {
    void SetUpLevel(Mode m)
    {
        mode = m;
        rend.Configure(m.floats, m.rgb);
        Ctx().ambient[0] = Ctx().ambient[1] = Ctx().ambient[2] = 0.0f;   // ambient colour 0
        world.AddView(nullptr);
        mesh = Mesh("m", {1, 0, 0}, 3);
    }
    int AddLight(std::array<float, 3> colour, float intensity, bool animated, std::array<uint8_t, 3> bytes)
    {
        GLightSource* s = Point(50, intensity);
        for (int k = 0; k < 3; ++k) s->params.colour[k] = colour[k];
        if (animated) s->anim.kind = kAnimSine;
        return AddSource(s, bytes);
    }
    // A light source placed at the origin whose buffer gives the mesh's three vertices the
    // intensity bytes.
    int AddSource(GLightSource* s, std::array<uint8_t, 3> bytes)
    {
        PlaceLight(s, {0, 0, 0});
        calc.RebuildLinks();
        const int index = calc.LightCount() - 1;
        GLitMesh* lit = Find(index, mesh);
        lit->buffer = calc.GetBuffer(3);
        std::memcpy(lit->buffer->data.get(), bytes.data(), 3);
        return index;
    }
    // Red, green, blue of vertex v as reals, or as bytes scaled to 0..255.
    std::array<float, 3> Rgb(int v) const
    {
        auto* data = static_cast<GMeshRenderData*>(mesh->FindData(GNodeData::kMeshRender));
        if (!data || !data->colours) return {-1, -1, -1};
        if (mode.floats) {
            float r[4];
            std::memcpy(r, data->colours.get() + 16 * v, sizeof r);
            return {r[0], r[1], r[2]};
        }
        const uint8_t* b = data->colours.get() + 4 * v;
        return mode.rgb ? std::array<float, 3>{float(b[0]), float(b[1]), float(b[2])}
                        : std::array<float, 3>{float(b[2]), float(b[1]), float(b[0])};
    }
    Mode mode{};
    GNode* mesh = nullptr;
};

const Mode kModes[] = {{1, 0}, {0, 0}, {0, 1}};

} // namespace

TEST_F(ColourTest, RedLightAddsToRedInEveryMode)
{
    for (Mode m : kModes) {
        SCOPED_TRACE(testing::Message() << "floats " << m.floats << " rgb " << m.rgb);
        SetUpLevel(m);
        AddLight({1, 0, 0}, 1.0f, false, {255, 51, 0});
        calc.UploadColors();
        const float scale = m.floats ? 1.0f : 255.0f;
        EXPECT_NEAR(Rgb(0)[0], 1.0f * scale, 1e-5);
        EXPECT_NEAR(Rgb(1)[0], 0.2f * scale, 1e-5);
        EXPECT_EQ(Rgb(2)[0], 0.0f);
        EXPECT_EQ(Rgb(0)[1], 0.0f);
        EXPECT_EQ(Rgb(0)[2], 0.0f);
        world.Clear();
    }
}

// A damaged library's light source whose red and blue read as not-a-number: those channels
// count as 0 on every colour path instead of reaching the byte conversion.
TEST_F(ColourTest, AColourThatIsNotANumberCountsAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    kdata::KLightSourceDesc desc;
    desc.params.flags = kLightPoint;
    desc.params.far = 50.0f;
    desc.params.colour = {nan, 0.5f, -nan};
    for (const float intensity : {1.0f, -1.0f}) {
        desc.params.intensity = intensity;
        for (Mode m : kModes) {
            SCOPED_TRACE(testing::Message() << "intensity " << intensity << " floats " << m.floats << " rgb " << m.rgb);
            SetUpLevel(m);
            if (intensity < 0.0f) AddLight({1, 1, 1}, 1.0f, false, {255, 255, 255});
            auto* s = new GLightSource(&Ctx());
            GChunkStream stream(kdata::LightSourcePayload(desc));
            ASSERT_EQ(s->Load(stream), 1);
            ASSERT_TRUE(std::isnan(s->params.colour[0]));
            AddSource(s, {255, 255, 0});
            calc.UploadColors();
            const float full = m.floats ? 1.0f : 255.0f;
            const float base = intensity < 0.0f ? full : 0.0f;   // what the white light gave
            const float green = intensity < 0.0f ? full - full * 0.5f : full * 0.5f;
            EXPECT_EQ(Rgb(0)[0], base);
            EXPECT_EQ(Rgb(0)[2], base);
            EXPECT_NEAR(Rgb(0)[1], green, 0.51f);
            EXPECT_EQ(Rgb(2)[1], base);
            world.Clear();
        }
    }
}

TEST_F(ColourTest, NegativeLightsSubtractAndAnimatedNegativeOnesNever)
{
    for (Mode m : kModes) {
        SCOPED_TRACE(testing::Message() << "floats " << m.floats << " rgb " << m.rgb);
        SetUpLevel(m);
        AddLight({0.5f, 0.5f, 0.5f}, 1.0f, false, {255, 255, 255});
        AddLight({1, 1, 1}, -1.0f, false, {255, 0, 0});
        const int animated = AddLight({1, 1, 1}, -1.0f, true, {255, 255, 255});
        calc.UploadColors();
        EXPECT_EQ(Rgb(0)[1], 0.0f);   // 0.5 - 1, limited to 0
        const float half = m.floats ? 0.5f : 128.0f;
        EXPECT_NEAR(Rgb(1)[1], half, 1e-5);   // the animated negative light is never applied
        // ... nor are its level changes, on the float path as on the byte path.
        calc.NoteLevel(animated, 0.25f);
        calc.UpdateLightColors(nullptr);
        EXPECT_NEAR(Rgb(1)[1], half, 1e-5);
        EXPECT_NEAR(Rgb(2)[0], half, 1e-5);
        world.Clear();
    }
}

TEST_F(ColourTest, AnimatedLevelChangesReachTheColoursAtTheNextView)
{
    for (Mode m : kModes) {
        SCOPED_TRACE(testing::Message() << "floats " << m.floats << " rgb " << m.rgb);
        SetUpLevel(m);
        AddLight({0, 0, 0.4f}, 1.0f, false, {255, 255, 255});
        const int animated = AddLight({1, 0, 0}, 1.0f, true, {255, 0, 0});
        calc.UploadColors();
        const std::array<float, 3> before = Rgb(0);
        calc.UpdateLightColors(nullptr);   // nothing changed: nothing touched
        EXPECT_EQ(Rgb(0), before);

        calc.NoteLevel(animated, 0.5f);
        calc.NoteLevel(animated, 0.25f);
        calc.UpdateLightColors(nullptr);
        EXPECT_NEAR(Rgb(0)[0], m.floats ? 0.25f : 64.0f, 1e-5);
        EXPECT_NEAR(Rgb(0)[2], before[2], 1e-5);   // the other light stays
        EXPECT_EQ(calc.ChangedHead(), -1);
        world.Clear();
    }
}

TEST_F(ColourTest, PackedColoursSurviveTheCacheWithoutBuffers)
{
    for (Mode m : kModes) {
        SCOPED_TRACE(testing::Message() << "floats " << m.floats << " rgb " << m.rgb);
        SetUpLevel(m);
        AddLight({0.9f, 0.3f, 0.1f}, 1.0f, false, {255, 100, 7});
        const int animated = AddLight({0, 1, 0}, 0.5f, true, {255, 255, 0});
        calc.UploadColors();
        const std::string path = (logDir / "packed.lt").string();
        calc.LoadCache(path.c_str());
        calc.Pack();
        EXPECT_EQ(Find(0, mesh)->buffer, nullptr);
        ASSERT_NE(Find(animated, mesh)->buffer, nullptr);
        std::array<std::array<float, 3>, 3> packed;
        for (int v = 0; v < 3; ++v) packed[v] = Rgb(v);

        // A fresh start: no packed colours, no buffers, then the cache.
        auto* baked = static_cast<GBakedColours*>(mesh->FindData(GNodeData::kBakedColours));
        baked->packed.reset();
        calc.FreeBuffer(Find(animated, mesh)->buffer);
        Find(animated, mesh)->buffer = nullptr;
        EXPECT_EQ(calc.LoadCache(path.c_str()), 1);
        calc.UploadColors();
        EXPECT_EQ(Find(0, mesh)->buffer, nullptr);
        for (int v = 0; v < 3; ++v) EXPECT_EQ(Rgb(v), packed[v]) << v;

        // The first level change after packing keeps the packed light.
        calc.NoteLevel(animated, 0.0f);
        calc.UpdateLightColors(nullptr);
        EXPECT_NEAR(Rgb(1)[0], packed[1][0], m.floats ? 1.0f / 255 : 0.0f);
        world.Clear();
    }
}

TEST_F(ColourTest, NoViewNoUpload)
{
    rend.Configure(1, 0);
    GNode* m = Mesh("m", {1, 0, 0}, 3);
    PlaceLight(Point(50), {0, 0, 0});
    calc.RebuildLinks();
    calc.UploadColors();
    EXPECT_EQ(m->FindData(GNodeData::kMeshRender), nullptr);
}

// Packing reads each lit node's colours. A node without render buffers is skipped and gets no
// packed colours, while the rest of the level still packs: a mesh without vertices never has a
// render record, and with the renderer gone no node has buffers to read.
TEST_F(ColourTest, PackSkipsNodesWithoutRenderBuffers)
{
    for (bool renderer : {true, false}) {
        SCOPED_TRACE(renderer ? "with a renderer" : "without a renderer");
        SetUpLevel({0, 0});
        GNode* bare = Mesh("bare", {-1, 0, 0}, 0);
        AddLight({1, 1, 1}, 1.0f, false, {255, 128, 0});
        GLitMesh* bareLit = Find(0, bare);
        ASSERT_NE(bareLit, nullptr);
        bareLit->buffer = calc.GetBuffer(3);
        calc.UploadColors();
        if (!renderer) Ctx().rend = nullptr;
        calc.Pack();
        Ctx().rend = &rend;

        EXPECT_EQ(bare->FindData(GNodeData::kMeshRender), nullptr);
        auto* bareBaked = static_cast<GBakedColours*>(bare->FindData(GNodeData::kBakedColours));
        ASSERT_NE(bareBaked, nullptr);
        EXPECT_FALSE(bareBaked->packed);
        EXPECT_EQ(bareBaked->packedCount, 0);
        auto* baked = static_cast<GBakedColours*>(mesh->FindData(GNodeData::kBakedColours));
        ASSERT_NE(baked, nullptr);
        EXPECT_EQ(baked->packedCount, renderer ? 3 : 0);
        EXPECT_EQ(baked->packed != nullptr, renderer);
        if (renderer) {
            EXPECT_EQ(baked->packed[3 * 1 + 2], 128);   // vertex 1's red, as it was lit
        }
        // The static light's buffers are let go all the same.
        EXPECT_EQ(Find(0, mesh)->buffer, nullptr);
        EXPECT_EQ(Find(0, bare)->buffer, nullptr);
        world.Clear();
    }
}
