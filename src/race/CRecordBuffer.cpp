/*
 * Keeps a growing byte stream of variable-length records: Append writes a header and payload at
 * the end, and Next walks the stream from an offset the caller holds. Append calls Grow until the
 * record and its spare bytes fit, and a failed growth empties the stream and ends recording.
 * Growth moves the bytes to a new block, so a payload pointer given by Next is good only until the
 * next Grow, Clear or Free.
 */
#include "race/CRecordBuffer.h"

#include <cstring>
#include <limits>
#include <new>

#include "gfx2d/GByteOrder.h"

namespace {

uint8_t* AllocateBytes(std::size_t bytes) { return new (std::nothrow) uint8_t[bytes]; }

} // namespace

void CRecordBuffer::Clear()
{
    Free();
    recording = 0;
    playing = 0;
}

void CRecordBuffer::Free()
{
    delete[] data;
    data = nullptr;
    capacity = 0;
    length = 0;
}

bool CRecordBuffer::IsAccepted(uint32_t type)
{
    return type == 191 || type == 193 || type == 196 || type == 197 || type == 198;
}

int CRecordBuffer::Grow()
{
    uint8_t* grown = nullptr;
    // The capacity is a 32-bit count: a stream that would pass it cannot grow.
    if (capacity <= std::numeric_limits<int32_t>::max() - kGrowStep) {
        const std::size_t bytes = static_cast<std::size_t>(capacity) + kGrowStep;
        grown = (allocate ? allocate : AllocateBytes)(bytes);
    }
    if (!grown) {
        Free();
        recording = 0;
        return 0;
    }
    if (length > 0) std::memcpy(grown, data, static_cast<std::size_t>(length));
    std::memset(grown + length, 0, static_cast<std::size_t>(capacity + kGrowStep - length));
    delete[] data;
    data = grown;
    capacity += kGrowStep;
    return 1;
}

int CRecordBuffer::Append(uint32_t type, uint32_t value, const void* payload, int n)
{
    if (!recording || !IsAccepted(type) || n < 0 || n > 255 || (n > 0 && !payload)) return 0;
    // Summed in 64 bits so that a length near the int limit cannot wrap. On an empty stream a
    // 32-byte payload needs 0 + 9 + 32 + 1024 = 1065 bytes, so one growth to 262144 is enough.
    const int64_t needed = static_cast<int64_t>(length) + kHeaderSize + n + kSpareBytes;
    while (capacity < needed)
        if (!Grow()) return 0;
    uint8_t* at = data + length;
    WriteLE32(at, type);
    WriteLE32(at + 4, value);
    at[8] = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(at + kHeaderSize, payload, static_cast<std::size_t>(n));
    length += kHeaderSize + n;
    return 1;
}

int CRecordBuffer::Next(int* offset, Record& out) const
{
    if (!offset || *offset < 0 || length - *offset < kHeaderSize) return 0;
    const uint8_t* at = data + *offset;
    const int n = at[8];
    // Neither out nor *offset has been touched yet, so a cut-off record leaves both as they were.
    if (length - *offset - kHeaderSize < n) return 0;
    out.type = ReadLE32(at);
    out.value = ReadLE32(at + 4);
    out.length = n;
    out.payload = at + kHeaderSize;
    *offset += kHeaderSize + n;
    return 1;
}
