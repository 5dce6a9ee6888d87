/*
 * Keeps messages in three stores, a ring, a pool of delayed records and one priority slot, and
 * hands them out one at a time. The posting calls build a GMessage and end in Push or PushDelayed;
 * Get and Peek then try the slot, the due records and the ring in that order. The public calls
 * take m_lock, and the private helpers rely on it being held already. m_read == m_write means an
 * empty ring, and m_earliest caches the pool's next record, so code that frees records has to
 * refresh it.
 */
#include "core/GMessageQueue.h"

#include "sys/SysClock.h"

namespace {
constexpr int kRingStart = 500;
constexpr int kRingGrow = 250;
constexpr int kPoolStart = 500;
constexpr int kPoolGrow = 250;
constexpr uint64_t kNoneDue = UINT64_MAX;
} // namespace

GMessageQueue::GMessageQueue() : m_ring(kRingStart), m_pool(kPoolStart)
{
    // Paired with EndTimerPeriod in the destructor; a queue cannot be copied, so the two calls
    // stay balanced.
    sys::BeginTimerPeriod();
}

GMessageQueue::~GMessageQueue()
{
    sys::EndTimerPeriod();
}

uint64_t GMessageQueue::Now() const
{
    // Called with m_lock held, so SetClock cannot replace the clock between the test and the call.
    return m_clock ? m_clock() : sys::Milliseconds();
}

void GMessageQueue::SetClock(Clock clock)
{
    GSemaphoreHold hold(m_lock);
    m_clock = std::move(clock);
}

int GMessageQueue::Post(int id, intptr_t arg1, intptr_t arg2)
{
    GMessage message;
    message.id = id;
    message.arg1 = arg1;
    message.arg2 = arg2;
    return Push(message);
}

int GMessageQueue::PostObject(int id, const void* object, intptr_t arg2)
{
    GMessage message;
    message.id = id;
    message.flag = kMsgObjectArg;
    message.arg1 = reinterpret_cast<intptr_t>(object);
    message.arg2 = arg2;
    return Push(message);
}

int GMessageQueue::PostLasting(int id, intptr_t arg1, intptr_t arg2)
{
    GMessage message;
    message.id = id;
    message.flag = kMsgLasting;
    message.arg1 = arg1;
    message.arg2 = arg2;
    return Push(message);
}

int GMessageQueue::Push(const GMessage& message)
{
    GSemaphoreHold hold(m_lock);
    if (message.id == kMsgPriority) {
        // The slot holds one message: a second post before the first is read overwrites it.
        m_priority = message;
        m_priorityFull = true;
    } else {
        AppendToRing(message);
    }
    return 1;
}

// When the write index catches up with the read index the ring is full: it grows, the waiting
// messages are laid out again from the start in their order, and nothing is lost.
void GMessageQueue::AppendToRing(const GMessage& message)
{
    const int capacity = static_cast<int>(m_ring.size());
    m_ring[m_write] = message;
    m_write = (m_write + 1) % capacity;
    // Equal indices must go on meaning "empty", so a full ring cannot be left as it is. With 500
    // slots, the 500th waiting message brings the indices together and the ring grows to 750, with
    // m_read 0 and m_write 500.
    if (m_write != m_read) return;

    std::vector<GMessage> grown(capacity + kRingGrow);
    for (int i = 0; i < capacity; ++i)
        grown[i] = m_ring[(m_read + i) % capacity];
    m_ring.swap(grown);
    m_read = 0;
    m_write = capacity;
}

// Walks the waiting immediate messages oldest first and closes up the ones taken out. With
// firstOnly only the first match goes (copied to out).
template <class Keep>
int GMessageQueue::RemoveFromRing(Keep keep, bool firstOnly, GMessage* out)
{
    const int capacity = static_cast<int>(m_ring.size());
    int removed = 0;
    int to = m_read;
    for (int from = m_read; from != m_write; from = (from + 1) % capacity) {
        const GMessage& message = m_ring[from];
        // keep returns true for a message that stays. With firstOnly, everything after the first
        // removal stays without being asked about.
        if ((firstOnly && removed) || keep(message)) {
            // The index to never overtakes from, so a copy lands only on a slot the walk has
            // already passed.
            if (to != from) m_ring[to] = message;
            to = (to + 1) % capacity;
        } else {
            if (out && !removed) *out = message;
            ++removed;
        }
    }
    m_write = to;
    return removed;
}

