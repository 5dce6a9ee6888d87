// Growable array of pointers that may own its items.
#pragma once

#include <cstring>

// Grows by a fixed number of slots at a time (10 for most owners), so a
// list that fills up one entry per frame or per file does not reallocate on
// every push. When it owns its items, clearing or destroying the array
// deletes them; otherwise the items are left to whoever owns them.
template <typename T>
class GPtrArray {
public:
    GPtrArray(int growStep, bool ownsItems)
        : m_growStep(growStep < 1 ? 1 : growStep), m_owns(ownsItems) {}
    ~GPtrArray() { DeleteAll(); }
    GPtrArray(const GPtrArray&) = delete;
    GPtrArray& operator=(const GPtrArray&) = delete;

    // Appends p and returns its index; a null pointer is refused with -1.
    int Push(T* p) {
        if (!p) return -1;
        if (m_count == m_capacity) {
            const int newCapacity = m_capacity + m_growStep;
            T** grown = new T*[newCapacity];
            if (m_count) std::memcpy(grown, m_items, sizeof(T*) * m_count);
            for (int i = m_count; i < newCapacity; ++i) grown[i] = nullptr;
            delete[] m_items;
            m_items = grown;
            m_capacity = newCapacity;
        }
        m_items[m_count] = p;
        return m_count++;
    }

    // Address of slot i, or null when i is not below the count (a stale
    // index then fails at once instead of reading past the storage).
    T** At(int i) { return (i >= 0 && i < m_count) ? &m_items[i] : nullptr; }

    // Takes slot i out, moving the later items down one; an owning array deletes the item. 0
    // when i is not below the count.
    int Remove(int i) {
        if (i < 0 || i >= m_count) return 0;
        T* item = m_items[i];
        if (i + 1 < m_count) std::memmove(&m_items[i], &m_items[i + 1], sizeof(T*) * (m_count - i - 1));
        m_items[--m_count] = nullptr;
        if (m_owns) delete item;
        return 1;
    }

    // Frees the storage; an owning array first deletes every item, clearing
    // each slot before the item goes so a destructor that walks the list
    // never meets a half-destroyed entry. Grow step and owns flag stay.
    void DeleteAll() {
        if (!m_items) return;
        if (m_owns) {
            for (int i = 0; i < m_count; ++i) {
                T* item = m_items[i];
                if (!item) continue;
                m_items[i] = nullptr;
                delete item;
            }
        }
        delete[] m_items;
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }
    // The same for arrays of plain records; items are always deleted as T.
    void Clear() { DeleteAll(); }

    T** Items() { return m_items; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    int GrowStep() const { return m_growStep; }
    bool OwnsItems() const { return m_owns; }

private:
    T** m_items = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growStep;
    bool m_owns;
};
