/*
 * Gives a 64-bit millisecond clock that starts at 0 on its first call, plus timer resolution,
 * sleep and process figures. The clock's state is shared by all threads under one lock.
 */
#include "sys/SysClock.h"

#include <windows.h>
#include <mmsystem.h>
#include <mutex>

namespace sys {
namespace {

// timeGetTime wraps after 49 days; widen it to 64 bits counted from the first call.
std::mutex g_clockLock;
DWORD g_last = 0;
uint64_t g_high = 0;
bool g_started = false;
DWORD g_origin = 0;

} // namespace

uint64_t Milliseconds()
{
    std::lock_guard<std::mutex> hold(g_clockLock);
    DWORD now = timeGetTime();
    if (!g_started) {
        g_started = true;
        g_origin = now;
        g_last = now;
    }
    // A smaller reading means the counter wrapped: after 0xFFFFFFF0, a reading of 0x10 adds 2^32
    // and the result advances by 32. Calls must come more often than the wrap period, or a wrap
    // goes unnoticed.
    if (now < g_last) g_high += 0x100000000ull;
    g_last = now;
    return g_high + now - g_origin;
}

void BeginTimerPeriod() { timeBeginPeriod(1); }
void EndTimerPeriod() { timeEndPeriod(1); }

void SleepMs(unsigned ms) { Sleep(ms); }

uint64_t ProcessCpuMilliseconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10000;   // 100-nanosecond units
}

} // namespace sys

namespace sys {

uint32_t ProcessId()
{
    return static_cast<uint32_t>(GetCurrentProcessId());
}

} // namespace sys
