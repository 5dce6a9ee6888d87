#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

// The platform socket files keep their system handles here and hand out small positive numbers:
// a Windows SOCKET does not fit the game's 32-bit socket fields, and a POSIX descriptor can be 0,
// which the game reads as "no socket".
namespace sys {

class SocketTable {
public:
    static constexpr intptr_t kNone = -1;

    int Add(intptr_t native)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i] == kNone) {
                m_slots[i] = native;
                return static_cast<int>(i) + 1;
            }
        m_slots.push_back(native);
        return static_cast<int>(m_slots.size());
    }
    // The system handle of a game socket, kNone when the number is not an open socket.
    intptr_t Get(int socket)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (socket <= 0 || static_cast<size_t>(socket) > m_slots.size()) return kNone;
        return m_slots[static_cast<size_t>(socket) - 1];
    }
    intptr_t Remove(int socket)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (socket <= 0 || static_cast<size_t>(socket) > m_slots.size()) return kNone;
        intptr_t native = m_slots[static_cast<size_t>(socket) - 1];
        m_slots[static_cast<size_t>(socket) - 1] = kNone;
        return native;
    }

private:
    std::mutex m_lock;
    std::vector<intptr_t> m_slots;
};

} // namespace sys
