// The OpenGL main patch pass, drawn and read back: what each material kind puts on the screen
// with one and with two texture units, depth and blending across the passes, untextured patches,
// fog, the clip-volume hint, the statistics, and the same picture from immediate mode and from
// vertex arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "render/GLWindowFixture.h"

namespace {

// Channel by channel, as the combine and blend stages compute: every channel a byte 0..255.
uint32_t PerChannel(uint32_t a, uint32_t b, const std::function<int(int, int)>& f)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= static_cast<uint32_t>(std::clamp(f(Channel(a, shift), Channel(b, shift)), 0, 255)) << shift;
    return out;
}
uint32_t Add(uint32_t a, uint32_t b)
{
    return PerChannel(a, b, [](int x, int y) { return x + y; });
}
uint32_t Mul(uint32_t a, uint32_t b)
{
    return PerChannel(a, b, [](int x, int y) { return (x * y + 127) / 255; });
}
// `top` over `under` by alpha a/255.
uint32_t Over(uint32_t top, uint32_t under, int a)
{
    return PerChannel(top, under, [a](int t, int u) { return (t * a + u * (255 - a) + 127) / 255; });
}
// The texture combine GL_BLEND with a white environment colour: under x (1 - t) + t.
uint32_t Screen(uint32_t under, uint32_t t)
{
    return PerChannel(under, t, [](int u, int x) { return (u * (255 - x) + 127) / 255 + x; });
}
// Blend mode one / one minus source alpha.
uint32_t Premultiplied(uint32_t top, uint32_t under, int a)
{
    return PerChannel(top, under, [a](int t, int u) { return t + (u * (255 - a) + 127) / 255; });
}

constexpr uint32_t kBackground = Rgb(64, 128, 191);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
// The textures: solid colours, some with alpha.
constexpr uint32_t kBase = Rgb(200, 100, 50);
constexpr uint32_t kGlass = Rgb(100, 100, 110);
constexpr uint32_t kEnv[3] = {Rgb(0, 50, 100), Rgb(90, 0, 40), Rgb(40, 80, 20)};
constexpr uint32_t kTranslucent = Rgb(40, 200, 120);   // alpha 96
constexpr uint32_t kDamage = Rgb(20, 40, 240);         // alpha 128
constexpr uint32_t kDetail = Rgb(128, 255, 64);        // alpha 160
constexpr uint32_t kFrameA = Rgb(250, 20, 20);
constexpr uint32_t kFrameB = Rgb(20, 20, 250);

constexpr uint32_t kFlagClip = 0x1;
constexpr uint32_t kFlagNoMicro = 0x4;
constexpr uint32_t kFlagNoEnv = 0x8;
constexpr uint32_t kFlagTranslucent = 0x80000;
constexpr uint32_t kFlagUnlit = 0x400000;
constexpr uint32_t kFlagNoFog = 0x2000000;

// The driver's own entry points, for the recording stand-ins below.
struct GLWindowTestAccess : GLWindowTest {
    static const GLApi& Real() { return s_real; }
};

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

// Managed texture m is renderer texture m; a cross-fading texture shows the two frames given.
class PassScene : public GRendScene {
public:
    int active = 1;
    int current = -1, next = -1;
    float fraction = 0.0f;
    int TexturesActive() override { return active; }
    int FrameTexture(int managed, float, float) override { return managed; }
    void GetLighting(GVector& ambient, GVector& light) override { ambient = light = GVector{0, 0, 0}; }
    int GetSky(GRendSky&) override { return 0; }
    void GetBlendFrames(int, int& a, int& b, float& f) override
    {
        a = current;
        b = next;
        f = fraction;
    }
};

void PutU16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// One mesh patch with its arrays, as a mesh hands them to the queue.
struct TestPatch {
    std::vector<GVector> positions;
    std::vector<float> uv, uv2, uvE;
    std::vector<uint8_t> colourBytes;   // red, green, blue, alpha
    std::vector<float> colourFloats;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> groups;
    uint8_t desc[12] = {};
    GRendNodeBuffers buffers{-1, nullptr, nullptr};

