#pragma once
#include <cstdint>
#include <vector>

// Two bit buffers sized together: the mesh code marks vertices in them. Resizing clears the
// second buffer; the first keeps whatever it held (a fresh one is not cleared either).
class GBitSet {
public:
    GBitSet() = default;
    GBitSet(const GBitSet&) = delete;
    GBitSet& operator=(const GBitSet&) = delete;

    // Room for n bits: the buffers grow (never shrink) and the used words of the second are
    // cleared.
    void Resize(int n);

    int CapacityBits() const { return capacityBits; }
    int SizeBits() const { return sizeBits; }
    uint32_t* BitsA() { return bitsA.data(); }
    uint32_t* BitsB() { return bitsB.data(); }

private:
    std::vector<uint32_t> bitsA;
    int capacityBits = 0;
    std::vector<uint32_t> bitsB;
    int sizeBits = 0;
};
