// Mesh records as a library chunk holds them, after one byte that picks the renderer's colour
// format (bit 0) and environment mapping (bit 1). Whatever the bytes, a loaded mesh must bind,
// light, fade and queue its patches for two nodes, cull them through its part tree, and answer
// segment tests, segment and wheel queries and shadow volumes without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "FuzzSupport.h"
#include "core/GStream.h"
#include "render/GRend.h"
#include "sys/SysMessageBox.h"
#include "world/GNode.h"
#include "world/GSegment.h"
#include "world/GShadow.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

namespace {

class FuzzRend : public GRend {
public:
    FuzzRend(int floats, int env) : GRend(nullptr)
    {
        settings.floatColour = floats;
        settings.env = env;
        settings.damage = 1;
    }
};

void Queries(GMesh& mesh, GNode& node)
{
    GSegment segment;
    // The segment falls from z = 50 to z = -50 on a slight slant, crossing z = 0 at (0.125,
    // 0.375).
    segment.Set({0.5f, 0.25f, 50.0f}, {-0.25f, 0.5f, -50.0f});
    mesh.TestSegment(&node, segment);
    GCollisionQuery down;
    down.segment = segment;
    down.bestNumerator = 1e11f;
    mesh.Collide(&node, down);
    GCollisionQuery wheel;
    // This kind is described by three points, a radius and a half width, so the segment keeps its
    // defaults.
    wheel.kind = GCollisionQuery::kWheel;
    wheel.point0 = {0.0f, 0.0f, 0.25f};
    wheel.point1 = {0.0f, 0.0f, 1.0f};
    wheel.point2 = {1.0f, 0.0f, 0.0f};
    wheel.radius = 0.5f;
    wheel.halfWidth = 0.25f;
    mesh.Collide(&node, wheel);
    // The braces zero the whole volume, so the loop below sets one component per plane: x of
    // normal 0, y of normal 1 and z of normal 2.
    GShadowVolume volume{};
    for (int i = 0; i < 3; ++i) {
        (&volume.planeNormals[i].x)[i] = i == 2 ? -0.05f : 0.05f;
        volume.planeDistances[i] = 0.5f;
    }
    volume.directions[2] = {0.0f, 0.0f, -0.05f};
    GVector corners[8];
    // Bits 0, 1 and 2 of the index choose x, y and z, with z reversed: corner 5 is (10, -10, -10),
    // and the first four corners lie at z = 10.
    for (int c = 0; c < 8; ++c)
        corners[c] = {c & 1 ? 10.0f : -10.0f, c & 2 ? 10.0f : -10.0f, c & 4 ? -10.0f : 10.0f};
    mesh.ReceiveShadow(volume, corners, &node);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    sys::SetMessageBoxSink([](const sys::MessageBoxRequest&) { return sys::kIdOk; });
    FILE* in = fuzzsupport::PayloadFile(data + 1, size - 1);
    if (!in) return 0;
    GFileStream stream;
    stream.Attach(in);

    // A first byte of 2 gives integer colour with environment mapping on; the higher bits have no
    // effect.
    FuzzRend rend(data[0] & 1, (data[0] >> 1) & 1);
    GWorldContext context;
    context.rend = &rend;
    GShadow shadow;
    context.shadow = &shadow;
    float switches[kSwitchCount] = {};
    switches[kSwitchHi] = 1.0f;
    context.switches = switches;
    context.mesh.SetFadeDistance(0.5f, 100.0f);
    GNode light(&context);
    // Reports a single light whatever the node, with a direction of unit length (0.36 + 0.64 = 1).
    // It hands out the address of the local light node, which has to outlive the calls below.
    context.mesh.pickLights = [&](GNode*, GPickedLight* out, int) {
        out[0] = {&light, {0.0f, 0.6f, 0.8f}, 1.0f};
        return 1;
    };
    auto* mesh = new GMesh(&context);
    // This reference keeps the mesh alive when each node of the loop goes out of scope; the
    // Release near the end gives it back.
    mesh->Retain();
    if (mesh->Load(stream)) {
        GView view(&context);
        view.SetPosition(1.0f, 2.0f, 3.0f);
        rend.ResetQueues();
        // Each pass uses a new node with the same mesh, so the second one meets whatever state the
        // first left in it, under another material set.
        for (int16_t set : {int16_t(-1), int16_t(7)}) {
            GNode node(&context);
            node.SetObject(mesh);
            node.materialSet = set;
            node.fade = 0.5f;
            mesh->BindResources(&node);
            mesh->ApplyAmbient(&node);
            mesh->CalcLights(&view, &node);
            // The repeat runs on the lighting state that the first call left behind.
            mesh->CalcLights(&view, &node);
            mesh->CullParts(&view, 0x3F, &node);
            mesh->Draw(&view, &node);
            Queries(*mesh, node);
            mesh->RefreshRenderSettings(&node);
            mesh->ReleaseDeviceResources(&node);
        }
        if (mesh->HasCollision() && static_cast<int32_t>(mesh->tree.size()) != mesh->treeSize) __builtin_trap();
    }
    // Cloning happens even when Load failed, so it must also cope with a partly read mesh. The
    // copy outlives this function's reference to the original.
    std::unique_ptr<GObject> copy(mesh->Clone());
    if (copy->GetType() != kObjMesh) __builtin_trap();
    mesh->Release();
    sys::SetMessageBoxSink({});
    return 0;
}
