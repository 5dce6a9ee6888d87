#pragma once

// The world's node bit set (two bit buffers).
class GBitSet {
public:
    GBitSet() = default;
    ~GBitSet() = default;
    GBitSet(const GBitSet&) = delete;
    GBitSet& operator=(const GBitSet&) = delete;
};
