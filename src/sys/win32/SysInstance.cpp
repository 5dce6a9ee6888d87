#include "sys/SysInstance.h"

#include <windows.h>

namespace sys {

struct InstanceLock {
    HANDLE mutex;
};

// A named mutex, created initially owned; when it already existed another copy is running.
InstanceLock* AcquireInstanceLock(const char* name, std::string* problem)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    if (!mutex) {
        if (problem)
            *problem = std::string("the mutex \"") + name + "\" cannot be created (error " +
                       std::to_string(GetLastError()) + ")";
        return nullptr;
    }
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
