/*
 * Serves reads from a byte vector it owns, at a position that Seek and RawRead keep within the
 * payload.
 */
#include "world/GChunkStream.h"

#include <cstring>

GChunkStream::GChunkStream(std::vector<uint8_t> payload) : m_bytes(std::move(payload))
{
    m_loading = 1;
    m_ok = 1;
}

int GChunkStream::Seek(int64_t position)
{
    if (position < 0 || static_cast<uint64_t>(position) > m_bytes.size()) return 0;
    m_at = static_cast<size_t>(position);
    return 1;
}

int GChunkStream::RawRead(void* data, size_t length)
{
    // Cannot wrap, as m_at never passes the size. With 2 bytes left, a read of 4 copies 2, zeroes
    // 2 and returns 0.
    const size_t left = m_bytes.size() - m_at;
    const size_t n = length < left ? length : left;
    if (n) std::memcpy(data, m_bytes.data() + m_at, n);
    if (n < length) std::memset(static_cast<uint8_t*>(data) + n, 0, length - n);
    m_at += n;
    return n == length ? 1 : 0;
}
