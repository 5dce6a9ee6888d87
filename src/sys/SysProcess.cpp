/*
 * Polls the thread count; an unknown count of 0 passes as single.
 */
#include "sys/SysProcess.h"

#include "sys/SysClock.h"

namespace sys {

bool AwaitSingleThread(int maxMs)
{
    for (int waited = 0; ThreadCount() > 1; waited += 5) {
        if (waited >= maxMs) return false;
        SleepMs(5);
    }
    return true;
}

} // namespace sys
