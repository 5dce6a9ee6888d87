// Vertex colours of the static lights: 50,000 vertices (five meshes of 10,000) lit by 8 point
// lights, each with an intensity byte per vertex. UploadColors rebuilds every colour from the
// ambient colour and the lights (target: 10 ms or less); one animated light over 10,000 vertices
// changes its level every frame and UpdateLightColors applies it (target: 0.5 ms or less). Both
// with float colours and with byte colours.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightSource.h"
#include "world/mesh/GMesh.h"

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

} // namespace

BENCHMARK_MAIN();
