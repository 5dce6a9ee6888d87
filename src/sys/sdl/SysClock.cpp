/*
 * Gives elapsed time from the monotonic clock, counted from a start point taken when the program's
 * statics are set up, along with the process's CPU time, a sleep and the process id.
 */
#include "sys/SysClock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include <unistd.h>

namespace sys {
namespace {
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
}

uint64_t Milliseconds()
{
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The monotonic clock is already precise to the millisecond.
void BeginTimerPeriod() {}
void EndTimerPeriod() {}

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t ProcessCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds are both brought to whole milliseconds, the rest dropped: 2 s and
    // 345678901 ns give 2345.
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

} // namespace sys

namespace sys {

uint32_t ProcessId()
{
    return static_cast<uint32_t>(getpid());
}

} // namespace sys
