#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/GSemaphore.h"

// One application message, copied by value. Arguments are pointer-sized: some messages carry the
// address of a widget or plane.
struct GMessage {
    int id = 0;
    int word = 0;        // 0, but for a pointer move that says where (kMsgPointerAt)
    uint8_t flag = 0;    // bits: kMsgObjectArg, kMsgPointerAt, kMsgLasting (below)
    intptr_t arg1 = 0;
    intptr_t arg2 = 0;
};

// Flag bit: argument 1 is the address of a widget or plane. Such messages are dropped when that
// object is destroyed (GMessageQueue::PurgeObject), so a handler never reaches a dead object.
constexpr uint8_t kMsgObjectArg = 0x01;

// Flag bit of a pointer move (110) on a platform whose mouse reports where the system pointer
// stands: the word holds that place, x in its low and y in its high 16 bits (signed), and the
// drawn pointer goes there rather than adding up the movement.
constexpr uint8_t kMsgPointerAt = 0x02;
inline int PointerAtWord(int x, int y)
{
    return static_cast<int>((static_cast<uint32_t>(x) & 0xFFFFu) | (static_cast<uint32_t>(y) << 16));
}
inline int PointerAtX(const GMessage& m) { return static_cast<int16_t>(m.word & 0xFFFF); }
inline int PointerAtY(const GMessage& m) { return static_cast<int16_t>((static_cast<uint32_t>(m.word) >> 16) & 0xFFFF); }

// Flag bit of a message that outlives the mode it was posted in: Clear keeps it, so the next
// menu or race handles it. For news the player must be told whenever it comes (a network
// session that this computer is no longer in), where a mode's start or end empties the queue.
constexpr uint8_t kMsgLasting = 0x04;

// The message the mouse pointer posts when it takes over from the system cursor; it has the
// queue's one priority slot.
constexpr int kMsgPriority = 108;

// The application's message queue: a ring of immediate messages, a pool of delayed messages
// ordered by due time and one priority slot. It is the one object two threads use (the main
// thread and the music thread), so every operation holds the queue's semaphore for its whole run.
class GMessageQueue {
public:
    // Milliseconds on the game's 64-bit clock; tests install their own.
    using Clock = std::function<uint64_t()>;

    GMessageQueue();
    virtual ~GMessageQueue();
    GMessageQueue(const GMessageQueue&) = delete;
    GMessageQueue& operator=(const GMessageQueue&) = delete;

    // Immediate messages. Push puts id 108 into the priority slot (replacing what is there) and
    // appends every other id to the ring, which grows rather than lose a message. Both give 1.
    int Post(int id, intptr_t arg1 = 0, intptr_t arg2 = 0);
    int PostObject(int id, const void* object, intptr_t arg2 = 0);
    int PostLasting(int id, intptr_t arg1 = 0, intptr_t arg2 = 0);
    int Push(const GMessage& message);

    // Delayed messages: due at now + delay. A delay of 0 posts at once.
    int PostDelayed(int id, uint32_t delayMs, intptr_t arg1 = 0, intptr_t arg2 = 0);
    int PushDelayed(const GMessage& message, uint32_t delayMs);

    // The next message: the priority slot, then the earliest due delayed message (ties in the
    // order they were posted), then the oldest immediate one. 1 when one was found, else 0.
    int Get(GMessage& out);
    int Peek(GMessage& out);
    // Removes the delayed message with the earliest due time, due or not.
    int TakeDue(GMessage& out);
    // Removes the oldest immediate message with that id (108: empties the priority slot).
    int TakeFirst(GMessage& out, int id);
    // Removes every immediate message with that id, keeping the order of the rest.
    void RemoveAll(int id);
    // Drops every delayed message with that id.
    void CancelDelayed(int id);
    // Moves every delayed message later, by the time the window spent inactive.
    void DelayPending(uint64_t ms);
    // Drops every message, immediate, delayed or priority, whose argument 1 names the object.
    void PurgeObject(const void* object);
    // Drops every message but the lasting ones (kMsgLasting), which keep their order.
    void Clear();
    // Moves the waiting lasting messages behind the others, in their order: a mode that opens its
    // first screen by a message it posted has that screen when they come.
    void RequeueLasting();

    // An empty clock restores the game clock (sys::Milliseconds).
    void SetClock(Clock clock);

    int RingCapacity();
    int DelayedCapacity();
    int PendingDelayed();

private:
    struct DelayedRecord {
        GMessage message;
        uint64_t due = 0;
        uint64_t sequence = 0;   // posting order, so equal due times keep their order
        int next = -1;           // free-list link
        bool used = false;
    };

    uint64_t Now() const;
    void AppendToRing(const GMessage& message);
    template <class Keep> int RemoveFromRing(Keep keep, bool firstOnly, GMessage* out);
    void StoreDelayed(const GMessage& message, uint64_t due);
    void FreeDelayed(int index);
    void FindEarliest();
    bool TakeDueLocked(GMessage& out);

    GSemaphore m_lock;
    Clock m_clock;

    std::vector<GMessage> m_ring;
    int m_read = 0;
    int m_write = 0;

    std::vector<DelayedRecord> m_pool;
    int m_pending = 0;
    uint64_t m_earliestDue = UINT64_MAX;
    int m_earliest = -1;
    int m_freeHead = -1;
    int m_highWater = 0;
    uint64_t m_nextSequence = 0;

    GMessage m_priority;
    bool m_priorityFull = false;
};
