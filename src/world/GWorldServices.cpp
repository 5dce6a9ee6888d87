/*
 * Reads milliseconds from clockMs when one is set, otherwise from the system.
 */
#include "world/GWorldServices.h"

#include "sys/SysClock.h"

uint64_t GWorldServices::NowMs() const { return clockMs ? clockMs() : sys::Milliseconds(); }
