/*
 * Hashes strings and raw bytes for the hash map, and compares strings ignoring ASCII case. The
 * hash functions share one step and differ in the characters they feed it. ElfHashUpper and
 * StrEqualNoCase fold with the same helper, so strings that compare equal also hash alike.
 */
#include "core/GHashMap.h"

namespace {

inline uint32_t ElfStep(uint32_t h, unsigned char c) {
    // The top four bits of a are cleared and folded into bits 4 to 7: 0x12345678 has 1 on top, is
    // xored with 0x10000010 and gives 0x02345668.
    const uint32_t a = h * 16u + c;
    return a < 0x10000000u ? a : a ^ ((a >> 28) * 0x10000010u);
}

inline unsigned char AsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

uint32_t ElfHash(const char* s) {
    uint32_t h = 0;
    if (s)
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
            h = ElfStep(h, *p);
    return h;
}

uint32_t ElfHashUpper(const char* s) {
    uint32_t h = 0;
    if (s)
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
            h = ElfStep(h, AsciiUpper(*p));
    return h;
}

uint32_t ElfHashLower(const char* s, int maxChars) {
    uint32_t h = 0;
    if (s) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
        for (int i = 0; i < maxChars && p[i]; ++i) h = ElfStep(h, AsciiLower(p[i]));
    }
    return h;
}

uint32_t ElfHashBytes(const void* data, std::size_t size) {
    uint32_t h = 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = ElfStep(h, p[i]);
    return h;
}

bool StrEqualNoCase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        if (AsciiUpper(*p) != AsciiUpper(*q)) return false;
        // The characters matched, so a zero here ends both strings.
        if (!*p) return true;
    }
}