    // A window pixel at `depth` units in front of the camera: 16 pixels a unit at depth 10.
    int Vertex(float px, float py, float depth, float u, float v)
    {
        positions.push_back(GVector{(px - 160.0f) * depth / 160.0f, (120.0f - py) * depth / 160.0f, -depth});
        for (auto* set : {&uv, &uv2, &uvE}) {
            set->push_back(u);
            set->push_back(v);
        }
        return static_cast<int>(positions.size()) - 1;
    }
    // Four vertices bottom left, bottom right, top left, top right; returns the first.
    int Corners(int x0, int y0, int x1, int y1, float depth)
    {
        const int first = Vertex(static_cast<float>(x0), static_cast<float>(y1), depth, 0, 1);
        Vertex(static_cast<float>(x1), static_cast<float>(y1), depth, 1, 1);
        Vertex(static_cast<float>(x0), static_cast<float>(y0), depth, 0, 0);
        Vertex(static_cast<float>(x1), static_cast<float>(y0), depth, 1, 0);
        return first;
    }
    void Group(int type, std::initializer_list<int> list)
    {
        uint8_t record[12] = {};
        PutU16(record, type);
        PutU16(record + 2, static_cast<int>(list.size()));
        groups.insert(groups.end(), record, record + 12);
        for (int i : list) indices.push_back(static_cast<uint16_t>(i));
    }
    void Seal(int firstVertex)
    {
        PutU16(desc + 2, static_cast<int>(groups.size() / 12));
        PutU16(desc + 4, static_cast<int>(positions.size()) - firstVertex);
        PutU16(desc + 6, firstVertex);
    }
    // Every vertex the same colour, or each its own.
    void Colours(const std::vector<Colour>& colours)
    {
        colourBytes.clear();
        colourFloats.clear();
        for (size_t i = 0; i < positions.size(); ++i) {
            const Colour& c = colours[i % colours.size()];
            for (float f : {c.r, c.g, c.b, c.a}) {
                colourFloats.push_back(f);
                colourBytes.push_back(static_cast<uint8_t>(f * 255.0f + 0.5f));
            }
        }
    }
};

class GLPatchPassTest : public GLWindowTest {
protected:
    // Texture roles of the kind table.
    enum Role { kTexBase, kTexGlass, kTexTranslucent, kTexDamage, kTexDetail, kTexFrameA, kTexFrameB, kTexEnv0,
                kRoles = kTexEnv0 + 3 };

    static int SolidTexture(uint32_t rgb, int alpha)
    {
        const int bytes = alpha < 0 ? 3 : 4;
        std::vector<uint8_t> pixels(4 * static_cast<size_t>(bytes));
        for (int i = 0; i < 4; ++i) {
            pixels[i * bytes] = static_cast<uint8_t>(Channel(rgb, 0));
            pixels[i * bytes + 1] = static_cast<uint8_t>(Channel(rgb, 8));
            pixels[i * bytes + 2] = static_cast<uint8_t>(Channel(rgb, 16));
            if (bytes == 4) pixels[i * bytes + 3] = static_cast<uint8_t>(alpha);
        }
        return s_rend->CreateTexture(pixels.data(), 2, 2, 0, bytes);
    }

