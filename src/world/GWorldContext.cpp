#include "world/GWorldContext.h"

#include "sys/SysClock.h"

uint64_t GWorldContext::NowMs() const { return clockMs ? clockMs() : sys::Milliseconds(); }
