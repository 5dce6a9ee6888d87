/*
 * Read overwrites platform and memory with fresh values from sys.
 */
#include "core/GOsInfo.h"

void GOsInfo::Read()
{
    platform = sys::OsPlatform();
    memory = sys::ReadMemoryStatus();
}
