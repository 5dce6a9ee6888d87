/*
 * Copies a string, terminator included, into a new[] buffer.
 */
#include "core/GOwnedPtr.h"

#include <cstring>

char* StrDup(const char* s) {
    if (!s) return nullptr;
    const std::size_t n = std::strlen(s) + 1;
    char* copy = new char[n];
    std::memcpy(copy, s, n);
    return copy;
}
