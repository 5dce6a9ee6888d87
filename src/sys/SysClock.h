#pragma once
#include <cstdint>

namespace sys {

// Milliseconds since the program started; 64 bits, so nothing wraps however long the game runs.
uint64_t Milliseconds();

// Millisecond timer resolution for the whole run (a no-op where the clock is always precise).
void BeginTimerPeriod();
void EndTimerPeriod();

void SleepMs(unsigned ms);

// Processor time the program has used so far (all threads, user and system).
uint64_t ProcessCpuMilliseconds();

// The operating system's id of this process.
uint32_t ProcessId();

} // namespace sys
