#include "sys/SysInstance.h"

#include <windows.h>

namespace sys {

struct InstanceLock {
    HANDLE mutex;
};

// A named mutex, created initially owned; when it already existed another copy is running.
InstanceLock* AcquireInstanceLock(const char* name)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    if (!mutex) return nullptr;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return new InstanceLock{mutex};
}

void ReleaseInstanceLock(InstanceLock* lock)
{
    if (!lock) return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    delete lock;
}

} // namespace sys
