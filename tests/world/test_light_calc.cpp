#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "LightTest.h"
#include "core/GStream.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightShape.h"

namespace {

constexpr float kPi = 3.14159265f;

// ---- shape terms ----

struct ShapeCase {
    const char* what;
    GLightParams params;   // angles as stored, before Prepare
    GVector point, normal;
    int expected;
};

GLightParams Params(uint32_t shape, float near, float far, float wrap = 0.0f)
{
    GLightParams p;
    p.flags = shape;
    p.near = near;
    p.far = far;
    p.wrap = wrap;
    p.intensity = 1.0f;
    return p;
}

GLightParams Spot(float innerDeg, float outerDeg)
{
    GLightParams p = Params(kLightSpot, 2.0f, 10.0f);
    p.inner = innerDeg * kPi / 180.0f;
    p.outer = outerDeg * kPi / 180.0f;
    return p;
}

GLightParams Tube(float length)
{
    GLightParams p = Params(kLightTube, 1.0f, 10.0f);
    p.outer = length;
    return p;
}

// A window of half width and height 1 at the light, not widening, seen with wrap so that only
// its edge fade (or the wrap term) shows.
GLightParams Window(float wrap)
{
    GLightParams p = Params(kLightWindow, 100.0f, 200.0f, wrap);
    p.inner = p.innerY = 1.0f;
    return p;
}

GVector Dir(float degrees)
{
    const float a = degrees * kPi / 180.0f;
    return {std::sin(a), 0.0f, std::cos(a)};
}

// The byte a spot light at the origin pointing down -z gives a vertex at distance 1 along the
// angle, facing the light: the linear cone factor between the prepared inner and outer terms.
int SpotByte(float degrees)
{
    const float s = 1.0f - std::cos(degrees * kPi / 180.0f);
    const float inner = 1.0f - std::cos(10.0f * kPi / 180.0f), outer = 1.0f - std::cos(30.0f * kPi / 180.0f);
    return static_cast<int>((outer - s) / (outer - inner) * 255.0f);
}

TEST(LightShape, TermsByShape)
{
    const GVector up{0, 0, 1}, down{0, 0, -1};
    GLightParams square = Params(kLightPoint, 2.0f, 10.0f);
    square.falloff = 1;
    const ShapeCase cases[] = {
        {"point, facing, within near", Params(kLightPoint, 2, 10), {0, 0, -1}, up, 255},
        {"point, linear halfway", Params(kLightPoint, 2, 10), {0, 0, -6}, up, 127},
        {"point, square halfway", square, {0, 0, -6}, up, 63},
        {"point, beyond far", Params(kLightPoint, 2, 10), {0, 0, -11}, up, 0},
        {"point, facing away", Params(kLightPoint, 2, 10), {0, 0, -1}, down, 0},
        {"point, wrap 1 facing away", Params(kLightPoint, 2, 10, 1.0f), {0, 0, -1}, down, 255},
        {"point, wrap 0.5 facing away", Params(kLightPoint, 2, 10, 0.5f), {0, 0, -1}, down, 127},
        {"point, wrap 1 beyond far", Params(kLightPoint, 2, 10, 1.0f), {0, 0, -11}, down, 0},
        {"directional along the axis", Params(kLightDirectional, 0, 0), {50, 0, -900}, up, 255},
        {"directional across", Params(kLightDirectional, 0, 0), {0, 0, 0}, {1, 0, 0}, 0},
        {"spot on the axis", Spot(10, 30), {0, 0, -6}, up, 127},
        {"spot inside the inner cone", Spot(10, 30), lightmath::Mul(Dir(5), -1.0f), Dir(5), 255},
        {"spot between the cones", Spot(10, 30), lightmath::Mul(Dir(20), -1.0f), Dir(20), SpotByte(20)},
        {"spot beyond the outer cone", Spot(10, 30), lightmath::Mul(Dir(40), -1.0f), Dir(40), 0},
        {"tube, on it facing away", Tube(4), {0.1f, 0, 2}, {1, 0, 0}, 127},
        {"tube, beside it facing it", Tube(4), {3, 0, 2}, {-1, 0, 0}, 198},   // (10 - 3) / 9
        {"tube, past its end", Tube(4), {0, 0, 7}, down, 198},
        {"tube, beside it facing away", Tube(4), {3, 0, 2}, {1, 0, 0}, 0},
        {"window, in the opening", Window(1.0f), {0.5f, 0, 1}, up, 255},
        {"window, at 3.5 widths", Window(1.0f), {3.5f, 0, 1}, up, 127},
        {"window, at 3.5 heights", Window(1.0f), {0, -3.5f, 1}, up, 127},
        {"window, beyond 6 widths", Window(1.0f), {6.5f, 0, 1}, up, 0},
        {"window, behind the plane", Window(0.5f), {0, 0, -1}, {0, 0, -1}, 127},
        {"window, beyond far", Window(1.0f), {0, 0, 201}, up, 0},
        {"shape 5", Params(5, 2, 10, 1.0f), {0, 0, -1}, up, 0},
        {"shape 6", Params(6, 2, 10, 1.0f), {0, 0, -1}, up, 0},
        {"shape 7", Params(7, 2, 10, 1.0f), {0, 0, -1}, up, 0},
    };
    const GLightFrame frame = GLightFrame::Of(IdentityMatrix34());
    for (const ShapeCase& c : cases) {
        GLightParams p = c.params;
        p.Prepare();
        // Within one byte: normalising in single precision may leave a cosine a hair below 1.
        EXPECT_NEAR(IntensityByte(LightShapeTerm(p, frame, c.point, c.normal)), c.expected, 1) << c.what;
    }
}

TEST(LightShape, TubeAndWindowWorkInTheLightsSpace)
{
    // A tube turned to lie along world x and moved: a vertex above its middle facing it.
    Matrix34 m = IdentityMatrix34();
    m.R.m[0] = 0; m.R.m[2] = -1;   // local x goes to world -z
    m.R.m[6] = 1; m.R.m[8] = 0;    // local z (the tube) goes to world x
    m.t = {10, 0, 0};
    GLightParams tube = Tube(4);
    tube.Prepare();
    const GLightFrame frame = GLightFrame::Of(m);
    EXPECT_EQ(IntensityByte(LightShapeTerm(tube, frame, {12, 0, 1}, {0, 0, -1})), 255);
    EXPECT_EQ(IntensityByte(LightShapeTerm(tube, frame, {12, 0, 1}, {0, 0, 1})), 0);
    // A singular light rotation sees every point at its origin.
    Matrix34 flat = IdentityMatrix34();
    flat.R.Zero();
    EXPECT_EQ(GLightFrame::Of(flat).ToLight({5, 6, 7}).x, 0.0f);
}

TEST(LightShape, BlackThresholdIsTheLargestLevelThatRoundsToBlack)
{
    GLightParams p = Params(kLightPoint, 1, 10);
    p.colour[0] = 1.0f;
    p.colour[1] = p.colour[2] = 0.1f;
    EXPECT_EQ(BlackThreshold(p, 1.0f), 0);   // byte 1 of a full red light is 1/255: rounds to 1
    p.intensity = 0.3f;
    EXPECT_EQ(BlackThreshold(p, 1.0f), 1);   // red byte 0.3 rounds to 0, 0.6 to 1
    p.intensity = -0.001f;                   // negative lights are tested by their magnitude
    EXPECT_EQ(BlackThreshold(p, 1.0f), 255);
    p.intensity = 1.0f;
    EXPECT_EQ(BlackThreshold(p, 0.0f), 255);
}

// ---- shadow graph ----

struct ShadowGraphTest : ::testing::Test {
    ShadowGraphTest()
    {
        Box3 box;
        box.minimum = {0, 0, 0};
        box.maximum = {10, 10, 10};
        graph.Begin(box);
    }
    std::vector<float> Values() const
    {
        std::vector<float> v;
        for (const GShadowSample& s : graph.samples) v.push_back(s.value);
        return v;
    }
    GShadowGraph graph;
};

TEST_F(ShadowGraphTest, SpreadingGivesHalfNextToALitNeighbour)
{
    // lit - shadowed - shadowed, lit - lit, and a shadowed sample alone.
    const int a = graph.AddSample({0, 0, 0}, 1), b = graph.AddSample({1, 0, 0}, 0), c = graph.AddSample({2, 0, 0}, 0);
    const int d = graph.AddSample({5, 5, 0}, 1), e = graph.AddSample({6, 5, 0}, 1);
    graph.AddSample({8, 8, 8}, 0);
    graph.AddEdge(a, b);
    graph.AddEdge(b, c);
    graph.AddEdge(c, b);   // known already
    graph.AddEdge(d, e);
    graph.AddEdge(d, d);   // never to itself
    EXPECT_EQ(graph.edges.size(), 3u);
    graph.Spread();
    EXPECT_EQ(Values(), (std::vector<float>{0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f}));
}

TEST_F(ShadowGraphTest, SmoothingWeighsNearNeighboursAndKeepsEqualStars)
{
    // A sample with a near lit and a far dark neighbour moves a quarter towards the near one;
    // its neighbours, with one edge each (equal lengths), keep their values.
    const int a = graph.AddSample({0, 0, 0}, 0), b = graph.AddSample({1, 0, 0}, 1), c = graph.AddSample({0, 2, 0}, 0);
    graph.AddEdge(a, b);
    graph.AddEdge(a, c);
    // A lit sample with two shadowed neighbours at the same distance.
    const int p = graph.AddSample({5, 5, 5}, 1), q = graph.AddSample({6, 5, 5}, 0), r = graph.AddSample({5, 6, 5}, 0);
    graph.AddEdge(p, q);
    graph.AddEdge(p, r);
    const int alone = graph.AddSample({9, 9, 9}, 1);
    graph.Smooth();
    EXPECT_FLOAT_EQ(graph.samples[a].value, 0.25f);
    EXPECT_EQ(graph.samples[b].value, 1.0f);
    EXPECT_EQ(graph.samples[c].value, 0.0f);
    EXPECT_EQ(graph.samples[p].value, 1.0f);
    EXPECT_EQ(graph.samples[q].value, 0.0f);
    graph.Smooth();   // the second round reads the first round's 0.25
    EXPECT_FLOAT_EQ(graph.samples[a].value, (3 * 0.25f + 1) * 0.25f);
    graph.SpreadAndSmooth();
    for (int s : {p, q, r}) EXPECT_EQ(graph.samples[s].value, 0.5f) << s;
    EXPECT_EQ(graph.samples[alone].value, 1.0f);
}

TEST_F(ShadowGraphTest, SamplesAreSharedWithin3Centimetres)
{
    const int s = graph.AddSample({1, 1, 1}, 1);
    const int t = graph.AddSample({1.02f, 1, 1}, 1);
    EXPECT_EQ(graph.FindSample({1.001f, 1, 1}), s);
    EXPECT_EQ(graph.FindSample({1.015f, 1, 1}), t);     // the nearest wins
    EXPECT_EQ(graph.FindSample({0.98f, 1, 1}), s);      // across a cell border too
    EXPECT_EQ(graph.FindSample({1.06f, 1, 1}), -1);
}

TEST(ShadowGraph, GridsStayBoundedAndFlatBoxesGetOne)
{
    GShadowGraph graph;
    Box3 box;
    box.minimum = {0, 0, 0};
    box.maximum = {5000, 5000, 100};
    graph.Begin(box);
    EXPECT_LE(graph.grid->CellCount(), 1000000);
    EXPECT_GT(graph.grid->cellSize.x, 1.0f);
    // No extent at all, or an empty box: one cell, and samples are still found there.
    box.maximum = box.minimum;
    graph.Begin(box);
    EXPECT_EQ(graph.grid->CellCount(), 1);
    graph.AddSample({3, 4, 5}, 1);
    EXPECT_EQ(graph.FindSample({3, 4, 5}), 0);
    graph.Begin(Box3().SetEmpty());
    EXPECT_EQ(graph.grid->CellCount(), 1);
    EXPECT_TRUE(graph.samples.empty());
    graph.AddSample({-30, 4, 5}, 1);
    EXPECT_EQ(graph.FindSample({-30, 4, 5}), 0);
}

TEST(ShadowGraph, MeshEdgesFollowListsStripsAndFans)
{
    struct Case {
        uint16_t type;
        std::vector<uint16_t> indices;
        size_t edges;
    };
    const Case cases[] = {
        {2, {0, 1, 2, 2, 1, 3, 0}, 5},   // two triangles sharing 1-2; the trailing index makes none
        {3, {0, 1, 2, 3}, 5},
        {4, {0, 1, 2, 3}, 5},
        {1, {0, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        GMesh mesh(nullptr);
        mesh.vertexCount = 4;
        mesh.patchCount = 1;
        mesh.patches = {0, 1, 4, 0, 0, 0};
        mesh.primitives = {GStripRecord{c.type, static_cast<uint16_t>(c.indices.size()), 0, 4, {0, 0}}};
        mesh.indices = c.indices;
        GShadowGraph graph;
        graph.Begin(Box3().SetEmpty());
        for (int i = 0; i < 4; ++i) graph.slots.push_back(graph.AddSample({float(i), float(i * i), 0}, 1));
        graph.AddMeshEdges(mesh, 0);
        EXPECT_EQ(graph.edges.size(), c.edges) << "type " << c.type;
    }
}

// ---- the calculation ----

// Lit meshes made in code: a square of four vertices facing up, or meshes from the mesh writer.
struct CalcTest : LightTest {
    GNode* Square(const char* name, const GVector& at, float side = 1.0f)
    {
        GNode* n = Root(name, at);
        auto* mesh = new GMesh(&Ctx());
        mesh->vertexCount = 4;
        mesh->positions = {{0, 0, 0}, {side, 0, 0}, {0, side, 0}, {side, side, 0}};
        mesh->normals.assign(4, GVector{0, 0, 1});
        mesh->patchCount = 1;
        mesh->patches = {0, 1, 4, 0, 0, 0};
        mesh->primitives = {GStripRecord{3, 4, 0, 4, {0, 0}}};
        mesh->indices = {0, 1, 2, 3};
        mesh->SetBoxFromPoints(mesh->positions.data(), 4);
        n->SetObject(mesh);
        n->UpdateWorldBox();
        return n;
    }
    GNode* Loaded(const char* name, const kdata::KMeshDesc& desc, const GVector& at)
    {
        const std::string path = (logDir / "mesh.bin").string();
        EXPECT_TRUE(kdata::WriteBytes(path, kdata::MeshPayload(desc)));
        auto* mesh = new GMesh(&Ctx());
        GFileStream stream;
        stream.Open(path.c_str(), 1);
        EXPECT_EQ(mesh->Load(stream), 1);
        GNode* n = Root(name, at);
        n->SetObject(mesh);
        n->UpdateWorldBox();
        return n;
    }
    // The byte of a node's vertex recomputed where the node and the light stand now.
    int Expected(int light, const GNode* node, int vertex)
    {
        const auto* mesh = dynamic_cast<const GMesh*>(node->GetObject());
        const GLightEntry& e = calc.Light(light);
        return IntensityByte(LightShapeTerm(*e.source->Params(), GLightFrame::Of(e.node->world),
                                            lightmath::ToWorldPoint(node->world, mesh->positions[vertex]),
                                            mesh->normals[vertex]));
    }
    const uint8_t* Bytes(int light, const GNode* node)
    {
        GLitMesh* lit = Find(light, node);
        return lit && lit->buffer ? lit->buffer->data.get() : nullptr;
    }
    std::vector<uint8_t> Copy(int light, const GNode* node)
    {
        const uint8_t* b = Bytes(light, node);
        const GMesh* mesh = dynamic_cast<const GMesh*>(node->GetObject());
        return b ? std::vector<uint8_t>(b, b + mesh->vertexCount) : std::vector<uint8_t>{};
    }
};

TEST_F(CalcTest, ComputesEveryVertexOfEveryReachedMesh)
{
    world.AddView(nullptr);
    GNode* a = Square("a", {0, 0, 0});
    GNode* b = Square("b", {3, 0, 0});
    PlaceLight(Point(10), {0, 0, 2});
    EXPECT_EQ(calc.RunCommand("CL"), 1);
    // Vertex 0 of a lies straight below the light at distance 2, just past near (1) of 9.
    ASSERT_NE(Bytes(0, a), nullptr);
    EXPECT_EQ(Bytes(0, a)[0], static_cast<uint8_t>(255.0f * (10 - 2) / 9));
    for (GNode* n : {a, b}) {
        EXPECT_EQ(Find(0, n)->computed, 1);
        for (int v = 0; v < 4; ++v) EXPECT_EQ(Bytes(0, n)[v], Expected(0, n, v));
    }
    EXPECT_NE(Bytes(0, a)[3], Bytes(0, b)[3]);
}

TEST_F(CalcTest, ClRecomputesMovedMeshesOnlyAndClallEverything)
{
    world.AddView(nullptr);
    GNode* a = Square("a", {0, 0, 0});
    GNode* b = Square("b", {3, 0, 0});
    PlaceLight(Point(10), {0, 0, 2});
    calc.RunCommand("CL");
    const std::vector<uint8_t> a0 = Copy(0, a);
    Find(0, a)->buffer->data[0] = 7;   // a mark only a recomputation removes
    Find(0, b)->buffer->data[0] = 7;
    b->SetLocalMatrix(At({0, 3, 0}));
    calc.RunCommand("CL");
    EXPECT_EQ(Bytes(0, a)[0], 7);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(Bytes(0, b)[v], Expected(0, b, v));   // where it stands now
    calc.RunCommand("CLALL");
    EXPECT_EQ(Copy(0, a), a0);
}

TEST_F(CalcTest, PackedColoursForceEveryMeshToBeRecomputed)
{
    world.AddView(nullptr);
    GNode* a = Square("a", {0, 0, 0});
    PlaceLight(Point(10), {0, 0, 2});
    calc.RunCommand("CL");
    const std::vector<uint8_t> bytes = Copy(0, a);
    EXPECT_EQ(calc.RunCommand("PACKLI"), 1);
    ASSERT_EQ(Bytes(0, a), nullptr);
    ASSERT_EQ(calc.CollectPackedMeshes().size(), 1u);
    calc.RunCommand("CL");   // computed already, but its bytes went into the packed colours
    EXPECT_EQ(Copy(0, a), bytes);
    EXPECT_TRUE(calc.CollectPackedMeshes().empty());
}

TEST_F(CalcTest, ALightTooDimForAnyByteLeavesNoBuffers)
{
    world.AddView(nullptr);
    GNode* a = Square("a", {0, 0, 0});
    GNode* b = Square("b", {3, 0, 0});
    PlaceLight(Point(10, 0.001f), {0, 0, 2});
    PlaceLight(Point(10, 0.5f), {0, 0, 2}, "bright");
    calc.RunCommand("CLALL");
    EXPECT_EQ(Bytes(0, a), nullptr);
    EXPECT_EQ(Bytes(0, b), nullptr);
    EXPECT_NE(Bytes(1, a), nullptr);
    EXPECT_EQ(Find(0, a)->computed, 1);
}

TEST_F(CalcTest, WithoutAViewNothingIsComputedUntilThereIsOne)
{
    GNode* a = Square("a", {0, 0, 0});
    GLightSource* s = Point(10);
    s->params.flags |= GLightParams::kShadows;
    PlaceLight(s, {0, 0, 2});
    calc.RunCommand("CLSHALL");
    ASSERT_NE(Find(0, a), nullptr);
    EXPECT_EQ(Bytes(0, a), nullptr);
    EXPECT_EQ(Find(0, a)->computed, 0);
    world.AddView(nullptr);
    calc.RunCommand("CLSH");
    EXPECT_NE(Bytes(0, a), nullptr);
    EXPECT_EQ(Find(0, a)->computed, 1);
}

TEST_F(CalcTest, ProgressGoesThroughTheHooks)
{
    world.AddView(nullptr);
    for (int i = 0; i < 17; ++i) Square("m", {float(i % 4), float(i / 4), 0});
    PlaceLight(Point(10), {0, 0, 2}, nullptr);
    std::vector<std::string> lines, shown;
    int redraws = 0;
    uint64_t finishedAt = 0;
    calc.hooks.showLog = [&](int on) { shown.push_back(on ? "on" : "off"); };
    calc.hooks.log = [&](const char* line) { lines.push_back(line); };
    calc.hooks.redraw = [&] { ++redraws; };
    calc.hooks.finished = [&](uint64_t now) { finishedAt = now; };
    Ctx().clockMs = [] { return uint64_t{5000000000}; };   // past what 32 bits hold
    const std::string cache = (logDir / "level.lit").string();
    calc.LoadCache(cache.c_str());   // none yet; the name is kept for the write
    calc.RunCommand("CL");
    EXPECT_EQ(shown, (std::vector<std::string>{"on", "off"}));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Calc lights casted by NoName on object m"), 17);
    EXPECT_EQ(redraws, 2);   // after the 16th line and at the end of the light
    EXPECT_EQ(finishedAt, 5000000000u);
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_EQ(calc.RunCommand("SHLI0"), 0);
    EXPECT_EQ(calc.RunCommand("cl "), 0);
    EXPECT_EQ(lines.size(), 17u);
}

TEST(LightCalc, RaceTickResynchronisesFromThe64BitClock)
{
    struct Case {
        uint64_t now, start;
        int64_t tick;
        uint64_t startAfter;
    };
    const Case cases[] = {
        {10000, 5000, 1000, 5000},
        {5000, 5000, 0, 5000},
        {4000, 5000, 0, 4000},                                        // the clock went back
        {(uint64_t{1} << 32) + 1000, (uint64_t{1} << 32) - 1000, 400, (uint64_t{1} << 32) - 1000},
    };
    for (const Case& c : cases) {
        uint64_t start = c.start;
        EXPECT_EQ(ResyncTick(c.now, start, 200), c.tick) << c.now;
        EXPECT_EQ(start, c.startAfter);
    }
}

// A point light above flat ground with a crate hanging between them.
struct ShadowTest : CalcTest {
    // In SetUp, where the test's own folder for the mesh file is known.
    void SetUp() override
    {
        CalcTest::SetUp();
        world.AddView(nullptr);
        ground = Loaded("ground", kdata::PatchedTerrain(8, 1.0f, 8, [](float, float) { return 0.0f; }), {0, 0, 0});
        crate = Loaded("crate", kdata::DemoGroundAndBox(0.5f, 2.0f), {0, 0, 1.5f});
        light = Point(20);
        light->params.flags |= GLightParams::kShadows;
        PlaceLight(light, {0, 0, 5});
    }
    // The ground vertex nearest to (x, y).
    int Vertex(float x, float y)
    {
        const auto* mesh = dynamic_cast<const GMesh*>(ground->GetObject());
        int best = 0;
        for (int i = 0; i < mesh->vertexCount; ++i) {
            const GVector& p = mesh->positions[i];
            const GVector& q = mesh->positions[best];
            if (std::hypot(p.x - x, p.y - y) < std::hypot(q.x - x, q.y - y)) best = i;
        }
        return best;
    }
    GNode* ground = nullptr;
    GNode* crate = nullptr;
    GLightSource* light = nullptr;
};

TEST_F(ShadowTest, TheCrateShadowsTheGroundBelowIt)
{
    calc.RunCommand("CLALL");
    const std::vector<uint8_t> lit = Copy(0, ground);
    calc.RunCommand("CLSHALL");
    const std::vector<uint8_t> shadowed = Copy(0, ground);
    ASSERT_EQ(shadowed.size(), lit.size());
    const int centre = Vertex(0, 0), corner = Vertex(4, 4);
    EXPECT_GT(lit[centre], 200);
    // Smoothing lets a little light creep in from the shadow's edge, three vertices away, and
    // a little shadow out to the corners.
    EXPECT_LT(shadowed[centre], lit[centre] / 20);
    EXPECT_LT(shadowed[centre], shadowed[Vertex(2, 0)]);
    EXPECT_LT(shadowed[Vertex(2, 0)], shadowed[Vertex(4, 0)]);
    EXPECT_GE(shadowed[corner], lit[corner] * 3 / 4);
    for (size_t i = 0; i < lit.size(); ++i) EXPECT_LE(shadowed[i], lit[i]) << i;
    // A light that casts no shadows is left alone by the shadow commands.
    light->params.flags &= ~GLightParams::kShadows;
    calc.RunCommand("CLSHALL");
    EXPECT_EQ(Copy(0, ground), lit);
}

TEST_F(ShadowTest, MeshesSharingAPositionShareASample)
{
    // A second square whose first vertex lies on ground vertex (1, 1), the other three elsewhere.
    GNode* square = Square("square", {1, 1, 0}, 0.5f);
    calc.RebuildLinks();
    calc.CalcLight(calc.Light(0), 1, 1);
    const GShadowGraph& g = calc.ShadowGraph();
    const int slotSquare = g.slots[Find(0, square)->firstSlot];
    const int slotGround = g.slots[Find(0, ground)->firstSlot + Vertex(1, 1)];
    EXPECT_EQ(slotSquare, slotGround);
    EXPECT_NE(g.slots[Find(0, square)->firstSlot + 3], slotGround);
    // Both vertices face the light alike, so the same factor gives the same byte.
    EXPECT_EQ(Bytes(0, square)[0], Bytes(0, ground)[Vertex(1, 1)]);
}

} // namespace
