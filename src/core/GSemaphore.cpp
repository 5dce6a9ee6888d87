/*
 * Keeps the count as a flag under a mutex; Release sets it and wakes one thread blocked in Wait.
 */
#include "core/GSemaphore.h"

void GSemaphore::Wait()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_freed.wait(hold, [this] { return m_available; });
    m_available = false;
}

int GSemaphore::Release()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_available) return 0;
        m_available = true;
    }
    m_freed.notify_one();
    return 1;
}
