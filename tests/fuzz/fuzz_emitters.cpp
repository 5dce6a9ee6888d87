// Emitter records as a library chunk holds them: the first byte picks the emitter base (the
// 48-byte record) or a placed emitter (the record and its 224-byte particle block), the rest is
// the stream its Load reads. Whatever the record holds (kinds, sizes, rates, NaNs), a loaded
// emitter must emit, move, draw, clone and leave its list without a fault, and give every
// particle back to the pool.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/GRend.h"
#include "world/GChunkStream.h"
#include "world/GSegment.h"
#include "world/GWorld.h"
#include "world/fx/GParticlePool.h"
#include "world/fx/GPlacedEmitter.h"

namespace {

class DrawingRend : public GRend {
public:
    DrawingRend() : GRend(nullptr) { settings.particlesActive = 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static DrawingRend rend;
    rend.ResetQueues();

    GParticlePool pool;
    float now = 0.0f;
    {
        GWorld world;
        GWorldContext& app = world.context;
        app.rend = &rend;
        app.fx.pool = &pool;
        app.fx.simClock = [&now] { return now; };
        app.fx.timeSeed = [] { return 1u; };
        // Flat ground at z = 0.
        app.fx.collideQuery = [](GCollisionQuery& q) {
            if (q.segment.start.z >= 0.0f && q.segment.end.z < 0.0f) {
                q.hit = 1;
                q.normal = {0.0f, 0.0f, 1.0f};
                q.planeDistance = 0.0f;
                q.bestNumerator = q.segment.start.z;
                q.bestDenominator = q.segment.start.z - q.segment.end.z;
            }
        };
        GView* view = world.AddView(nullptr);
        view->Update(0.0f, 1000.0f);

        std::unique_ptr<GEmitter> emitter;
        if (data[0] & 1)
            emitter = std::make_unique<GPlacedEmitter>(&app);
        else
            emitter = std::make_unique<GEmitter>(&app);
        GChunkStream stream(std::vector<uint8_t>(data + 1, data + size));
        if (!emitter->Load(stream)) return 0;
        if (auto* placed = dynamic_cast<GPlacedEmitter*>(emitter.get())) {
            GMaterialDesc sprite;
            placed->block.material = rend.RegisterMaterial(&sprite);
        } else {
            static GParticleParams shared;
            emitter->particleParams = &shared;
            shared.material = -1;
        }
        Matrix34 m = IdentityMatrix34();
        m.t = {0.0f, 5.0f, 1.0f};
        emitter->SetMatrix(m);
        emitter->Place();
        emitter->Place();
        if (app.liveEmitters != emitter.get() || emitter->nextLive) __builtin_trap();
        for (int frame = 0; frame < 12; ++frame) {
            now += frame == 5 ? 3.0f : 0.05f;
            emitter->Update();
            emitter->DrawParticles(view);
        }
        std::unique_ptr<GObject> copy(emitter->Clone());
        if (static_cast<GEmitter&>(*copy).firstParticle) __builtin_trap();
        emitter.reset();
        if (app.liveEmitters) __builtin_trap();
    }
    if (pool.FreeCount() != pool.Used()) __builtin_trap();
    return 0;
}
