/*
 * Resolves the context's fallbacks: an unset clock reads the system's milliseconds, and a missing
 * rigid-body world yields the earth's gravity.
 */
#include "world/GWorldContext.h"

#include "sys/SysClock.h"
#include "world/CControl.h"
#include "world/light/GLightSource.h"

uint64_t GWorldContext::NowMs() const { return clockMs ? clockMs() : sys::Milliseconds(); }

float GWorldContext::GravityZ() const
{
    return physics ? physics->Gravity().z : GPhysicsWorld::kEarthGravityZ;
}

GObject* MakeLightSourceOf(GObject& emitter) { return GLightSource::FromEmitter(emitter); }
