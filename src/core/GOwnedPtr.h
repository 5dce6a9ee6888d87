// Ownership helpers shared by the whole program: the owned string copy,
// the owned-buffer replacement and the owning pointer member.
#pragma once

// A new heap copy of s (freed by the owner with delete[]), or null for null.
char* StrDup(const char* s);

// held owns a heap buffer made with new[]. Storing a different buffer frees
// the old one; storing the same buffer again leaves it alone (so it is never
// freed while still held).
template <typename T>
void ReplaceOwnedBuffer(T*& held, T* buffer) {
    if (held == buffer) return;
    T* old = held;
    held = buffer;
    delete[] old;
}

// A pointer member owning one object (usually deleted through a virtual
// destructor). Reset clears the member before deleting, so a destructor that
// looks back at its owner already sees the member empty.
template <typename T>
class GOwnedPtr {
public:
    GOwnedPtr() = default;
    explicit GOwnedPtr(T* p) : m_ptr(p) {}
    ~GOwnedPtr() { Reset(); }
    GOwnedPtr(const GOwnedPtr&) = delete;
    GOwnedPtr& operator=(const GOwnedPtr&) = delete;

    void Reset() {
        T* old = m_ptr;
        m_ptr = nullptr;
        delete old;
    }
    // Takes ownership of p, deleting the previous object unless it is p.
    void Set(T* p) {
        if (p == m_ptr) return;
        Reset();
        m_ptr = p;
    }
    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};