    // Textures live for the whole suite: the renderer keeps registered materials, which name them.
    static void SetUpTestSuite()
    {
        GLWindowTest::SetUpTestSuite();
        if (!s_rend) return;
        s_tex[kTexBase] = SolidTexture(kBase, -1);
        s_tex[kTexGlass] = SolidTexture(kGlass, -1);
        s_tex[kTexTranslucent] = SolidTexture(kTranslucent, 96);
        s_tex[kTexDamage] = SolidTexture(kDamage, 128);
        s_tex[kTexDetail] = SolidTexture(kDetail, 160);
        s_tex[kTexFrameA] = SolidTexture(kFrameA, -1);
        s_tex[kTexFrameB] = SolidTexture(kFrameB, 255);
        for (int e = 0; e < 3; ++e) s_tex[kTexEnv0 + e] = SolidTexture(kEnv[e], -1);
    }
    static void TearDownTestSuite()
    {
        if (s_rend) s_rend->DeleteTextures(s_tex, kRoles);
        GLWindowTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        GLWindowTest::SetUp();
        m_settings = s_rend->MutableSettings();
        m_extensions = s_rend->MutableExtensions();
        ASSERT_GE(m_settings.textureStages, 2) << "the driver offers one texture unit";
        GRendSettings& s = s_rend->MutableSettings();
        s.env = s.micro = s.damage = s.objectsLighted = 1;
        s.singleTextureOverlay = 0;
        for (int e = 0; e < 3; ++e) s_rend->level.envTextures[e] = s_tex[kTexEnv0 + e];
        s_rend->level.glassTexture = s_tex[kTexGlass];
        m_scene.current = s_tex[kTexFrameA];
        m_scene.next = s_tex[kTexFrameB];
        m_scene.fraction = 0.25f;
        s_rend->SetScene(&m_scene);
    }
    void TearDown() override
    {
        s_rend->SetTextureStageCount(1);
        s_rend->MutableSettings() = m_settings;
        s_rend->MutableExtensions() = m_extensions;
        s_rend->SetScene(nullptr);
        s_rend->level = GRendLevel{};
        s_rend->SetState(kStateFog, 0);
        GLWindowTest::TearDown();
    }

    // One unit: the second is switched off first, while the renderer still knows it.
    void UseUnits(int units)
    {
        s_rend->SetTextureStageCount(1);
        s_rend->MutableSettings().textureStages = units == 1 ? 1 : m_settings.textureStages;
    }

    void BeginView()
    {
        s_rend->level.backColour[0] = 0.25f;
        s_rend->level.backColour[1] = 0.5f;
        s_rend->level.backColour[2] = 0.75f;
        ASSERT_TRUE(s_rend->BeginScene());
        s_rend->Begin2D(0);
        s_rend->Clear(1, 1);
        Matrix34 camera{};
        camera.R.m[0] = camera.R.m[4] = camera.R.m[8] = 1.0f;
        s_rend->ResetQueues();
        m_camera = s_rend->SetCamera(GRect{0, 0, kWidth, kHeight}, 90.0f, 1.0f, camera, 0, 0);
        m_patches.clear();
    }

    int Material(int kind, int texture, int second = 0, int flags = 0)
    {
        uint8_t d[kRendMaterialDescSize] = {};
        auto put = [&d](int offset, int32_t v) { std::memcpy(d + offset, &v, 4); };
        put(kRendMaterialTextureOffset, texture);
        put(kRendMaterialSubKeyOffset, second);
        put(kRendMaterialIdOffset, flags);
        put(kRendMaterialKindOffset, kind);
        return s_rend->RegisterMaterial(d);
    }

    TestPatch& Rectangle(int x0, int y0, int x1, int y1, float depth = 10.0f)
    {
        TestPatch& t = m_patches.emplace_back();
        const int v = t.Corners(x0, y0, x1, y1, depth);
        t.Group(3, {v, v + 1, v + 2, v + 3});
        t.Seal(0);
        return t;
    }

    // Vertices 0-3 unused; from vertex 4 a triangle list, a record of an unknown type, a strip of
    // five indices, a fan, lines and points, across three squares at the origin's row.
    TestPatch& ManyPrimitives(int ox, int oy)
    {
        TestPatch& t = m_patches.emplace_back();
        t.Corners(0, 0, 1, 1, 10.0f);
        const int l = t.Corners(ox + 10, oy + 10, ox + 50, oy + 50, 10.0f);
        const int r = t.Corners(ox + 60, oy + 10, ox + 100, oy + 50, 10.0f);
        const int f = t.Corners(ox + 110, oy + 10, ox + 150, oy + 50, 10.0f);
        t.Group(2, {l, l + 1, l + 2, l + 1, l + 3, l + 2});
        t.Group(7, {l, l + 1});
        t.Group(3, {r, r + 1, r + 2, r + 3, r + 2});
        t.Group(4, {f, f + 1, f + 3, f + 2});
        t.Group(1, {l, l + 1, l + 2, l + 3});
        t.Group(0, {r, r + 1, r + 2});
        t.Seal(4);
        return t;
    }

