#pragma once
#include <condition_variable>
#include <mutex>

// A binary semaphore (initial and maximum count 1) waited for without time-out. The message queue,
// the dirty rectangles and the on-screen message list each guard their operations with one.
// Unlike a mutex it may be released by another thread than the one that took it.
class GSemaphore {
public:
    GSemaphore() = default;
    GSemaphore(const GSemaphore&) = delete;
    GSemaphore& operator=(const GSemaphore&) = delete;

    // Waits until the count is 1, then takes it.
    void Wait();
    // Gives the count back: 1, or 0 when it was not taken (the count never exceeds 1).
    int Release();

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    bool m_available = true;
};

// Holds a semaphore for one scope.
class GSemaphoreHold {
public:
    explicit GSemaphoreHold(GSemaphore& semaphore) : m_semaphore(semaphore) { m_semaphore.Wait(); }
    ~GSemaphoreHold() { m_semaphore.Release(); }
    GSemaphoreHold(const GSemaphoreHold&) = delete;
    GSemaphoreHold& operator=(const GSemaphoreHold&) = delete;

private:
    GSemaphore& m_semaphore;
};
