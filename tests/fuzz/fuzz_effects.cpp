// Strip effect records as a library chunk holds them: the first byte picks the type (shock ring,
// trail, ribbon, flag), the rest is the stream its Load reads. Whatever the record holds (counts,
// widths, lifetimes, NaNs, unterminated names), a loaded effect must bind, follow its moving node,
// draw, clone and leave the live list without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/GRend.h"
#include "world/GChunkFactory.h"
#include "world/GChunkStream.h"
#include "world/GView.h"
#include "world/GNode.h"
#include "world/GWorld.h"
#include "world/fx/GEffect.h"

namespace {

class RecordingRend : public GRend {
public:
    RecordingRend() : GRend(nullptr) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const int kTypes[] = {kObjShockRing, kObjTrail, kObjRibbon, kObjFlag};
    static RecordingRend rend;
    rend.ResetQueues();

    float now = 0.0f;
    GWorld world;
    GWorldContext& app = world.context;
    app.rend = &rend;
    app.simClock = &now;
    GView* view = world.AddView(nullptr);
    view->Update(0.0f, 1000.0f);
    {
        GNode node(&app);
        node.world = IdentityMatrix34();
        std::unique_ptr<GObject> object(chunkfactory::Create(kTypes[data[0] & 3], &app));
        if (!object) __builtin_trap();
        GChunkStream stream(std::vector<uint8_t>(data + 1, data + size));
        if (!object->Load(stream)) return 0;
        auto* effect = static_cast<GEffect*>(object.get());
        effect->BindResources(&node);
        for (int frame = 0; frame < 40; ++frame) {
            now += frame == 20 ? 5.0f : 0.03f;
            node.world.t = {static_cast<float>(frame), 0.5f * static_cast<float>(frame % 3), 0.0f};
            for (GEffect* e = app.liveEffects; e; e = e->nextLive) e->Update();
            effect->Draw(view, &node);
        }
        std::unique_ptr<GObject> copy(object->Clone());
        if (static_cast<GEffect&>(*copy).effectNode) __builtin_trap();
        copy->BindResources(&node);
        static_cast<GEffect&>(*copy).Update();
        copy->Draw(view, &node);
        copy.reset();
        object.reset();
        if (app.liveEffects) __builtin_trap();
    }
    return 0;
}
