// Growable array of plain (trivially copyable) elements.
#pragma once

#include <cstring>
#include <type_traits>

template <typename T>
class GArray {
    static_assert(std::is_trivially_copyable_v<T>, "GArray moves its elements as raw bytes");

public:
    explicit GArray(int growStep) : m_growStep(growStep < 1 ? 1 : growStep) {}
    ~GArray() { delete[] m_items; }
    GArray(const GArray&) = delete;
    GArray& operator=(const GArray&) = delete;

    // Makes room for n more elements (zero-filled) and returns the first of
    // them for the caller to fill. Capacity rises by whole grow steps.
    // A negative n returns null and changes nothing.
    T* Grow(int n) {
        if (n < 0) return nullptr;
        if (m_count + n > m_capacity) {
            int newCapacity = m_capacity;
            while (newCapacity < m_count + n) newCapacity += m_growStep;
            T* grown = new T[newCapacity];
            if (m_count) std::memcpy(static_cast<void*>(grown), m_items, sizeof(T) * m_count);
            delete[] m_items;
            m_items = grown;
            m_capacity = newCapacity;
        }
        T* first = m_items + m_count;
        if (n) std::memset(static_cast<void*>(first), 0, sizeof(T) * n);
        m_count += n;
        return first;
    }
    T* Append() { return Grow(1); }

    // Empties the array; with freeStorage the storage is released too,
    // otherwise it is kept for refilling.
    void Clear(bool freeStorage) {
        m_count = 0;
        if (freeStorage) {
            delete[] m_items;
            m_items = nullptr;
            m_capacity = 0;
        }
    }

    // Element i, or null when i is not below the count.
    T* At(int i) { return (i >= 0 && i < m_count) ? &m_items[i] : nullptr; }
    T* Items() { return m_items; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    int GrowStep() const { return m_growStep; }

private:
    T* m_items = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growStep;
};