    void Queue(TestPatch& t, int material, uint32_t flags = 0, Colour colour = {})
    {
        t.buffers.generated = t.uvE.empty() ? nullptr : t.uvE.data();
        const bool floats = s_rend->UsesFloatColours() == 1;
        t.buffers.colours = t.colourBytes.empty() ? nullptr
                            : floats               ? static_cast<const void*>(t.colourFloats.data())
                                                   : static_cast<const void*>(t.colourBytes.data());
        s_rend->SetModulateColour(colour.r, colour.g, colour.b, colour.a);
        const GRendNode node{m_camera, flags, 0};
        s_rend->QueueVisiblePatches(1, &material, 1, t.desc, t.groups.data(), t.indices.data(), t.positions.data(),
                                    t.uv.empty() ? nullptr : t.uv.data(), t.uv2.empty() ? nullptr : t.uv2.data(),
                                    &t.buffers, node, nullptr);
    }

    std::vector<uint32_t> Draw(int overlay = 0)
    {
        s_rend->SortMaterials();
        s_rend->statistics = GRendStatistics{};
        s_rend->DrawPatches(nullptr, overlay);
        return ReadFrame();
    }

    static inline int s_tex[kRoles] = {};
    GRendSettings m_settings{};
    GRendGLExtensions m_extensions{};
    PassScene m_scene;
    int m_camera = 0;
    std::deque<TestPatch> m_patches;
};

