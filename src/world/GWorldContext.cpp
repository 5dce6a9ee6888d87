#include "world/GWorldContext.h"

#include "sys/SysClock.h"
#include "world/light/GLightSource.h"

uint64_t GWorldContext::NowMs() const { return clockMs ? clockMs() : sys::Milliseconds(); }

GObject* MakeLightSourceOf(GObject& emitter) { return GLightSource::FromEmitter(emitter); }
