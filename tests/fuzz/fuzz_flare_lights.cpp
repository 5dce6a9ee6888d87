// Payloads of the bright-point objects as a library chunk holds them: the first byte picks the
// type (fading light, point light, billboard light), the rest is its payload. Whatever the bytes,
// a loaded object must draw, clone and have its flares checked and drawn without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/GRend.h"
#include "world/GChunkStream.h"
#include "world/GNode.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/light/GFlareLights.h"

namespace {

// The base renderer: it queues and binds, and draws nowhere.
class QuietRend : public GRend {
public:
    QuietRend() : GRend(nullptr) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    QuietRend rend;
    rend.ReadConfig(1);
    float clock = 0.0f;
    GWorld world;
    world.context.rend = &rend;
    world.context.simClock = &clock;
    world.InitFlares();
    GObject* obj = nullptr;
    switch (data[0] % 3) {
    case 0: obj = new GFadingLight(&world.context); break;
    case 1: obj = new GPointLight(&world.context); break;
    default: obj = new GBillboardLight(&world.context); break;
    }
    GChunkStream stream(std::vector<uint8_t>(data + 1, data + size));
    if (!obj->Load(stream)) {
        obj->Release();
        return 0;
    }
    obj->BindResources(nullptr);
    GView* view = world.AddView(nullptr);
    auto* root = new GNode(&world.context);
    root->SetObject(obj);
    world.AddRoot(root);
    root->PlaceObjects(nullptr, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        clock += 0.02f;
        view->Apply();
        // The light at a distance that sweeps through the fading range.
        Matrix34 m = IdentityMatrix34();
        m.t = {0.0f, 0.0f, -80.0f * frame};
        rend.ClearMatrixStack();
        rend.PushMatrix(m, 0);
        root->matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
        obj->Animate(view, root);
        obj->Draw(view, root);
        world.RenderLF(view);
    }
    std::unique_ptr<GObject> copy(obj->Clone());
    if (copy->GetType() != obj->GetType()) __builtin_trap();
    return 0;
}