TEST_F(GLPatchPassTest, EachKindShowsItsLayersWithOneAndTwoUnits)
{
    struct Case {
        const char* name;
        int kind;
        Role texture;
        Role second = kTexBase;
        uint32_t flags = 0;
        Colour colour = {};
        int env = 1, micro = 1, damage = 1, preset = 0, lighted = 1, overlay = 0;
        uint32_t two = 0, one = 0;   // the colour drawn with two units and with one
        int drawsTwo = 1, drawsOne = 1;   // patches drawn over the passes
    };
    const uint32_t glassLayered = Over(kTranslucent, Screen(kGlass, kEnv[0]), 96);
    const uint32_t shiny = Premultiplied(kTranslucent, kEnv[2], 96);
    const Case cases[] = {
        {.name = "plain", .kind = 3, .texture = kTexBase, .two = kBase, .one = kBase},
        {.name = "lit by the patch colour", .kind = 3, .texture = kTexBase, .colour = {0.5f, 0.5f, 0.5f, 1},
         .two = Mul(kBase, Rgb(128, 128, 128)), .one = Mul(kBase, Rgb(128, 128, 128))},
        {.name = "unlit patch", .kind = 3, .texture = kTexBase, .flags = kFlagUnlit, .colour = {0.5f, 0.5f, 0.5f, 1},
         .two = kBase, .one = kBase},
        {.name = "objects unlit", .kind = 3, .texture = kTexBase, .colour = {0.5f, 0.5f, 0.5f, 1}, .lighted = 0,
         .two = kBase, .one = kBase},
        {.name = "translucent", .kind = 3, .texture = kTexBase, .flags = kFlagTranslucent,
         .colour = {1, 1, 1, 0.5f}, .two = Over(kBase, kBackground, 128), .one = Over(kBase, kBackground, 128)},
        {.name = "translucent under overlay", .kind = 3, .texture = kTexBase, .flags = kFlagTranslucent,
         .colour = {1, 1, 1, 0.5f}, .overlay = 1, .two = kBase, .one = kBase},
        {.name = "cut-out", .kind = 31, .texture = kTexBase, .two = kBase, .one = kBase},
        {.name = "env 0", .kind = 0, .texture = kTexBase, .two = Add(kBase, kEnv[0]), .one = Add(kBase, kEnv[0]),
         .drawsOne = 2},
        {.name = "env 1", .kind = 1, .texture = kTexBase, .two = Add(kBase, kEnv[1]), .one = Add(kBase, kEnv[1]),
         .drawsOne = 2},
        {.name = "env setting off", .kind = 2, .texture = kTexBase, .env = 0, .two = kBase, .one = kBase},
        {.name = "env beyond 100 units", .kind = 0, .texture = kTexBase, .flags = kFlagNoEnv, .two = kBase,
         .one = kBase},
        {.name = "damaged env", .kind = 27, .texture = kTexBase, .second = kTexDamage,
         .two = Over(kDamage, Add(kBase, kEnv[0]), 128), .one = Over(kDamage, Add(kBase, kEnv[0]), 128),
         .drawsTwo = 2, .drawsOne = 3},
        {.name = "damaged, env off", .kind = 28, .texture = kTexBase, .second = kTexDamage, .env = 0,
         .two = Over(kDamage, kBase, 128), .one = Over(kDamage, kBase, 128), .drawsTwo = 2, .drawsOne = 2},
        {.name = "damage setting off", .kind = 29, .texture = kTexBase, .second = kTexDamage, .damage = 0,
         .two = Add(kBase, kEnv[2]), .one = Add(kBase, kEnv[2]), .drawsOne = 2},
        {.name = "damage overlay", .kind = 32, .texture = kTexBase, .second = kTexDamage,
         .two = Over(kDamage, kBase, 128), .one = Over(kDamage, kBase, 128), .drawsTwo = 2, .drawsOne = 2},
        {.name = "damage overlay, setting off", .kind = 32, .texture = kTexBase, .second = kTexDamage, .damage = 0,
         .two = kBase, .one = kBase},
        {.name = "glass", .kind = 11, .texture = kTexTranslucent, .two = glassLayered,
         .one = Over(kTranslucent, Add(kGlass, kEnv[0]), 96), .drawsTwo = 2, .drawsOne = 3},
        {.name = "glass, env off", .kind = 12, .texture = kTexTranslucent, .env = 0,
         .two = Screen(kGlass, kTranslucent), .one = Over(kTranslucent, kGlass, 96), .drawsOne = 2},
        {.name = "detail", .kind = 5, .texture = kTexBase, .second = kTexDetail, .two = Mul(kBase, kDetail),
         .one = Over(kBase, kDetail, 160), .drawsOne = 2},
        {.name = "detail modulated", .kind = 6, .texture = kTexBase, .second = kTexDetail,
         .two = Mul(kBase, kDetail), .one = Over(kDetail, kBase, 160), .drawsOne = 2},
        {.name = "detail beyond 20 units", .kind = 5, .texture = kTexBase, .second = kTexDetail,
         .flags = kFlagNoMicro, .two = kBase, .one = kBase},
        {.name = "detail setting off", .kind = 6, .texture = kTexBase, .second = kTexDetail, .micro = 0,
         .two = kBase, .one = kBase},
        {.name = "shiny", .kind = 21, .texture = kTexTranslucent, .two = shiny, .one = shiny, .drawsTwo = 2,
         .drawsOne = 2},
        {.name = "shiny, env off", .kind = 21, .texture = kTexTranslucent, .env = 0, .two = kTranslucent,
         .one = kTranslucent},
        {.name = "shiny damaged", .kind = 30, .texture = kTexTranslucent, .second = kTexDamage,
         .two = Over(kDamage, shiny, 128), .one = Over(kDamage, shiny, 128), .drawsTwo = 3, .drawsOne = 3},
        {.name = "shiny damaged, env off", .kind = 30, .texture = kTexTranslucent, .second = kTexDamage, .env = 0,
         .two = Over(kDamage, kTranslucent, 128), .one = Over(kDamage, kTranslucent, 128), .drawsTwo = 2,
         .drawsOne = 2},
        {.name = "decal", .kind = 23, .texture = kTexBase, .second = kTexDamage, .two = Over(kDamage, kBase, 128),
         .one = Over(kDamage, kBase, 128), .drawsOne = 2},
        {.name = "decal, single-texture preset", .kind = 23, .texture = kTexBase, .second = kTexDamage,
         .preset = 1, .two = Over(kDamage, kBase, 128), .one = Over(kDamage, kBase, 128), .drawsTwo = 2,
         .drawsOne = 2},
        {.name = "decal under", .kind = 24, .texture = kTexTranslucent, .second = kTexDamage,
         .two = Over(kTranslucent, Over(kDamage, kWhite, 128), 96),
         .one = Over(kTranslucent, Over(kDamage, kWhite, 128), 96), .drawsTwo = 2, .drawsOne = 2},
        {.name = "cross-fade at 0.25", .kind = 22, .texture = kTexFrameA, .flags = kFlagUnlit,
         .two = Over(kFrameB, kFrameA, 63), .one = Over(kFrameB, kFrameA, 63), .drawsTwo = 2, .drawsOne = 2},
        {.name = "untextured", .kind = 8, .texture = kTexBase, .colour = {0.8f, 0.2f, 0.4f, 1},
         .two = Rgb(204, 51, 102), .one = Rgb(204, 51, 102), .drawsTwo = 3, .drawsOne = 3},
    };
    for (const Case& c : cases) {
        for (int units : {2, 1}) {
            SCOPED_TRACE(std::string(c.name) + (units == 1 ? ", one unit" : ", two units"));
            UseUnits(units);
            GRendSettings& s = s_rend->MutableSettings();
            s.env = c.env;
            s.micro = c.micro;
            s.damage = c.damage;
            s.singleTextureOverlay = c.preset;
            s.objectsLighted = c.lighted;
            BeginView();
            Queue(Rectangle(100, 60, 220, 180), Material(c.kind, s_tex[c.texture], s_tex[c.second]), c.flags,
                  c.colour);
            const auto frame = Draw(c.overlay);
            EXPECT_TRUE(Near(frame, 160, 120, units == 2 ? c.two : c.one));
            EXPECT_TRUE(Near(frame, 20, 20, kBackground, 1));
            EXPECT_EQ(s_rend->statistics.patches, units == 2 ? c.drawsTwo : c.drawsOne);
        }
    }
}

