#pragma once

// The application message queue: immediate ring, delayed pool, priority slot.
class GMessageQueue {
public:
    GMessageQueue() = default;
    ~GMessageQueue() = default;
    GMessageQueue(const GMessageQueue&) = delete;
    GMessageQueue& operator=(const GMessageQueue&) = delete;
};
