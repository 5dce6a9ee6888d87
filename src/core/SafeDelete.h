#pragma once

// Deletes what an owned pointer holds and leaves the pointer null; a null pointer is left alone.
// The pointer is cleared first, so nothing reached from the destructor sees a dangling owner.
template <class T>
void SafeDelete(T*& owned)
{
    T* held = owned;
    owned = nullptr;
    delete held;
}
