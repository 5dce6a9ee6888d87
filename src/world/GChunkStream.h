#pragma once
#include <cstdint>
#include <vector>

#include "core/GStream.h"

// A loading stream over the payload of one library chunk: an object's Load reads through it and
// can never reach bytes of the next chunk or the rest of the file.
class GChunkStream : public GStream {
public:
    explicit GChunkStream(std::vector<uint8_t> payload);

    int Seek(int64_t position) override;
    int64_t Tell() override { return static_cast<int64_t>(m_at); }
    // A read past the payload fails and zeroes what it could not fill.
    int RawRead(void* data, size_t length) override;
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};
