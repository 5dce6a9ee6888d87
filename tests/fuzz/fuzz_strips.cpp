// Packed mesh primitive streams: the first two bytes give the patch count (at most 16), then six
// 16-bit words per patch, then the word stream. A refused stream must leave everything alone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/GObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int patchCount = data[0] % 17;
    data += 2;
    size -= 2;
    const size_t patchBytes = static_cast<size_t>(patchCount) * 12;
    if (size < patchBytes) return 0;
    std::vector<uint16_t> patches(static_cast<size_t>(patchCount) * 6);
    if (patchBytes) std::memcpy(patches.data(), data, patchBytes);
    const std::vector<uint16_t> before = patches;
    std::vector<uint16_t> words((size - patchBytes) / 2);
    if (!words.empty()) std::memcpy(words.data(), data + patchBytes, words.size() * 2);
    std::vector<GStripRecord> primitives;
    std::vector<uint16_t> indices;
    const int n = DecodeStrips(patches.data(), patchCount, words.data(), static_cast<int>(words.size()), primitives,
                               indices);
    if (n < 0 && patches != before) __builtin_trap();
    if (n >= 0 && static_cast<size_t>(n) != indices.size()) __builtin_trap();
    return 0;
}