int GMessageQueue::PostDelayed(int id, uint32_t delayMs, intptr_t arg1, intptr_t arg2)
{
    if (delayMs == 0) return Post(id, arg1, arg2);
    GMessage message;
    message.id = id;
    message.arg1 = arg1;
    message.arg2 = arg2;
    return PushDelayed(message, delayMs);
}

int GMessageQueue::PushDelayed(const GMessage& message, uint32_t delayMs)
{
    GSemaphoreHold hold(m_lock);
    // The clock is read under the lock. The id is not examined here, so a delayed 108 waits in the
    // pool and not in the priority slot.
    StoreDelayed(message, Now() + delayMs);
    return 1;
}

void GMessageQueue::StoreDelayed(const GMessage& message, uint64_t due)
{
    int slot;
    // Freed slots are reused before m_highWater rises. Slots at or above m_highWater are unused,
    // which lets the scans stop there.
    if (m_freeHead != -1) {
        slot = m_freeHead;
        m_freeHead = m_pool[slot].next;
    } else {
        slot = m_highWater++;
    }
    // Only a fresh slot can equal the pool size. The resize may move the records, so the reference
    // below is taken after it.
    if (slot == static_cast<int>(m_pool.size()))
        m_pool.resize(m_pool.size() + kPoolGrow);

    DelayedRecord& record = m_pool[slot];
    record.message = message;
    record.due = due;
    record.sequence = m_nextSequence++;
    record.next = -1;
    record.used = true;
    ++m_pending;
    // A later post never beats an equal due time: the older record stays the earliest.
    if (m_earliest == -1 || due < m_earliestDue) {
        m_earliestDue = due;
        m_earliest = slot;
    }
}

// Leaves m_earliest as it was; the caller runs FindEarliest or the cache may name a freed slot.
void GMessageQueue::FreeDelayed(int index)
{
    DelayedRecord& record = m_pool[index];
    record = DelayedRecord{};
    // The topmost slot lowers m_highWater instead of joining the free list, so listed slots stay
    // below the mark.
    if (index == m_highWater - 1) {
        --m_highWater;
    } else {
        record.next = m_freeHead;
        m_freeHead = index;
    }
    --m_pending;
}

// Scans the used records for the smallest due time. Reused slots break posting order, so equal
// times are settled by sequence and not by index.
void GMessageQueue::FindEarliest()
{
    m_earliestDue = kNoneDue;
    m_earliest = -1;
    for (int i = 0; i < m_highWater; ++i) {
        const DelayedRecord& record = m_pool[i];
        if (!record.used) continue;
        if (m_earliest == -1 || record.due < m_earliestDue ||
            (record.due == m_earliestDue && record.sequence < m_pool[m_earliest].sequence)) {
            m_earliestDue = record.due;
            m_earliest = i;
        }
    }
}

bool GMessageQueue::TakeDueLocked(GMessage& out)
{
    if (m_earliest == -1) return false;
    // Copied out first, because FreeDelayed resets the record.
    out = m_pool[m_earliest].message;
    FreeDelayed(m_earliest);
    FindEarliest();
    return true;
}

int GMessageQueue::Get(GMessage& out)
{
    GSemaphoreHold hold(m_lock);
    if (m_priorityFull) {
        out = m_priority;
        m_priorityFull = false;
        return 1;
    }
    // A message is due at the very millisecond it was set for. One that is due goes ahead of the
    // ring, even of older immediate messages.
    if (m_pending > 0 && Now() >= m_earliestDue) return TakeDueLocked(out) ? 1 : 0;
    if (m_read == m_write) return 0;
    out = m_ring[m_read];
    m_read = (m_read + 1) % static_cast<int>(m_ring.size());
    return 1;
}

int GMessageQueue::Peek(GMessage& out)
{
    GSemaphoreHold hold(m_lock);
    if (m_priorityFull) {
        out = m_priority;
        return 1;
    }
    if (m_pending > 0 && Now() >= m_earliestDue) {
        // Nothing is removed, so a later Get may still return another message if a priority one
        // arrives or a delayed one falls due in between.
        out = m_pool[m_earliest].message;
        return 1;
    }
    if (m_read == m_write) return 0;
    out = m_ring[m_read];
    return 1;
}

int GMessageQueue::TakeDue(GMessage& out)
{
    GSemaphoreHold hold(m_lock);
    return TakeDueLocked(out) ? 1 : 0;
}