// The depth-write mask at each draw of a patch.
std::vector<GLboolean> g_depthMasks;
void RecordDepthMask()
{
    GLboolean mask = GL_FALSE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    g_depthMasks.push_back(mask);
}
void APIENTRY DrawElementsRecorded(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    RecordDepthMask();
    GLWindowTestAccess::Real().DrawElements(mode, count, type, indices);
}
void APIENTRY EndRecorded()
{
    GLWindowTestAccess::Real().End();
    RecordDepthMask();
}

TEST_F(GLPatchPassTest, LaterPassesTestDepthButWriteNone)
{
    // A near square in front of a far one whose environment layer comes in pass 1: the layer
    // lands on the far square alone, and no draw after pass 0 writes depth. The near square is
    // plain, or shiny and damaged beyond the environment's reach, whose base must then be drawn
    // (and write depth) in pass 0 all the same.
    struct Front {
        const char* name;
        int kind;
        uint32_t flags;
        uint32_t colour;
        std::vector<GLboolean> masks;
    };
    const Front fronts[] = {
        {"plain", 3, 0, kBase, {GL_TRUE, GL_TRUE, GL_FALSE}},
        {"shiny damaged", 30, kFlagNoEnv, Over(kDamage, kBase, 128), {GL_TRUE, GL_TRUE, GL_FALSE, GL_FALSE}},
    };
    for (const Front& n : fronts) {
        SCOPED_TRACE(n.name);
        g_depthMasks.clear();
        gl.DrawElements = DrawElementsRecorded;
        gl.End = EndRecorded;
        UseUnits(1);
        BeginView();
        // Sorted by texture, the near material comes first.
        Queue(Rectangle(40, 40, 280, 200, 20.0f), Material(0, s_tex[kTexTranslucent]));
        Queue(Rectangle(120, 80, 200, 160, 10.0f), Material(n.kind, s_tex[kTexBase], s_tex[kTexDamage]), n.flags);
        const auto frame = Draw();
        gl = s_real;

        EXPECT_TRUE(Near(frame, 160, 120, n.colour));
        EXPECT_TRUE(Near(frame, 60, 60, Add(kTranslucent, kEnv[0])));
        EXPECT_EQ(g_depthMasks, n.masks);
        GLboolean after = GL_TRUE;
        gl.GetBooleanv(GL_DEPTH_WRITEMASK, &after);
        EXPECT_EQ(after, GL_FALSE);
    }
}

