#pragma once
// What the OpenGL material-pass tests share: colour arithmetic of the combine and blend stages,
// solid test textures, mesh patches built in window pixels, and a fixture that starts a view and
// queues patches under materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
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
[[maybe_unused]] uint32_t Screen(uint32_t under, uint32_t t)
{
    return PerChannel(under, t, [](int u, int x) { return (u * (255 - x) + 127) / 255 + x; });
}
// Blend mode one / one minus source alpha.
[[maybe_unused]] uint32_t Premultiplied(uint32_t top, uint32_t under, int a)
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

    // Yellow fog, complete one unit from the camera; TearDown puts the level back.
    static void YellowFogFromOneUnit()
    {
        GRendLevel& level = s_rend->level;
        level.fog = 1;
        level.fogColour[0] = 1.0f;
        level.fogColour[1] = 1.0f;
        level.fogColour[2] = 0.0f;
        level.viewDistance = 1.0f;
        level.fogRange0 = 0.0f;
        level.fogRange1 = 0.5f;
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

    void Queue(TestPatch& t, int material, uint32_t flags = 0, Colour colour = {}, uint32_t value = 0)
    {
        t.buffers.generated = t.uvE.empty() ? nullptr : t.uvE.data();
        const bool floats = s_rend->UsesFloatColours() == 1;
        t.buffers.colours = t.colourBytes.empty() ? nullptr
                            : floats               ? static_cast<const void*>(t.colourFloats.data())
                                                   : static_cast<const void*>(t.colourBytes.data());
        s_rend->SetModulateColour(colour.r, colour.g, colour.b, colour.a);
        const GRendNode node{m_camera, flags, value};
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

} // namespace