int GMessageQueue::TakeFirst(GMessage& out, int id)
{
    GSemaphoreHold hold(m_lock);
    if (id == kMsgPriority) {
        if (!m_priorityFull) return 0;
        out = m_priority;
        m_priorityFull = false;
        return 1;
    }
    return RemoveFromRing([id](const GMessage& m) { return m.id != id; }, true, &out) ? 1 : 0;
}

void GMessageQueue::RemoveAll(int id)
{
    GSemaphoreHold hold(m_lock);
    if (id == kMsgPriority) {
        m_priorityFull = false;
        return;
    }
    RemoveFromRing([id](const GMessage& m) { return m.id != id; }, false, nullptr);
}

void GMessageQueue::CancelDelayed(int id)
{
    GSemaphoreHold hold(m_lock);
    bool any = false;
    for (int i = 0; i < m_highWater; ++i) {
        if (m_pool[i].used && m_pool[i].message.id == id) {
            // This may lower m_highWater inside the loop, but only when i is the last slot, so no
            // used record is skipped.
            FreeDelayed(i);
            any = true;
        }
    }
    if (any) FindEarliest();
}

void GMessageQueue::DelayPending(uint64_t ms)
{
    GSemaphoreHold hold(m_lock);
    // All due times move by the same amount, so their order holds and the cached record stays the
    // earliest; only its cached time needs the shift.
    for (int i = 0; i < m_highWater; ++i)
        if (m_pool[i].used) m_pool[i].due += ms;
    if (m_earliest != -1) m_earliestDue += ms;
}

void GMessageQueue::PurgeObject(const void* object)
{
    const intptr_t address = reinterpret_cast<intptr_t>(object);
    // The flag is tested too, so a plain number that happens to equal the address is not dropped.
    auto names = [address](const GMessage& m) { return (m.flag & kMsgObjectArg) && m.arg1 == address; };

    // One hold covers all three stores, so no other thread can take a message for the object
    // halfway through.
    GSemaphoreHold hold(m_lock);
    if (m_priorityFull && names(m_priority)) m_priorityFull = false;
    RemoveFromRing([&names](const GMessage& m) { return !names(m); }, false, nullptr);
    bool any = false;
    for (int i = 0; i < m_highWater; ++i) {
        if (m_pool[i].used && names(m_pool[i].message)) {
            FreeDelayed(i);
            any = true;
        }
    }
    if (any) FindEarliest();
}

void GMessageQueue::Clear()
{
    GSemaphoreHold hold(m_lock);
    // The lasting flag counts only in the ring; the priority slot and the pool are emptied
    // whatever their flags.
    RemoveFromRing([](const GMessage& m) { return (m.flag & kMsgLasting) != 0; }, false, nullptr);
    m_priorityFull = false;
    // The pool keeps its grown size. The free list and m_highWater are reset with the records, so
    // no link to an old slot remains.
    for (DelayedRecord& record : m_pool) record = DelayedRecord{};
    m_pending = 0;
    m_earliestDue = kNoneDue;
    m_earliest = -1;
    m_freeHead = -1;
    m_highWater = 0;
}

void GMessageQueue::RequeueLasting()
{
    GSemaphoreHold hold(m_lock);
    const auto lasting = [](const GMessage& m) { return (m.flag & kMsgLasting) != 0; };
    // Copied aside before the removal closes up the ring. With L1, A, L2, B waiting, the result is
    // A, B, L1, L2.
    std::vector<GMessage> moved;
    const int capacity = static_cast<int>(m_ring.size());
    for (int i = m_read; i != m_write; i = (i + 1) % capacity)
        if (lasting(m_ring[i])) moved.push_back(m_ring[i]);
    if (moved.empty()) return;
    RemoveFromRing([&](const GMessage& m) { return !lasting(m); }, false, nullptr);
    // As many go back as were taken out, so the ring does not grow here.
    for (const GMessage& m : moved) AppendToRing(m);
}

int GMessageQueue::RingCapacity()
{
    GSemaphoreHold hold(m_lock);
    return static_cast<int>(m_ring.size());
}

int GMessageQueue::DelayedCapacity()
{
    GSemaphoreHold hold(m_lock);
    return static_cast<int>(m_pool.size());
}

int GMessageQueue::PendingDelayed()
{
    GSemaphoreHold hold(m_lock);
    return m_pending;
}
