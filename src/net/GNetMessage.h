#pragma once
#include <cstdint>
#include <vector>

// One network packet, built or received. Every datagram of a session is one packet:
//   0x80, protocol 1, total length (u16, header included), message id (byte), sender session id
//   (i32), then the payload. Multi-byte values are little-endian and unaligned.
// Payload fields: byte; int (i32); string (u16 length L, then L characters and a zero byte when
// L > 0); blob (u32 length N, then N bytes).
//
// Reads never leave the received bytes: a read that would pass the end, a string over 1023
// characters or without its zero byte, or a blob larger than its destination yields an empty
// value and marks the message bad; the handler then drops the packet whole (IsBad).
class GNetMessage {
public:
    static constexpr int kInitialCapacity = 8192;
    static constexpr int kGrowStep = 1024;
    static constexpr int kHeaderSize = 4;
    static constexpr int kMinPacketSize = 9;      // header, message id and sender session id
    static constexpr int kStringBufferSize = 1024;
    static constexpr int kMarker = 0x80;
    static constexpr int kProtocol = 1;

    GNetMessage();

    // Building. Begin starts a packet (the caller then writes the id and the sender), End stores
    // the total length; the transports send WriteLength() bytes.
    void Begin();
    void End();
    // Advances the write length by n and returns where the n bytes go. The buffer grows by 1024
    // bytes at a time as needed, each step logged as "Message too big.", keeping every byte.
    uint8_t* Reserve(int n);
    void WriteByte(int v);
    void WriteInt(int v);
    void WriteString(const char* s);
    void WriteBlob(const void* p, int n);

    // Receiving. A transport reads a datagram of `received` bytes into Data(); Accept checks the
    // marker, that the header's length equals received and that the id and sender are there, and
    // starts reading after the header: 1, or 0 for a packet to ignore.
    int Accept(int received);
    int CheckProtocol() const;

    // Reading: each returns an empty value and marks the message bad when the bytes are not there.
    const uint8_t* Skip(int n);
    int ReadByte();
    int ReadInt();
    // The string in a buffer of this message that the next ReadString overwrites.
    const char* ReadString();
    // Copies the blob to dst when its length fits dstSize; returns the length, or -1 (bad).
    int ReadBlob(void* dst, int dstSize);

    bool IsBad() const { return m_bad; }
    // Bytes not yet read.
    int Remaining() const { return m_writeLength - m_readPos; }

    uint8_t* Data() { return m_data.data(); }
    const uint8_t* Data() const { return m_data.data(); }
    int Capacity() const { return static_cast<int>(m_data.size()); }
    int WriteLength() const { return m_writeLength; }
    int ReadPosition() const { return m_readPos; }

private:
    void MarkBad();

    std::vector<uint8_t> m_data;
    int m_writeLength = kHeaderSize;
    int m_readPos = kHeaderSize;
    bool m_bad = false;
    char m_string[kStringBufferSize] = {};
};
