// The light cache reader against a small level: two lights and three lit meshes. Whatever the
// bytes, reading must end without a fault and leave only buffers the meshes can hold.
#include <cstddef>
#include <cstdint>

#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightSource.h"
#include "world/mesh/GMesh.h"

namespace {

// The returned pointer is for hanging an object on the node afterwards; the world already holds
// the node as a root by then.
GNode* Root(GWorld& world, const char* name, const GVector& at)
{
    auto* n = new GNode(&world.context);
    n->SetName(name);
    Matrix34 m = IdentityMatrix34();
    m.t = at;
    n->SetLocalMatrix(m);
    world.AddRoot(n);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared before the world, so it is destroyed after it and the context's pointer to it stays
    // valid while the world goes.
    GLightCalc calc;
    GWorld world;
    world.context.lightCalc = &calc;
    calc.SetApp(&world.context);
    const char* names[] = {"wall", "floor", "post"};
    for (int i = 0; i < 3; ++i) {
        GNode* n = Root(world, names[i], {static_cast<float>(i), 0.0f, 0.0f});
        auto* mesh = new GMesh(&world.context);
        // The wall gets 2 vertices, the floor 3 and the post 4, so a buffer length that fits one
        // mesh can be too short for another.
        mesh->vertexCount = 2 + i;
        n->SetObject(mesh);
    }
    for (int i = 0; i < 2; ++i) {
        auto* s = new GLightSource(&world.context);
        s->params.far = 50.0f;
        s->params.intensity = 1.0f;
        s->Prepare();
        // Both lights carry the same name and differ only in y, 0 and 1.
        GNode* n = Root(world, "light", {0.0f, static_cast<float>(i), 0.0f});
        n->SetObject(s);
        n->PlaceObjects(nullptr, nullptr);
    }
    calc.ReadCache(data, size);
    for (int l = 0; l < calc.LightCount(); ++l)
        for (GLitMesh* m = calc.Light(l).meshes; m; m = m->next) {
            // A lit mesh without a buffer passes, as does one with room to spare; a buffer of 3
            // for the 4-vertex post traps.
            const int vertices = static_cast<GMesh*>(m->node->GetObject())->vertexCount;
            if (m->buffer && m->buffer->size < vertices) __builtin_trap();
        }
    (void)calc.BuildCache();
    return 0;
}
