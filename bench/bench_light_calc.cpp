// Vertex colours of the static lights: 50,000 vertices (five meshes of 10,000) lit by 8 point
// lights, each with an intensity byte per vertex. UploadColors rebuilds every colour from the
// ambient colour and the lights (target: 10 ms or less); one animated light over 10,000 vertices
// changes its level every frame and UpdateLightColors applies it (target: 0.5 ms or less). Both
// with float colours and with byte colours.
//
// The calculation itself ("CLALL", "CLSHALL"): four hilly terrains of 13,689 vertices (54,756)
// with collision triangles, every one reached by 8 point lights (targets: 0.5 s without shadows,
// 15 s with them, where every distinct vertex position sends its two rays through the world).
#include <benchmark/benchmark.h>

#include <cmath>

#include <memory>
#include <vector>

#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightSource.h"
#include "world/mesh/GMesh.h"
#include "BenchMeshes.h"
#include "kdata/KMeshWriter.h"

namespace {

class BenchRend : public GRend {
public:
    explicit BenchRend(int floats) : GRend(nullptr) { settings.floatColour = floats; }
};

struct Scene {
    static constexpr int kMeshes = 5;
    static constexpr int kVertices = 10000;
    static constexpr int kLights = 8;

    // animated: the first light pulses and reaches the first mesh only.
    Scene(int floats, bool animated) : rend(floats)
    {
        world.context.rend = &rend;
        world.context.lightCalc = &calc;
        calc.SetApp(&world.context);
        world.AddView(nullptr);
        for (int m = 0; m < kMeshes; ++m) {
            auto* node = new GNode(&world.context);
            node->SetName("mesh");
            Matrix34 at = IdentityMatrix34();
            at.t = {static_cast<float>(animated && m > 0 ? 1000 : m), 0.0f, 0.0f};
            node->SetLocalMatrix(at);
            auto* mesh = new GMesh(&world.context);
            mesh->vertexCount = kVertices;
            node->SetObject(mesh);
            world.AddRoot(node);
        }
        uint32_t seed = 1;
        for (int l = 0; l < kLights; ++l) {
            auto* light = new GLightSource(&world.context);
            light->params.near = 1.0f;
            light->params.far = 50.0f;
            light->params.intensity = 0.3f;
            light->params.colour[0] = 1.0f;
            light->params.colour[1] = 0.8f;
            light->params.colour[2] = 0.6f;
            if (animated && l == 0) light->anim.kind = kAnimSine;
            light->Prepare();
            auto* node = new GNode(&world.context);
            node->SetName("light");
            Matrix34 at = IdentityMatrix34();
            at.t = {0.0f, static_cast<float>(l), 2.0f};
            node->SetLocalMatrix(at);
            node->SetObject(light);
            world.AddRoot(node);
            node->PlaceObjects(nullptr, nullptr);
        }
        calc.RebuildLinks();
        for (int l = 0; l < calc.LightCount(); ++l)
            for (GLitMesh* lit = calc.Light(l).meshes; lit; lit = lit->next) {
                lit->buffer = calc.GetBuffer(kVertices);
                for (int v = 0; v < kVertices; ++v) {
                    seed = seed * 214013u + 2531011u;
                    lit->buffer->data[v] = static_cast<uint8_t>(seed >> 16);
                }
            }
        calc.UploadColors();
    }

    BenchRend rend;
    GLightCalc calc;
    GWorld world;
};

void BM_UploadColors(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), false);
    for (auto _ : state) scene.calc.UploadColors();
    state.SetLabel(state.range(0) ? "float colours" : "byte colours");
}
BENCHMARK(BM_UploadColors)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_AnimatedLight(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), true);
    float level = 1.0f;
    for (auto _ : state) {
        level = level > 0.5f ? 0.25f : 0.75f;
        scene.calc.NoteLevel(0, level);
        scene.calc.UpdateLightColors(nullptr);
    }
    state.SetLabel(state.range(0) ? "float colours" : "byte colours");
}
BENCHMARK(BM_AnimatedLight)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Terrains in a 2 x 2 square under 8 shadow-casting point lights.
struct CalcScene {
    static constexpr int kCells = 104;
    static constexpr float kCellSize = 0.5f;

    CalcScene() : rend(0)
    {
        world.context.rend = &rend;
        world.context.lightCalc = &calc;
        calc.SetApp(&world.context);
        world.AddView(nullptr);
        const kdata::KMeshDesc desc = kdata::PatchedTerrain(kCells, kCellSize, 8, [](float x, float y) {
            return 1.5f * std::sin(0.35f * x) * std::cos(0.27f * y);
        });
        int loaded = 0;
        GMesh* mesh = LoadBenchMesh(&world.context, kdata::MeshPayload(desc), "light-terrain", loaded);
        vertices += PlaceTerrainSquare(world, mesh, kCells * kCellSize, "terrain");
        mesh->Release();
        ok = loaded != 0;
        for (int l = 0; l < Scene::kLights; ++l) {
            auto* light = new GLightSource(&world.context);
            light->params.flags = GLightParams::kShadows;   // a point light (shape 0)
            light->params.near = 5.0f;
            light->params.far = 150.0f;
            light->params.intensity = 0.4f;
            light->Prepare();
            auto* node = new GNode(&world.context);
            node->SetName("light");
            Matrix34 at = IdentityMatrix34();
            at.t = {(l % 4 - 1.5f) * 20.0f, (l / 4 - 0.5f) * 30.0f, 12.0f};
            node->SetLocalMatrix(at);
            node->SetObject(light);
            world.AddRoot(node);
            node->PlaceObjects(nullptr, nullptr);
        }
    }

    BenchRend rend;
    GLightCalc calc;
    GWorld world;
    int vertices = 0;
    bool ok = false;
};

void BM_CalcLights(benchmark::State& state)
{
    CalcScene scene;
    if (!scene.ok) {
        state.SkipWithError("the terrain did not load");
        return;
    }
    const int shadows = static_cast<int>(state.range(0));
    for (auto _ : state) scene.calc.Calc(1, shadows);
    // How many meshes kept bytes, and their mean byte (lower with shadows: the hills shade).
    int buffers = 0;
    double sum = 0.0;
    for (int l = 0; l < scene.calc.LightCount(); ++l)
        for (GLitMesh* lit = scene.calc.Light(l).meshes; lit; lit = lit->next) {
            if (!lit->buffer) continue;
            ++buffers;
            for (int v = 0; v < scene.vertices / 4; ++v) sum += lit->buffer->data[v];
        }
    state.counters["vertices"] = scene.vertices;
    state.counters["lit meshes"] = buffers;
    state.counters["mean byte"] = buffers ? sum / (buffers * (scene.vertices / 4.0)) : 0.0;
    state.SetLabel(shadows ? "with shadows" : "without shadows");
}
BENCHMARK(BM_CalcLights)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcLights)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
