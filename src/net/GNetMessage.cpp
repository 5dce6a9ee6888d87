/*
 * Builds and reads a packet in one growable byte buffer with two positions: the write length,
 * which when reading marks the end of the received bytes, and the read position. Fields are
 * written through Reserve, which refuses what would pass the 16-bit length, and read through Skip,
 * which checks the bounds and sets the bad flag. A sender calls Begin, the writes, then End; a
 * receiver fills the buffer, calls Accept, then reads the fields in the order they were written.
 */
#include "net/GNetMessage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/GLog.h"

namespace {

// The header's total length is 16 bits: a longer packet could not say its own length.
constexpr int kMaxPacketSize = 0xFFFF;

void PutLe32(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

} // namespace

GNetMessage::GNetMessage() : m_data(kInitialCapacity, 0) {}

void GNetMessage::Begin()
{
    m_data[0] = kMarker;
    m_data[1] = kProtocol;
    m_writeLength = kHeaderSize;
    m_readPos = kHeaderSize;
    m_bad = false;
}

// Must follow the last write, since the length is final only then. It is stored low byte first: a
// packet of 300 bytes gets 0x2C, then 0x01.
void GNetMessage::End()
{
    m_data[2] = static_cast<uint8_t>(m_writeLength);
    m_data[3] = static_cast<uint8_t>(m_writeLength >> 8);
}

uint8_t* GNetMessage::Reserve(int n)
{
    // Comparing n with the room left, rather than adding it to the length, keeps a huge n from
    // overflowing the sum.
    if (n < 0 || n > kMaxPacketSize - m_writeLength) {
        LogWarning("A packet field of %d bytes was left out: a packet holds at most %d bytes.", n, kMaxPacketSize);
        return nullptr;
    }
    int at = m_writeLength;
    m_writeLength += n;
    // Growing may move the bytes, so a pointer from an earlier Reserve is dead after a later one.
    // WriteString and WriteBlob therefore fill in their length before they reserve the content.
    while (m_writeLength > Capacity()) {
        m_data.resize(m_data.size() + kGrowStep, 0);
        LogRaport("Message too big.");
    }
    return m_data.data() + at;
}

void GNetMessage::WriteByte(int v)
{
    if (uint8_t* at = Reserve(1)) at[0] = static_cast<uint8_t>(v);
}

void GNetMessage::WriteInt(int v)
{
    if (uint8_t* at = Reserve(4)) PutLe32(at, static_cast<uint32_t>(v));
}

void GNetMessage::WriteString(const char* s)
{
    size_t length = s ? std::strlen(s) : 0;
    // Longer strings could not be read back (the reader's buffer holds 1023 characters).
    if (length >= kStringBufferSize) {
        LogWarning("A text of %d characters was cut to %d for a packet.",
                   static_cast<int>(std::min<size_t>(length, INT_MAX)), kStringBufferSize - 1);
        length = kStringBufferSize - 1;
    }
    uint8_t* head = Reserve(2);
    if (!head) return;
    head[0] = static_cast<uint8_t>(length);
    head[1] = static_cast<uint8_t>(length >> 8);
    if (length == 0) return;
    if (uint8_t* at = Reserve(static_cast<int>(length) + 1)) {
        std::memcpy(at, s, length);
        at[length] = 0;
    }
}

void GNetMessage::WriteBlob(const void* p, int n)
{
    if (n < 0) return;
    uint8_t* head = Reserve(4);
    if (!head) return;
    PutLe32(head, static_cast<uint32_t>(n));
    if (n == 0) return;
    if (uint8_t* at = Reserve(n)) std::memcpy(at, p, static_cast<size_t>(n));
}

int GNetMessage::Accept(int received)
{
    if (received < kMinPacketSize || received > Capacity()) return 0;
    if (m_data[0] != kMarker) return 0;
    int length = m_data[2] | m_data[3] << 8;
    if (length != received) return 0;
    m_writeLength = length;
    m_readPos = kHeaderSize;
    m_bad = false;
    return 1;
}

int GNetMessage::CheckProtocol() const
{
    return m_data[1] == kProtocol ? 1 : 0;
}

void GNetMessage::MarkBad()
{
    m_bad = true;
    m_readPos = m_writeLength;   // nothing more is read from a bad packet
}

const uint8_t* GNetMessage::Skip(int n)
{
    // Once a packet is bad, later reads fail too, even one of 0 bytes, so a parser can read all
    // its fields and ask IsBad once at the end.
    if (m_bad || n < 0 || n > Remaining()) {
        MarkBad();
        return nullptr;
    }
    const uint8_t* at = m_data.data() + m_readPos;
    m_readPos += n;
    return at;
}

int GNetMessage::ReadByte()
{
    const uint8_t* at = Skip(1);
    return at ? at[0] : 0;
}

int GNetMessage::ReadInt()
{
    const uint8_t* at = Skip(4);
    return at ? static_cast<int32_t>(GetLe32(at)) : 0;
}

const char* GNetMessage::ReadString()
{
    m_string[0] = '\0';
    const uint8_t* head = Skip(2);
    if (!head) return m_string;
    int length = head[0] | head[1] << 8;
    if (length == 0) return m_string;
    if (length >= kStringBufferSize) {
        MarkBad();
        return m_string;
    }
    // The zero byte is not counted in the length: ten characters take 2 + 10 + 1 = 13 bytes.
    const uint8_t* at = Skip(length + 1);
    if (!at) return m_string;
    if (at[length] != 0) {   // the zero byte that ends every string
        MarkBad();
        return m_string;
    }
    std::memcpy(m_string, at, static_cast<size_t>(length) + 1);
    return m_string;
}

int GNetMessage::ReadBlob(void* dst, int dstSize)
{
    const uint8_t* head = Skip(4);
    if (!head) return -1;
    uint32_t length = GetLe32(head);
    // Compared unsigned and before the cast to int, so a length of 0x80000000 or more cannot turn
    // negative and slip under the limit. A negative dstSize counts as 0.
    if (length > static_cast<uint32_t>(dstSize < 0 ? 0 : dstSize)) {
        MarkBad();
        return -1;
    }
    const uint8_t* at = Skip(static_cast<int>(length));
    if (!at) return -1;
    if (length) std::memcpy(dst, at, length);
    return static_cast<int>(length);
}
