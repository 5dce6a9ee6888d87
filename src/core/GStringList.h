#pragma once
#include <algorithm>
#include <memory>
#include <vector>

// A small owning list of heap items: appending takes ownership, Reset and the destructor delete
// what the list holds. The items array always keeps at least one free slot: when an append fills
// it, it grows by the grow step. `Deleter` is how an item is given back (plain delete unless the
// owner says otherwise).
template <class T, class Deleter = std::default_delete<T>>
class GStringList {
public:
    explicit GStringList(int initialCapacity = 10, int growStep = 5)
        : growStep_(growStep > 0 ? growStep : 1)
    {
        items_.assign(static_cast<size_t>(std::max(initialCapacity, 1)), nullptr);
    }
    virtual ~GStringList() { DeleteItems(); }
    GStringList(const GStringList&) = delete;
    GStringList& operator=(const GStringList&) = delete;

    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(items_.size()); }
    T* operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    T** begin() const { return const_cast<T**>(items_.data()); }
    T** end() const { return begin() + count_; }

    // Takes ownership of `item` and returns its index.
    int Append(T* item)
    {
        if (count_ >= Capacity()) Grow();   // only after a Reset to a smaller capacity
        items_[static_cast<size_t>(count_)] = item;
        int index = count_++;
        if (count_ >= Capacity()) Grow();
        return index;
    }

    // Deletes every item; unless `capacity` is -1 the items array gets that capacity.
    void Reset(int capacity = -1)
    {
        DeleteItems();
        if (capacity != -1) items_.assign(static_cast<size_t>(std::max(capacity, 1)), nullptr);
    }

    // Orders the items with `less` (stable, so equal items keep their order).
    template <class Less>
    void Sort(Less less)
    {
        std::stable_sort(items_.begin(), items_.begin() + count_,
                         [&](const T* a, const T* b) { return less(*a, *b); });
    }

private:
    void Grow() { items_.resize(items_.size() + static_cast<size_t>(growStep_), nullptr); }

    void DeleteItems()
    {
        Deleter deleter;
        for (int i = 0; i < count_; ++i) {
            T* item = items_[static_cast<size_t>(i)];
            items_[static_cast<size_t>(i)] = nullptr;
            if (item) deleter(item);
        }
        count_ = 0;
    }

    std::vector<T*> items_;
    int count_ = 0;
    int growStep_;
};