TEST_F(GLPatchPassTest, UntexturedPatchesShowTheirColourAlone)
{
    const Colour red{1, 0, 0, 1};
    // The texture manager not running: every kind is its patch colour, once.
    m_scene.active = 0;
    BeginView();
    Queue(Rectangle(100, 60, 220, 180), Material(27, s_tex[kTexBase], s_tex[kTexDamage]), 0, red);
    auto frame = Draw();
    EXPECT_TRUE(Near(frame, 160, 120, Rgb(255, 0, 0), 1));
    EXPECT_EQ(s_rend->statistics.patches, 1);

    // A patch without coordinates among textured ones of its material, with one unit: it takes
    // no texture from the patch drawn before it, and the patch after it still gets its layer.
    m_scene.active = 1;
    UseUnits(1);
    BeginView();
    const int material = Material(0, s_tex[kTexBase]);
    TestPatch& bare = Rectangle(130, 90, 190, 150);
    bare.uv.clear();
    Queue(Rectangle(10, 10, 90, 90), material, 0, red);
    Queue(bare, material, 0, red);
    Queue(Rectangle(230, 150, 310, 230), material, 0, red);
    frame = Draw();
    EXPECT_TRUE(Near(frame, 160, 120, Rgb(255, 0, 0), 1));
    EXPECT_TRUE(Near(frame, 50, 50, Add(Mul(kBase, Rgb(255, 0, 0)), kEnv[0])));
    EXPECT_TRUE(Near(frame, 270, 190, Add(Mul(kBase, Rgb(255, 0, 0)), kEnv[0])));
    EXPECT_EQ(s_rend->statistics.patches, 5);
}

TEST_F(GLPatchPassTest, FogFollowsTheLevelThePatchAndTheOverlay)
{
    // Fog that is complete one unit from the camera.
    GRendLevel& level = s_rend->level;
    level.fog = 1;
    level.fogColour[0] = 1.0f;
    level.fogColour[1] = 1.0f;
    level.fogColour[2] = 0.0f;
    level.viewDistance = 1.0f;
    level.fogRange0 = 0.0f;
    level.fogRange1 = 0.5f;
    for (int overlay : {0, 1}) {
        SCOPED_TRACE(overlay ? "overlay" : "view");
        BeginView();
        const int material = Material(3, s_tex[kTexBase]);
        Queue(Rectangle(10, 10, 90, 90), material);
        Queue(Rectangle(230, 150, 310, 230), material, kFlagNoFog);
        const auto frame = Draw(overlay);
        EXPECT_TRUE(Near(frame, 50, 50, overlay ? kBase : Rgb(255, 255, 0)));
        EXPECT_TRUE(Near(frame, 270, 190, kBase));
    }
}

std::vector<GLenum> g_clipHints;
void APIENTRY HintRecorded(GLenum target, GLenum mode)
{
    if (target == GL_CLIP_VOLUME_CLIPPING_HINT_EXT)
        g_clipHints.push_back(mode);
    else
        GLWindowTestAccess::Real().Hint(target, mode);
}

TEST_F(GLPatchPassTest, ClipHintIsSentOnlyWhenItChanges)
{
    s_rend->MutableExtensions().clipVolumeHint = 1;
    gl.Hint = HintRecorded;
    auto frame = [this](std::initializer_list<uint32_t> flags) {
        BeginView();
        const int material = Material(3, s_tex[kTexBase]);
        // The material's list runs newest first: queued in reverse.
        std::vector<uint32_t> order(flags);
        std::reverse(order.begin(), order.end());
        for (uint32_t f : order) Queue(Rectangle(100, 60, 220, 180), material, f);
        Draw();
    };
    frame({kFlagClip});
    g_clipHints.clear();
    frame({0, 0, kFlagClip, kFlagClip, 0});
    frame({0});
    gl = s_real;
    EXPECT_EQ(g_clipHints, (std::vector<GLenum>{GL_FASTEST, GL_DONT_CARE, GL_FASTEST}));
}

