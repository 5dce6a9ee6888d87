#pragma once
#include <memory>
#include <vector>

// A pool of records named by small integer handles: records live in blocks of 1024 that never
// move, so handle = block x 1024 + position. Released records are reused first (newest first);
// records never handed out follow the used ones. A handle is checked before any record is
// touched: releasing a handle twice, or one the pool never handed out, is refused and leaves
// the free list as it was.
template <typename T>
class GRendDXPool {
public:
    static constexpr int kBlock = 1024;

    // A fresh (zeroed) record; returns its handle.
    int Allocate()
    {
        int handle;
        if (freeHead >= 0) {
            handle = freeHead;
            freeHead = Slot(handle).nextFree;
            --freeCount;
        } else {
            if (used == static_cast<int>(blocks.size()) * kBlock)
                blocks.push_back(std::make_unique<Entry[]>(kBlock));
            handle = used++;
        }
        Entry& e = Slot(handle);
        e.value = T{};
        e.released = false;
        e.nextFree = -1;
        return handle;
    }

    // 1 when the handle goes back to the pool; 0 when it is not a record in use.
    int Release(int handle)
    {
        if (!InUse(handle)) return 0;
        Entry& e = Slot(handle);
        e.released = true;
        e.nextFree = freeHead;
        freeHead = handle;
        ++freeCount;
        return 1;
    }

    bool InUse(int handle) const
    {
        return handle >= 0 && handle < used && !Slot(handle).released;
    }

    T& operator[](int handle) { return Slot(handle).value; }
    const T& operator[](int handle) const { return Slot(handle).value; }

    // Records ever handed out (the handles in use are below it) and records waiting for reuse.
    int UsedCount() const { return used; }
    int FreeCount() const { return freeCount; }

    // Calls f(handle, record) for every record in use.
    template <typename F>
    void ForEachInUse(F f)
    {
        for (int h = 0; h < used; ++h)
            if (!Slot(h).released) f(h, Slot(h).value);
    }

    // Gives every block back; all handles become invalid.
    void Clear()
    {
        blocks.clear();
        used = 0;
        freeCount = 0;
        freeHead = -1;
    }

private:
    struct Entry {
        T value;
        int nextFree;
        bool released;
    };
    Entry& Slot(int h) { return blocks[h / kBlock][h % kBlock]; }
    const Entry& Slot(int h) const { return blocks[h / kBlock][h % kBlock]; }

    std::vector<std::unique_ptr<Entry[]>> blocks;
    int used = 0;
    int freeCount = 0;
    int freeHead = -1;
};
