#include "world/GBitSet.h"

#include <algorithm>

void GBitSet::Resize(int n)
{
    if (capacityBits < n) {
        capacityBits = n;
        const size_t words = (static_cast<size_t>(n) + 31) / 32;
        // Fresh buffers; the first keeps no promise about its contents.
        bitsA.assign(words, 0u);
        bitsB.assign(words, 0u);
        sizeBits = n;
    }
    // A smaller request keeps the larger buffers and clears all of the second's used words.
    const size_t used = (static_cast<size_t>(std::max(sizeBits, 0)) + 31) / 32;
    std::fill(bitsB.begin(), bitsB.begin() + static_cast<std::ptrdiff_t>(std::min(used, bitsB.size())), 0u);
}