TEST_F(GLPatchPassTest, StatisticsCountPatchesPrimitivesAndTriangles)
{
    // Six records: a list of two triangles, one of an unknown type (not drawn, its indices
    // skipped), a strip of three, a fan of two, lines and points, which draw no triangles.
    const bool arrays = m_extensions.vertexArrays != 0;
    for (int vertexArrays : {0, 1}) {
        if (vertexArrays && !arrays) continue;
        SCOPED_TRACE(vertexArrays ? "vertex arrays" : "immediate");
        s_rend->MutableExtensions().vertexArrays = vertexArrays;
        for (int kind : {3, 8}) {
            BeginView();
            Queue(ManyPrimitives(100, 100), Material(kind, s_tex[kTexBase]), 0,
                  Colour{kind == 8 ? 0.0f : 1.0f, 1, 1, 1});
            const auto frame = Draw();
            const int passes = kind == 8 ? 3 : 1;
            EXPECT_EQ(s_rend->statistics.patches, passes);
            EXPECT_EQ(s_rend->statistics.subPatches, 5 * passes);
            EXPECT_EQ(s_rend->statistics.faces, 7 * passes);
            const uint32_t want = kind == 8 ? Rgb(0, 255, 255) : kBase;
            for (int x : {130, 180, 230}) EXPECT_TRUE(Near(frame, x, 130, want)) << "kind " << kind;
            EXPECT_TRUE(Near(frame, 130, 170, kBackground, 1));
        }
    }
}

TEST_F(GLPatchPassTest, ImmediateModeAndVertexArraysDrawTheSamePicture)
{
    struct Mode {
        const char* name;
        int vertexArrays, drawElements, compiled;
    };
    const GRendGLExtensions& e = m_extensions;
    ASSERT_TRUE(e.vertexArrays) << "the driver offers no vertex arrays";
    const Mode modes[] = {
        {"immediate", 0, 0, 0},
        {"elements, locked", 1, e.drawElements, e.compiledArrays},
        {"array elements", 1, 0, 0},
        {"elements", 1, e.drawElements, 0},
    };
    const std::vector<Colour> gradient = {{1, 0.2f, 0.1f, 0.3f}, {0.1f, 1, 0.3f, 0.9f}, {0.4f, 0.3f, 1, 0.6f},
                                          {0.9f, 0.9f, 0.2f, 1}};
    for (int floats : {1, 0}) {
        SCOPED_TRACE(floats ? "float colours" : "byte colours");
        s_rend->MutableSettings().floatColour = floats;
        std::vector<uint32_t> reference;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            GRendGLExtensions& x = s_rend->MutableExtensions();
            x.vertexArrays = mode.vertexArrays;
            x.drawElements = mode.drawElements;
            x.compiledArrays = mode.compiled;
            BeginView();
            TestPatch& lit = Rectangle(10, 10, 150, 110);
            lit.Colours(gradient);
            Queue(lit, Material(3, s_tex[kTexBase]), kFlagTranslucent);
            TestPatch& shiny = Rectangle(170, 10, 310, 110);
            shiny.Colours(gradient);
            Queue(shiny, Material(0, s_tex[kTexBase]));
            TestPatch& detail = ManyPrimitives(0, 120);
            detail.Colours(gradient);
            Queue(detail, Material(5, s_tex[kTexBase], s_tex[kTexDetail]));
            Queue(Rectangle(170, 130, 310, 230), Material(22, s_tex[kTexFrameA]));
            TestPatch& red = Rectangle(10, 190, 150, 230);
            red.Colours({{1, 0, 0, 1}});
            Queue(red, Material(8, s_tex[kTexBase]));
            const auto frame = Draw();

            EXPECT_EQ(s_rend->statistics.patches, 1 + 1 + 1 + 2 + 3);
            EXPECT_TRUE(Near(frame, 80, 210, Rgb(255, 0, 0), 1));
            EXPECT_TRUE(Near(frame, 240, 180, Over(kFrameB, kFrameA, 63)));
            if (reference.empty()) {
                reference = frame;
                continue;
            }
            // The driver may round an interpolated colour differently on another path: by one
            // step at most.
            int differing = 0;
            for (size_t i = 0; i < frame.size(); ++i)
                for (int shift = 0; shift < 24; shift += 8)
                    differing += std::abs(Channel(frame[i], shift) - Channel(reference[i], shift)) > 1;
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
