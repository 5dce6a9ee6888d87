#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class GStream;

// The fixed-size record an object reads from its library chunk: read whole, then taken apart
// field by field (little-endian), so neither the host's byte order nor a struct's padding
// decides the layout.
class GObjectRecord {
public:
    explicit GObjectRecord(size_t size) : bytes(size) {}

    // 1 when every byte was read. A stream that is not loading or ends early gives 0 and a
    // warning naming `what`; the bytes are then zero.
    int Read(GStream& stream, const char* what);

    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    uint32_t U32(size_t offset) const;
    float F32(size_t offset) const;
    const uint8_t* At(size_t offset) const { return bytes.data() + offset; }
    size_t Size() const { return bytes.size(); }

private:
    std::vector<uint8_t> bytes;
};
