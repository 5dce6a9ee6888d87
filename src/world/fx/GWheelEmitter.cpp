/*
 * Selects the particle block that matches the ground under a wheel before the base emitter runs
 * its update. The contact is filled in from outside and read on each Update, and the emitter kind
 * decides which block is taken and whether the contact also drives the emit flag.
 */
#include "world/fx/GWheelEmitter.h"

#include "world/GWorldContext.h"

namespace {

GGroundParticles* Ground(const GWorldContext* app) { return app ? app->fx.ground : nullptr; }

} // namespace

GWheelEmitter::GWheelEmitter(GWorldContext* application) : GEmitter(application)
{
    if (GGroundParticles* ground = Ground(app)) particleParams = ground->ParticleBlock(0, GGroundParticles::kSmoke);
}

GObject* GWheelEmitter::Clone() const
{
    auto* copy = new GWheelEmitter(app);
    copy->CopyFrom(*this);
    copy->contact = contact;
    return copy;
}

void GWheelEmitter::Update()
{
    GGroundParticles* ground = Ground(app);
    // The truck maps materials of 25 and above to 0; so does the emitter, whoever filled it.
    const int material = contact.material < GGroundParticles::kMaterialCount ? contact.material : 0;
    // Contact replaces just the emit bit of the stone and spark kinds; their other flags survive,
    // and the smoke kind's flags are left alone.
    const uint32_t emit = contact.inContact ? GEmitterParams::kFlagEmit : 0u;
    switch (params.kind) {
    case kEmitSmoke:
        if (ground) particleParams = ground->ParticleBlock(material, GGroundParticles::kSmoke);
        break;
    case kEmitStone:
        if (ground) particleParams = ground->ParticleBlock(material, GGroundParticles::kStone);
        params.flags = (params.flags & ~GEmitterParams::kFlagEmit) | emit;
        break;
    case kEmitSpark:
        if (ground) particleParams = ground->ParticleBlock(material, GGroundParticles::kSpark);
        params.flags = (params.flags & ~GEmitterParams::kFlagEmit) | emit;
        break;
    default: break;
    }
    // Runs last, so that the base update sees this step's block and emit flag.
    GEmitter::Update();
}
